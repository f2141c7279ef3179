#pragma once
// The tree grid as a Qt table model: model row r is grid row r + 1 (grid
// row 0 is the horizontal header), model column c is display position c
// (the filler column is not shown). Texts are made when a cell asks for
// them. The model follows the grid's signals, so a refresh is one reset,
// an expand or collapse one insertion or removal, a column shown, hidden
// or moved one column change.

#include <QAbstractTableModel>

namespace kt {

class TGridExt;

class GridTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        Line2Role = Qt::UserRole + 1,   // line 2 of the cell ("" for one-line cells)
        TwoLineRole,                    // bool: the row's kind of row shows two lines in this column
        KindRole,                       // int: TKRow::Kind
        TreeMarkRole,                   // the tree mark, in the tree column of master rows
    };

    explicit GridTableModel(TGridExt* grid, QObject* parent = nullptr);
    TGridExt* grid() const { return m_grid; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    TGridExt* m_grid;
};

} // namespace kt
