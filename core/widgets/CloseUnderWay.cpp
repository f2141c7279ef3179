#include "core/widgets/CloseUnderWay.h"

#include "core/widgets/ModalRunForward.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace kt {
namespace {

std::vector<const QObject*> g_closing;   // the native windows whose close is under way

// The native window a close of this receiver closes: the receiver itself,
// or the one of a top-level widget (none for a widget never shown).
const QObject* NativeWindowOf(const QObject* receiver)
{
    if (receiver->isWindowType())
        return receiver;
    if (receiver->isWidgetType()) {
        const auto* widget = static_cast<const QWidget*>(receiver);
        if (widget->isWindow())
            return widget->windowHandle();
    }
    return nullptr;
}

bool CloseUnderWay(const QObject* window)
{
    return std::find(g_closing.begin(), g_closing.end(), window) != g_closing.end();
}

} // namespace

bool DeliverClose(QObject* receiver, QEvent* close, const std::function<bool()>& deliver)
{
    const QObject* native = receiver ? NativeWindowOf(receiver) : nullptr;
    const QCoreApplication* app = QCoreApplication::instance();
    if (!native || !app || QThread::currentThread() != app->thread())
        return deliver();
    // The native window's own close event comes first (the window system's,
    // or the program's close()); the widget's comes inside it: only a close
    // of the native window again is refused.
    if (receiver->isWindowType() && CloseUnderWay(native)) {
        close->ignore();
        BringModalRunForwardLater();
        return true;
    }
    g_closing.push_back(native);
    struct Ended {
        const QObject* native;
        ~Ended() { g_closing.erase(std::find(g_closing.begin(), g_closing.end(), native)); }
    } ended{native};
    return deliver();
}

} // namespace kt
