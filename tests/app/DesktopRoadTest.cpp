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
//   block: they iconify with it, come back with it and stay in front of it;
// - the stop's question opens over its upload window at every showing,
//   wherever the user dragged that;
// - a window closed while it was iconified is modal for the window manager
//   again at its next opening;
// - a window that the user did not move opens at the same place at every
//   opening, its frame and all, its frame on the screen also over a main
//   window dragged partly below the screen's edge, also when the window
//   manager tells the frame late, and over a maximised main window;
// - every window opens wholly on the screen whatever the window manager
//   (openbox, none, or one that was killed, which is not asked);
// - a window manager held back (stopped) keeps no opening waiting long for
//   its word on the window's frame, and the window is placed as ever once
//   its word comes;
// - a window's frame is read only once the window manager has framed it
//   (with openbox and with icewm);
// - a window closed before the program read that it took the focus hands
//   the main window no activation: the upload is offered at the start and
//   on the way out only, never while the program runs on.
// And what a desktop test starts ends with it, even when it is killed.
#include "app/ProgramMain.h"
#include "core/widgets/ModalRunner.h"
#include "editors/frame/AdEditor.h"
#include "exchange/handbook/FrmHandBook.h"
#include "exchange/uploadwin/FrmPump.h"
#include "exchange/uploadwin/FrmPumpCust.h"
#include "exchange/upload/UploadPost.h"
#include "exchange/upload/UploadWorker.h"
#include "mainwin/dialogs/FormMes.h"
#include "mainwin/FormMain.h"
#include "mainwin/lists/SectionPage.h"
#include "sections/SiteAddress.h"
#include "tests/app/DesktopScript.h"
#include "tests/app/DesktopSession.h"
#include "tests/app/ReplyGate.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

namespace kt::test {
namespace {

std::string Text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// Whether a window manager runs on the desktop of this scenario.
bool Managed()
{
    static const bool runs = WindowManagerRuns();
    return runs;
}

// On screen: taken on by the window manager; mapped where none runs.
bool Shown(QWidget* w)
{
    return w && w->isVisible() && (Managed() ? WmWindowOf(Id(w)).managed : Viewable(Id(w)));
}

bool OnScreen(QWidget* w)
{
    if (!w || !w->isVisible())
        return false;
    if (!Managed())
        return Viewable(Id(w));
    const WmWindow wm = WmWindowOf(Id(w));
    return wm.managed && !wm.iconic && !wm.hidden;
}

// On screen where the program has it: framed by the window manager (where
// one runs), and the program, having heard all the server said of it, has
// it at the place the server has.
bool Settled(QWidget* w)
{
    if (!OnScreen(w) || FrameRectOf(Id(w)).isNull())
        return false;
    HandleWhatTheServerTold();
    return ScreenRectOf(Id(w)) == w->geometry();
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

// Whether a window was minimized when the program last hid it (closed it).
class MinimizedAtClose : public QObject {
public:
    void watch(QWidget* window) { window->installEventFilter(this); }
    bool minimized() const { return m_minimized; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Hide && !e->spontaneous())
            m_minimized = static_cast<QWidget*>(watched)->windowState() & Qt::WindowMinimized;
        return false;
    }

private:
    bool m_minimized = false;
};

// The program on a copy of the demo database; what its start asks (the
// send prompt, "not now"; a notice, "OK") answered, then the script; the
// program closed at the end without a prompt. The upload is offered at the
// start and on the way out only: an offer during the script fails the test.
void RunOnDesktop(Script& script)
{
    std::unique_ptr<OfferWatch> offers;
    EXPECT_EQ(RunAnsweringTheStart(script, OnScreen, [&] { offers = std::make_unique<OfferWatch>(); }), 0);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(offers ? offers->offers() : 0, 0) << "the upload offered while the program ran on";
}

// One upload that is stopped once the site has the first ad's body, and the
// program minimized with "Minimize" during the stop's wait; the upload
// window closes by itself, while minimized, when the reply has come (the
// site answers once the program is minimized) or, when it does not come,
// once the warning about it has been answered. Then the program is brought
// back from the taskbar and the upload window opened again: it is on
// screen, normal and in front, and so is the main window.
void UploadWindowClosedWhileMinimized()
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    GatedSite site;
    ASSERT_TRUE(site.running());
    ReplyGate& gate = site.gate();

    int counts = 0;
    bool closedMinimized[2] = {false, false};
    MinimizedAtClose atClose;
    Script s;
    const auto openUpload = [&](const char* what) {
        s.Then(what, [] { return OnScreen(FrmMain) && NoModalRun(); }, [&] {
            counts = Form1 ? Form1->CountsDone() : 0;
            FrmMain->towwwBtn->click();   // "Upload ads to Torvane"
        });
        s.Then("the upload window counted", [&] { return Form1 && Form1->isVisible() && Form1->CountsDone() > counts; });
    };
    const auto stopMinimizeAndClose = [&](int round, bool replyComes) {
        s.Then("the upload's first ad at the site", [] { return Form1->BPumpWork->isEnabled(); }, [&gate, &atClose] {
            atClose.watch(Form1);
            gate.close();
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
        s.Then("the program minimized", [] { return Iconic(FrmMain) && Iconic(Form1); }, [&gate, replyComes] {
            if (replyComes)
                gate.open();   // within the stop's wait, which has seconds to run
        });
        if (!replyComes) {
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
               [&closedMinimized, &atClose, round] { closedMinimized[round] = atClose.minimized(); });
        s.Then("the program still minimized", [] { return Iconic(FrmMain); },
               [] { WmActivate(Id(FrmMain)); });   // back from the taskbar
        s.Then("the program back", [] { return OnScreen(FrmMain) && !FrmMain->isMinimized(); });
        openUpload("\"Upload ads to Torvane\" again");
        // Opened once the window manager has taken it on (a busy one may
        // come to it after the program has shown it).
        s.Then("the upload window opened again", [] { return WmWindowOf(Id(Form1)).managed; }, [] {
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
    stopMinimizeAndClose(0, true);
    stopMinimizeAndClose(1, false);
    s.Then("the upload window closed", [] { return !Form1->Stopping() && !Form1->UploadRunning(); },
           [] { Form1->Button1->click(); });
    s.Then("back to the main window", [] { return !Form1->isVisible() && NoModalRun(); }, &CloseTheProgram);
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

    s.Then("back to the main window", [] { return NoModalRun(); }, [] { FrmMain->N5->trigger(); });   // User management
    s.Then("User management", [] { return TopModal() && TopModal()->objectName() == QLatin1String("FrmUsers") && Shown(TopModal()); },
           [] {
               EXPECT_EQ(WmWindowOf(Id(TopModal())).transientFor, Id(FrmMain));
               TopModal()->close();
           });

    s.Then("back to the main window", [] { return NoModalRun(); }, [] {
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
    s.Then("back to the main window", [] { return NoModalRun(); }, &CloseTheProgram);
    RunOnDesktop(s);
}

// The site's upload gateway keeps every ad's reply until the test ends (or
// for kPatienceMs), past the stop's wait.
class HeldReplies {
public:
    explicit HeldReplies(fakesite::FakeSite& site)
    {
        site.route("POST", fakesite::kUploadPath, [release = m_release](const httplib::Request&, httplib::Response& res) {
            for (int i = 0; i < kPatienceMs / 10 && !release->load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.set_content("no answer", "text/plain");
        });
    }
    ~HeldReplies() { m_release->store(true); }
    HeldReplies(const HeldReplies&) = delete;
    HeldReplies& operator=(const HeldReplies&) = delete;

private:
    std::shared_ptr<std::atomic<bool>> m_release = std::make_shared<std::atomic<bool>>(false);
};

// Upload, Stop, "Cancel", the warning that the site may hold the ad, OK,
// three times over, the site never answering, the upload window dragged
// each time to another corner, away from the middle of the main window: at
// each showing the stop's question "Cancel uploading?" opens over the
// upload window it belongs to, wherever that stands.
void TheStopQuestionOpensOverItsUploadWindow()
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    fakesite::FakeSite site;
    fakesite::InstallAllServices(site);
    const HeldReplies held(site);
    ASSERT_GT(site.start(), 0);
    const ScopedEnv siteEnv(kSiteEnvVariable, site.hostPort().c_str());

    // Where the user drags the upload window, showing by showing (the screen
    // is 1280x1024; the main window stands in its middle).
    const std::vector<QPoint> places = {{20, 40}, {760, 580}, {760, 40}};
    int counts = 0;
    QElapsedTimer asked;
    Script s;
    for (int showing = 1; showing <= static_cast<int>(places.size()); ++showing) {
        const QPoint place = places[static_cast<std::size_t>(showing - 1)];
        s.Then("\"Upload ads to Torvane\"", [] { return OnScreen(FrmMain) && NoModalRun(); }, [&counts] {
            counts = Form1 ? Form1->CountsDone() : 0;
            FrmMain->towwwBtn->click();
        });
        s.Then("the upload window counted",
               [&counts] { return Form1 && OnScreen(Form1) && Form1->CountsDone() > counts && Form1->BPumpWork->isEnabled(); },
               [&asked, place] {
                   WmMove(Id(Form1), place);
                   asked.start();
               });
        // There for the window manager and for the program alike; a request
        // the window manager let go by is made again.
        s.Then("the upload window dragged away", [&asked, place] {
            if (ScreenRectOf(Id(Form1)).topLeft() == place)
                return Form1->geometry().topLeft() == place;
            if (asked.elapsed() > 3000) {
                WmMove(Id(Form1), place);
                asked.restart();
            }
            return false;
        }, [] { Form1->BPumpWork->click(); });   // "Upload"
        s.Then("the site has the ad's body", [] { return Form1->Worker() && Form1->Worker()->awaitingReply(); },
               [] { Form1->Button1->click(); });   // "Stop": the question
        s.Then("the stop's question", [] { return FrmAbort && TopModal() == FrmAbort && Shown(FrmAbort); }, [showing] {
            const QRect question = ScreenRectOf(Id(FrmAbort));
            const QRect upload = ScreenRectOf(Id(Form1));
            const QPoint off = question.center() - upload.center();
            EXPECT_TRUE(std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1)
                << "showing " << showing << ": the question at " << Text(question) << ", its upload window at "
                << Text(upload);
            EXPECT_EQ(WmWindowOf(Id(FrmAbort)).transientFor, Id(Form1));
            FrmAbort->AbortBtn->click();   // "Cancel"
        });
        s.Then("the warning that the site may hold the ad",
               [] { return TopModal() && TopModal()->objectName() == QLatin1String("TMessageForm") && Shown(TopModal()); },
               [] { TopModal()->findChild<QPushButton*>(QStringLiteral("OK"))->click(); });
        s.Then("the upload window closed", [] { return !Form1->isVisible(); });
    }
    s.Then("back to the main window", [] { return NoModalRun(); }, &CloseTheProgram);
    RunOnDesktop(s);
}

// A modal window that a command of the main window opens, and that the
// program closes (as its own Close or Cancel does).
struct ClosableWindow {
    std::string name;
    std::function<void()> open;          // the user's command in the main window
    std::function<QWidget*()> opened;    // the window, once it is open and ready
    std::function<void(QWidget*)> close;
};

// The new ad's editor, the upload window (once it has counted; `counts`
// keeps the count of counts at its opening) and the directories window.
std::vector<ClosableWindow> EditorUploadAndDirectories(int& counts)
{
    return {
        {"the new ad's editor", [] { FrmMain->AddNoticeBtn->click(); },
         [] { return static_cast<QWidget*>(qobject_cast<TAdEditor*>(TopModal())); },
         [](QWidget* w) { static_cast<TAdEditor*>(w)->CancelClick(); }},
        {"the upload window",
         [&counts] {
             counts = Form1 ? Form1->CountsDone() : 0;
             FrmMain->towwwBtn->click();
         },
         [&counts] { return TopModal() == Form1 && Form1->CountsDone() > counts ? static_cast<QWidget*>(Form1) : nullptr; },
         [](QWidget*) { Form1->Button1->click(); }},   // "Close"
        {"the directories window", [] { FrmMain->N1->trigger(); },   // "Update directories"
         [] { return FrmHandBook && TopModal() == FrmHandBook ? static_cast<QWidget*>(FrmHandBook) : nullptr; },
         [](QWidget*) { FrmHandBook->bsSkinButton2->click(); }},   // "Close"
    };
}

// Each opening marks the window modal for the window manager and owned by
// the main window, normal: the first one and each one after a close while
// it was iconified alike.
void WindowsClosedWhileIconifiedOpenModal()
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    int counts = 0;
    const std::vector<ClosableWindow> windows = EditorUploadAndDirectories(counts);
    constexpr int kOpenings = 5;

    QWidget* window = nullptr;
    QElapsedTimer asked;
    Script s;
    for (const ClosableWindow& c : windows) {
        for (int opening = 1; opening <= kOpenings; ++opening) {
            const std::string name = c.name + ", opening " + std::to_string(opening);
            const bool last = opening == kOpenings;
            s.Then(name + ": the command", [] { return OnScreen(FrmMain) && NoModalRun(); }, c.open);
            s.Then(name, [&window, &c] {
                window = c.opened();
                return Shown(window) && WmActiveWindow() == Id(window);
            }, [&window, &asked, &c, name, last] {
                const WmWindow wm = WmWindowOf(Id(window));
                EXPECT_TRUE(wm.modal) << name;
                EXPECT_FALSE(wm.iconic) << name;
                EXPECT_EQ(wm.transientFor, Id(FrmMain)) << name;
                if (last) {
                    c.close(window);
                    return;
                }
                WmIconify(Id(window));
                asked.start();
            });
            if (last) {
                s.Then(name + ": closed", [&window] { return !window->isVisible(); });
                continue;
            }
            s.Then(name + ": iconified with the main window",
                   [&window, &asked] { return IconifiedWith(window, FrmMain, asked) && window->isMinimized(); },
                   [&window, &c] { c.close(window); });
            s.Then(name + ": closed while iconified", [&window] { return !window->isVisible(); },
                   [] { WmActivate(Id(FrmMain)); });   // the program back from the taskbar
        }
    }
    s.Then("back to the main window", [] { return OnScreen(FrmMain) && NoModalRun(); }, &CloseTheProgram);
    RunOnDesktop(s);
}

// A window closed before the program has read that it took the focus: the
// server's focus moved to the main window and back to the window, then the
// window closed at once, so that the program reads both moves after the
// window's run has ended. The main window taking the focus next is no
// activation: no upload is offered (RunOnDesktop).
void AWindowClosedBeforeItsFocusIsReadOffersNothing()
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    int counts = 0;
    std::vector<ClosableWindow> windows = EditorUploadAndDirectories(counts);
    windows.insert(windows.begin(),
                   {"Connection setup", [] { FrmMain->N7->trigger(); },
                    [] { return TopModal() && TopModal()->objectName() == QLatin1String("FrmParam") ? TopModal() : nullptr; },
                    [](QWidget* w) { w->close(); }});
    constexpr int kRounds = 3;

    QWidget* window = nullptr;
    Script s;
    for (int round = 1; round <= kRounds; ++round) {
        for (const ClosableWindow& c : windows) {
            const std::string name = c.name + ", round " + std::to_string(round);
            s.Then(name + ": the command",
                   [] { return OnScreen(FrmMain) && NoModalRun() && QGuiApplication::focusWindow() == FrmMain->windowHandle(); },
                   c.open);
            s.Then(name, [&window, &c] {
                window = c.opened();
                return Shown(window) && WmActiveWindow() == Id(window)
                       && QGuiApplication::focusWindow() == window->windowHandle();
            }, [&window, &c] {
                GiveFocus(Id(FrmMain));
                GiveFocus(Id(window));
                c.close(window);
            });
            s.Then(name + ": closed", [&window] { return !window->isVisible(); });
        }
    }
    s.Then("back to the main window",
           [] { return OnScreen(FrmMain) && NoModalRun() && QGuiApplication::focusWindow() == FrmMain->windowHandle(); },
           &CloseTheProgram);
    RunOnDesktop(s);
}

// A window that the main window's command opens, and that blocks it.
struct OpenedFromTheMainWindow {
    std::string name;
    std::function<void()> open;   // the user's command in the main window
    const char* objectName;       // the window, once it is on top (null: an ad editor)
};

// The window on top when it is the one the command opened.
QWidget* OpenedOnTop(const OpenedFromTheMainWindow& w)
{
    QWidget* top = TopModal();
    if (!top)
        return nullptr;
    if (!w.objectName)
        return qobject_cast<TAdEditor*>(top) ? top : nullptr;
    return top->objectName() == QLatin1String(w.objectName) ? top : nullptr;
}

// The window on top closed as the user closes it (an ad editor: Cancel).
void CloseOnTop()
{
    if (auto* editor = qobject_cast<TAdEditor*>(TopModal()))
        editor->CancelClick();
    else
        TopModal()->close();
}

// Where the main window stands while its windows open: where it started,
// or where the user dragged it (the screen is 1280x1024).
struct MainWindowPlace {
    std::string name;
    std::optional<QPoint> draggedTo;
    bool maximised = false;
    // The window manager held back (stopped) at each window's first opening
    // until the program has put the window on screen, as a busy machine may
    // hold it: its word on the window's frame comes late.
    bool lateAnswer = false;
};

// The window manager's process stopped, or let go on.
void HoldWindowManager(bool hold)
{
    if (const qint64 manager = DesktopManagerProcess())
        ::kill(static_cast<pid_t>(manager), hold ? SIGSTOP : SIGCONT);
}

// The main window dragged by the user to that place through the window
// manager (moved by the program where none runs), there (its inside or its
// frame, as the window manager reads the main window's gravity; past the
// screen's bottom edge; or at the screen's edge where the window manager
// keeps windows on the screen) for the server and the program alike; a
// request the window manager let go by is made again.
void DragTheMainWindow(Script& s, const std::string& name, QPoint place, QElapsedTimer& asked)
{
    s.Then(name, [] { return OnScreen(FrmMain) && NoModalRun(); }, [&asked, place] {
        if (Managed())
            WmMove(Id(FrmMain), place);
        else
            FrmMain->move(place);
        asked.start();
    });
    s.Then(name + ": dragged there", [&asked, place] {
        const QRect at = ScreenRectOf(Id(FrmMain));
        const QRect frame = FrameRectOf(Id(FrmMain));
        const QRect screen = FrmMain->screen()->geometry();
        const QRect wanted(place, at.size());
        // A window manager that keeps windows on the screen (icewm) stops
        // the window at the edge it would pass.
        const bool keptAtEdge = (wanted.right() > screen.right() && frame.right() >= screen.right())
                                || (wanted.bottom() > screen.bottom() && frame.bottom() >= screen.bottom());
        if (at.topLeft() == place || frame.topLeft() == place || keptAtEdge || at.bottom() > screen.bottom())
            return FrmMain->geometry() == at;
        if (Managed() && asked.elapsed() > 3000) {
            WmMove(Id(FrmMain), place);
            asked.restart();
        }
        return false;
    });
}

// Opened, closed and opened again, a window that the user did not move
// stands where it stood at its first opening, frame and all, its frame on
// the screen: over the main window where it started, over the main window
// dragged partly below the screen's bottom edge, where a window centred
// over it would reach past that edge and is kept above it, over the main
// window dragged to the screen's right edge, past which a window centred
// over it (or an ad editor, which places itself over it) would reach
// and is kept to the left of it, the same when
// the window manager tells the frame only after the window is on screen,
// and over a maximised main window, which has no borders. Each place in a
// run of the program of its own, so that each window's first opening is its
// first ever.
void AWindowOpensAtTheSamePlaceEveryTimeOver(const std::vector<MainWindowPlace>& mainPlaces)
{
    const std::vector<OpenedFromTheMainWindow> windows = {
        {"the new ad editor", [] { FrmMain->AddNoticeBtn->click(); }, nullptr},
        {"Connection setup", [] { FrmMain->N7->trigger(); }, "FrmParam"},
        {"Program ID", [] { FrmMain->N8->trigger(); }, "FrmProgramcode"},
        {"Messages", [] { FrmMain->itmMessages->trigger(); }, "FrmNews"},
        {"the directories window", [] { FrmMain->N1->trigger(); }, "FrmHandBook"},
        {"the upload window", [] { FrmMain->towwwBtn->click(); }, "Form1"},
        {"Extended search", [] { emit FrmMain->Page(CurrentSection)->FindEx->clicked(); }, "FrmExSearch"},
        {"the \"Sold\" confirmation", [] {
             QTableView* list = FrmMain->SectionGrid(CurrentSection);
             list->setCurrentIndex(list->model()->index(0, 1));
             FrmMain->SeldNoticeBtn->click();
         }, "FrmMes"},
    };
    constexpr int kOpenings = 3;

    for (const MainWindowPlace& main : mainPlaces) {
        TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
        QRect first;
        QElapsedTimer asked;
        Script s;
        if (main.draggedTo)
            DragTheMainWindow(s, main.name, *main.draggedTo, asked);
        if (main.maximised) {
            s.Then(main.name, [] { return OnScreen(FrmMain) && NoModalRun(); }, [] { FrmMain->showMaximized(); });
            s.Then(main.name + ": maximised", [] {
                return FrmMain->isMaximized() && Settled(FrmMain)
                       && FrameRectOf(Id(FrmMain)) == FrmMain->screen()->availableGeometry();
            });
        }
        for (const OpenedFromTheMainWindow& w : windows) {
            for (int opening = 1; opening <= kOpenings; ++opening) {
                const std::string name = main.name + ": " + w.name + ", opening " + std::to_string(opening);
                const bool late = main.lateAnswer && opening == 1;
                s.Then(name + ": the command", [] { return OnScreen(FrmMain) && NoModalRun(); }, [late, &w] {
                    if (late)
                        HoldWindowManager(true);
                    w.open();
                });
                if (late) {
                    s.Then(name + ": put on screen, the window manager held back", [&w] {
                        QWidget* top = OpenedOnTop(w);
                        return top && top->windowHandle() && top->windowHandle()->isVisible();
                    }, [] { HoldWindowManager(false); });
                }
                // Given the focus by the window manager (closed at once, maybe
                // before the program has read that).
                s.Then(name, [&w] {
                    QWidget* top = OpenedOnTop(w);
                    return top && Settled(top) && WmActiveWindow() == Id(top);
                }, [&first, name, opening] {
                    const QRect at = ScreenRectOf(Id(TopModal()));
                    if (opening == 1)
                        first = at;
                    EXPECT_EQ(at, first) << name << " at " << Text(at) << ", at the first opening " << Text(first);
                    const QRect frame = FrameRectOf(Id(TopModal()));
                    const QRect screen = TopModal()->screen()->availableGeometry();
                    EXPECT_TRUE(screen.contains(frame)) << name << ": its frame at " << Text(frame) << ", the screen "
                                                        << Text(screen);
                    CloseOnTop();
                });
            }
        }
        s.Then("back to the main window", [] { return OnScreen(FrmMain) && NoModalRun(); }, &CloseTheProgram);
        RunOnDesktop(s);
        HoldWindowManager(false);
    }
}

// A window manager that tells a window a place other than the one it put
// it at (icewm tells one a title bar lower than it is): the program has the
// window where the server has it, with a window manager and without.
void APlaceToldWrongIsNotTaken()
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    QRect at;
    Script s;
    s.Then("Connection setup: the command", [] { return OnScreen(FrmMain) && NoModalRun(); },
           [] { FrmMain->N7->trigger(); });
    s.Then("Connection setup", [] {
        QWidget* top = TopModal();
        return top && top->objectName() == QLatin1String("FrmParam") && Settled(top);
    }, [&at] {
        at = ScreenRectOf(Id(TopModal()));
        WmTellPlace(Id(TopModal()), at.translated(0, 19));
    });
    s.Then("Connection setup: told a place a title bar lower", [] {
        HandleWhatTheServerTold();
        return true;
    }, [&at] {
        EXPECT_EQ(TopModal()->geometry(), at) << "the program has it at " << Text(TopModal()->geometry())
                                              << ", the server at " << Text(at);
        TopModal()->close();
    });
    s.Then("back to the main window", [] { return OnScreen(FrmMain) && NoModalRun(); }, &CloseTheProgram);
    RunOnDesktop(s);
}

void AWindowOpensAtTheSamePlaceEveryTime()
{
    AWindowOpensAtTheSamePlaceEveryTimeOver({
        {"the main window where it started", std::nullopt},
        {"the main window partly below the screen", QPoint(245, 700)},
        {"the main window at the screen's right edge", QPoint(1000, 150)},
        {"the main window partly below the screen, the window manager late", QPoint(245, 700), false, true},
        {"the main window maximised", std::nullopt, true},
    });
}

// The same under icewm, over the main window where icewm lets it stand: it
// keeps windows on the screen, and stops the main window dragged towards
// the right edge at that edge.
void AWindowOpensAtTheSamePlaceEveryTimeUnderIcewm()
{
    AWindowOpensAtTheSamePlaceEveryTimeOver({
        {"the main window where it started", std::nullopt},
        {"the main window at the screen's right edge", QPoint(1000, 150)},
    });
}

// How long the show of each opening of a window took: from its show to the
// next turn of the event loop, which the show holds back while it asks the
// window manager for the window's frame.
class ShowTimes : public QObject {
public:
    ShowTimes() { qApp->installEventFilter(this); }
    ~ShowTimes() override { qApp->removeEventFilter(this); }
    // The latest opening's, -1 while it is still under way.
    qint64 latestMs() const { return m_latestMs; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Show && !e->spontaneous() && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->isWindow() && static_cast<QWidget*>(watched)->isModal()) {
            m_latestMs = -1;
            m_clock.start();
            QTimer::singleShot(0, this, [this] { m_latestMs = m_clock.elapsed(); });
        }
        return false;
    }

private:
    QElapsedTimer m_clock;
    qint64 m_latestMs = -1;
};

// A window manager held back (stopped, as a busy machine may starve it)
// keeps no opening of a window waiting long for its word on the window's
// frame: the show of an opening with it held back takes about as long as
// one with it running (its word comes later, and the window is placed again
// with it). Once it has its word, the window is where it opened with the
// window manager running.
void AnOpeningWaitsLittleForAWindowManagerHeldBack()
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    const std::vector<OpenedFromTheMainWindow> windows = {
        {"Connection setup", [] { FrmMain->N7->trigger(); }, "FrmParam"},
        {"Extended search", [] { emit FrmMain->Page(CurrentSection)->FindEx->clicked(); }, "FrmExSearch"},
    };
    // The first opening makes the window; the second, with the window
    // manager running, is the like work of the third, with it held back.
    constexpr int kOpenings = 3;
    ShowTimes shows;
    QRect running;
    qint64 runningMs = 0;
    Script s;
    for (const OpenedFromTheMainWindow& w : windows) {
        for (int opening = 1; opening <= kOpenings; ++opening) {
            const std::string name = w.name + ", opening " + std::to_string(opening);
            const bool held = opening == kOpenings;
            s.Then(name + ": the command", [] { return OnScreen(FrmMain) && NoModalRun(); }, [held, &w] {
                if (held)
                    HoldWindowManager(true);
                w.open();
            });
            if (held) {
                s.Then(name + ": put on screen, the window manager held back", [&w, &shows] {
                    QWidget* top = TopModal();
                    return top && top->objectName() == QLatin1String(w.objectName) && top->windowHandle()
                           && top->windowHandle()->isVisible() && shows.latestMs() >= 0;
                }, [] { HoldWindowManager(false); });
            }
            s.Then(name, [&w, &shows] {
                QWidget* top = TopModal();
                return top && top->objectName() == QLatin1String(w.objectName) && shows.latestMs() >= 0 && Settled(top)
                       && WmActiveWindow() == Id(top);
            }, [&, name, opening, held] {
                const QRect at = ScreenRectOf(Id(TopModal()));
                if (opening == kOpenings - 1) {
                    running = at;
                    runningMs = shows.latestMs();
                }
                if (held) {
                    EXPECT_EQ(at, running) << name << " at " << Text(at) << ", with the window manager running at "
                                           << Text(running);
                    // A fixed part for the few round trips to the server
                    // and a wait of a few tens of milliseconds at most.
                    const qint64 allowedMs = 150 + 4 * runningMs;
                    EXPECT_LE(shows.latestMs(), allowedMs)
                        << name << ": its show took " << shows.latestMs() << " ms, " << runningMs
                        << " ms with the window manager running";
                }
                TopModal()->close();
            });
        }
    }
    s.Then("back to the main window", [] { return OnScreen(FrmMain) && NoModalRun(); }, &CloseTheProgram);
    RunOnDesktop(s);
    HoldWindowManager(false);
}

// The requests for a window's frame (_NET_REQUEST_FRAME_EXTENTS) that the
// program sends to the window manager, as they reach the root window.
class FrameRequests {
public:
    FrameRequests() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_REQUEST_FRAME_EXTENTS";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, false, sizeof name - 1, name), nullptr);
        m_request = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(atom);
    }
    ~FrameRequests() { xcb_disconnect(m_connection); }
    FrameRequests(const FrameRequests&) = delete;
    FrameRequests& operator=(const FrameRequests&) = delete;

    bool listening() const { return !xcb_connection_has_error(m_connection) && m_request != XCB_ATOM_NONE; }
    int count()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_connection)) {
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE
                && reinterpret_cast<const xcb_client_message_event_t*>(e)->type == m_request)
                ++m_count;
            std::free(e);
        }
        return m_count;
    }

private:
    xcb_connection_t* m_connection;
    xcb_atom_t m_request = XCB_ATOM_NONE;
    int m_count = 0;
};

// Over a main window near the screen's bottom-right corner, every window
// opens wholly on the screen, its frame too, whatever the window manager
// (openbox, none, or one that was killed): the ad editors, which place
// themselves over the main window, the dialogs and the confirmations. A
// window manager that runs is asked for the frame of each window as it
// opens; one that was killed is not asked.
void EveryWindowOpensOnTheScreen()
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    FrameRequests requests;
    ASSERT_TRUE(requests.listening());
    const auto selectFirstAd = [] {
        QTableView* list = FrmMain->SectionGrid(CurrentSection);
        list->setCurrentIndex(list->model()->index(0, 1));
    };
    const std::vector<ClosableWindow> windows = {
        {"\"Create new ad\"", [] { FrmMain->AddNoticeBtn->click(); },
         [] { return static_cast<QWidget*>(qobject_cast<TAdEditor*>(TopModal())); },
         [](QWidget* w) { static_cast<TAdEditor*>(w)->CancelClick(); }},
        {"\"Edit current ad\"", [selectFirstAd] {
             selectFirstAd();
             FrmMain->EditNoticeBtn->click();
         },
         [] { return static_cast<QWidget*>(qobject_cast<TAdEditor*>(TopModal())); },
         [](QWidget* w) { static_cast<TAdEditor*>(w)->CancelClick(); }},
        {"Connection setup", [] { FrmMain->N7->trigger(); },
         [] { return TopModal() && TopModal()->objectName() == QLatin1String("FrmParam") ? TopModal() : nullptr; },
         [](QWidget* w) { w->close(); }},
        {"Extended search", [] { emit FrmMain->Page(CurrentSection)->FindEx->clicked(); },
         [] { return TopModal() && TopModal()->objectName() == QLatin1String("FrmExSearch") ? TopModal() : nullptr; },
         [](QWidget* w) { w->close(); }},
        {"the \"Sold\" confirmation", [selectFirstAd] {
             selectFirstAd();
             FrmMain->SeldNoticeBtn->click();
         },
         [] { return FrmMes && TopModal() == FrmMes ? static_cast<QWidget*>(FrmMes) : nullptr; },
         [](QWidget* w) { w->close(); }},
    };

    QWidget* window = nullptr;
    QElapsedTimer asked;
    Script s;
    DragTheMainWindow(s, "the main window near the screen's bottom-right corner", QPoint(1000, 800), asked);
    for (const ClosableWindow& c : windows) {
        s.Then(c.name + ": the command", [] { return OnScreen(FrmMain) && NoModalRun(); }, c.open);
        s.Then(c.name, [&window, &c] {
            window = c.opened();
            return Settled(window);
        }, [&window, &c] {
            const QRect frame = FrameRectOf(Id(window));
            const QRect screen = window->screen()->availableGeometry();
            EXPECT_TRUE(screen.contains(frame)) << c.name << ": its frame at " << Text(frame) << ", the screen "
                                                << Text(screen) << ", the main window at " << Text(FrmMain->frameGeometry());
            c.close(window);
        });
        s.Then(c.name + ": closed", [&window] { return !window->isVisible(); });
    }
    s.Then("back to the main window", [] { return OnScreen(FrmMain) && NoModalRun(); }, &CloseTheProgram);
    RunOnDesktop(s);
    if (Managed())
        EXPECT_GT(requests.count(), 0) << "the window manager was never asked for a frame";
    else
        EXPECT_EQ(requests.count(), 0) << "asked a window manager that does not run";
}

// A window that the window manager never frames (one that bypasses it) has
// no frame to read where a window manager runs; a window it frames has its
// frame once framed; where none runs, a window's frame is its inside.
void AFrameIsReadOnceTheWindowIsFramed()
{
    QWidget bypassing(nullptr, Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    bypassing.setGeometry(100, 100, 200, 100);
    bypassing.show();
    QWidget framed;
    framed.setGeometry(400, 300, 200, 100);
    framed.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Viewable(Id(&bypassing)) && Viewable(Id(&framed)); }, kPatienceMs));
    if (!Managed()) {
        EXPECT_EQ(FrameRectOf(Id(&bypassing)), ScreenRectOf(Id(&bypassing)));
        EXPECT_EQ(FrameRectOf(Id(&framed)), ScreenRectOf(Id(&framed)));
        return;
    }
    EXPECT_TRUE(FrameRectOf(Id(&bypassing)).isNull()) << "read as framed at " << Text(FrameRectOf(Id(&bypassing)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FrameRectOf(Id(&framed)).isNull(); }, kPatienceMs));
    const QRect frame = FrameRectOf(Id(&framed));
    const QRect inside = ScreenRectOf(Id(&framed));
    EXPECT_TRUE(frame.contains(inside) && frame != inside) << Text(frame) << " around " << Text(inside);
}

constexpr const char* kDesktopProcesses = "desktop processes:";

// Run by the test of the desktop's processes in a child process of its own:
// a desktop, its processes named on the output, then a wait for the test
// to kill this process.
void HoldsADesktop()
{
    const DesktopSession desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.problem().toStdString();
    QStringList ids;
    for (qint64 id : desktop.processIds())
        ids << QString::number(id);
    std::printf("%s %s\n", kDesktopProcesses, qPrintable(ids.join(QLatin1Char(' '))));
    std::fflush(stdout);
    QThread::msleep(kPatienceMs);
}

// Whether a process runs (a zombie has ended).
bool Runs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype state = text.lastIndexOf(')') + 2;
    return state > 1 && state < text.size() && text[state] != 'Z' && text[state] != 'X';
}

[[maybe_unused]] const bool g_registered = [] {
    RegisterDesktopScenario("UploadWindowClosedWhileMinimized", &UploadWindowClosedWhileMinimized);
    RegisterDesktopScenario("WindowsThatBlockTheMainWindowBelongToIt", &WindowsThatBlockTheMainWindowBelongToIt);
    RegisterDesktopScenario("TheStopQuestionOpensOverItsUploadWindow", &TheStopQuestionOpensOverItsUploadWindow);
    RegisterDesktopScenario("WindowsClosedWhileIconifiedOpenModal", &WindowsClosedWhileIconifiedOpenModal);
    RegisterDesktopScenario("AWindowOpensAtTheSamePlaceEveryTime", &AWindowOpensAtTheSamePlaceEveryTime);
    RegisterDesktopScenario("AWindowOpensAtTheSamePlaceEveryTimeUnderIcewm", &AWindowOpensAtTheSamePlaceEveryTimeUnderIcewm);
    RegisterDesktopScenario("AWindowClosedBeforeItsFocusIsReadOffersNothing", &AWindowClosedBeforeItsFocusIsReadOffersNothing);
    RegisterDesktopScenario("EveryWindowOpensOnTheScreen", &EveryWindowOpensOnTheScreen);
    RegisterDesktopScenario("AnOpeningWaitsLittleForAWindowManagerHeldBack", &AnOpeningWaitsLittleForAWindowManagerHeldBack);
    RegisterDesktopScenario("AFrameIsReadOnceTheWindowIsFramed", &AFrameIsReadOnceTheWindowIsFramed);
    RegisterDesktopScenario("APlaceToldWrongIsNotTaken", &APlaceToldWrongIsNotTaken);
    RegisterDesktopScenario("HoldsADesktop", &HoldsADesktop);
    return true;
}();

const std::vector<std::pair<const char*, DesktopManager>> kManagers = {
    {"openbox", DesktopManager::Openbox},
    {"no window manager", DesktopManager::None},
    {"a window manager that was killed", DesktopManager::Killed},
};

TEST(DesktopRoad, AnUploadWindowClosedWhileMinimizedOpensNormalAndInFront)
{
    RunScenario("UploadWindowClosedWhileMinimized");
}

TEST(DesktopRoad, WindowsThatBlockTheMainWindowBelongToItAndComeBackWithIt)
{
    RunScenario("WindowsThatBlockTheMainWindowBelongToIt");
}

TEST(DesktopRoad, TheStopQuestionOpensOverItsUploadWindowAtEveryShowing)
{
    RunScenario("TheStopQuestionOpensOverItsUploadWindow");
}

TEST(DesktopRoad, AWindowClosedWhileIconifiedIsModalAtItsNextOpening)
{
    RunScenario("WindowsClosedWhileIconifiedOpenModal");
}

TEST(DesktopRoad, AWindowThatWasNotMovedOpensAtTheSamePlaceEveryTime)
{
    RunScenario("AWindowOpensAtTheSamePlaceEveryTime");
    // icewm too, whose frames have borders of their own widths.
    SCOPED_TRACE("icewm");
    RunScenario("AWindowOpensAtTheSamePlaceEveryTimeUnderIcewm", DesktopManager::Icewm);
}

TEST(DesktopRoad, EveryWindowOpensOnTheScreenWhateverTheWindowManager)
{
    for (const auto& [name, manager] : kManagers) {
        SCOPED_TRACE(name);
        RunScenario("EveryWindowOpensOnTheScreen", manager);
    }
}

TEST(DesktopRoad, AnOpeningWaitsLittleForAWindowManagerHeldBack)
{
    RunScenario("AnOpeningWaitsLittleForAWindowManagerHeldBack");
}

TEST(DesktopRoad, AFrameIsReadOnlyOnceTheWindowManagerHasFramedTheWindow)
{
    for (const auto& [name, manager] : kManagers) {
        SCOPED_TRACE(name);
        RunScenario("AFrameIsReadOnceTheWindowIsFramed", manager);
    }
    // icewm too, whose frames have borders of their own widths.
    SCOPED_TRACE("icewm");
    RunScenario("AFrameIsReadOnceTheWindowIsFramed", DesktopManager::Icewm);
}

TEST(DesktopRoad, AWindowIsWhereTheServerHasItWhateverPlaceTheWindowManagerTells)
{
    for (const auto& [name, manager] : kManagers) {
        SCOPED_TRACE(name);
        RunScenario("APlaceToldWrongIsNotTaken", manager);
    }
}

TEST(DesktopRoad, AWindowClosedBeforeTheProgramReadItsFocusOffersNoUpload)
{
    RunScenario("AWindowClosedBeforeItsFocusIsReadOffersNothing");
}

// The server and the window manager of a desktop end with the test process
// that made them when it is killed (as ctest's time-out kills it).
TEST(DesktopRoad, WhatADesktopTestStartsEndsWhenItIsKilled)
{
    QProcess holder;
    EndsWithThisProcess(holder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KT_DESKTOP_SCENARIO"), QStringLiteral("HoldsADesktop"));
    holder.setProcessEnvironment(env);
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DesktopScenario.HoldsADesktop")});
    ASSERT_TRUE(holder.waitForStarted(kPatienceMs));
    const QRegularExpression line(QLatin1String(kDesktopProcesses) + QStringLiteral(R"( ([0-9]+) ([0-9]+)\n)"));
    QString output;
    QRegularExpressionMatch named;
    QElapsedTimer t;
    t.start();
    while (!(named = line.match(output)).hasMatch() && holder.state() == QProcess::Running && t.elapsed() < kPatienceMs) {
        holder.waitForReadyRead(100);
        output += QString::fromUtf8(holder.readAllStandardOutput());
    }
    ASSERT_TRUE(named.hasMatch()) << output.toStdString();
    const std::vector<qint64> started = {named.captured(1).toLongLong(), named.captured(2).toLongLong()};
    for (qint64 pid : started)
        ASSERT_TRUE(Runs(pid)) << pid;

    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished(kPatienceMs));
    t.restart();
    const auto anyRuns = [&started] { return std::any_of(started.begin(), started.end(), &Runs); };
    while (anyRuns() && t.elapsed() < kPatienceMs)
        QThread::msleep(20);
    for (qint64 pid : started) {
        EXPECT_FALSE(Runs(pid)) << "process " << pid << " outlived the killed test";
        if (Runs(pid))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

} // namespace
} // namespace kt::test
