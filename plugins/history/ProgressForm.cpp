#include "plugins/history/ProgressForm.h"

#include "platform/Skin.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>

namespace kt::history {

TPForm::TPForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("PForm"));
    setWindowTitle(QStringLiteral("Загрузка данных"));
    setFixedSize(369, 76);
    Label1 = new QLabel(QStringLiteral("Идет загрузка истории изменения данных ..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 12, 353, 18);
    QFont tahoma(QStringLiteral("Tahoma"));
    Label1->setFont(tahoma);
    SetSkinElement(Label1, QStringLiteral("kt_stdlabel"));
    PrBar = new QProgressBar(this);
    PrBar->setObjectName(QStringLiteral("PrBar"));
    PrBar->setGeometry(8, 44, 353, 17);
    PrBar->setRange(0, 100);
    PrBar->setValue(0);
    PrBar->setTextVisible(true);
    PrBar->setFormat(QStringLiteral("%p%"));
    SetSkinElement(PrBar, QStringLiteral("kt_gauge"));
}

void TPForm::SetProgress(int maxValue, int curValue)
{
    PrBar->setMinimum(0);
    PrBar->setMaximum(std::max(maxValue, 1));
    PrBar->setValue(std::clamp(curValue, 0, PrBar->maximum()));
    PrBar->repaint();
}

bool TPForm::CanClose() const
{
    return PrBar->value() == PrBar->maximum();
}

void TPForm::closeEvent(QCloseEvent* event)
{
    if (CanClose())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void TPForm::done(int result)
{
    if (CanClose())
        QDialog::done(result);
}

} // namespace kt::history
