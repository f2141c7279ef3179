#pragma once
// The lists' scroll bars. Each list grid carries its own two bars, so bar
// and grid are one value and can never bounce: the vertical bar's position
// is the top data row, the horizontal one's the left column, and the grid
// is always scrolled by whole rows and columns (also at a bar's maximum,
// where the top row is the position's row, not the last row pushed against
// the bottom edge). The vertical range is counted from the rows visible
// below the top row, so a list may be scrolled until its current row is the
// top one even near its end; the horizontal range counts, from the right,
// the columns that fit and the one that crosses the edge.
//
// Whenever the current row changes (a click, a key, a reload that keeps
// the current ad on its new row), the grid brings it into its page, counted
// from the rows it holds now, visible or not; only a change made with the
// grid's auto-scroll off leaves the list where it is.
//
// ListScrollBars keeps the bars in step with the window: on every resize
// of the main window and after a column has been sized in a header it
// brings each overflowing list's current row to the top and recounts the
// ranges; when a grid's top row or left column changes it refreshes the
// section's view, keeps the current column on screen and fills the width
// with the second-last column, as far as each list does these.

#include <QObject>
#include <QScrollBar>
#include <QTableView>

#include <array>

#include "core/Section.h"

namespace kt {

class SkinData;
class TFrmMain;

// A list's scroll bar: as wide (or high) as the skin says, taking no focus,
// its thumb drawn for a page of one row or column.
class ListScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit ListScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);
    // Width of a vertical bar, height of a horizontal one (0: the style's).
    void setExtent(int pixels);
    int extent() const { return m_extent; }
    QSize sizeHint() const override;

protected:
    void initStyleOption(QStyleOptionSlider* option) const override;

private:
    int m_extent = 0;
};

// A list grid: a table view scrolled by whole rows and columns through its
// own ListScrollBars, with the counts the bars are kept by.
class ListGrid : public QTableView {
    Q_OBJECT
public:
    explicit ListGrid(QWidget* parent = nullptr);

    ListScrollBar* vBar() const;
    ListScrollBar* hBar() const;

    // Rows (or columns) one click on the vertical bar's arrows or track moves.
    void setVerticalStep(int rows);
    int verticalStep() const { return m_verticalStep; }

    int dataRowCount() const;
    int columnCount() const;
    // The first data row on screen (the vertical bar's position), -1 with no rows.
    int topRow() const;
    // Scrolls so that the row is on top, even when rows below it leave the
    // page part empty.
    void setTopRow(int row);
    // The first column on screen (the horizontal bar's position).
    int leftColumn() const;
    void setLeftColumn(int column);
    // Data rows wholly on screen from the top row down.
    int visibleRowCount() const;
    // Columns wholly on screen from the left column on.
    int visibleColumnCount() const;
    // Counted from the right: the columns whose widths, added up, first
    // exceed the client width, the one that crosses the edge included.
    int fittingColumnsFromRight() const;

signals:
    // The top row or the left column changed.
    void topLeftChanged();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void applyRanges(int top, int left);
    void alignOffsets();
    // Scrolls from the top row `top` as little as needed for the row to be
    // wholly on screen.
    void keepRowInPage(int row, int top);
    // The top row of the page whose last whole row is `row`.
    int topEndingWith(int row) const;
    int visibleRowsFrom(int top) const;
    int visibleColumnsFrom(int left) const;

    int m_verticalStep = 1;
    bool m_inGeometry = false;
    int m_lastTop = -1;
    int m_lastLeft = -1;
};

// Rows the vertical bar of a section moves per click: 11 for the cars and
// the two spare-parts lists, 1 for the others.
int VerticalBarStep(int section);
// Width of a section's vertical bar and height of its horizontal bar, from
// the skin's [Grid] keys "vbarwidth", "widevbarwidth" (the tuning, tyre,
// wheel, tyre-and-wheel and sound lists) and "hbarheight".
int VerticalBarWidth(const SkinData& skin, int section);
int HorizontalBarHeight(const SkinData& skin);

class ListScrollBars : public QObject {
    Q_OBJECT
public:
    explicit ListScrollBars(TFrmMain& window);

    // Every list: an overflowing list's current row goes to the top, and
    // both bars' ranges are counted again.
    void SyncScrollBars();
    // What a grid's top-left change brings about for its section.
    void GridTopLeftChanged(int section);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ListGrid* grid(int section) const;

    TFrmMain& w;
    // A column was sized since the last press in a section's header.
    std::array<bool, kSectionCount> m_sized{};
};

// Makes the scroll-bar keeping of the window (once) and returns it.
ListScrollBars* AttachListScrollBars(TFrmMain& window);
ListScrollBars* ListScrollBarsOf(TFrmMain& window);

} // namespace kt
