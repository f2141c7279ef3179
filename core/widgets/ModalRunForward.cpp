#include "core/widgets/ModalRunForward.h"

#include "core/widgets/BringForward.h"
#include "platform/BlockedWindowInput.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace kt {
namespace {

QWidget* WidgetOf(const QWindow* window)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window)
            return w;
    return nullptr;
}

bool g_posted = false;

// The windows whose close handler hears the window manager's close while a
// modal run blocks them.
QList<QPointer<QWidget>>& ClosesReaching()
{
    static QList<QPointer<QWidget>> windows;
    return windows;
}

void Told(QWindow& window, BlockedInput what)
{
    BringModalRunForwardLater();
    if (what != BlockedInput::Close)
        return;
    QWidget* widget = WidgetOf(&window);
    if (!widget || !ClosesReaching().contains(QPointer<QWidget>(widget)))
        return;
    // Once the event under way has been handled, as Qt hands on a close.
    QTimer::singleShot(0, widget, [widget] { widget->close(); });
}

class ModalRunForwarding : public QObject {
public:
    explicit ModalRunForwarding(QObject* parent)
        : QObject(parent)
        , m_input(std::make_unique<BlockedWindowInput>(&Told))
    {
    }

private:
    std::unique_ptr<BlockedWindowInput> m_input;
};

} // namespace

void BringModalRunForward()
{
    QWidget* top = QApplication::activeModalWidget();
    if (!top || !top->isVisible())
        return;
    // The window and those it belongs to, minimised with it (a window
    // manager iconifies a window's owners with it, or only the window);
    // a maximised one stays maximised. Then the window it belongs to first
    // is raised, and over it the modal windows, this one on top.
    QWidget* first = top;
    for (const QWindow* h = top->windowHandle(); h; h = h->transientParent()) {
        QWidget* w = WidgetOf(h);
        if (!w)
            break;
        if (w->isMinimized())
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        first = w;
    }
    BringForward(*first, true);
}

void BringModalRunForwardLater()
{
    // Once, however many clicks the batch held.
    if (g_posted)
        return;
    g_posted = true;
    QTimer::singleShot(0, qApp, [] {
        g_posted = false;
        BringModalRunForward();
    });
}

void CloseReachesWhileBlocked(QWidget& window)
{
    QList<QPointer<QWidget>>& windows = ClosesReaching();
    windows.removeAll(QPointer<QWidget>());
    if (!windows.contains(QPointer<QWidget>(&window)))
        windows.append(QPointer<QWidget>(&window));
}

QObject* InstallModalRunForwarding(QApplication& app)
{
    return new ModalRunForwarding(&app);
}

} // namespace kt
