// The tree grid's columns and the rules behind the user's input: numbering
// and order lists, sorting, showing and hiding, the header menu, column
// drags, widths and cell selection. No window, no database.
#include "treegrid/TGridExt.h"

#include "tests/treegrid/GridFixture.h"

#include <gtest/gtest.h>

using namespace kt;

namespace {

// A grid with the tree column and columns "a".."d" (numbers 1-4), all shown.
void MakeColumns(TGridExt& g, int count = 4)
{
    g.SetTreeMode(true);
    g.SetDefaultSortField(QStringLiteral("main_ident"));
    for (int i = 0; i < count; ++i) {
        TKColumn* c = g.AddColumn();
        const QString name(QChar(u'a' + i));
        c->SetMasterField(name);
        c->Caption = name.toUpper();
        c->SetWidth(50 + i);
        c->SetVisible(true);
    }
}

} // namespace

TEST(TreeGridColumns, NumbersOrderListsAndDefaults)
{
    TGridExt g;
    // An empty grid still reports one display column, the filler, while holding no TKColumn;
    // ColumnByNumber returns null for any number it doesn't hold.
    EXPECT_EQ(g.ColCount(), 1);
    EXPECT_EQ(g.ColumnCount(), 0);
    EXPECT_EQ(g.ColumnByNumber(0), nullptr);
    for (int i = 0; i < 3; ++i)
        g.AddColumn();
    // Each added column takes the next number and is appended to ColumnOrder as text; new columns
    // start hidden, so VisibleColumns stays empty.
    EXPECT_EQ(g.ColumnOrder, (QStringList{"0", "1", "2"}));
    EXPECT_TRUE(g.VisibleColumns.isEmpty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g.ColumnByNumber(i)->Number, i);
        EXPECT_FALSE(g.ColumnByNumber(i)->Visible);
    }
    EXPECT_EQ(g.ColumnByNumber(3), nullptr);

    TGridExt two;
    two.AddColumn();
    two.AddColumn();
    // Inserting at a position past the end still gives the next number (2), placed last in the
    // order.
    EXPECT_EQ(two.InsertColumn(5)->Number, 2);
    EXPECT_EQ(two.ColumnOrder, (QStringList{"0", "1", "2"}));

    // Default values: row id -1; a column unsorted (SortOrder 2, as the sort tests use it), title
    // centred (2), cells aligned 0, state 1.
    const TKRow fresh;
    EXPECT_EQ(fresh.RowId, -1);
    const TKColumn column;
    EXPECT_EQ(column.TitleAlignment, 2);
    EXPECT_EQ(column.Alignment, 0);
    EXPECT_EQ(column.SortOrder, 2);
    EXPECT_EQ(column.State, 1);
}

TEST(TreeGridColumns, TreeModeMakesAFixedShownColumnZero)
{
    TGridExt g;
    MakeColumns(g, 2);
    // In tree mode column 0 gets state 2 both now and saved (the header never sorts such a
    // column), centred cells, width 20, and is shown.
    const TKColumn* tree = g.ColumnByNumber(0);
    EXPECT_EQ(tree->State, 2);
    EXPECT_EQ(tree->SavedState, 2);
    EXPECT_EQ(tree->Alignment, 2);
    EXPECT_TRUE(tree->Visible);
    EXPECT_EQ(tree->Width, 20);
    EXPECT_EQ(g.VisibleColumns, (QStringList{"0", "1", "2"}));
    // ColCount is the three shown columns plus the filler position: 3 + 1 = 4.
    EXPECT_EQ(g.ColCount(), 4);
    EXPECT_EQ(g.FixedColumnCount(), 1);
}

TEST(TreeGridColumns, WidthOfAHiddenColumnAppliesWhenItIsShown)
{
    TGridExt g;
    MakeColumns(g, 2);
    std::vector<std::pair<int, int>> widths;
    // The signal carries the display position and the new width.
    QObject::connect(&g, &TGridExt::columnWidthChanged, [&](int p, int w) { widths.emplace_back(p, w); });
    TKColumn* c = g.AddColumn();
    c->SetMasterField(QStringLiteral("c"));
    c->SetWidth(77);
    EXPECT_TRUE(widths.empty());
    EXPECT_EQ(c->Width, 77);
    c->SetVisible(true);
    // Showing the column sends its stored width once, at display position 3, after the tree
    // column, a and b.
    EXPECT_EQ(widths, (std::vector<std::pair<int, int>>{{3, 77}}));
}

TEST(TreeGridColumns, OnlyOneColumnIsTheDropTarget)
{
    TGridExt g;
    MakeColumns(g, 2);
    // State 0 marks the drop target, and only one column holds it: giving it to column 2 returns
    // column 1 to 1, while the tree column keeps 2.
    g.ColumnByNumber(1)->SetState(0);
    g.ColumnByNumber(2)->SetState(0);
    EXPECT_EQ(g.ColumnByNumber(1)->State, 1);
    EXPECT_EQ(g.ColumnByNumber(2)->State, 0);
    EXPECT_EQ(g.ColumnByNumber(0)->State, 2);
}

TEST(TreeGridSort, ClicksMakeTheOrderByText)
{
    TGridExt g;
    MakeColumns(g);
    // With nothing sorted, OrderBy falls back to the default field, ascending.
    EXPECT_EQ(g.OrderBy, QStringLiteral(" ORDER BY main_ident asc"));
    struct Click {
        int position;
        bool ctrl;
        const char* orderBy;
    } clicks[] = {
        {1, false, " ORDER BY kt_shown(a) desc  "},
        {1, false, " ORDER BY kt_shown(a) asc  "},
        {2, true, " ORDER BY kt_shown(a) asc ,kt_shown(b) desc  "},
        {1, true, " ORDER BY kt_shown(b) desc  "},   // a unsorted leaves the list, b keeps its mark
        {3, false, " ORDER BY kt_shown(c) desc  "},
        {3, false, " ORDER BY kt_shown(c) asc  "},
        {3, false, " ORDER BY main_ident"},
        {0, false, " ORDER BY main_ident"},     // the tree column never sorts
    };
    // A plain click cycles its column through descending, ascending and unsorted, dropping the
    // other columns' marks; a Ctrl-click appends its column.
    for (const Click& c : clicks) {
        g.SortClick(c.position, c.ctrl);
        EXPECT_EQ(g.OrderBy, QString::fromLatin1(c.orderBy)) << c.position << c.ctrl;
    }
    EXPECT_TRUE(g.SortColumns.isEmpty());
}

TEST(TreeGridSort, CtrlClicksKeepTheOtherMarks)
{
    TGridExt g;
    MakeColumns(g);
    g.SortClick(2, false);
    g.SortClick(4, true);
    g.SortClick(4, true);
    // SortOrder 0 is descending and 1 ascending: the second Ctrl-click on d turned it ascending
    // while b kept its mark.
    EXPECT_EQ(g.ColumnByNumber(2)->SortOrder, 0);
    EXPECT_EQ(g.ColumnByNumber(4)->SortOrder, 1);
    EXPECT_EQ(g.SortColumns, (QStringList{"2", "4"}));
    EXPECT_EQ(g.OrderBy, QStringLiteral(" ORDER BY kt_shown(b) desc ,kt_shown(d) asc  "));
    g.SortClick(3, false);
    // A plain click resets every other sorted column to 2.
    EXPECT_EQ(g.ColumnByNumber(2)->SortOrder, 2);
    EXPECT_EQ(g.ColumnByNumber(4)->SortOrder, 2);
    EXPECT_EQ(g.SortColumns, (QStringList{"3"}));
}

TEST(TreeGridSort, WithoutDefaultFieldTheSortedColumnsStillOrder)
{
    // Without tree mode column 0 is an ordinary sortable column; without a default field an
    // unsorted grid has an empty OrderBy.
    TGridExt g;
    g.AddColumn()->SetMasterField(QStringLiteral("a"));
    g.ColumnByNumber(0)->SetVisible(true);
    EXPECT_EQ(g.OrderBy, QString());
    g.SortClick(0, false);
    EXPECT_EQ(g.OrderBy, QStringLiteral(" ORDER BY kt_shown(a) desc  "));
    g.SortClick(0, false);
    g.SortClick(0, false);
    EXPECT_EQ(g.OrderBy, QString());
}

TEST(TreeGridColumns, HidingClearsTheSortAndShowingReturnsAfterTheNearestShownColumn)
{
    TGridExt g;
    MakeColumns(g);
    g.SortClick(2, false);
    // Hiding resets the column's mark and takes it out of SortColumns, but OrderBy keeps its old
    // text.
    g.ColumnByNumber(2)->SetVisible(false);
    EXPECT_EQ(g.ColumnByNumber(2)->SortOrder, 2);
    EXPECT_TRUE(g.SortColumns.isEmpty());
    EXPECT_EQ(g.OrderBy, QStringLiteral(" ORDER BY kt_shown(b) desc  "));   // until the next sort click
    EXPECT_EQ(g.VisibleColumns, (QStringList{"0", "1", "3", "4"}));

    g.ColumnByNumber(1)->SetVisible(false);
    // With 1 hidden, column 2's nearest shown predecessor in ColumnOrder is 0, so it returns right
    // after it; showing 1 then puts it back before 2.
    g.ColumnByNumber(2)->SetVisible(true);
    EXPECT_EQ(g.VisibleColumns, (QStringList{"0", "2", "3", "4"}));
    g.ColumnByNumber(1)->SetVisible(true);
    EXPECT_EQ(g.VisibleColumns, (QStringList{"0", "1", "2", "3", "4"}));
}

TEST(TreeGridColumns, HeaderMenuListsMovableColumnsAndKeepsTheLastShown)
{
    TGridExt g;
    MakeColumns(g, 3);
    // After hiding b and c, A is the last shown movable column: checked and disabled, so it cannot
    // be hidden; the hidden ones are unchecked and enabled.
    g.HeaderMenuClick(2, false);
    g.HeaderMenuClick(3, false);
    const std::vector<HeaderMenuItem> expected{
        {QStringLiteral("A"), 1, true, false}, {QStringLiteral("B"), 2, false, true}, {QStringLiteral("C"), 3, false, true}};
    EXPECT_EQ(g.HeaderMenuItems(), expected);
    g.HeaderMenuClick(0, false);   // the tree column is not in the menu
    EXPECT_TRUE(g.ColumnByNumber(0)->Visible);
}

TEST(TreeGridDrag, WhereADragMayStartAndEnd)
{
    struct Case {
        int origin;
        int destination;
        bool starts;
        bool moves;
    } cases[] = {
        {0, 2, false, false},   // the tree column never moves
        {1, 0, true, false},    // nor does anything go onto it
        {1, 5, true, false},    // the filler
        {5, 1, false, false},   // beyond the shown columns
        {1, 3, true, true},
        {4, 2, true, true},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh grid with four shown columns, positions 0 to 4, and 5 is the
        // filler.
        TGridExt g;
        MakeColumns(g);
        EXPECT_EQ(g.BeginColumnDrag(c.origin), c.starts) << c.origin;
        EXPECT_EQ(g.Dragging, c.starts);
        g.DragMove(c.destination);
        EXPECT_EQ(g.NoDrop, c.destination == 0);
        // Whatever the outcome, ending a drag leaves no drag, no pressed column and no column
        // still marked as the drop target.
        EXPECT_EQ(g.EndColumnDrag(c.origin, c.destination), c.moves) << c.origin << "->" << c.destination;
        EXPECT_FALSE(g.Dragging);
        for (const auto& col : g.Columns) {
            EXPECT_FALSE(col->Pressed);
            EXPECT_NE(col->State, 0);
        }
    }
}

TEST(TreeGridDrag, MovesKeepColumnOrderRightWithHiddenColumns)
{
    TGridExt g;
    MakeColumns(g);
    g.SuppressMove = true;   // as a refresh leaves it: a drop without a move over a column moves nothing
    ASSERT_TRUE(g.BeginColumnDrag(1));
    EXPECT_FALSE(g.EndColumnDrag(1, 3));

    g.ColumnByNumber(2)->SetVisible(false);   // shown: 0 1 3 4
    // With 2 hidden, position 2 is column 3; DragMove marks it as the target and clears
    // SuppressMove, so the drop is allowed.
    ASSERT_TRUE(g.BeginColumnDrag(1));
    g.DragMove(2);
    EXPECT_EQ(g.ColumnByNumber(3)->State, 0);
    EXPECT_FALSE(g.SuppressMove);
    EXPECT_TRUE(g.EndColumnDrag(1, 3));
    // Dropping column 1 on position 3 (column 4) puts it after 4, and ColumnOrder keeps hidden
    // column 2 in its own slot.
    EXPECT_EQ(g.VisibleColumns, (QStringList{"0", "3", "4", "1"}));
    EXPECT_EQ(g.ColumnOrder, (QStringList{"0", "2", "3", "4", "1"}));
    // The hidden column comes back after its nearest shown predecessor.
    g.ColumnByNumber(2)->SetVisible(true);
    EXPECT_EQ(g.VisibleColumns, (QStringList{"0", "2", "3", "4", "1"}));
}

TEST(TreeGridColumns, ResizingFixedColumnsSnapsBack)
{
    TGridExt g;
    MakeColumns(g, 2);
    g.TreeColWidth = 40;
    // ColumnResized returns the width kept: the tree column snaps back to TreeColWidth, 40, while
    // column 2 keeps 130.
    EXPECT_EQ(g.ColumnResized(0, 90), 40);
    EXPECT_EQ(g.ColumnByNumber(0)->Width, 40);
    EXPECT_EQ(g.ColumnResized(2, 130), 130);
    EXPECT_EQ(g.ColumnByNumber(2)->Width, 130);
}

TEST(TreeGridSelection, RulesAndTheCursorEvent)
{
    TGridExt g;
    MakeColumns(g, 2);
    std::vector<std::pair<int, int>> moves;
    g.OnCursorPosChange = [&](TGridExt*, int now, int old) { moves.emplace_back(now, old); };
    struct Case {
        int col;
        int row;
        bool allowed;
    } cases[] = {{3, 2, false}, {0, 2, false}, {1, 2, true}, {2, 2, true}, {1, 5, true}};
    // Column 3 lies past the shown columns 0 to 2, and the tree column cannot be current in tree
    // mode.
    for (const Case& c : cases)
        EXPECT_EQ(g.SelectCell(c.col, c.row), c.allowed) << c.col << "," << c.row;
    // The event gets (new row, old row) and fires only when the row changes: selecting row 2 a
    // second time sent nothing.
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{2, 0}, {5, 2}}));
    EXPECT_EQ(g.CurrentRow(), 5);

    TGridExt plain;   // without tree mode column 0 may be current
    plain.AddColumn()->SetVisible(true);
    EXPECT_TRUE(plain.SelectCell(0, 1));
}
