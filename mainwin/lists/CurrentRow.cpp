/*
 * Keeps a list grid's current row, the row mark in its SectionState, and the painted band in step
 * with each other. CurrentRowTracker hears the selection model's currentChanged and passes the
 * row, counted from 1, to TrackCurrentRow. TrackCurrentRow moves rowMark.current and repaints only
 * the old and the new row. Clicks, key presses and current-row changes also run the refreshView
 * callback. CurrentListRow and SetCurrentListRow read and set the grid's current index.
 */
#include "mainwin/lists/CurrentRow.h"

#include "sections/SectionState.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

namespace kt {

int CurrentListRow(const QTableView* grid, const SectionState& state)
{
    if (!grid || state.rows.empty())
        return -1;
    const QModelIndex current = grid->currentIndex();
    // A grid whose model holds more rows than the state has loaded gives -1 for a row past the
    // loaded ones.
    if (!current.isValid() || current.row() >= state.rows.count())
        return -1;
    return current.row();
}

void SetCurrentListRow(QTableView* grid, int row, int column)
{
    QAbstractItemModel* model = grid ? grid->model() : nullptr;
    if (!model || !grid->selectionModel())
        return;
    const int rows = model->rowCount();
    const int columns = model->columnCount();
    if (rows <= 0 || columns <= 0)
        return;
    row = std::clamp(row, 0, rows - 1);
    // The model's last column is the hidden one. With 6 columns, column 5, or -1, becomes column
    // 0.
    if (column < 0 || column >= columns - 1)
        column = 0;
    grid->selectionModel()->setCurrentIndex(model->index(row, column),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Parented to the grid, the tracker and its connections are deleted along with the grid.
CurrentRowTracker::CurrentRowTracker(QTableView* grid, SectionState& state, std::function<void()> refreshView)
    : QObject(grid)
    , m_grid(grid)
    , m_state(state)
    , m_refreshView(std::move(refreshView))
{
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // An invalid index gives 0, which TrackCurrentRow treats as "no row" and only
                // repaints for.
                TrackCurrentRow(current.isValid() ? current.row() + 1 : 0);
                if (m_refreshView)
                    m_refreshView();
            });
    connect(grid, &QAbstractItemView::clicked, this, [this] {
        if (m_refreshView)
            m_refreshView();
    });
    grid->installEventFilter(this);
}

bool CurrentRowTracker::eventFilter(QObject* watched, QEvent* event)
{
    // Any key refreshes the view, whatever it does to the grid.
    if (watched == m_grid && event->type() == QEvent::KeyPress && m_refreshView)
        m_refreshView();
    // The base filter is returned, so key presses still reach the grid.
    return QObject::eventFilter(watched, event);
}

void CurrentRowTracker::updateRow(int gridRow)
{
    const int row = gridRow - 1;
    // Grid row numbers count from 1, so the loaded row is one less. Only a band that shows at
    // least partly in the viewport is repainted.
    const int y = m_grid->rowViewportPosition(row);
    const int h = m_grid->rowHeight(row);
    if (y + h >= 0 && y < m_grid->viewport()->height())
        m_grid->viewport()->update(QRect(0, y, m_grid->viewport()->width(), h));
}

void CurrentRowTracker::TrackCurrentRow(int gridRow)
{
    int& mark = m_state.rowMark.current;
    const int gridRows = m_state.rows.count() + 1;   // the header row counts, as the marks do
    if (m_state.rows.empty())
        mark = 1;
    // A mark past the last row is pulled back. With 3 loaded rows, gridRows is 4 and a stale mark
    // of 5 becomes 3.
    if (mark > gridRows - 1)
        mark = std::max(gridRows - 1, 1);
    if (gridRow < 1 || mark == gridRow || m_state.rows.empty()) {
        m_grid->viewport()->update();
        return;
    }
    // Example: with the mark at 3 and a click on grid row 2, previous becomes 3, rows 3 and 2 are
    // repainted, and the mark becomes 2.
    m_state.rowMark.previous = mark;
    updateRow(mark);
    updateRow(gridRow);
    mark = gridRow;
}

} // namespace kt
