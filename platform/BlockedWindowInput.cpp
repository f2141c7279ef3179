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

// A move of the focus from one window to another: not the pseudo moves
// that a keyboard grab's start and end tell, nor one within a window or
// to the pointer's window.
bool FocusMoved(const xcb_focus_in_event_t& focus)
{
    return focus.mode != XCB_NOTIFY_MODE_GRAB && focus.mode != XCB_NOTIFY_MODE_UNGRAB
           && focus.detail != XCB_NOTIFY_DETAIL_INFERIOR && focus.detail <= XCB_NOTIFY_DETAIL_NONLINEAR_VIRTUAL;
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

BlockedWindowInput::BlockedWindowInput(std::function<void(QWindow&, BlockedInput)> told)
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
    m_netWmState = Atom(c, "_NET_WM_STATE");
}

std::uint32_t BlockedWindowInput::windowBroughtBack(const void* event, std::uint8_t type)
{
    switch (type) {
    case XCB_UNMAP_NOTIFY: {
        const auto* unmap = static_cast<const xcb_unmap_notify_event_t*>(event);
        if (unmap->event != unmap->window)
            break;
        m_away[unmap->window] = false;
        if (unmap->window == m_focused || unmap->window == m_focusLeft)
            m_focusLeftWithItsWindow = true;
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        // Minimised and restored, a window's _NET_WM_STATE changes (EWMH:
        // _NET_WM_STATE_HIDDEN); shown again with its desktop, it does not.
        const auto* property = static_cast<const xcb_property_notify_event_t*>(event);
        if (m_netWmState != XCB_ATOM_NONE && property->atom == m_netWmState)
            if (const auto away = m_away.find(property->window); away != m_away.end())
                away->second = true;
        break;
    }
    case XCB_MAP_NOTIFY: {
        const auto* map = static_cast<const xcb_map_notify_event_t*>(event);
        const auto away = m_away.find(map->window);
        if (map->event != map->window || away == m_away.end())
            break;
        const bool restored = away->second;
        m_away.erase(away);
        if (restored)
            return map->window;
        break;
    }
    case XCB_DESTROY_NOTIFY:
        m_away.erase(static_cast<const xcb_destroy_notify_event_t*>(event)->window);
        break;
    case XCB_FOCUS_OUT: {
        const auto* focus = static_cast<const xcb_focus_out_event_t*>(event);
        if (!FocusMoved(*focus))
            break;
        m_focusLeft = focus->event;
        if (focus->event == m_focused)
            m_focused = 0;
        if (m_away.count(focus->event))
            m_focusLeftWithItsWindow = true;
        break;
    }
    case XCB_FOCUS_IN: {
        // The window manager's activation of the window, unless it hands
        // on the focus of a window that has just left the screen.
        const auto* focus = static_cast<const xcb_focus_in_event_t*>(event);
        if (!FocusMoved(*focus))
            break;
        const bool handedOn = m_focusLeftWithItsWindow;
        m_focused = focus->event;
        m_focusLeft = 0;
        m_focusLeftWithItsWindow = false;
        if (!handedOn)
            return focus->event;
        break;
    }
    default:
        break;
    }
    return XCB_WINDOW_NONE;
}

bool BlockedWindowInput::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    if (type != "xcb_generic_event_t" || !m_told)
        return false;
    if (!m_named)
        learnNames();
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t kind = event->response_type & 0x7f;
    // Followed whether a modal window stands or not: a window may leave the
    // screen before a modal window comes, and come back under it.
    std::uint32_t window = windowBroughtBack(message, kind);
    BlockedInput what = BlockedInput::BroughtBack;
    if (QGuiApplication::modalWindow() == nullptr)
        return false;
    switch (kind) {
    case XCB_BUTTON_PRESS:
        window = reinterpret_cast<const xcb_button_press_event_t*>(event)->event;
        what = BlockedInput::Press;
        break;
    case XCB_GE_GENERIC: {
        const auto* device = static_cast<const InputDeviceEventHead*>(message);
        if (m_inputExtension != 0 && device->extension == m_inputExtension && device->event_type == kInputButtonPress) {
            window = device->event;
            what = BlockedInput::Press;
        }
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        // The window manager's close: WM_DELETE_WINDOW (ICCCM 4.2.8.1).
        const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (m_protocols != XCB_ATOM_NONE && client->type == m_protocols && client->format == 32
            && client->data.data32[0] == m_deleteWindow) {
            window = client->window;
            what = BlockedInput::Close;
        }
        break;
    }
    default:
        break;
    }
    if (window == XCB_WINDOW_NONE)
        return false;
    if (QWindow* w = WindowOf(window); w && BlockedByModalWindow(*w))
        m_told(*w, what);
    return false;
}

} // namespace kt
