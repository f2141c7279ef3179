// Row navigation, the formatting of one stored value, and the versions a
// restore adds under an ad without reloading the grid.
#include "tests/treegrid/GridFixture.h"

#include <QSignalSpy>

using namespace kt;
using namespace kt::test;

namespace {

class GridVersions : public GridFixture {
protected:
    // Every ad open: rows Alpha, v1, v2, Bravo, Charlie, v1, v2, v3.
    void OpenAll()
    {
        grid.Refresh(true);
        grid.Expand(1);
        grid.Expand(5);
        ASSERT_EQ(grid.RowCount(), 9);
    }
};

TEST_F(GridVersions, NavigationFindsTheMasterAboveAndBelow)
{
    OpenAll();
    const struct {
        int row, prior, next;
    } cases[] = {{1, -1, -1}, {2, 1, 4}, {3, 1, 4}, {4, -1, -1}, {5, -1, -1}, {6, 5, -1}, {8, 5, -1}, {9, -1, -1}, {0, -1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(grid.PriorMasterRow(c.row), c.prior) << c.row;
        EXPECT_EQ(grid.NextMasterRow(c.row), c.next) << c.row;
    }
}

TEST_F(GridVersions, AValueIsFormattedByTheLineItIsShownIn)
{
    const TKColumn& name = *grid.ColumnByNumber(1);
    const TKColumn& price = *grid.ColumnByNumber(2);
    const TKColumn& date = *grid.ColumnByNumber(3);
    const struct {
        const char* value;
        const TKColumn* column;
        bool line1;
        int mode;
        const char* shown;
    } cases[] = {
        {"0", &price, true, 0, "Haggle"},          {"0", &price, true, 1, "Haggle"},
        {"12", &price, true, 0, "12"},             {"x", &price, false, 0, ""},   // no second field
        {"edit", &name, false, 1, "edit"},         {"add", &name, false, 0, "add"},
        {"45000,5", &date, true, 0, "12:00"},      {"", &date, true, 1, ""},
        {"soon", &date, true, 1, ""},              {"0", &price, true, 2, ""},    // no such mode
    };
    for (const auto& c : cases)
        EXPECT_EQ(grid.FormatCellValue(QString::fromUtf8(c.value), *c.column, c.line1, c.mode),
                  QString::fromUtf8(c.shown))
            << c.value << " mode " << c.mode;
}

// A restore on the last ad of the grid: its new version is the grid's last
// row, its count one higher, and its own row shows the restored values.
TEST_F(GridVersions, NewVersionsOfTheLastAdFollowItsLastChild)
{
    OpenAll();
    db.exec(QStringLiteral("update ads set name = 'Charlie v1', price = 600 where id = 3;"
                           "insert into ads_res values (16, 3, 'Charlie v1', 600, '44003', 'update', 'a');"
                           "insert into ads_res values (9, 3, 'older', 1, '1', 'add', 'a');"   // below the last id
                           "insert into ads_res values (17, 1, 'Alpha v3', 1, '1', 'edit', 'a');"));
    QSignalSpy inserted(&grid, &TGridExt::rowsAboutToBeInserted);
    EXPECT_EQ(grid.LoadNewChildRows(6), 1);
    EXPECT_EQ(Names(grid), (QStringList{"Alpha", "Alpha v1", "Alpha v2", "Bravo", "Charlie v1", "Charlie v1",
                                         "Charlie v2", "Charlie v3", "Charlie v1"}));
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][0].toInt(), 9);
    EXPECT_EQ(grid.Row(5)->ChildCount, 4);
    EXPECT_EQ(grid.Row(9)->RowId, 16);
    EXPECT_EQ(grid.Row(9)->MasterId, 3);
    EXPECT_EQ(grid.Row(9)->Extra1, QStringLiteral("update"));
    EXPECT_EQ(grid.Lines1(*grid.ColumnByNumber(2), 5), QStringLiteral("600"));
    // Nothing newer: nothing happens; a master row or the header adds nothing.
    EXPECT_EQ(grid.LoadNewChildRows(9), 0);
    EXPECT_EQ(grid.LoadNewChildRows(5), 0);
    EXPECT_EQ(grid.RowCount(), 10);
}

TEST_F(GridVersions, NewVersionsOfAnInnerAdComeBeforeTheNextAd)
{
    OpenAll();
    db.exec(QStringLiteral("insert into ads_res values (20, 1, 'Alpha v3', 1, '1', 'update', 'a');"
                           "insert into ads_res values (21, 1, 'Alpha v4', 1, '1', 'edit', 'a');"));
    grid.SelectCell(1, 6);
    EXPECT_EQ(grid.LoadNewChildRows(2), 2);
    EXPECT_EQ(Names(grid), (QStringList{"Alpha", "Alpha v1", "Alpha v2", "Alpha v3", "Alpha v4", "Bravo", "Charlie",
                                         "Charlie v1", "Charlie v2", "Charlie v3"}));
    EXPECT_EQ(grid.Row(1)->ChildCount, 4);
    EXPECT_EQ(grid.CurrentRow(), 8);   // the current row keeps its ad's version
}

} // namespace
