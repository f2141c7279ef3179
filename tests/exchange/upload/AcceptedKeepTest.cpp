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

#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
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
    const QStringList told = ui.log.filter(QStringLiteral("ad №%1 (%2) as number 912345").arg(id).arg(SectionTitle(0)));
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
        ASSERT_TRUE(file.add(Record(id, QString::number(600000 + id)), &error)) << error.toStdString();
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
            EXPECT_TRUE(error.contains(QStringLiteral("ad №77 (%1) as number 700077").arg(SectionTitle(0))))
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

    // The ads of one upload, each with what ACT said.
    std::map<qint64, std::string> Upload(Recorder& ui)
    {
        site.clearRequests();
        UploadWorker worker(Job(), &ui);
        RunToEnd(worker);
        std::map<qint64, std::string> acts;
        for (const auto& r : site.requests())
            acts[std::stoll(UploadService::field(r.body, "ID"))] = UploadService::field(r.body, "ACT");
        return acts;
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
        const QString table = Table(c.section);
        QString hash;
        ASSERT_TRUE(store.AddAd(c.section, {{"note", QString::fromLatin1(c.what)}}, &hash));
        const qint64 now = dm.DB1.scalar(QStringLiteral("select id from %1 where hash = ?").arg(table), {hash}).toLongLong();
        ASSERT_TRUE(store.AddAd(c.section, {{"note", QString::fromLatin1(c.what)}}, &hash));
        const qint64 kept = dm.DB1.scalar(QStringLiteral("select id from %1 where hash = ?").arg(table), {hash}).toLongLong();
        if (c.before) {
            c.before(now);
            c.before(kept);
        }
        // The first upload: the twin is marked at once; the other ad's mark is refused, its number kept.
        db.exec(QStringLiteral("CREATE TRIGGER refuse_mark BEFORE UPDATE OF local_value ON %1 WHEN NEW.id = %2 "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                    .arg(table)
                    .arg(kept));
        Recorder first;
        const std::map<qint64, std::string> firstActs = Upload(first);
        db.exec(QStringLiteral("DROP TRIGGER refuse_mark"));
        ASSERT_EQ(firstActs.size(), 2u);
        ASSERT_TRUE(QFile::exists(Kept()));
        const QString nowNumber = Row(c.section, now, "id_trv").value(0);
        ASSERT_FALSE(nowNumber.isEmpty());
        const QString keptNumber = QString::number(nowNumber.toLong() + 1);

        if (c.change) {
            c.change(now);
            c.change(kept);
        } else {
            RunConstructorMove(dm.DB1, kDemoProgramId, [] { return true; });
        }

        Recorder next;
        const std::map<qint64, std::string> acts = Upload(next);
        EXPECT_EQ(next.refusal, QString());
        EXPECT_FALSE(QFile::exists(Kept()));
        const auto act = [&acts](qint64 id) { return acts.count(id) ? acts.at(id) : std::string("(not sent)"); };
        EXPECT_EQ(act(kept), act(now));
        EXPECT_NE(act(now), "(not sent)");
        EXPECT_EQ(Row(c.section, kept, "local_param, local_value, saled"),
                  Row(c.section, now, "local_param, local_value, saled"));
        EXPECT_EQ(Row(c.section, kept, "id_trv").value(0) == keptNumber,
                  Row(c.section, now, "id_trv").value(0) == nowNumber);
        db.exec(QStringLiteral("UPDATE %1 SET local_value = 2").arg(table));
        db.exec(QStringLiteral("UPDATE autobase SET local_value = 2"));
        service.setNextNumber(nowNumber.toLong() + 100);
    }
}

} // namespace
} // namespace kt
