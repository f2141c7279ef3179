// The viewer grid's layout text both ways, damaged texts, and its store in
// a real database file, checked through a second connection.
#include "plugins/history/GridLayout.h"
#include "tests/support/TestSupport.h"
#include "tests/treegrid/GridFixture.h"

using namespace kt;
using namespace kt::history;
using namespace kt::test;

namespace {

// The three-column grid: the centred tree column (width 40), then two
// shown columns with header and cells left, widths 111 and 80.
void ThreeColumns(TGridExt& g)
{
    g.TreeColWidth = 40;
    g.SetTreeMode(true);
    // Each width also names its column's master field (f111 and f80), so the two added columns
    // have different fields.
    for (int width : {111, 80}) {
        TKColumn* c = g.AddColumn();
        c->SetMasterField(QStringLiteral("f%1").arg(width));
        c->TitleAlignment = 0;
        c->Alignment = 0;
        c->SetWidth(width);
        c->SetVisible(true);
    }
}

// The text LayoutToText gives for ThreeColumns: one entry for the tree column, then one for each
// added column. The tests below read it back and compare against it.
const QString kThree = QStringLiteral("CBZ0I0O0V28H8FZ1I1O1V6FH8FZ2I2O2V50H");

// Everything about a grid that the layout text may touch. The defaulted == compares it field by
// field, so one comparison shows whether a load changed the grid at all.
struct Shape {
    QStringList order, visible;
    std::vector<int> widths, titles, cells;
    bool operator==(const Shape&) const = default;
};

// The user drags the header at display position `from` onto `to`.
bool DragColumn(TGridExt& g, int from, int to)
{
    // The && chain stops at the first refusal: if the begin or the move fails, EndColumnDrag is
    // never called and the result is false.
    return g.BeginColumnDrag(from) && g.DragMove(to) && g.EndColumnDrag(from, to);
}

Shape ShapeOf(const TGridExt& g)
{
    // The order and visibility lists are copied whole. Widths and the two alignments are gathered
    // per column, in the order of Columns.
    Shape s{g.ColumnOrder, g.VisibleColumns, {}, {}, {}};
    for (const auto& c : g.Columns) {
        s.widths.push_back(c->Width);
        s.titles.push_back(c->TitleAlignment);
        s.cells.push_back(c->Alignment);
    }
    return s;
}

TEST(LayoutBits, BitsAndBytes)
{
    // The cases past eight bits show how overflow is read: eleven ones give 255, while 100000000
    // gives 0. The x in 1x1 counts as 0, so that case gives 5, and an empty string gives 0.
    const struct {
        const char* bits;
        int value;
    } toByte[] = {{"10001111", 143}, {"11111111111", 255}, {"", 0}, {"1x1", 5}, {"100000000", 0}, {"11001011", 203}};
    for (const auto& c : toByte)
        EXPECT_EQ(BitsToByte(QString::fromLatin1(c.bits)), c.value) << c.bits;
    // Writing pads to eight characters, so 5 becomes 00000101.
    EXPECT_EQ(ByteToBits(5), QStringLiteral("00000101"));
    EXPECT_EQ(ByteToBits(203), QStringLiteral("11001011"));
}

TEST(LayoutText, ThreeColumnsInDeclaredOrder)
{
    TGridExt g;
    ThreeColumns(g);
    EXPECT_EQ(LayoutToText(g), kThree);
    // A hidden column, right-aligned cells and a centred header.
    g.ColumnByNumber(2)->SetVisible(false);
    g.ColumnByNumber(1)->Alignment = 1;
    g.ColumnByNumber(1)->TitleAlignment = 2;
    // Hiding column 2 and changing column 1's alignments both show up in the text.
    EXPECT_EQ(LayoutToText(g), QStringLiteral("CBZ0I0O0V28HC9Z1I1O1V6FH87Z2I2O0V50H"));
}

TEST(LayoutText, AppliedToAFreshGridOnlyWidthsAndAlignmentsChange)
{
    TGridExt g;
    ThreeColumns(g);
    for (const auto& c : g.Columns) {
        c->SetWidth(33);
        c->TitleAlignment = 1;
        c->Alignment = 2;
    }
    const Shape before = ShapeOf(g);
    // Before the load, every column had width 33, header alignment 1 and cell alignment 2. The
    // text brings back widths 40, 111 and 80, and the centred tree column's 2 for both of its
    // alignments. It leaves the order and the visible list as they were.
    ASSERT_TRUE(TextToLayout(g, kThree));
    const Shape after = ShapeOf(g);
    EXPECT_EQ(after.order, before.order);
    EXPECT_EQ(after.visible, before.visible);
    EXPECT_EQ(after.widths, (std::vector<int>{40, 111, 80}));
    EXPECT_EQ(after.titles, (std::vector<int>{2, 0, 0}));
    EXPECT_EQ(after.cells, (std::vector<int>{2, 0, 0}));
    // Writing after the load gives kThree again, so reading and writing round-trip exactly.
    EXPECT_EQ(LayoutToText(g), kThree);
}

// What the user did (a column moved, one hidden, one shown, a width) comes
// back whole on a freshly configured grid.
using UsersLayout = GridFixture;

TEST_F(UsersLayout, ComesBackWholeOnAFreshGrid)
{
    grid.Refresh(true);
    ASSERT_TRUE(DragColumn(grid, 2, 1));     // price before name
    grid.HeaderMenuClick(3, true);             // the date shown
    grid.HeaderMenuClick(1, false);            // the name hidden
    grid.ColumnByNumber(2)->SetWidth(95);
    // The text is taken only after all four changes: the drag, two header clicks and a width.
    const QString text = LayoutToText(grid);

    TGridExt fresh;
    Configure(fresh);
    ASSERT_TRUE(TextToLayout(fresh, text));
    // The fresh grid matches the grid that wrote the text in order, visibility, widths and
    // alignments.
    EXPECT_EQ(ShapeOf(fresh), ShapeOf(grid));
    // The name column (1) is hidden but keeps its place in the order.
    EXPECT_EQ(fresh.VisibleColumns, (QStringList{"0", "2", "3"}));
    // Shown again, the name goes back to its place after the price.
    fresh.HeaderMenuClick(1, true);
    EXPECT_EQ(fresh.VisibleColumns, (QStringList{"0", "2", "1", "3"}));
}

TEST(LayoutText, DamagedTextsAreIgnoredWhole)
{
    const struct {
        const char* what;
        QString text;
    } cases[] = {
        {"empty", QString()},
        {"one entry short", QStringLiteral("CBZ0I0O0V28H8FZ1I1O1V6FH")},
        {"one entry more", kThree + QStringLiteral("8FZ3I3O3V50H")},
        {"a place given twice", QStringLiteral("CBZ0I0O0V28H8FZ1I2O1V6FH87Z2I2O0V50H")},
        {"a place outside", QStringLiteral("CBZ0I0O0V28H8FZ1I5O1V6FH8FZ2I2O2V50H")},
        {"a place unreadable", QStringLiteral("CBZ0I0O0V28H8FZ1IxO1V6FH8FZ2I2O2V50H")},
        {"the tree column moved", QStringLiteral("CBZ0I1O0V28H8FZ1I0O1V6FH8FZ2I2O2V50H")},
        {"a separator missing", QStringLiteral("CBZ0I0O0V28H8FZ1I1V6FH8FZ2I2O2V50H")},
        {"no layout at all", QStringLiteral("hello")},
    };
    for (const auto& c : cases) {
        TGridExt g;
        ThreeColumns(g);
        // No case's text carries a width of 7. If a text fails after part of it was applied, the
        // changed width would show.
        g.ColumnByNumber(1)->SetWidth(7);
        const Shape before = ShapeOf(g);
        EXPECT_FALSE(TextToLayout(g, c.text)) << c.what;
        // A refused text changes nothing, not even entries read before the fault was found.
        EXPECT_EQ(ShapeOf(g), before) << c.what;
    }
}

TEST(LayoutText, UnreadablePartsTakeTheirDefaults)
{
    TGridExt g;
    ThreeColumns(g);
    // Column 1: no width (111), an unreadable state (hidden, alignments kept);
    // the tree column stays shown whatever its state says.
    ASSERT_TRUE(TextToLayout(g, QStringLiteral("0Z0I0O0V28H8FZ1I1O1VH??Z2I2O2V50H")));
    // The text gives no width for this column, so the grid's own 111 stays.
    EXPECT_EQ(g.ColumnByNumber(1)->Width, 111);
    EXPECT_EQ(g.VisibleColumns, (QStringList{"0", "1"}));
    // Column 2's cell alignment keeps the 0 it had before the load.
    EXPECT_EQ(g.ColumnByNumber(2)->Alignment, 0);
}

// The store: s_debris rows of a real file, the layout column of one row.
class LayoutStore : public GridFixture {
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        // Row 1 starts with an empty layout. Row 2 holds 'keep', so a save aimed at row 1 can be
        // seen not to touch it.
        db.exec(QStringLiteral("create table s_debris (id integer primary key, value_ text, desc_ text,"
                               " grid_res_info text);"
                               "insert into s_debris values (1, 'auto', 'Cars', '');"
                               "insert into s_debris values (2, 'moto', 'Motorcycles', 'keep');"));
        grid.LayoutTable = QStringLiteral("s_debris");
        grid.LayoutColumn = QStringLiteral("grid_res_info");
        grid.LayoutRowId = 1;
    }
    QString Stored(int id) const
    {
        // This reads through a separate connection to the same file, so it sees only what the
        // fixture's connection actually wrote there.
        return SecondConnection(db.path()).scalar(QStringLiteral("select grid_res_info from s_debris where id = %1").arg(id));
    }
};

TEST_F(LayoutStore, SavedThenLoadedIntoTheNextGrid)
{
    grid.Refresh(true);
    ASSERT_TRUE(DragColumn(grid, 2, 1));
    grid.ColumnByNumber(1)->SetWidth(140);
    ASSERT_TRUE(SaveLayout(grid));
    // Row 1 holds exactly the text the grid gives at the moment of saving.
    EXPECT_EQ(Stored(1), LayoutToText(grid));
    EXPECT_EQ(Stored(2), QStringLiteral("keep"));

    TGridExt next;
    Configure(next);
    next.LayoutTable = grid.LayoutTable;
    next.LayoutColumn = grid.LayoutColumn;
    next.LayoutRowId = 1;
    // The next grid starts from its own configuration; only the stored text can make it match the
    // dragged and widened grid.
    ASSERT_TRUE(LoadLayout(next));
    EXPECT_EQ(ShapeOf(next), ShapeOf(grid));
}

TEST_F(LayoutStore, NothingIsStoredOrReadOutsideTheStore)
{
    const struct {
        const char* what;
        const char* table;
        const char* column;
        int row;
    } cases[] = {
        {"row above the largest id", "s_debris", "grid_res_info", 3},
        {"no table", "", "grid_res_info", 1},
        {"no column", "s_debris", "", 1},
        {"a table name that is a statement", "s_debris; drop table ads", "grid_res_info", 1},
        {"a column name that is an expression", "s_debris", "grid_res_info = 'x', desc_", 1},
        {"no such table", "missing", "grid_res_info", 1},
    };
    // In every case both the save and the load must refuse. That covers a missing name, a name
    // carrying SQL, a missing table and a row past the largest id.
    for (const auto& c : cases) {
        grid.LayoutTable = QString::fromUtf8(c.table);
        grid.LayoutColumn = QString::fromUtf8(c.column);
        grid.LayoutRowId = c.row;
        EXPECT_FALSE(SaveLayout(grid)) << c.what;
        EXPECT_FALSE(LoadLayout(grid)) << c.what;
    }
    SecondConnection check(db.path());
    // Row 1 is still empty and row 2 still holds 'keep', so no case wrote to any row.
    EXPECT_EQ(check.rows(QStringLiteral("select id, desc_, grid_res_info from s_debris order by id")),
              (std::vector<QStringList>{{"1", "Cars", ""}, {"2", "Motorcycles", "keep"}}));
    // The ads table still holds 3 rows, so the drop statement hidden in a table name never ran.
    EXPECT_EQ(check.count(QStringLiteral("select * from ads")), 3);
}

TEST_F(LayoutStore, AStoredDamagedTextLeavesTheLayout)
{
    // Row 1 gets the "one entry short" text, which TextToLayout refuses.
    db.exec(QStringLiteral("update s_debris set grid_res_info = ? where id = 1"),
            {QStringLiteral("CBZ0I0O0V28H8FZ1I1O1V6FH")});
    const Shape before = ShapeOf(grid);
    EXPECT_FALSE(LoadLayout(grid));
    // A failed load leaves the grid's shape exactly as it was.
    EXPECT_EQ(ShapeOf(grid), before);
}

} // namespace
