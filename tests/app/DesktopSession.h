#pragma once
// A desktop of the test's own, for the tests that meet the program as a
// user does, through a real window manager: an X server (Xvfb) on a display
// it chose itself, the openbox window manager on it (or icewm, or none, or
// one that was killed and left its marks on the root window), and what the user does
// there (iconify a window, bring one back) and what the window manager
// says of a window (iconic or normal, hidden, whose transient it is, which
// window is active), through the desktop tools (xprop, xdotool, wmctrl)
// that scripts/setup.sh installs.
//
// The program under test runs in a child process of the test (the same
// test program, told the scenario to run, on the desktop's display with
// Qt's xcb platform); RunDesktopScenario starts it and gives its result.
//
// Every process started here (the server, the window manager, the child)
// ends with the test process, however that ends: killed by ctest's time-out
// too. They are started from the thread that runs the test.

#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

namespace kt::test {

// The window manager of a desktop.
enum class DesktopManager {
    Openbox,
    None,
    Killed,   // openbox killed once it managed: its marks stay on the root window
    Icewm,    // icewm, whose frames have a border of their own width
};

class DesktopSession {
public:
    explicit DesktopSession(DesktopManager manager = DesktopManager::Openbox);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Up with its window manager (as asked); otherwise problem() says what failed.
    bool ready() const { return m_problem.isEmpty(); }
    QString problem() const { return m_problem; }
    QString display() const { return m_display; }
    // The server's and the window manager's process ids (0 when not running).
    QList<qint64> processIds() const;

private:
    void start();
    void startManager(const QProcessEnvironment& env);
    void end();
    DesktopManager m_kind;
    QProcess m_server;
    QProcess m_manager;
    QString m_display;
    QString m_problem;
};

// Ties a process about to be started to this one, as the desktop's are: it
// ends when this process ends.
void EndsWithThisProcess(QProcess& process);

// ASAN_OPTIONS for a child that runs the program on an X server: those
// given (asan), with the suppressions of what AddressSanitizer reports of
// the X keyboard library, which is not ours (DesktopAsan.supp says which);
// "" when none are given (no sanitizer build).
QString DesktopAsanOptions(const QString& asan);

// Runs the scenario of that name (registered with RegisterDesktopScenario)
// in a child process on the desktop; true when it passed, with its output
// in *output.
bool RunDesktopScenario(const DesktopSession& desktop, const QString& name, QString* output);

// In the test: the scenario of that name run on a desktop of its own with
// that window manager; a desktop that does not come up, or a scenario that
// fails (its output told), fails the test.
void RunScenario(const char* name, DesktopManager manager = DesktopManager::Openbox);

// In the child: registers the scenarios with GoogleTest (call before
// RUN_ALL_TESTS); the test program of the parent knows none of them.
using DesktopScenario = std::function<void()>;
void RegisterDesktopScenario(const char* name, DesktopScenario scenario);
void RegisterDesktopScenarios();

// What the window manager says of a client window of this display.
struct WmWindow {
    bool managed = false;       // it has a WM_STATE
    bool iconic = false;        // WM_STATE Iconic
    bool hidden = false;        // _NET_WM_STATE_HIDDEN
    bool modal = false;         // _NET_WM_STATE_MODAL
    bool above = false;         // _NET_WM_STATE_ABOVE
    unsigned long long transientFor = 0;
};
WmWindow WmWindowOf(unsigned long long window);
unsigned long long WmActiveWindow();
// The window that has the X server's keyboard focus: the one the user's keys
// go to (0 where none has it).
unsigned long long InputFocusWindow();
// What the window manager lets the user do with a window
// (_NET_WM_ALLOWED_ACTIONS), the names without their "_NET_WM_ACTION_"
// prefix: "MOVE", "MAXIMIZE_HORZ", "MINIMIZE", ... Empty where none is told.
QStringList WmAllowedActions(unsigned long long window);
// What a client window tells any window manager: its size hints (a null
// size where it names none) and, from its Motif hints, whether it offers
// itself to be minimised and maximised.
struct ClientHints {
    QSize minSize;
    QSize maxSize;
    bool minimizable = true;
    bool maximizable = true;
};
ClientHints ClientHintsOf(unsigned long long window);
// Where a client window is on the screen, as the server has it.
QRect ScreenRectOf(unsigned long long window);
// Whether the window is mapped and viewable.
bool Viewable(unsigned long long window);
// What the screen shows in that area, read on a connection of its own to
// the X server, so that any thread may ask while the program's thread
// waits; a null image where it cannot be read.
QImage ScreenImage(const QRect& area);
// Whether a window manager runs: the root window names its check window,
// and that window names itself.
bool WindowManagerRuns();
// Where the frame that the window manager put around a client window is on
// the screen, as the window manager tells; the client area where no window
// manager runs; a null rectangle where one runs and has not framed the
// window (yet): not managed, or its frame not told.
QRect FrameRectOf(unsigned long long window);
// In the child: everything the server told the program up to now handled:
// a round trip on the program's connection brings in every event sent
// before it, and the program's event loop handles them (and what they post).
void HandleWhatTheServerTold();
// In the child: the window manager's process (0 where none runs), as the
// user's busy machine holds it back: stopped, then let go on.
qint64 DesktopManagerProcess();
// Through the window manager, as the user's title-bar button and taskbar do.
void WmIconify(unsigned long long window);
void WmActivate(unsigned long long window);
// Through the window manager, as a double click on a title bar or another
// client asks: the window maximised (a request the window manager may refuse).
void WmMaximize(unsigned long long window);
// Through the window manager, as a window's menu offers: the window kept
// above the others.
void WmKeepAbove(unsigned long long window);
// Through the window manager, as the user drags a window by its title bar:
// the window's client area to that place of the screen.
void WmMove(unsigned long long window, QPoint to);
// As a window manager tells a client window where it stands on the screen
// (a ConfigureNotify of its own making): at that place, whether it is
// there or not. Back once the server has passed it on.
void WmTellPlace(unsigned long long window, QRect place);
// The server's input focus put on a window, as a window manager puts it;
// back once the server has it there (the program hears of it later, when
// it reads its events).
void GiveFocus(unsigned long long window);
// What the user does at the keyboard and the mouse, through the server's
// test input: a key (an X key name: "Return", "Escape") to the window that
// has the focus; a click of the left button at a place of a window (in the
// window's own coordinates), the pointer moved there first. Back once the
// server has it (the program reads it later, with its other events).
void UserKey(const QString& key);
void UserClick(unsigned long long window, QPoint at);
// What a window manager sends a window when the user clicks the close
// button of its title bar (WM_DELETE_WINDOW), sent as it sends it, whether
// one runs or not; back once the server has passed it on.
void WmClose(unsigned long long window);
// Through the window manager, as the user clicks the close button of the
// window's title bar: the window manager asked to close it
// (_NET_CLOSE_WINDOW), which it does by sending the window its
// WM_DELETE_WINDOW.
void WmAskClose(unsigned long long window);
// A window put on top of every other by another client, as a program or a
// desktop tool may ask the server where no window manager keeps the order.
void RaiseOnTop(unsigned long long window);
// Through the window manager, as the user's pager or keyboard does: the
// desktop of that number (0 the first) shown, the others' windows put away.
void WmShowDesktop(int desktop);

// A window of another program on the desktop: made, named and shown on a
// connection of its own to the X server, and managed and focused by the
// window manager as any other; gone with the object.
class OtherProgramWindow {
public:
    OtherProgramWindow();
    ~OtherProgramWindow();
    OtherProgramWindow(const OtherProgramWindow&) = delete;
    OtherProgramWindow& operator=(const OtherProgramWindow&) = delete;
    unsigned long long id() const { return m_window; }

private:
    void* m_connection = nullptr;
    unsigned long long m_window = 0;
};

} // namespace kt::test
