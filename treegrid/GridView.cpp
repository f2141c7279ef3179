/*
 * Builds the on-screen view of a TGridExt: a QTableView over GridTableModel, with the grid's own
 * header and delegate created as children. Column widths flow both ways. Grid width changes set
 * the view's sections, and user resizes are reported to the grid, which may return a different
 * width. m_applyingWidths keeps those two paths from feeding each other. Selection follows the
 * grid's current row after a reload or collapse, and the current cell chosen in the view is passed
 * back to the grid. Mouse input is dropped while the grid is busy, and a press-and-release on
 * display column 0 toggles a master row.
 */
#include "treegrid/GridView.h"

#include "platform/Skin.h"
#include "treegrid/GridDelegate.h"
#include "treegrid/GridHeader.h"
#include "treegrid/GridTableModel.h"
#include "treegrid/TGridExt.h"

#include <QMouseEvent>
#include <QScrollBar>

namespace kt {

GridView::GridView(TGridExt* grid, QWidget* parent)
    : QTableView(parent)
    , m_grid(grid)
    , m_model(new GridTableModel(grid, this))
    , m_header(new GridHeader(grid, this))
    , m_delegate(new GridDelegate(this, grid, this))
{
    setHorizontalHeader(m_header);
    setModel(m_model);
    setItemDelegate(m_delegate);
    verticalHeader()->hide();
    // The header row height is fixed independently of the data row height set by setRowHeight.
    m_header->setFixedHeight(17);
    setShowGrid(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Whole rows are selected and only one at a time, matching the grid's single current row.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    SetSkinElement(verticalScrollBar(), QStringLiteral("kt_vscrollbar"));
    SetSkinElement(horizontalScrollBar(), QStringLiteral("bothhscrollbar"));
    // Mouse events arrive at the viewports, not the view itself, so both the cell area and the
    // header area are filtered.
    viewport()->installEventFilter(this);
    m_header->viewport()->installEventFilter(this);

    connect(m_header, &GridHeader::failed, this, &GridView::failed);
    // A width change the view is pushing itself is ignored here. A position past the model's
    // columns is skipped, since the section does not exist yet.
    connect(grid, &TGridExt::columnWidthChanged, this, [this](int position, int width) {
        if (!m_applyingWidths && position < m_model->columnCount())
            setColumnWidth(position, width);
    });
    // The grid may refuse a width (fixed columns keep TreeColWidth). Setting it back triggers
    // sectionResized again, which the flag turns into a no-op.
    connect(m_header, &QHeaderView::sectionResized, this, [this](int position, int, int width) {
        if (m_applyingWidths)
            return;
        const int kept = m_grid->ColumnResized(position, width);
        if (kept != width) {
            m_applyingWidths = true;
            setColumnWidth(position, kept);
            m_applyingWidths = false;
        }
    });
    connect(grid, &TGridExt::columnInserted, this, &GridView::applyWidths);
    connect(grid, &TGridExt::columnMoved, this, &GridView::applyWidths);
    connect(grid, &TGridExt::rowsReset, this, &GridView::followCurrentRow);
    connect(grid, &TGridExt::currentRowMoved, this, &GridView::followCurrentRow);
    connect(grid, &TGridExt::rowChanged, this, [this] { viewport()->update(); });
    applyWidths();
}

void GridView::setRowHeight(int height)
{
    // Lowering the minimum first stops the header from raising a small row height to its own
    // default minimum.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(height);
}

void GridView::applyWidths()
{
    m_applyingWidths = true;
    // Fixed columns always take TreeColWidth, whatever width is stored in them.
    for (int p = 0; p < m_model->columnCount(); ++p)
        if (const TKColumn* c = m_grid->ColumnAt(p))
            setColumnWidth(p, (c->State == 2 || c->SavedState == 2) ? m_grid->TreeColWidth : c->Width);
    m_applyingWidths = false;
    // What the fixed columns now show is their width.
    for (int p = 0; p < m_model->columnCount(); ++p)
        m_grid->ColumnResized(p, columnWidth(p));
}

void GridView::followCurrentRow()
{
    // The grid's current row is 1-based, so 1 is subtracted to get the model row; a row outside
    // the model leaves the selection alone.
    const int row = m_grid->CurrentRow() - 1;
    if (row < 0 || row >= m_model->rowCount())
        return;
    int column = currentIndex().isValid() ? currentIndex().column() : m_grid->CurrentCol();
    // If the remembered column cannot be current (the tree column in tree mode), the first column
    // that can be is used instead.
    if (!(m_model->flags(m_model->index(row, column)) & Qt::ItemIsEnabled))
        column = m_grid->TreeMode ? 1 : 0;
    if (column < m_model->columnCount())
        selectionModel()->setCurrentIndex(m_model->index(row, column), QItemSelectionModel::ClearAndSelect
                                                                              | QItemSelectionModel::Rows);
}

bool GridView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        // Returning true consumes the event, so neither the view nor the header ever sees mouse
        // input during a load.
        if (m_grid->Busy)
            return true;   // dropped: the grid is loading
        break;
    default:
        break;
    }
    return QTableView::eventFilter(watched, event);
}

void GridView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        TreeDownRow = columnAt(pos.x()) == 0 ? rowAt(pos.y()) + 1 : -1;
    QTableView::mousePressEvent(event);
}

void GridView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class runs first so the selection is updated before any expand or collapse changes
    // the rows.
    QTableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos.y()) + 1;
    UpRow = row;
    const TKRow* r = m_grid->Row(row);
    // A toggle needs the release to be in column 0, on the same row as the press, and on a master
    // row.
    if (columnAt(pos.x()) != 0 || row != TreeDownRow || !r || r->Kind != 0)
        return;
    try {
        if (r->Open)
            m_grid->Collapse(row);
        else
            m_grid->Expand(row);
    } catch (const std::exception& e) {
        // Database errors from Expand are turned into the failed signal so no exception leaves
        // Qt's event handler.
        emit failed(QString::fromUtf8(e.what()));
    }
}

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The model row is converted to a grid row; the grid may refuse the cell, and its answer is
    // not checked here.
    if (current.isValid())
        m_grid->SelectCell(current.column(), current.row() + 1);
    QTableView::currentChanged(current, previous);
    // The whole current row changes colour, the old one loses it.
    viewport()->update();
}

} // namespace kt
