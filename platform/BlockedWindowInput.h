#pragma once
// Qt drops a press of a mouse button on a window that one of the program's
// modal windows blocks, and refuses the window manager's close of such a
// window (the close button of its title bar), without a word; and such a
// window that the user brings back (restored from the task bar) or
// activates (its task bar button while it is on the screen) takes the
// focus the window manager gives it, and no key: where the window that
// blocks it is minimised, or stands behind another, the program seems to
// take nothing at all. While a BlockedWindowInput lasts, each such press,
// close, restore or activation that reaches the program through X is told
// first, with the window it came to, before Qt handles it. A window back
// on the screen that the user did not bring back (its desktop shown again)
// is not told, nor is the focus that a window manager hands on to another
// window as the window that had it leaves the screen (minimised): neither
// is the user's asking, and the run's window brought forward would take
// the focus from wherever the user had put it.

#include <QtCore/QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>
#include <unordered_map>

class QWindow;

namespace kt {

// Whether a modal window of the program blocks the input of this window, as
// Qt reckons it: the modal window on top blocks every window but itself and
// the windows that belong to it (an application-modal one), or the windows
// it belongs to (a window-modal one).
bool BlockedByModalWindow(const QWindow& window);

// What came to a window that a modal window blocks.
enum class BlockedInput {
    Press,         // a press of a mouse button
    Close,         // the window manager's close (WM_DELETE_WINDOW)
    BroughtBack,   // a restore or activation the user asked of it
};

class BlockedWindowInput : public QAbstractNativeEventFilter {
public:
    explicit BlockedWindowInput(std::function<void(QWindow&, BlockedInput)> told);
    ~BlockedWindowInput() override;
    BlockedWindowInput(const BlockedWindowInput&) = delete;
    BlockedWindowInput& operator=(const BlockedWindowInput&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    // What the X connection calls the names it needs, asked once.
    void learnNames();

    // What the events say of the windows' comings and goings and of the
    // focus, in the order the server sent them (a busy program reads them
    // late, when the states they tell of may have passed): the window, when
    // it is one the user brought back or activated.
    std::uint32_t windowBroughtBack(const void* event, std::uint8_t type);

    std::function<void(QWindow&, BlockedInput)> m_told;
    bool m_named = false;
    std::uint8_t m_inputExtension = 0;   // XInput's major opcode, 0 without it
    std::uint32_t m_protocols = 0;       // WM_PROTOCOLS
    std::uint32_t m_deleteWindow = 0;    // WM_DELETE_WINDOW
    std::uint32_t m_netWmState = 0;      // _NET_WM_STATE
    // The windows off the screen since their unmap, each with whether the
    // window manager changed its state meanwhile (brought it back from
    // minimised: a desktop shown again changes nothing of it).
    std::unordered_map<std::uint32_t, bool> m_away;
    std::uint32_t m_focused = 0;      // the window with the focus, as told so far
    std::uint32_t m_focusLeft = 0;    // the window that lost it last
    bool m_focusLeftWithItsWindow = false;   // that window left the screen with it
};

} // namespace kt
