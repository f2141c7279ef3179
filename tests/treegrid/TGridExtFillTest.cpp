// Filling the tree grid from a real database: SQL texts, events, rows,
// child counts, the tree, cell texts.
#include "treegrid/TGridExt.h"

#include "tests/support/TestSupport.h"
#include "tests/treegrid/GridFixture.h"
#include "treegrid/DayCountFormat.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace kt;
using kt::test::GridFixture;

namespace {

using TreeGrid = GridFixture;

// Holds one recorded callback: its name and up to two numbers. The defaulted == lets whole
// sequences be compared in one EXPECT_EQ.
struct Event {
    QString name;
    int a = 0, b = 0;
    bool operator==(const Event&) const = default;
};

// The lambdas capture events by reference and stay on the grid after Record returns. The events
// vector must therefore outlive any later callback.
void Record(TGridExt& g, std::vector<Event>& events)
{
    g.OnActivate = [&](TGridExt*) { events.push_back({QStringLiteral("activate")}); };
    g.OnProgress = [&](TGridExt*, int max, int cur) { events.push_back({QStringLiteral("progress"), max, cur}); };
    g.OnDeActivate = [&](TGridExt*) { events.push_back({QStringLiteral("deactivate")}); };
    g.OnCursorPosChange = [&](TGridExt*, int now, int old) { events.push_back({QStringLiteral("cursor"), now, old}); };
}

} // namespace

// The filter narrows only the master query, while the fixed condition goes into all three. Alone,
// either is put after WHERE as written, spaces included. Together they are each parenthesised and
// joined with "and". The child query parenthesises its par_id = ? whenever a fixed condition is
// added. ORDER BY comes from the default sort field id.
TEST(TreeGridSql, TextsFollowFilterAndFixedCondition)
{
    struct Case {
        const char* filter;
        const char* fixed;
        const char* master;
        const char* child;
        const char* count;
    } cases[] = {
        {"", "", "SELECT * FROM (SELECT * FROM t ) ORDER BY id asc", "SELECT * FROM r  WHERE par_id = ?",
         "SELECT par_id, COUNT(*) FROM (SELECT * FROM r ) GROUP BY par_id"},
        {"x > 1", "", "SELECT * FROM (SELECT * FROM t WHERE x > 1 ) ORDER BY id asc", "SELECT * FROM r  WHERE par_id = ?",
         "SELECT par_id, COUNT(*) FROM (SELECT * FROM r ) GROUP BY par_id"},
        {"", " (k = \"1\") ", "SELECT * FROM (SELECT * FROM t WHERE  (k = \"1\")  ) ORDER BY id asc",
         "SELECT * FROM r  WHERE (par_id = ?) and ( (k = \"1\") )",
         "SELECT par_id, COUNT(*) FROM (SELECT * FROM r  WHERE ( (k = \"1\") )) GROUP BY par_id"},
        {"x > 1", "k = 2", "SELECT * FROM (SELECT * FROM t WHERE (x > 1) and (k = 2) ) ORDER BY id asc",
         "SELECT * FROM r  WHERE (par_id = ?) and (k = 2)",
         "SELECT par_id, COUNT(*) FROM (SELECT * FROM r  WHERE (k = 2)) GROUP BY par_id"},
    };
    for (const Case& c : cases) {
        TGridExt g;
        g.MasterSql = QStringLiteral("SELECT * FROM t ");
        g.ChildSql = QStringLiteral("SELECT * FROM r ");
        g.ChildKeyField = QStringLiteral("par_id");
        g.SetDefaultSortField(QStringLiteral("id"));
        g.Filter = QString::fromUtf8(c.filter);
        g.FixedCondition = QString::fromUtf8(c.fixed);
        EXPECT_EQ(g.MasterSelectText(), QString::fromUtf8(c.master)) << c.filter << c.fixed;
        EXPECT_EQ(g.ChildSelectText(), QString::fromUtf8(c.child)) << c.filter << c.fixed;
        EXPECT_EQ(g.ChildCountText(), QString::fromUtf8(c.count)) << c.filter << c.fixed;
    }
}

// The first refresh brackets the load with activate and deactivate and reports one progress step
// per master. Three masters give (3,1), (3,2), (3,3). Afterwards the grid is Active, not Busy,
// with SuppressMove set.
TEST_F(TreeGrid, FirstRefreshReportsProgressPerMasterAndLaterRefreshesStaySilent)
{
    std::vector<Event> events;
    Record(grid, events);
    grid.Refresh(true);
    const std::vector<Event> expected{{QStringLiteral("activate")},       {QStringLiteral("progress"), 3, 1},
                                      {QStringLiteral("progress"), 3, 2}, {QStringLiteral("progress"), 3, 3},
                                      {QStringLiteral("deactivate")}};
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(grid.Active);
    EXPECT_FALSE(grid.Busy);
    EXPECT_TRUE(grid.SuppressMove);

    events.clear();
    grid.SortClick(1, false);   // an active grid refreshes on a sort click, without loading events
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(Names(grid), (QStringList{"Charlie", "Bravo", "Alpha"}));
}

// Row 0 is the header, so 3 ads give RowCount 4. Child counts come from ads_res grouped by par_id:
// Alpha 2, Bravo 0, Charlie 3. A master with children shows ClosedMark, one without shows
// LeafMark. A row past the end is nullptr.
TEST_F(TreeGrid, MastersCarryIdsCountsAndMarks)
{
    grid.Refresh(true);
    ASSERT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(Names(grid), (QStringList{"Alpha", "Bravo", "Charlie"}));
    const int counts[] = {2, 0, 3};
    const char* marks[] = {"+", "o", "+"};
    for (int r = 1; r <= 3; ++r) {
        const TKRow* row = grid.Row(r);
        EXPECT_EQ(row->Kind, 0);
        EXPECT_EQ(row->MasterId, r);
        EXPECT_EQ(row->RowId, r);
        EXPECT_EQ(row->ChildCount, counts[r - 1]);
        EXPECT_EQ(row->Open, 0);
        EXPECT_EQ(grid.TreeMark(r), QString::fromLatin1(marks[r - 1]));
    }
    EXPECT_EQ(grid.Row(4), nullptr);
}

// The fixed condition kind = "a" also drops version 14 from Charlie's count, 3 becoming 2, and
// from its expanded children. Counts and shown rows agree.
TEST_F(TreeGrid, FixedConditionLimitsMastersCountsAndExpandedChildrenAlike)
{
    grid.FixedCondition = QStringLiteral(" (kind = \"a\") ");
    grid.Refresh(true);
    EXPECT_EQ(grid.Row(3)->ChildCount, 2);   // version 14 is of another kind
    grid.Expand(3);
    EXPECT_EQ(Names(grid), (QStringList{"Alpha", "Bravo", "Charlie", "Charlie v1", "Charlie v3"}));
    EXPECT_EQ(grid.Row(3)->ChildCount, 2);
}

// With no ads the grid still gets one row of Kind 2, with no text and no tree mark. Progress
// reports 1 of 1.
TEST_F(TreeGrid, EmptyMasterQueryShowsOnePlaceholderRow)
{
    db.exec(QStringLiteral("delete from ads"));
    std::vector<Event> events;
    Record(grid, events);
    grid.Refresh(true);
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.Row(1)->Kind, 2);
    EXPECT_EQ(grid.CellText(1, 1), QString());
    EXPECT_EQ(grid.TreeMark(1), QString());
    const std::vector<Event> expected{
        {QStringLiteral("activate")}, {QStringLiteral("progress"), 1, 1}, {QStringLiteral("deactivate")}};
    EXPECT_EQ(events, expected);
}

// Alpha's versions 11 and 12 go right after it in query order. Row 3 is therefore version 12, with
// pr 'edit' as Extra1; versions carry no tree mark.
TEST_F(TreeGrid, ExpandInsertsChildrenInQueryOrderAndCollapseRemovesThem)
{
    grid.Refresh(true);
    grid.Expand(1);
    EXPECT_EQ(Names(grid), (QStringList{"Alpha", "Alpha v1", "Alpha v2", "Bravo", "Charlie"}));
    EXPECT_EQ(grid.Row(1)->Open, 1);
    EXPECT_EQ(grid.TreeMark(1), QStringLiteral("-"));
    const TKRow* child = grid.Row(3);
    EXPECT_EQ(child->Kind, 1);
    EXPECT_EQ(child->MasterId, 1);
    EXPECT_EQ(child->RowId, 12);
    EXPECT_EQ(child->Extra1, QStringLiteral("edit"));
    EXPECT_EQ(grid.TreeMark(3), QString());

    grid.Expand(1);   // already open
    grid.Expand(2);   // a child row
    grid.Expand(4);   // no versions: stays closed
    // None of the three expands above changes the rows: still the header, 3 masters and Alpha's 2
    // versions.
    EXPECT_EQ(grid.RowCount(), 6);
    EXPECT_EQ(grid.Row(4)->Open, 0);

    grid.Collapse(1);
    EXPECT_EQ(Names(grid), (QStringList{"Alpha", "Bravo", "Charlie"}));
    EXPECT_EQ(grid.Row(1)->Open, 0);
    grid.Collapse(1);   // closed already
    EXPECT_EQ(grid.RowCount(), 4);
}

// Expanding Charlie first, then Alpha, shifts Charlie from 3 to 5 and its versions to 6 through 8.
// Record comes after the expands and the clear after SelectCell, so only Collapse's own events are
// seen.
TEST_F(TreeGrid, CollapseMovesTheCursorOnlyFromItsOwnChildren)
{
    std::vector<Event> events;
    grid.Refresh(true);
    grid.Expand(3);   // rows 4, 5, 6 are Charlie's versions
    grid.Expand(1);   // rows 2, 3 Alpha's; Charlie now at 5, its versions 6-8
    Record(grid, events);
    ASSERT_TRUE(grid.SelectCell(1, 7));
    events.clear();
    // The cursor was on 7, one of Charlie's versions, so collapsing Charlie moves it onto Charlie
    // at 5. The event reports (5, 7).
    grid.Collapse(5);
    EXPECT_EQ(grid.CurrentRow(), 5);
    EXPECT_EQ(events, (std::vector<Event>{{QStringLiteral("cursor"), 5, 7}}));

    // The cursor on the next master stays there (only shifted up).
    ASSERT_TRUE(grid.SelectCell(1, 4));
    events.clear();
    // Removing Alpha's rows 2 and 3 moves Bravo from 4 to 2 with no cursor event.
    grid.Collapse(1);
    EXPECT_EQ(grid.CurrentRow(), 2);
    EXPECT_EQ(Names(grid)[grid.CurrentRow() - 1], QStringLiteral("Bravo"));
    EXPECT_TRUE(events.empty());
}

// Alpha stays open through the reload. It is now third, with its versions at 4 and 5. The name
// column's second line for version 12 is its pr, 'edit'.
TEST_F(TreeGrid, OpenMastersStayOpenThroughASortRefresh)
{
    grid.Refresh(true);
    grid.Expand(1);
    grid.SortClick(1, false);   // name descending
    EXPECT_EQ(Names(grid), (QStringList{"Charlie", "Bravo", "Alpha", "Alpha v1", "Alpha v2"}));
    EXPECT_EQ(grid.Row(3)->Open, 1);
    EXPECT_EQ(grid.Row(5)->RowId, 12);
    EXPECT_EQ(grid.Lines2(*grid.ColumnByNumber(1), 5), QStringLiteral("edit"));
}

// A name stored as character references (as the site writes names outside
// its code page) shows decoded and sorts where its decoded text stands;
// numbers still sort as numbers.
TEST_F(TreeGrid, TextsStoredAsCharacterReferencesShowAndSortDecoded)
{
    db.exec(QStringLiteral("update ads set name = ? where id = 2"), {test::CharRefs(QStringLiteral("Delta"))});
    db.exec(QStringLiteral("update ads_res set name = ? where id = 11"), {test::CharRefs(QStringLiteral("Łódź"))});
    grid.Refresh(true);
    grid.SortClick(1, false);   // name descending
    // Bravo is renamed Delta, stored as character references. Descending by the decoded names
    // gives Delta, Charlie, Alpha.
    EXPECT_EQ(Names(grid), (QStringList{"Delta", "Charlie", "Alpha"}));
    grid.SortClick(1, false);   // ascending
    grid.Expand(1);
    // Versions keep query order under the name sort, so version 11 stays first among Alpha's
    // children whatever its decoded name.
    EXPECT_EQ(Names(grid), (QStringList{"Alpha", QStringLiteral("Łódź"), "Alpha v2", "Charlie", "Delta"}));
    grid.SortClick(2, false);   // price descending: 1500.5, 700, 0
    // Alpha's 1500.5 comes first, and Delta, the former Bravo with price 0, comes last.
    EXPECT_EQ(Names(grid).mid(0, 1), QStringList{"Alpha"});
    EXPECT_EQ(Names(grid).back(), QStringLiteral("Delta"));
}

// Value map lines are raw|shown. The raw side matches regardless of case (ADD gives added), and an
// empty raw side matches the empty value. Anything unmatched, even text holding a bar, passes
// through.
TEST_F(TreeGrid, CellTextsComeThroughValueMapsAndDayCounts)
{
    // US English is set for month and day names and restored before the grid is refreshed.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TKColumn* price = grid.ColumnByNumber(2);
    price->ValueMap = {QStringLiteral("add|added"), QStringLiteral("|not specified"), QStringLiteral("0|Haggle")};
    struct Case {
        const char* raw;
        const char* shown;
    } cases[] = {{"ADD", "added"}, {"", "not specified"}, {"0", "Haggle"}, {"1500,5", "1500,5"}, {"x|y", "x|y"}};
    for (const Case& c : cases)
        EXPECT_EQ(grid.ApplyValueMap(*price, QString::fromUtf8(c.raw)), QString::fromUtf8(c.shown)) << c.raw;

    // Day counts are whole days with the fraction as time of day: 0.5 is 12:00 and 2.25 shows
    // 6:00:00. After hh, mm means minutes; nn gives minutes in a format whose mm is the month.
    struct DateCase {
        double days;
        const char* format;
        const char* text;
    } dates[] = {
        {0.5, "hh:mm", "12:00"},
        {45000.75, "dd.mm.yyyy hh:nn", "15.03.2023 18:00"},
        {45000.75, "dddddd", "Wednesday, March 15, 2023"},
        {45000, "d mmm yy", "15 Mar 23"},
        {2.25, "h:mm:ss", "6:00:00"},
    };
    for (const DateCase& d : dates)
        EXPECT_EQ(FormatDayCount(d.days, QString::fromUtf8(d.format)), QString::fromUtf8(d.text)) << d.format;
    QLocale::setDefault(QLocale::system());

    grid.Refresh(true);
    TKColumn* date = grid.ColumnByNumber(3);
    EXPECT_EQ(grid.Lines1(*price, 1), QStringLiteral("1500,5"));   // REAL with the decimal comma
    EXPECT_EQ(grid.Lines1(*price, 2), QStringLiteral("Haggle"));
    // Bravo's date '45001,25' keeps the quarter day, which shows as 06:00 under hh:mm.
    EXPECT_EQ(grid.Lines1(*date, 2), QStringLiteral("06:00"));
    EXPECT_EQ(grid.Lines1(*date, 3), QString());   // an empty date shows nothing
    // Row 0 is the header row and gives the caption.
    EXPECT_EQ(grid.Lines1(*price, 0), QStringLiteral("Price"));
    EXPECT_EQ(grid.Lines2(*grid.ColumnByNumber(1), 1), QStringLiteral("add"));
}

// A sort the rows cannot take fails to its caller and leaves the marks and
// the order as they were, so the next click starts from what is shown.
TEST_F(TreeGrid, AFailedSortLeavesMarksAndOrderAsTheyWere)
{
    grid.Refresh(true);
    grid.SortClick(1, false);   // name descending
    const QString order = grid.OrderBy;
    grid.ColumnByNumber(2)->MasterField = QStringLiteral("no_such_field");
    // Ctrl-clicking a column with a missing field fails in the database. OrderBy, SortColumns and
    // both SortOrder values stay as they were after the first click, and the grid is not left
    // Busy.
    EXPECT_THROW(grid.SortClick(2, true), DbError);
    EXPECT_EQ(grid.OrderBy, order);
    EXPECT_EQ(grid.SortColumns, QStringList{QStringLiteral("1")});
    EXPECT_EQ(grid.ColumnByNumber(1)->SortOrder, 0);
    EXPECT_EQ(grid.ColumnByNumber(2)->SortOrder, 2);
    EXPECT_FALSE(grid.Busy);
    grid.ColumnByNumber(2)->MasterField = QStringLiteral("price");
    // The same Ctrl-click, once the field exists, adds column 2 as the second key.
    EXPECT_NO_THROW(grid.SortClick(2, true));
    EXPECT_EQ(grid.SortColumns, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

// A bad master field and a bad child query each throw DbError from Refresh. Busy is cleared either
// way.
TEST_F(TreeGrid, FailuresReachTheCallerWithTheGridIdle)
{
    grid.ColumnByNumber(2)->MasterField = QStringLiteral("no_such_field");
    EXPECT_THROW(grid.Refresh(true), DbError);
    EXPECT_FALSE(grid.Busy);
    grid.ColumnByNumber(2)->MasterField = QStringLiteral("price");
    grid.ChildSql = QStringLiteral("SELECT broken FROM ");
    EXPECT_THROW(grid.Refresh(true), DbError);
    EXPECT_FALSE(grid.Busy);

    // Without a connection nothing loads and the rows stay.
    TGridExt bare;
    bool activated = false, deactivated = false;
    bare.OnActivate = [&](TGridExt*) { activated = true; };
    bare.OnDeActivate = [&](TGridExt*) { deactivated = true; };
    bare.MasterSql = QStringLiteral("SELECT 1");
    // With no Connection, Refresh fires OnActivate but not OnDeActivate and loads nothing: only
    // the header row remains.
    bare.Refresh(true);
    EXPECT_TRUE(activated);
    EXPECT_FALSE(deactivated);
    EXPECT_EQ(bare.RowCount(), 1);
    EXPECT_FALSE(bare.Busy);
}
