#include "core/widgets/TextListModel.h"

namespace kt {

TextListModel::TextListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void TextListModel::append(const QString& text)
{
    if (!m_texts.fits(text.size()))
        return;
    const int row = m_texts.size();
    beginInsertRows(QModelIndex(), row, row);
    m_texts.append(text);
    endInsertRows();
}

void TextListModel::truncate(int rows)
{
    const int count = rowCount();
    if (rows < 0 || rows >= count)
        return;
    beginRemoveRows(QModelIndex(), rows, count - 1);
    m_texts.truncate(rows);
    endRemoveRows();
}

void TextListModel::fit()
{
    m_texts.fit();
}

QString TextListModel::text(int row) const
{
    return row < 0 || row >= rowCount() ? QString() : m_texts.at(row);
}

int TextListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_texts.size();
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
