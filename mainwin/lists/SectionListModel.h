#pragma once
// The table model of one section's list: the rows of SectionState::rows,
// one column per list column (the hidden local_value column last). The
// model holds no copy of the rows: a cell's text is made when a view asks
// for it, with the display rules of the list (ShownCellText), so only the
// rows on screen cost anything.

#include "sections/SectionState.h"

#include <QAbstractTableModel>

namespace kt {

class SectionListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        StoredTextRole = Qt::UserRole + 1,   // the cell as stored in the rows, before the display rules
    };

    explicit SectionListModel(SectionState& state, QObject* parent = nullptr);

    int section() const { return m_state.section; }
    const SectionState& state() const { return m_state; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The hidden last column can be neither selected nor made current.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A load: the rows replaced as a whole.
    void replaceRows(SectionRows&& rows);
    // The views show the rows as they are now (after changes the model was not told of).
    void refresh();

    // The rows' own changes, told by the ad store around its edits.
    void beginInsert(int first, int last);
    void endInsert();
    void beginRemove(int row);
    void endRemove();
    void rowsChanged(int first, int last);

    // The row's sold flag (its saled cell) and whether it has photos (its
    // photo cell is not empty).
    QString soldFlag(int row) const;
    bool hasPhotos(int row) const;

private:
    SectionState& m_state;
    int m_rowCount = 0;   // the count the views were last told
};

} // namespace kt
