// The store's promise when the program dies at any moment: a child process
// adds, edits, marks sold, deletes and restores ads in a loop on a real
// database file and is killed with SIGKILL at random moments; after every
// kill the file is intact and every ad's history is complete: nothing the
// child saw committed is lost, and no change is in the ad without its
// history row or the other way round.
//
// The child is this test program again, running only StoreKill.Churn with
// the folder in KT_STORE_CHURN; after each operation it appends the ad's id
// and its number of history rows to a journal file.

#include "tests/store/StoreFixture.h"

#include "platform/ProgramPaths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <map>
#include <random>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace kt::test {
namespace {

constexpr int kKills = 8;

QString JournalPath(const QString& folder)
{
    return folder + QStringLiteral("journal.txt");
}

// The last history count the child saw committed for each ad.
std::map<qint64, int> ReadJournal(const QString& path)
{
    std::map<qint64, int> seen;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return seen;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)   // a line cut by the kill has no second part yet, or a partial one
            seen[parts[0].toLongLong()] = std::max(seen[parts[0].toLongLong()], parts[1].toInt());
    }
    return seen;
}

} // namespace

TEST(StoreKill, EveryKillLeavesAnIntactFileAndCompleteHistories)
{
    TempProgramFolder folder(QStringLiteral(KT_DEMO_DB));
    {
        TDtModMain dm;
        ASSERT_TRUE(OpenDatabase(Settings::Program(), dm));
        dm.DB1.exec(QStringLiteral("insert into users (id, login, pass, disk_ident, user_ident) values "
                                   "(1, 'boss', '', ?, '100a1_EN')"),
                    {kDisk});
    }
    const QString journal = JournalPath(folder.folder());
    std::random_device seedSource;
    const unsigned seed = seedSource();
    std::mt19937 rng(seed);
    SCOPED_TRACE("kill moments seed " + std::to_string(seed));

    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const qint64 journalBefore = QFileInfo(journal).size();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KT_STORE_CHURN"), folder.folder());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=StoreKill.Churn")});
        ASSERT_TRUE(child.waitForStarted());
        // Once it is at work, at a random moment of its loop.
        QElapsedTimer t;
        t.start();
        while (QFileInfo(journal).size() == journalBefore && child.state() == QProcess::Running && t.elapsed() < 60000)
            QThread::msleep(5);
        ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardOutput().toStdString();
        QThread::usleep(std::uniform_int_distribution<unsigned>(0, 150000)(rng));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

        // Opened as the program opens it: a transaction the kill cut short is rolled back.
        Database db;
        db.open(folder.dbPath());
        ASSERT_EQ(db.scalar(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
        const std::map<qint64, int> seen = ReadJournal(journal);
        EXPECT_FALSE(seen.empty());
        for (const auto& [adId, count] : seen) {
            const QString id = QString::number(adId);
            EXPECT_GE(db.scalar(QStringLiteral("select count(*) from specbase_res where par_id = ?"), {adId}).toInt(), count)
                << adId;
        }
        // Every ad: its first history row is its "add", and its newest
        // history row holds the ad's text as it is now.
        EXPECT_EQ(db.scalar(QStringLiteral(
                      "select count(*) from specbase b where (select pr from specbase_res r where r.par_id = b.id "
                      "order by r.id limit 1) is not 'add' "
                      "or (select note from specbase_res r where r.par_id = b.id order by r.id desc limit 1) "
                      "is not b.note")),
                  QStringLiteral("0"));
        EXPECT_EQ(db.scalar(QStringLiteral(
                      "select count(*) from specbase_res where par_id not in (select id from specbase)")),
                  QStringLiteral("0"));
    }
}

// The child's loop (skipped unless started by the test above).
TEST(StoreKill, Churn)
{
    const QString folder = qEnvironmentVariable("KT_STORE_CHURN");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of EveryKillLeavesAnIntactFileAndCompleteHistories";
    SetProgramFolder(folder);
    TDtModMain& dm = TDtModMain::Instance();
    ASSERT_TRUE(OpenDatabase(Settings::Program(), dm));
    LoggedUserId = QStringLiteral("1");
    LoggedDiskIdent = kDisk;
    LoggedUserIdent = QStringLiteral("100a1_EN");
    auto states = std::make_unique<SectionStates>();
    for (int s = 0; s < kSectionCount; ++s)
        (*states)[s].rows.clear();
    FakeHost host(*states);
    AdStore store(dm);
    store.setLists(states.get());
    store.setHost(&host);
    MessageRecorder messages;

    const int journal = ::open(JournalPath(folder).toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(journal, 0);
    auto note = [&](qint64 adId) {
        const int count = dm.DB1.scalar(QStringLiteral("select count(*) from specbase_res where par_id = ?"), {adId}).toInt();
        const QByteArray line = QByteArray::number(adId) + ' ' + QByteArray::number(count) + '\n';
        ASSERT_EQ(::write(journal, line.constData(), static_cast<size_t>(line.size())), line.size());
    };
    for (int i = 0;; ++i) {
        const QString n = QString::number(i);
        QString hash;
        ASSERT_TRUE(store.AddAd(Spec, {{"note", "added " + n}}, &hash)) << messages.texts().join('\n').toStdString();
        const qint64 id = store.currentAdId(Spec);
        note(id);
        ASSERT_TRUE(store.UpdateAd(Spec, {{"note", "edited " + n}}));
        note(id);
        ASSERT_TRUE(store.MarkAdSold(Spec));
        note(id);
        const qint64 version =
            dm.DB1.scalar(QStringLiteral("select max(id) from specbase_res where par_id = ? and pr = 'edit'"), {id}).toLongLong();
        ASSERT_TRUE(store.DeleteCurrentAd(Spec));
        note(id);
        ASSERT_TRUE(store.RestoreAdVersion(Spec, version));
        note(id);
    }
}

} // namespace kt::test
