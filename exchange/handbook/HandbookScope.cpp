/*
 * Builds the words for the time and write bounds and runs the progress handler SQLite calls during
 * a directory's statements; the handler reads the stop, lock, step and time state of the Scope
 * passed as its data and records why it interrupted.
 */
#include "exchange/handbook/HandbookScope.h"

namespace kt::handbook {

namespace {

// "1 second", "2.5 seconds".
QString SecondsText(int millis)
{
    // 'g' with six significant digits drops trailing zeros: 2500 ms gives "2.5", 1000 ms gives
    // "1".
    const QString number = QString::number(millis / 1000.0, 'g', 6);
    return number + (millis == 1000 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
}

} // namespace

QString TimeRefusal(int millis)
{
    return QStringLiteral("more than %1 of processor time, the most a statement of a directory may use").arg(SecondsText(millis));
}

QString TableTimeRefusal(int millis)
{
    return QStringLiteral("more than %1 of processor time in all, the most the statements of one directory may use together")
        .arg(SecondsText(millis));
}

QString WrittenRefusal(qint64 bytes)
{
    return QStringLiteral("more than %1 MB written to the database file and its journal, the most the statements of one "
                          "directory may write together")
        .arg(bytes / (1024 * 1024));
}

int OnProgress(void* data)
{
    auto* scope = static_cast<Scope*>(data);
    QString why;
    if (scope->stop && (*scope->stop)()) {
        scope->stopped = true;
        why = QStringLiteral("stopped");
    } else if (scope->lockLost()) {
        why = scope->inUse;
    } else if (++scope->ticks > scope->bounds.statementSteps / kStepsPerTick) {
        why = QStringLiteral("more work than %1 million steps, the most a statement of a directory may take")
                  .arg(scope->bounds.statementSteps / 1000000);
    } else if (scope->time.passed()) {
        why = TimeRefusal(scope->bounds.statementMillis);
    } else if (scope->tableTime.passed()) {
        why = TableTimeRefusal(scope->bounds.tableMillis);
    } else {
        return 0;
    }
    // The first reason is kept, so a refusal already noted for the statement is not replaced.
    if (scope->refusal.isEmpty())
        scope->refusal = why;
    return 1;   // interrupts the statement
}

} // namespace kt::handbook
