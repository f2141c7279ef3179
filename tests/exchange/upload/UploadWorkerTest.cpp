#include "exchange/upload/UploadWorker.h"

#include "core/activation/SectionModel.h"
#include "core/db/DatabaseDamage.h"
#include "core/db/DatabaseWritable.h"
#include "core/settings/Settings.h"
#include "exchange/upload/PhotoEncoding.h"
#include "exchange/upload/ServerReply.h"
#include "exchange/upload/UploadJob.h"
#include "exchange/uploadwin/UploadPreCount.h"
#include "tests/exchange/upload/UploadFixture.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/TimeAllowance.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <httplib.h>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace kt {
namespace {

// Writes the key, or deletes it when value is null (a missing key).
void WriteOrDelete(Settings& ini, const char* section, const char* key, const char* value)
{
    if (value)
        ini.WritePlain(QString::fromLatin1(section), QString::fromLatin1(key), QString::fromUtf8(value));
    else
        ini.DeleteKey(QString::fromLatin1(section), QString::fromLatin1(key));
}

using fakesite::Behaviour;
using fakesite::FakeSite;
using fakesite::UploadService;
using test::kDemoProgramId;

// Records every report of the upload.
class RecordingUi : public UploadUi {
public:
    int takeMessages() override { return ++messagesTaken, 0; }
    void lockControls(bool locked) override { locks << locked; }
    void showStatus(const QString& text) override
    {
        statuses << text;
        if (onStatus)
            onStatus(text);
    }
    void appendLog(const QString& line) override { log << line; }
    void showCounts(int sent, int toSend) override
    {
        counts << QStringLiteral("%1  from  %2").arg(sent).arg(toSend);
        if (onCounts)
            onCounts();
    }
    void showProgress(qint64 value, qint64 max, int percent) override
    {
        if (value > max || percent > 100 || percent < 0)
            outOfRange = true;
        lastValue = value;
        lastMax = max;
    }
    void showProxyInfo(const QString& text) override
    {
        proxyInfos << text;
        if (onProxyInfo)
            onProxyInfo();
    }
    void showErrorText(const QString& text) override { errors << text; }
    void showFailure(const QString& text) override { failures << text; }
    void showMainWindow() override { ++mainShown; }
    bool askAbort(const QString& question) override
    {
        questions << question;
        return abortAnswer;
    }
    void rowsSent(int section, const QList<qint64>& ids) override
    {
        for (qint64 id : ids)
            sentRows.insert({section, id});
    }
    void finished(const QString& text) override { result = text, ++finishedCalls; }
    void refused(const QString& why) override { refusal = why; }

    int messagesTaken = 0;
    QList<bool> locks;
    QStringList statuses, log, counts, proxyInfos, errors, failures, questions;
    std::set<std::pair<int, qint64>> sentRows;
    QString result, refusal;
    int finishedCalls = 0;
    int mainShown = 0;
    bool abortAnswer = false;
    bool outOfRange = false;
    qint64 lastValue = -1, lastMax = -1;
    std::function<void()> onCounts;
    std::function<void()> onProxyInfo;
    std::function<void(const QString&)> onStatus;
};

using test::HeldReader;
using test::RunToEnd;

const QString kWaitingForTheFile = QStringLiteral("Waiting for the database file ");

class UploadWorkerTest : public test::UploadSiteFixture {
protected:
    void SetUp() override
    {
        UploadSiteFixture::SetUp();
        UseProgramSectionModel();
    }
    void TearDown() override
    {
        VolumGroups.clear();
        UploadSiteFixture::TearDown();
    }

    UploadJob Job()
    {
        UploadJob job = MakeUploadJob(folder.dbPath(), false);
        job.timeoutSeconds = 60;   // a guard only: these sites answer at once
        job.traceFile = folder.path("trace_get.ktt");
        return job;
    }

    QString Cell(const QString& table, qint64 id, const char* column)
    {
        test::SecondConnection check(folder.dbPath());
        return check.scalar(QStringLiteral("select %1 from %2 where id = %3").arg(QLatin1String(column), table).arg(id));
    }

};

TEST_F(UploadWorkerTest, FiftyAdsAgreeWithWhatTheSiteRecorded)
{
    std::vector<std::pair<int, qint64>> ads;
    for (int i = 0; i < 50; ++i) {
        const int s = (i * 5) % kSectionCount;
        ads.push_back({s, AddAd(s, {{"note", QStringLiteral("ad %1").arg(i)}})});
    }
    // Somebody else's ad and an ad already sent are not selected.
    AddAd(0, {{"id_user", "OTHER"}});
    AddAd(0, {{"local_value", 2}});
    const qint64 refused = ads[7].second;
    const int refusedSection = ads[7].first;
    service.refuse(std::string(TypeDataValues[refusedSection]), refused);
    service.setRefusalText("duplicate ad");

    RecordingUi ui;
    UploadWorker worker(Job(), &ui);
    RunToEnd(worker);

    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 50u);
    EXPECT_EQ(worker.counts().posted, 50);
    EXPECT_EQ(worker.counts().toSend, 50);
    EXPECT_EQ(worker.counts().sent, 49);
    EXPECT_EQ(ui.result, kUploadDoneText);
    EXPECT_EQ(ui.finishedCalls, 1);
    EXPECT_EQ(ui.messagesTaken, 1);
    EXPECT_EQ(ui.statuses.first(), "Taking messages from a server...");
    EXPECT_TRUE(ui.statuses.contains("Waiting for response from server"));
    EXPECT_EQ(ui.statuses.last(), "Sending ad #50 completed.");
    EXPECT_EQ(ui.counts.first(), "0  from  50");
    EXPECT_EQ(ui.counts.last(), "49  from  50");
    EXPECT_FALSE(ui.outOfRange);
    EXPECT_EQ(ui.lastValue, ui.lastMax);

    // Every request names one of our ads, each once, in section order; the
    // site's numbers are given in request order.
    std::set<std::pair<int, qint64>> posted;
    long previousNumber = 0;
    int lastSection = -1;
    for (const auto& r : requests) {
        const std::string type = UploadService::field(r.body, "TYPE_DATA");
        const qint64 id = std::stoll(UploadService::field(r.body, "ID"));
        int section = -1;
        for (const auto& [s, adId] : ads)
            if (adId == id && QString::fromStdString(type) == QLatin1String(TypeDataValues[s].data(), TypeDataValues[s].size()))
                section = s;
        ASSERT_GE(section, 0) << type << id;
        EXPECT_GE(section, lastSection);
        lastSection = section;
        EXPECT_TRUE(posted.insert({section, id}).second);
        EXPECT_EQ(UploadService::field(r.body, "USER"), kDemoProgramId.toStdString());
        if (id == refused && section == refusedSection)
            continue;
        const long number = Cell(Table(section), id, "id_trv").toLong();
        EXPECT_GT(number, previousNumber);
        previousNumber = number;
    }
    // Rows: sent ads carry the site's numbers in the order they were given.
    for (const auto& [s, id] : ads) {
        const QString table = Table(s);
        if (id == refused && s == refusedSection) {
            EXPECT_EQ(Cell(table, id, "local_value"), "0");
            EXPECT_EQ(Cell(table, id, "id_trv"), "");
            continue;
        }
        EXPECT_EQ(Cell(table, id, "local_value"), "2") << s << " " << id;
        EXPECT_TRUE(ui.sentRows.count({s, id}));
    }
    EXPECT_EQ(ui.sentRows.size(), 49u);

    // The log: one heading per section, a line of one blank between sections.
    const int sentLines = int(ui.log.filter(QStringLiteral(" Sent. ")).size());
    EXPECT_EQ(sentLines, 49);
    EXPECT_TRUE(ui.log.contains(QStringLiteral("\tAd №%1\t\t-\t Connection error. duplicate ad").arg(refused)));
    EXPECT_EQ(ui.log.first(), SectionTitle(0));
    EXPECT_EQ(ui.log.count(QStringLiteral(" ")), ui.log.filter(QStringLiteral("Section \"")).size() - 1);
    // A heading quotes the section's caption without the blanks around it.
    EXPECT_EQ(ui.log.first(), QStringLiteral("Section \"Cars\""));
    EXPECT_TRUE(ui.log.filter(QRegularExpression(QStringLiteral("^Section \"(\\s|.*\\s\")"))).isEmpty())
        << ui.log.filter(QStringLiteral("Section \"")).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(ui.locks, QList<bool>({true}));
    EXPECT_FALSE(QFile::exists(folder.path("trace_get.ktt")));
}

TEST_F(UploadWorkerTest, NothingToSendCompletes)
{
    RecordingUi ui;
    UploadWorker worker(Job(), &ui);
    RunToEnd(worker);
    EXPECT_TRUE(site.requests().empty());
    EXPECT_EQ(ui.result, kUploadDoneText);
    EXPECT_EQ(ui.counts.last(), "0  from  0");
    EXPECT_FALSE(ui.outOfRange);
}

// A reply that names another ad (another user's, another id, or the ad
// and another in one body) marks nothing: the log names the ad sent, quotes
// the reply and says the site may hold the ad.
TEST_F(UploadWorkerTest, AcceptedButUnmarkedAdIsNotCountedAsSent)
{
    for (const auto mode : {UploadService::Mode::OtherUser, UploadService::Mode::OtherAd,
                            UploadService::Mode::TwoReplies}) {
        SCOPED_TRACE(int(mode));
        const qint64 id = AddAd(0);
        service.setMode(mode);
        RecordingUi ui;
        UploadWorker worker(Job(), &ui);
        RunToEnd(worker);
        EXPECT_EQ(worker.counts().sent, 0);
        const QStringList lines = ui.log.filter(QStringLiteral("Not sent"));
        ASSERT_EQ(lines.size(), 1) << ui.log.join('\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("\tAd №%1\t\t-\t Not sent: ").arg(id))) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QStringLiteral("Msg: start: auto"))) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QStringLiteral("site may hold"))) << lines[0].toStdString();
        EXPECT_EQ(Cell("autobase", id, "local_value"), "0");
        EXPECT_TRUE(ui.sentRows.empty());
        db.exec(QStringLiteral("update autobase set local_value = 2 where id = ?"), {id});
    }
}

TEST_F(UploadWorkerTest, MessageOfTheSiteAndNumberlessAcceptance)
{
    const qint64 id = AddAd(12);
    service.setMode(UploadService::Mode::AcceptNoNumber);
    service.setMessage("Your ad is moderated");
    RecordingUi ui;
    UploadWorker worker(Job(), &ui);
    RunToEnd(worker);
    EXPECT_EQ(ui.log.mid(1), QStringList({QStringLiteral("\tAd №%1\t\t-\t Sent. ").arg(id),
                                          QStringLiteral("[Message from server]"), QStringLiteral("\tYour ad is moderated")}));
    EXPECT_EQ(Cell("basepowerparts", id, "local_value"), "1");
}

// A photo file that is no JPEG picture (a PNG under a ".jpg" name) does not
// go, and one cut short goes grey where its data ends: the upload window
// names each with its cause, in the count as it opens and under its ad.
TEST_F(UploadWorkerTest, APhotoThatIsNoJpegOrIsCutShortIsNamedInTheCountAndUnderItsAd)
{
    struct Case {
        const char* name;
        int width;
        bool png;
        const char* cause;
    };
    const Case cases[] = {
        {"png.jpg", 800, true, "is not a JPEG picture"},
        {"cut.jpg", 800, false, "is cut short"},
        {"cutwide.jpg", 2000, false, "is cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = PhotoDir(0) + QLatin1String(c.name);
        const QByteArray jpeg = MakePhoto(0, QLatin1String(c.name), c.width, c.width * 3 / 4);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (c.png) {
                QImage image(c.width, c.width * 3 / 4, QImage::Format_RGB32);
                image.fill(Qt::darkCyan);
                ASSERT_TRUE(image.save(&file, "PNG"));
            } else {
                file.write(jpeg.left(jpeg.size() / 2));
            }
        }
        const qint64 id = AddAd(0, {{"photo", QLatin1String(c.name)}});
        const QString named = QStringLiteral("\"%1\" %2").arg(path, QLatin1String(c.cause));
        const PreCountResult count = CountUpload(db, Job());
        ASSERT_EQ(count.photosNotScaled.size(), 2) << count.photosNotScaled.join('\n').toStdString();
        EXPECT_EQ(count.photosNotScaled[0], Job().sectionTitles[0]);
        EXPECT_TRUE(count.photosNotScaled[1].startsWith(QStringLiteral("\tAd №%1\t\t-\t ").arg(id) + named))
            << count.photosNotScaled[1].toStdString();
        RecordingUi ui;
        UploadWorker worker(Job(), &ui);
        RunToEnd(worker);
        EXPECT_EQ(ui.log.filter(QStringLiteral("\tAd №%1\t\t-\t ").arg(id) + named).size(), 1)
            << ui.log.join('\n').toStdString();
        EXPECT_EQ(Cell("autobase", id, "local_value"), "2");
    }
}

TEST_F(UploadWorkerTest, CameraPhotosGoOutScaled)
{
    MakePhoto(0, "big.jpg", 2048, 1536);
    const qint64 id = AddAd(0, {{"photo", "big.jpg"}});
    RecordingUi ui;
    UploadWorker worker(Job(), &ui);
    RunToEnd(worker);
    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& body = requests[0].body;
    QByteArray expected;
    EncodeStreamBase64(ScalePhoto(1024, PhotoDir(0) + "big.jpg"), expected);
    const size_t at = body.find("&FOTO=");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(body.substr(at), "&FOTO=" + expected.toStdString() + "&DATA_TRANS_END=1");
    EXPECT_EQ(Cell("autobase", id, "local_value"), "2");
}

// A photo whose header claims more pixels than any camera makes goes as it
// stands, and the log names it under its ad.
TEST_F(UploadWorkerTest, APhotoTooLargeToDecodeIsNamedInTheLog)
{
    const QByteArray claiming = MakeClaimingPhoto(0, "claims.jpg", 65500);
    const qint64 id = AddAd(0, {{"photo", "claims.jpg"}});
    RecordingUi ui;
    UploadWorker worker(Job(), &ui);
    RunToEnd(worker);
    ASSERT_EQ(site.requests().size(), 1u);
    QByteArray expected;
    EncodeStreamBase64(claiming, expected);
    EXPECT_NE(site.requests()[0].body.find("&FOTO=" + expected.toStdString() + "&"), std::string::npos);
    const QStringList named = ui.log.filter(QStringLiteral("claims.jpg"));
    ASSERT_EQ(named.size(), 1) << ui.log.join('\n').toStdString();
    EXPECT_TRUE(named[0].startsWith(QStringLiteral("\tAd №%1\t\t-\t ").arg(id))) << named[0].toStdString();
    EXPECT_TRUE(named[0].contains(QStringLiteral("is damaged: its header claims 65500 x 65500 pixels")))
        << named[0].toStdString();
    EXPECT_EQ(Cell("autobase", id, "local_value"), "2");
}

TEST_F(UploadWorkerTest, PausedUploadWaitsThenGoesOn)
{
    AddAd(0);
    AddAd(1);
    RecordingUi ui;
    UploadWorker worker(Job(), &ui);
    ui.onCounts = [&] {
        if (ui.counts.size() == 1)
            worker.setPaused(true);
    };
    worker.start();
    while (ui.counts.isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Paused before its first ad: however long the events run, nothing is posted.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(site.requests().empty());
    EXPECT_TRUE(worker.isRunning());
    worker.setPaused(false);
    while (!worker.wait(5))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(site.requests().size(), 2u);
    EXPECT_EQ(worker.counts().sent, 2);
}

// A reply that does not come is not waited for past the stop's wait.
TEST_F(UploadWorkerTest, AStopGivesUpAReplyThatDoesNotComeWithinTheWait)
{
    const qint64 first = AddAd(0);
    const qint64 second = AddAd(0);
    const qint64 third = AddAd(0);
    // The first ad is answered at once; from the second on the site
    // trickles its reply (2 bytes a second: about a minute for one reply).
    site.route("POST", fakesite::kUploadPath, [this](const httplib::Request& req, httplib::Response& res) {
        site.setBehaviour(fakesite::kUploadPath, Behaviour::Trickle);
        res.set_content(service.reply(req.body), "text/plain");
    });
    Settings::Program().WritePlain("TRACE", "DA_GET", "on");
    Settings::Program().WritePlain("TRACE", "WRITE_LOG", "yes");
    RecordingUi ui;
    UploadJob job = Job();
    job.timeoutSeconds = 90;
    UploadWorker worker(job, &ui);
    worker.start();
    // The second body is written whole: the worker waits for its reply.
    while (site.requests().size() < 2 || !worker.awaitingReply())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.stopAndWait();   // the reply would take about a minute
    QCoreApplication::processEvents();
    // The site has the ad's body whole: the log says it may hold the ad.
    EXPECT_EQ(ui.log.filter(QStringLiteral("Ad №%1").arg(second)),
              QStringList{QStringLiteral("\tAd №%1\t\t-\t No reply within 5 s of the stop: the site may already hold "
                                         "this ad, which stays waiting to be sent. ")
                              .arg(second)});
    QFile log(folder.path("log.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("Ad №%1: No reply within 5 s of the stop").arg(second)));
    EXPECT_EQ(site.requests().size(), 2u);
    EXPECT_EQ(Cell("autobase", first, "local_value"), "2");
    EXPECT_EQ(Cell("autobase", second, "local_value"), "0");   // waits for the next upload
    EXPECT_EQ(Cell("autobase", third, "local_value"), "0");
    EXPECT_EQ(ui.finishedCalls, 0);
    EXPECT_FALSE(QFile::exists(folder.path("trace_get.ktt")));
    // The lists still learn of the ad marked before the stop.
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.sentRows, (std::set<std::pair<int, qint64>>{{0, first}}));
}

TEST_F(UploadWorkerTest, ConnectionFailureAsksWhetherToStop)
{
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop);
        site.clearRequests();
        const qint64 a = AddAd(3);
        const qint64 b = AddAd(3);
        site.setBehaviour(Behaviour::Drop);
        RecordingUi ui;
        ui.abortAnswer = stop;
        UploadWorker worker(Job(), &ui);
        RunToEnd(worker);
        EXPECT_EQ(site.requests().size(), stop ? 1u : 2u);
        EXPECT_EQ(ui.questions.first(), QStringLiteral("Can't connect to server\n\rCancel uploading?"));
        EXPECT_EQ(ui.errors.first(), QStringLiteral("There was an error at connection to a server."));
        EXPECT_GE(ui.mainShown, 1);
        EXPECT_EQ(Cell("waterbase", a, "local_value"), "0");
        EXPECT_EQ(Cell("waterbase", b, "local_value"), "0");
        if (stop) {
            EXPECT_EQ(ui.finishedCalls, 0);
        } else {
            EXPECT_EQ(ui.result, kCantConnectText);
            EXPECT_TRUE(ui.log.contains(QString::fromLatin1(kNoAnswerText)));
        }
        db.exec("UPDATE waterbase SET local_value = 2");
    }
}

// A report that throws on the window's thread (the application's handler
// tells the error and the program goes on) has still ended: the upload goes
// on at once instead of waiting for it until a stop.
TEST_F(UploadWorkerTest, AReportThatThrowsHasEndedAndTheUploadGoesOn)
{
    AddAd(0);
    struct ThrowingUi : RecordingUi {
        void showStatus(const QString& text) override
        {
            RecordingUi::showStatus(text);
            if (statuses.size() == 1)
                throw std::runtime_error("a report failed");
        }
    } ui;
    UploadWorker worker(Job(), &ui);
    worker.start();
    int thrown = 0;
    QElapsedTimer waited;
    waited.start();
    // The reports are delivered here as the application's event loop would,
    // the exception caught as its handler does.
    while (!worker.isFinished() && waited.elapsed() < 60000) {
        try {
            QCoreApplication::sendPostedEvents(&ui, QEvent::MetaCall);
        } catch (const std::runtime_error&) {
            ++thrown;
        }
        worker.wait(5);
    }
    const bool ended = worker.isFinished();
    if (!ended)
        worker.stopAndWait();
    EXPECT_TRUE(ended);
    EXPECT_EQ(thrown, 1);
    EXPECT_EQ(ui.finishedCalls, 1);
    EXPECT_EQ(ui.result, QString::fromLatin1(kUploadDoneText));
    EXPECT_EQ(worker.counts().sent, 1);
}

TEST_F(UploadWorkerTest, AnHttpErrorStatusFailsTheAdAndNeverReadsCompleted)
{
    const qint64 a = AddAd(0);
    const qint64 b = AddAd(0);
    site.route("POST", fakesite::kUploadPath, [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("Ok\r\n", "text/plain");
    });
    RecordingUi ui;
    UploadWorker worker(Job(), &ui);
    RunToEnd(worker);
    EXPECT_EQ(site.requests().size(), 2u);
    EXPECT_EQ(ui.errors, QStringList(2, QStringLiteral("There was an error on a server.\n\rAn error code: 500")));
    EXPECT_TRUE(ui.statuses.filter(QStringLiteral("completed.")).isEmpty()) << ui.statuses.join(" | ").toStdString();
    EXPECT_EQ(ui.result, kCantConnectText);
    EXPECT_EQ(Cell("autobase", a, "local_value"), "0");
    EXPECT_EQ(Cell("autobase", b, "local_value"), "0");
}

TEST_F(UploadWorkerTest, TheProxyBoxSettingIsReadBeforeEachRequest)
{
    AddAd(0);
    AddAd(0);
    AddAd(0);
    // Missing: written "off" by the first request, not when the upload is made.
    Settings::Program().DeleteKey("CONNECT", "ShowParamProxy");
    UploadJob job = Job();
    EXPECT_EQ(Settings::Program().ReadPlain("CONNECT", "ShowParamProxy", "?"), "?");
    RecordingUi ui;
    // Switched on after the first ad's request, off again after the box was shown once.
    ui.onCounts = [&] {
        if (ui.counts.size() == 2)
            Settings::Program().WritePlain("CONNECT", "ShowParamProxy", "ON");
    };
    ui.onProxyInfo = [] { Settings::Program().WritePlain("CONNECT", "ShowParamProxy", "Off"); };
    UploadWorker worker(std::move(job), &ui);
    RunToEnd(worker);
    EXPECT_EQ(site.requests().size(), 3u);
    EXPECT_EQ(ui.proxyInfos.size(), 1);
    EXPECT_EQ(Settings::Program().ReadPlain("CONNECT", "ShowParamProxy", "?"), "Off");
}

TEST_F(UploadWorkerTest, ThroughTheProxyWithItsPasswordHidden)
{
    // The proxy passes every request on to the site's gateway.
    FakeSite proxy;
    proxy.route("POST", "*", [this](const httplib::Request& req, httplib::Response& res) {
        res.set_content(service.reply(req.body), "text/plain");
    });
    ASSERT_GT(proxy.start(), 0);
    Settings ini = Settings::Program();
    ini.WritePlain("CONNECT", "ProxyServer", "127.0.0.1");
    ini.WritePlain("CONNECT", "ProxyPort", QString::number(proxy.port()));
    ini.WritePlain("CONNECT", "ProxyUsername", "me");
    ini.WritePlain("CONNECT", "ProxyPassword", "s3cret");
    ini.WritePlain("CONNECT", "ShowParamProxy", "On");
    const qint64 id = AddAd(0);
    RecordingUi ui;
    UploadWorker worker(Job(), &ui);
    RunToEnd(worker);
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].headers.find("Proxy-Authorization")->second, "Basic bWU6czNjcmV0");
    EXPECT_EQ(Cell("autobase", id, "local_value"), "2");
    ASSERT_EQ(ui.proxyInfos.size(), 1);
    EXPECT_TRUE(ui.proxyInfos[0].contains(" Proxy User Name: me\r\n"));
    EXPECT_FALSE(ui.proxyInfos[0].contains("s3cret"));
}

TEST_F(UploadWorkerTest, RepliesAndErrorsGoToTheirFiles)
{
    AddAd(0);
    AddAd(0, {{"photo", "../outside.jpg"}});
    // A section whose table is gone sends nothing and is logged.
    db.exec("DROP TABLE basemotoparts");
    Settings ini = Settings::Program();
    ini.WritePlain("TRACE", "DA_GET", "On");
    ini.WritePlain("TRACE", "WRITE_LOG", "yes");
    RecordingUi ui;
    UploadWorker worker(Job(), &ui);
    RunToEnd(worker);
    QFile trace(folder.path("trace_get.ktt"));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QByteArray replies = trace.readAll();
    EXPECT_EQ(replies.count("\rOk\r\nMsg: user: "), 2);
    EXPECT_EQ(replies.size() % 76, 2);   // two CR bytes, then whole blocks
    EXPECT_EQ(worker.counts().sent, 2);
    QFile log(folder.path("log.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString entry = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(entry.startsWith("[ ")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("no such table")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\tПодробная информация: \r\n")) << entry.toStdString();
}

// The replies' trace that cannot be written (a folder in its place) leaves
// what is there as it was, and the upload's log says which file and why.
TEST_F(UploadWorkerTest, ARepliesTraceThatCannotBeWrittenIsToldInTheLog)
{
    AddAd(0);
    ASSERT_TRUE(QDir().mkdir(folder.path("trace_get.ktt")));
    Settings::Program().WritePlain("TRACE", "DA_GET", "On");
    RecordingUi ui;
    UploadWorker worker(Job(), &ui);
    RunToEnd(worker);
    EXPECT_EQ(worker.counts().sent, 1);
    EXPECT_TRUE(QFileInfo(folder.path("trace_get.ktt")).isDir());
    const QStringList told = ui.log.filter(QStringLiteral("trace_get.ktt"));
    ASSERT_EQ(told.size(), 1) << ui.log.join('\n').toStdString();
    EXPECT_TRUE(told[0].contains("is not written: it is a directory")) << told[0].toStdString();
}

// log.txt that is no regular file: its entries are passed over without
// waiting, and the upload's log says so once, naming the file and what it
// is, whatever the number of entries; the upload goes on.
TEST_F(UploadWorkerTest, ALogFileThatIsNoRegularFileIsToldOnceInTheUploadsLog)
{
    struct Case {
        const char* name;
        bool (*make)(const QString& path);
        const char* what;
    };
    const Case cases[] = {
        {"a named pipe", [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         "it is a named pipe, not a regular file"},
        {"a folder", [](const QString& path) { return QDir().mkdir(path); }, "it is a directory, not a regular file"},
    };
    // Two sections whose tables are gone: two entries of one upload.
    db.exec("DROP TABLE basemotoparts");
    db.exec("DROP TABLE basepowerparts");
    Settings::Program().WritePlain("TRACE", "WRITE_LOG", "yes");
    const QString logFile = folder.path("log.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = AddAd(0);
        ASSERT_TRUE(c.make(logFile));
        RecordingUi ui;
        UploadWorker worker(Job(), &ui);
        RunToEnd(worker);
        const QString told = QStringLiteral("The log file %1 cannot be written: %2.").arg(logFile, QLatin1String(c.what));
        EXPECT_EQ(ui.log.count(told), 1) << ui.log.join(QStringLiteral("\n")).toStdString();
        EXPECT_EQ(ui.result, kUploadDoneText);
        EXPECT_EQ(Cell("autobase", id, "local_value"), "2");
        // Left where it was, for the user to move.
        EXPECT_TRUE(QFileInfo(logFile).exists() && !QFileInfo(logFile).isFile());
        ASSERT_TRUE(QFile::remove(logFile) || QDir().rmdir(logFile));
    }
}

// The settings file, read again before each ad and each request, made
// something else than a regular file while the upload runs, or before it
// starts: nothing more is sent, and the upload's log and its end name the
// file and what it is.
TEST_F(UploadWorkerTest, ASettingsFileThatIsNoRegularFileStopsTheUpload)
{
    struct Case {
        const char* name;
        bool beforeTheStart;
        bool folder;
        const char* what;
    };
    const Case cases[] = {
        {"a named pipe after the first ad", false, false, "it is a named pipe, not a regular file"},
        {"a folder after the first ad", false, true, "it is a directory, not a regular file"},
        {"a named pipe before the start", true, false, "it is a named pipe, not a regular file"},
    };
    const QString ini = folder.iniPath();
    const QByteArray settings = test::FileBytes(ini);
    ASSERT_FALSE(settings.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.clearRequests();
        const qint64 first = AddAd(0);
        const qint64 second = AddAd(0);
        const UploadJob job = Job();
        const auto replace = [&ini, folderKind = c.folder] {
            QFile::remove(ini);
            if (folderKind)
                QDir().mkdir(ini);
            else
                ::mkfifo(QFile::encodeName(ini).constData(), 0600);
        };
        if (c.beforeTheStart) {
            fakesite::InstallUploadService(site, service);
            replace();
        } else {
            BeforeTheAnswerTo(first, replace);
        }
        RecordingUi ui;
        UploadWorker worker(job, &ui);
        RunToEnd(worker);
        ASSERT_TRUE(QFile::remove(ini) || QDir().rmdir(ini));
        QFile back(ini);
        ASSERT_TRUE(back.open(QIODevice::WriteOnly));
        back.write(settings);
        back.close();

        const QString told = QStringLiteral("The settings file %1 cannot be used: %2.").arg(ini, QLatin1String(c.what));
        EXPECT_EQ(Cell("autobase", second, "local_value"), "0");
        if (c.beforeTheStart) {
            EXPECT_TRUE(site.requests().empty());
            EXPECT_TRUE(ui.refusal.startsWith(told)) << ui.refusal.toStdString();
            EXPECT_EQ(ui.finishedCalls, 0);
            EXPECT_EQ(Cell("autobase", first, "local_value"), "0");
        } else {
            EXPECT_EQ(PostsById(), (std::map<std::string, int>{{std::to_string(first), 1}}));
            EXPECT_EQ(Cell("autobase", first, "local_value"), "2");
            EXPECT_EQ(ui.log.filter(told).size(), 1) << ui.log.join(QStringLiteral("\n")).toStdString();
            ASSERT_EQ(ui.failures.size(), 1);
            EXPECT_TRUE(ui.failures[0].startsWith(told)) << ui.failures[0].toStdString();
            EXPECT_EQ(ui.result, kSettingsRefusedText);
        }
        // Sent or not, every ad left is sent by the next upload.
        fakesite::InstallUploadService(site, service);
        RecordingUi again;
        UploadWorker next(Job(), &again);
        RunToEnd(next);
        EXPECT_EQ(again.result, kUploadDoneText);
        EXPECT_EQ(Cell("autobase", second, "local_value"), "2");
    }
}

// What keeps the database from taking the upload's marks, made with real
// files: the site hears nothing, not even the request for its links.
TEST_F(UploadWorkerTest, ADatabaseThatCannotTakeTheMarksSendsNothing)
{
    const qint64 id = AddAd(0);
    enum class Kind { ReadOnlyFile, ReadOnlyFolder, Locked, Damaged };
    struct Case {
        const char* name;
        Kind kind;
        const char* why;   // what the refusal says of the file
    };
    const Case cases[] = {
        {"a read-only file", Kind::ReadOnlyFile, "is read-only"},
        // Made read-only by permissions, or immutable: SQLite cannot make its journal.
        {"a folder that cannot be written", Kind::ReadOnlyFolder, ""},
        {"a write lock held by another connection", Kind::Locked, "is in use by another program"},
        {"a file marked damaged", Kind::Damaged, "is damaged"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.clearRequests();
        // Each case on its own copy of the database, in a folder of its own.
        const QString sub = folder.path(QStringLiteral("case%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(sub));
        const QString path = sub + QStringLiteral("/copy.kdb");
        ASSERT_TRUE(QFile::copy(folder.dbPath(), path));
        std::unique_ptr<test::Unwritable> unwritable;
        sqlite3* writer = nullptr;
        switch (c.kind) {
        case Kind::ReadOnlyFile:
        case Kind::ReadOnlyFolder:
            unwritable = std::make_unique<test::Unwritable>(c.kind == Kind::ReadOnlyFile ? path : sub);
            if (!unwritable->bites()) {
                std::fprintf(stderr, "not tried: %s (this process writes it anyway)\n", c.name);
                continue;
            }
            break;
        case Kind::Locked:
            ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(writer, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
            break;
        case Kind::Damaged: {
            Database marked;
            marked.open(path);
            MarkDatabaseDamaged(marked.handle(), QStringLiteral("database disk image is malformed"), false);
            break;
        }
        }
        UploadJob job = Job();
        job.dbPath = path;
        job.busyWaitMs = 200;
        RecordingUi ui;
        UploadWorker worker(job, &ui);
        RunToEnd(worker);
        EXPECT_TRUE(site.requests().empty());
        EXPECT_EQ(ui.messagesTaken, 0);
        EXPECT_EQ(worker.counts().posted, 0);
        EXPECT_TRUE(ui.locks.isEmpty());
        EXPECT_EQ(ui.finishedCalls, 0);
        EXPECT_TRUE(ui.refusal.startsWith(QStringLiteral("The database file %1 ").arg(path))) << ui.refusal.toStdString();
        EXPECT_TRUE(ui.refusal.contains(QLatin1String(c.why))) << ui.refusal.toStdString();
        EXPECT_TRUE(ui.refusal.contains(QStringLiteral("Nothing is sent"))) << ui.refusal.toStdString();
        if (writer) {
            sqlite3_exec(writer, "rollback", nullptr, nullptr, nullptr);
            sqlite3_close(writer);
        }
        unwritable.reset();
        ForgetDatabaseDamage();
        test::SecondConnection check(path);
        EXPECT_EQ(check.scalar(QStringLiteral("select local_value from autobase where id = %1").arg(id)), "0");
    }
}

// Another program holds the file as the upload starts: whole (a program
// writing its changes out: the check cannot even read the file), for
// writing, as the writer of a file in WAL mode, or only reading it (which in
// rollback-journal mode keeps the marks' commits out). The check waits for
// the lock once, the program's wait, and names the file as in use by
// another program, as everywhere else, never in SQLite's words; the site
// hears nothing.
TEST_F(UploadWorkerTest, AnotherProgramsLockAtTheStartIsWaitedForOnceAndNamed)
{
    const qint64 id = AddAd(0);
    struct Case {
        const char* name;
        bool wal;
        const char* lock;
        WriteRefusal refusal;
    };
    const Case cases[] = {
        {"held whole", false, "begin exclusive", WriteRefusal::Locked},
        {"held for writing", false, "begin immediate; update def set value_ = value_", WriteRefusal::Locked},
        {"held by the writer of a file in WAL mode", true, "begin immediate; update def set value_ = value_",
         WriteRefusal::Locked},
        {"read by another program", false, "begin; select count(*) from def", WriteRefusal::ReadLocked},
    };
    // The program's wait for a lock, shortened for the test's time; the job
    // takes it as the window makes it. Two waits would pass the time allowed.
    constexpr int kWaitMs = 1000;
    const int savedTimeout = BusyTimeoutMs();
    SetBusyTimeoutMs(kWaitMs);
    int n = 0;
    const auto copy = [&] {
        const QString sub = folder.path(QStringLiteral("copy%1").arg(++n));
        EXPECT_TRUE(QDir().mkpath(sub));
        const QString path = sub + QStringLiteral("/copy.kdb");
        EXPECT_TRUE(QFile::copy(folder.dbPath(), path));
        return path;
    };
    // The time allowed: the one wait, and an upload refused at once (its
    // file marked damaged) measured here, with room.
    test::TimeAllowance allowed(kWaitMs + 250, 2, [&] {
        const QString path = copy();
        {
            Database marked;
            marked.open(path);
            MarkDatabaseDamaged(marked.handle(), QStringLiteral("database disk image is malformed"), false);
        }
        UploadJob job = Job();
        job.dbPath = path;
        RecordingUi ui;
        UploadWorker worker(job, &ui);
        const test::ThreadTime alone;
        RunToEnd(worker);
        const qint64 ms = alone.ownMs();
        ForgetDatabaseDamage();
        EXPECT_TRUE(ui.refusal.contains(QStringLiteral(" is damaged"))) << ui.refusal.toStdString();
        return ms;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.clearRequests();
        const QString path = copy();
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        if (c.wal) {
            ASSERT_EQ(sqlite3_exec(other, "pragma journal_mode = wal", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        ASSERT_EQ(sqlite3_exec(other, c.lock, nullptr, nullptr, nullptr), SQLITE_OK);
        UploadJob job = Job();
        job.dbPath = path;
        RecordingUi ui;
        UploadWorker worker(job, &ui);
        const quint64 waits = LockWaitsRunOut();
        const test::ThreadTime took;
        RunToEnd(worker);
        const qint64 ownMs = took.ownMs();
        sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(other);

        EXPECT_TRUE(site.requests().empty());
        EXPECT_EQ(ui.messagesTaken, 0);
        EXPECT_EQ(ui.finishedCalls, 0);
        WriteProbe locked;
        locked.refusal = c.refusal;
        EXPECT_TRUE(ui.refusal.startsWith(DatabaseWriteRefusalText(path, locked))) << ui.refusal.toStdString();
        EXPECT_TRUE(ui.refusal.contains(QStringLiteral("Nothing is sent"))) << ui.refusal.toStdString();
        EXPECT_FALSE(ui.refusal.contains(QStringLiteral("database is locked"))) << ui.refusal.toStdString();
        EXPECT_EQ(LockWaitsRunOut() - waits, 1u);
        EXPECT_TRUE(allowed.admits(ownMs)) << ownMs << " ms (" << took.wallMs() << " ms on the clock), "
                                           << allowed.describe();
        test::SecondConnection check(path);
        EXPECT_EQ(check.scalar(QStringLiteral("select local_value from autobase where id = %1").arg(id)), "0");
    }
    SetBusyTimeoutMs(savedTimeout);
}

// Another program's save as the upload's start comes to read the second
// section (its first statement that names that section's table, seen by
// SQLite's statement trace on the upload's connection): the start reads
// each section in a short read of its own, so the save is written at once,
// and the upload still sends its ads.
TEST_F(UploadWorkerTest, AnotherProgramsSaveWhileTheStartReadsTheSectionsIsWritten)
{
    const qint64 id = AddAd(0);
    static std::atomic<bool> armed{false};
    static std::atomic<int> saved{-1};
    static QByteArray dbPath, table;
    dbPath = QFile::encodeName(folder.dbPath());
    table = QByteArray(" ") + QByteArray(BaseTables[1].data(), qsizetype(BaseTables[1].size())) + ' ';
    struct Trace {
        static int Statement(unsigned, void*, void*, void* text)
        {
            if (!QByteArray(static_cast<const char*>(text)).contains(table) || !armed.exchange(false))
                return 0;
            sqlite3* other = nullptr;
            if (sqlite3_open_v2(dbPath.constData(), &other, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
                sqlite3_busy_timeout(other, 0);   // another program's save that meets the file held fails
                saved = sqlite3_exec(other, "insert into def (name, value_) values ('another program', 'saved')",
                                     nullptr, nullptr, nullptr);
            }
            sqlite3_close(other);
            return 0;
        }
        static int Install(sqlite3* db, const char**, const sqlite3_api_routines*)
        {
            sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &Statement, nullptr);
            return SQLITE_OK;
        }
    };
    const auto install = reinterpret_cast<void (*)()>(&Trace::Install);
    armed = true;
    ASSERT_EQ(sqlite3_auto_extension(install), SQLITE_OK);
    RecordingUi ui;
    UploadWorker worker(Job(), &ui);
    RunToEnd(worker);
    sqlite3_cancel_auto_extension(install);
    armed = false;

    EXPECT_EQ(saved.load(), SQLITE_OK) << "the save was never tried, or met the file held";
    test::SecondConnection check(folder.dbPath());
    EXPECT_EQ(check.scalar(QStringLiteral("select value_ from def where name = 'another program'")), "saved");
    EXPECT_EQ(ui.result, QString::fromLatin1(kUploadDoneText));
    EXPECT_EQ(Cell(QStringLiteral("autobase"), id, "local_value"), "2");
}

// The site holds the ad, but its row refuses the mark: the upload stops at
// once, and the log names the ad with the site's number for it. The number
// is kept beside the database: the next upload writes it into the row
// before it sends anything (and sends nothing while the row still refuses
// it), and never posts the ad again.
TEST_F(UploadWorkerTest, AnAcceptedAdThatCannotBeMarkedStopsTheUpload)
{
    const qint64 first = AddAd(0);
    const qint64 second = AddAd(0);
    const qint64 third = AddAd(0);
    service.setNextNumber(700000);
    db.exec(QStringLiteral("CREATE TRIGGER refuse_mark BEFORE UPDATE OF local_value ON autobase WHEN NEW.id = %1 "
                           "BEGIN SELECT RAISE(ABORT, 'the disk refused'); END")
                .arg(second));
    RecordingUi ui;
    UploadWorker worker(Job(), &ui);
    RunToEnd(worker);

    EXPECT_EQ(site.requests().size(), 2u);
    EXPECT_EQ(Cell("autobase", first, "id_trv"), "700000");
    EXPECT_EQ(Cell("autobase", second, "local_value"), "0");
    EXPECT_EQ(Cell("autobase", third, "local_value"), "0");
    const QStringList named = ui.log.filter(QStringLiteral("Ad №%1").arg(second));
    ASSERT_EQ(named.size(), 1) << ui.log.join('\n').toStdString();
    EXPECT_TRUE(named[0].contains(QStringLiteral("as number 700001, but not marked as sent: the disk refused")))
        << named[0].toStdString();
    EXPECT_TRUE(ui.errors.isEmpty());
    ASSERT_EQ(ui.failures.size(), 1);
    EXPECT_TRUE(ui.failures[0].startsWith(QStringLiteral("The site accepted ad №%1 (%2) as number 700001, but ")
                                              .arg(second)
                                              .arg(SectionTitle(0))))
        << ui.failures[0].toStdString();
    EXPECT_TRUE(ui.failures[0].endsWith(QStringLiteral("The upload is stopped. ") + KeptBesideWords(folder.dbPath())))
        << ui.failures[0].toStdString();
    EXPECT_EQ(ui.result, kMarkFailedText);
    EXPECT_EQ(worker.counts().sent, 1);

    // While the row still refuses it, the next upload sends nothing and says why.
    site.clearRequests();
    RecordingUi refused;
    UploadWorker again(Job(), &refused);
    RunToEnd(again);
    EXPECT_TRUE(site.requests().empty());
    EXPECT_TRUE(refused.refusal.startsWith(QStringLiteral("The site accepted ad №%1 (%2) as number 700001, but the "
                                                          "database could not mark it as sent: the disk refused")
                                               .arg(second)
                                               .arg(SectionTitle(0))))
        << refused.refusal.toStdString();
    EXPECT_TRUE(refused.refusal.contains(QStringLiteral("\nNothing is sent"))) << refused.refusal.toStdString();

    // Once it takes the mark, the ad has the site's number and is not posted again.
    db.exec(QStringLiteral("DROP TRIGGER refuse_mark"));
    RecordingUi next;
    UploadWorker last(Job(), &next);
    RunToEnd(last);
    ASSERT_EQ(site.requests().size(), 1u);
    EXPECT_EQ(UploadService::field(site.requests()[0].body, "ID"), std::to_string(third));
    EXPECT_EQ(Cell("autobase", second, "id_trv"), "700001");
    EXPECT_EQ(Cell("autobase", second, "local_value"), "2");
    EXPECT_EQ(next.sentRows, (std::set<std::pair<int, qint64>>{{0, second}, {0, third}}));
    EXPECT_FALSE(QFile::exists(folder.dbPath() + QStringLiteral("-accepted")));
}

// Another program reads the database file (rollback journal) from the
// moment the site takes an ad, for longer than the program's wait for a
// lock: the upload waits for the file, says so and names it, sends nothing
// meanwhile, and marks the ad once the file is let go; every ad goes once.
TEST_F(UploadWorkerTest, AnAcceptedAdIsMarkedOnceAReaderLetsTheFileGoAndNothingIsSentMeanwhile)
{
    const qint64 first = AddAd(0);
    const qint64 second = AddAd(0);
    service.setNextNumber(700000);
    HeldReader reader(folder.dbPath());
    BeforeTheAnswerTo(first, [&reader] { reader.hold(); });
    constexpr int kWaitMs = 200;
    RecordingUi ui;
    size_t requestsWhileWaiting = 0;
    ui.onStatus = [&](const QString& text) {
        if (!text.startsWith(kWaitingForTheFile) || requestsWhileWaiting)
            return;
        requestsWhileWaiting = site.requests().size();
        // Held for several of the program's waits more.
        QTimer::singleShot(4 * kWaitMs, [&reader] { reader.letGo(); });
    };
    UploadJob job = Job();
    job.busyWaitMs = kWaitMs;
    UploadWorker worker(job, &ui);
    RunToEnd(worker);

    EXPECT_EQ(requestsWhileWaiting, 1u);
    EXPECT_TRUE(ui.statuses.contains(QStringLiteral("Waiting for the database file %1, in use by another program, to "
                                                    "mark ad №%2 as sent")
                                         .arg(folder.dbPath())
                                         .arg(first)))
        << ui.statuses.join('\n').toStdString();
    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(UploadService::field(requests[0].body, "ID"), std::to_string(first));
    EXPECT_EQ(UploadService::field(requests[1].body, "ID"), std::to_string(second));
    EXPECT_EQ(Cell("autobase", first, "id_trv"), "700000");
    EXPECT_EQ(Cell("autobase", first, "local_value"), "2");
    EXPECT_EQ(Cell("autobase", second, "id_trv"), "700001");
    EXPECT_EQ(ui.result, kUploadDoneText);
    EXPECT_TRUE(ui.failures.isEmpty());
    EXPECT_FALSE(QFile::exists(folder.dbPath() + QStringLiteral("-accepted")));
}

// A stop while the upload waits for a reader to let the file go: the site's
// number stays beside the database, and the next upload writes it into the
// row before it sends anything, never posting the ad as new again. An ad
// changed in between (edited, sold) keeps the number and goes again as the
// change of a sent ad.
TEST_F(UploadWorkerTest, AStopWhileAReaderHoldsTheFileKeepsTheSiteNumberForTheNextUpload)
{
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "the ad changed before the next upload" : "the ad as it was sent");
        site.clearRequests();
        const qint64 first = AddAd(0, {{"datein", 46000.5}});
        const qint64 second = AddAd(0, {{"datein", 46000.5}});
        service.setNextNumber(700000);
        HeldReader reader(folder.dbPath());
        BeforeTheAnswerTo(first, [&reader] { reader.hold(); });
        RecordingUi ui;
        UploadJob job = Job();
        job.busyWaitMs = 200;
        UploadWorker worker(job, &ui);
        ui.onStatus = [&](const QString& text) {
            if (text.startsWith(kWaitingForTheFile))
                worker.requestStop();
        };
        RunToEnd(worker);
        ASSERT_EQ(site.requests().size(), 1u);
        ASSERT_EQ(worker.unmarkedAds().size(), 1);
        EXPECT_EQ(worker.unmarkedAds()[0].id, QString::number(first));
        EXPECT_EQ(worker.unmarkedAds()[0].siteNumber, "700000");
        EXPECT_TRUE(QFile::exists(folder.dbPath() + QStringLiteral("-accepted")));
        EXPECT_EQ(Cell("autobase", first, "local_value"), "0");
        QCoreApplication::processEvents();
        const QStringList told = ui.log.filter(QStringLiteral("Ad №%1").arg(first));
        ASSERT_EQ(told.size(), 1) << ui.log.join('\n').toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("as number 700000, not yet marked as sent: The database file %1 is "
                                                    "in use by another program. It is marked at the next start or "
                                                    "upload, before anything is sent.")
                                         .arg(folder.dbPath())))
            << told[0].toStdString();
        reader.letGo();
        if (changed)
            db.exec(QStringLiteral("UPDATE autobase SET note = 'new words', datein = 46001.25 WHERE id = ?"), {first});

        fakesite::InstallUploadService(site, service);
        site.clearRequests();
        RecordingUi nextUi;
        UploadWorker next(Job(), &nextUi);
        RunToEnd(next);
        std::map<std::string, std::string> acts;   // the ads posted, with what ACT said
        for (const auto& r : site.requests())
            acts[UploadService::field(r.body, "ID")] = UploadService::field(r.body, "ACT");
        if (changed) {
            EXPECT_EQ(acts, (std::map<std::string, std::string>{{std::to_string(first), "update_photo"},
                                                                {std::to_string(second), "add"}}));
        } else {
            EXPECT_EQ(acts, (std::map<std::string, std::string>{{std::to_string(second), "add"}}));
            EXPECT_EQ(Cell("autobase", first, "id_trv"), "700000");
        }
        EXPECT_EQ(Cell("autobase", first, "local_value"), "2");
        EXPECT_EQ(nextUi.result, kUploadDoneText);
        EXPECT_FALSE(QFile::exists(folder.dbPath() + QStringLiteral("-accepted")));
        db.exec("UPDATE autobase SET local_value = 2");
    }
}

// A stop that comes once the whole body has reached the site waits for
// the site's reply, records it, then ends: no further ad is sent.
TEST_F(UploadWorkerTest, AStopAfterTheBodyRecordsTheReplyThatComes)
{
    const qint64 id = AddAd(0);
    const qint64 next = AddAd(0);
    // The site reads the body, then answers once the stop has been asked.
    const auto stopAsked = std::make_shared<std::atomic<bool>>(false);
    site.route("POST", fakesite::kUploadPath, [this, stopAsked](const httplib::Request& req, httplib::Response& res) {
        for (int i = 0; i < test::kPatienceMs / 10 && !*stopAsked; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content(service.reply(req.body), "text/plain");
    });
    RecordingUi ui;
    UploadJob job = Job();
    job.timeoutSeconds = 90;
    UploadWorker worker(job, &ui);
    worker.start();
    while (site.requests().empty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.requestStop();
    *stopAsked = true;
    worker.stopAndWait();
    EXPECT_EQ(site.requests().size(), 1u);
    EXPECT_EQ(Cell("autobase", id, "local_value"), "2");
    EXPECT_NE(Cell("autobase", id, "id_trv"), "");
    EXPECT_EQ(Cell("autobase", next, "local_value"), "0");
    EXPECT_EQ(ui.finishedCalls, 0);
    // The lists learn of the ad marked after the stop.
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.sentRows, (std::set<std::pair<int, qint64>>{{0, id}}));
}

// A stop while the body is still being written gives the request up at
// once. The site reads slowly until the stop and as fast as it can from
// then on, so that a request still under way would deliver the rest of the
// body at once: after the stop the site gets only what the program had
// handed to the connection by then (what the sockets held), never the rest.
TEST_F(UploadWorkerTest, AStopWhileTheBodyIsWrittenEndsTheRequestAtOnce)
{
    // A body of about 16 MB: more than the sockets' buffers hold.
    const qint64 id = AddAd(0, {{"note", QString(16 * 1024 * 1024, QLatin1Char('n'))}});
    site.setSlowReadEvery(std::chrono::milliseconds(50));
    site.setBehaviour(fakesite::kUploadPath, Behaviour::SlowRead);
    RecordingUi ui;
    UploadJob job = Job();
    job.timeoutSeconds = 90;
    job.preCountBytes = qint64(1) << 40;   // the bar then counts the bytes of the body written
    UploadWorker worker(job, &ui);
    worker.start();
    // Part of the body is out; the reply is not awaited yet.
    while (ui.lastValue <= 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(ui.statuses.contains(QString::fromLatin1(kWaitingText)));
    worker.requestStop();
    const qint64 handedOver = ui.lastValue;   // as last reported: no report comes after a stop
    const std::uint64_t atStop = site.bodyBytesRead();
    site.setSlowReadEvery(std::chrono::milliseconds(0));
    worker.stopAndWait();
    // The site reads what the sockets still held, then finds the body cut short.
    QElapsedTimer guard;
    guard.start();
    while (site.requests().empty() && guard.elapsed() < 60000)
        QThread::msleep(10);
    const std::uint64_t atEnd = site.bodyBytesRead();
    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body.size(), atEnd);
    EXPECT_EQ(requests[0].body.find("&DATA_TRANS_END=1"), std::string::npos);
    // Besides what it had handed over, the program may have written what
    // one step of the transfer writes (its upload buffer) and what it wrote
    // since its last report.
    constexpr std::uint64_t kSlack = 512 * 1024;
    EXPECT_LE(atEnd, std::uint64_t(handedOver) + kSlack) << "at the stop the site had " << atStop << " bytes";
    EXPECT_EQ(Cell("autobase", id, "local_value"), "0");
    EXPECT_EQ(ui.finishedCalls, 0);
}

// A site number with control characters in it, or an absurdly long one,
// makes the reply malformed: the ad stays waiting, and the log and log.txt
// say that the site accepted it but its reply could not be used.
TEST_F(UploadWorkerTest, AMalformedSiteNumberLeavesTheAdWaiting)
{
    Settings::Program().WritePlain("TRACE", "WRITE_LOG", "yes");
    for (const std::string& number : {std::string("12\x1b[31m34"), std::string("12\0" "34", 5), std::string(300, '7')}) {
        SCOPED_TRACE(QString::fromUtf8(number.data(), qsizetype(number.size())).toStdString());
        const qint64 id = AddAd(0);
        service.setSiteNumberText(number);
        RecordingUi ui;
        UploadWorker worker(Job(), &ui);
        RunToEnd(worker);
        EXPECT_EQ(worker.counts().sent, 0);
        EXPECT_EQ(Cell("autobase", id, "local_value"), "0");
        EXPECT_EQ(Cell("autobase", id, "id_trv"), "");
        const QStringList lines = ui.log.filter(QStringLiteral("Ad №%1").arg(id));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("\tAd №%1\t\t-\t Accepted by the site, but its reply could not "
                                                       "be used: its site number ")
                                            .arg(id)))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral(". The ad stays waiting to be sent. "))) << lines[0].toStdString();
        db.exec("UPDATE autobase SET local_value = 2");
    }
    QFile log(folder.path("log.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString entries = QString::fromUtf8(log.readAll());
    EXPECT_EQ(entries.count(QStringLiteral("Accepted by the site, but its reply could not be used: its site number ")), 3)
        << entries.toStdString();
}

TEST(UploadJobSettings, ReadAsTheSettingsSay)
{
    test::TempProgramFolder folder;
    // Read by each request.
    struct Case {
        const char* section;
        const char* key;
        const char* value;   // nullptr: missing
        std::function<bool(const UploadRequestSettings&)> holds;
    };
    const QString gateway = DefaultNoticeUrl();
    const Case cases[] = {
        {"COMMON", "NOTICE_PATH", nullptr, [&](const UploadRequestSettings& r) { return r.noticeUrl == gateway; }},
        {"COMMON", "NOTICE_PATH", "", [&](const UploadRequestSettings& r) { return r.noticeUrl == gateway; }},
        {"COMMON", "NOTICE_PATH", "http://h/x.php?", [](const UploadRequestSettings& r) { return r.noticeUrl == "http://h/x.php"; }},
        {"Plus", "OtherSite", nullptr, [](const UploadRequestSettings& r) { return r.otherSite.isEmpty(); }},
        {"Plus", "OtherSite", "none", [](const UploadRequestSettings& r) { return r.otherSite.isEmpty(); }},
        {"Plus", "OtherSite", "http://mirror/x", [](const UploadRequestSettings& r) { return r.otherSite == "http://mirror/x"; }},
        {"CONNECT", "ShowParamProxy", "oN", [](const UploadRequestSettings& r) { return r.showProxyInfo; }},
        {"CONNECT", "ShowParamProxy", "OFF", [](const UploadRequestSettings& r) { return !r.showProxyInfo; }},
        {"CONNECT", "ProxyServer", "proxy.example", [](const UploadRequestSettings& r) { return r.proxy.server == "proxy.example"; }},
        {"CONNECT", "ProxyPort", "3128", [](const UploadRequestSettings& r) { return r.proxy.port == "3128"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + (c.value ? c.value : "(missing)"));
        Settings ini = Settings::Program();
        WriteOrDelete(ini, c.section, c.key, c.value);
        EXPECT_TRUE(c.holds(ReadUploadRequestSettings(ini)));
    }
    // A missing or odd ShowParamProxy is written as "off" by the request's read, not by making the job.
    for (const char* odd : {static_cast<const char*>(nullptr), "maybe"}) {
        Settings ini = Settings::Program();
        WriteOrDelete(ini, "CONNECT", "ShowParamProxy", odd);
        MakeUploadJob(folder.dbPath(), false);
        EXPECT_EQ(ini.ReadPlain("CONNECT", "ShowParamProxy", "(missing)"), odd ? odd : "(missing)");
        EXPECT_FALSE(ReadUploadRequestSettings(ini).showProxyInfo);
        EXPECT_EQ(ini.ReadPlain("CONNECT", "ShowParamProxy", "(missing)"), "off");
    }

    // Fixed for the whole upload.
    struct JobCase {
        const char* section;
        const char* key;
        const char* value;
        std::function<bool(const UploadJob&)> holds;
    };
    const JobCase jobCases[] = {
        {"COMMON", "USE_ONLY_ONE_PHOTO", nullptr, [](const UploadJob& j) { return j.onlyOnePhoto; }},
        {"COMMON", "USE_ONLY_ONE_PHOTO", "0", [](const UploadJob& j) { return !j.onlyOnePhoto; }},
        {"TRACE", "DA_GET", "On", [](const UploadJob& j) { return j.traceReplies; }},
        {"TRACE", "DA_GET", "none", [](const UploadJob& j) { return !j.traceReplies; }},
    };
    for (const JobCase& c : jobCases) {
        SCOPED_TRACE(std::string(c.key) + "=" + (c.value ? c.value : "(missing)"));
        Settings ini = Settings::Program();
        WriteOrDelete(ini, c.section, c.key, c.value);
        EXPECT_TRUE(c.holds(MakeUploadJob(folder.dbPath(), false)));
    }
    // Read at each ad: exactly "yes".
    for (const auto& [value, on] : {std::pair{"Yes", false}, {"yes", true}, {"no", false}}) {
        Settings ini = Settings::Program();
        ini.WritePlain("TRACE", "WRITE_LOG", value);
        EXPECT_EQ(UploadErrorLogOn(ini), on) << value;
    }
}

// The settings read before each request are read again only when the file
// has changed; every change is seen by the next read, however soon it comes
// and whatever it leaves of the file's size and times.
TEST(UploadSettingsReader, EveryChangeOfTheFileIsSeenByTheNextRead)
{
    test::TempProgramFolder folder;
    Settings ini = Settings::Program();
    ini.WritePlain("COMMON", "NOTICE_PATH", "http://site.example/a.php4");
    UploadSettingsReader reader(ini.filePath());
    EXPECT_EQ(reader.request().noticeUrl, "http://site.example/a.php4");
    EXPECT_FALSE(reader.errorLogOn());
    // At once, and of the same length: as the site links reply moves the gateway.
    ini.WritePlain("COMMON", "NOTICE_PATH", "http://site.example/b.php4");
    EXPECT_EQ(reader.request().noticeUrl, "http://site.example/b.php4");
    ini.WritePlain("TRACE", "WRITE_LOG", "yes");
    EXPECT_TRUE(reader.errorLogOn());
    ini.WritePlain("CONNECT", "ProxyServer", "proxy.example");
    EXPECT_EQ(reader.request().proxy.server, "proxy.example");

    // Another program rewrites the file in place, of the same size, and puts
    // its time back, once the reader has taken the file as settled.
    QThread::msleep(100);
    EXPECT_EQ(reader.request().noticeUrl, "http://site.example/b.php4");
    const QByteArray path = QFile::encodeName(ini.filePath());
    struct stat before;
    ASSERT_EQ(stat(path.constData(), &before), 0);
    QFile file(ini.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    bytes.replace("/b.php4", "/c.php4");
    file.seek(0);
    file.write(bytes);
    file.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    EXPECT_EQ(reader.request().noticeUrl, "http://site.example/c.php4");
    EXPECT_EQ(reader.request().proxy.server, "proxy.example");
}

// Another program changes the file through a memory map: the first write to
// its page moves the file's times, the writes after it leave them as they
// are until the page has gone to disk. A change that soon after the last
// one leaves the file's stamp as it was read: the bytes tell.
TEST(UploadSettingsReader, AChangeThatLeavesTheStampAsItWasIsSeen)
{
    test::TempProgramFolder folder;
    Settings ini = Settings::Program();
    ini.WritePlain("COMMON", "NOTICE_PATH", "http://site.example/a.php4");
    UploadSettingsReader reader(ini.filePath());
    ASSERT_EQ(reader.request().noticeUrl, "http://site.example/a.php4");
    const QByteArray path = QFile::encodeName(ini.filePath());
    const int fd = ::open(path.constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    const size_t size = size_t(st.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    char* bytes = static_cast<char*>(mapped);
    char* letter = static_cast<char*>(memmem(bytes, size, "/a.php4", 7));
    ASSERT_NE(letter, nullptr);
    ++letter;
    const auto sameStamp = [](const struct stat& a, const struct stat& b) {
        return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
               a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
               a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    };
    // The reader must take the first change while it is recent (within
    // 50 ms of it); a run held up longer than that (a busy machine) starts
    // again.
    bool tried = false;
    for (int attempt = 0; attempt < 100 && !tried; ++attempt) {
        const char first = char('b' + 2 * (attempt % 12));
        msync(bytes, size, MS_SYNC);   // the page on disk: its next write moves the times again
        QElapsedTimer clock;
        clock.start();
        *letter = first;
        const QString seen = reader.request().noticeUrl;
        struct stat before, after;
        ASSERT_EQ(stat(path.constData(), &before), 0);
        *letter = char(first + 1);
        ASSERT_EQ(stat(path.constData(), &after), 0);
        if (clock.elapsed() > 25 || !sameStamp(before, after))
            continue;
        tried = true;
        EXPECT_EQ(seen, QStringLiteral("http://site.example/%1.php4").arg(QLatin1Char(first)));
        EXPECT_EQ(reader.request().noticeUrl, QStringLiteral("http://site.example/%1.php4").arg(QLatin1Char(first + 1)));
    }
    munmap(mapped, size);
    if (!tried)
        GTEST_SKIP() << "in 100 tries, no change here left the file's stamp as it was within 25 ms; the case cannot be made";
}

} // namespace
} // namespace kt
