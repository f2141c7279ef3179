#pragma once
// The mouse on a list grid: what a press, a move and a release in the
// header row or on the data rows mean for sorting, for the column filter
// editors and for column sizing.
//
// A header cell has three zones (x in the header's coordinates; Left and
// Right are the cell's edges, Right = Left + width):
//   filter button   Right - 16 .. Right - 5, both included: a click opens
//                   the column's filter editor, a second click closes it
//   sort zone       above Left + 5 and below Right - 16: a click sorts by
//                   the column (Shift held: adds it to the sort), but only
//                   when the release lies at or left of Right - 18 and the
//                   mouse was not dragged with the button held
//   border zones    the rest: the header's own column sizing
// The right button acts as the left one in the header. A column cannot be
// sized narrower than the first 8 characters of its caption + 16 pixels,
// the hidden last column cannot be sized at all, and no column can while a
// filter editor is open.

#include <QObject>
#include <QPointer>

#include <functional>

class QEvent;
class QMouseEvent;
class QTableView;

namespace kt {

class SectionHeaderView;

enum class HeaderZone { Border, Sort, FilterButton };

// The zone of a header cell [left, right) that x lies in.
HeaderZone HeaderZoneAt(int x, int left, int right);
// Whether a release at x sorts by the column whose right edge is right.
inline bool ReleaseSorts(int x, int right) { return x <= right - 18; }

// The narrowest a list column may be sized: its caption's first 8
// characters (captions begin with five blanks) in the grid's font + 16.
int MinimumColumnWidth(const QTableView* grid, int section, int column);

class ListHeaderInput : public QObject {
    Q_OBJECT
public:
    struct Actions {
        // Sort by the column (shift: the click came with Shift held).
        std::function<void(int column, bool shift)> sort;
        std::function<void(int column)> openFilterEditor;
        std::function<void()> closeFilterEditor;
        std::function<bool()> filterEditorOpen;
    };

    ListHeaderInput(int section, QTableView* grid, Actions actions, QObject* parent = nullptr);

    // An event of the grid, its viewport, its header or the header's
    // viewport; true when it must not go on to the grid.
    bool handle(QObject* target, QEvent* event);

    // The row of the last press: 0 the header, n > 0 data row n - 1, -1 none.
    int downRow() const { return m_downRow; }
    int section() const { return m_section; }

private:
    bool headerPress(QMouseEvent* e);
    void headerMove(QMouseEvent* e);
    void headerRelease(QMouseEvent* e);
    void viewportPress(QMouseEvent* e);
    void viewportMove(QMouseEvent* e);
    void clampResizedColumn(int column, int newSize);
    SectionHeaderView* header() const;
    int lastColumn() const;

    int m_section;
    QPointer<QTableView> m_grid;
    Actions m_actions;

    // The header's mouse state.
    int m_pressColumn = 0;     // column pressed in the sort zone, -(column + 1) elsewhere, kNoColumn for none
    int m_buttonColumn = -1;   // column of the last press in a filter button or a data row
    int m_downRow = -1;
    int m_mouseRow = -1;
    bool m_leftDrag = false;
    bool m_headerButtonDown = false;   // a header press not yet released (sizing may be going on)
    bool m_filterButtonDown = false;
    bool m_filterOpenOnRelease = false;
    int m_lastFilterColumn = -1;
};

} // namespace kt
