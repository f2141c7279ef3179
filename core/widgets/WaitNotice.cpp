#include "core/widgets/WaitNotice.h"

#include "platform/ServerPaintedWindow.h"

#include <QTimer>
#include <QWidget>

namespace kt {

std::unique_ptr<QLabel> ShowWaitNotice(const QString& text, const QString& name, const QWidget* over)
{
    auto notice = std::make_unique<QLabel>(text, nullptr, Qt::ToolTip);
    notice->setObjectName(name);
    notice->setMargin(8);
    notice->adjustSize();
    if (over)
        notice->move(over->mapToGlobal(over->rect().center()) - notice->rect().center());
    // The thread blocks in its wait from here: the window system paints it.
    ShowPaintedByTheServer(*notice);
    // The first events the thread handles come after the wait.
    QLabel* shown = notice.get();
    QTimer::singleShot(0, shown, [shown] { shown->hide(); });
    return notice;
}

} // namespace kt
