/*
 * Presents a TGridExt as a flat Qt table model. Grid rows are numbered from 1, with row 0 being
 * the header, so model row r is grid row r + 1. Model column c is display position c in the grid's
 * VisibleColumns. The constructor relays each of the grid's change signals to the matching
 * begin/end or changed call of QAbstractTableModel, so views update without a full reset. The data
 * methods ask the grid for texts, marks and alignment at the moment a cell is painted.
 */
#include "treegrid/GridTableModel.h"

#include "treegrid/TGridExt.h"

namespace kt {
namespace {

// Alignment code 1 means right and 2 means centre; any other value means left. Every case is also
// vertically centred.
Qt::Alignment ToQt(unsigned char alignment)
{
    switch (alignment) {
    case 1:
        return Qt::AlignRight | Qt::AlignVCenter;
    case 2:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

GridTableModel::GridTableModel(TGridExt* grid, QObject* parent)
    : QAbstractTableModel(parent)
    , m_grid(grid)
{
    connect(grid, &TGridExt::rowsAboutToBeReset, this, [this] { beginResetModel(); });
    connect(grid, &TGridExt::rowsReset, this, [this] { endResetModel(); });
    // The grid reports rows in its own numbering, so 1 is subtracted. For example, expanding grid
    // row 5 with three children reports grid rows 6 to 8, which become model rows 5 to 7.
    connect(grid, &TGridExt::rowsAboutToBeInserted, this,
            [this](int first, int last) { beginInsertRows(QModelIndex(), first - 1, last - 1); });
    connect(grid, &TGridExt::rowsInserted, this, [this] { endInsertRows(); });
    connect(grid, &TGridExt::rowsAboutToBeRemoved, this,
            [this](int first, int last) { beginRemoveRows(QModelIndex(), first - 1, last - 1); });
    connect(grid, &TGridExt::rowsRemoved, this, [this] { endRemoveRows(); });
    // The whole row is repainted. The guard avoids building an index with column -1 when no column
    // is shown.
    connect(grid, &TGridExt::rowChanged, this, [this](int row) {
        if (columnCount() > 0)
            emit dataChanged(index(row - 1, 0), index(row - 1, columnCount() - 1));
    });
    connect(grid, &TGridExt::columnAboutToBeInserted, this,
            [this](int p) { beginInsertColumns(QModelIndex(), p, p); });
    connect(grid, &TGridExt::columnInserted, this, [this] { endInsertColumns(); });
    connect(grid, &TGridExt::columnAboutToBeRemoved, this,
            [this](int p) { beginRemoveColumns(QModelIndex(), p, p); });
    connect(grid, &TGridExt::columnRemoved, this, [this] { endRemoveColumns(); });
    connect(grid, &TGridExt::columnAboutToBeMoved, this, [this](int from, int to) {
        // Qt expects the position before which the column lands in the old layout. When moving
        // right that is one past the target, so moving position 2 to 4 passes 5, while moving 4 to
        // 2 passes 2.
        beginMoveColumns(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    });
    connect(grid, &TGridExt::columnMoved, this, [this] { endMoveColumns(); });
    connect(grid, &TGridExt::headerChanged, this, [this] {
        if (columnCount() > 0)
            emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    });
}

int GridTableModel::rowCount(const QModelIndex& parent) const
{
    // One is subtracted for the header row, which the grid counts but the model does not show as
    // data.
    return parent.isValid() ? 0 : m_grid->RowCount() - 1;
}

int GridTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_grid->VisibleColumns.size());
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const
{
    // Model row 0 is the first data row, grid row 1.
    const int row = index.row() + 1;
    const TKColumn* column = m_grid->ColumnAt(index.column());
    const TKRow* r = m_grid->Row(row);
    if (!column || !r)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return m_grid->Lines1(*column, row);
    case Line2Role:
        return m_grid->Lines2(*column, row);
    case TwoLineRole:
        // Master rows (Kind 0) look at the column's second master field, child rows (Kind 1) at
        // its second child field; any other kind of row is one line.
        return r->Kind == 0 ? !column->MasterField2.isEmpty() : (r->Kind == 1 && !column->ChildField2.isEmpty());
    case KindRole:
        return int(r->Kind);
    case TreeMarkRole:
        // The mark is offered only in display column 0 in tree mode; TreeMark itself gives an
        // empty string for rows that are not masters.
        return m_grid->TreeMode && index.column() == 0 ? m_grid->TreeMark(row) : QString();
    case Qt::TextAlignmentRole:
        return int(ToQt(column->Alignment));
    default:
        return QVariant();
    }
}

QVariant GridTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    const TKColumn* column = m_grid->ColumnAt(section);
    if (!column)
        return QVariant();
    if (role == Qt::DisplayRole)
        return column->Caption;
    if (role == Qt::TextAlignmentRole)
        return int(ToQt(column->TitleAlignment));
    return QVariant();
}

Qt::ItemFlags GridTableModel::flags(const QModelIndex& index) const
{
    // The tree column never becomes the current cell.
    const TKColumn* column = m_grid->ColumnAt(index.column());
    // A fixed column is one whose State or SavedState is 2. Only in tree mode does it lose every
    // flag; outside tree mode it stays selectable like any other column.
    if (!column || (m_grid->TreeMode && (column->State == 2 || column->SavedState == 2)))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace kt
