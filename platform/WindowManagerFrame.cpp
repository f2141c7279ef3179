#include "platform/WindowManagerFrame.h"

#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace kt {
namespace {

// How long an opening waits for the window manager's answer: a window
// manager that runs answers within a millisecond or two; one held back
// (stopped, or starved on a busy machine) answers later, and its answer is
// heard then (LateFrames). The window's looks are spaced out, each twice as
// far from the ask as the one before.
constexpr int kAnswerMs = 30;
constexpr int kFirstLookMs = 1;

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

xcb_atom_t Atom(xcb_connection_t* c, const QByteArray& name)
{
    const ReplyPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, false, name.size(), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A property of 32-bit values of a window, as many as it holds up to `count`.
ReplyPtr<xcb_get_property_reply_t> Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                            xcb_atom_t type, uint32_t count)
{
    ReplyPtr<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, false, window, name, type, 0, count), nullptr));
    if (!reply || reply->type != type || reply->format != 32)
        return nullptr;
    return reply;
}

// The window that a window's _NET_SUPPORTING_WM_CHECK names; none when it
// names none or the window is gone.
xcb_window_t CheckWindowOf(xcb_connection_t* c, xcb_window_t window, xcb_atom_t check)
{
    const ReplyPtr<xcb_get_property_reply_t> named = Property(c, window, check, XCB_ATOM_WINDOW, 1);
    if (!named || xcb_get_property_value_length(named.get()) != 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(named.get()));
}

// Whether a window manager runs: the root window names its check window,
// and that window names itself. A window manager that was killed leaves
// its marks on the root window, and its check window is gone with it.
bool WindowManagerRuns(xcb_connection_t* c, xcb_window_t root)
{
    const xcb_atom_t check = Atom(c, QByteArrayLiteral("_NET_SUPPORTING_WM_CHECK"));
    if (check == XCB_ATOM_NONE)
        return false;
    const xcb_window_t named = CheckWindowOf(c, root, check);
    return named != XCB_WINDOW_NONE && CheckWindowOf(c, named, check) == named;
}

// Whether the window manager says that it answers the question (a window
// manager lists what it offers on the root window).
bool Offered(xcb_connection_t* c, xcb_window_t root, xcb_atom_t request)
{
    const ReplyPtr<xcb_get_property_reply_t> supported =
        Property(c, root, Atom(c, QByteArrayLiteral("_NET_SUPPORTED")), XCB_ATOM_ATOM, 4096);
    if (!supported)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(supported.get()));
    for (int i = 0; i < xcb_get_property_value_length(supported.get()) / 4; ++i)
        if (atoms[i] == request)
            return true;
    return false;
}

// The frame told on a window, when one is.
std::optional<QMargins> ToldFrame(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents)
{
    // Left, right, top, bottom.
    const ReplyPtr<xcb_get_property_reply_t> frame = Property(c, window, extents, XCB_ATOM_CARDINAL, 4);
    if (!frame || xcb_get_property_value_length(frame.get()) != 16)
        return std::nullopt;
    const auto* side = static_cast<const uint32_t*>(xcb_get_property_value(frame.get()));
    return QMargins(int(side[0]), int(side[2]), int(side[1]), int(side[3]));
}

// Hears the frames that window managers tell after the ask has given up:
// the window manager sets the frame on the window, and the server tells the
// program (Qt hears every property change of its windows).
class LateFrames : public QAbstractNativeEventFilter {
public:
    static LateFrames& Instance()
    {
        static LateFrames* frames = [] {
            auto* f = new LateFrames;
            QCoreApplication::instance()->installNativeEventFilter(f);
            return f;
        }();
        return *frames;
    }

    void Watch(const QWindow& window, xcb_connection_t* c, xcb_atom_t extents,
               std::function<void(const QMargins&)> told)
    {
        Forget(&window);
        m_connection = c;
        m_extents = extents;
        m_waiting.push_back({const_cast<QWindow*>(&window), static_cast<xcb_window_t>(window.winId()), std::move(told)});
    }

    void Forget(const QWindow* window)
    {
        std::erase_if(m_waiting, [window](const Waiting& w) { return !w.window || w.window == window; });
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (m_waiting.empty() || type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
        if (change->atom != m_extents || change->state != XCB_PROPERTY_NEW_VALUE)
            return false;
        const auto it = std::find_if(m_waiting.begin(), m_waiting.end(), [change](const Waiting& w) {
            return w.window && w.window->handle() && w.id == change->window
                   && static_cast<xcb_window_t>(w.window->winId()) == w.id;
        });
        if (it == m_waiting.end())
            return false;
        const std::optional<QMargins> frame = ToldFrame(m_connection, change->window, m_extents);
        if (!frame)
            return false;
        const Waiting told = std::move(*it);
        m_waiting.erase(it);
        // Called from the event loop, not from within the reading of events.
        QMetaObject::invokeMethod(
            told.window.data(), [told, frame] { told.told(*frame); }, Qt::QueuedConnection);
        return false;
    }

private:
    struct Waiting {
        QPointer<QWindow> window;
        xcb_window_t id = XCB_WINDOW_NONE;
        std::function<void(const QMargins&)> told;
    };
    std::vector<Waiting> m_waiting;
    xcb_connection_t* m_connection = nullptr;
    xcb_atom_t m_extents = XCB_ATOM_NONE;
};

} // namespace

AskedFrame AskWindowManagerFrame(const QWindow& window, std::function<void(const QMargins&)> toldLater)
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || !window.handle())
        return {};
    if (toldLater)
        LateFrames::Instance().Forget(&window);
    const auto id = static_cast<xcb_window_t>(window.winId());
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    if (!geometry)
        return {};
    if (!WindowManagerRuns(c, geometry->root))
        return {AskedFrame::NoWindowManager, QMargins()};
    const xcb_atom_t request = Atom(c, QByteArrayLiteral("_NET_REQUEST_FRAME_EXTENTS"));
    const xcb_atom_t extents = Atom(c, QByteArrayLiteral("_NET_FRAME_EXTENTS"));
    if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE)
        return {};
    // A window manager that does not answer the question tells the frame on
    // the window once it has framed it, if it tells it at all.
    const auto watch = [&] {
        if (toldLater)
            LateFrames::Instance().Watch(window, c, extents, std::move(toldLater));
    };
    if (!Offered(c, geometry->root, request)) {
        watch();
        return {};
    }
    // The answer is the frame told on the window itself: what an earlier
    // frame left there goes first.
    xcb_delete_property(c, id, extents);
    xcb_client_message_event_t ask{};
    ask.response_type = XCB_CLIENT_MESSAGE;
    ask.format = 32;
    ask.window = id;
    ask.type = request;
    xcb_send_event(c, false, geometry->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&ask));
    xcb_flush(c);
    QElapsedTimer waited;
    waited.start();
    for (qint64 look = kFirstLookMs;; look *= 2) {
        const qint64 left = std::min<qint64>(look, kAnswerMs) - waited.elapsed();
        if (left > 0)
            QThread::msleep(static_cast<unsigned long>(left));
        if (const std::optional<QMargins> frame = ToldFrame(c, id, extents))
            return {AskedFrame::Told, *frame};
        if (waited.elapsed() >= kAnswerMs)
            break;
    }
    // Late: the answer, or the frame once the window is framed, comes as a
    // change of the window's property, after this.
    watch();
    return {};
}

WindowPlacesFromServer::WindowPlacesFromServer()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

WindowPlacesFromServer::~WindowPlacesFromServer()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool WindowPlacesFromServer::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    if (type != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // Sent by a client (the window manager), not by the server.
    if (event->response_type != (XCB_CONFIGURE_NOTIFY | 0x80))
        return false;
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    auto* told = reinterpret_cast<xcb_configure_notify_event_t*>(event);
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, told->window), nullptr));
    if (!geometry)
        return false;
    const ReplyPtr<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, told->window, geometry->root, 0, 0), nullptr));
    if (!at || !at->same_screen)
        return false;
    // Qt reads the place from the event, after this.
    told->x = at->dst_x;
    told->y = at->dst_y;
    return false;
}

} // namespace kt
