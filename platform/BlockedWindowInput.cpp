#include "platform/BlockedWindowInput.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace kt {
namespace {

// The head of an XInput 2 device event, as the X connection hands it on
// (the layout of xcb's xinput.h, whose header is not needed for these
// fields): Qt takes the mouse through XInput 2 where the server offers it,
// and the server then sends no core button events.
struct InputDeviceEventHead {
    std::uint8_t response_type;
    std::uint8_t extension;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint16_t event_type;
    std::uint16_t deviceid;
    std::uint32_t time;
    std::uint32_t detail;
    std::uint32_t root;
    std::uint32_t event;
    std::uint32_t child;
};
static_assert(sizeof(InputDeviceEventHead) == 32);
constexpr std::uint16_t kInputButtonPress = 4;   // XI_ButtonPress

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

xcb_connection_t* Connection()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

std::uint32_t Atom(xcb_connection_t* c, const char* name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, true, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
}

// The program's top-level window of that X window; none for another's.
QWindow* WindowOf(std::uint32_t id)
{
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->handle() && w->winId() == id)
            return w;
    return nullptr;
}

} // namespace

bool BlockedByModalWindow(const QWindow& window)
{
    const QWindow* modal = QGuiApplication::modalWindow();
    if (!modal || modal == &window || window.type() == Qt::Popup || window.type() == Qt::ToolTip)
        return false;
    if (modal->modality() == Qt::WindowModal)
        return window.isAncestorOf(modal, QWindow::IncludeTransients);
    return !modal->isAncestorOf(&window, QWindow::IncludeTransients);
}

BlockedWindowInput::BlockedWindowInput(std::function<void(QWindow&)> told)
    : m_told(std::move(told))
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

BlockedWindowInput::~BlockedWindowInput()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

void BlockedWindowInput::learnNames()
{
    m_named = true;
    xcb_connection_t* c = Connection();
    if (!c)
        return;
    const char input[] = "XInputExtension";
    const std::unique_ptr<xcb_query_extension_reply_t, FreeReply> extension(
        xcb_query_extension_reply(c, xcb_query_extension(c, sizeof input - 1, input), nullptr));
    if (extension && extension->present)
        m_inputExtension = extension->major_opcode;
    m_protocols = Atom(c, "WM_PROTOCOLS");
    m_deleteWindow = Atom(c, "WM_DELETE_WINDOW");
}

bool BlockedWindowInput::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    if (type != "xcb_generic_event_t" || !m_told || QGuiApplication::modalWindow() == nullptr)
        return false;
    if (!m_named)
        learnNames();
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    std::uint32_t window = XCB_WINDOW_NONE;
    switch (event->response_type & 0x7f) {
    case XCB_BUTTON_PRESS:
        window = reinterpret_cast<const xcb_button_press_event_t*>(event)->event;
        break;
    case XCB_GE_GENERIC: {
        const auto* device = static_cast<const InputDeviceEventHead*>(message);
        if (m_inputExtension != 0 && device->extension == m_inputExtension && device->event_type == kInputButtonPress)
            window = device->event;
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        // The window manager's close: WM_DELETE_WINDOW (ICCCM 4.2.8.1).
        const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (m_protocols != XCB_ATOM_NONE && client->type == m_protocols && client->format == 32
            && client->data.data32[0] == m_deleteWindow)
            window = client->window;
        break;
    }
    case XCB_MAP_NOTIFY: {
        // The window back on the screen (restored from the task bar, say):
        // the window manager may give it the focus, which Qt hands on to
        // the modal window, which cannot take it while minimised.
        const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        if (map->event == map->window)
            window = map->window;
        break;
    }
    default:
        break;
    }
    if (window == XCB_WINDOW_NONE)
        return false;
    if (QWindow* w = WindowOf(window); w && BlockedByModalWindow(*w))
        m_told(*w);
    return false;
}

} // namespace kt
