#include "exchange/uploadwin/FrmPump.h"

#include "core/db/Database.h"
#include "core/db/DatabaseDamage.h"
#include "core/settings/Settings.h"
#include "core/widgets/ApplicationTitle.h"
#include "core/widgets/ModalRunner.h"
#include "core/widgets/SkinMessageDlg.h"
#include "exchange/upload/AcceptedAds.h"
#include "exchange/upload/ServerReply.h"
#include "exchange/upload/UploadJob.h"
#include "exchange/upload/UploadWorker.h"
#include "exchange/uploadwin/FrmPumpCust.h"
#include "tests/exchange/upload/UploadFixture.h"
#include "tests/support/fakesite/DispatcherService.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/NewsService.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <httplib.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <set>

#include <unistd.h>

namespace kt {
namespace {

using fakesite::FakeSite;

class FrmPumpTest : public test::UploadFixture {
protected:
    void SetUp() override
    {
        UploadFixture::SetUp();
        fakesite::InstallDispatcherService(site);
        fakesite::InstallNewsService(site);
        ASSERT_GT(site.start(), 0);
        qputenv("KTOFFLINE_SITE", QByteArray::fromStdString(site.hostPort()));
        previousRunner = SetModalRunner([this](QDialog& d) { return modal(d); });
        previousHandler = SetMessageHandler([this](const MessageRecord& m) {
            messages << m.text;
            return int(mrYes);
        });
        w.database = [this]() -> Database& { return db; };
        w.OnRowsSent = [this](int section, const QList<qint64>& ids) {
            for (qint64 id : ids)
                refreshed.insert({section, id});
        };
    }
    void TearDown() override
    {
        if (w.Worker())
            w.Worker()->stopAndWait();
        release = true;
        SetModalRunner(previousRunner);
        SetMessageHandler(previousHandler);
        qunsetenv("KTOFFLINE_SITE");
        VolumGroups.clear();
        UploadFixture::TearDown();
    }

    // Shows the window and waits for its first count.
    void Open()
    {
        const int before = w.CountsDone();
        w.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.CountsDone() > before; }, test::kPatienceMs));
    }
    void WaitForEnd()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !w.UploadRunning(); }, 30000));
        w.Worker()->stopAndWait();
    }
    QString LocalValue(int section, qint64 id)
    {
        test::SecondConnection check(folder.dbPath());
        return check.scalar(QStringLiteral("select local_value from %1 where id = %2").arg(Table(section)).arg(id));
    }
    std::vector<std::string> PostedIds(const std::string& path = fakesite::kUploadPath)
    {
        std::vector<std::string> ids;
        for (const auto& r : site.requests())
            if (r.path == path)
                ids.push_back(fakesite::UploadService::field(r.body, "ID"));
        return ids;
    }
    // The upload route held until release: the upload is seen running.
    void HoldUploads()
    {
        site.route("POST", "/kpoffline/base.php4", [this](const httplib::Request&, httplib::Response& res) {
            arrived = true;
            for (int i = 0; i < test::kPatienceMs / 10 && !release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.set_content("no answer", "text/plain");
        });
    }

    std::function<int(QDialog&)> modal = [](QDialog&) { return 2; };
    ModalRunner previousRunner;
    MessageHandler previousHandler;
    QStringList messages;
    std::set<std::pair<int, qint64>> refreshed;
    std::atomic<bool> arrived{false}, release{false};
    FakeSite site;
    fakesite::UploadService service;
    TForm1 w;
};

TEST_F(FrmPumpTest, OpeningCountsTheUnsentAdsAndTheirSize)
{
    AddAd(0);
    AddAd(0);
    AddAd(3);
    Open();
    const QString size = w.WholeSizeLabel->text();
    const QRegularExpression sizeText(QStringLiteral("^3 \\([0-9]+(,[0-9]+)? KB\\)$"));
    EXPECT_TRUE(sizeText.match(size).hasMatch()) << size.toStdString();
    EXPECT_EQ(w.FileCountLabel->text(), QStringLiteral("0  from  3"));
    EXPECT_TRUE(w.BPumpWork->isEnabled());
    EXPECT_FALSE(w.label_state->isEnabled());
    EXPECT_EQ(w.label_state->text(), QStringLiteral("All ads"));
}

// A photo too large to decode is counted as it stands and named in the log,
// under its ad's section as the upload's lines are: two ads of one row id
// in two sections read apart.
TEST_F(FrmPumpTest, TheCountNamesAPhotoTooLargeToDecodeUnderItsSection)
{
    const int sections[] = {0, 3};
    QList<qint64> ids;
    for (const int s : sections) {
        MakeClaimingPhoto(s, QStringLiteral("claims.jpg"), 65500);
        ids << AddAd(s, {{"photo", "claims.jpg"}});
    }
    Open();
    EXPECT_EQ(w.FileCountLabel->text(), QStringLiteral("0  from  2"));
    const QStringList log = w.ErrorLog->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(log.size(), 5) << log.join('\n').toStdString();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(sections[i]);
        EXPECT_EQ(log[i * 3], SectionTitle(sections[i]));
        const QString photo = QStringLiteral("\tAd №%1\t\t-\t \"%2claims.jpg\" is damaged")
                                  .arg(ids[i])
                                  .arg(PhotoDir(sections[i]));
        EXPECT_TRUE(log[i * 3 + 1].startsWith(photo)) << log[i * 3 + 1].toStdString();
    }
    EXPECT_EQ(log[2], QStringLiteral(" "));
}

TEST_F(FrmPumpTest, NothingToSendOffersNoUpload)
{
    Open();
    EXPECT_EQ(w.WholeSizeLabel->text(), QStringLiteral("0"));
    EXPECT_EQ(w.FileCountLabel->text(), QStringLiteral("0"));
    EXPECT_FALSE(w.BPumpWork->isEnabled());
}

TEST_F(FrmPumpTest, ClosingDuringTheCountEndsIt)
{
    for (int i = 0; i < 40; ++i)
        AddAd(0);
    w.show();
    // Runs inside the first count, which lets events through before each ad.
    QTimer::singleShot(0, &w, [this] { w.close(); });
    ASSERT_TRUE(QTest::qWaitFor([this] { return !w.Counting() && !w.isVisible(); }, test::kPatienceMs));
    EXPECT_FALSE(w.WholeSizeLabel->text().startsWith(QStringLiteral("40 ")));
    EXPECT_FALSE(w.BPumpWork->isEnabled());
    EXPECT_EQ(w.Worker(), nullptr);
}

// While another program holds the file whole, the count cannot read the
// ads: the window says so, names the file as in use by another program (not
// in SQLite's words) and closes, rather than standing at its count with
// nothing to upload; the next opening, once that program has let go, counts.
TEST_F(FrmPumpTest, ACountThatAnotherProgramsLockKeepsFromTheAdsIsToldAndTheWindowCloses)
{
    AddAd(0);
    // A short wait for the lock keeps the test quick; the connection takes it when it opens.
    const int savedTimeout = BusyTimeoutMs();
    SetBusyTimeoutMs(200);
    db.close();
    db.open(folder.dbPath());
    SetBusyTimeoutMs(savedTimeout);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(folder.dbPath().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    QStringList statusAtTheBox;
    SetMessageHandler([&](const MessageRecord& m) {
        messages << m.text;
        statusAtTheBox << w.SndProcLabel->text();
        return int(mrOk);
    });
    w.show();
    const bool told = QTest::qWaitFor([&] { return !messages.isEmpty() && !w.Counting(); }, test::kPatienceMs);
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(told);
    EXPECT_EQ(messages, QStringList{QStringLiteral("The ads to send could not be counted.\n\n"
                                                   "The database file %1 is in use by another program.")
                                        .arg(folder.dbPath())});
    EXPECT_EQ(statusAtTheBox, QStringList{QStringLiteral("The ads were not counted")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, test::kPatienceMs));
    EXPECT_FALSE(w.BPumpWork->isEnabled());
    EXPECT_EQ(w.CountsDone(), 0);

    messages.clear();
    Open();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(w.FileCountLabel->text(), QStringLiteral("0  from  1"));
    EXPECT_TRUE(w.BPumpWork->isEnabled());
}

TEST_F(FrmPumpTest, UploadMarksEveryAdAndTheListsAreTold)
{
    fakesite::InstallUploadService(site, service);
    const std::vector<std::pair<int, qint64>> ads{{0, AddAd(0)}, {0, AddAd(0)}, {3, AddAd(3)}};
    Open();
    const qint64 counted = w.PreCountBytes();
    w.BPumpWork->click();
    // Running: the full-synchronisation controls and Upload locked, Close reads Stop.
    EXPECT_EQ(w.Button1->text(), QStringLiteral("Stop"));
    EXPECT_FALSE(w.BPumpWork->isEnabled());
    EXPECT_FALSE(w.FullSyncCB->isEnabled());
    WaitForEnd();
    EXPECT_EQ(w.SndProcLabel->text(), QString::fromLatin1(kUploadDoneText));
    EXPECT_EQ(w.FileCountLabel->text(), QStringLiteral("3  from  3"));
    EXPECT_EQ(w.Button1->text(), QStringLiteral("Close"));
    EXPECT_FALSE(w.BPumpWork->isEnabled());
    EXPECT_TRUE(w.FullSyncCB->isEnabled());
    for (const auto& [section, id] : ads) {
        EXPECT_EQ(LocalValue(section, id), QStringLiteral("2")) << id;
        EXPECT_TRUE(refreshed.count({section, id})) << id;
    }
    // The count measured what was written.
    qint64 posted = 0;
    for (const auto& r : site.requests())
        if (r.path == "/kpoffline/base.php4")
            posted += qint64(r.body.size());
    EXPECT_EQ(posted, counted);

    // A recount (full synchronisation) offers Upload again, and it sends the ads again.
    w.FullSyncCB->setChecked(true);
    EXPECT_TRUE(w.BPumpWork->isEnabled());
    const QString offered = w.FileCountLabel->text();
    ASSERT_TRUE(offered.startsWith(QStringLiteral("0  from  "))) << offered.toStdString();
    const int all = offered.mid(9).toInt();
    EXPECT_GE(all, 3);
    w.BPumpWork->click();
    EXPECT_TRUE(w.UploadRunning());
    WaitForEnd();
    EXPECT_EQ(w.SndProcLabel->text(), QString::fromLatin1(kUploadDoneText));
    EXPECT_EQ(w.FileCountLabel->text(), QStringLiteral("%1  from  %1").arg(all));
    EXPECT_EQ(PostedIds().size(), std::size_t(3 + all));
}

TEST_F(FrmPumpTest, StopAsksAndContinueKeepsTheUploadRunning)
{
    HoldUploads();
    const qint64 id = AddAd(0);
    AddAd(0);
    Open();
    SetApplicationTitle(QStringLiteral("KtOffline 42%"));
    w.SavedTitle = QStringLiteral("KtOffline");
    w.BPumpWork->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return arrived.load(); }, test::kPatienceMs));

    int asked = 0;
    modal = [&](QDialog& d) {
        ++asked;
        EXPECT_EQ(&d, static_cast<QDialog*>(FrmAbort));
        return int(TFrmAbort::Continue);
    };
    w.Button1->click();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.UploadRunning());
    EXPECT_FALSE(w.Worker()->paused());

    // The window's close (its title bar's) asks once that close has ended,
    // never inside it; a second close while the question is to come asks
    // nothing more.
    modal = [&](QDialog&) { return ++asked, int(TFrmAbort::Stop); };
    w.close();
    w.close();
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked == 2; }, test::kPatienceMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(w.UploadRunning());
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("KtOffline"));
    // The request was written: the window stays while the worker waits for its reply.
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.Stopping());
    release = true;
    ASSERT_TRUE(QTest::qWaitFor([this] { return !w.isVisible(); }, test::kPatienceMs));
    EXPECT_FALSE(w.Worker()->isRunning());
    EXPECT_EQ(PostedIds().size(), 1u);   // nothing was sent after the stop
    EXPECT_EQ(LocalValue(0, id), QStringLiteral("0"));
}

// "Cancel uploading?" asked while the upload waits for another program's
// lock at its start; the wait runs out and the upload ends on its own,
// refused. The question goes then and the window tells that end: an answer
// given before the end holds (Cancel closes the window), one that comes
// after it does nothing.
TEST_F(FrmPumpTest, TheStopQuestionGoesWhenTheUploadEndsOnItsOwn)
{
    fakesite::InstallUploadService(site, service);
    const qint64 id = AddAd(0);
    enum class Answer { None, CancelAfterTheEnd, CancelBeforeTheEnd };
    struct Case {
        const char* name;
        Answer answer;
    };
    const Case cases[] = {
        {"no answer", Answer::None},
        {"Cancel after the end", Answer::CancelAfterTheEnd},
        {"Cancel before the end", Answer::CancelBeforeTheEnd},
    };
    const int savedTimeout = BusyTimeoutMs();
    SetBusyTimeoutMs(500);   // the upload's wait for the file, shortened for the test
    const auto restore = qScopeGuard([savedTimeout] { SetBusyTimeoutMs(savedTimeout); });
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(folder.dbPath().toUtf8().constData(), &other), SQLITE_OK);
    const auto closeOther = qScopeGuard([&other] { sqlite3_close(other); });
    ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        ASSERT_TRUE(w.BPumpWork->isEnabled());
        messages.clear();
        int asked = 0;
        std::optional<int> closedWith;   // the question's end, when something ended it
        modal = [&](QDialog& d) {
            ++asked;
            EXPECT_EQ(&d, static_cast<QDialog*>(FrmAbort));
            d.setResult(0);   // as its run begins
            const QMetaObject::Connection ended =
                QObject::connect(&d, &QDialog::finished, [&closedWith](int r) { closedWith = r; });
            if (c.answer == Answer::CancelBeforeTheEnd)
                FrmAbort->AbortBtn->click();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !w.UploadRunning(); }, test::kPatienceMs));
            QObject::disconnect(ended);
            return c.answer == Answer::CancelAfterTheEnd ? int(TFrmAbort::Stop) : d.result();
        };
        w.BPumpWork->click();
        w.Button1->click();   // "Stop", while the upload waits for the file
        EXPECT_EQ(asked, 1);
        ASSERT_TRUE(closedWith.has_value());
        QTest::qWait(50);
        EXPECT_EQ(messages.filter(QStringLiteral("is in use by another program")).size(), 1) << messages.join(' ').toStdString();
        EXPECT_TRUE(PostedIds().empty());
        EXPECT_FALSE(w.Stopping());
        if (c.answer == Answer::CancelBeforeTheEnd) {
            EXPECT_EQ(*closedWith, int(TFrmAbort::Stop));
            EXPECT_FALSE(w.isVisible());
        } else {
            EXPECT_NE(*closedWith, int(TFrmAbort::Stop));
            EXPECT_TRUE(w.isVisible());
            EXPECT_EQ(w.SndProcLabel->text(), QStringLiteral("Not started"));
            EXPECT_EQ(w.Button1->text(), QStringLiteral("Close"));
            EXPECT_TRUE(w.BPumpWork->isEnabled());   // offered again: nothing was sent
            w.close();
        }
        ASSERT_FALSE(w.isVisible());
    }
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    EXPECT_EQ(LocalValue(0, id), QStringLiteral("0"));
}

TEST_F(FrmPumpTest, StopAfterAConnectionFailureLeavesTheWindowOpenAndDone)
{
    const qint64 id = AddAd(0);
    AddAd(0);
    Open();
    site.setBehaviour(fakesite::Behaviour::Drop);
    w.BPumpWork->click();   // the message handler answers the stop question with Yes
    ASSERT_TRUE(QTest::qWaitFor([this] { return !w.UploadRunning(); }, test::kPatienceMs));
    w.Worker()->stopAndWait();
    QCoreApplication::processEvents();   // the window hears that the thread has ended
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last(), QStringLiteral("Can't connect to server\n\rCancel uploading?"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.SndProcLabel->text(), QStringLiteral("Can't connect to server"));
    EXPECT_EQ(w.Button1->text(), QStringLiteral("Close"));
    EXPECT_FALSE(w.BPumpWork->isEnabled());
    EXPECT_TRUE(w.FullSyncCB->isEnabled());
    EXPECT_EQ(PostedIds().size(), 1u);
    EXPECT_EQ(LocalValue(0, id), QStringLiteral("0"));
}

// An upload that could not record its marks sends nothing, whether it sends
// the unsent ads or all of them: the site hears nothing, not even the links
// request, and the window says why.
TEST_F(FrmPumpTest, ADatabaseThatCannotTakeTheMarksSendsNothingAndTheWindowSaysWhy)
{
    fakesite::InstallUploadService(site, service);
    const qint64 id = AddAd(0);
    MarkDatabaseDamaged(db.handle(), QStringLiteral("database disk image is malformed"), false);
    for (const bool fullSync : {false, true}) {
        SCOPED_TRACE(fullSync ? "full synchronisation" : "the unsent ads");
        messages.clear();
        Open();
        w.FullSyncCB->setChecked(fullSync);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Counting() && w.BPumpWork->isEnabled(); }, test::kPatienceMs));
        w.BPumpWork->click();
        WaitForEnd();
        EXPECT_TRUE(site.requests().empty());
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The database file %1 is damaged").arg(folder.dbPath())))
            << messages[0].toStdString();
        EXPECT_TRUE(w.ErrorLog->toPlainText().contains(QStringLiteral("Nothing is sent")));
        EXPECT_EQ(w.SndProcLabel->text(), QStringLiteral("Not started"));
        EXPECT_EQ(w.Button1->text(), QStringLiteral("Close"));
        EXPECT_FALSE(w.BPumpWork->isEnabled());
        w.hide();
    }
    ForgetDatabaseDamage();
    EXPECT_EQ(LocalValue(0, id), QStringLiteral("0"));
}

// Upload's check that the marks can be written waits for another
// program's write lock on the file: meanwhile the status says so, naming
// the file; once that program has let go, the upload runs.
TEST_F(FrmPumpTest, TheStartChecksWaitForAnotherProgramIsToldInTheStatus)
{
    fakesite::InstallUploadService(site, service);
    const qint64 id = AddAd(0);
    Open();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(folder.dbPath().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    const int savedTimeout = BusyTimeoutMs();
    SetBusyTimeoutMs(test::kPatienceMs);   // no end of its own: the other program lets go
    w.BPumpWork->click();
    const QString waiting = LockWaitText(folder.dbPath());
    const bool told = QTest::qWaitFor([&] { return w.SndProcLabel->text() == waiting; }, test::kPatienceMs);
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    SetBusyTimeoutMs(savedTimeout);
    EXPECT_TRUE(told) << w.SndProcLabel->text().toStdString();
    WaitForEnd();
    EXPECT_EQ(PostedIds(), std::vector<std::string>{std::to_string(id)});
    EXPECT_EQ(LocalValue(0, id), QStringLiteral("2"));
    EXPECT_EQ(w.SndProcLabel->text(), QString::fromLatin1(kUploadDoneText));
}

// An upload refused while the database file has two names (at the count,
// then at Upload): nothing is sent, and Upload stays to be pressed; once
// the file has one name again, Upload sends the ads counted, and the log
// is that upload's: the count's lines, then its own, without the words of
// the attempts refused.
TEST_F(FrmPumpTest, AfterARefusedUploadUploadSendsOnceTheCauseIsGone)
{
    fakesite::InstallUploadService(site, service);
    MakeClaimingPhoto(0, QStringLiteral("claims.jpg"), 65500);
    const qint64 id = AddAd(0, {{"photo", "claims.jpg"}});
    QTemporaryDir elsewhere;
    const QString link = elsewhere.filePath(QStringLiteral("linked.kdb"));
    ASSERT_EQ(::link(QFile::encodeName(folder.dbPath()).constData(), QFile::encodeName(link).constData()), 0);
    Open();
    const auto refusals = [this] { return messages.filter(QStringLiteral("has 2 names in the file system")).size(); };
    EXPECT_EQ(refusals(), 1);
    EXPECT_EQ(w.SndProcLabel->text(), QStringLiteral("Not started"));
    EXPECT_TRUE(w.BPumpWork->isEnabled());
    w.BPumpWork->click();
    WaitForEnd();
    EXPECT_EQ(refusals(), 2);
    EXPECT_TRUE(PostedIds().empty());
    EXPECT_TRUE(w.BPumpWork->isEnabled());

    const QString counted = w.ErrorLog->toPlainText().split(QLatin1Char('\n')).mid(0, 2).join(QLatin1Char('\n'));
    ASSERT_TRUE(counted.startsWith(SectionTitle(0) + QStringLiteral("\n\tAd №%1\t\t-\t \"").arg(id)))
        << counted.toStdString();
    EXPECT_TRUE(w.ErrorLog->toPlainText().contains(QStringLiteral("Nothing is sent")));

    ASSERT_TRUE(QFile::remove(link));
    w.BPumpWork->click();
    WaitForEnd();
    EXPECT_EQ(refusals(), 2);
    EXPECT_EQ(PostedIds(), std::vector<std::string>{std::to_string(id)});
    EXPECT_EQ(LocalValue(0, id), QStringLiteral("2"));
    EXPECT_EQ(w.SndProcLabel->text(), QString::fromLatin1(kUploadDoneText));
    const QString log = w.ErrorLog->toPlainText();
    EXPECT_TRUE(log.startsWith(counted + QLatin1Char('\n'))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Nothing is sent"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("2 names"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\tAd №%1\t\t-\t Sent. ").arg(id))) << log.toStdString();
}

TEST_F(FrmPumpTest, EveryAdGoesToTheGatewayTheSiteLinksOfTheUploadName)
{
    // The site has moved its gateway, and says so only in its links reply;
    // the old address still takes ads, as a forgotten copy of the site would.
    fakesite::InstallDispatcherService(site, true);
    fakesite::InstallUploadService(site, service);
    fakesite::InstallUploadService(site, service, fakesite::kMovedUploadPath);
    const QString host = QStringLiteral("http://") + QString::fromStdString(site.hostPort());
    Settings ini = Settings::Program();
    ini.WritePlain(sk::DispatherPath, host + QLatin1String(fakesite::kDispatcherPath));
    ini.WritePlain(sk::NoticePath, host + QLatin1String(fakesite::kUploadPath));   // where an earlier upload went
    const std::vector<std::pair<int, qint64>> ads{{0, AddAd(0)}, {3, AddAd(3)}, {3, AddAd(3)}};
    Open();
    w.BPumpWork->click();
    WaitForEnd();
    EXPECT_EQ(ini.ReadPlain(sk::NoticePath), host + QLatin1String(fakesite::kMovedUploadPath));
    EXPECT_EQ(PostedIds(fakesite::kMovedUploadPath).size(), ads.size());
    EXPECT_TRUE(PostedIds().empty());
    for (const auto& [section, id] : ads)
        EXPECT_EQ(LocalValue(section, id), QStringLiteral("2")) << id;
    EXPECT_EQ(w.SndProcLabel->text(), QString::fromLatin1(kUploadDoneText));
}

TEST_F(FrmPumpTest, AFailedAdIsToldInABoxAndLoggedUnderItsOwnHeading)
{
    UseProgramSectionModel();
    const qint64 a = AddAd(0);
    const qint64 b = AddAd(3);
    const qint64 c = AddAd(5);
    const std::string failing = std::to_string(b);
    site.route("POST", fakesite::kUploadPath, [&](const httplib::Request& req, httplib::Response& res) {
        if (fakesite::UploadService::field(req.body, "ID") == failing &&
            fakesite::UploadService::field(req.body, "TYPE_DATA") == TypeDataValues[3]) {
            res.status = 500;
            res.set_content("Internal error", "text/plain");
            return;
        }
        res.set_content(service.reply(req.body), "text/plain");
    });
    QList<MessageRecord> boxes;
    SetMessageHandler([&](const MessageRecord& m) {
        boxes << m;
        return int(m.type == MsgDlgType::Confirmation ? mrNo : mrOk);   // go on after the failure
    });
    Open();
    w.BPumpWork->click();
    WaitForEnd();
    ASSERT_EQ(boxes.size(), 2);
    const QString error = QStringLiteral("There was an error on a server.\n\rAn error code: 500");
    EXPECT_EQ(boxes[0].text, error);
    EXPECT_EQ(boxes[0].type, MsgDlgType::Information);
    EXPECT_EQ(boxes[0].buttons, MsgDlgButtons(mbOK));
    EXPECT_EQ(boxes[1].text, QStringLiteral("Can't connect to server\n\rCancel uploading?"));
    // The failure's text is not logged; the failed ad stands under its own heading.
    const QStringList log = w.ErrorLog->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(log, QStringList({SectionTitle(0), QStringLiteral("\tAd №%1\t\t-\t Sent. ").arg(a), QStringLiteral(" "),
                                SectionTitle(3), QString::fromLatin1(kNoAnswerText), QStringLiteral(" "), SectionTitle(5),
                                QStringLiteral("\tAd №%1\t\t-\t Sent. ").arg(c)}));
    EXPECT_EQ(w.FileCountLabel->text(), QStringLiteral("2  from  3"));
    EXPECT_EQ(LocalValue(3, b), QStringLiteral("0"));
}

// The site accepted an ad whose row takes no mark: the upload stops, and an
// error box says so, as the upload's other refusals do, each line of it
// starting with its first word.
TEST_F(FrmPumpTest, AnAcceptedAdThatCannotBeMarkedIsToldInAnErrorBox)
{
    UseProgramSectionModel();
    fakesite::InstallUploadService(site, service);
    service.setNextNumber(700000);
    const qint64 id = AddAd(0);
    db.exec(QStringLiteral("CREATE TRIGGER refuse_mark BEFORE UPDATE OF local_value ON autobase WHEN NEW.id = %1 "
                           "BEGIN SELECT RAISE(ABORT, 'the disk refused'); END")
                .arg(id));
    QList<MessageRecord> boxes;
    SetMessageHandler([&](const MessageRecord& m) {
        boxes << m;
        return int(mrOk);
    });
    Open();
    w.BPumpWork->click();
    WaitForEnd();
    EXPECT_EQ(w.SndProcLabel->text(), QString::fromLatin1(kMarkFailedText));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].type, MsgDlgType::Error);
    EXPECT_EQ(boxes[0].buttons, MsgDlgButtons(mbOK));
    EXPECT_EQ(boxes[0].text.split(QLatin1Char('\n')),
              QStringList({QStringLiteral("The site accepted ad №%1 (%2) as number 700000, but the database could not "
                                          "mark it as sent: the disk refused")
                               .arg(id)
                               .arg(SectionTitle(0)),
                           QStringLiteral("The upload is stopped. ") + KeptBesideWords(folder.dbPath())}));
    EXPECT_EQ(LocalValue(0, id), QStringLiteral("0"));
}

// The site's number for the first ad cannot be kept beside the database (a
// folder in the way) but its mark takes: the upload stops there, and the
// count the window shows is that of the rows marked, the ads the site holds.
TEST_F(FrmPumpTest, AfterAKeepThatFailedTheCountShownIsThatOfTheRowsMarked)
{
    const qint64 first = AddAd(0);
    const qint64 second = AddAd(0);
    const QString kept = folder.dbPath() + QStringLiteral("-accepted");
    fakesite::InstallUploadService(site, service, [&](const std::string& id) {
        if (id == std::to_string(first))
            QDir().mkpath(kept);
    });
    Open();
    w.BPumpWork->click();
    WaitForEnd();
    QDir(kept).removeRecursively();
    EXPECT_EQ(PostedIds(), std::vector<std::string>{std::to_string(first)});
    test::SecondConnection check(folder.dbPath());
    const int marked =
        check.count(QStringLiteral("select 1 from autobase where id in (%1, %2) and local_value = 2").arg(first).arg(second));
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(w.FileCountLabel->text(), QStringLiteral("%1  from  2").arg(marked));
}

TEST_F(FrmPumpTest, OpeningAndClosingLeaveTheProxyBoxSettingAlone)
{
    AddAd(0);
    for (const char* value : {static_cast<const char*>(nullptr), "maybe"}) {
        SCOPED_TRACE(value ? value : "(missing)");
        Settings ini = Settings::Program();
        if (value)
            ini.WritePlain("CONNECT", "ShowParamProxy", value);
        else
            ini.DeleteKey("CONNECT", "ShowParamProxy");
        Open();
        w.FullSyncCB->setChecked(!w.FullSyncCB->isChecked());   // a second count
        w.close();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(ini.ReadPlain("CONNECT", "ShowParamProxy", "(missing)"), QString::fromLatin1(value ? value : "(missing)"));
    }
}

TEST_F(FrmPumpTest, NoKeyStartsAnotherUploadWithoutARecount)
{
    AddAd(0);
    AddAd(0);
    Open();
    site.setBehaviour(fakesite::Behaviour::Drop);   // the first failure is answered "stop"
    QTest::keyClick(&w, Qt::Key_Return);            // Enter runs Upload
    ASSERT_NE(w.Worker(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !w.UploadRunning(); }, test::kPatienceMs));
    UploadWorker* first = w.Worker();
    first->stopAndWait();
    QCoreApplication::processEvents();   // the window hears that the thread has ended
    EXPECT_EQ(w.SndProcLabel->text(), QStringLiteral("Can't connect to server"));
    // Enter held down, then Upload offered again by a recount: nothing starts.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(&w, Qt::Key_Return);
        QTest::keyClick(&w, Qt::Key_Enter, Qt::KeypadModifier);
    }
    EXPECT_EQ(w.Worker(), first);
    EXPECT_FALSE(w.UploadRunning());
    EXPECT_EQ(PostedIds().size(), 1u);
    // A recount offers Upload again: the first press starts one upload, the
    // presses that follow it start none, during it or after it.
    w.FullSyncCB->setChecked(true);
    ASSERT_TRUE(w.BPumpWork->isEnabled());
    QTest::keyClick(w.BPumpWork, Qt::Key_Space);
    w.BPumpWork->click();
    QTest::keyClick(&w, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !w.UploadRunning(); }, test::kPatienceMs));
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(&w, Qt::Key_Return);
    EXPECT_FALSE(w.UploadRunning());
    EXPECT_EQ(PostedIds().size(), 2u);
}

TEST_F(FrmPumpTest, FullSynchronisationOverAPeriodSendsThatPeriodLastDayIncluded)
{
    fakesite::InstallUploadService(site, service);
    // 01.05.2009 is day 39934, 10.05.2009 day 39943; already sent ads are sent again.
    struct Ad {
        const char* datein;
        bool inPeriod;
    } dates[] = {
        {"39933,999", false}, {"39934", true}, {"39938,5", true}, {"39943,98", true}, {"39944", false}, {"39944,2", false},
    };
    std::set<std::string> expected;
    for (const Ad& a : dates) {
        const qint64 id = AddAd(1, {{QStringLiteral("datein"), QString::fromLatin1(a.datein)}, {QStringLiteral("local_value"), 2}});
        if (a.inPeriod)
            expected.insert(std::to_string(id));
    }
    Settings ini = Settings::Program();
    ini.WriteIniValues(QStringLiteral("FULLSYNC"), {{QStringLiteral("SYNCTYPE"), QStringLiteral("CUSTOM")},
                                                    {QStringLiteral("SYNCKIND"), QStringLiteral("UNDET")},
                                                    {QStringLiteral("FROMDATE"), QStringLiteral("39934")},
                                                    {QStringLiteral("TODATE"), QStringLiteral("39943")}});
    Open();
    EXPECT_EQ(w.label_state->text(), QStringLiteral("ads created  01.05.09 ~ 10.05.09"));
    EXPECT_FALSE(w.BPumpWork->isEnabled());   // nothing unsent
    w.FullSyncCB->setChecked(true);
    EXPECT_TRUE(w.label_state->isEnabled());
    EXPECT_EQ(w.FileCountLabel->text(), QStringLiteral("0  from  3"));
    w.BPumpWork->click();
    WaitForEnd();
    const std::vector<std::string> posted = PostedIds();
    EXPECT_EQ(std::set<std::string>(posted.begin(), posted.end()), expected);
    EXPECT_EQ(posted.size(), expected.size());
}

TEST_F(FrmPumpTest, CancellingTheOptionsKeepsTheStoredChoiceAndDoesNotRecount)
{
    AddAd(0);
    Open();
    w.FullSyncCB->setChecked(true);
    const QByteArray before = [&] {
        QFile f(folder.iniPath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    modal = [&](QDialog& d) {
        auto& options = dynamic_cast<TFrmPumpCust&>(d);
        options.CustomCB->setChecked(true);
        options.CustDet->setChecked(true);
        options.DetCB->setCurrentIndex(0);
        // The window's label follows the dialog while it is edited.
        EXPECT_EQ(w.label_state->text(), QStringLiteral("ads created for last week"));
        return int(TFrmPumpCust::Cancelled);
    };
    w.label_stateClick();
    EXPECT_EQ(w.label_state->text(), QStringLiteral("All ads"));
    EXPECT_TRUE(w.CurrentDateFilter().sql.isEmpty());
    QFile f(folder.iniPath());
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), before);

    modal = [&](QDialog& d) {
        auto& options = dynamic_cast<TFrmPumpCust&>(d);
        options.CustomCB->setChecked(true);
        options.CustDet->setChecked(true);
        options.DetCB->setCurrentIndex(0);
        options.BPumpWork->click();
        return int(TFrmPumpCust::Saved);
    };
    w.label_stateClick();
    EXPECT_EQ(w.label_state->text(), QStringLiteral("ads created for last week"));
    EXPECT_EQ(w.CurrentDateFilter().sql, QStringLiteral(" (datein > ?) and "));
}

} // namespace
} // namespace kt

namespace kt {
namespace {

TEST_F(FrmPumpTest, AStopEndsAWaitForATricklingSiteWithinSeconds)
{
    fakesite::InstallUploadService(site, service);
    Settings::Program().WritePlain(sk::DispatherPath,
                                   QString::fromStdString("http://" + site.hostPort() + fakesite::kDispatcherPath));
    const qint64 id = AddAd(0);
    modal = [](QDialog&) { return int(TFrmAbort::Stop); };
    // The site links at the start (asked on the window's thread), then the ad's reply.
    for (const char* path : {fakesite::kDispatcherPath, fakesite::kUploadPath}) {
        SCOPED_TRACE(path);
        site.clearRequests();
        site.setBehaviour(path, fakesite::Behaviour::Trickle);   // 2 bytes a second
        Open();
        auto arrived = [&] {
            for (const auto& r : site.requests())
                if (r.path == path)
                    return true;
            return false;
        };
        int ticks = 0;
        std::optional<test::ThreadTime> sinceStop;   // of this thread, the window's
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (!arrived() || ++ticks < 10)
                return;   // the window is served while the request waits
            timer.stop();
            sinceStop.emplace();
            w.Button1->click();   // "Stop", answered Stop
        });
        timer.start(20);
        w.BPumpWork->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sinceStop.has_value(); }, test::kPatienceMs));
        // The reply would take 40 s and more (each byte half a second);
        // once the ad's body is written, the stop waits for it
        // kStopReplyWaitSeconds at most, and the window closes when the
        // upload has ended. The window's thread waits for no more than that,
        // with room for the upload thread's own turns on a busy machine.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, test::kPatienceMs));
        EXPECT_LT(sinceStop->ownMs(), kStopReplyWaitSeconds * 4 * 1000) << sinceStop->wallMs() << " ms on the clock";
        EXPECT_FALSE(w.Worker()->isRunning());
        EXPECT_EQ(LocalValue(0, id), QStringLiteral("0"));
        if (path == std::string(fakesite::kDispatcherPath)) {
            EXPECT_TRUE(PostedIds().empty());   // the stop came before any ad
        }
        site.setBehaviour(path, fakesite::Behaviour::Normal);
    }
}

} // namespace
} // namespace kt

namespace kt {
namespace {

using test::IconifyAndRestore;

// "Minimize", then the restore, at two moments of an upload: while the
// window fetches the site's links for the upload thread (a slow site), and
// while an ad's request waits for the site. The restore is no new opening:
// the upload goes on, and the window shows it to its end.
TEST_F(FrmPumpTest, ARestoreDuringAnUploadLeavesItRunningOnShow)
{
    Settings::Program().WritePlain(sk::DispatherPath,
                                   QString::fromStdString("http://" + site.hostPort() + fakesite::kDispatcherPath));
    site.route("POST", fakesite::kUploadPath, [this](const httplib::Request& req, httplib::Response& res) {
        arrived = true;
        for (int i = 0; i < test::kPatienceMs / 10 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content(service.reply(req.body), "text/plain");
    });
    site.setStall(std::chrono::milliseconds(1500));
    int minimized = 0;
    w.OnMinimize = [&] { ++minimized; };
    for (const char* moment : {fakesite::kDispatcherPath, fakesite::kUploadPath}) {
        SCOPED_TRACE(moment);
        const qint64 first = AddAd(0);
        const qint64 second = AddAd(0);
        site.clearRequests();
        arrived = false;
        release = false;
        site.setBehaviour(fakesite::kDispatcherPath, moment == fakesite::kDispatcherPath ? fakesite::Behaviour::Stall
                                                                                           : fakesite::Behaviour::Normal);
        Open();
        w.BPumpWork->click();
        UploadWorker* worker = w.Worker();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (const auto& r : site.requests())
                if (r.path == moment)
                    return true;
            return false;
        }, test::kPatienceMs));
        w.spSkinButton1->click();   // "Minimize"
        IconifyAndRestore(w);
        EXPECT_TRUE(w.UploadRunning());
        EXPECT_EQ(w.Worker(), worker);
        EXPECT_FALSE(worker->stopRequested());
        EXPECT_EQ(w.Button1->text(), QStringLiteral("Stop"));
        release = true;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.UploadRunning(); }, 30000));
        EXPECT_EQ(w.SndProcLabel->text(), QString::fromLatin1(kUploadDoneText));
        EXPECT_EQ(w.FileCountLabel->text(), QStringLiteral("2  from  2"));
        EXPECT_EQ(LocalValue(0, first), QStringLiteral("2"));
        EXPECT_EQ(LocalValue(0, second), QStringLiteral("2"));
        EXPECT_EQ(w.ErrorLog->toPlainText().count(QStringLiteral("Sent.")), 2);
        w.close();
        ASSERT_FALSE(w.isVisible());
    }
    EXPECT_EQ(minimized, 2);
}

// A restore after the upload has ended keeps what it showed; a new opening
// starts afresh.
TEST_F(FrmPumpTest, ARestoreAfterTheUploadKeepsItsResultAndANewOpeningStartsAfresh)
{
    fakesite::InstallUploadService(site, service);
    AddAd(0);
    Open();
    w.BPumpWork->click();
    WaitForEnd();
    const QString log = w.ErrorLog->toPlainText();
    ASSERT_TRUE(log.contains(QStringLiteral("Sent."))) << log.toStdString();
    UploadWorker* worker = w.Worker();
    IconifyAndRestore(w);
    QTest::qWait(50);   // a recount would have been queued
    EXPECT_EQ(w.ErrorLog->toPlainText(), log);
    EXPECT_EQ(w.SndProcLabel->text(), QString::fromLatin1(kUploadDoneText));
    EXPECT_EQ(w.FileCountLabel->text(), QStringLiteral("1  from  1"));
    EXPECT_EQ(w.Worker(), worker);

    w.close();
    Open();
    EXPECT_TRUE(w.ErrorLog->toPlainText().isEmpty());
    EXPECT_EQ(w.SndProcLabel->text(), QStringLiteral("Not started"));
    EXPECT_EQ(w.FileCountLabel->text(), QStringLiteral("0"));
    EXPECT_EQ(w.Worker(), nullptr);
}

// Holds the upload's thread once the window has shown the upload's end,
// as a slow disk holds it while it writes its trace.
class HoldThreadAfterTheEnd : public QObject {
public:
    explicit HoldThreadAfterTheEnd(TForm1& w) : m_w(w) { w.ProgressBar2->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Hide && !m_w.UploadRunning() && m_w.Worker())
            m_w.Worker()->setPaused(true);
        return false;
    }

private:
    TForm1& m_w;
};

// The window closed and opened again while its last upload's thread has not
// ended yet opens afresh, and "Upload" sends the next upload at once.
TEST_F(FrmPumpTest, ANewOpeningWhileTheLastUploadsThreadRunsStartsAfresh)
{
    fakesite::InstallUploadService(site, service);
    const qint64 first = AddAd(0);
    Open();
    HoldThreadAfterTheEnd hold(w);
    w.BPumpWork->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !w.UploadRunning(); }, 30000));
    ASSERT_NE(w.Worker(), nullptr);
    EXPECT_TRUE(w.Worker()->isRunning());
    w.Button1->click();   // "Close"
    ASSERT_FALSE(w.isVisible());

    const qint64 second = AddAd(0);
    Open();
    EXPECT_EQ(w.SndProcLabel->text(), QStringLiteral("Not started"));
    EXPECT_TRUE(w.ErrorLog->toPlainText().isEmpty());
    EXPECT_EQ(w.FileCountLabel->text(), QStringLiteral("0  from  1"));
    ASSERT_TRUE(w.BPumpWork->isEnabled());
    w.BPumpWork->click();
    EXPECT_TRUE(w.UploadRunning());
    WaitForEnd();
    EXPECT_EQ(w.FileCountLabel->text(), QStringLiteral("1  from  1"));
    EXPECT_EQ(LocalValue(0, first), QStringLiteral("2"));
    EXPECT_EQ(LocalValue(0, second), QStringLiteral("2"));
}

// A stop once an ad's body is at the site waits for its reply a few
// seconds; a reply that does not come by then is told in the window before
// it closes, naming the ad: the site may already hold it.
TEST_F(FrmPumpTest, AReplyGivenUpAtTheStopIsToldBeforeTheWindowCloses)
{
    HoldUploads();   // the reply comes only after the window has closed
    const qint64 id = AddAd(0);
    AddAd(0);
    Open();
    modal = [](QDialog&) { return int(TFrmAbort::Stop); };
    w.BPumpWork->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !PostedIds().empty(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return w.SndProcLabel->text() == QString::fromLatin1(kWaitingText); }, test::kPatienceMs));
    messages.clear();
    w.Button1->click();   // "Stop"
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.SndProcLabel->text().startsWith(QStringLiteral("Stopping"))) << w.SndProcLabel->text().toStdString();
    EXPECT_FALSE(w.Button1->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !w.isVisible(); }, test::kPatienceMs));
    ASSERT_EQ(messages.size(), 1) << messages.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("ad №%1 (").arg(id))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("may already hold it"))) << messages[0].toStdString();
    EXPECT_TRUE(w.SndProcLabel->text().contains(QStringLiteral("ad №%1").arg(id))) << w.SndProcLabel->text().toStdString();
    EXPECT_TRUE(w.ErrorLog->toPlainText().contains(
        QStringLiteral("Ad №%1\t\t-\t No reply within 5 s of the stop: the site may already hold this ad").arg(id)))
        << w.ErrorLog->toPlainText().toStdString();
    EXPECT_EQ(LocalValue(0, id), QStringLiteral("0"));
    EXPECT_EQ(PostedIds().size(), 1u);
}

// Another program reads the database file (rollback journal) once the site
// has the first ad: the window says that the upload waits for that file,
// and keeps its size and place however long the path; a Stop then leaves
// the site's number beside the database and tells so before the window
// closes. A new opening's upload marks the ad without posting it again.
TEST_F(FrmPumpTest, AStopWhileAnotherProgramReadsTheFileKeepsTheSiteNumberAndIsTold)
{
    const qint64 first = AddAd(0);
    const qint64 second = AddAd(0);
    service.setNextNumber(640000);
    test::HeldReader reader(folder.dbPath());
    site.route("POST", fakesite::kUploadPath, [&](const httplib::Request& req, httplib::Response& res) {
        if (fakesite::UploadService::field(req.body, "ID") == std::to_string(first))
            reader.hold();
        res.set_content(service.reply(req.body), "text/plain");
    });
    const int savedTimeout = BusyTimeoutMs();
    SetBusyTimeoutMs(200);   // the upload's wait for a lock, shortened for the test
    Open();
    const QRect opened = w.geometry();
    modal = [](QDialog&) { return int(TFrmAbort::Stop); };
    w.BPumpWork->click();
    const QString waiting = QStringLiteral("Waiting for the database file %1, in use by another program, to mark ad "
                                           "№%2 as sent")
                                .arg(folder.dbPath())
                                .arg(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.SndProcLabel->text() == waiting; }, test::kPatienceMs))
        << w.SndProcLabel->text().toStdString();
    QTest::qWait(50);
    EXPECT_EQ(w.geometry(), opened);
    EXPECT_EQ(PostedIds(), std::vector<std::string>{std::to_string(first)});
    messages.clear();
    w.Button1->click();   // "Stop"
    ASSERT_TRUE(QTest::qWaitFor([this] { return !w.isVisible(); }, test::kPatienceMs));
    reader.letGo();
    SetBusyTimeoutMs(savedTimeout);
    ASSERT_EQ(messages.size(), 1) << messages.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The site accepted ad №%1 (%2) as number 640000, but the upload "
                                                      "was stopped while the database file %3 was in use")
                                           .arg(first)
                                           .arg(SectionTitle(0), folder.dbPath())))
        << messages[0].toStdString();
    EXPECT_EQ(w.geometry().size(), opened.size());
    EXPECT_EQ(LocalValue(0, first), QStringLiteral("0"));

    // The next opening's upload writes the number first and sends the rest.
    fakesite::InstallUploadService(site, service);
    site.clearRequests();
    modal = [](QDialog&) { return 2; };
    Open();
    w.BPumpWork->click();
    WaitForEnd();
    EXPECT_EQ(PostedIds(), std::vector<std::string>{std::to_string(second)});
    test::SecondConnection check(folder.dbPath());
    EXPECT_EQ(check.scalar(QStringLiteral("select id_trv from autobase where id = %1").arg(first)), "640000");
    EXPECT_EQ(LocalValue(0, first), QStringLiteral("2"));
    EXPECT_TRUE(refreshed.count({0, first}));
}

} // namespace
} // namespace kt
