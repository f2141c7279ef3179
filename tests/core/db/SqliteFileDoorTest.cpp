// The files SQLite keeps beside a database (its rollback journal, its
// write-ahead log, its shared memory), made of another kind while a
// connection is open on it: the next statement fails at once, without
// waiting for a writer to come to a named pipe, in words that name the file
// and say what it is, and the file is left as it is. The door through
// which SQLite opens them keeps the locks this process holds on the file.
#include "core/db/Database.h"
#include "platform/RegularFile.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kt;

namespace {

enum class Kind { Pipe, Folder, Socket, Device };

struct KindCase {
    Kind kind;
    const char* name;
    const char* words;
};
const KindCase kKinds[] = {
    {Kind::Pipe, "a named pipe", "it is a named pipe, not a regular file"},
    {Kind::Folder, "a folder", "it is a directory, not a regular file"},
    {Kind::Socket, "a socket", "it is a socket, not a regular file"},
    {Kind::Device, "a symbolic link to /dev/zero", "it is a device, not a regular file"},
};

bool Make(Kind kind, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    switch (kind) {
    case Kind::Pipe:
        return ::mkfifo(name.constData(), 0644) == 0;
    case Kind::Folder:
        return ::mkdir(name.constData(), 0755) == 0;
    case Kind::Socket:
        return test::MakeSocketFile(path);
    case Kind::Device:
        return ::symlink("/dev/zero", name.constData()) == 0;
    }
    return false;
}

mode_t KindOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// Runs work on a thread of its own and waits for its end; when it has not
// ended by the patience's end, writers come to the pipe (which ends a
// reader's wait for one) until it has. True when it ended without one.
bool EndedWithoutAWriter(const QString& pipe, const std::function<void()>& work)
{
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        work();
        ended = true;
    });
    const bool alone = QTest::qWaitFor([&] { return ended.load(); }, test::kPatienceMs);
    while (!ended) {
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        QThread::msleep(20);
    }
    worker.join();
    return alone;
}

} // namespace

TEST(SqliteFileDoor, AFileOfAnotherKindBesideTheDatabaseFailsTheNextStatementAtOnceNamingIt)
{
    struct Side {
        const char* suffix;
        bool wal;   // the file in WAL mode (its shared memory is used only then)
    };
    const Side sides[] = {{"-journal", false}, {"-wal", false}, {"-shm", true}};
    for (const Side& side : sides) {
        for (const KindCase& k : kKinds) {
            SCOPED_TRACE(std::string(side.suffix) + " as " + k.name);
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("t.kdb"));
            {
                Database make;
                make.open(path, Database::OpenMode::CreateIfMissing);
                make.exec(QStringLiteral("create table t (x); insert into t values (1)"));
                if (side.wal)
                    make.exec(QStringLiteral("pragma journal_mode = wal"));
            }
            const QString file = QFileInfo(path).canonicalFilePath();
            const QString odd = file + QLatin1String(side.suffix);
            Database db;
            db.open(path);   // before the file is made: as while the program runs
            if (side.wal)
                db.close();  // the shared memory is gone with its last connection
            ASSERT_TRUE(Make(k.kind, odd)) << odd.toStdString();
            const mode_t made = KindOf(odd);

            std::optional<DbError> failed;
            const bool alone = EndedWithoutAWriter(odd, [&] {
                try {
                    if (!db.isOpen())
                        db.open(path);
                    db.scalar(QStringLiteral("select count(*) from t"));
                } catch (const DbError& e) {
                    failed = e;
                }
            });
            EXPECT_TRUE(alone) << "the statement waited for a writer to come to the pipe";
            if (!failed) {
                ADD_FAILURE() << "the statement read the file";
                continue;
            }
            EXPECT_TRUE(failed->fileRefused());
            EXPECT_EQ(failed->message(), SqliteSideFileWords(odd, file, QString::fromLatin1(k.words)));
            EXPECT_EQ(KindOf(odd), made) << "the file was not left as it was";
        }
    }
}

TEST(SqliteFileDoor, TheDoorKeepsTheLocksThisProcessHoldsOnTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.kdb"));
    Database reader;
    reader.open(path, Database::OpenMode::CreateIfMissing);
    reader.exec(QStringLiteral("create table t (x); insert into t values (1)"));
    reader.exec(QStringLiteral("begin"));
    reader.scalar(QStringLiteral("select count(*) from t"));   // its read lock, kept

    // Another connection of this process opens the file, reads it, and
    // writes until its journal is made, then lets go.
    {
        Database other;
        other.open(path);
        other.scalar(QStringLiteral("select count(*) from t"));
        other.exec(QStringLiteral("begin immediate; insert into t values (2)"));
        ASSERT_TRUE(QFileInfo::exists(path + QStringLiteral("-journal")));
        other.exec(QStringLiteral("rollback"));
    }

    // Another program's write cannot be committed while the read lock is held.
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {path});
    ASSERT_TRUE(shell.waitForStarted());
    shell.write(".timeout 0\ninsert into t values (3);\n");
    shell.closeWriteChannel();
    ASSERT_TRUE(shell.waitForFinished(test::kPatienceMs));
    EXPECT_TRUE(shell.readAllStandardError().contains("locked"));
    reader.exec(QStringLiteral("commit"));
    EXPECT_EQ(test::SecondConnection(path).scalar(QStringLiteral("select count(*) from t")), QStringLiteral("1"));
}
