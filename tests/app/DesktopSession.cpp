/*
 * Starts a virtual X server, with or without a window manager, for the desktop tests, and runs
 * each scenario in a child copy of this test binary on that display. RunScenario builds a
 * DesktopSession and, once it is ready, RunDesktopScenario starts the child with the scenario's
 * name and the manager's process id in its environment. In the child, RegisterDesktopScenarios
 * turns what RegisterDesktopScenario collected into googletest tests, so every registration must
 * come before it and it must run before the tests do. The helpers below then query and drive the
 * server through xprop, xwininfo, xdotool and wmctrl, or through their own xcb connections, all on
 * the DISPLAY of the process that calls them. Each child process is tied to this one by
 * EndsWithThisProcess.
 */
#include "tests/app/DesktopSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kt::test {
namespace {

// The child learns from this which scenario it runs; while it is empty, RegisterDesktopScenarios
// registers nothing, so a plain run of the binary never lists the scenarios as tests.
constexpr const char* kScenarioVariable = "KT_DESKTOP_SCENARIO";
// Hands the manager's process id to the child, where DesktopManagerProcess reads it back; it is 0
// when no manager process runs.
constexpr const char* kManagerVariable = "KT_DESKTOP_MANAGER_PID";
constexpr int kStartMs = 30000;   // for the server and the window manager to come up

// Runs a desktop tool on this process's display and gives its output.
QString Tool(const QString& program, const QStringList& args)
{
    QProcess p;
    EndsWithThisProcess(p);
    p.start(program, args);
    // Twenty seconds per tool; one that hangs is killed, and whatever it printed by then is still
    // returned, so callers see partial or empty text and find no match in it.
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
    }
    // Standard output only; standard error is dropped.
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Finds xprop's line for a WINDOW property: "_NET_ACTIVE_WINDOW(WINDOW): window id # 0x400007"
// gives 0x400007, that is 4194311. No such line gives 0, which every caller reads as no window.
unsigned long long WindowIdIn(const QString& text, const QString& property)
{
    const QRegularExpression re(QRegularExpression::escape(property) + QStringLiteral(R"(\(WINDOW\): window id # (0x[0-9a-fA-F]+))"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).toULongLong(nullptr, 16) : 0;
}

// A function-local static is built on first use, so a registration made at any time, even during
// static initialization, finds the vector ready.
std::vector<std::pair<QString, DesktopScenario>>& Scenarios()
{
    static std::vector<std::pair<QString, DesktopScenario>> scenarios;
    return scenarios;
}

// Wraps one scenario as a googletest test, so that RegisterTest's factory can make a fresh one
// each time the test runs.
class ScenarioTest : public ::testing::Test {
public:
    explicit ScenarioTest(DesktopScenario scenario) : m_scenario(std::move(scenario)) {}
    void TestBody() override { m_scenario(); }

private:
    DesktopScenario m_scenario;
};

} // namespace

void EndsWithThisProcess(QProcess& process)
{
    // The kernel kills the process when the thread that started it ends,
    // and so when this process ends, by whatever signal; one whose parent
    // had already gone before it asked ends at once.
    const pid_t parent = getpid();
    // The parent's pid is taken here, before the fork, because inside the modifier getpid would
    // give the child's own.
    process.setChildProcessModifier([parent] {
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
            _exit(127);
    });
}

DesktopSession::DesktopSession(DesktopManager manager) : m_kind(manager)
{
    start();
    if (ready())
        return;
    // Once more on a new server (and so another display) when the first did
    // not come up: what the desktop tests judge is the program, not the
    // start of a virtual server on a machine where other tests start theirs
    // at the same moment.
    const QString first = m_problem;
    // Stops the first try's processes, so the same QProcess members can start afresh.
    end();
    m_problem.clear();
    start();
    // Both reasons are kept, the first try's before the second's.
    if (!ready())
        m_problem = first + QStringLiteral("; again: ") + m_problem;
}

void DesktopSession::start()
{
    EndsWithThisProcess(m_server);
    EndsWithThisProcess(m_manager);
    // The server picks a free display and writes its number on its output;
    // it keeps what its clients left (the marks of a window manager that was
    // killed) when the last of them goes.
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!m_server.waitForStarted()) {
        m_problem = QStringLiteral("Xvfb could not be started (scripts/setup.sh installs it)");
        return;
    }
    QByteArray number;
    QElapsedTimer t;
    t.start();
    // Reads until the newline that ends the display number, for at most kStartMs, and stops early
    // if the server exits: output "3\n" gives the display ":3".
    while (!number.contains('\n') && t.elapsed() < kStartMs && m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(100);
        number += m_server.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        m_problem = QStringLiteral("Xvfb named no display: ") + QString::fromUtf8(m_server.readAllStandardError());
        return;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

    // The manager gets this process's environment with DISPLAY pointed at the new server; this
    // process's own DISPLAY is left as it was.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    if (m_kind != DesktopManager::None)
        startManager(env);
}

void DesktopSession::startManager(const QProcessEnvironment& env)
{
    // Icewm runs icewm with no arguments; every other kind that gets here, Killed included, runs
    // openbox without session management.
    const QString name = m_kind == DesktopManager::Icewm ? QStringLiteral("icewm") : QStringLiteral("openbox");
    m_manager.setProcessEnvironment(env);
    m_manager.start(name, m_kind == DesktopManager::Icewm ? QStringList() : QStringList{QStringLiteral("--sm-disable")});
    if (!m_manager.waitForStarted()) {
        m_problem = name + QStringLiteral(" could not be started (scripts/setup.sh installs it)");
        return;
    }
    // Managing once it has named itself on the root window.
    const auto xprop = [&env](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xprop"), args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const QStringList rootCheck = {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")};
    QElapsedTimer t;
    t.start();
    unsigned long long check = 0;
    // Polls every 50 ms until the root window names a check window, the manager exits or kStartMs
    // passes; the assignment inside the condition keeps the id for the checks below.
    while (t.elapsed() < kStartMs && !(check = WindowIdIn(xprop(rootCheck), QStringLiteral("_NET_SUPPORTING_WM_CHECK")))) {
        if (m_manager.state() != QProcess::Running)
            break;
        QThread::msleep(50);
    }
    if (!check) {
        m_problem = name + QStringLiteral(" did not come up on ") + m_display + QStringLiteral(": ")
                    + QString::fromUtf8(m_manager.readAllStandardError());
        return;
    }
    // Every kind but Killed is done here: its manager is up and stays.
    if (m_kind != DesktopManager::Killed)
        return;
    // Killed: its check window goes with its connection; what it wrote on
    // the root window stays.
    m_manager.kill();
    // Waiting for the exit first, so that the polling below only starts on a manager that is
    // really gone.
    m_manager.waitForFinished();
    // The check window names itself in the same property; once it has gone with the dead manager's
    // connection, this query no longer gives its id.
    const QStringList ownCheck = {QStringLiteral("-id"), QString::number(check), QStringLiteral("_NET_SUPPORTING_WM_CHECK")};
    t.restart();
    while (t.elapsed() < kStartMs && WindowIdIn(xprop(ownCheck), QStringLiteral("_NET_SUPPORTING_WM_CHECK")) == check)
        QThread::msleep(50);
    // The session is usable only when the root still names the old check window while that window
    // no longer names itself, the stale mark that -noreset keeps.
    if (WindowIdIn(xprop(rootCheck), QStringLiteral("_NET_SUPPORTING_WM_CHECK")) != check
        || WindowIdIn(xprop(ownCheck), QStringLiteral("_NET_SUPPORTING_WM_CHECK")) == check)
        m_problem = QStringLiteral("openbox killed on ") + m_display + QStringLiteral(" did not leave its marks alone");
}

DesktopSession::~DesktopSession()
{
    end();
}

void DesktopSession::end()
{
    // The manager first, then the server it is a client of. Processes that never started or have
    // already ended are skipped, so calling end again, as the destructor does after the
    // constructor's retry, does nothing more.
    for (QProcess* p : {&m_manager, &m_server}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        // SIGTERM and five seconds to go, then SIGKILL.
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished();
        }
    }
}

QList<qint64> DesktopSession::processIds() const
{
    // Server first, manager second; RunDesktopScenario reads index 1 for the manager.
    return {m_server.processId(), m_manager.processId()};
}

// Adds the suppressions file only to options that are already set: "detect_leaks=1" becomes
// "detect_leaks=1:suppressions=<source dir>/tests/app/DesktopAsan.supp". Empty input gives an
// empty result, and then the caller leaves ASAN_OPTIONS as it is.
QString DesktopAsanOptions(const QString& asan)
{
    return asan.isEmpty() ? QString()
                          : asan + QStringLiteral(":suppressions=" KT_SOURCE_DIR "/tests/app/DesktopAsan.supp");
}

// Runs this same binary, filtered to the one scenario, on the session's display with Qt's xcb
// platform, with its standard output and standard error merged into one stream for the failure
// message.
bool RunDesktopScenario(const DesktopSession& desktop, const QString& name, QString* output)
{
    QProcess child;
    EndsWithThisProcess(child);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), desktop.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(kScenarioVariable), name);
    // value(1) gives 0 when the list has no second entry.
    env.insert(QString::fromLatin1(kManagerVariable), QString::number(desktop.processIds().value(1)));
    if (const QString asan = DesktopAsanOptions(env.value(QStringLiteral("ASAN_OPTIONS"))); !asan.isEmpty())
        env.insert(QStringLiteral("ASAN_OPTIONS"), asan);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DesktopScenario.") + name});
    // Generous: a busy machine may be slow, never wrong.
    const bool ended = child.waitForStarted() && child.waitForFinished(250000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    *output = QString::fromUtf8(child.readAll());
    // Passing takes a normal exit with code 0 and googletest's line saying one test passed; a
    // filter that matched nothing also exits 0 but prints "0 tests".
    return ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
           && output->contains(QStringLiteral("[  PASSED  ] 1 test"));
}

void RunScenario(const char* name, DesktopManager manager)
{
    const DesktopSession desktop(manager);
    // Without a desktop the test stops here, with the reason from both tries.
    ASSERT_TRUE(desktop.ready()) << desktop.problem().toStdString();
    QString output;
    EXPECT_TRUE(RunDesktopScenario(desktop, QString::fromLatin1(name), &output)) << output.toStdString();
}

void RegisterDesktopScenario(const char* name, DesktopScenario scenario)
{
    Scenarios().emplace_back(QString::fromLatin1(name), std::move(scenario));
}

// Registers each scenario as DesktopScenario.<name>, the form that the child's --gtest_filter
// selects; this must happen before googletest runs the tests.
void RegisterDesktopScenarios()
{
    if (qEnvironmentVariableIsEmpty(kScenarioVariable))
        return;
    for (const auto& [name, scenario] : Scenarios()) {
        // A copy captured by the factory, so each test it makes has its own scenario whatever
        // later becomes of the vector.
        const DesktopScenario run = scenario;
        ::testing::RegisterTest("DesktopScenario", name.toStdString().c_str(), nullptr, nullptr, __FILE__, __LINE__,
                                [run]() -> ::testing::Test* { return new ScenarioTest(run); });
    }
}

WmWindow WmWindowOf(unsigned long long window)
{
    const QString text = Tool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window),
                                                        QStringLiteral("WM_STATE"), QStringLiteral("_NET_WM_STATE"),
                                                        QStringLiteral("WM_TRANSIENT_FOR")});
    WmWindow w;
    // Managed when xprop shows a window state line at all; iconic only when that state is Iconic.
    // The other flags are the _NET_WM_STATE atoms.
    w.managed = text.contains(QStringLiteral("window state:"));
    w.iconic = text.contains(QStringLiteral("window state: Iconic"));
    w.hidden = text.contains(QStringLiteral("_NET_WM_STATE_HIDDEN"));
    w.modal = text.contains(QStringLiteral("_NET_WM_STATE_MODAL"));
    w.above = text.contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
    w.transientFor = WindowIdIn(text, QStringLiteral("WM_TRANSIENT_FOR"));
    return w;
}

// 0 when no manager publishes an active window.
unsigned long long WmActiveWindow()
{
    return WindowIdIn(Tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}),
                      QStringLiteral("_NET_ACTIVE_WINDOW"));
}

// Uses a connection of its own on DISPLAY. PointerRoot counts as 0, the same as no focus, and so
// does a connection that failed.
unsigned long long InputFocusWindow()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    unsigned long long focus = 0;
    if (!xcb_connection_has_error(c)) {
        if (xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)) {
            if (reply->focus != XCB_INPUT_FOCUS_POINTER_ROOT)
                focus = reply->focus;
            std::free(reply);
        }
    }
    xcb_disconnect(c);
    return focus;
}

QStringList WmAllowedActions(unsigned long long window)
{
    const QString text = Tool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window),
                                                        QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
    QStringList actions;
    // "_NET_WM_ACTION_MINIMIZE" gives "MINIMIZE".
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral(R"(_NET_WM_ACTION_([A-Z_]+))")).globalMatch(text);
    while (it.hasNext())
        actions << it.next().captured(1);
    return actions;
}

ClientHints ClientHintsOf(unsigned long long window)
{
    const QString text = Tool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window),
                                                        QStringLiteral("WM_NORMAL_HINTS"), QStringLiteral("_MOTIF_WM_HINTS")});
    ClientHints hints;
    // "program specified minimum size: 400 by 300" gives QSize(400, 300); a missing line gives an
    // invalid QSize.
    const auto size = [&text](const char* which) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("program specified %1 size: ([0-9]+) by ([0-9]+)")
                                                                 .arg(QLatin1String(which))).match(text);
        return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
    };
    hints.minSize = size("minimum");
    hints.maxSize = size("maximum");
    // flags, functions, decorations, input mode, status; functions count
    // only where flag 1 says so, and bit 0 (all) turns the others' sense round.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral(
        R"(_MOTIF_WM_HINTS\([^)]*\) = (0x[0-9a-f]+|[0-9]+), (0x[0-9a-f]+|[0-9]+))")).match(text);
    if (m.hasMatch()) {
        // Base 0 reads both the hex and the decimal forms that the pattern accepts.
        const auto number = [](const QString& t) { return t.toUInt(nullptr, 0); };
        const unsigned flags = number(m.captured(1));
        const unsigned functions = number(m.captured(2));
        // With the flag set and functions 0x9 (all, plus bit 8), minimizable is false and
        // maximizable is true; without the flag, both keep ClientHints' defaults.
        if (flags & 1) {
            const bool all = functions & 1;
            hints.minimizable = bool(functions & 8) != all;
            hints.maximizable = bool(functions & 16) != all;
        }
    }
    return hints;
}

QRect ScreenRectOf(unsigned long long window)
{
    // The client area in root coordinates; a field that is missing reads as 0, so a failed query
    // gives an empty rectangle at 0,0.
    const QString text = Tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    const auto value = [&text](const char* name) {
        const QRegularExpression re(QLatin1String(name) + QStringLiteral(R"(:\s*(-?[0-9]+))"));
        return re.match(text).captured(1).toInt();
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
}

bool Viewable(unsigned long long window)
{
    // X counts a window as viewable only when it and all its ancestors are mapped.
    return Tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)})
        .contains(QStringLiteral("Map State: IsViewable"));
}

QImage ScreenImage(const QRect& area)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    QImage image;
    // The first screen's root, so the image holds whatever is drawn there, other programs' windows
    // included.
    const xcb_screen_t* screen = xcb_connection_has_error(c) ? nullptr : xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // The desktop's server: depth 24 in 32-bit pixels, the low byte first,
    // as QImage keeps RGB32 on this machine.
    xcb_get_image_reply_t* pixels =
        screen && screen->root_depth == 24 && !area.isEmpty()
            ? xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(area.x()),
                                                   int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u),
                                  nullptr)
            : nullptr;
    // A reply is used only when it has exactly width×height×4 bytes (100×50 needs 20000); copy()
    // lets the image outlive the reply freed below. Anything else gives a null image.
    if (pixels && xcb_get_image_data_length(pixels) == area.width() * area.height() * 4)
        image = QImage(xcb_get_image_data(pixels), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32).copy();
    std::free(pixels);
    xcb_disconnect(c);
    return image;
}

bool WindowManagerRuns()
{
    const QString property = QStringLiteral("_NET_SUPPORTING_WM_CHECK");
    const unsigned long long check = WindowIdIn(Tool(QStringLiteral("xprop"), {QStringLiteral("-root"), property}), property);
    // A manager runs when the root's check window names itself. After a killed manager the root
    // still names a window that no longer answers, so the answer is false.
    return check && WindowIdIn(Tool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(check), property}),
                               property) == check;
}

QRect FrameRectOf(unsigned long long window)
{
    const QString text = Tool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window),
                                                        QStringLiteral("WM_STATE"), QStringLiteral("_NET_FRAME_EXTENTS")});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral(
        R"(_NET_FRAME_EXTENTS\(CARDINAL\) = ([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+))")).match(text);
    // Without extents or a window state: an empty rectangle when a manager runs but has not framed
    // the window, and the bare client area when there is no manager.
    if (!m.hasMatch() || !text.contains(QStringLiteral("window state:")))
        return WindowManagerRuns() ? QRect() : ScreenRectOf(window);
    const auto extent = [&m](int i) { return m.captured(i).toInt(); };
    // The extents come as left, right, top, bottom, and QMargins takes left, top, right, bottom,
    // hence 1, 3, 2, 4. Extents 1, 1, 20, 4 around a 300×200 client at 10,30 give 302×224 at 9,10.
    return ScreenRectOf(window).marginsAdded(QMargins(extent(1), extent(3), extent(2), extent(4)));
}

void HandleWhatTheServerTold()
{
    // A round trip on Qt's own connection: once the focus reply is in, every event the server
    // queued before it has arrived, and the two passes of processEvents deliver them. Without an
    // X11 application it only processes events.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (c)
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    for (int i = 0; i < 2; ++i)
        QCoreApplication::processEvents();
}

qint64 DesktopManagerProcess()
{
    // 0 when the variable is unset or not a number.
    return qEnvironmentVariableIntValue(kManagerVariable);
}

void WmIconify(unsigned long long window)
{
    Tool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(window)});
}

void WmActivate(unsigned long long window)
{
    Tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-a"), QString::number(window)});
}

void WmMaximize(unsigned long long window)
{
    Tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), QString::number(window), QStringLiteral("-b"),
                                    QStringLiteral("add,maximized_vert,maximized_horz")});
}

void WmKeepAbove(unsigned long long window)
{
    Tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), QString::number(window), QStringLiteral("-b"),
                                    QStringLiteral("add,above")});
}

void WmMove(unsigned long long window, QPoint to)
{
    // Gravity 0: the window's own, which for the program's windows places
    // the client area, not the frame.
    Tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), QString::number(window), QStringLiteral("-e"),
                                    QStringLiteral("0,%1,%2,-1,-1").arg(to.x()).arg(to.y())});
}

// Sends a synthetic ConfigureNotify straight to the window, the way a manager tells a client where
// it now is; the window itself does not move. The focus round trip makes sure the server has taken
// the event before the connection closes.
void WmTellPlace(unsigned long long window, QRect place)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(c)) {
        xcb_configure_notify_event_t told{};
        told.response_type = XCB_CONFIGURE_NOTIFY;
        told.event = told.window = static_cast<xcb_window_t>(window);
        told.x = static_cast<int16_t>(place.x());
        told.y = static_cast<int16_t>(place.y());
        told.width = static_cast<uint16_t>(place.width());
        told.height = static_cast<uint16_t>(place.height());
        xcb_send_event(c, false, told.window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&told));
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    xcb_disconnect(c);
}

void GiveFocus(unsigned long long window)
{
    // --sync waits until the focus has moved.
    Tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
}

void UserKey(const QString& key)
{
    Tool(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
}

void UserClick(unsigned long long window, QPoint at)
{
    // at is relative to the window; --sync waits for the pointer to get there before the click.
    Tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"),
                                     QString::number(window), QString::number(at.x()), QString::number(at.y()),
                                     QStringLiteral("click"), QStringLiteral("1")});
}

namespace {

xcb_atom_t AtomNamed(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, false, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    // XCB_ATOM_NONE when the server gives no reply.
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

// Sends WM_DELETE_WINDOW straight to the client, with no manager in between; an empty event mask
// delivers it to the client that created the window.
void WmClose(unsigned long long window)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(c)) {
        xcb_client_message_event_t close{};
        close.response_type = XCB_CLIENT_MESSAGE;
        close.format = 32;
        close.window = static_cast<xcb_window_t>(window);
        close.type = AtomNamed(c, "WM_PROTOCOLS");
        close.data.data32[0] = AtomNamed(c, "WM_DELETE_WINDOW");
        close.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, false, close.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    xcb_disconnect(c);
}

void WmAskClose(unsigned long long window)
{
    // Asks the manager to close the window, so the manager's own handling of the request is part
    // of the run.
    Tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), QString::number(window)});
}

void RaiseOnTop(unsigned long long window)
{
    Tool(QStringLiteral("xdotool"), {QStringLiteral("windowraise"), QString::number(window)});
}

void WmShowDesktop(int desktop)
{
    // Switches to the workspace with this number.
    Tool(QStringLiteral("wmctrl"), {QStringLiteral("-s"), QString::number(desktop)});
}

// A 300×200 white window at 600,500, named "Another program", on a connection of its own, so that
// it stands for another client of the server.
OtherProgramWindow::OtherProgramWindow()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    m_connection = c;
    if (xcb_connection_has_error(c))
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t background = screen->white_pixel;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 600, 500, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &background);
    const char name[] = "Another program";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof name - 1, name);
    xcb_map_window(c, window);
    // A round trip, so the window has been mapped on the server by the time the constructor
    // returns.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    m_window = window;
}

OtherProgramWindow::~OtherProgramWindow()
{
    // Closing the connection also destroys its window, so the window stays up only as long as the
    // object lives.
    xcb_disconnect(static_cast<xcb_connection_t*>(m_connection));
}

} // namespace kt::test
