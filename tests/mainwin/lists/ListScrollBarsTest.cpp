// The lists' scroll bars: ranges counted from the rows below the top row and
// from the columns that fit from the right, whole rows and columns at every
// position, the current row brought to the top on a resize and after a
// column is sized, the click step of each list, the second-last column
// filling the grid, and bar widths from the skin.

#include "tests/mainwin/lists/ListFixture.h"

#include "mainwin/FormMain.h"
#include "mainwin/lists/ListEngine.h"
#include "mainwin/lists/ListScrollBars.h"
#include "mainwin/lists/SectionPage.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStackedWidget>

using namespace kt;
using namespace kt::test;

namespace {

ListGrid* GridOf(TFrmMain& w, int section)
{
    return qobject_cast<ListGrid*>(w.SectionGrid(section));
}

void Settle()
{
    // The view lays its bars out in queued steps.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace

class ListScrollBarsTest : public ListTest {
protected:
    TFrmMain& loaded(int width = 1800, int height = 700)
    {
        TFrmMain& w = shownWindow();
        w.resize(width, height);
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        EXPECT_TRUE(w.Lists->ReloadSections("1")) << w.Lists->lastError().toStdString();
        EXPECT_TRUE(w.Lists->WaitForLists()) << w.Lists->lastError().toStdString();
        Settle();
        return w;
    }
    // Rows of a section made and loaded.
    void fill(TFrmMain& w, int section, int rows)
    {
        for (int i = 0; i < rows; ++i)
            addAd(section);
        ASSERT_TRUE(w.Lists->LoadSection(section));
        Settle();
    }
    // Makes a section's page the one on screen.
    static void show(TFrmMain& w, int section)
    {
        w.PageControl->setCurrentWidget(w.Page(section));
        Settle();
    }
    static int rowsOnPage(ListGrid* g) { return g->viewport()->height() / g->rowHeight(0); }
};

TEST_F(ListScrollBarsTest, VerticalRangeCountsRowsBelowTheTopRowAndKeepsWholeRows)
{
    TFrmMain& w = loaded();
    ListGrid* g = GridOf(w, Auto);
    ASSERT_TRUE(g);
    fill(w, Auto, 1);
    const int fit = rowsOnPage(g);
    struct Case { int rows; bool shown; int max; };
    // rows counted in total; a list that fits shows no bar, one row more gives Max 1.
    const Case cases[] = {{fit, false, 0}, {fit + 1, true, 1}, {fit + 7, true, 7}};
    int made = 1;
    for (const Case& c : cases) {
        fill(w, Auto, c.rows - made);
        made = c.rows;
        SCOPED_TRACE(c.rows);
        EXPECT_EQ(g->verticalScrollBar()->isVisible(), c.shown);
        EXPECT_EQ(g->verticalScrollBar()->maximum(), c.max);
    }
    // At the maximum the position's row is the top row, drawn whole.
    QScrollBar* v = g->verticalScrollBar();
    v->setValue(v->maximum());
    EXPECT_EQ(g->rowAt(0), 7);
    EXPECT_EQ(g->rowViewportPosition(7), 0);
    EXPECT_EQ(g->topRow(), 7);
    v->setValue(3);
    EXPECT_EQ(g->rowAt(0), 3);
    EXPECT_EQ(g->rowViewportPosition(3), 0);
}

TEST_F(ListScrollBarsTest, ResizeAndColumnSizingBringTheCurrentRowToTheTop)
{
    TFrmMain& w = loaded();
    ListGrid* g = GridOf(w, Auto);
    fill(w, Auto, 40);
    const int fit = rowsOnPage(g);
    ASSERT_LT(fit, 38);
    g->setCurrentIndex(g->model()->index(37, 2));
    Settle();
    EXPECT_LT(g->topRow(), 37);   // only scrolled into view

    w.resize(1700, 700);
    Settle();
    EXPECT_EQ(g->topRow(), 37);
    EXPECT_EQ(g->rowViewportPosition(37), 0);
    // Max counted from the three rows left below the top: it grows to the top row.
    EXPECT_EQ(g->verticalScrollBar()->maximum(), 37);

    // Scrolled away, then a column sized in the header: back to the top.
    g->verticalScrollBar()->setValue(0);
    EXPECT_EQ(g->topRow(), 0);
    QHeaderView* h = g->horizontalHeader();
    const int border = h->sectionViewportPosition(3) + h->sectionSize(3) - 1;
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, QPoint(border, h->height() / 2));
    h->resizeSection(3, h->sectionSize(3) + 30);
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, QPoint(border + 30, h->height() / 2));
    EXPECT_EQ(g->topRow(), 37);
    // A press and release with no sizing leaves the list where it is.
    g->verticalScrollBar()->setValue(5);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(border + 30, h->height() / 2));
    EXPECT_EQ(g->topRow(), 5);
}

TEST_F(ListScrollBarsTest, StepsAndWidthsPerList)
{
    TFrmMain& w = loaded();
    for (int s = 0; s < kSectionCount; ++s) {
        SCOPED_TRACE(s);
        ListGrid* g = GridOf(w, s);
        ASSERT_TRUE(g);
        const int step = (s == Auto || s == PowerParts || s == MotoParts) ? 11 : 1;
        EXPECT_EQ(g->verticalScrollBar()->singleStep(), step);
        EXPECT_EQ(g->verticalScrollBar()->pageStep(), step);
        EXPECT_EQ(g->horizontalScrollBar()->singleStep(), 1);
        EXPECT_EQ(g->horizontalScrollBar()->pageStep(), 1);
        const int width = (s >= Tuning && s <= Sound) ? 20 : 15;
        EXPECT_EQ(g->vBar()->sizeHint().width(), width);
        EXPECT_EQ(g->hBar()->sizeHint().height(), 20);
        EXPECT_EQ(g->vBar()->focusPolicy(), Qt::NoFocus);
        // The page's named bars are the grid's own.
        EXPECT_EQ(w.Page(s)->VsBar, g->verticalScrollBar());
    }
    // One click on the cars list's arrow moves eleven rows.
    ListGrid* g = GridOf(w, Auto);
    fill(w, Auto, 60);
    g->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(g->topRow(), 11);
    EXPECT_EQ(g->rowViewportPosition(11), 0);
}

TEST_F(ListScrollBarsTest, HorizontalMaximumCountsTheColumnAcrossTheEdge)
{
    TFrmMain& w = loaded(800, 700);
    ListGrid* g = GridOf(w, Auto);
    fill(w, Auto, 2);
    QScrollBar* h = g->horizontalScrollBar();
    ASSERT_TRUE(h->isVisible());
    // Counted by hand: the columns from the right while their sum is within the client.
    int count = 0, sum = 0;
    for (int c = g->columnCount() - 1; c >= 0; --c)
        if (g->viewport()->width() >= sum) {
            ++count;
            sum += g->columnWidth(c);
        }
    EXPECT_EQ(g->fittingColumnsFromRight(), count);
    EXPECT_EQ(h->maximum(), g->columnCount() - count + 1);
    // Each step one column; at the maximum the position's column is the left one, whole.
    h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(g->leftColumn(), 1);
    h->setValue(h->maximum());
    EXPECT_EQ(g->columnAt(0), h->maximum());
    EXPECT_EQ(g->columnViewportPosition(h->maximum()), 0);
}

TEST_F(ListScrollBarsTest, SecondLastColumnFillsTheGridWhereTheListDoesSo)
{
    TFrmMain& w = loaded();
    struct Case { int section; bool fills; };
    for (const Case c : {Case{Auto, true}, Case{PowerParts, true}, Case{MotoParts, true}, Case{Constr, false},
                         Case{Spec, false}}) {
        SCOPED_TRACE(c.section);
        ListGrid* g = GridOf(w, c.section);
        show(w, c.section);
        fill(w, c.section, 60);
        const int columns = g->columnCount();
        for (int col = 0; col < columns - 1; ++col)
            g->setColumnWidth(col, 40);
        Settle();
        const int before = g->columnWidth(columns - 2);
        g->verticalScrollBar()->setValue(3);
        int sum = 0;
        for (int col = 0; col < columns; ++col)
            sum += g->columnWidth(col);
        if (c.fills) {
            EXPECT_EQ(sum, g->viewport()->width());
            EXPECT_GT(g->columnWidth(columns - 2), before);
        } else {
            EXPECT_EQ(g->columnWidth(columns - 2), before);
        }
    }
}

TEST_F(ListScrollBarsTest, ABarMovedWithTheMouseLeadsAndIsNotMovedBack)
{
    TFrmMain& w = loaded(800, 700);
    ListGrid* g = GridOf(w, Auto);
    fill(w, Auto, 60);
    g->setCurrentIndex(g->model()->index(0, 1));
    QScrollBar* v = g->verticalScrollBar();
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(v->width() / 2, v->height() / 2));
    EXPECT_TRUE(MouseOnScrollBar);
    v->setValue(20);
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(v->width() / 2, v->height() / 2));
    EXPECT_EQ(g->topRow(), 20);
    // Scrolled right past the current column: it follows, the rows stay.
    QScrollBar* h = g->horizontalScrollBar();
    h->setValue(3);
    EXPECT_EQ(g->currentIndex().column(), 3);
    EXPECT_EQ(g->currentIndex().row(), 0);
    EXPECT_EQ(v->value(), 20);
    EXPECT_EQ(g->topRow(), 20);
}
