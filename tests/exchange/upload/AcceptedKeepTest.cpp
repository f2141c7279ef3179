// The site's acceptances kept beside the database: kept before anything
// else happens once a reply is read, a keep that fails stops the upload,
// the wait for the file lets other programs read, a kept record is written
// into its row as a change made since would have left it, and the file of
// records is read as outside input.

#include "core/db/DataModule.h"
#include "core/login/Login.h"
#include "core/settings/Settings.h"
#include "exchange/upload/AcceptedAds.h"
#include "exchange/upload/UploadWorker.h"
#include "platform/ProgramPaths.h"
#include "sections/SectionState.h"
#include "store/AdStore.h"
#include "store/ConstructorMove.h"
#include "store/DataMaintenance.h"
#include "store/RowState.h"
#include "tests/exchange/upload/UploadFixture.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <httplib.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace kt {
namespace {

using fakesite::FakeSite;
using fakesite::UploadService;
using test::HeldReader;
using test::RunToEnd;
using test::kDemoProgramId;

constexpr int kConstr = 6;

// A kept acceptance of the demo user's ad id of section.
AcceptedAd Record(qint64 id, const QString& siteNumber, int section = 0)
{
    AcceptedAd ad;
    ad.section = section;
    ad.id = id;
    ad.user = kDemoProgramId;
    ad.siteNumber = siteNumber;
    return ad;
}

// Records the upload's reports.
class Recorder : public UploadUi {
public:
    void showStatus(const QString& text) override
    {
        statuses << text;
        if (onStatus)
            onStatus(text);
    }
    void appendLog(const QString& line) override { log << line; }
    void showFailure(const QString& text) override { failures << text; }
    void rowsSent(int section, const QList<qint64>& ids) override
    {
        for (qint64 id : ids)
            sentRows.insert({section, id});
    }
    void finished(const QString& text) override { result = text; }
    void refused(const QString& why) override { refusal = why; }

    QStringList statuses, log, failures;
    std::set<std::pair<int, qint64>> sentRows;
    QString result, refusal;
    std::function<void(const QString&)> onStatus;
};

// --- The child process -----------------------------------------------------

// The window as the child has it: "pause" presses Stop as the reply is
// awaited (the worker paused while the question stands, the question left
// standing) and says so in a file "asking" of the folder; "die" ends the
// process (SIGKILL) at the first report after a reply.
class ChildUi : public UploadUi {
public:
    ChildUi(QString mode, QString folder) : m_mode(std::move(mode)), m_folder(std::move(folder)) {}
    UploadWorker* worker = nullptr;
    void showStatus(const QString& text) override
    {
        if (m_mode == QLatin1String("pause") && text == QLatin1String(kWaitingText) && worker) {
            worker->setPaused(true);
            QFile asking(m_folder + QStringLiteral("asking"));
            asking.open(QIODevice::WriteOnly);
        }
        if (m_mode == QLatin1String("die") && text.startsWith(QLatin1String("Sending ad #"))
            && text.endsWith(QLatin1String(" completed.")))
            ::raise(SIGKILL);
    }

private:
    QString m_mode;
    QString m_folder;
};

TEST(KeepKillChild, Upload)
{
    const QString folder = test::UploadChildFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "run by AcceptedKeepKillTest only";
    ChildUi ui(test::UploadChildMode(), folder);
    UploadWorker worker(MakeUploadJob(folder + QStringLiteral("test.kdb"), false), &ui);
    ui.worker = &worker;
    RunToEnd(worker);
}

class AcceptedKeepKillTest : public test::UploadFixture {
protected:
    void StartChild(QProcess& child, const FakeSite& site, const char* mode)
    {
        StartUploadChild(child, site.hostPort(), "KeepKillChild.Upload", mode);
    }
    void UploadInProcess(const FakeSite& site)
    {
        UploadUi ui;
        UploadWorker next(MakeUploadJob(folder.dbPath(), false), &ui);
        const test::ScopedEnv siteAt("KTOFFLINE_SITE", site.hostPort().c_str());
        RunToEnd(next);
    }
};

// Stop is pressed as the site's reply is awaited, and "Cancel uploading?"
// stands when the site accepts; the program then ends (killed). The next
// upload does not post the ad again: its number was kept, and is written.
TEST_F(AcceptedKeepKillTest, AnAcceptanceWhileTheStopQuestionStandsIsKeptAndNotPostedAgain)
{
    const qint64 first = AddAd(0);
    const qint64 second = AddAd(0);
    db.close();
    UploadService service;
    service.setNextNumber(800000);
    FakeSite site;
    const QString asking = folder.path(QStringLiteral("asking"));
    site.route("POST", fakesite::kUploadPath, [&](const httplib::Request& req, httplib::Response& res) {
        // The site answers once the question stands.
        for (int i = 0; i < test::kPatienceMs / 10 && !QFile::exists(asking); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content(service.reply(req.body), "text/plain");
    });
    ASSERT_GT(site.start(), 0);

    QProcess child;
    StartChild(child, site, "pause");
    ASSERT_TRUE(child.waitForStarted());
    test::SecondConnection check(folder.dbPath());
    const QString kept = folder.dbPath() + QStringLiteral("-accepted");
    const QString markedSql = QStringLiteral("select local_value from autobase where id = %1").arg(first);
    // Killed once the number is kept or written, however long the question stands.
    QElapsedTimer waited;
    waited.start();
    while (child.state() == QProcess::Running && waited.elapsed() < test::kPatienceMs && !QFile::exists(kept)
           && check.scalar(markedSql) != "2")
        child.waitForFinished(5);
    ASSERT_EQ(child.state(), QProcess::Running) << "the child ended by itself";
    child.kill();
    child.waitForFinished();
    ASSERT_TRUE(QFile::exists(asking));
    ASSERT_EQ(site.requests().size(), 1u);

    site.clearRequests();
    UploadInProcess(site);
    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(UploadService::field(requests[0].body, "ID"), std::to_string(second));
    EXPECT_EQ(check.rows(QStringLiteral("select local_value, id_trv from autobase where id = %1").arg(first)).at(0),
              QStringList({"2", "800000"}));
}

// The program is killed at once after each of several replies (at the
// first thing the window hears after it): no ad goes to the site as new twice.
TEST_F(AcceptedKeepKillTest, KilledAtOnceAfterEachOfSeveralRepliesNoAdIsPostedAsNewTwice)
{
    std::vector<qint64> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(AddAd(0, {{"note", QStringLiteral("ad %1").arg(i)}}));
    db.close();
    UploadService service;
    service.setNextNumber(810000);
    FakeSite site;
    fakesite::InstallUploadService(site, service);
    ASSERT_GT(site.start(), 0);
    for (int round = 0; round < 3; ++round) {
        QProcess child;
        StartChild(child, site, "die");
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(child.waitForFinished(test::kPatienceMs));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "round " << round;
    }
    UploadInProcess(site);

    std::map<std::string, int> postedAsNew;
    std::map<std::string, std::string> numberOf;   // the site numbers in the order of its acceptances
    long number = 810000;
    for (const auto& r : site.requests()) {
        const std::string id = UploadService::field(r.body, "ID");
        if (UploadService::field(r.body, "ACT") == "add") {
            ++postedAsNew[id];
            numberOf[id] = std::to_string(number);
        }
        ++number;
    }
    test::SecondConnection check(folder.dbPath());
    for (qint64 id : ids) {
        const std::string key = std::to_string(id);
        EXPECT_EQ(postedAsNew[key], 1) << "ad " << id;
        EXPECT_EQ(check.rows(QStringLiteral("select local_value, id_trv from autobase where id = %1").arg(id)).at(0),
                  QStringList({"2", QString::fromStdString(numberOf[key])}))
            << "ad " << id;
    }
}

// --- In the same process -----------------------------------------------------

class AcceptedKeepTest : public test::UploadSiteFixture {
protected:
    void SetUp() override
    {
        UploadSiteFixture::SetUp();
        service.setNextNumber(700000);
    }
    UploadJob Job()
    {
        UploadJob job = MakeUploadJob(folder.dbPath(), false);
        job.timeoutSeconds = 60;
        return job;
    }
    QStringList Row(int section, qint64 id, const char* columns)
    {
        test::SecondConnection check(folder.dbPath());
        const auto rows = check.rows(
            QStringLiteral("select %1 from %2 where id = %3").arg(QLatin1String(columns), Table(section)).arg(id));
        return rows.empty() ? QStringList() : rows.front();
    }
    QString Kept() const { return folder.dbPath() + QStringLiteral("-accepted"); }
    // The record an upload keeps of an ad as its row stands: its hash and
    // row state read from the row.
    AcceptedAd SentRecord(int section, qint64 id, const QString& siteNumber)
    {
        AcceptedAd ad = Record(id, siteNumber, section);
        Query row(db);
        row.open(QStringLiteral("select hash, local_param, local_value, saled, datein from %1 where id = ?")
                     .arg(Table(section)),
                 {id});
        ad.hash = row.value(0, 0);
        ad.sent = {row.value(0, 1), row.value(0, 2), row.value(0, 3), row.value(0, 4)};
        return ad;
    }
};

// The keep beside the database cannot be written when the site accepts an
// ad: the upload stops at once, sends nothing more, and names the ad, its
// number, the file and why; the mark, tried once at once, keeps the number
// safe in the row when it takes.
TEST_F(AcceptedKeepTest, AKeepThatFailsStopsTheUploadAtOnceNamingTheAdAndTheFile)
{
    for (const bool readerHolds : {false, true}) {
        SCOPED_TRACE(readerHolds ? "another program reads the file: the mark cannot take" : "the mark takes");
        site.clearRequests();
        const qint64 first = AddAd(0);
        const qint64 second = AddAd(0);
        HeldReader reader(folder.dbPath());
        // Where the records go, a folder stands from the moment the site takes the ad.
        BeforeTheAnswerTo(first, [&] {
            QDir().mkpath(Kept());
            if (readerHolds)
                reader.hold();
        });
        Recorder ui;
        // Were the mark to wait for the reader, the reader would let go.
        ui.onStatus = [&reader](const QString& text) {
            if (text.startsWith(QLatin1String("Waiting for the database file")))
                reader.letGo();
        };
        UploadWorker worker(Job(), &ui);
        RunToEnd(worker);
        reader.letGo();
        QDir(Kept()).removeRecursively();

        const auto requests = site.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(UploadService::field(requests[0].body, "ID"), std::to_string(first));
        EXPECT_EQ(ui.result, kKeepFailedText);
        ASSERT_EQ(ui.failures.size(), 1);
        const QString& told = ui.failures[0];
        const QString number = QString::number(700000 + (readerHolds ? 1 : 0));
        EXPECT_TRUE(told.startsWith(QStringLiteral("The site accepted ad №%1 (%2) as number %3, but its number could "
                                                   "not be kept. The file %4")
                                        .arg(first)
                                        .arg(SectionTitle(0), number, Kept())))
            << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("directory"))) << told.toStdString();
        if (readerHolds) {
            EXPECT_EQ(Row(0, first, "local_value"), QStringList({"0"}));
            EXPECT_TRUE(told.contains(QStringLiteral("would be sent again"))) << told.toStdString();
        } else {
            EXPECT_EQ(Row(0, first, "local_value, id_trv"), QStringList({"2", number}));
            EXPECT_TRUE(told.contains(QStringLiteral("The ad is marked as sent with it."))) << told.toStdString();
        }
        EXPECT_EQ(Row(0, second, "local_value"), QStringList({"0"}));
        db.exec(QStringLiteral("UPDATE autobase SET local_value = 2"));
        service.setNextNumber(700001);
    }
}

// An upload starts only when a record can be kept beside the database.
TEST_F(AcceptedKeepTest, TheStartRefusesWhenNoRecordCanBeKept)
{
    const qint64 id = AddAd(0);
    QDir().mkpath(Kept() + QStringLiteral(".lock"));
    Recorder ui;
    UploadWorker worker(Job(), &ui);
    RunToEnd(worker);
    EXPECT_TRUE(site.requests().empty());
    EXPECT_TRUE(ui.refusal.startsWith(QStringLiteral("The file %1, which keeps the site's numbers of the ads it "
                                                     "accepted, cannot be written: ")
                                          .arg(Kept())))
        << ui.refusal.toStdString();
    EXPECT_TRUE(ui.refusal.contains(QStringLiteral("Nothing is sent"))) << ui.refusal.toStdString();
    EXPECT_EQ(Row(0, id, "local_value"), QStringList({"0"}));
}

// While the upload waits for a reader to let the file go, after its first
// wait has run out, a third program's new reads of the file succeed.
TEST_F(AcceptedKeepTest, AThirdProgramReadsWhileTheMarkWaitsForAReader)
{
    const qint64 first = AddAd(0);
    AddAd(0);
    HeldReader reader(folder.dbPath());
    BeforeTheAnswerTo(first, [&reader] { reader.hold(); });
    constexpr int kReads = 12;
    std::atomic<int> read{0}, refused{0};
    std::thread third;
    Recorder ui;
    ui.onStatus = [&](const QString& text) {
        if (!text.startsWith(QLatin1String("Waiting for the database file")) || third.joinable())
            return;
        // Beside the upload's tries: a new connection for each read, as a
        // report or the sqlite3 shell makes.
        third = std::thread([&] {
            for (int i = 0; i < kReads; ++i) {
                sqlite3* other = nullptr;
                sqlite3_open_v2(folder.dbPath().toUtf8().constData(), &other, SQLITE_OPEN_READONLY, nullptr);
                sqlite3_busy_timeout(other, 500);
                const int rc = sqlite3_exec(other, "select count(*) from autobase", nullptr, nullptr, nullptr);
                (rc == SQLITE_OK ? read : refused)++;
                sqlite3_close(other);
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            }
            reader.letGo();
        });
    };
    UploadJob job = Job();
    job.busyWaitMs = 2000;
    UploadWorker worker(job, &ui);
    RunToEnd(worker);
    ASSERT_TRUE(third.joinable());
    third.join();
    EXPECT_EQ(read.load(), kReads);
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(site.requests().size(), 2u);
    EXPECT_EQ(Row(0, first, "local_value, id_trv"), QStringList({"2", "700000"}));
}

// A kept record whose row holds another ad now (the database replaced by
// another of the same name) is never written into it: it is moved aside and
// told once, naming the ad.
TEST_F(AcceptedKeepTest, ARecordWhoseRowHoldsAnotherAdIsMovedAsideAndToldOnce)
{
    const qint64 id = AddAd(0, {{"hash", QStringLiteral("0123456789ABCDEF0123456789ABCDEF")}});
    db.exec(QStringLiteral("UPDATE autobase SET local_value = 2 WHERE id = ?"), {id});
    AcceptedAd ad = Record(id, QStringLiteral("912345"));
    ad.hash = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");
    ad.sent.localParam = QStringLiteral("add");
    ad.sent.localValue = QStringLiteral("0");
    QString error;
    ASSERT_TRUE(AcceptedAdsFile(folder.dbPath()).add(ad, &error)) << error.toStdString();
    const QStringList before = Row(0, id, "local_param, local_value, id_trv");

    Recorder ui;
    UploadWorker worker(Job(), &ui);
    RunToEnd(worker);
    EXPECT_EQ(Row(0, id, "local_param, local_value, id_trv"), before);
    const QStringList told = ui.log.filter(QStringLiteral("ad №%1 (%2) as number 912345").arg(id).arg(AdSectionTitle(0)));
    ASSERT_EQ(told.size(), 1) << ui.log.join('\n').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("another ad"))) << told[0].toStdString();
    EXPECT_FALSE(QFile::exists(Kept()));
    QList<AcceptedAd> aside;
    ASSERT_TRUE(AcceptedAdsFile(folder.dbPath()).read(&aside, &error));
    QFile asideFile(Kept() + QStringLiteral("-aside"));
    ASSERT_TRUE(asideFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(asideFile.readAll().contains("912345"));

    Recorder again;
    UploadWorker next(Job(), &again);
    RunToEnd(next);
    EXPECT_TRUE(again.log.filter(QStringLiteral("912345")).isEmpty()) << again.log.join('\n').toStdString();
    EXPECT_EQ(Row(0, id, "local_param, local_value, id_trv"), before);
}

// The aside file keeps each record once and never stops an apply by its
// size: a run killed after the aside file was written, before the record
// left the records file, sets it aside again, and the file holds it once;
// an aside file over the records' bound (as an earlier version, which only
// added to it, could leave) takes the new record, keeping the newest that
// fit, and says so.
TEST_F(AcceptedKeepTest, TheAsideFileKeepsEachRecordOnceAndNeverStopsAnApplyBySize)
{
    const qint64 id = AddAd(0, {{"hash", QStringLiteral("0123456789ABCDEF0123456789ABCDEF")}});
    AcceptedAd ad = Record(id, QStringLiteral("912345"));
    ad.hash = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");
    const QString aside = Kept() + QStringLiteral("-aside");
    // An earlier version's aside file of older records, each once, over the bound.
    QByteArray large = "KtOffline accepted ads 2\n";
    qint64 older = 0;
    while (large.size() <= kAcceptedFileMaxBytes + 4096) {
        ++older;
        large += "0\t" + QByteArray::number(900000000 + older) + '\t' + kDemoProgramId.toUtf8() + '\t'
                 + QByteArray::number(600000 + older) + "\tn\tt:add\tt:0\tt:0\tt:45292%2C5\n";
    }
    const struct {
        const char* what;
        bool killedBefore;   // the record was set aside once already
        QByteArray asideBefore;
        bool trimmed;
    } cases[] = {
        {"set aside once, killed before the records file was written", true, {}, false},
        {"an aside file over the bound", false, large, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(aside);
        QString error;
        AcceptedAdsFile file(folder.dbPath());
        ASSERT_TRUE(file.add(ad, &error)) << error.toStdString();
        if (c.killedBefore)
            ASSERT_TRUE(QFile::copy(Kept(), aside));
        else {
            QFile f(aside);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(c.asideBefore), c.asideBefore.size());
        }
        AcceptedAdsFile::Applied applied;
        ASSERT_TRUE(file.apply(db, &error, &applied)) << error.toStdString();
        EXPECT_FALSE(QFile::exists(Kept()));
        const QByteArray after = test::FileBytes(aside);
        EXPECT_EQ(after.count("\t912345\t"), 1) << after.right(400).toStdString();
        EXPECT_LE(after.size(), kAcceptedFileMaxBytes);
        EXPECT_EQ(after.count('\n') > 1000, c.trimmed);
        const QString trimmed = QStringLiteral("%1 keeps at most 1,048,576 bytes: the oldest numbers set aside there, "
                                               "each told when it was set aside, are no longer in it.")
                                    .arg(aside);
        EXPECT_EQ(applied.asideText.contains(trimmed), c.trimmed) << applied.asideText.toStdString();
        if (c.trimmed) {
            // The newest of the older records stay, the oldest went.
            EXPECT_TRUE(after.contains("\t" + QByteArray::number(600000 + older) + "\t"));
            EXPECT_FALSE(after.contains("\t600001\t"));
        }
    }
}

// The program ended after the mark and before its record went: the record
// finds its row marked as it would mark it, and changes nothing.
TEST_F(AcceptedKeepTest, ARecordWhoseMarkIsWrittenAlreadyChangesNothing)
{
    const qint64 id = AddAd(0, {{"hash", QStringLiteral("0123456789ABCDEF0123456789ABCDEF")}, {"datein", "45292,5"}});
    AcceptedAd ad = Record(id, QStringLiteral("912345"));
    ad.hash = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    ad.sent = {QStringLiteral("add"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("45292,5")};
    db.exec(QStringLiteral("UPDATE autobase SET local_value = '2', id_trv = '912345' WHERE id = ?"), {id});
    QString error;
    ASSERT_TRUE(AcceptedAdsFile(folder.dbPath()).add(ad, &error)) << error.toStdString();
    Recorder ui;
    UploadWorker worker(Job(), &ui);
    RunToEnd(worker);
    EXPECT_TRUE(site.requests().empty());
    EXPECT_EQ(Row(0, id, "local_param, local_value, id_trv"), QStringList({"add", "2", "912345"}));
    EXPECT_FALSE(QFile::exists(Kept()));
}

// The upload's start marks one kept record and is refused at the next: the
// lists still hear of the row it marked.
TEST_F(AcceptedKeepTest, RowsMarkedBeforeAStartIsRefusedAreToldToTheLists)
{
    const qint64 first = AddAd(0);
    const qint64 second = AddAd(0);
    AcceptedAdsFile file(folder.dbPath());
    QString error;
    for (const qint64 id : {first, second}) {
        ASSERT_TRUE(file.add(SentRecord(0, id, QString::number(600000 + id)), &error)) << error.toStdString();
    }
    db.exec(QStringLiteral("CREATE TRIGGER refuse_mark BEFORE UPDATE OF local_value ON autobase WHEN NEW.id = %1 "
                           "BEGIN SELECT RAISE(ABORT, 'the disk refused'); END")
                .arg(second));
    Recorder ui;
    UploadWorker worker(Job(), &ui);
    RunToEnd(worker);
    EXPECT_TRUE(site.requests().empty());
    EXPECT_TRUE(ui.refusal.contains(QStringLiteral("the disk refused"))) << ui.refusal.toStdString();
    EXPECT_EQ(Row(0, first, "local_value"), QStringList({"2"}));
    EXPECT_EQ(ui.sentRows, (std::set<std::pair<int, qint64>>{{0, first}}));
}

// Two writers of the records (two copies of the program on one database)
// take turns: every record each kept is there.
TEST_F(AcceptedKeepTest, TwoWritersAtOnceLoseNoRecord)
{
    constexpr int kEach = 25;
    const auto keep = [this](int from) {
        AcceptedAdsFile file(folder.dbPath());
        for (int i = 0; i < kEach; ++i) {
            QString error;
            EXPECT_TRUE(file.add(Record(from + i, QString::number(500000 + from + i)), &error)) << error.toStdString();
        }
    };
    std::thread one(keep, 1000);
    std::thread two(keep, 2000);
    one.join();
    two.join();
    QList<AcceptedAd> ads;
    QString error;
    ASSERT_TRUE(AcceptedAdsFile(folder.dbPath()).read(&ads, &error)) << error.toStdString();
    std::set<qint64> ids;
    for (const AcceptedAd& ad : ads)
        ids.insert(ad.id);
    EXPECT_EQ(ids.size(), size_t(2 * kEach));
    EXPECT_TRUE(QDir(folder.folder()).entryList({QStringLiteral("*.new*")}).isEmpty());
}

// The file of records is outside input: a damaged one is refused, naming
// the ads it names and what the user can do, at the upload too (nothing
// sent); line ends of CR LF and the earlier format are read.
TEST_F(AcceptedKeepTest, DamagedRecordFilesAreRefusedAndNamed)
{
    const QByteArray header = "KtOffline accepted ads 2\n";
    const QByteArray good = "0\t77\tDE30000010001a100_EN\t700077\tt:ABC\tt:add\tt:0\ti:0\tt:45292%2C5\n";
    struct Case {
        const char* what;
        QByteArray bytes;
        bool readable;
        int records;
    };
    QByteArray huge = header;
    while (huge.size() <= kAcceptedFileMaxBytes)
        huge += good;
    const std::vector<Case> cases = {
        {"CR LF line ends", "KtOffline accepted ads 2\r\n" + QByteArray(good).replace("\n", "\r\n"), true, 1},
        {"the earlier format", "KtOffline accepted ads 1\n0\t77\tDE30000010001a100_EN\t700077\tr:45292.5\n", true, 1},
        {"a foreign first line", "something else\n" + good, false, 0},
        {"a site number with a control character",
         header + "0\t78\tDE30000010001a100_EN\t7000%0178\t-\t-\t-\t-\t-\n" + good, false, 0},
        {"a site number longer than a reply's", header + "0\t79\tDE30000010001a100_EN\t" + QByteArray(65, '7')
                                                     + "\t-\t-\t-\t-\t-\n" + good, false, 0},
        {"a record of too few fields", header + good + "0\t80\tDE30000010001a100_EN\n", false, 0},
        {"a section that is none", header + "99\t81\tDE30000010001a100_EN\t1\t-\t-\t-\t-\t-\n", false, 0},
        {"an id that is no number", header + "0\tabc';\tDE30000010001a100_EN\t1\t-\t-\t-\t-\t-\n" + good, false, 0},
        {"a value this program did not write", header + "0\t82\tDE30000010001a100_EN\t1\tx:1\t-\t-\t-\t-\n", false, 0},
        {"a file larger than the bound", huge, false, 0},
    };
    const qint64 waiting = AddAd(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        site.clearRequests();
        {
            QFile file(Kept());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.bytes);
        }
        QList<AcceptedAd> ads;
        QString error;
        const bool readable = AcceptedAdsFile(folder.dbPath()).read(&ads, &error);
        EXPECT_EQ(readable, c.readable) << error.toStdString();
        EXPECT_EQ(ads.size(), c.records);
        if (readable)
            continue;
        EXPECT_TRUE(error.startsWith(QStringLiteral("The file %1, which keeps the site's numbers of the ads it "
                                                    "accepted, is damaged: ")
                                         .arg(Kept())))
            << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("move the file out of the folder"))) << error.toStdString();
        if (c.bytes.startsWith("KtOffline") && c.bytes.contains("\t77\t") && c.bytes.size() < kAcceptedFileMaxBytes) {
            EXPECT_TRUE(error.contains(QStringLiteral("ad №77 (%1) as number 700077").arg(AdSectionTitle(0))))
                << error.toStdString();
        }
        Recorder ui;
        UploadWorker worker(Job(), &ui);
        RunToEnd(worker);
        EXPECT_TRUE(site.requests().empty());
        EXPECT_TRUE(ui.refusal.startsWith(error)) << ui.refusal.toStdString();
    }
    QFile::remove(Kept());
    EXPECT_EQ(Row(0, waiting, "local_value"), QStringList({"0"}));
}

// The site accepts an ad while the folder of the database takes no new
// file (as on a full disk): neither the keep beside the database nor the
// mark (whose journal cannot be made) can be written. The program holds the
// number: while it still cannot write it, an upload sends nothing and says
// why; once it can, the next upload of the same run writes it before it
// sends anything, and the ad is never posted as new again.
TEST_F(AcceptedKeepTest, ANumberNeitherKeptNorMarkedIsWrittenBeforeAnythingMoreIsSent)
{
    const qint64 first = AddAd(0);
    const qint64 second = AddAd(0);
    std::optional<test::Unwritable> full;
    BeforeTheAnswerTo(first, [&] { full.emplace(folder.folder()); });
    Recorder ui;
    UploadWorker worker(Job(), &ui);
    RunToEnd(worker);
    ASSERT_TRUE(full.has_value());
    if (!full->bites())
        GTEST_SKIP() << "no folder can be made unwritable here";
    ASSERT_EQ(site.requests().size(), 1u);
    EXPECT_EQ(ui.result, kKeepFailedText);
    ASSERT_EQ(ui.failures.size(), 1);
    EXPECT_TRUE(ui.failures[0].contains(QStringLiteral("ad №%1").arg(first))) << ui.failures[0].toStdString();
    EXPECT_TRUE(ui.failures[0].contains(QStringLiteral("as number 700000"))) << ui.failures[0].toStdString();
    EXPECT_EQ(Row(0, first, "local_value"), QStringList({"0"}));

    site.clearRequests();
    Recorder still;
    UploadWorker stillFull(Job(), &still);
    RunToEnd(stillFull);
    EXPECT_TRUE(site.requests().empty());
    EXPECT_TRUE(still.refusal.contains(QStringLiteral("ad №%1").arg(first))) << still.refusal.toStdString();
    EXPECT_TRUE(still.refusal.contains(QStringLiteral("as number 700000"))) << still.refusal.toStdString();

    full.reset();   // space again
    site.clearRequests();
    Recorder again;
    UploadWorker next(Job(), &again);
    RunToEnd(next);
    EXPECT_EQ(again.refusal, QString());
    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(UploadService::field(requests[0].body, "ID"), std::to_string(second));
    EXPECT_EQ(Row(0, first, "local_value, id_trv"), QStringList({"2", "700000"}));
    EXPECT_EQ(Row(0, second, "local_value, id_trv"), QStringList({"2", "700001"}));
    EXPECT_TRUE(again.sentRows.count({0, first}));
}

// A records file of the bound's size, most of its records naming no ad (ads
// removed since, or those of another database): they are dropped without a
// statement each, and the records of the ads there are written in one
// transaction.
TEST_F(AcceptedKeepTest, ABoundSizedRecordsFileTakesAStatementOrTwoPerAdItNamesAndOneCommit)
{
    constexpr int kNamed = 60;
    std::vector<std::pair<int, qint64>> named;
    for (int i = 0; i < kNamed; ++i) {
        const int section = i % 3 == 0 ? Tyre : i % 3 == 1 ? Wheel : Auto;
        named.push_back({section, AddAd(section, {{"saled", "0"}, {"datein", "45292,5"}})});
    }
    QByteArray bytes = "KtOffline accepted ads 2\n";
    const auto line = [](int section, qint64 id, long number) {
        return QByteArray::number(section) + '\t' + QByteArray::number(id) + '\t' + kDemoProgramId.toUtf8() + '\t'
               + QByteArray::number(qint64(number)) + "\tn\tt:add\tt:0\tt:0\tt:45292%2C5\n";
    };
    for (const auto& [section, id] : named)
        bytes += line(section, id, 600000 + id);
    int none = 0;
    for (QByteArray more = line(0, 900000000 + none, 1); bytes.size() + more.size() <= kAcceptedFileMaxBytes;
         more = line(none % kSectionCount, 900000000 + none, 1)) {
        bytes += more;
        ++none;
    }
    ASSERT_GT(none, 10000);
    {
        QFile file(Kept());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    struct Trace {
        QStringList statements;
    } trace;
    sqlite3_trace_v2(
        db.handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* context, void*, void* text) {
            const QString sql = QString::fromUtf8(static_cast<const char*>(text));
            if (!sql.startsWith(QLatin1String("--")))
                static_cast<Trace*>(context)->statements << sql.simplified();
            return 0;
        },
        &trace);
    QString error;
    AcceptedAdsFile::Applied applied;
    const bool ok = AcceptedAdsFile(folder.dbPath()).apply(db, &error, &applied);
    sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr);
    ASSERT_TRUE(ok) << error.toStdString();
    EXPECT_EQ(applied.marked.size(), kNamed);
    EXPECT_FALSE(QFile::exists(Kept()));
    for (const auto& [section, id] : named)
        EXPECT_EQ(Row(section, id, "local_value, id_trv"), QStringList({"2", QString::number(600000 + id)}));

    EXPECT_LE(trace.statements.size(), 2 * kNamed + 2 * kSectionCount + 2) << trace.statements.mid(0, 40).join('\n').toStdString();
    const auto isBegin = [](const QString& sql) { return sql.startsWith(QLatin1String("BEGIN"), Qt::CaseInsensitive); };
    const auto isCommit = [](const QString& sql) { return sql.startsWith(QLatin1String("COMMIT"), Qt::CaseInsensitive); };
    const auto isWrite = [](const QString& sql) { return sql.startsWith(QLatin1String("UPDATE"), Qt::CaseInsensitive); };
    EXPECT_EQ(std::count_if(trace.statements.begin(), trace.statements.end(), isCommit), 1);
    bool inside = false;
    for (const QString& sql : trace.statements) {
        inside = (inside || isBegin(sql)) && !isCommit(sql);
        if (isWrite(sql)) {
            EXPECT_TRUE(inside) << sql.toStdString();
        }
    }
}

// --- Through the store's operations ----------------------------------------

// The store's host as the tests need it: every question answered yes.
class YesHost : public AdStoreHost {
public:
    int currentRow(int) const override { return -1; }
    int confirm(const QString&, const QString&) override { return mrOk; }
    void loadSection(int) override {}
    void reloadSections() override {}
};

class AcceptedChangeTest : public AcceptedKeepTest {
protected:
    void SetUp() override
    {
        AcceptedKeepTest::SetUp();
        ASSERT_TRUE(OpenDatabase(Settings::Program(), dm));
        LoggedUserId = QStringLiteral("1");
        // Every change takes a time of its own, later than the one before.
        previousClock = SetStoreClock([this] { return QDateTime(QDate(2024, 1, 1), QTime(12, 0)).addSecs(60 * ++ticks); });
        for (int s = 0; s < kSectionCount; ++s)
            states[s].rows.clear();
        store.setLists(&states);
        store.setHost(&host);
    }
    void TearDown() override
    {
        SetStoreClock(previousClock);
        dm.DB1.close();
        AcceptedKeepTest::TearDown();
    }

    // What the site got of an ad in one upload: nothing (no act), a
    // deletion, or the ad's values, with or without its photos.
    struct Sent {
        std::string act;
        bool photos = false;
        bool deletion() const { return act == "del"; }
    };
    static std::string Words(const Sent& sent)
    {
        return sent.act.empty() ? "nothing"
                                : sent.act + (sent.deletion() ? "" : sent.photos ? " with photos" : " without photos");
    }
    // Whether late sends all that now sends: a deletion for a deletion, the
    // values for the values, and the photos where they went.
    static bool Covers(const Sent& late, const Sent& now)
    {
        return now.act.empty() || (!late.act.empty() && late.deletion() == now.deletion() && (!now.photos || late.photos));
    }

    // The ads of one upload, each with what the site got of it.
    std::map<qint64, Sent> Upload(Recorder& ui)
    {
        site.clearRequests();
        UploadWorker worker(Job(), &ui);
        RunToEnd(worker);
        std::map<qint64, Sent> sent;
        for (const auto& r : site.requests())
            sent[std::stoll(UploadService::field(r.body, "ID"))] = {UploadService::field(r.body, "ACT"),
                                                                     r.body.find("&FOTO") != std::string::npos};
        return sent;
    }

    // Two like ads of section made by the store (before run on each), sent
    // by one upload: the mark of `now` is written at once; that of `kept` is
    // refused (as a disk would refuse it), so its site number stays kept
    // beside the database.
    struct Twins {
        qint64 now = 0;
        qint64 kept = 0;
        QString nowNumber;
        QString keptNumber;
    };
    void SendTwins(int section, const QString& note, const std::function<void(qint64)>& before, Twins* twins)
    {
        const QString table = Table(section);
        AdFields fields{{QStringLiteral("note"), note}};
        if (section == Tyre || section == Wheel || section == TyreWheel)
            fields.push_back({QStringLiteral("id_s_typetyre"), QString::number(section - Tyre + 1)});
        for (qint64* id : {&twins->now, &twins->kept}) {
            QString hash;
            ASSERT_TRUE(store.AddAd(section, fields, &hash));
            *id = dm.DB1.scalar(QStringLiteral("select id from %1 where hash = ?").arg(table), {hash}).toLongLong();
        }
        if (before) {
            before(twins->now);
            before(twins->kept);
        }
        db.exec(QStringLiteral("CREATE TRIGGER refuse_mark BEFORE UPDATE OF local_value ON %1 WHEN NEW.id = %2 "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                    .arg(table)
                    .arg(twins->kept));
        Recorder first;
        const std::map<qint64, Sent> firstSent = Upload(first);
        db.exec(QStringLiteral("DROP TRIGGER refuse_mark"));
        ASSERT_EQ(firstSent.size(), 2u);
        ASSERT_TRUE(QFile::exists(Kept()));
        twins->nowNumber = Row(section, twins->now, "id_trv").value(0);
        ASSERT_FALSE(twins->nowNumber.isEmpty());
        twins->keptNumber = QString::number(twins->nowNumber.toLong() + 1);
    }

    // After the same change of both twins: the next upload sends all of the
    // kept one that it sends of the one marked at once, and their rows agree.
    void ExpectTheKeptGoesAsTheNow(int section, const Twins& twins, Recorder& next)
    {
        std::map<qint64, Sent> sent = Upload(next);
        EXPECT_EQ(next.refusal, QString());
        EXPECT_FALSE(QFile::exists(Kept()));
        EXPECT_TRUE(Covers(sent[twins.kept], sent[twins.now]))
            << "after an immediate mark " << Words(sent[twins.now]) << ", after the kept one " << Words(sent[twins.kept]);
        EXPECT_NE(sent[twins.now].act, "");
        EXPECT_EQ(Row(section, twins.kept, "local_value, saled"), Row(section, twins.now, "local_value, saled"));
        EXPECT_EQ(Row(section, twins.kept, "id_trv").value(0) == twins.keptNumber,
                  Row(section, twins.now, "id_trv").value(0) == twins.nowNumber);
        db.exec(QStringLiteral("UPDATE %1 SET local_value = 2").arg(Table(section)));
        db.exec(QStringLiteral("UPDATE autobase SET local_value = 2"));
        service.setNextNumber(twins.nowNumber.toLong() + 100);
    }

    TDtModMain dm;
    SectionStates states;
    YesHost host;
    AdStore store{dm};
    test::MessageRecorder messages;
    StoreClock previousClock;
    int ticks = 0;
};

// Between a kept record and the next upload, the user changes the ad by one
// of the program's operations. The next upload sends what it would have
// sent, and the row holds what it would have held, had the mark been
// written at once: the same change of a twin ad marked at once is the measure.
TEST_F(AcceptedChangeTest, AChangeBeforeTheKeptMarkGoesAsAfterAnImmediateMark)
{
    struct Case {
        const char* what;
        int section;
        std::function<void(qint64)> before;   // on both ads, before the first upload
        std::function<void(qint64)> change;   // on both ads, after it
    };
    const auto edit = [this](qint64 id) { ASSERT_TRUE(store.UpdateAd(0, id, {{"note", "changed"}}, true)); };
    const std::vector<Case> cases = {
        {"edit", 0, nullptr, edit},
        {"sold", 0, nullptr, [this](qint64 id) { ASSERT_TRUE(store.MarkAdSold(0, id)); }},
        {"unsold", 0, [this](qint64 id) { ASSERT_TRUE(store.MarkAdSold(0, id)); },
         [this](qint64 id) { ASSERT_TRUE(store.MarkAdUnsold(0, id)); }},
        {"delete", 0, nullptr, [this](qint64 id) { ASSERT_TRUE(store.DeleteAd(0, id)); }},
        {"history restore", 0, [this](qint64 id) { ASSERT_TRUE(store.UpdateAd(0, id, {{"note", "second"}}, false)); },
         [this](qint64 id) {
             const qint64 version = dm.DB1.scalar(QStringLiteral("select min(id) from autobase_res where par_id = ?"), {id})
                                        .toLongLong();
             ASSERT_TRUE(store.RestoreAdVersion(0, version));
         }},
        {"move data", kConstr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Twins twins;
        ASSERT_NO_FATAL_FAILURE(SendTwins(c.section, QString::fromLatin1(c.what), c.before, &twins));
        if (c.change) {
            c.change(twins.now);
            c.change(twins.kept);
        } else {
            RunConstructorMove(dm.DB1, kDemoProgramId, [] { return true; });
        }
        Recorder next;
        ExpectTheKeptGoesAsTheNow(c.section, twins, next);
    }
}

// The same in every section, the three that share one table and one type
// name among them: an ad accepted while its mark is kept out, then deleted
// or sold, goes to the site as it would after an immediate mark, and the
// lists hear of it in its own section.
TEST_F(AcceptedChangeTest, InEverySectionADeleteOrASaleOfAKeptAdGoesAsAfterAnImmediateMark)
{
    struct Change {
        const char* what;
        std::function<bool(int, qint64)> run;
    };
    const Change changes[] = {
        {"delete", [this](int s, qint64 id) { return store.DeleteAd(s, id); }},
        {"sold", [this](int s, qint64 id) { return store.MarkAdSold(s, id); }},
    };
    for (int s = 0; s < kSectionCount; ++s) {
        for (const Change& c : changes) {
            SCOPED_TRACE(QStringLiteral("section %1, %2").arg(s).arg(QLatin1String(c.what)).toStdString());
            Twins twins;
            ASSERT_NO_FATAL_FAILURE(SendTwins(s, QString::fromLatin1(c.what), nullptr, &twins));
            ASSERT_TRUE(c.run(s, twins.now));
            ASSERT_TRUE(c.run(s, twins.kept));
            Recorder next;
            ExpectTheKeptGoesAsTheNow(s, twins, next);
            for (const auto& [section, id] : next.sentRows) {
                if (id == twins.kept) {
                    EXPECT_EQ(section, s);
                }
            }
        }
    }
}

// Every state an upload sends, then every one or two of the store's
// operations that the program offers on the ad (an edit with or without new
// photos, Sold or Unsold as the ad stands, Delete, a History restore; a
// deleted ad only the restore): whatever came between the keep and the mark,
// the next upload sends nothing less than an immediate mark followed by the
// same operations sends (a deletion as a deletion, the ad's values, and its
// photos where those go). More may go where the row cannot tell.
TEST_F(AcceptedChangeTest, EverySequenceOfChangesGoesAtLeastAsAfterAnImmediateMark)
{
    enum Op { Edit, EditPhotos, SoldOrUnsold, Delete, Restore };
    static const char* const kOpNames[] = {"edit", "edit with new photos", "sold/unsold", "delete", "restore"};
    const auto offered = [](bool deleted) {
        return deleted ? std::vector<Op>{Restore} : std::vector<Op>{Edit, EditPhotos, SoldOrUnsold, Delete, Restore};
    };
    const auto run = [this](Op op, qint64 id) {
        switch (op) {
        case Edit: return store.UpdateAd(0, id, {{"note", "edited"}}, false);
        case EditPhotos: return store.UpdateAd(0, id, {{"note", "new photos"}, {"photo", "second.jpg"}}, true);
        case SoldOrUnsold:
            return dm.DB1.scalar(QStringLiteral("select saled from autobase where id = ?"), {id}) == "1"
                       ? store.MarkAdUnsold(0, id)
                       : store.MarkAdSold(0, id);
        case Delete: return store.DeleteAd(0, id);
        case Restore:
            return store.RestoreAdVersion(
                0, dm.DB1.scalar(QStringLiteral("select min(id) from autobase_res where par_id = ?"), {id}).toLongLong());
        }
        return false;
    };
    struct Sequence {
        QString what;
        const char* param;
        const char* saled;
        std::vector<Op> ops;
        qint64 now = 0;    // marked at once
        qint64 kept = 0;   // its mark kept beside the database
    };
    std::vector<Sequence> sequences;
    for (const char* param : {"add", "update", "update_photo", "update_p", "del"}) {
        for (const char* saled : {"0", "1"}) {
            for (const Op first : offered(QLatin1String(param) == QLatin1String("del"))) {
                const auto name = [&](std::vector<Op> ops) {
                    QStringList names;
                    for (const Op op : ops)
                        names << QLatin1String(kOpNames[op]);
                    return QStringLiteral("%1/0 saled %2: %3").arg(QLatin1String(param), QLatin1String(saled),
                                                                   names.join(QStringLiteral(", ")));
                };
                sequences.push_back({name({first}), param, saled, {first}});
                for (const Op second : offered(first == Delete))
                    sequences.push_back({name({first, second}), param, saled, {first, second}});
            }
        }
    }
    ASSERT_EQ(sequences.size(), 220u);

    MakePhoto(0, QStringLiteral("first.jpg"), 64, 48);
    MakePhoto(0, QStringLiteral("second.jpg"), 48, 64);
    dm.DB1.exec(QStringLiteral("PRAGMA synchronous = OFF"));   // the store's many commits, not what is tested
    AcceptedAdsFile kept(folder.dbPath());
    long number = 900000;
    for (Sequence& q : sequences) {
        SCOPED_TRACE(q.what.toStdString());
        for (qint64* id : {&q.now, &q.kept}) {
            QString hash;
            ASSERT_TRUE(store.AddAd(0, {{"note", q.what}, {"photo", "first.jpg"}}, &hash));
            *id = dm.DB1.scalar(QStringLiteral("select id from autobase where hash = ?"), {hash}).toLongLong();
            // A version before the one sent, for the restore to take.
            ASSERT_TRUE(store.UpdateAd(0, *id, {{"note", q.what + QStringLiteral(" as sent")}}, false));
            dm.DB1.exec(QStringLiteral("update autobase set local_param = ?, local_value = '0', saled = ? where id = ?"),
                        {QString::fromLatin1(q.param), QString::fromLatin1(q.saled), *id});
            // The site accepts it as sent.
            const AcceptedAd ad = SentRecord(0, *id, QString::number(number++));
            QString error;
            if (id == &q.now)
                ASSERT_EQ(MarkAcceptedAd(dm.DB1, ad).outcome, MarkOutcome::Marked);
            else
                ASSERT_TRUE(kept.add(ad, &error)) << error.toStdString();
        }
        for (const Op op : q.ops) {
            ASSERT_TRUE(run(op, q.now));
            ASSERT_TRUE(run(op, q.kept));
        }
    }

    Recorder ui;
    std::map<qint64, Sent> sent = Upload(ui);
    ASSERT_EQ(ui.refusal, QString());
    EXPECT_FALSE(QFile::exists(Kept()));
    int missing = 0;
    for (const Sequence& q : sequences) {
        const bool covered = Covers(sent[q.kept], sent[q.now]);
        if (!covered)
            ++missing;
        EXPECT_TRUE(covered) << q.what.toStdString() << ": after an immediate mark " << Words(sent[q.now])
                             << ", after the kept one " << Words(sent[q.kept]);
    }
    EXPECT_EQ(missing, 0);
}

// "Move data" on a file of an earlier version, where two constructor ads
// share one hash: the move gives the later of them a hash of its own. The
// site accepted that ad while its mark was kept out: the move writes the
// kept number into its row before it changes anything, so that the ad's
// deletion goes to the site and only its car copy stays there, and no
// record is set aside.
TEST_F(AcceptedChangeTest, MoveDataWritesAKeptNumberBeforeItGivesItsAdAHashOfItsOwn)
{
    SetBeforeMove(WriteAcceptancesFirst);   // as the program does
    qint64 sharing = 0;
    const auto shareOneHash = [&](qint64 id) {
        if (sharing == 0)
            sharing = id;
        else
            db.exec(QStringLiteral("update constrbase set hash = (select hash from constrbase where id = ?) where id = ?"),
                    {sharing, id});
    };
    Twins twins;
    ASSERT_NO_FATAL_FAILURE(SendTwins(kConstr, QStringLiteral("one hash"), shareOneHash, &twins));
    const QString sharedHash = Row(kConstr, twins.kept, "hash").value(0);
    ASSERT_EQ(Row(kConstr, twins.now, "hash").value(0), sharedHash);

    messages.setAnswer(mrYes);
    ASSERT_TRUE(MoveConstructorsToCars(store));
    SetBeforeMove({});
    EXPECT_NE(Row(kConstr, twins.kept, "hash").value(0), sharedHash);
    const QString copy =
        dm.DB1.scalar(QStringLiteral("select car_id from constr_moved where constr_id = ?"), {twins.kept});
    ASSERT_FALSE(copy.isEmpty());

    Recorder next;
    std::map<qint64, Sent> sent = Upload(next);
    EXPECT_EQ(next.refusal, QString());
    EXPECT_EQ(sent[twins.kept].act, "del");
    EXPECT_EQ(sent[copy.toLongLong()].act, "add");
    EXPECT_FALSE(QFile::exists(Kept()));
    EXPECT_FALSE(QFile::exists(Kept() + QStringLiteral("-aside")));
    for (const QString& told : messages.texts() + next.log)
        EXPECT_FALSE(told.contains(QStringLiteral("replaced"))) << told.toStdString();
}

// While the kept numbers cannot be written first (a records file damaged,
// or the number of a constructor ad kept for another copy of the database
// in its folder, whose ad would go to the site again as a new car ad),
// "Move data" changes nothing and says why.
TEST_F(AcceptedChangeTest, MoveDataChangesNothingWhileTheKeptNumbersCannotBeWrittenFirst)
{
    const struct {
        const char* what;
        std::function<void(const QString& hash)> keep;
        QString told;
    } cases[] = {
        {"a damaged records file",
         [this](const QString&) {
             QFile file(Kept());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("something else\n");
         },
         QStringLiteral("is damaged")},
        {"a number kept for another copy",
         [this](const QString& hash) {
             const QString copy = QFileInfo(folder.dbPath()).absolutePath() + QStringLiteral("/backup.kdb");
             ASSERT_TRUE(QFile::copy(folder.dbPath(), copy));
             AcceptedAd ad = Record(dm.DB1.scalar(QStringLiteral("select id from constrbase where hash = ?"), {hash})
                                        .toLongLong(),
                                    QStringLiteral("912345"), kConstr);
             ad.hash = hash;
             ad.file = FileIdentityOf(copy);
             QString error;
             ASSERT_TRUE(AcceptedAdsFile(folder.dbPath()).add(ad, &error)) << error.toStdString();
         },
         QStringLiteral("Two database files in this folder may be copies holding that ad")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetBeforeMove(WriteAcceptancesFirst);   // as the program does
        QString hash;
        ASSERT_TRUE(store.AddAd(kConstr, {{"note", "to move"}}, &hash));
        c.keep(hash);
        const QString cars = dm.DB1.scalar(QStringLiteral("select count(*) from autobase"));
        messages.clear();
        messages.setAnswer(mrYes);
        EXPECT_FALSE(MoveConstructorsToCars(store));
        SetBeforeMove({});
        EXPECT_EQ(dm.DB1.scalar(QStringLiteral("select local_param from constrbase where hash = ?"), {hash}), "add");
        EXPECT_EQ(dm.DB1.scalar(QStringLiteral("select count(*) from autobase")), cars);
        const QStringList told = messages.texts().filter(c.told);
        ASSERT_EQ(told.size(), 1) << messages.texts().join('\n').toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("is not moved"))) << told[0].toStdString();
        QFile::remove(Kept());
    }
}

} // namespace
} // namespace kt
