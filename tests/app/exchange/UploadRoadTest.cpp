// The real start-up sets the upload window behind the send prompt: on the
// demo database with the site stand-in running, the prompt at start opens
// the window, its upload sends every unsent ad, and the lists show them
// sent at once; also when the site has moved its upload gateway and only
// its links reply tells where. On a database that cannot be written
// nothing is offered, and the window's upload sends nothing; nor while
// another copy of the program uploads from it.

#include "exchange/upload/UploadWorker.h"
#include "exchange/uploadwin/FrmPump.h"
#include "exchange/uploadwin/FrmPumpCust.h"
#include "exchange/uploadwin/FullSyncOptions.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "platform/FileSystemLock.h"
#include "platform/IniFile.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/ProgramSite.h"
#include "sections/SectionRegistry.h"
#include "sections/SiteAddress.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/exchange/upload/UploadFixture.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QFileInfo>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace kt::test {
namespace {

int UnsentInLists(const TFrmMain& w)
{
    int unsent = 0;
    for (int section = 0; section < kSectionCount; ++section) {
        const SectionState& s = w.States[section];
        for (int r = 0; r < s.rows.count(); ++r) {
            const QStringList row = s.rows.row(r);
            if (!row.isEmpty() && !row.join(QString()).isEmpty() && row.back() == QLatin1String("0"))
                ++unsent;
        }
    }
    return unsent;
}

// Runs the program so that its start's send prompt ("Send" the first time,
// not at the end) opens the upload window; `drive` works the window once it
// has counted the ads, then the window closes, and the main window after it.
// The other modal windows answer `others`' result (Cancel without it).
ProgramRunResult RunUploadWindow(const std::function<void()>& drive,
                                 const std::function<int(QDialog&)>& others = {})
{
    int prompts = 0;
    bool done = false;
    ProgramRun run;
    run.modal = [&](QDialog& d) {
        if (d.objectName() == QLatin1String("frmUpdate"))
            return ++prompts == 1 ? 1 : 2;
        if (&d != Form1)
            return others ? others(d) : int(mrCancel);
        Form1->show();
        EXPECT_TRUE(QTest::qWaitFor([] { return Form1->CountsDone() > 0; }, 20000));
        drive();
        done = true;
        Form1->close();
        return 0;
    };
    run.enabled = false;
    run.readyToo = [&] { return done; };
    run.onReady = [] { FrmMain->close(); };
    run.safetyExitMs = 120000;
    return RunProgram(run);
}

void UploadEveryAdFromTheSendPrompt(bool gatewayMoved)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    ProgramSite site({}, gatewayMoved);
    ASSERT_TRUE(site.running());
    MessageRecorder messages(mrNo);

    QStringList shown;
    int unsentBefore = -1, unsentAfter = -1;
    QString toSend, sent, status;
    bool hooked = false;
    ProgramRun run;
    run.modal = [&](QDialog& d) {
        shown << d.objectName();
        if (d.objectName() == QLatin1String("frmUpdate"))
            return shown.count(d.objectName()) == 1 ? 1 : 2;   // "Send" the first time
        if (&d != Form1)
            return int(mrCancel);
        hooked = static_cast<bool>(MainHooks().showUpload);
        unsentBefore = UnsentInLists(*FrmMain);
        Form1->show();
        EXPECT_TRUE(QTest::qWaitFor([] { return Form1->CountsDone() > 0; }, 20000));
        toSend = Form1->FileCountLabel->text();
        Form1->BPumpWork->click();
        EXPECT_TRUE(QTest::qWaitFor([] { return !Form1->UploadRunning(); }, 60000));
        sent = Form1->FileCountLabel->text();
        status = Form1->SndProcLabel->text();
        unsentAfter = UnsentInLists(*FrmMain);
        Form1->close();
        return 0;
    };

    // Once the start has shown its windows, the main window closes.
    run.enabled = false;
    run.readyToo = [&] { return !shown.isEmpty(); };
    run.onReady = [] { FrmMain->close(); };
    run.safetyExitMs = 120000;
    EXPECT_EQ(RunProgram(run).exitCode, 0);


    EXPECT_TRUE(hooked) << messages.texts().join(QStringLiteral(" | ")).toStdString();
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown.mid(0, 2), (QStringList{QStringLiteral("frmUpdate"), QStringLiteral("Form1")}));
    EXPECT_GT(unsentBefore, 0);
    EXPECT_EQ(unsentAfter, 0);
    EXPECT_TRUE(toSend.startsWith(QStringLiteral("0  from  "))) << toSend.toStdString();
    const QString count = toSend.mid(9);
    EXPECT_EQ(sent, count + QStringLiteral("  from  ") + count);
    EXPECT_EQ(status, QStringLiteral("Sending of ads comleted"));
    SecondConnection check(folder.dbPath());
    for (const std::string_view t : BaseTables)
        EXPECT_EQ(check.count(QStringLiteral("select id from %1 where local_value = '0'").arg(QLatin1String(t.data(), qsizetype(t.size())))), 0)
            << t;
    EXPECT_EQ(Form1, nullptr);   // freed with the program's windows
    int atGateway = 0, elsewhere = 0;
    for (const fakesite::RecordedRequest& r : site->requests()) {
        if (r.path == (gatewayMoved ? fakesite::kMovedUploadPath : fakesite::kUploadPath))
            ++atGateway;
        else if (r.path == fakesite::kUploadPath || r.path == fakesite::kMovedUploadPath)
            ++elsewhere;
    }
    EXPECT_EQ(QString::number(atGateway), count);
    EXPECT_EQ(elsewhere, 0);
}

TEST(UploadRoad, TheSendPromptAtStartOpensTheWindowAndEveryAdIsSent)
{
    for (const bool gatewayMoved : {false, true}) {
        SCOPED_TRACE(gatewayMoved ? "gateway moved" : "gateway in place");
        UploadEveryAdFromTheSendPrompt(gatewayMoved);
    }
}

// A read-only database: the start warns, neither the start nor the close
// offers the upload, and the upload window that "Upload ads to Torvane"
// opens sends nothing, not even the links request, and says why.
TEST(UploadRoad, OnAReadOnlyDatabaseNothingIsOfferedAndTheUploadSendsNothing)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    const Unwritable readOnly(folder.dbPath());
    if (!readOnly.bites())
        GTEST_SKIP() << "this process writes the file anyway";
    ProgramSite site;
    ASSERT_TRUE(site.running());
    MessageRecorder messages(mrNo);

    QStringList shown;
    QString status;
    bool uploaded = false;
    ProgramRun run;
    run.modal = [&](QDialog& d) {
        shown << d.objectName();
        if (&d != Form1)
            return int(mrCancel);
        Form1->show();
        EXPECT_TRUE(QTest::qWaitFor([] { return Form1->CountsDone() > 0; }, 20000));
        Form1->BPumpWork->click();
        EXPECT_TRUE(QTest::qWaitFor([] { return !Form1->UploadRunning(); }, 60000));
        status = Form1->SndProcLabel->text();
        uploaded = true;
        Form1->close();
        return 0;
    };
    run.enabled = false;
    run.onReady = [] {
        FrmMain->towwwBtn->click();   // "Upload ads to Torvane"
        FrmMain->close();
    };
    run.safetyExitMs = 120000;
    EXPECT_EQ(RunProgram(run).exitCode, 0);

    EXPECT_FALSE(shown.contains(QStringLiteral("frmUpdate"))) << shown.join(' ').toStdString();
    EXPECT_TRUE(uploaded);
    EXPECT_EQ(status, QStringLiteral("Not started"));
    const QStringList refusals = messages.texts().filter(QStringLiteral("Nothing is sent"));
    ASSERT_EQ(refusals.size(), 1) << messages.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(refusals[0].startsWith(QStringLiteral("The database file %1 is read-only: ").arg(folder.dbPath())))
        << refusals[0].toStdString();
    EXPECT_TRUE(site->requests().empty());
}

// Another copy of the program uploads from the database file (it holds the
// upload's lock beside it): the upload window's upload sends nothing, not
// even the links request, and says so in its log and a message.
TEST(UploadRoad, WhileAnotherCopyUploadsFromTheFileTheWindowsUploadSendsNothing)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    ProgramSite site;
    ASSERT_TRUE(site.running());
    MessageRecorder messages(mrNo);
    const FileSystemLock anotherCopy(folder.dbPath() + QStringLiteral("-upload.lock"), FileSystemLock::On::File);
    ASSERT_TRUE(anotherCopy.held()) << anotherCopy.why().toStdString();

    QString status, log;
    EXPECT_EQ(RunUploadWindow([&] {
                  Form1->BPumpWork->click();
                  EXPECT_TRUE(QTest::qWaitFor([] { return !Form1->UploadRunning(); }, 60000));
                  status = Form1->SndProcLabel->text();
                  log = Form1->ErrorLog->toPlainText();
              }).exitCode,
              0);

    const QString told = QStringLiteral("Another copy of the program is uploading from the database file %1. Nothing "
                                        "is sent: upload again once that upload has ended.")
                             .arg(QFileInfo(folder.dbPath()).canonicalFilePath());
    EXPECT_EQ(status, QStringLiteral("Not started"));
    EXPECT_TRUE(log.contains(told)) << log.toStdString();
    EXPECT_TRUE(messages.texts().contains(told)) << messages.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(site->requests().empty());
}

// File > Exit after an upload was stopped while the site trickles the ad's
// reply: the program ends within seconds (the reply would take minutes).
TEST(UploadRoad, ExitAfterAStopDuringATrickledReplyDoesNotWaitForTheSite)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    ProgramSite site([](fakesite::FakeSite& s) {
        s.setTrickleEvery(std::chrono::milliseconds(1000));
        s.setBehaviour(fakesite::kUploadPath, fakesite::Behaviour::Trickle);
    });
    ASSERT_TRUE(site.running());
    MessageRecorder messages(mrNo);

    auto posted = [&] {
        for (const auto& r : site->requests())
            if (r.path == fakesite::kUploadPath)
                return true;
        return false;
    };
    int prompts = 0;
    bool stopped = false;
    std::optional<ThreadTime> sinceExit;   // of this thread, the program's
    ProgramRun run;
    run.modal = [&](QDialog& d) {
        if (d.objectName() == QLatin1String("frmUpdate"))
            return ++prompts == 1 ? 1 : 2;   // "Send" at start, not at the end
        if (&d == static_cast<QDialog*>(FrmAbort))
            return int(TFrmAbort::Stop);
        if (&d != Form1)
            return int(mrCancel);
        Form1->show();
        EXPECT_TRUE(QTest::qWaitFor([] { return Form1->CountsDone() > 0; }, 20000));
        Form1->BPumpWork->click();
        EXPECT_TRUE(QTest::qWaitFor(posted, 20000));
        Form1->Button1->click();   // "Stop": the worker still in its request, the window waiting for it
        stopped = !Form1->UploadRunning() && Form1->Stopping();
        return 0;
    };
    run.enabled = false;
    run.readyToo = [&] { return stopped; };
    run.onReady = [&] {
        sinceExit.emplace();
        FrmMain->N20->trigger();   // File > Exit
    };
    run.safetyExitMs = 180000;
    EXPECT_EQ(RunProgram(run).exitCode, 0);
    const qint64 exitTook = sinceExit ? sinceExit->ownMs() : -1;

    EXPECT_TRUE(stopped);
    EXPECT_GE(exitTook, 0);
    // The rest of the reply would take more than a minute (a byte a
    // second); the program's thread waits for none of it, however busy
    // the machine.
    EXPECT_LT(exitTook, 30000) << sinceExit->wallMs() << " ms on the clock";
}

// "Minimize" during an upload puts the program away; brought back from the
// taskbar, the upload window still shows the upload, which goes on to its end.
TEST(UploadRoad, AnUploadGoesOnThroughMinimizeAndRestore)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    // The ads' replies wait until the program has been put away and brought
    // back: the upload is under way then, however slowly this test runs.
    const auto restored = std::make_shared<std::atomic<bool>>(false);
    const auto service = std::make_shared<fakesite::UploadService>();
    ProgramSite site([restored, service](fakesite::FakeSite& s) {
        s.route("POST", fakesite::kUploadPath, [restored, service](const httplib::Request& req, httplib::Response& res) {
            for (int i = 0; i < kPatienceMs / 10 && !*restored; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.set_content(service->reply(req.body), "text/plain");
        });
    });
    ASSERT_TRUE(site.running());
    MessageRecorder messages(mrNo);

    bool minimized = false, runningAfterRestore = false;
    QString status, sent;
    EXPECT_EQ(RunUploadWindow([&] {
        Form1->BPumpWork->click();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (const auto& r : site->requests())
                if (r.path == fakesite::kUploadPath)
                    return true;
            return false;
        }, 20000));
        Form1->spSkinButton1->click();   // "Minimize": the program is put away
        minimized = FrmMain->isMinimized();
        IconifyAndRestore(*Form1);
        FrmMain->showNormal();
        runningAfterRestore = Form1->UploadRunning() && !Form1->Worker()->stopRequested();
        *restored = true;
        EXPECT_TRUE(QTest::qWaitFor([] { return !Form1->UploadRunning(); }, 60000));
        status = Form1->SndProcLabel->text();
        sent = Form1->FileCountLabel->text();
    }).exitCode, 0);

    EXPECT_TRUE(minimized);
    EXPECT_TRUE(runningAfterRestore);
    EXPECT_EQ(status, QStringLiteral("Sending of ads comleted"));
    const QStringList counts = sent.split(QStringLiteral("  from  "));
    ASSERT_EQ(counts.size(), 2) << sent.toStdString();
    EXPECT_EQ(counts[0], counts[1]);
    SecondConnection check(folder.dbPath());
    for (const std::string_view t : BaseTables)
        EXPECT_EQ(check.count(QStringLiteral("select id from %1 where local_value = '0'").arg(QLatin1String(t.data(), qsizetype(t.size())))), 0)
            << t;
}

// After an upload, "Synchronizing with Torvane" ticked and a period saved
// in its options: the recount offers the period's ads, sent or not, and
// "Upload" sends them to the site again.
TEST(UploadRoad, AfterAnUploadASavedSyncPeriodIsUploadedAtUpload)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    // The period the options hold: from 01.01.2000 through today.
    IniFile ini(folder.iniPath());
    ini.writeString(QStringLiteral("FULLSYNC"), QStringLiteral("SYNCTYPE"), QStringLiteral("CUSTOM"));
    ini.writeString(QStringLiteral("FULLSYNC"), QStringLiteral("SYNCKIND"), QStringLiteral("UNDET"));
    ini.writeString(QStringLiteral("FULLSYNC"), QStringLiteral("FROMDATE"), QStringLiteral("36526"));
    ini.writeString(QStringLiteral("FULLSYNC"), QStringLiteral("TODATE"),
                    QString::number(qint64(DayNumber(QDateTime::currentDateTime()))));
    ProgramSite site;
    ASSERT_TRUE(site.running());
    MessageRecorder messages(mrNo);
    const auto posted = [&site] {
        int n = 0;
        for (const fakesite::RecordedRequest& r : site->requests())
            n += r.path == fakesite::kUploadPath;
        return n;
    };

    int firstPosted = -1, secondPosted = -1;
    bool offered = false;
    QString offeredCount, sent, status;
    EXPECT_EQ(RunUploadWindow(
                  [&] {
                      Form1->BPumpWork->click();
                      EXPECT_TRUE(QTest::qWaitFor([] { return !Form1->UploadRunning(); }, 60000));
                      firstPosted = posted();
                      const int counts = Form1->CountsDone();
                      Form1->FullSyncCB->click();   // "Synchronizing with Torvane"
                      EXPECT_TRUE(QTest::qWaitFor([counts] { return Form1->CountsDone() > counts; }, 20000));
                      Form1->label_stateClick();    // the options, the period saved
                      EXPECT_TRUE(QTest::qWaitFor([counts] { return Form1->CountsDone() > counts + 1; }, 20000));
                      offered = Form1->BPumpWork->isEnabled();
                      offeredCount = Form1->FileCountLabel->text();
                      Form1->BPumpWork->click();    // "Upload"
                      EXPECT_TRUE(QTest::qWaitFor([] { return !Form1->UploadRunning(); }, 60000));
                      secondPosted = posted() - firstPosted;
                      sent = Form1->FileCountLabel->text();
                      status = Form1->SndProcLabel->text();
                  },
                  [](QDialog& d) {
                      if (&d != FrmPumpCust)
                          return int(mrCancel);
                      FrmPumpCust->BPumpWork->click();   // "Save"
                      return int(TFrmPumpCust::Saved);
                  })
                  .exitCode,
              0);

    EXPECT_GT(firstPosted, 0);
    EXPECT_TRUE(offered);
    ASSERT_TRUE(offeredCount.startsWith(QStringLiteral("0  from  "))) << offeredCount.toStdString();
    const QString count = offeredCount.mid(9);
    EXPECT_GE(count.toInt(), firstPosted);
    EXPECT_EQ(QString::number(secondPosted), count);
    EXPECT_EQ(sent, count + QStringLiteral("  from  ") + count);
    EXPECT_EQ(status, QStringLiteral("Sending of ads comleted"));
}

// A connection error during the upload brings the main window back for its
// message: a maximised one stays maximised, also when "Minimize" had put the
// program away (before, it came back as a normal window).
TEST(UploadRoad, AConnectionErrorBringsAMaximisedMainWindowBackMaximised)
{
    for (const bool minimize : {false, true}) {
        SCOPED_TRACE(minimize ? "put away with Minimize" : "on screen");
        TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
        ProgramSite site([](fakesite::FakeSite& s) { s.setBehaviour(fakesite::kUploadPath, fakesite::Behaviour::Drop); });
        ASSERT_TRUE(site.running());

        // The main window as the error's message found it; "Stop" at the question.
        std::optional<Qt::WindowStates> atError;
        const MessageHandler previous = SetMessageHandler([&](const MessageRecord& m) {
            if (m.text == QLatin1String("There was an error at connection to a server.")) {
                if (!atError)
                    atError = FrmMain->windowState();
                return int(mrOk);
            }
            return m.text.endsWith(QLatin1String("Cancel uploading?")) ? int(mrYes) : int(mrNo);
        });
        bool minimized = false;
        EXPECT_EQ(RunUploadWindow([&] {
                      FrmMain->showMaximized();
                      if (minimize) {
                          Form1->spSkinButton1->click();   // "Minimize"
                          minimized = FrmMain->isMinimized();
                      }
                      Form1->BPumpWork->click();
                      EXPECT_TRUE(QTest::qWaitFor([] { return !Form1->UploadRunning(); }, 60000));
                  }).exitCode,
                  0);
        SetMessageHandler(previous);

        EXPECT_EQ(minimized, minimize);
        ASSERT_TRUE(atError.has_value()) << "no connection error was told";
        EXPECT_TRUE(atError->testFlag(Qt::WindowMaximized)) << int(*atError);
        EXPECT_FALSE(atError->testFlag(Qt::WindowMinimized)) << int(*atError);
    }
}

} // namespace
} // namespace kt::test
