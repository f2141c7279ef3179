#include "core/widgets/WaitNotice.h"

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
    notice->show();
    notice->repaint();
    return notice;
}

} // namespace kt
