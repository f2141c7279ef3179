// The lock on a byte of a file itself: held against this process and every
// other, whichever name of the file they reach it by (its own path, a
// symbolic link, a hard link in another folder, a bind mount of its
// folder) and whichever system user they run as; let go at the lock's end;
// never waiting on a named pipe; and never dropping a lock SQLite holds on
// the same file.

#include "platform/FileByteLock.h"

#include "tests/support/OtherUsers.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace kt {
namespace {

constexpr qint64 kByte = 0x40000000LL + 1024;

// What another process running as uid (this one's user when none) makes of
// the lock through path: "held", "elsewhere" or "failed: <why>". Another
// user runs with a runtime folder of its own, as Qt asks.
std::string TakeInAnotherProcess(const QString& path, std::optional<uid_t> uid = std::nullopt, gid_t gid = 0,
                                 const QString& runtime = QString())
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KT_BYTE_LOCK_PATH"), path);
    if (!runtime.isEmpty())
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    child.setProcessEnvironment(env);
    if (uid)
        child.setChildProcessModifier([uid, gid] {
            const gid_t groups[] = {gid};
            if (::setgroups(1, groups) != 0 || ::setgid(gid) != 0 || ::setuid(*uid) != 0)
                ::_exit(97);
        });
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=FileByteLockChild.Take")});
    if (!child.waitForFinished(test::kPatienceMs))
        return "did not end";
    const QByteArray out = child.readAllStandardOutput();
    for (const QByteArray& line : out.split('\n'))
        if (line == "held" || line == "elsewhere" || line.startsWith("failed: "))
            return line.toStdString();
    return "said nothing: " + out.toStdString();
}

std::string WhatHere(const FileByteLock& lock)
{
    return lock.held() ? "held" : lock.heldElsewhere() ? "elsewhere" : "failed: " + lock.why().toStdString();
}

TEST(FileByteLockChild, Take)
{
    const QString path = qEnvironmentVariable("KT_BYTE_LOCK_PATH");
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as another process of the lock's tests";
    const FileByteLock lock(path, kByte);
    std::printf("%s\n", WhatHere(lock).c_str());
    std::fflush(stdout);
}

class FileByteLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(own.filePath(QStringLiteral("data"))));
        file = own.filePath(QStringLiteral("data/base.kdb"));
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.write("data");
    }
    void TearDown() override
    {
        if (!mounted.isEmpty())
            ::umount2(QFile::encodeName(mounted).constData(), MNT_DETACH);
    }

    // The names of the file to reach it by; a bind mount only where this
    // process may mount.
    std::vector<std::pair<const char*, QString>> Names()
    {
        std::vector<std::pair<const char*, QString>> names{{"its own path", file}};
        const QString link = other.filePath(QStringLiteral("linked.kdb"));
        EXPECT_TRUE(QFile::link(file, link));
        names.push_back({"a symbolic link", link});
        const QString hard = other.filePath(QStringLiteral("hard.kdb"));
        EXPECT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()), 0);
        names.push_back({"a hard link in another folder", hard});
        const QString mountPoint = other.filePath(QStringLiteral("mounted"));
        EXPECT_TRUE(QDir().mkpath(mountPoint));
        if (::mount(QFile::encodeName(own.filePath(QStringLiteral("data"))).constData(),
                    QFile::encodeName(mountPoint).constData(), nullptr, MS_BIND, nullptr)
            == 0) {
            mounted = mountPoint;
            names.push_back({"a bind mount of its folder", mountPoint + QStringLiteral("/base.kdb")});
        }
        return names;
    }

    QTemporaryDir own, other;
    QString file;
    QString mounted;
};

// While this process holds the lock through the file's path, every other
// taker finds it held, through every name of the file: another lock of
// this process and another process. Once it is let go, each takes it.
TEST_F(FileByteLockTest, AHoldIsSeenThroughEveryNameOfTheFileByEveryProcess)
{
    const auto names = Names();
    {
        const FileByteLock first(file, kByte);
        ASSERT_TRUE(first.held()) << first.why().toStdString();
        for (const auto& [what, path] : names) {
            SCOPED_TRACE(what);
            const FileByteLock here(path, kByte);
            EXPECT_EQ(WhatHere(here), "elsewhere");
            EXPECT_EQ(TakeInAnotherProcess(path), "elsewhere");
        }
        // Another byte of the file is another lock.
        EXPECT_TRUE(FileByteLock(file, kByte + 1).held());
    }
    for (const auto& [what, path] : names) {
        SCOPED_TRACE(what);
        EXPECT_EQ(WhatHere(FileByteLock(path, kByte)), "held");
        EXPECT_EQ(TakeInAnotherProcess(path), "held");
    }
}

// Two system users who share the file (its group may write it): what one
// holds, the other finds held through another name of the file. Root only
// acts as such a user, in a process of its own.
TEST_F(FileByteLockTest, AnotherSystemUserFindsTheHoldThroughAnotherName)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can act as another user";
    if (const std::string stop = test::WhereOthersStop(QCoreApplication::applicationFilePath()); !stop.empty())
        GTEST_SKIP() << "the other user cannot reach the test program: " << stop << " lets no other user pass";
    constexpr uid_t kOther = 47021;
    constexpr gid_t kShared = 47020;
    const QString hard = other.filePath(QStringLiteral("hard.kdb"));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()), 0);
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 0, kShared), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0660), 0);
    for (const QString& folder : {own.path(), own.filePath(QStringLiteral("data")), other.path()})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    const QString runtime = other.filePath(QStringLiteral("runtime"));
    ASSERT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(runtime).constData(), kOther, kShared), 0);
    {
        const FileByteLock held(file, kByte);
        ASSERT_TRUE(held.held()) << held.why().toStdString();
        EXPECT_EQ(TakeInAnotherProcess(hard, kOther, kShared, runtime), "elsewhere");
    }
    EXPECT_EQ(TakeInAnotherProcess(hard, kOther, kShared, runtime), "held");
}

// A named pipe by the name is no file to lock: refused at once, saying
// what it is, never waited on for a writer.
TEST_F(FileByteLockTest, ANamedPipeIsRefusedWithoutWaiting)
{
    const QString pipe = other.filePath(QStringLiteral("pipe.kdb"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const FileByteLock lock(pipe, kByte);
    EXPECT_EQ(WhatHere(lock), "failed: it is a named pipe, not a regular file");
}

// A descriptor of the file this process holds, found among its own (no new
// one is opened: closing it would drop this process's locks); -1 when none.
int DescriptorOf(const QString& path)
{
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return -1;
    DIR* dir = ::opendir("/proc/self/fd");
    int found = -1;
    while (dir && found < 0)
        if (const dirent* entry = ::readdir(dir)) {
            struct stat st {};
            const int fd = std::atoi(entry->d_name);
            if (entry->d_name[0] != '.' && fd != ::dirfd(dir) && ::fstat(fd, &st) == 0 && st.st_dev == file.st_dev
                && st.st_ino == file.st_ino)
                found = fd;
        } else {
            break;
        }
    if (dir)
        ::closedir(dir);
    return found;
}

// A read of SQLite's holds the shared lock of the database file (a
// traditional lock of this process, which the close of any descriptor of
// the file would drop). Taking and letting go the byte's lock through
// every name of the file, and a try that finds it held, leave it held.
TEST_F(FileByteLockTest, SqlitesLockOnTheFileOutlivesEveryTakeAndLetGo)
{
    ASSERT_TRUE(QFile::remove(file));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "create table t(x); insert into t values (1); begin; select * from t", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    const auto sqliteHolds = [&] {
        const int fd = DescriptorOf(file);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0x40000000 + 2;   // SQLite's shared range
        lock.l_len = 510;
        return fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_RDLCK;
    };
    ASSERT_TRUE(sqliteHolds());
    for (const auto& [what, path] : Names()) {
        SCOPED_TRACE(what);
        {
            const FileByteLock first(path, kByte);
            EXPECT_TRUE(first.held()) << first.why().toStdString();
            EXPECT_TRUE(FileByteLock(path, kByte).heldElsewhere());
        }
        EXPECT_TRUE(sqliteHolds());
    }
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace
} // namespace kt
