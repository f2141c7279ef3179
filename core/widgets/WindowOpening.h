#pragma once
// Tells a window's new opening from a show that only brings it back: the
// window system shows and hides a window that stays open (iconified with
// the program and restored from the taskbar, a desktop switch), and those
// shows and hides are spontaneous; the program's are not. A window runs
// the work of its opening (filling, resetting, first focus) only for a show
// that opens it: the first show after the program hid it, or ever; and the
// work of its closing only for the hide that closes it.
//
//     void showEvent(QShowEvent* e) override
//     {
//         QDialog::showEvent(e);
//         if (m_opening.opens(e))
//             FormShow();
//     }
//     void hideEvent(QHideEvent* e) override
//     {
//         if (m_opening.hidden(e))
//             FormClose();
//         QDialog::hideEvent(e);
//     }
//
// The same rule serves the whole program (InstallWindowOpenings): every
// window is shown at its opening normal and in front, never in the state
// its last closing left (a window that closed while it was minimized with
// the program would otherwise open minimized, and take its owner with it),
// where the window is (not where Qt last had its native window), a dialog
// centred over the window it blocks, at the same place at each opening, and
// a window that blocks others is owned by the window it blocks, so that the
// window manager iconifies, restores and raises the two together.

#include <QMargins>

class QApplication;
class QHideEvent;
class QObject;
class QShowEvent;
class QWidget;

namespace kt {

class WindowOpening {
public:
    // True when this show opens the window: a show of the program's.
    static bool IsOpeningShow(const QShowEvent* e);

    // True when this show opens the window.
    bool opens(const QShowEvent* e);
    // A hide of the program's closes the window; the next show opens it
    // again. True when this hide closed it.
    bool hidden(const QHideEvent* e);
    // Between an opening and the program's hide.
    bool open() const { return m_open; }
    // How many times the window has opened (the first opening: 1).
    int openings() const { return m_openings; }

private:
    bool m_open = false;
    int m_openings = 0;
};

// Installs on the application the rule that every window of the program
// (its own, the plug-ins', dialogs and message boxes alike), at each
// opening, is shown normal, not minimized, at its own place, and, when it is
// modal, owned by (transient for) the window it blocks: the modal window on
// top, else the window it was made for, else the active window, else the
// main window. Mapped so, a window manager puts it in front of its owner and
// marks it modal. A dialog that the program does not place itself is
// centred over the window it blocks (one that blocks none: over the window
// it was made for), its inside at the same place at each opening, whatever
// frame the window manager gives it and whenever it tells it; every window
// that the program places is kept on the screen, its frame too, whatever
// the window manager, or none. A window closed while minimized is made
// normal once its close is through. The rule is an event filter that the
// application owns; deleting the object returned ends it.
QObject* InstallWindowOpenings(QApplication& app);

// The window that a modal window opened now would block (see above); null
// when no window of the program is on screen.
QWidget* BlockedWindow(const QWidget* opening = nullptr);

// The frame the window manager put around a window, as margins around its
// inside: none before the window has been framed.
QMargins WindowFrame(const QWidget& window);

// The frame a window that opens now will have (during the work of its
// opening): the one the window manager says it will put around it, none
// where no window manager runs, else a guess (the frame Qt last had for the
// window, else one from the window it opens over), which the window
// manager's frame corrects once it tells it.
QMargins FrameAtOpening(QWidget& window);

} // namespace kt
