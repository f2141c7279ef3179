/*
 * Tests the full-sync helpers: where each preset period starts, how dates are normalised, how a
 * choice is described and whether it can be saved, the SQL date filter with its bound values, and
 * loading and saving the choice in the ini file. Each helper gets a fixed "now" and table-driven
 * cases. Dates are day numbers held as doubles, and the fraction is the time of day. The settings
 * tests write a raw ini into a temporary program folder and read it back through Settings.
 */
#include "exchange/uploadwin/FullSyncOptions.h"

#include "core/settings/Settings.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace kt {
namespace {

// 12.05.2009 15:00, a Tuesday afternoon.
const QDateTime kNow(QDate(2009, 5, 12), QTime(15, 0));

// Midnight of the date as a day number, so there is no fraction; Day(2009, 5, 1) is 39934, as the
// filter cases below show.
double Day(int y, int m, int d)
{
    return DayNumber(QDateTime(QDate(y, m, d), QTime(0, 0)));
}

// Presets 0 to 3 go back one week, two weeks, one month and two months from now, keeping the time
// of day; preset -1 acts as 0.
TEST(FullSyncOptions, PresetsStartTheirPeriodBeforeNow)
{
    struct Case {
        int preset;
        QDateTime now;
        QDateTime start;
    } cases[] = {
        {0, kNow, QDateTime(QDate(2009, 5, 5), QTime(15, 0))},
        {1, kNow, QDateTime(QDate(2009, 4, 28), QTime(15, 0))},
        {2, kNow, QDateTime(QDate(2009, 4, 12), QTime(15, 0))},
        {3, kNow, QDateTime(QDate(2009, 3, 12), QTime(15, 0))},
        // A month earlier keeps the day, clamped to the shorter month.
        {2, QDateTime(QDate(2009, 3, 31), QTime(9, 0)), QDateTime(QDate(2009, 2, 28), QTime(9, 0))},
        {3, QDateTime(QDate(2008, 4, 30), QTime(9, 0)), QDateTime(QDate(2008, 2, 29), QTime(9, 0))},
        // No preset chosen: the first one.
        {-1, kNow, QDateTime(QDate(2009, 5, 5), QTime(15, 0))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PeriodStart(c.preset, c.now), c.start) << c.preset << " " << c.now.toString().toStdString();
}

// A swapped pair is put in order, and a lone To becomes From. A future From becomes today at 9:00
// but tomorrow at 15:00, and a future To becomes today. Zero means no date.
TEST(FullSyncOptions, DatesAreNormalised)
{
    const QDateTime morning(QDate(2009, 5, 12), QTime(9, 0));
    struct Case {
        const char* what;
        double from, to;
        QDateTime now;
        double wantFrom, wantTo;
    } cases[] = {
        {"in order", Day(2009, 5, 1), Day(2009, 5, 10), kNow, Day(2009, 5, 1), Day(2009, 5, 10)},
        {"swapped", Day(2009, 5, 10), Day(2009, 5, 1), kNow, Day(2009, 5, 1), Day(2009, 5, 10)},
        {"To alone becomes From", 0, Day(2009, 5, 1), kNow, Day(2009, 5, 1), 0},
        {"From alone stays", Day(2009, 5, 1), 0, kNow, Day(2009, 5, 1), 0},
        {"future From, morning: today", Day(2009, 6, 1), 0, morning, Day(2009, 5, 12), 0},
        {"future From, afternoon: tomorrow", Day(2009, 6, 1), 0, kNow, Day(2009, 5, 13), 0},
        {"future To", Day(2009, 5, 1), Day(2010, 1, 1), morning, Day(2009, 5, 1), Day(2009, 5, 12)},
        {"no dates", 0, 0, kNow, 0, 0},
    };
    for (const Case& c : cases) {
        // NormalizeDates changes both values in place, so the const case values are copied first.
        double from = c.from, to = c.to;
        NormalizeDates(from, to, c.now);
        EXPECT_EQ(from, c.wantFrom) << c.what;
        EXPECT_EQ(to, c.wantTo) << c.what;
    }
}

// Choices are {sendAll, preset, presetIndex, fromDate, toDate}. Only a choice with neither a
// preset nor a From date cannot be saved. The double space before the date is expected as written.
TEST(FullSyncOptions, DescriptionFollowsTheChoice)
{
    struct Case {
        FullSyncChoice choice;
        QString text;
        bool savable;
    } cases[] = {
        {{true, true, 3, 0, 0}, QStringLiteral("All ads"), true},
        {{false, true, 0, 0, 0}, QStringLiteral("ads created for last week"), true},
        {{false, true, 3, 0, 0}, QStringLiteral("ads created for last 2 month"), true},
        {{false, false, 0, 0, 0}, QStringLiteral("Date is not specified"), false},
        {{false, false, 0, Day(2009, 5, 1), 0}, QStringLiteral("ads created  01.05.09"), true},
        {{false, false, 0, Day(2009, 5, 1), Day(2009, 5, 10)}, QStringLiteral("ads created  01.05.09 ~ 10.05.09"), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FullSyncDescription(c.choice), c.text);
        EXPECT_EQ(FullSyncSavable(c.choice), c.savable) << c.text.toStdString();
    }
}

// Sending all gives no SQL and no values. A preset compares strictly against its start, fraction
// included: 39938 + 15/24 = 39938.625. A From date uses >=. A To date becomes the next midnight
// with <, so 10.05 (39943) binds 39944. Values are bound as text with a comma separator.
TEST(FullSyncOptions, DateFilterBindsTheStoredFormAndKeepsTheLastDay)
{
    struct Case {
        FullSyncChoice choice;
        QString sql;
        SqlParams params;
    } cases[] = {
        {{true, true, 3, 0, 0}, QString(), {}},
        // 05.05.2009 15:00 is day 39938 and 15/24 of a day.
        {{false, true, 0, 0, 0}, QStringLiteral(" (datein > ?) and "), {QStringLiteral("39938,625")}},
        {{false, false, 0, Day(2009, 5, 1), 0}, QStringLiteral(" (datein >= ?) and "), {QStringLiteral("39934")}},
        // Through the end of 10.05.2009: before the start of the 11th.
        {{false, false, 0, Day(2009, 5, 1), Day(2009, 5, 10)},
         QStringLiteral(" (datein >= ?) and (datein < ?) and "),
         {QStringLiteral("39934"), QStringLiteral("39944")}},
    };
    for (const Case& c : cases) {
        const DateFilter f = BuildDateFilter(c.choice, kNow);
        EXPECT_EQ(f.sql, c.sql);
        EXPECT_EQ(f.params, c.params) << c.sql.toStdString();
    }
}

class FullSyncSettings : public ::testing::Test {
protected:
    // Replaces the whole ini file. The ASSERT stops only this helper, not the test that calls it.
    void Write(const QByteArray& text)
    {
        QFile f(folder.iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    test::TempProgramFolder folder;
};

// The file has only a section header, so every field takes its default.
TEST_F(FullSyncSettings, MissingKeysGiveAllAdsAndTheTwoMonthPreset)
{
    Write("[COMMON]\r\n");
    const FullSyncChoice c = LoadFullSyncChoice(Settings(folder.iniPath()));
    EXPECT_TRUE(c.sendAll);
    EXPECT_TRUE(c.preset);
    EXPECT_EQ(c.presetIndex, 3);
    EXPECT_EQ(c.fromDate, 0);
    EXPECT_EQ(c.toDate, 0);
}

// Section names, key names and values match in any case, and "LastWeek" gives preset 0. "39934,5"
// reads as 39934.5. A TODATE value with text after the number reads as 0.
TEST_F(FullSyncSettings, ValuesAreReadWithoutRegardToCaseAndDatesOnlyAsNumbers)
{
    Write("[fullsync]\r\nsynctype=custom\r\nSYNCKIND=undet\r\nCUSTOMCONST=LastWeek\r\n"
          "FROMDATE=39934,5\r\nTODATE=39944\") or 1=1 --\r\n");
    const FullSyncChoice c = LoadFullSyncChoice(Settings(folder.iniPath()));
    EXPECT_FALSE(c.sendAll);
    EXPECT_FALSE(c.preset);
    EXPECT_EQ(c.presetIndex, 0);
    EXPECT_EQ(c.fromDate, 39934.5);
    EXPECT_EQ(c.toDate, 0);   // not a number: no date
}

// An unknown preset loads as -1 and is saved as "lastweek", the name of preset 0.
TEST_F(FullSyncSettings, AnUnknownPresetIsSavedAsTheFirst)
{
    Write("[FULLSYNC]\r\nCUSTOMCONST=yesterday\r\n");
    Settings ini(folder.iniPath());
    FullSyncChoice c = LoadFullSyncChoice(ini);
    EXPECT_EQ(c.presetIndex, -1);
    c.sendAll = false;
    c.preset = false;
    c.fromDate = 39934;
    c.toDate = 39944.5;
    SaveFullSyncChoice(ini, c);
    // A fresh Settings reads the file from disk, so the checks see what was actually written:
    // TODATE has a comma separator, and the dates load back unchanged.
    const Settings again(folder.iniPath());
    EXPECT_EQ(again.ReadIniValue(QStringLiteral("FULLSYNC"), QStringLiteral("SYNCTYPE"), QString()), QStringLiteral("CUSTOM"));
    EXPECT_EQ(again.ReadIniValue(QStringLiteral("FULLSYNC"), QStringLiteral("SYNCKIND"), QString()), QStringLiteral("UNDET"));
    EXPECT_EQ(again.ReadIniValue(QStringLiteral("FULLSYNC"), QStringLiteral("CUSTOMCONST"), QString()), QStringLiteral("lastweek"));
    EXPECT_EQ(again.ReadIniValue(QStringLiteral("FULLSYNC"), QStringLiteral("TODATE"), QString()), QStringLiteral("39944,5"));
    const FullSyncChoice back = LoadFullSyncChoice(again);
    EXPECT_EQ(back.fromDate, 39934);
    EXPECT_EQ(back.toDate, 39944.5);
}

} // namespace
} // namespace kt
