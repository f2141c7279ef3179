/*
 * Routes WM_USER-style messages to registered host-window objects as a single registered custom
 * event type, delivered either by posting or by sending. The two receivers are held in
 * lock-guarded QPointers, so a destroyed receiver reads back as null. The application receiver is
 * created on first use, on the user-interface thread.
 */
#include "platform/UserMessage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QThread>

namespace kt {
namespace {

QMutex g_lock;
QPointer<QObject> g_main;
QPointer<QObject> g_app;

// The hidden application window: nothing of its own happens here; the
// application-wide message hook sees what is posted to it.
class ApplicationWindow : public QObject {
public:
    ApplicationWindow() { setObjectName(QStringLiteral("TApplication")); }
};

} // namespace

UserMessageEvent::UserMessageEvent(quintptr wParam, qintptr lParam, unsigned msg)
    : QEvent(EventType())
    , m_msg(msg)
    , m_wParam(wParam)
    , m_lParam(lParam)
{
}

QEvent::Type UserMessageEvent::EventType()
{
    // Registered once through static initialization, so every UserMessageEvent shares the same
    // type.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void SetHostWindow(HostWindow which, QObject* receiver)
{
    QMutexLocker guard(&g_lock);
    (which == HostWindow::Main ? g_main : g_app) = receiver;
}

QObject* HostWindowObject(HostWindow which)
{
    QMutexLocker guard(&g_lock);
    if (which == HostWindow::Main)
        return g_main.data();
    // Made on the user-interface thread, which it belongs to.
    QCoreApplication* core = QCoreApplication::instance();
    // When called from another thread before the object exists, this returns null instead of
    // creating an object owned by the wrong thread; parenting it to the application deletes it
    // along with the application.
    if (!g_app && core && core->thread() == QThread::currentThread()) {
        auto* app = new ApplicationWindow;
        app->setParent(core);
        g_app = app;
    }
    return g_app.data();
}

bool PostUserMessage(QObject* receiver, quintptr wParam, qintptr lParam)
{
    if (!receiver)
        return false;
    // postEvent takes ownership of the heap-allocated event.
    QCoreApplication::postEvent(receiver, new UserMessageEvent(wParam, lParam));
    return true;
}

qintptr SendUserMessage(QObject* receiver, quintptr wParam, qintptr lParam)
{
    if (!receiver)
        return 0;
    UserMessageEvent event(wParam, lParam);
    if (receiver->thread() == QThread::currentThread()) {
        QCoreApplication::sendEvent(receiver, &event);
    } else {
        // The event can stay on this stack because the blocking call waits for the receiver's
        // thread; the QPointer check skips the send if the receiver is gone by then, which leaves
        // the result at 0.
        QPointer<QObject> target(receiver);
        QMetaObject::invokeMethod(
            receiver,
            [target, &event] {
                if (target)
                    QCoreApplication::sendEvent(target.data(), &event);
            },
            Qt::BlockingQueuedConnection);
    }
    return event.result;
}

} // namespace kt
