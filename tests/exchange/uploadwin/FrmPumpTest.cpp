#include "exchange/uploadwin/FrmPump.h"

#include "core/settings/Settings.h"
#include "core/widgets/ApplicationTitle.h"
#include "core/widgets/ModalRunner.h"
#include "core/widgets/SkinMessageDlg.h"
#include "exchange/upload/UploadWorker.h"
#include "exchange/uploadwin/FrmPumpCust.h"
#include "tests/exchange/upload/UploadFixture.h"
#include "tests/support/fakesite/DispatcherService.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/NewsService.h"
#include "tests/support/fakesite/UploadService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>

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
        UploadFixture::TearDown();
    }

    // Shows the window and waits for its first count.
    void Open()
    {
        const int before = w.CountsDone();
        w.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.CountsDone() > before; }));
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
    std::vector<std::string> PostedIds()
    {
        std::vector<std::string> ids;
        for (const auto& r : site.requests())
            if (r.path == "/kpoffline/base.php4")
                ids.push_back(fakesite::UploadService::field(r.body, "ID"));
        return ids;
    }
    // The upload route held until release: the upload is seen running.
    void HoldUploads()
    {
        site.route("POST", "/kpoffline/base.php4", [this](const httplib::Request&, httplib::Response& res) {
            arrived = true;
            for (int i = 0; i < 1000 && !release; ++i)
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
    ASSERT_TRUE(QTest::qWaitFor([this] { return !w.Counting() && !w.isVisible(); }));
    EXPECT_FALSE(w.WholeSizeLabel->text().startsWith(QStringLiteral("40 ")));
    EXPECT_FALSE(w.BPumpWork->isEnabled());
    EXPECT_EQ(w.Worker(), nullptr);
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

    // One upload per showing: a recount offers Upload again, but it starts nothing.
    UploadWorker* first = w.Worker();
    w.FullSyncCB->setChecked(true);
    EXPECT_TRUE(w.BPumpWork->isEnabled());
    w.BPumpWork->click();
    EXPECT_EQ(w.Worker(), first);
    EXPECT_FALSE(w.UploadRunning());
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
    ASSERT_TRUE(QTest::qWaitFor([this] { return arrived.load(); }));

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

    modal = [&](QDialog&) { return ++asked, int(TFrmAbort::Stop); };
    w.close();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.UploadRunning());
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("KtOffline"));
    release = true;   // the request was written: the worker waits for its reply
    w.Worker()->stopAndWait();
    EXPECT_EQ(PostedIds().size(), 1u);   // nothing was sent after the stop
    EXPECT_EQ(LocalValue(0, id), QStringLiteral("0"));
}

TEST_F(FrmPumpTest, StopAfterAConnectionFailureLeavesTheWindowOpenAndDone)
{
    const qint64 id = AddAd(0);
    AddAd(0);
    Open();
    site.setBehaviour(fakesite::Behaviour::Drop);
    w.BPumpWork->click();   // the message handler answers the stop question with Yes
    ASSERT_TRUE(QTest::qWaitFor([this] { return !w.UploadRunning(); }));
    w.Worker()->stopAndWait();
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
