#pragma once
// The program's window messages: WM_USER with a wParam and an lParam code,
// carried by one custom event type.
//
// A message goes to one of the host windows: the main window, or the hidden
// application window that stands for the program as a whole (codes 1 and 7
// of the plug-ins go there). Posting queues the event; sending delivers it
// before returning: directly on the receiver's thread, and from another
// thread as a blocking queued call. A thread that the receiver's thread may
// itself be waiting for must post, never send.

#include <QtCore/QEvent>
#include <QtCore/QObject>

namespace kt {

inline constexpr unsigned WM_USER = 0x400;

class UserMessageEvent : public QEvent {
public:
    UserMessageEvent(quintptr wParam, qintptr lParam, unsigned msg = WM_USER);
    static QEvent::Type EventType();

    unsigned message() const { return m_msg; }
    quintptr wParam() const { return m_wParam; }
    qintptr lParam() const { return m_lParam; }
    // What the receiver answers a send with (0 unless it sets one).
    qintptr result = 0;

private:
    unsigned m_msg;
    quintptr m_wParam;
    qintptr m_lParam;
};

// The windows a message can be addressed to by number (the numbers the
// plug-in interface hands out).
enum class HostWindow : int { Application = 1, Main = 2 };

// Registers the object that receives the messages of a host window (null
// removes it). The application window is made on first use.
void SetHostWindow(HostWindow which, QObject* receiver);
QObject* HostWindowObject(HostWindow which);

// Queues the message; false when there is no receiver.
bool PostUserMessage(QObject* receiver, quintptr wParam, qintptr lParam);
// Delivers the message and returns the receiver's result (0 without receiver).
qintptr SendUserMessage(QObject* receiver, quintptr wParam, qintptr lParam);

} // namespace kt
