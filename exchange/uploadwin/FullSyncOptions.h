#pragma once
// The choice of ads a full synchronisation sends: all of the user's ads, or
// those created in a period given as a preset ("for last week" ...) or as
// two dates. The choice lives in the settings file, section FULLSYNC; the
// dates are day counts since 30.12.1899 (the form in which an ad's datein
// is stored, "," as decimal separator), 0 meaning no date.
//
// A date read from the settings is parsed as a number and written back in
// the stored form: no settings text ever reaches SQL, and the period's
// values are bound.

#include "core/db/Database.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kt {

class Settings;

struct FullSyncPreset {
    const char* name;    // as stored in CUSTOMCONST
    const char* text;    // as the options dialog lists it
};

// The presets in the order the dialog lists them.
const std::vector<FullSyncPreset>& FullSyncPresets();

struct FullSyncChoice {
    bool sendAll = true;        // SYNCTYPE other than "CUSTOM"
    bool preset = true;         // SYNCKIND "DET"
    int presetIndex = 3;        // CUSTOMCONST's preset; -1 when it names none
    double fromDate = 0;        // FROMDATE
    double toDate = 0;          // TODATE
};

// Reads and writes the FULLSYNC keys.
FullSyncChoice LoadFullSyncChoice(const Settings& ini);
void SaveFullSyncChoice(Settings& ini, const FullSyncChoice& choice);

// Day counts and times.
double DayNumber(const QDateTime& time);
QDateTime DayNumberTime(double days);
// Now as a whole day number, halves to even (past noon the next day).
double RoundedDay(double days);
// "dd.mm.yy" for a date whose value rounds to a non-zero day, else "date".
QString DateLabelText(double days);

// The start of the preset period (the first preset when none is chosen).
QDateTime PeriodStart(int presetIndex, const QDateTime& now);

// Neither date later than now (rounded to the whole day), From the earlier
// one, and a To date alone becomes the From date.
void NormalizeDates(double& from, double& to, const QDateTime& now);

// The one-line description of the choice ("All ads", "ads created for last
// week", ...). Empty for explicit dates where To is set and From is not
// (a state NormalizeDates never leaves).
QString FullSyncDescription(const FullSyncChoice& choice);
// Whether the choice may be saved: every choice but a period without dates.
bool FullSyncSavable(const FullSyncChoice& choice);

// The condition on the ads' dates that the upload's selection puts before
// its owner test: a fragment followed by " and " with its bound values, or
// nothing for all ads. An explicit period runs from the start of the From
// day through the end of the To day.
struct DateFilter {
    QString sql;
    SqlParams params;
};
DateFilter BuildDateFilter(const FullSyncChoice& choice, const QDateTime& now);

} // namespace kt
