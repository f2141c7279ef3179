#include "store/RowState.h"

#include "core/db/NumberText.h"

#include <QUuid>

namespace kt {

bool ConditionHolds(StateCondition condition, const QString& localParam, const QString& localValue)
{
    const bool waiting = localValue == QLatin1String(rowstate::Waiting);
    const bool isNew = localParam == QLatin1String(rowstate::Add);
    switch (condition) {
    case StateCondition::Always:
        return true;
    case StateCondition::SentBefore:
        return !waiting;
    case StateCondition::UnsentChanged:
        return waiting && !isNew;
    case StateCondition::NewAd:
        return isNew;
    case StateCondition::Unsent:
        return waiting;
    case StateCondition::SentOrChanged:
        return !waiting || !isNew;
    case StateCondition::NeverSent:
        return waiting && isNew;
    }
    return false;
}

const RowStateRule* FindRowStateRule(AdOperation operation, const QString& localParam, const QString& localValue)
{
    for (const RowStateRule& rule : kRowStateRules)
        if (rule.operation == operation && ConditionHolds(rule.condition, localParam, localValue))
            return &rule;
    return nullptr;
}

RowStateChange ResolveRowState(AdOperation operation, const QString& localParam, const QString& localValue,
                               bool photosChanged)
{
    RowStateChange change;
    const RowStateRule* rule = FindRowStateRule(operation, localParam, localValue);
    if (!rule)
        return change;
    if (rule->saled)
        change.saled = QString::fromLatin1(rule->saled);
    if (rule->photoParam && photosChanged)
        change.localParam = QString::fromLatin1(rowstate::UpdatePhoto);
    else if (rule->localParam)
        change.localParam = QString::fromLatin1(rule->localParam);
    if (rule->localValue)
        change.localValue = QString::fromLatin1(rule->localValue);
    change.stampDate = rule->datein == Stamp::Now;
    change.stampEditor = rule->editor == Stamp::LoggedUser;
    return change;
}

namespace {
StoreClock& Clock()
{
    static StoreClock clock;
    return clock;
}
} // namespace

StoreClock SetStoreClock(StoreClock clock)
{
    StoreClock previous = std::move(Clock());
    Clock() = std::move(clock);
    return previous;
}

QDateTime StoreNow()
{
    return Clock() ? Clock()() : QDateTime::currentDateTime();
}

QString DayCountText(const QDateTime& time)
{
    static const QDate epoch(1899, 12, 30);
    const double days = static_cast<double>(epoch.daysTo(time.date()))
                        + static_cast<double>(time.time().msecsSinceStartOfDay()) / 86400000.0;
    return RealToText(days);
}

QString DateinNow()
{
    return DayCountText(StoreNow());
}

QString NewAdHash()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

} // namespace kt
