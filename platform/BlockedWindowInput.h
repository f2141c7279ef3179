#pragma once
// Qt drops a press of a mouse button on a window that one of the program's
// modal windows blocks, and refuses the window manager's close of such a
// window (the close button of its title bar), without a word; and such a
// window brought back on the screen (restored from the task bar) hands the
// focus the window manager gives it to the modal window, which cannot take
// it while minimised: where the window that blocks it is minimised, or
// stands behind another, the program seems to take nothing at all. While a
// BlockedWindowInput lasts, each such press, close or return to the screen
// that reaches the program through X is told first, with the window it
// came to, before Qt handles it.

#include <QtCore/QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>

class QWindow;

namespace kt {

// Whether a modal window of the program blocks the input of this window, as
// Qt reckons it: the modal window on top blocks every window but itself and
// the windows that belong to it (an application-modal one), or the windows
// it belongs to (a window-modal one).
bool BlockedByModalWindow(const QWindow& window);

class BlockedWindowInput : public QAbstractNativeEventFilter {
public:
    explicit BlockedWindowInput(std::function<void(QWindow&)> told);
    ~BlockedWindowInput() override;
    BlockedWindowInput(const BlockedWindowInput&) = delete;
    BlockedWindowInput& operator=(const BlockedWindowInput&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    // What the X connection calls the names it needs, asked once.
    void learnNames();

    std::function<void(QWindow&)> m_told;
    bool m_named = false;
    std::uint8_t m_inputExtension = 0;   // XInput's major opcode, 0 without it
    std::uint32_t m_protocols = 0;       // WM_PROTOCOLS
    std::uint32_t m_deleteWindow = 0;    // WM_DELETE_WINDOW
};

} // namespace kt
