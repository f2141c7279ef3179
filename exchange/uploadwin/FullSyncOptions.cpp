/*
 * Loads, saves and interprets the FULLSYNC settings as a FullSyncChoice, with dates kept as day
 * counts from kEpoch. LoadFullSyncChoice turns an unknown preset name into index -1 and an
 * unreadable date into 0. SaveFullSyncChoice writes an out-of-range index as the first preset's
 * name. FullSyncDescription, FullSyncSavable and BuildDateFilter all test a choice in the same
 * order: sendAll, then preset, then the two dates.
 */
#include "exchange/uploadwin/FullSyncOptions.h"

#include "core/db/NumberText.h"
#include "core/settings/Settings.h"
#include "core/text/Translate.h"

#include <cmath>

namespace kt {

namespace {

const QString kSection = QStringLiteral("FULLSYNC");
// Day 0 of the day counts; for example, noon of 31.12.1899 is 1.5.
const QDate kEpoch(1899, 12, 30);

double ReadDate(const Settings& ini, const char* key)
{
    double value = 0;
    // A value that fails to parse, or is infinite or NaN, reads as 0 (no date), so the stored text
    // itself never travels further.
    if (!TextToReal(ini.ReadIniValue(kSection, QLatin1String(key), QStringLiteral("0")), &value) ||
        !std::isfinite(value))
        return 0;
    return value;
}

} // namespace

const std::vector<FullSyncPreset>& FullSyncPresets()
{
    static const std::vector<FullSyncPreset> presets{
        {"lastweek", "for last week"},
        {"last2week", "for last 2 weeks"},
        {"lastmonth", "for last month"},
        {"last2month", "for last 2 month"},
    };
    return presets;
}

FullSyncChoice LoadFullSyncChoice(const Settings& ini)
{
    FullSyncChoice c;
    // The comparison ignores case, and a missing key reads as ALL; in the same way, only DET (in
    // any case) turns the preset on.
    c.sendAll = ini.ReadIniValue(kSection, QStringLiteral("SYNCTYPE"), QStringLiteral("ALL")).toUpper() !=
                QLatin1String("CUSTOM");
    c.preset = ini.ReadIniValue(kSection, QStringLiteral("SYNCKIND"), QStringLiteral("DET")).toUpper() ==
               QLatin1String("DET");
    const QString name = ini.ReadIniValue(kSection, QStringLiteral("CUSTOMCONST"), QStringLiteral("LAST2MONTH"));
    c.presetIndex = -1;
    const auto& presets = FullSyncPresets();
    // Names are compared without regard to case; when nothing matches, presetIndex keeps the -1
    // set above.
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (name.compare(QLatin1String(presets[i].name), Qt::CaseInsensitive) == 0)
            c.presetIndex = int(i);
    c.fromDate = ReadDate(ini, "FROMDATE");
    c.toDate = ReadDate(ini, "TODATE");
    return c;
}

void SaveFullSyncChoice(Settings& ini, const FullSyncChoice& c)
{
    const auto& presets = FullSyncPresets();
    // An index of -1 or one past the list is saved as the first preset's name.
    const int preset = c.presetIndex >= 0 && c.presetIndex < int(presets.size()) ? c.presetIndex : 0;
    ini.WriteIniValues(kSection, {
                                     {QStringLiteral("SYNCTYPE"), c.sendAll ? QStringLiteral("ALL") : QStringLiteral("CUSTOM")},
                                     {QStringLiteral("SYNCKIND"), c.preset ? QStringLiteral("DET") : QStringLiteral("UNDET")},
                                     {QStringLiteral("CUSTOMCONST"), QLatin1String(presets[std::size_t(preset)].name)},
                                     {QStringLiteral("FROMDATE"), RealToText(c.fromDate)},
                                     {QStringLiteral("TODATE"), RealToText(c.toDate)},
                                 });
}

double DayNumber(const QDateTime& time)
{
    // Whole days plus the fraction of the day; for example, 06:00 on 01.01.1900 gives 2 + 0.25 =
    // 2.25.
    return double(kEpoch.daysTo(time.date())) + double(time.time().msecsSinceStartOfDay()) / 86400000.0;
}

QDateTime DayNumberTime(double days)
{
    // The floor keeps negative values correct: -0.25 splits into -1 and 0.75, which is 18:00 on
    // 29.12.1899.
    const double whole = std::floor(days);
    const qint64 ms = qint64(std::llround((days - whole) * 86400000.0));
    return QDateTime(kEpoch.addDays(qint64(whole)), QTime(0, 0)).addMSecs(ms);
}

double RoundedDay(double days)
{
    return std::nearbyint(days);   // the default rounding mode: halves to even
}

QString DateLabelText(double days)
{
    // Any value that rounds to day 0, such as 0.4, shows the "date" placeholder.
    if (RoundedDay(days) == 0)
        return Tr("date");
    return DayNumberTime(days).date().toString(QStringLiteral("dd.MM.yy"));
}

QDateTime PeriodStart(int presetIndex, const QDateTime& now)
{
    switch (presetIndex) {
    case 1:
        return now.addDays(-14);
    case 2:
        return now.addMonths(-1);   // the day of month clamped to the shorter month
    case 3:
        return now.addMonths(-2);
    default:
        return now.addDays(-7);
    }
}

void NormalizeDates(double& from, double& to, const QDateTime& now)
{
    const double today = DayNumber(now);
    if (from > today)
        from = RoundedDay(today);
    if (to > today)
        to = RoundedDay(today);
    // The swap happens only when To rounds to a real day; from = 0 with to = 45000 becomes from =
    // 45000 with to = 0.
    if (RoundedDay(to) > 0 && (from > to || (from == 0 && to > 0)))
        std::swap(from, to);
}

QString FullSyncDescription(const FullSyncChoice& c)
{
    if (c.sendAll)
        return Tr("All ads");
    if (c.preset) {
        const auto& presets = FullSyncPresets();
        const QString text = c.presetIndex >= 0 && c.presetIndex < int(presets.size())
                                 ? Tr(presets[std::size_t(c.presetIndex)].text)
                                 : QString();
        // With an out-of-range index, the preset text is empty and only "ads created " remains.
        return Tr("ads created") + QLatin1Char(' ') + text;
    }
    // Both dates are tested after rounding, so a From that rounds to 0 while To is set falls
    // through to the empty result below.
    const double from = RoundedDay(c.fromDate);
    const double to = RoundedDay(c.toDate);
    if (from == 0 && to == 0)
        return Tr("Date is not specified");
    if (to == 0 && from > 0)
        return Tr("ads created ") + QLatin1Char(' ') + DateLabelText(c.fromDate);
    if (to > 0 && from > 0)
        return Tr("ads created ") + QLatin1Char(' ') + DateLabelText(c.fromDate) + QStringLiteral(" ~ ") +
               DateLabelText(c.toDate);
    return QString();
}

bool FullSyncSavable(const FullSyncChoice& c)
{
    return c.sendAll || c.preset || RoundedDay(c.fromDate) != 0 || RoundedDay(c.toDate) != 0;
}

DateFilter BuildDateFilter(const FullSyncChoice& c, const QDateTime& now)
{
    if (c.sendAll)
        return {};
    if (c.preset) {
        // The start of the preset period keeps its time of day and is compared strictly.
        const QString start = RealToText(DayNumber(PeriodStart(c.presetIndex, now)));
        return {QStringLiteral(" (datein > ?) and "), {start}};
    }
    // Whole days: from the start of the From day through the end of the To day.
    const QString from = RealToText(std::floor(c.fromDate));
    if (RoundedDay(c.toDate) == 0)
        return {QStringLiteral(" (datein >= ?) and "), {from}};
    const QString afterTo = RealToText(std::floor(c.toDate) + 1);
    return {QStringLiteral(" (datein >= ?) and (datein < ?) and "), {from, afterTo}};
}

} // namespace kt
