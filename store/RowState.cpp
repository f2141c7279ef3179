/*
 * Works out the state columns each ad operation writes. It matches the operation and the ad's
 * current local_param and local_value against kRowStateRules in order, and turns the first rule
 * that fits into a RowStateChange. ResolveAcceptedState runs the same lookup for an upload the
 * site accepted. It compares the state sent with the state the row holds now to choose between
 * marking the row sent and putting it back to waiting. The file also supplies the replaceable
 * store clock, the day-count text written to datein and new ad hashes.
 */
#include "store/RowState.h"

#include "core/db/NumberText.h"
#include "store/ProcessHook.h"

#include <QUuid>

namespace kt {

bool ConditionHolds(StateCondition condition, const QString& localParam, const QString& localValue)
{
    // Any value other than exactly "0" counts as sent, so "1" and "2" behave alike. Example:
    // ("update","0") fails SentBefore and passes UnsentChanged and SentOrChanged.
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
    // Reached only for a value outside the enum's listed members.
    return false;
}

const RowStateRule* FindRowStateRule(AdOperation operation, const QString& localParam, const QString& localValue)
{
    // The first matching rule wins. For Edit on ("add","0"), SentBefore fails and UnsentChanged
    // fails, then NewAd matches, so both columns stay unchanged.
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
    // With no rule every field stays unset and both stamps stay false, so nothing is written.
    if (!rule)
        return change;
    if (rule->saled)
        change.saled = QString::fromLatin1(rule->saled);
    // photoParam overrides the rule's own localParam: an Edit of a sent ad with changed photos
    // writes "update_photo", not "update". For the UnsentChanged Edit rule this is the only way
    // local_param changes.
    if (rule->photoParam && photosChanged)
        change.localParam = QString::fromLatin1(rowstate::UpdatePhoto);
    else if (rule->localParam)
        change.localParam = QString::fromLatin1(rule->localParam);
    if (rule->localValue)
        change.localValue = QString::fromLatin1(rule->localValue);
    // Only these two stamps become flags; the hash, owner and FromSource stamps are not resolved
    // here.
    change.stampDate = rule->datein == Stamp::Now;
    change.stampEditor = rule->editor == Stamp::LoggedUser;
    return change;
}

bool SameStoredValue(const QVariant& a, const QVariant& b)
{
    // An invalid QVariant is treated like NULL, and two NULLs are the same value.
    const bool aNull = a.isNull() || !a.isValid();
    const bool bNull = b.isNull() || !b.isValid();
    if (aNull || bNull)
        return aNull == bNull;
    const auto number = [](const QVariant& v) {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            return true;
        default:
            return false;
        }
    };
    // Numbers of different types compare as doubles, so int 2 and double 2.0 match; anything else
    // compares as text.
    if (number(a) && number(b))
        return a.toDouble() == b.toDouble();
    return a.toString() == b.toString();
}

namespace {

QString StateText(const std::optional<QVariant>& value)
{
    // Unknown and NULL both give a null QString, which compares equal to an empty one.
    return value && !value->isNull() ? value->toString() : QString();
}

// A value of the state as sent differs from the one now; one not known does too.
bool Differs(const std::optional<QVariant>& sent, const std::optional<QVariant>& now)
{
    return !sent || !now || !SameStoredValue(*sent, *now);
}

// The same for a column the rules read as text.
bool TextDiffers(const std::optional<QVariant>& sent, const std::optional<QVariant>& now)
{
    // The isNull check keeps NULL apart from empty text, which StateText renders alike.
    return !sent || !now || sent->isNull() != now->isNull() || StateText(sent) != StateText(now);
}

// A datein as its day count (DayCountText's text, or a number).
std::optional<double> DayCount(const std::optional<QVariant>& datein)
{
    if (!datein || datein->isNull())
        return std::nullopt;
    bool ok = false;
    // The comma is swapped so DayCountText's "45292,5" parses as 45292.5; text that does not parse
    // counts as unknown.
    const double days = datein->toString().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? std::optional<double>(days) : std::nullopt;
}

// A state that already says what the next upload sends: a change waiting.
bool SaysWhatToSend(const QString& localParam, const QString& localValue)
{
    // A waiting "add" does not qualify, because the site now holds the ad.
    if (localValue != QLatin1String(rowstate::Waiting))
        return false;
    for (const char* param : {rowstate::Update, rowstate::UpdatePhoto, rowstate::UpdateRestored, rowstate::Del})
        if (localParam == QLatin1String(param))
            return true;
    return false;
}

} // namespace

AcceptedRowState ResolveAcceptedState(const AdRowState& sent, const AdRowState& now, bool numbered)
{
    // The upload's rule on the state as sent: its local_param stays.
    const QString sentParam = StateText(sent.localParam);
    const RowStateChange upload = ResolveRowState(
        numbered ? AdOperation::UploadWithNumber : AdOperation::UploadWithoutNumber, sentParam, StateText(sent.localValue));
    AcceptedRowState state;
    // Upload rules leave local_param unset, so the sent param stays: sent ("add","0"), numbered,
    // becomes ("add","2").
    state.localParam = upload.localParam.value_or(sentParam);
    state.localValue = upload.localValue.value_or(StateText(sent.localValue));
    // datein goes through SameStoredValue, so numeric forms of one value match.
    const bool sameSaleAndTime = !TextDiffers(sent.saled, now.saled) && !Differs(sent.datein, now.datein);
    const bool unchanged =
        sameSaleAndTime && !TextDiffers(sent.localParam, now.localParam) && !TextDiffers(sent.localValue, now.localValue);
    // A row that holds the mark already (written, the program ended before
    // its record went) is no change.
    const bool markedAlready = sameSaleAndTime && sent.localParam && sent.localValue
                               && !TextDiffers(QVariant(state.localParam), now.localParam)
                               && !TextDiffers(QVariant(state.localValue), now.localValue);
    // Either way the upload's own mark is returned, with changedSince false.
    if (unchanged || markedAlready)
        return state;

    state.changedSince = true;
    state.localValue = QString::fromLatin1(rowstate::Waiting);
    const QString nowParam = StateText(now.localParam);
    if (SaysWhatToSend(nowParam, StateText(now.localValue))) {
        state.localParam = nowParam;
    } else if (nowParam == QLatin1String(rowstate::Del)) {
        // For example ("del","1"), a never-sent ad that was deleted, becomes ("del","0") so the
        // site's copy gets deleted.
        state.localParam = QString::fromLatin1(rowstate::Del);
    } else {
        // Only a restored version takes the ad's datein back to an earlier
        // time: every other change stamps the time of the change or keeps it.
        const std::optional<double> sentDays = DayCount(sent.datein);
        const std::optional<double> nowDays = DayCount(now.datein);
        // Both day counts must be known. Sent 45292.5 and now 45290 gives "update_p"; an equal,
        // later or unknown time gives "update_photo".
        const bool restored = sentDays && nowDays && *nowDays < *sentDays;
        state.localParam = QString::fromLatin1(restored ? rowstate::UpdateRestored : rowstate::UpdatePhoto);
    }
    return state;
}

namespace {
using Clock = ProcessHook<struct StoreClockTag, StoreClock>;
} // namespace

StoreClock SetStoreClock(StoreClock clock)
{
    return Clock::Set(std::move(clock));
}

QDateTime StoreNow()
{
    const StoreClock& clock = Clock::Get();
    // An empty std::function tests false, so an unset or cleared clock falls back to the system's
    // local time.
    return clock ? clock() : QDateTime::currentDateTime();
}

QString DayCountText(const QDateTime& time)
{
    // Days count from this epoch plus the time of day as a fraction: 1 January 2024 at noon is
    // 45292 days plus 43200000/86400000, which is 45292.5.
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
    // Id128 gives 32 hex digits without braces or dashes; Qt writes them in lower case, hence
    // toUpper.
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

} // namespace kt
