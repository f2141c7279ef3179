/*
 * Presents PackedTexts as a flat, read-only, one-column list model, each row's QString made only
 * when asked for.
 */
#include "core/widgets/TextListModel.h"

#include <utility>

namespace kt {

TextListModel::TextListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void TextListModel::setTexts(PackedTexts texts)
{
    // A reset instead of row insertions: views drop their indexes and read again once.
    beginResetModel();
    m_texts = std::move(texts);
    endResetModel();
}

QString TextListModel::text(int row) const
{
    // Out-of-range rows give an empty string and never reach at().
    return row < 0 || row >= rowCount() ? QString() : m_texts.at(row);
}

int TextListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent has no children, so the list stays flat.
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
