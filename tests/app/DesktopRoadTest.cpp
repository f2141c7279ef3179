// The real program on a desktop with a real window manager (DesktopSession):
// windows iconified and brought back through the window manager, as the
// user meets them. Each test starts its own desktop and runs the program
// there in a child process, whose scenario acts as a user at the keyboard
// and asks the window manager what it shows:
// - an upload window that closed while it was minimized with the program
//   (Stop, then Minimize during the stop's wait; or the given-up warning
//   answered while the program is minimized) opens the next time normal and
//   in front, and the main window stays on screen;
// - the windows that block the main window (the plug-ins' windows, the
//   program's dialogs and message boxes) are transient for the window they
//   block: they iconify with it, come back with it and stay in front of it.
#include "app/ProgramMain.h"
#include "exchange/uploadwin/FrmPump.h"
#include "exchange/uploadwin/FrmPumpCust.h"
#include "exchange/upload/UploadPost.h"
#include "exchange/upload/UploadWorker.h"
#include "mainwin/dialogs/FormMes.h"
#include "mainwin/FormMain.h"
#include "sections/SiteAddress.h"
#include "tests/app/DesktopSession.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kt::test {
namespace {

QWidget* TopModal()
{
    return QApplication::activeModalWidget();
}

// What a user at the keyboard does, step by step: each step waits until
// what it needs holds, then acts. The steps are polled from whatever event
// loop runs (a modal window's too); a step that never comes to hold ends
// the program with a failure naming it.
class Script {
public:
    Script& Then(const char* what, std::function<bool()> ready, std::function<void()> act = {})
    {
        m_steps.push_back({what, std::move(ready), std::move(act)});
        return *this;
    }
    void Start()
    {
        m_clock.start();
        QTimer::singleShot(0, &m_timers, [this] { Poll(); });
    }
    bool Finished() const { return m_next == m_steps.size(); }

private:
    struct Step {
        const char* what;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    void Poll()
    {
        if (Finished())
            return;
        const Step& step = m_steps[m_next];
        if (!step.ready()) {
            if (m_clock.elapsed() > kStepMs) {
                ADD_FAILURE() << "never came: " << step.what;
                while (QWidget* w = QApplication::activeModalWidget())
                    w->close();
                QApplication::exit(kSafetyExitCode);
                return;
            }
            QTimer::singleShot(20, &m_timers, [this] { Poll(); });
            return;
        }
        const std::function<void()> act = step.act;
        ++m_next;
        m_clock.restart();
        // The next poll first: an act may open a modal window, whose loop polls on.
        QTimer::singleShot(20, &m_timers, [this] { Poll(); });
        if (act)
            act();
    }

    static constexpr qint64 kStepMs = 60000;   // generous: a busy machine is slow, never wrong
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    QElapsedTimer m_clock;
    QObject m_timers;
};

unsigned long long Id(QWidget* w)
{
    return w ? static_cast<unsigned long long>(w->winId()) : 0;
}


bool Shown(QWidget* w)
{
    return w && w->isVisible() && WmWindowOf(Id(w)).managed;
}

bool OnScreen(QWidget* w)
{
    if (!w || !w->isVisible())
        return false;
    const WmWindow wm = WmWindowOf(Id(w));
    return wm.managed && !wm.iconic && !wm.hidden;
}

bool Iconic(QWidget* w)
{
    return w && WmWindowOf(Id(w)).iconic;
}

// Whether the window that the user iconified through the window manager,
// and the other with it, are iconic. The window manager now and then lets
// a request go by while it is busy with the window: the user asks again.
bool IconifiedWith(QWidget* iconified, QWidget* other, QElapsedTimer& asked)
{
    if (Iconic(iconified) && Iconic(other))
        return true;
    if (asked.elapsed() > 3000 && !Iconic(iconified)) {
        WmIconify(Id(iconified));
        asked.restart();
    }
    return false;
}

// The program on a copy of the demo database; what its start asks (the
// send prompt, "not now"; a notice, "OK") answered, then the script; the
// program closed at the end without a prompt.
void RunOnDesktop(Script& script)
{
    ProgramRun run;
    run.modal = nullptr;   // every modal window runs its own loop, as in the program
    run.safetyExitMs = 200000;
    QTimer start;
    QObject::connect(&start, &QTimer::timeout, [&] {
        QWidget* top = TopModal();
        if (top && top->objectName() == QLatin1String("frmUpdate")) {
            static_cast<QDialog*>(top)->done(2);
        } else if (top && top->objectName() == QLatin1String("TMessageForm")) {
            if (auto* ok = top->findChild<QPushButton*>(QStringLiteral("OK")))
                ok->click();
        } else if (!top && FrmMain && FrmMain->StartupDone && FrmMain->isEnabled() && OnScreen(FrmMain)) {
            start.stop();
            script.Start();
        }
    });
    start.start(50);
    EXPECT_EQ(RunProgram(run).exitCode, 0);
    EXPECT_TRUE(script.Finished());
}

void CloseTheProgram()
{
    FrmMain->SkipSendPrompt = true;
    FrmMain->close();
}

// One upload that is stopped once the site has the first ad's body, and the
// program minimized with "Minimize" during the stop's wait; the upload
// window closes by itself, while minimized, when the reply has come (or,
// when it does not come, once the warning about it has been answered).
// Then the program is brought back from the taskbar and the upload window
// opened again: it is on screen, normal and in front, and so is the main
// window.
void UploadWindowClosedWhileMinimized()
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    fakesite::FakeSite site;
    fakesite::InstallAllServices(site);
    site.setBehaviour(fakesite::kUploadPath, fakesite::Behaviour::Stall);
    ASSERT_GT(site.start(), 0);
    const ScopedEnv siteEnv(kSiteEnvVariable, site.hostPort().c_str());

    int counts = 0;
    bool closedMinimized[2] = {false, false};
    Script s;
    const auto openUpload = [&](const char* what) {
        s.Then(what, [] { return OnScreen(FrmMain) && !TopModal(); }, [&] {
            counts = Form1 ? Form1->CountsDone() : 0;
            FrmMain->towwwBtn->click();   // "Upload ads to Torvane"
        });
        s.Then("the upload window counted", [&] { return Form1 && Form1->isVisible() && Form1->CountsDone() > counts; });
    };
    const auto stopMinimizeAndClose = [&](int round, std::chrono::milliseconds reply) {
        s.Then("the upload's first ad at the site", [] { return Form1->BPumpWork->isEnabled(); }, [&site, reply] {
            site.setStall(reply);
            Form1->BPumpWork->click();   // "Upload"
        });
        s.Then("the site has the ad's body", [] { return Form1->Worker() && Form1->Worker()->awaitingReply(); },
               [] { Form1->Button1->click(); });   // "Stop": the question
        s.Then("the stop's question", [] { return FrmAbort && TopModal() == FrmAbort && Shown(FrmAbort); }, [] {
            // It blocks the upload window, and belongs to it.
            EXPECT_EQ(WmWindowOf(Id(FrmAbort)).transientFor, Id(Form1));
            FrmAbort->AbortBtn->click();
        });
        s.Then("the stop's wait", [] { return Form1->Stopping(); },
               [] { Form1->spSkinButton1->click(); });   // "Minimize"
        s.Then("the program minimized", [] { return Iconic(FrmMain) && Iconic(Form1); });
        if (reply > std::chrono::seconds(kStopReplyWaitSeconds)) {
            s.Then("the warning that the site may hold the ad",
                   [] { return TopModal() && TopModal()->objectName() == QLatin1String("TMessageForm") && Shown(TopModal()); },
                   [] {
                       // Reachable while its owner is minimized, and owned by it.
                       EXPECT_FALSE(WmWindowOf(Id(TopModal())).iconic);
                       EXPECT_EQ(WmWindowOf(Id(TopModal())).transientFor, Id(Form1));
                       EXPECT_TRUE(Iconic(FrmMain));
                       TopModal()->findChild<QPushButton*>(QStringLiteral("OK"))->click();
                   });
        }
        s.Then("the upload window closed by itself", [] { return !Form1->isVisible(); },
               [&closedMinimized, round] { closedMinimized[round] = Form1->windowState() & Qt::WindowMinimized; });
        s.Then("the program still minimized", [] { return Iconic(FrmMain); },
               [] { WmActivate(Id(FrmMain)); });   // back from the taskbar
        s.Then("the program back", [] { return OnScreen(FrmMain) && !FrmMain->isMinimized(); });
        openUpload("\"Upload ads to Torvane\" again");
        s.Then("the upload window opened again", [] { return true; }, [] {
            const WmWindow upload = WmWindowOf(Id(Form1));
            EXPECT_TRUE(upload.managed);
            EXPECT_FALSE(upload.iconic);
            EXPECT_FALSE(upload.hidden);
            EXPECT_FALSE(Form1->isMinimized());
            EXPECT_EQ(upload.transientFor, Id(FrmMain));
            EXPECT_FALSE(Iconic(FrmMain));
        });
        s.Then("the upload window in front", [] { return WmActiveWindow() == Id(Form1); });
    };
    openUpload("\"Upload ads to Torvane\"");
    // The reply comes within the stop's wait; then it does not.
    stopMinimizeAndClose(0, std::chrono::milliseconds(3000));
    stopMinimizeAndClose(1, std::chrono::milliseconds((kStopReplyWaitSeconds + 2) * 1000));
    s.Then("the upload window closed", [] { return !Form1->Stopping() && !Form1->UploadRunning(); },
           [] { Form1->Button1->click(); });
    s.Then("back to the main window", [] { return !Form1->isVisible() && !TopModal(); }, &CloseTheProgram);
    RunOnDesktop(s);
    EXPECT_TRUE(closedMinimized[0]);
    EXPECT_TRUE(closedMinimized[1]);
}

// The History viewer, User management and the "Sold" confirmation each
// belong to the main window they block; the viewer, iconified through the
// window manager, takes the main window with it, and both come back in
// front when the main window is brought back.
void WindowsThatBlockTheMainWindowBelongToIt()
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KT_HISTORY_FILE), folder.path(QStringLiteral("Plug-ins/History.ktp"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KT_GATEKEEP_FILE), folder.path(QStringLiteral("Plug-ins/Gatekeep.ktp"))));
    ConnectPlugHost();   // as the program's start does

    QWidget* viewer = nullptr;
    QElapsedTimer asked;
    Script s;
    s.Then("the main window", [] { return true; }, [] { FrmMain->N6->trigger(); });   // History of changes
    s.Then("the History viewer", [&] {
        viewer = TopModal() && TopModal() != Form1 && TopModal()->objectName() == QLatin1String("Form1") ? TopModal() : nullptr;
        // Up and given the focus by the window manager: the user's click lands.
        return Shown(viewer) && WmActiveWindow() == Id(viewer);
    }, [&] {
        EXPECT_EQ(WmWindowOf(Id(viewer)).transientFor, Id(FrmMain));
        WmIconify(Id(viewer));
        asked.start();
    });
    s.Then("the viewer iconified, the main window with it", [&] { return IconifiedWith(viewer, FrmMain, asked); },
           [] { WmActivate(Id(FrmMain)); });
    s.Then("both back", [&] { return OnScreen(viewer) && OnScreen(FrmMain); });
    s.Then("the viewer in front", [&] { return WmActiveWindow() == Id(viewer); },
           [&] { viewer->findChild<QPushButton*>(QStringLiteral("spSkinButton2"))->click(); });   // its close

    s.Then("back to the main window", [] { return !TopModal(); }, [] { FrmMain->N5->trigger(); });   // User management
    s.Then("User management", [] { return TopModal() && TopModal()->objectName() == QLatin1String("FrmUsers") && Shown(TopModal()); },
           [] {
               EXPECT_EQ(WmWindowOf(Id(TopModal())).transientFor, Id(FrmMain));
               TopModal()->close();
           });

    s.Then("back to the main window", [] { return !TopModal(); }, [] {
        QTableView* list = FrmMain->SectionGrid(CurrentSection);
        list->setCurrentIndex(list->model()->index(0, 1));
        FrmMain->SeldNoticeBtn->click();   // "Sold"
    });
    s.Then("the \"Sold\" confirmation", [] { return FrmMes && TopModal() == FrmMes && Shown(FrmMes) && WmActiveWindow() == Id(FrmMes); }, [&] {
        EXPECT_EQ(WmWindowOf(Id(FrmMes)).transientFor, Id(FrmMain));
        WmIconify(Id(FrmMain));
        asked.start();
    });
    s.Then("the confirmation iconified with the main window",
           [&] { return IconifiedWith(FrmMain, FrmMes, asked); },
           [] { WmActivate(Id(FrmMain)); });
    s.Then("the confirmation back in front", [] { return OnScreen(FrmMes) && WmActiveWindow() == Id(FrmMes); },
           [] { FrmMes->spSkinButton1->click(); });   // "No"
    s.Then("back to the main window", [] { return !TopModal(); }, &CloseTheProgram);
    RunOnDesktop(s);
}

[[maybe_unused]] const bool g_registered = [] {
    RegisterDesktopScenario("UploadWindowClosedWhileMinimized", &UploadWindowClosedWhileMinimized);
    RegisterDesktopScenario("WindowsThatBlockTheMainWindowBelongToIt", &WindowsThatBlockTheMainWindowBelongToIt);
    return true;
}();

void RunScenario(const char* name)
{
    const DesktopSession desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.problem().toStdString();
    QString output;
    EXPECT_TRUE(RunDesktopScenario(desktop, QString::fromLatin1(name), &output)) << output.toStdString();
}

TEST(DesktopRoad, AnUploadWindowClosedWhileMinimizedOpensNormalAndInFront)
{
    RunScenario("UploadWindowClosedWhileMinimized");
}

TEST(DesktopRoad, WindowsThatBlockTheMainWindowBelongToItAndComeBackWithIt)
{
    RunScenario("WindowsThatBlockTheMainWindowBelongToIt");
}

} // namespace
} // namespace kt::test
