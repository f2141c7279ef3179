#include "core/widgets/WindowOpening.h"

#include "platform/UserMessage.h"
#include "platform/WindowManagerFrame.h"

#include <QApplication>
#include <QDialog>
#include <QHideEvent>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <vector>

namespace kt {

QMargins WindowFrame(const QWidget& window)
{
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

bool WindowOpening::IsOpeningShow(const QShowEvent* e)
{
    return !e->spontaneous();
}

bool WindowOpening::opens(const QShowEvent* e)
{
    if (m_open || !IsOpeningShow(e))
        return false;
    m_open = true;
    ++m_openings;
    return true;
}

bool WindowOpening::hidden(const QHideEvent* e)
{
    if (e->spontaneous() || !m_open)
        return false;
    m_open = false;
    return true;
}

namespace {

bool IsModal(const QWidget* w)
{
    return w->isModal() || w->testAttribute(Qt::WA_ShowModal);
}

// A window the program has on screen (shown, on this side of its close).
QWidget* OnScreen(QWidget* w)
{
    return w && w->isVisible() ? w->window() : nullptr;
}

// Whether window belongs, through its owners, to owner (or is owner): it
// may not own its own owner.
bool OwnedBy(const QWindow* window, const QWindow* owner)
{
    for (int depth = 0; window && depth < 64; ++depth, window = window->transientParent())
        if (window == owner)
            return true;
    return window != nullptr;
}

// A window that the window system minimized and the program then closed is
// still minimized for Qt, and so is its native window. Told at the next
// opening that it is not, that native window would be mapped there and then,
// before Qt has marked it for the window manager (modal, transient for its
// owner), as it does for a window it maps itself; the window manager reads
// those marks when it takes a window on, and would open it without them.
// So, once closed, the window lets its native window go (as Qt does at most
// closes) and is made normal while it has none: the next opening makes a
// normal one, and marks it before it maps it.
void ForgetMinimized(QWidget& window)
{
    const Qt::WindowStates normal = window.windowState() & ~Qt::WindowMinimized;
    if (QWindow* handle = window.windowHandle()) {
        handle->destroy();
        handle->setWindowStates(normal & ~Qt::WindowActive);
    }
    window.setWindowState(normal);
}

// The frame the window manager puts around a window: the window's own once
// it has been on screen, else the one the window manager says it will put
// around it, else (a window manager that does not say) the one it put around
// the window it opens over. That one need not be the window's: a main window
// that the user may resize has a grip along its bottom that a dialog of
// fixed size has not, and kept on screen with it, a dialog that reached past
// the screen's bottom edge stood that much higher at its first opening than
// at every later one.
QMargins FrameOf(const QWidget& window, const QWidget* over)
{
    if (window.frameGeometry() != window.geometry())
        return WindowFrame(window);
    if (const QWindow* handle = window.windowHandle())
        if (const std::optional<QMargins> frame = AskWindowManagerFrame(*handle))
            return *frame;
    return WindowFrame(over ? *over : window);
}

// A dialog's place at its opening: centred over the window given (the
// screen's middle without one), its frame kept on that screen, as QDialog
// centres it, but set as the place of the dialog's inside, which does not
// hang on its frame.
QRect CentredPlace(const QWidget& dialog, const QWidget* over)
{
    QRect place(QPoint(), dialog.size());
    const QScreen* screen = over ? over->screen() : dialog.screen();
    if (!screen)
        return dialog.geometry();
    const QRect desk = screen->availableGeometry();
    const QRect under = over ? over->geometry() : desk;
    const QPoint middle = under.topLeft() + QPoint(under.width() / 2, under.height() / 2);
    place.moveTopLeft(middle - QPoint(place.width() / 2, place.height() / 2));
    const QRect room = desk.marginsRemoved(FrameOf(dialog, over));
    place.moveLeft(std::max(std::min(place.left(), room.right() + 1 - place.width()), room.left()));
    place.moveTop(std::max(std::min(place.top(), room.bottom() + 1 - place.height()), room.top()));
    return place;
}

// Sees every show and hide of the program's windows; a show before the
// window is put on screen.
class WindowOpenings : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // A native window about to be put on screen, its window's show
        // event (and the work of its opening) through.
        if (e->type() == QEvent::Show && watched->isWindowType()) {
            Centre(*static_cast<QWindow*>(watched));
            return false;
        }
        if ((e->type() != QEvent::Show && e->type() != QEvent::Hide) || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        const Qt::WindowType type = window->windowType();
        if (!window->isWindow() || (type != Qt::Window && type != Qt::Dialog))
            return false;
        if (e->type() == QEvent::Show && WindowOpening::IsOpeningShow(static_cast<QShowEvent*>(e)))
            Opens(*window);
        else if (e->type() == QEvent::Hide && !e->spontaneous())
            Closes(*window);
        return false;
    }

private:
    void Opens(QWidget& window)
    {
        // The show event comes before the window is put on screen: it is
        // put there normal, and so in front (a window manager puts a window
        // it maps on top of its owner). A window that the window system
        // minimized and the program then closed keeps that state (until its
        // close is through, see Closes); shown so, it would be mapped iconic,
        // and a window manager iconifies its owner with it.
        if (window.windowState() & Qt::WindowMinimized)
            window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        QWindow* handle = window.windowHandle();
        if (!handle)
            return;
        // A modal window belongs to the window it blocks: the window manager
        // keeps it above that window, iconifies it with it and brings it back
        // with it. Made without an owner, or for another window than the one
        // on top now, it would stay behind, or alone on screen.
        QWidget* blocked = IsModal(&window) ? BlockedWindow(&window) : nullptr;
        if (blocked && !OwnedBy(blocked->windowHandle(), handle))
            handle->setTransientParent(blocked->windowHandle());
        // A dialog is centred over the window it blocks, or the one it was
        // made for (see Centre).
        if (qobject_cast<QDialog*>(&window)) {
            std::erase_if(m_centring, [&window](const Centring& c) { return !c.dialog || c.dialog == &window; });
            QWidget* madeFor = window.parentWidget() ? window.parentWidget()->window() : nullptr;
            m_centring.push_back({&window, blocked ? blocked : madeFor});
        }
        // Qt lets a window's native window go at its close and makes a new
        // one at the next opening, at the place it last had for the old one,
        // which need not be the window's own: the stop's question, frameless,
        // stood at the screen's top-left corner for Qt while it was on screen
        // over its upload window. Qt carries the window's own place over to
        // the new native window only for a window the program moved itself,
        // not for a dialog that QDialog centres (and centred at the same
        // place again, it has not moved at all): the question opened at that
        // corner. The native window takes the window's place, as at its
        // first opening.
        if (handle->geometry() != window.geometry())
            handle->setGeometry(window.geometry());
    }

    // A dialog that the program does not place itself is centred at each
    // opening over the window it blocks (one that blocks none: over the
    // window it was made for). QDialog centres it, as it is shown, over the
    // window it was made for, which need not be the one it blocks (the
    // stop's question, made for the main window, stood over the middle of
    // the main window, not over its upload window where the user had
    // dragged that), and it sets the place of the frame: at the first
    // opening, before the window manager has framed the dialog, Qt takes
    // that place for the dialog's inside, and the dialog stood a frame's
    // border to the left and a title bar higher than at every later
    // opening. Once the dialog has done the work of its opening (which may
    // size it) and just before its native window is put on screen, the
    // dialog's inside is set at its place, the same at every opening.
    void Centre(const QWindow& handle)
    {
        const auto it = std::find_if(m_centring.begin(), m_centring.end(), [&handle](const Centring& c) {
            return c.dialog && c.dialog->windowHandle() == &handle;
        });
        if (it == m_centring.end())
            return;
        const Centring c = *it;
        m_centring.erase(it);
        QWidget& dialog = *c.dialog;
        if (dialog.testAttribute(Qt::WA_Moved))   // placed by the program
            return;
        const bool resized = dialog.testAttribute(Qt::WA_Resized);
        dialog.setGeometry(CentredPlace(dialog, c.over));
        dialog.setAttribute(Qt::WA_Moved, false);   // not placed by the program: centred again next time
        dialog.setAttribute(Qt::WA_Resized, resized);
    }

    static void Closes(QWidget& window)
    {
        // Closed while minimized: made normal once the close is through.
        if (window.windowState() & Qt::WindowMinimized)
            QTimer::singleShot(0, &window, [&window] {
                if (!window.isVisible() && (window.windowState() & Qt::WindowMinimized))
                    ForgetMinimized(window);
            });
    }

    // The dialogs that open, each with the window it opens over, until
    // their native windows are put on screen.
    struct Centring {
        QPointer<QWidget> dialog;
        QPointer<QWidget> over;
    };
    std::vector<Centring> m_centring;
};

} // namespace

QWidget* BlockedWindow(const QWidget* opening)
{
    const auto other = [opening](QWidget* w) { return w && w != opening ? w : nullptr; };
    if (QWidget* top = other(OnScreen(QApplication::activeModalWidget())))
        return top;
    if (opening && opening->parentWidget())
        if (QWidget* made = other(OnScreen(opening->parentWidget()->window())))
            return made;
    if (QWidget* active = other(OnScreen(QApplication::activeWindow())))
        return active;
    return other(OnScreen(qobject_cast<QWidget*>(HostWindowObject(HostWindow::Main))));
}

QObject* InstallWindowOpenings(QApplication& app)
{
    auto* rule = new WindowOpenings(&app);
    app.installEventFilter(rule);
    return rule;
}

} // namespace kt
