#pragma once
// The frame that the window manager will put around a window that is not on
// screen yet. Until the window manager has taken a window on, nothing tells
// its frame; the desktop's conventions (EWMH: _NET_REQUEST_FRAME_EXTENTS)
// let a program ask for it beforehand, the window manager answering with the
// frame it would give the window as it stands, its kind and sizes as marked.

#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QMargins>

#include <functional>

class QWindow;

namespace kt {

struct AskedFrame {
    enum Answer {
        Told,              // the window manager told the frame (in `frame`)
        NoWindowManager,   // X without a window manager that runs: no frame
        NotTold,           // another window system than X, a window manager
                           // that does not offer the answer, or one that has
                           // not given it within 30 ms (held back: stopped,
                           // or starved on a busy machine)
    };
    Answer answer = NotTold;
    QMargins frame;
};

// Asks the window manager of the window's frame. A window manager runs when
// the root window names its check window and that window names itself
// (EWMH: _NET_SUPPORTING_WM_CHECK); one that was killed leaves its marks on
// the root window, and is not asked. When a running window manager has not
// told the frame in time, `toldLater` (when given) is called once, from the
// event loop, with the frame it tells on the window later, while the native
// window lasts.
AskedFrame AskWindowManagerFrame(const QWindow& window, std::function<void(const QMargins&)> toldLater = {});

// While it lasts, the program's windows are where the X server has them for
// Qt too. A window manager tells a window that it moved, or framed, where
// its inside now stands on the screen with a ConfigureNotify of its own
// making (ICCCM 4.1.5), and Qt takes that place as told; icewm tells a
// place a title bar (less a border) below the true one, and Qt then had the
// window lower than it was, and every place reckoned from it wrong. The
// server's place is taken instead: as the window manager should tell it.
class WindowPlacesFromServer : public QAbstractNativeEventFilter {
public:
    WindowPlacesFromServer();
    ~WindowPlacesFromServer() override;
    WindowPlacesFromServer(const WindowPlacesFromServer&) = delete;
    WindowPlacesFromServer& operator=(const WindowPlacesFromServer&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;
};

} // namespace kt
