// The tree grid on screen, offscreen: header clicks, the tree column, the
// column menu, input while busy and the current row's colour.
#include "treegrid/GridView.h"

#include "platform/Skin.h"
#include "tests/treegrid/GridFixture.h"
#include "treegrid/GridDelegate.h"
#include "treegrid/GridHeader.h"
#include "treegrid/GridTableModel.h"
#include "treegrid/TGridComplex.h"
#include "treegrid/TGridExt.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace kt;

namespace {

// Shows the fixture's tables in a TGridComplex on screen, so clicks and drags pass through its
// real view and header. The fixture's own member grid stays off screen and is not the one these
// tests drive.
class TreeGridView : public test::GridFixture {
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        complex = std::make_unique<TGridComplex>();
        g = complex->Grid;
        // Configure is applied to the complex's own grid, the one the view shows. Refreshing
        // before show gives the view its three master rows from the start.
        Configure(*g);
        g->Refresh(true);
        complex->resize(600, 300);
        complex->show();
        // Clicks, drags and the viewport grab below need a window that has been exposed and laid
        // out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(complex.get()));
    }
    // Gives the centre of the header section at a visual position, shifted by dx pixels, 8 pixels
    // down from the header's top. With dx a test can press and release at two points of one
    // section.
    QPoint HeaderPoint(int position, int dx = 0) const
    {
        GridHeader* h = complex->View->header();
        return QPoint(h->sectionViewportPosition(position) + h->sectionSize(position) / 2 + dx, 8);
    }
    // Grid rows count from 1, row 0 being the header, while model rows count from 0. So grid row 3
    // is model row 2.
    QPoint CellPoint(int position, int row) const
    {
        return complex->View->visualRect(complex->View->gridModel()->index(row - 1, position)).center();
    }
    void ClickHeader(int position, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(complex->View->header()->viewport(), Qt::LeftButton, modifiers, HeaderPoint(position));
    }
    void ClickCell(int position, int row)
    {
        QTest::mouseClick(complex->View->viewport(), Qt::LeftButton, {}, CellPoint(position, row));
    }
    // Reads the display texts of model column 1 from top to bottom. That is the Name column, right
    // after the tree column.
    QStringList Shown() const
    {
        QStringList out;
        const GridTableModel* m = complex->View->gridModel();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 1).data().toString();
        return out;
    }

    std::unique_ptr<TGridComplex> complex;
    TGridExt* g = nullptr;
};

} // namespace

// In these tests SortOrder 2 means not sorted, 0 descending and 1 ascending. A first click sorts
// descending, and Ctrl adds price as a second key. A plain click on price, already descending,
// turns it ascending and drops name. Prices 0, 700 and 1500.5 then give Bravo, Charlie, Alpha.
TEST_F(TreeGridView, HeaderClicksSortWithAndWithoutCtrl)
{
    ClickHeader(1);
    EXPECT_EQ(g->OrderBy, QStringLiteral(" ORDER BY kt_shown(name) desc  "));
    EXPECT_EQ(Shown(), (QStringList{"Charlie", "Bravo", "Alpha"}));
    ClickHeader(2, Qt::ControlModifier);
    EXPECT_EQ(g->OrderBy, QStringLiteral(" ORDER BY kt_shown(name) desc ,kt_shown(price) desc  "));
    ClickHeader(2);
    EXPECT_EQ(g->OrderBy, QStringLiteral(" ORDER BY kt_shown(price) asc  "));
    EXPECT_EQ(g->ColumnByNumber(1)->SortOrder, 2);
    EXPECT_EQ(Shown(), (QStringList{"Bravo", "Charlie", "Alpha"}));
}

// The press is 3 pixels left of the centre and the release 3 pixels right of it. The grid keeps
// the default order set by SetDefaultSortField, and Name stays unsorted.
TEST_F(TreeGridView, PressAndReleaseAtDifferentPlacesIsNoSort)
{
    QWidget* header = complex->View->header()->viewport();
    QTest::mousePress(header, Qt::LeftButton, {}, HeaderPoint(1, -3));
    QTest::mouseRelease(header, Qt::LeftButton, {}, HeaderPoint(1, 3));
    EXPECT_EQ(g->OrderBy, QStringLiteral(" ORDER BY main_ident asc"));
    EXPECT_EQ(g->ColumnByNumber(1)->SortOrder, 2);
}

// Column 0 is the tree column: a click there on a master opens or closes it. Alpha's two versions
// make 6 grid rows, header included. Clicking row 2, a version, leaves the rows as they are.
TEST_F(TreeGridView, TreeColumnClicksOpenAndCloseMasters)
{
    ClickCell(0, 1);
    EXPECT_EQ(Shown(), (QStringList{"Alpha", "Alpha v1", "Alpha v2", "Bravo", "Charlie"}));
    EXPECT_EQ(complex->View->gridModel()->index(0, 0).data(GridTableModel::TreeMarkRole), QStringLiteral("-"));
    ClickCell(0, 2);   // a child row: nothing
    EXPECT_EQ(g->RowCount(), 6);
    ClickCell(0, 1);
    EXPECT_EQ(Shown(), (QStringList{"Alpha", "Bravo", "Charlie"}));
    // The tree column never becomes the current cell.
    EXPECT_NE(complex->View->currentIndex().column(), 0);
}

// The menu holds the three data columns in number order, without the tree column, checked when
// shown. Date starts hidden by Configure.
TEST_F(TreeGridView, ColumnMenuListsTheMovableColumns)
{
    GridHeader* header = complex->View->header();
    EXPECT_FALSE(header->menuEnabled());   // until the grid has its skin
    complex->SetSkinData(SkinData());
    EXPECT_TRUE(header->menuEnabled());
    std::unique_ptr<QMenu> menu(header->BuildHeaderMenu(nullptr));
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    const char* captions[] = {"Name", "Price", "Date"};
    const bool checked[] = {true, true, false};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(actions[i]->text(), QString::fromLatin1(captions[i]));
        EXPECT_EQ(actions[i]->isChecked(), checked[i]);
        EXPECT_TRUE(actions[i]->isEnabled());
    }
    actions[0]->trigger();   // hide Name
    // Hiding Name leaves the tree column and Price.
    EXPECT_EQ(complex->View->gridModel()->columnCount(), 2);
    EXPECT_EQ(complex->View->gridModel()->headerData(1, Qt::Horizontal, Qt::DisplayRole), QStringLiteral("Price"));
    std::unique_ptr<QMenu> after(header->BuildHeaderMenu(nullptr));
    EXPECT_FALSE(after->actions()[1]->isEnabled());   // Price is the last shown column
    after->actions()[2]->trigger();                   // show Date, after Price
    EXPECT_EQ(complex->View->gridModel()->headerData(2, Qt::Horizontal, Qt::DisplayRole), QStringLiteral("Date"));
    // Date comes back with its configured width of 60.
    EXPECT_EQ(complex->View->columnWidth(2), 60);
}

// With Busy set, a tree click, a header click and a cell click all change nothing: there is no
// expand (still 4 rows), the order stays default and no new row becomes current. The same cell
// click works once Busy is cleared.
TEST_F(TreeGridView, InputIsIgnoredWhileBusy)
{
    g->Busy = true;
    ClickCell(0, 1);
    ClickHeader(1);
    ClickCell(1, 3);
    g->Busy = false;
    EXPECT_EQ(g->RowCount(), 4);
    EXPECT_EQ(g->OrderBy, QStringLiteral(" ORDER BY main_ident asc"));
    EXPECT_NE(g->CurrentRow(), 3);
    ClickCell(1, 3);
    EXPECT_EQ(g->CurrentRow(), 3);
}

// The event passes (new row, old row), and the current row starts at 1. Pixels are read 2 pixels
// inside the top right corner of a Price cell.
TEST_F(TreeGridView, CurrentRowHasItsColour)
{
    std::vector<std::pair<int, int>> moves;
    g->OnCursorPosChange = [&](TGridExt*, int now, int old) { moves.emplace_back(now, old); };
    ClickCell(2, 2);
    ClickCell(1, 2);   // same row: no event
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{2, 1}}));
    const QImage image = complex->View->viewport()->grab().toImage();
    const QRect cell = complex->View->visualRect(complex->View->gridModel()->index(1, 2));
    EXPECT_EQ(image.pixelColor(cell.right() - 2, cell.top() + 2), QColor(kCurrentRowColor));
    const QRect other = complex->View->visualRect(complex->View->gridModel()->index(0, 2));
    EXPECT_EQ(image.pixelColor(other.right() - 2, other.top() + 2), QColor(Qt::white));
}

// Column 0 keeps its fixed width of 20 whatever the header is resized to. A resize of column 1 is
// stored as that TKColumn's Width.
TEST_F(TreeGridView, DraggedWidthsStayWithTheColumnsAndFixedOnesSnapBack)
{
    QHeaderView* header = complex->View->horizontalHeader();
    header->resizeSection(0, 90);
    EXPECT_EQ(complex->View->columnWidth(0), 20);
    header->resizeSection(1, 150);
    EXPECT_EQ(g->ColumnByNumber(1)->Width, 150);
}

TEST_F(TreeGridView, HeaderDragMovesAColumnButNeverOntoTheTreeColumn)
{
    QWidget* header = complex->View->header()->viewport();
    // Events are built by hand so that each move carries the held left button. A drag is a press,
    // a 12 pixel move, a move onto the target and a release with no button held.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, header->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(header, &e);
    };
    auto drag = [&](int from, int to) {
        send(QEvent::MouseButtonPress, HeaderPoint(from), Qt::LeftButton);
        send(QEvent::MouseMove, HeaderPoint(from, 12), Qt::LeftButton);
        send(QEvent::MouseMove, HeaderPoint(to), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, HeaderPoint(to), Qt::NoButton);
    };
    ASSERT_TRUE(g->SuppressMove);   // as the refresh left it; moving over a column clears it
    // Dragging Price onto Name's place swaps their order in VisibleColumns. The moved column keeps
    // its width of 80.
    drag(2, 1);
    EXPECT_EQ(g->VisibleColumns, (QStringList{"0", "2", "1"}));
    EXPECT_EQ(complex->View->gridModel()->headerData(1, Qt::Horizontal, Qt::DisplayRole), QStringLiteral("Price"));
    EXPECT_EQ(complex->View->columnWidth(1), 80);
    EXPECT_EQ(g->OrderBy, QStringLiteral(" ORDER BY main_ident asc"));   // a drag is no sort click
    // A drop onto the tree column is refused: the order stays and dragging ends.
    drag(1, 0);
    EXPECT_EQ(g->VisibleColumns, (QStringList{"0", "2", "1"}));
    EXPECT_FALSE(g->Dragging);
}
