/*
 * Builds the loading dialog with a label and a percent gauge, updates it through SetProgress, and
 * holds it open until the gauge reaches its maximum. Both closeEvent and done check CanClose, so a
 * caller that ends early must first report completion, as SetProgress(1, 1) does.
 */
#include "plugins/history/ProgressForm.h"

#include "platform/Skin.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>

namespace kt::history {

// Only the title hint is set on a customized frame, so the window offers no close button.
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
    // A maximum below 1 becomes 1, so the percentage never divides by zero.
    const int maximum = std::max(maxValue, 1);
    const int value = std::clamp(curValue, 0, maximum);
    // A load of 100,000 ads reports every one: the gauge is drawn again
    // only when its percentage changes, and at the end.
    const auto percent = [](qint64 v, qint64 m) { return v * 100 / m; };
    // With maximum 100000, values 500 and 999 both give 0 percent, so the second call returns
    // without a repaint. qint64 keeps v * 100 from overflowing.
    if (maximum == PrBar->maximum() && value != maximum
        && percent(value, maximum) == percent(PrBar->value(), PrBar->maximum()))
        return;
    PrBar->setMinimum(0);
    PrBar->setMaximum(maximum);
    PrBar->setValue(value);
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

// Blocks accept and reject as well, not just the window's close.
void TPForm::done(int result)
{
    if (CanClose())
        QDialog::done(result);
}

} // namespace kt::history
