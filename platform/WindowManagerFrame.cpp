#include "platform/WindowManagerFrame.h"

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace kt {
namespace {

constexpr int kAnswerMs = 500;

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

} // namespace

std::optional<QMargins> AskWindowManagerFrame(const QWindow& window)
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || !window.handle())
        return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    const xcb_atom_t request = Atom(c, QByteArrayLiteral("_NET_REQUEST_FRAME_EXTENTS"));
    const xcb_atom_t extents = Atom(c, QByteArrayLiteral("_NET_FRAME_EXTENTS"));
    if (!geometry || request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE || !Offered(c, geometry->root, request))
        return std::nullopt;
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
    do {
        // Left, right, top, bottom.
        const ReplyPtr<xcb_get_property_reply_t> frame = Property(c, id, extents, XCB_ATOM_CARDINAL, 4);
        if (frame && xcb_get_property_value_length(frame.get()) == 16) {
            const auto* side = static_cast<const uint32_t*>(xcb_get_property_value(frame.get()));
            return QMargins(int(side[0]), int(side[2]), int(side[1]), int(side[3]));
        }
        QThread::msleep(1);
    } while (waited.elapsed() < kAnswerMs);
    return std::nullopt;
}

} // namespace kt
