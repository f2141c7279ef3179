// The lock two copies of the program take turns through while one changes
// the records of the site's acceptances ("<database>-accepted.lock"): every
// user who shares the database takes it, whoever made it, and a wait for
// another copy's hold on it ends at Stop, and at its bound.

#include "core/settings/Settings.h"
#include "exchange/upload/AcceptedAds.h"
#include "exchange/upload/UploadWorker.h"
#include "tests/exchange/upload/UploadFixture.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt {
namespace {

using fakesite::UploadService;
using test::RunToEnd;

// The start of an upload as the window hears of it.
class StartUi : public UploadUi {
public:
    void showStatus(const QString& text) override
    {
        statuses << text;
        if (onStatus)
            onStatus(text);
    }
    void refused(const QString& why) override { refusal = why; }

    QStringList statuses;
    QString refusal;
    std::function<void(const QString&)> onStatus;
};

// --- The child processes -----------------------------------------------------

// Holds the lock of the file KT_HOLD_LOCK, as another copy of the program
// changing the records, until its input ends; says "held" once it holds it.
TEST(AcceptedLockChild, Hold)
{
    const QByteArray path = qgetenv("KT_HOLD_LOCK");
    if (path.isEmpty())
        GTEST_SKIP() << "run by AcceptedLockTest only";
    const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    ::close(fd);
}

// As another user of the database: "keep" asks whether a record can be kept
// (the upload's start check), "upload" uploads; what stood in the way is
// printed.
TEST(AcceptedLockChild, Act)
{
    const QString folder = test::UploadChildFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "run by AcceptedLockTest only";
    const QString dbPath = folder + QStringLiteral("test.kdb");
    const QString mode = test::UploadChildMode();
    if (mode.startsWith(QLatin1String("record:"))) {
        // A site's acceptance of car ad N kept, by a user whose umask lets
        // no one else read what it makes.
        ::umask(077);
        AcceptedAd ad;
        ad.section = 0;
        ad.id = mode.mid(7).toLongLong();
        ad.user = test::kDemoProgramId;
        ad.siteNumber = QStringLiteral("700500");
        QString error;
        EXPECT_TRUE(AcceptedAdsFile(dbPath).add(ad, &error)) << error.toStdString();
        return;
    }
    if (mode == QLatin1String("keep")) {
        QString error;
        EXPECT_TRUE(AcceptedAdsFile(dbPath).canKeep(&error)) << error.toStdString();
        return;
    }
    StartUi ui;
    UploadWorker worker(MakeUploadJob(dbPath, false), &ui);
    RunToEnd(worker);
    EXPECT_TRUE(ui.refusal.isEmpty()) << ui.refusal.toStdString();
}

// --- The tests -------------------------------------------------------------

class AcceptedLockTest : public test::UploadSiteFixture {
protected:
    QString LockPath() const { return folder.dbPath() + QStringLiteral("-accepted.lock"); }
    QString Kept() const { return folder.dbPath() + QStringLiteral("-accepted"); }
    QString LocalValue(qint64 id)
    {
        return test::SecondConnection(folder.dbPath())
            .scalar(QStringLiteral("select local_value from autobase where id = %1").arg(id));
    }
};

// Another copy of the program holds the lock (a process of its own) while
// an upload starts: the upload says it waits for that file; Stop ends the
// wait at once, with nothing sent and nothing refused, the whole upload
// ended before the wait's bound could have run out; without a stop the
// wait ends at its bound, the upload refused naming the lock and why.
TEST_F(AcceptedLockTest, AWaitForAnotherCopysHoldEndsAtStopOrAtItsBound)
{
    const qint64 id = AddAd(0);
    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KT_HOLD_LOCK"), LockPath());
    holder.setProcessEnvironment(env);
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=AcceptedLockChild.Hold")});
    ASSERT_TRUE(holder.waitForStarted());
    QByteArray said;   // the test program's own lines come first
    while (said != "held\n" && (holder.canReadLine() || holder.waitForReadyRead(test::kPatienceMs)))
        if (holder.canReadLine())
            said = holder.readLine();
    ASSERT_EQ(said, QByteArray("held\n"));
    // Were the upload never to end its wait, the holder would let go at last.
    QTimer patience;
    patience.setSingleShot(true);
    QObject::connect(&patience, &QTimer::timeout, &holder, [&holder] { holder.closeWriteChannel(); });

    const QString waiting =
        QStringLiteral("Waiting for the file %1, which another copy of the program is changing").arg(LockPath());
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "Stop pressed while it waits" : "no stop");
        StartUi ui;
        UploadWorker worker(MakeUploadJob(folder.dbPath(), false), &ui);
        ui.onStatus = [&](const QString& text) {
            if (stop && text == waiting)
                worker.requestStop();
        };
        patience.start(test::kPatienceMs);
        QElapsedTimer took;
        took.start();
        RunToEnd(worker);
        const qint64 tookMs = took.elapsed();
        EXPECT_TRUE(patience.isActive()) << "the upload went on only once the other copy let the lock go";
        // A wait that ignored the stop would end only at its bound, which
        // the whole upload, its start included, then takes at least.
        if (stop) {
            EXPECT_LT(tookMs, kAcceptedLockWaitMs) << "the wait ended at its bound, not at the stop";
        }
        EXPECT_TRUE(site.requests().empty());
        EXPECT_TRUE(ui.statuses.contains(waiting)) << ui.statuses.join('\n').toStdString();
        if (stop) {
            EXPECT_EQ(ui.refusal, QString());
        } else {
            EXPECT_TRUE(ui.refusal.startsWith(
                QStringLiteral("The file %1, which keeps the site's numbers of the ads it accepted, cannot be written: "
                               "its lock %2 cannot be taken: another program has held it for %3 s.")
                    .arg(Kept(), LockPath())
                    .arg(kAcceptedLockWaitMs / 1000)))
                << ui.refusal.toStdString();
        }
        EXPECT_EQ(LocalValue(id), QStringLiteral("0"));
    }
    patience.stop();
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(test::kPatienceMs));
    EXPECT_EQ(holder.exitCode(), 0);
}

// Two system users share the database (its folder and file writable by
// their group). The lock one of them made, by this version's start check
// or as the earlier version made it (its owner's alone to write), is taken
// by the other: the start check passes, and the upload sends the ad and
// marks it. Root only acts as those users: the checks run as them, in
// processes of their own.
TEST_F(AcceptedLockTest, TheLockAnotherUserOfTheDatabaseMadeIsTakenByThisOne)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can act as two other users";
    if (const std::string stop = test::WhereOthersStop(QCoreApplication::applicationFilePath()); !stop.empty())
        GTEST_SKIP() << "the other users cannot reach the test program: " << stop << " lets no other user pass";
    constexpr uid_t kMaker = 47011, kOther = 47012;
    constexpr gid_t kShared = 47010;
    // The whole program folder belongs to the group, which may write it; the
    // database as a shared one is, readable and writable by the group.
    const auto share = [](const QString& path, mode_t mode) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 0, kShared), 0) << path.toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
    };
    share(folder.folder(), 0775);
    for (QDirIterator it(folder.folder(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        share(path, it.fileInfo().isDir() ? 0775 : 0664);
    }
    // Each user's runtime folder, its own as Qt asks (without one Qt makes
    // one in the temporary folder, which would stay behind), in a folder
    // removed with the test's.
    QTemporaryDir runtimes;
    ASSERT_TRUE(runtimes.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(runtimes.path()).constData(), 0711), 0);
    for (const uid_t uid : {kMaker, kOther}) {
        const QByteArray runtime = QFile::encodeName(runtimes.filePath(QString::number(uid)));
        ASSERT_EQ(::mkdir(runtime.constData(), 0700), 0);
        ASSERT_EQ(::chown(runtime.constData(), uid, kShared), 0);
    }
    // A user who cannot run this program, or reach the folder, fails the
    // test: the child must have acted, not merely ended.
    const auto runAs = [this, &runtimes](uid_t uid, const char* mode) {
        QProcess child;
        child.setChildProcessModifier([uid] {
            const gid_t groups[] = {kShared};
            if (::setgroups(1, groups) != 0 || ::setgid(kShared) != 0 || ::setuid(uid) != 0)
                ::_exit(97);
        });
        child.setProcessChannelMode(QProcess::MergedChannels);
        {
            const test::ScopedEnv runtime("XDG_RUNTIME_DIR",
                                          QFile::encodeName(runtimes.filePath(QString::number(uid))).constData());
            StartUploadChild(child, site.hostPort(), "AcceptedLockChild.Act", mode);
        }
        const bool ended = child.waitForFinished(test::kPatienceMs);
        const std::string said = child.readAll().toStdString();
        ASSERT_TRUE(ended) << "user " << uid << " could not run " << QCoreApplication::applicationFilePath().toStdString()
                           << " (every folder on its way must let other users pass): "
                           << child.errorString().toStdString() << "\n" << said;
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << said;
        EXPECT_EQ(child.exitCode(), 0) << "as user " << uid << " (" << mode << "):\n" << said;
        EXPECT_NE(said.find("[       OK ] AcceptedLockChild.Act"), std::string::npos)
            << "as user " << uid << " (" << mode << ") the child did not act:\n" << said;
    };
    struct Case {
        const char* what;
        std::function<void()> make;
        mode_t mode;   // the lock file's permission bits
    } cases[] = {
        {"made by the other user's start check", [&] { runAs(kMaker, "keep"); }, 0664},
        {"made as the earlier version made it",
         [&] {
             QFile made(LockPath());
             ASSERT_TRUE(made.open(QIODevice::WriteOnly));
             made.close();
             ASSERT_EQ(::chown(QFile::encodeName(LockPath()).constData(), kMaker, kShared), 0);
             ASSERT_EQ(::chmod(QFile::encodeName(LockPath()).constData(), 0644), 0);
         },
         0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(LockPath());
        c.make();
        struct stat made {};
        ASSERT_EQ(::stat(QFile::encodeName(LockPath()).constData(), &made), 0);
        EXPECT_EQ(made.st_uid, kMaker);
        EXPECT_EQ(made.st_gid, kShared);
        EXPECT_EQ(made.st_mode & 07777, c.mode);

        runAs(kOther, "keep");
        site.clearRequests();
        const qint64 id = AddAd(0);
        runAs(kOther, "upload");
        const auto requests = site.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(UploadService::field(requests[0].body, "ID"), std::to_string(id));
        EXPECT_EQ(LocalValue(id), QStringLiteral("2"));
        EXPECT_FALSE(QFile::exists(Kept()));
    }

    // A record the one kept, under a umask that lets no one else read what
    // it makes, is read by the other's upload and written into its ad,
    // which then goes as the update of an ad the site holds.
    SCOPED_TRACE("a record kept by the other user");
    site.clearRequests();
    const qint64 id = AddAd(0);
    runAs(kMaker, QStringLiteral("record:%1").arg(id).toLatin1().constData());
    struct stat kept {};
    ASSERT_EQ(::stat(QFile::encodeName(Kept()).constData(), &kept), 0);
    EXPECT_EQ(kept.st_gid, kShared);
    EXPECT_EQ(kept.st_mode & 07777, 0664u);
    runAs(kOther, "upload");
    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(UploadService::field(requests[0].body, "ID"), std::to_string(id));
    EXPECT_NE(UploadService::field(requests[0].body, "ACT"), "add");
    EXPECT_FALSE(QFile::exists(Kept()));
}

} // namespace
} // namespace kt
