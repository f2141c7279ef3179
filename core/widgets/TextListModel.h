#pragma once
// A read-only list of texts for a choice list that may show a whole
// dictionary: the texts are kept one after another in one block, and an
// item's text is made when the list asks for it, so that a million towns
// take about what their names take (a combo box's own items take ten times
// that: an item object of each, with its text among its data).

#include "core/text/PackedTexts.h"

#include <QAbstractListModel>
#include <QString>

namespace kt {

class TextListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TextListModel(QObject* parent = nullptr);

    // The items, put in at once: a million items are one change to the
    // lists that show them, not a million.
    void setTexts(PackedTexts texts);
    QString text(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    PackedTexts m_texts;
};

} // namespace kt
