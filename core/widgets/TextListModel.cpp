#include "core/widgets/TextListModel.h"

namespace kt {

TextListModel::TextListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void TextListModel::append(const QString& text)
{
    const int row = static_cast<int>(m_ends.size());
    beginInsertRows(QModelIndex(), row, row);
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    m_text.insert(m_text.end(), units, units + text.size());
    m_ends.push_back(static_cast<qsizetype>(m_text.size()));
    endInsertRows();
}

void TextListModel::truncate(int rows)
{
    const int count = rowCount();
    if (rows < 0 || rows >= count)
        return;
    beginRemoveRows(QModelIndex(), rows, count - 1);
    m_ends.resize(static_cast<std::size_t>(rows));
    m_text.resize(rows == 0 ? 0 : static_cast<std::size_t>(m_ends.back()));
    endRemoveRows();
}

void TextListModel::fit()
{
    m_ends.shrink_to_fit();
    m_text.shrink_to_fit();
}

QString TextListModel::text(int row) const
{
    if (row < 0 || row >= rowCount())
        return QString();
    const std::size_t r = static_cast<std::size_t>(row);
    const qsizetype begin = r == 0 ? 0 : m_ends[r - 1];
    return QString(reinterpret_cast<const QChar*>(m_text.data() + begin), m_ends[r] - begin);
}

int TextListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_ends.size());
}

QVariant TextListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() != 0 || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return text(index.row());
}

Qt::ItemFlags TextListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

} // namespace kt
