#include "exchange/handbook/HandbookScope.h"

namespace kt::handbook {

namespace {

// "1 second", "2.5 seconds".
QString SecondsText(int millis)
{
    const QString number = QString::number(millis / 1000.0, 'g', 6);
    return number + (millis == 1000 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
}

} // namespace

QString TimeRefusal(int millis)
{
    return QStringLiteral("more than %1 of processor time, the most a statement of a directory may use").arg(SecondsText(millis));
}

int OnProgress(void* data)
{
    auto* scope = static_cast<Scope*>(data);
    QString why;
    if (scope->stop && (*scope->stop)()) {
        scope->stopped = true;
        why = QStringLiteral("stopped");
    } else if (++scope->ticks > kHandbookStatementSteps / kStepsPerTick) {
        why = QStringLiteral("more work than %1 million steps, the most a statement of a directory may take")
                  .arg(kHandbookStatementSteps / 1000000);
    } else if (scope->time.passed()) {
        why = TimeRefusal(scope->millis);
    } else {
        return 0;
    }
    if (scope->refusal.isEmpty())
        scope->refusal = why;
    return 1;   // interrupts the statement
}

} // namespace kt::handbook
