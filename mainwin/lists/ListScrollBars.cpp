#include "mainwin/lists/ListScrollBars.h"

#include "mainwin/FormMain.h"
#include "mainwin/lists/ListEngine.h"
#include "platform/Skin.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>

namespace kt {

// ---------------------------------------------------------------- bar

ListScrollBar::ListScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void ListScrollBar::setExtent(int pixels)
{
    m_extent = std::max(0, pixels);
    updateGeometry();
}

QSize ListScrollBar::sizeHint() const
{
    QSize size = QScrollBar::sizeHint();
    if (m_extent > 0) {
        if (orientation() == Qt::Vertical)
            size.setWidth(m_extent);
        else
            size.setHeight(m_extent);
    }
    return size;
}

void ListScrollBar::initStyleOption(QStyleOptionSlider* option) const
{
    QScrollBar::initStyleOption(option);
    // The thumb stands for one row or column, whatever a click moves.
    option->pageStep = 1;
}

// ---------------------------------------------------------------- grid

ListGrid::ListGrid(QWidget* parent)
    : QTableView(parent)
{
    setVerticalScrollBar(new ListScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new ListScrollBar(Qt::Horizontal, this));
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
}

ListScrollBar* ListGrid::vBar() const
{
    return static_cast<ListScrollBar*>(verticalScrollBar());
}

ListScrollBar* ListGrid::hBar() const
{
    return static_cast<ListScrollBar*>(horizontalScrollBar());
}

void ListGrid::setVerticalStep(int rows)
{
    m_verticalStep = std::max(1, rows);
    vBar()->setSingleStep(m_verticalStep);
    vBar()->setPageStep(m_verticalStep);
}

int ListGrid::dataRowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int ListGrid::columnCount() const
{
    return model() ? model()->columnCount(rootIndex()) : 0;
}

int ListGrid::topRow() const
{
    return dataRowCount() > 0 ? verticalScrollBar()->value() : -1;
}

int ListGrid::leftColumn() const
{
    return horizontalScrollBar()->value();
}

void ListGrid::setTopRow(int row)
{
    const bool nested = m_inGeometry;
    m_inGeometry = true;
    applyRanges(row, leftColumn());
    m_inGeometry = nested;
    if (!nested)
        alignOffsets();
}

void ListGrid::setLeftColumn(int column)
{
    horizontalScrollBar()->setValue(column);
}

int ListGrid::visibleRowsFrom(int top) const
{
    const int rows = dataRowCount();
    const int height = viewport()->height();
    int count = 0;
    int used = 0;
    for (int r = std::max(0, top); r < rows; ++r) {
        used += rowHeight(r);
        if (used > height)
            break;
        ++count;
    }
    return count;
}

int ListGrid::visibleColumnsFrom(int left) const
{
    const int columns = columnCount();
    const int width = viewport()->width();
    int count = 0;
    int used = 0;
    for (int c = std::max(0, left); c < columns; ++c) {
        used += columnWidth(c);
        if (used > width)
            break;
        ++count;
    }
    return count;
}

int ListGrid::visibleRowCount() const
{
    return visibleRowsFrom(std::max(0, topRow()));
}

int ListGrid::visibleColumnCount() const
{
    return visibleColumnsFrom(leftColumn());
}

int ListGrid::fittingColumnsFromRight() const
{
    const int width = viewport()->width();
    int count = 0;
    int sum = 0;
    for (int c = columnCount() - 1; c >= 0; --c) {
        if (width >= sum) {
            ++count;
            sum += columnWidth(c);
        }
    }
    return count;
}

void ListGrid::applyRanges(int top, int left)
{
    // The bars' ranges, counted from the wanted top row and left column.
    // Showing or hiding a bar changes the client size, which may change
    // the counts: they are taken again until the size stands.
    for (int pass = 0; pass < 3; ++pass) {
        const QSize before = viewport()->size();

        const int rows = dataRowCount();
        const int wantedTop = std::clamp(top, 0, std::max(0, rows - 1));
        const int visibleRows = visibleRowsFrom(wantedTop);
        int vMax = 0;
        if (visibleRows < rows) {
            // Counted from the rows below the top row, so that the wanted
            // top row is always within reach; never past the last row.
            vMax = std::min(rows - visibleRows, rows - 1);
        }
        QScrollBar* v = verticalScrollBar();
        v->setRange(0, vMax);
        v->setValue(std::min(wantedTop, vMax));
        v->setSingleStep(m_verticalStep);
        v->setPageStep(m_verticalStep);
        // Shown exactly when there is somewhere to scroll to, at once (the
        // view would decide it only later, in a queued step).
        const Qt::ScrollBarPolicy vPolicy = vMax > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
        if (verticalScrollBarPolicy() != vPolicy)
            setVerticalScrollBarPolicy(vPolicy);

        const int columns = columnCount();
        int hMax = 0;
        if (visibleColumnsFrom(std::max(0, left)) < columns)
            hMax = std::clamp(columns - fittingColumnsFromRight() + 1, 0, std::max(0, columns - 1));
        QScrollBar* h = horizontalScrollBar();
        h->setRange(0, hMax);
        h->setValue(std::clamp(left, 0, hMax));
        h->setSingleStep(1);
        h->setPageStep(1);
        const Qt::ScrollBarPolicy hPolicy = hMax > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
        if (horizontalScrollBarPolicy() != hPolicy)
            setHorizontalScrollBarPolicy(hPolicy);

        if (viewport()->size() == before)
            break;
    }
}

void ListGrid::alignOffsets()
{
    // Whole rows and columns, also at a bar's maximum (where the view would
    // otherwise push the last row against the bottom edge).
    bool moved = false;
    const int top = verticalScrollBar()->value();
    QHeaderView* vh = verticalHeader();
    if (top >= 0 && top < dataRowCount() && vh->offset() != vh->sectionPosition(top)) {
        vh->setOffsetToSectionPosition(vh->visualIndex(top));
        moved = true;
    }
    const int left = horizontalScrollBar()->value();
    QHeaderView* hh = horizontalHeader();
    if (left >= 0 && left < columnCount() && hh->offset() != hh->sectionPosition(left)) {
        hh->setOffsetToSectionPosition(hh->visualIndex(left));
        moved = true;
    }
    if (moved)
        viewport()->update();
    if (top != m_lastTop || left != m_lastLeft) {
        m_lastTop = top;
        m_lastLeft = left;
        emit topLeftChanged();
    }
}

void ListGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The view scrolls to its current cell itself, but only while it is
    // visible and by the bars' ranges as last counted, which a change of
    // the rows (a reload) has not recounted yet: the row is brought into
    // the page here, from the top row before and by the rows the model
    // holds now.
    const int top = verticalScrollBar()->value();
    QTableView::currentChanged(current, previous);
    if (current.isValid() && hasAutoScroll())
        keepRowInPage(current.row(), top);
}

void ListGrid::keepRowInPage(int row, int top)
{
    const int rows = dataRowCount();
    if (row < 0 || row >= rows)
        return;
    // A top row no longer listed (the list got shorter): the page that
    // ends with the last row.
    if (top > rows - 1)
        top = topEndingWith(rows - 1);
    top = std::max(0, top);
    if (row < top)
        top = row;   // above the page: the row becomes its first one
    else if (row >= top + visibleRowsFrom(top))
        top = topEndingWith(row);   // below it: its last one
    if (top != topRow())
        setTopRow(top);
}

int ListGrid::topEndingWith(int row) const
{
    int top = row;
    int used = rowHeight(row);
    while (top > 0 && used + rowHeight(top - 1) <= viewport()->height()) {
        --top;
        used += rowHeight(top);
    }
    return top;
}

void ListGrid::updateGeometries()
{
    if (m_inGeometry) {
        QTableView::updateGeometries();
        return;
    }
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    m_inGeometry = true;
    QTableView::updateGeometries();
    applyRanges(top, left);
    m_inGeometry = false;
    alignOffsets();
}

void ListGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (!m_inGeometry)
        alignOffsets();
}

void ListGrid::wheelEvent(QWheelEvent* event)
{
    // The wheel turns the list by lines, not by the bar's click step.
    QScrollBar* v = verticalScrollBar();
    const int step = v->singleStep();
    v->setSingleStep(1);
    QTableView::wheelEvent(event);
    v->setSingleStep(step);
}

// ---------------------------------------------------------------- per section

int VerticalBarStep(int section)
{
    return section == Auto || section == PowerParts || section == MotoParts ? 11 : 1;
}

int VerticalBarWidth(const SkinData& skin, int section)
{
    const bool wide = section >= Tuning && section <= Sound;
    return wide ? skin.number(QStringLiteral("Grid"), QStringLiteral("widevbarwidth"), 20)
                : skin.number(QStringLiteral("Grid"), QStringLiteral("vbarwidth"), 15);
}

int HorizontalBarHeight(const SkinData& skin)
{
    return skin.number(QStringLiteral("Grid"), QStringLiteral("hbarheight"), 20);
}

namespace {

// What a top-left change does in each list.
struct TopLeftSteps {
    bool refreshView;       // the section's view is refreshed
    bool keepColumn;        // the current column is kept on screen
    bool fillWidth;         // the second-last column fills the grid
};

TopLeftSteps StepsOf(int section)
{
    switch (section) {
    case Auto:
    case PowerParts:
    case MotoParts:
        return {true, true, true};
    case Constr:
        return {true, true, false};
    case Water:
        return {false, false, false};
    default:
        return {true, false, false};
    }
}

// The order in which the lists are brought in step.
constexpr std::array<int, kSectionCount> kSyncOrder{
    Tyre, Wheel, TyreWheel, Tuning, Constr, Half, Hlam, Auto, Moto, Water, Spec, Sound, PowerParts, MotoParts};

} // namespace

// ---------------------------------------------------------------- window

ListScrollBars::ListScrollBars(TFrmMain& window)
    : QObject(&window), w(window)
{
    setObjectName(QStringLiteral("ListScrollBars"));
    for (int s = 0; s < kSectionCount; ++s) {
        ListGrid* g = grid(s);
        if (!g)
            continue;
        g->setVerticalStep(VerticalBarStep(s));
        g->vBar()->setExtent(VerticalBarWidth(w.spSkinData1, s));
        g->hBar()->setExtent(HorizontalBarHeight(w.spSkinData1));
        connect(g, &ListGrid::topLeftChanged, this, [this, s] { GridTopLeftChanged(s); });
        connect(g->horizontalHeader(), &QHeaderView::sectionResized, this,
                [this, s] { m_sized[static_cast<std::size_t>(s)] = true; });
        g->horizontalHeader()->viewport()->installEventFilter(this);
    }
    w.installEventFilter(this);
}

ListGrid* ListScrollBars::grid(int section) const
{
    return qobject_cast<ListGrid*>(w.SectionGrid(section));
}

void ListScrollBars::SyncScrollBars()
{
    for (int s : kSyncOrder) {
        ListGrid* g = grid(s);
        if (!g)
            continue;
        const QModelIndex current = g->currentIndex();
        if (g->visibleRowCount() < g->dataRowCount() && current.isValid())
            g->setTopRow(current.row());
        else
            g->setTopRow(std::max(0, g->topRow()));
    }
}

void ListScrollBars::GridTopLeftChanged(int section)
{
    ListGrid* g = grid(section);
    if (!g)
        return;
    const TopLeftSteps steps = StepsOf(section);
    if (steps.refreshView && w.Lists)
        w.Lists->UpdateSectionView(section);

    const int left = g->leftColumn();
    const int visible = g->visibleColumnCount();
    if (steps.keepColumn) {
        QModelIndex current = g->currentIndex();
        if (current.isValid()) {
            int column = current.column();
            if (column < left)
                column = left;
            if (left + visible < column)
                column = left + visible - 1;
            if (column != current.column()) {
                // The row stays where it is, on screen or not: moving the
                // column must not scroll the list back to it.
                const bool autoScroll = g->hasAutoScroll();
                g->setAutoScroll(false);
                g->setCurrentIndex(g->model()->index(current.row(), column, g->rootIndex()));
                g->setAutoScroll(autoScroll);
            }
        }
    }

    if (steps.fillWidth) {
        const int columns = g->columnCount();
        if (columns >= 2 && left + visible == columns) {
            int sum = 0;
            for (int c = 0; c < columns; ++c)
                sum += g->columnWidth(c);
            const int client = g->viewport()->width();
            if (sum < client)
                g->setColumnWidth(columns - 2, g->columnWidth(columns - 2) + client - sum);
        }
    }
    // The bars are the grid's own: they already show the new top row and
    // left column, whether the grid or the bar was moved, so a bar never
    // has to be moved after its grid (nor the grid after its bar) and
    // nothing can bounce back, whatever MouseOnScrollBar says.
}

bool ListScrollBars::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &w) {
        if (event->type() == QEvent::Resize)
            SyncScrollBars();
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return false;
    for (int s = 0; s < kSectionCount; ++s) {
        ListGrid* g = grid(s);
        if (!g || watched != g->horizontalHeader()->viewport())
            continue;
        bool& sized = m_sized[static_cast<std::size_t>(s)];
        if (type == QEvent::MouseButtonPress) {
            sized = false;
        } else if (sized) {
            // The end of a column sizing: the ranges follow the new widths.
            sized = false;
            SyncScrollBars();
        }
        break;
    }
    return false;
}

ListScrollBars* ListScrollBarsOf(TFrmMain& window)
{
    return window.findChild<ListScrollBars*>(QStringLiteral("ListScrollBars"), Qt::FindDirectChildrenOnly);
}

ListScrollBars* AttachListScrollBars(TFrmMain& window)
{
    if (ListScrollBars* existing = ListScrollBarsOf(window))
        return existing;
    return new ListScrollBars(window);
}

} // namespace kt
