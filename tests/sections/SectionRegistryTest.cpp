/*
 * Checks the section tables that lie outside the SQL: ad view addresses built per section and
 * host, the column index caches computed at compile time, the reset of per-section grid state, and
 * the reading and writing of column widths under the Grid settings group. CaptionWidth gives every
 * column a distinct width of section times 100 plus column, so a width landing on the wrong column
 * shows up as a wrong number. The width tests share a fixture that writes plain values into a
 * settings file in a temporary program folder.
 */
#include "core/activation/SectionModel.h"
#include "core/settings/Settings.h"
#include "sections/GridWidths.h"
#include "sections/SectionRegistry.h"
#include "sections/SectionState.h"
#include "sections/SiteAddress.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace kt;
using namespace kt::test;

namespace {

// For example, section 2, column 5 gives 205.
int CaptionWidth(int section, int column) { return section * 100 + column; }

} // namespace

TEST(ViewLinks, FollowTheSectionsPathsOnTheirHosts)
{
    // With kSiteEnvVariable given no value, each section uses its own host under the default
    // domain.
    ScopedEnv env(kSiteEnvVariable, nullptr);
    const struct {
        int section;
        const char* number;
        const char* url;
    } kCases[] = {
        {Auto, "123", "http://auto.torvane.example/?code=viewnotice&mode=auto&val=A123"},
        {PowerParts, "123", "http://power.torvane.example/kt/view/powerparts/J123.html"},
        {MotoParts, "77", "http://moto.torvane.example/kt/view/motoparts/F77.html"},
        {Constr, "5", "http://auto.torvane.example/?code=viewnotice&mode=auto2constructor&val=C5"},
        {TyreWheel, "9", "http://tyre.torvane.example/?code=viewnotice&mode=tyre&val=T9"},
        {Sound, "9", "http://tuning.torvane.example/?code=viewnotice&mode=sound&val=S9"},
        // A stored number is data, never part of the address's structure or a format.
        {PowerParts, "1%s/../?x=1#a", "http://power.torvane.example/kt/view/powerparts/J1%25s%2F..%2F%3Fx%3D1%23a.html"},
        {Auto, "1&mode=x", "http://auto.torvane.example/?code=viewnotice&mode=auto&val=A1%26mode%3Dx"},
    };
    // In the last two cases the number is percent-encoded, so %, /, ?, =, & and # stay inside the
    // val parameter or the file name.
    for (const auto& c : kCases)
        EXPECT_EQ(AdViewUrl(c.section, QString::fromLatin1(c.number)), QString::fromLatin1(c.url)) << c.section;
    EXPECT_EQ(SiteHost(), "www.torvane.example");
    EXPECT_EQ(SiteDomain(), "torvane.example");
    // Section 14 is past the end of the registry and must throw.
    EXPECT_THROW(AdViewUrl(14, QStringLiteral("1")), std::out_of_range);
}

TEST(ViewLinks, SiteVariableStandsForEveryHost)
{
    // A host with a port in the variable replaces every section host and the domain alike, while
    // each section keeps its own path and mode.
    ScopedEnv env(kSiteEnvVariable, "127.0.0.1:8080");
    EXPECT_EQ(SiteHost(), "127.0.0.1:8080");
    EXPECT_EQ(SiteDomain(), "127.0.0.1:8080");
    EXPECT_EQ(AdViewUrl(Wheel, QStringLiteral("42")), "http://127.0.0.1:8080/?code=viewnotice&mode=tyre&val=T42");
    EXPECT_EQ(AdViewUrl(PowerParts, QStringLiteral("42")), "http://127.0.0.1:8080/kt/view/powerparts/J42.html");
}

TEST(IndexCaches, ComputedFromColumnsCarryOverAndLastMatchWins)
{
    // Columns named by position: Auto has price at 3, Spec has none (carried),
    // Water names "saled" twice (the last wins); a display formula counts by
    // its value field; compl and use_ appear only in Tyre.
    constexpr auto columnAt = [](int s, int c) -> IndexCacheColumn {
        // Gives the name and value field of column c in section s. The second column and the
        // hidden last column are the same in every section; the first is KTNum in Sound only.
        if (c == 0)
            return {s == Sound ? "KTNum" : "id_trv", ""};
        if (c == 1)
            return {"id", ""};
        if (c == ListColumnCounts[s] - 1)
            return {"local_value", ""};
        if (s == Auto && c == 3)
            return {"pricein", ""};
        if (s == Water && (c == 4 || c == 6))
            return {"saled", ""};
        if (s == Sound && c == 5)
            return {"!cpricein + \"# #\" + currency_type", "pricein"};
        if (s == Tyre && c == 7)
            return {"compl", ""};
        if (s == Tyre && c == 8)
            return {"use_", ""};
        return {"other", ""};
    };
    // Computed at compile time, so the static_asserts below fail the build rather than the test
    // run.
    constexpr IndexCaches c = ComputeIndexCaches(columnAt);
    // Spec, naming no price, carries Auto's 3. Sound's 5 is found through the formula's value
    // field pricein, not its column text.
    static_assert(c.PriceCols[Auto] == 3 && c.PriceCols[Spec] == 3 && c.PriceCols[Sound] == 5 && c.PriceCols[PowerParts] == 5);
    // When a name appears twice the later column wins, so Water gets 6, not 4; Auto, with no sold
    // column, stays at 0.
    static_assert(c.SaledCols[Water] == 6 && c.SaledCols[Half] == 6 && c.SaledCols[Auto] == 0);
    static_assert(c.SiteNumberCols == SiteNumberCols && c.IdCols == IdCols && c.LocalValueCols == LocalValueCols);
    // Completeness and condition columns are not carried: sections without them get kNoColumn.
    static_assert(c.ComplCols[Tyre] == 7 && c.ComplCols[Wheel] == kNoColumn && c.UseCols[Tyre] == 8 && c.UseCols[Auto] == kNoColumn);
    static_assert(c.CategCols == CategCols);
    // Hlam names no price column and still ends with 3.
    EXPECT_EQ(c.PriceCols[Hlam], 3);
}

TEST(SectionStates, StartAsBuiltAndResetToIt)
{
    TempProgramFolder folder;
    SectionStates states;
    // Tuning is given rows, an order, a filter and a row mark beforehand, so the checks below show
    // that building replaces earlier state rather than keeping it.
    states[Tuning].rows.assign(3, QStringList(14, QStringLiteral("x")));
    states[Tuning].sortOrder.OrderText = QStringLiteral("bs.name Desc, bs.id Asc");
    states[Tuning].quickFilter = QStringLiteral(" and (1 = 1)");
    states[Tuning].rowMark = {4, 2};
    BuildSectionTables(states, CaptionWidth);
    for (int s = 0; s < kSectionCount; ++s) {
        const SectionState& st = states[s];
        // Each section ends with one empty row as wide as its list and one search value per
        // visible column. It also gets the default order by bs.id, a mouse state of zeros ending
        // in -1, the three-state filter and both row marks at 1.
        ASSERT_EQ(st.rows.size(), 1u) << s;
        EXPECT_EQ(st.rows[0], QStringList(ListColumnCounts[s], QString())) << s;
        EXPECT_EQ(st.extSearchValues.size(), ListColumnCounts[s] - 1) << s;
        EXPECT_EQ(st.sortOrder.OrderText, "bs.id Asc");
        EXPECT_EQ(st.sortOrder.MouseState, (std::array<int, 9>{0, 0, 0, 0, 0, 0, 0, 0, -1}));
        EXPECT_TRUE(st.sortList.isEmpty() && st.quickFilter.isEmpty() && st.extFilter.isEmpty());
        EXPECT_EQ(st.stateFilter, "and ((local_value = \"0\") or (local_value = \"1\") or (local_value = \"2\")) ");
        EXPECT_EQ(st.rowMark.current, 1);
        EXPECT_EQ(st.rowMark.previous, 1);
    }
}

class GridWidthsTest : public ::testing::Test {
protected:
    // Writes the value exactly as given, so tests can plant malformed or misplaced codes.
    void SetGrid(const QString& key, const QString& value) { settings.WritePlain(QStringLiteral("Grid"), key, value); }

    TempProgramFolder folder;
    Settings settings{folder.iniPath()};
};

TEST_F(GridWidthsTest, FirstRunSizesColumnsByTheirCaptions)
{
    // With an empty Grid group every visible column gets its caption width plus 32 pixels, and the
    // hidden last column gets 1 pixel.
    const ColumnWidths w = ReadColumnWidths(settings, CaptionWidth);
    for (int s = 0; s < kSectionCount; ++s) {
        ASSERT_EQ(static_cast<int>(w[s].size()), ListColumnCounts[s]);
        for (int c = 0; c < CaptionCount(s); ++c)
            EXPECT_EQ(w[s][c], CaptionWidth(s, c) + 32) << s << ' ' << c;
        EXPECT_EQ(w[s].back(), 1) << s;
    }
}

TEST_F(GridWidthsTest, WrittenWidthsReadBackAsWritten)
{
    ColumnWidths widths;
    // Gives every column a distinct width of 40 + 3 × section + column.
    for (int s = 0; s < kSectionCount; ++s)
        for (int c = 0; c < ListColumnCounts[s]; ++c)
            widths[s].push_back(40 + 3 * s + c);
    WriteColumnWidths(settings, widths);

    const QStringList keys = settings.Keys(QStringLiteral("Grid"));
    // Only visible columns are written, one key each.
    EXPECT_EQ(keys.size(), kTotalCaptions);
    // Key 17 is the first column of the second grid; key 185 the last visible column of the last.
    EXPECT_EQ(settings.ReadPlain(QStringLiteral("Grid"), QStringLiteral("17"), QString()), "010000002B");
    EXPECT_EQ(settings.ReadPlain(QStringLiteral("Grid"), QStringLiteral("185"), QString()), "0D0E00005D");

    const ColumnWidths back = ReadColumnWidths(settings, CaptionWidth);
    for (int s = 0; s < kSectionCount; ++s) {
        for (int c = 0; c < CaptionCount(s); ++c)
            EXPECT_EQ(back[s][c], widths[s][c]) << s << ' ' << c;
        // The hidden column reads back as 1 whatever width was written for it.
        EXPECT_EQ(back[s].back(), 1);
    }
}

TEST_F(GridWidthsTest, ValueAppliesToTheGridAndColumnItNames)
{
    // Key 20 counts Spec's column 3, but its value names Auto's column 0,
    // after key 1 has sized that column.
    SetGrid(QStringLiteral("1"), QStringLiteral("0000000040"));
    // The value of key 20 sets Auto's column 0 to 0x77. Spec's column 3 has a key but no value
    // naming it, so it gets kDefaultColumnWidth, while Spec's column 4, whose key 21 is absent,
    // keeps its caption width.
    SetGrid(QStringLiteral("20"), QStringLiteral("0000000077"));
    const ColumnWidths w = ReadColumnWidths(settings, CaptionWidth);
    EXPECT_EQ(w[Auto][0], 0x77);
    EXPECT_EQ(w[Spec][3], kDefaultColumnWidth);
    EXPECT_EQ(w[Spec][4], CaptionWidth(Spec, 4) + 32);
}

TEST_F(GridWidthsTest, BadValueIsSkipped)
{
    // Each bad value in turn replaces key 1, while key 2 names Auto's column 1 with width 0x21.
    // The read must skip the bad value without throwing, leave Auto's column 0 at the default and
    // still apply key 2.
    const char* kBad[] = {
        "zz00000050",   // not hexadecimal
        "000000050",    // nine digits
        "00000000500",  // eleven digits
        "0E00000050",   // grid 14
        "0011000050",   // column 17: Auto has 17 columns, 0 to 16
        "-100000050",   // a sign
        "",
    };
    for (const char* bad : kBad) {
        SetGrid(QStringLiteral("1"), QString::fromLatin1(bad));
        SetGrid(QStringLiteral("2"), QStringLiteral("0001000021"));
        ColumnWidths w;
        ASSERT_NO_THROW(w = ReadColumnWidths(settings, CaptionWidth)) << bad;
        EXPECT_EQ(w[Auto][0], kDefaultColumnWidth) << bad;
        EXPECT_EQ(w[Auto][1], 0x21) << bad;
    }
    // The hidden last column may be named, but stays 1 pixel wide.
    SetGrid(QStringLiteral("1"), QStringLiteral("0010000050"));
    EXPECT_EQ(ReadColumnWidths(settings, CaptionWidth)[Auto][16], 1);
}

TEST(GridCodes, PackAndUnpack)
{
    // A code packs as ten hex digits, here 0D, 0F and 001A2B; a width of 0x1000000 needs seven
    // digits and cannot be packed.
    EXPECT_EQ(GridCode({13, 15, 0x1A2B}).pack(), std::optional<QString>(QStringLiteral("0D0F001A2B")));
    EXPECT_EQ(GridCode({0, 0, 0x1000000}).pack(), std::nullopt);
    // Unpack accepts lower-case hex digits.
    const std::optional<GridCode> code = GridCode::unpack(QStringLiteral("0a0b00ff00"));
    ASSERT_TRUE(code);
    EXPECT_EQ(code->grid, 10);
    EXPECT_EQ(code->column, 11);
    EXPECT_EQ(code->width, 0xff00);
}

TEST(SectionModelTables, SiteModesAgreeWithTheSectionRegistry)
{
    // For section 14, SiteModeOf gives an empty text instead of throwing.
    for (int s = 0; s < kSectionCount; ++s)
        EXPECT_EQ(SiteModeOf(s), ToQString(SiteModes[static_cast<size_t>(s)])) << s;
    EXPECT_TRUE(SiteModeOf(14).isEmpty());
}
