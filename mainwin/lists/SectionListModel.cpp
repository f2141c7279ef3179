/*
 * Serves one section's rows from SectionState to Qt views without copying them. m_rowCount is the
 * row count the views were last told, and every change to it happens between the matching
 * begin/end calls, so the views never see a count that changed silently. replaceRows handles a
 * whole load, and beginInsert/endInsert and beginRemove/endRemove bracket the ad store's own
 * edits. refresh and rowsChanged repaint after changes the model was not told of, falling back to
 * a reset when the count moved.
 */
#include "mainwin/lists/SectionListModel.h"

#include "mainwin/lists/ListEngine.h"
#include "sections/ListColumns.h"

namespace kt {

SectionListModel::SectionListModel(SectionState& state, QObject* parent)
    : QAbstractTableModel(parent)
    , m_state(state)
    , m_rowCount(state.rows.count())
{
}

int SectionListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int SectionListModel::columnCount(const QModelIndex& parent) const
{
    // The column count comes from the section's list layout, the hidden upload-state column
    // included; an unknown section gives no columns.
    return parent.isValid() || !IsSection(section()) ? 0 : ListColumnCounts[section()];
}

QVariant SectionListModel::data(const QModelIndex& index, int role) const
{
    // Rows are checked against the stored rows, not m_rowCount, so a view still asking for a row
    // the rows no longer hold gets an empty value.
    if (!index.isValid() || index.row() >= m_state.rows.count())
        return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // The hidden upload-state column is never shown.
        if (column == columnCount() - 1)
            return QString();
        return ShownCellText(section(), column, m_state.rows.cell(index.row(), column));
    // Hands out the raw stored cell, including the hidden last column's value.
    case StoredTextRole:
        return m_state.rows.cell(index.row(), column);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    default:
        return QVariant();
    }
}

QVariant SectionListModel::headerData(int column, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    // The last column's header is blank, matching its empty cells.
    return column >= 0 && column < columnCount() - 1 ? ColumnCaption(section(), column) : QString();
}

Qt::ItemFlags SectionListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() == columnCount() - 1)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void SectionListModel::replaceRows(SectionRows&& rows)
{
    beginResetModel();
    // The rows move into the shared state inside the reset, so views re-read everything
    // afterwards.
    m_state.rows = std::move(rows);
    m_rowCount = m_state.rows.count();
    endResetModel();
}

void SectionListModel::refresh()
{
    // A changed count cannot be told as a range, so it becomes a full reset. An equal, nonzero
    // count repaints every cell, and with no rows nothing is emitted.
    if (m_rowCount != m_state.rows.count()) {
        beginResetModel();
        m_rowCount = m_state.rows.count();
        endResetModel();
    } else if (m_rowCount > 0) {
        emit dataChanged(index(0, 0), index(m_rowCount - 1, columnCount() - 1));
    }
}

void SectionListModel::beginInsert(int first, int last)
{
    beginInsertRows(QModelIndex(), first, last);
}

void SectionListModel::endInsert()
{
    // The count is read from the rows, so this must come after the store has inserted; endRemove
    // likewise after it has removed.
    m_rowCount = m_state.rows.count();
    endInsertRows();
}

void SectionListModel::beginRemove(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
}

void SectionListModel::endRemove()
{
    m_rowCount = m_state.rows.count();
    endRemoveRows();
}

void SectionListModel::rowsChanged(int first, int last)
{
    if (m_rowCount != m_state.rows.count()) {
        refresh();
        return;
    }
    // Clamps the range to the rows the views know. Example: rowsChanged(-3, 50) with 10 rows
    // repaints rows 0 to 9. A range wholly outside ends with first > last and sends no signal.
    first = std::max(first, 0);
    last = std::min(last, m_rowCount - 1);
    if (first <= last)
        emit dataChanged(index(first, 0), index(last, columnCount() - 1));
}

QString SectionListModel::soldFlag(int row) const
{
    // The column of the sold flag comes from the SaledCols table, indexed by section.
    return m_state.rows.cell(row, SaledCols[section()]);
}

bool SectionListModel::hasPhotos(int row) const
{
    return !m_state.rows.cell(row, PhotoCols[section()]).isEmpty();
}

} // namespace kt
