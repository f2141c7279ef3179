#include "core/widgets/WindowOpening.h"

#include "platform/UserMessage.h"

#include <QApplication>
#include <QHideEvent>
#include <QShowEvent>
#include <QWidget>
#include <QWindow>

namespace kt {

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

// Sees every show of the program's windows before they are put on screen.
class WindowOpenings : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        const Qt::WindowType type = window->windowType();
        if (!window->isWindow() || (type != Qt::Window && type != Qt::Dialog)
            || !WindowOpening::IsOpeningShow(static_cast<QShowEvent*>(e)))
            return false;
        // The show event comes before the window is put on screen: it is
        // put there normal, and so in front (a window manager puts a window
        // it maps on top of its owner). A window that the window system
        // minimized and the program then closed keeps that state; shown so,
        // it would be mapped iconic, and a window manager iconifies its
        // owner with it.
        if (window->windowState() & Qt::WindowMinimized)
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        // A modal window belongs to the window it blocks: the window manager
        // keeps it above that window, iconifies it with it and brings it back
        // with it. Made without an owner, or for another window than the one
        // on top now, it would stay behind, or alone on screen.
        if (IsModal(window) && window->windowHandle())
            if (QWidget* owner = BlockedWindow(window); owner && !OwnedBy(owner->windowHandle(), window->windowHandle()))
                window->windowHandle()->setTransientParent(owner->windowHandle());
        return false;
    }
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
