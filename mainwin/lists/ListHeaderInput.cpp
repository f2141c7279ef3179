#include "mainwin/lists/ListHeaderInput.h"

#include "mainwin/lists/ListCellDelegate.h"
#include "sections/ListColumns.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>

#include <cstdlib>

namespace kt {

namespace {

// A press that names no column (outside the cells, or the border of the
// hidden last column): its release neither sorts nor opens anything.
constexpr int kNoColumn = -50;

} // namespace

HeaderZone HeaderZoneAt(int x, int left, int right)
{
    if (x >= right - 16 && x <= right - 5)
        return HeaderZone::FilterButton;
    if (x > left + 5 && x < right - 16)
        return HeaderZone::Sort;
    return HeaderZone::Border;
}

int MinimumColumnWidth(const QTableView* grid, int section, int column)
{
    return grid->fontMetrics().horizontalAdvance(ColumnCaption(section, column).left(8)) + 16;
}

ListHeaderInput::ListHeaderInput(int section, QTableView* grid, Actions actions, QObject* parent)
    : QObject(parent), m_section(section), m_grid(grid), m_actions(std::move(actions))
{
    if (QHeaderView* h = grid->horizontalHeader())
        connect(h, &QHeaderView::sectionResized, this,
                [this](int column, int, int newSize) { clampResizedColumn(column, newSize); });
}

SectionHeaderView* ListHeaderInput::header() const
{
    return m_grid ? qobject_cast<SectionHeaderView*>(m_grid->horizontalHeader()) : nullptr;
}

int ListHeaderInput::lastColumn() const
{
    return m_grid && m_grid->model() ? m_grid->model()->columnCount() - 1 : -1;
}

bool ListHeaderInput::handle(QObject* target, QEvent* event)
{
    if (!m_grid)
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonDblClick)
        return false;
    auto* e = static_cast<QMouseEvent*>(event);
    // The right button acts as the left one; other buttons are the grid's.
    const bool button = e->button() == Qt::LeftButton || e->button() == Qt::RightButton;

    QHeaderView* h = m_grid->horizontalHeader();
    if (h && target == h->viewport()) {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // The second press of a double click is a press like the first;
            // a double click on a header never sizes a column to its contents.
            if (button) {
                const bool swallow = headerPress(e);
                return swallow || type == QEvent::MouseButtonDblClick;
            }
            return false;
        case QEvent::MouseButtonRelease:
            if (button)
                headerRelease(e);
            return false;
        default:
            headerMove(e);
            return false;
        }
    }
    if (target == m_grid->viewport()) {
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && button)
            viewportPress(e);
        else if (type == QEvent::MouseMove)
            viewportMove(e);
    }
    return false;
}

bool ListHeaderInput::headerPress(QMouseEvent* e)
{
    QHeaderView* h = m_grid->horizontalHeader();
    const int x = e->position().toPoint().x();
    const int col = h->logicalIndexAt(x);
    m_mouseRow = 0;
    m_downRow = 0;
    m_leftDrag = false;   // a press starts a new gesture
    m_headerButtonDown = true;
    if (col < 0) {
        m_pressColumn = kNoColumn;
        return false;
    }
    const int left = h->sectionViewportPosition(col);
    const int right = left + h->sectionSize(col);
    switch (HeaderZoneAt(x, left, right)) {
    case HeaderZone::FilterButton:
        m_pressColumn = -(col + 1);
        // A column cut by the right edge scrolls into view by one column,
        // so that its editor fits.
        if (right > h->viewport()->width())
            m_grid->horizontalScrollBar()->setValue(m_grid->horizontalScrollBar()->value() + 1);
        if (SectionHeaderView* sh = header())
            sh->setPressedColumn(col);
        m_filterOpenOnRelease = m_buttonColumn == col ? !(m_actions.filterEditorOpen && m_actions.filterEditorOpen())
                                                      : true;
        m_filterButtonDown = true;
        m_buttonColumn = col;
        return true;
    case HeaderZone::Sort:
        m_pressColumn = col;
        return true;
    case HeaderZone::Border:
        // The hidden last column names no column: nothing is sized for it.
        m_pressColumn = col >= lastColumn() ? kNoColumn : -(col + 1);
        return false;   // the header sizes the column
    }
    return false;
}

void ListHeaderInput::headerMove(QMouseEvent* e)
{
    m_mouseRow = 0;
    if (e->buttons() == Qt::NoButton)
        m_leftDrag = false;
    else if (e->buttons() == Qt::LeftButton)
        m_leftDrag = true;
}

void ListHeaderInput::headerRelease(QMouseEvent* e)
{
    QHeaderView* h = m_grid->horizontalHeader();
    const int x = e->position().toPoint().x();
    const int col = h->logicalIndexAt(x);
    m_headerButtonDown = false;
    if (SectionHeaderView* sh = header())
        sh->setPressedColumn(-1);

    // The end of a column sizing (or a release on the hidden column).
    if ((m_leftDrag || (col >= 0 && col == lastColumn())) && m_mouseRow == 0) {
        m_filterButtonDown = false;
        return;
    }
    const int right = col >= 0 ? h->sectionViewportPosition(col) + h->sectionSize(col) : 0;

    if (col >= 0 && m_pressColumn == col && !m_leftDrag && ReleaseSorts(x, right) && m_actions.sort)
        m_actions.sort(col, e->modifiers().testFlag(Qt::ShiftModifier));

    if (m_downRow == 0 && !m_leftDrag && m_pressColumn < 0 && m_pressColumn != kNoColumn) {
        const int pressed = -m_pressColumn - 1;
        if (right < h->viewport()->width()) {
            if (m_filterButtonDown || m_lastFilterColumn != col) {
                // Only a press in the filter button opens the editor, and
                // only when released over the same column.
                if (pressed == col && m_filterOpenOnRelease && m_filterButtonDown) {
                    if (m_actions.openFilterEditor)
                        m_actions.openFilterEditor(col);
                    m_filterOpenOnRelease = false;
                    m_lastFilterColumn = col;
                } else if (m_actions.closeFilterEditor) {
                    m_actions.closeFilterEditor();
                }
            } else if (m_actions.closeFilterEditor) {
                m_actions.closeFilterEditor();
            }
        }
    }
    m_filterButtonDown = false;
}

void ListHeaderInput::viewportPress(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    const int row = m_grid->rowAt(p.y());
    const int col = m_grid->columnAt(p.x());
    m_leftDrag = false;
    m_downRow = row >= 0 ? row + 1 : -1;
    m_mouseRow = m_downRow;
    if (m_downRow > 0 && m_actions.filterEditorOpen && m_actions.filterEditorOpen() && m_actions.closeFilterEditor)
        m_actions.closeFilterEditor();
    m_pressColumn = col >= 0 ? -(col + 1) : kNoColumn;
    m_buttonColumn = col;
}

void ListHeaderInput::viewportMove(QMouseEvent* e)
{
    const int row = m_grid->rowAt(e->position().toPoint().y());
    m_mouseRow = row >= 0 ? row + 1 : -1;
    if (e->buttons() == Qt::NoButton)
        m_leftDrag = false;
    else if (e->buttons() == Qt::LeftButton)
        m_leftDrag = true;
}

void ListHeaderInput::clampResizedColumn(int column, int newSize)
{
    // Only the user's sizing is held at the minimum; widths set by the
    // program (the stored ones among them) stand as they are.
    if (!m_headerButtonDown || !m_grid || column < 0 || column >= lastColumn())
        return;
    const int minimum = MinimumColumnWidth(m_grid, m_section, column);
    if (newSize < minimum)
        m_grid->horizontalHeader()->resizeSection(column, minimum);
}

} // namespace kt
