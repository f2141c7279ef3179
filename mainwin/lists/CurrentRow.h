#pragma once
// The current row of a list. Each list marks its current row as a band
// (ListCellDelegate); when the current row moves, by a click, a key or a
// reload, the old and the new band are repainted at once and the controls
// that follow the current ad (Sold caption, upload state text) are
// refreshed. The hidden last column can never become the current cell (the
// model gives it no flags), and an empty list has no current row: every
// operation on the current ad then does nothing.

#include <QObject>

#include <functional>

class QTableView;

namespace kt {

struct SectionState;

// The loaded row current in the grid; -1 when the list is empty or has no
// current row.
int CurrentListRow(const QTableView* grid, const SectionState& state);

// Makes row `row` (clamped to the grid's rows) and column `column` (the
// first column when it is not a visible one) current; nothing on an empty grid.
void SetCurrentListRow(QTableView* grid, int row, int column);

class CurrentRowTracker : public QObject {
    Q_OBJECT
public:
    // refreshView runs after every click, key press and change of the
    // current row (UpdateSectionView of the grid's section).
    CurrentRowTracker(QTableView* grid, SectionState& state, std::function<void()> refreshView);

    // Marks grid row `gridRow` (the loaded row + 1, as RowMarks counts) as
    // the current one: the bands of the previously marked row and of this
    // one are repainted at once. Row numbers below 1 only let pending
    // repaints happen.
    void TrackCurrentRow(int gridRow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateRow(int gridRow);

    QTableView* m_grid;
    SectionState& m_state;
    std::function<void()> m_refreshView;
};

} // namespace kt
