#pragma once
// Tells a window's new opening from a show that only brings it back: the
// window system shows and hides a window that stays open (iconified with
// the program and restored from the taskbar, a desktop switch), and those
// shows and hides are spontaneous; the program's are not. A window runs
// the work of its opening (filling, resetting, first focus) only for a show
// that opens it: the first show after the program hid it, or ever.
//
//     void showEvent(QShowEvent* e) override
//     {
//         QDialog::showEvent(e);
//         if (m_opening.opens(e))
//             FormShow();
//     }
//     void hideEvent(QHideEvent* e) override
//     {
//         m_opening.hidden(e);
//         QDialog::hideEvent(e);
//     }

class QHideEvent;
class QShowEvent;

namespace kt {

class WindowOpening {
public:
    // True when this show opens the window.
    bool opens(const QShowEvent* e);
    // A hide of the program's closes the window; the next show opens it again.
    void hidden(const QHideEvent* e);
    // Between an opening and the program's hide.
    bool open() const { return m_open; }

private:
    bool m_open = false;
};

} // namespace kt
