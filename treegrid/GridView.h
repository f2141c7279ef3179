#pragma once
// The tree grid on screen: a table view over GridTableModel with the
// grid's header and cell painter. A click on the tree column of a master
// row (press and release on the same row) opens or closes it, in any grid;
// arrows, paging and clicks make a cell current only where the grid allows
// (never the tree column) and tell the grid, which reports a new row once.
// While the grid is busy the mouse is ignored. Failures of a reload or an
// expand are reported by failed(), never thrown out of an event handler.

#include <QTableView>

namespace kt {

class GridDelegate;
class GridHeader;
class GridTableModel;
class TGridExt;

class GridView : public QTableView {
    Q_OBJECT
public:
    GridView(TGridExt* grid, QWidget* parent = nullptr);

    TGridExt* grid() const { return m_grid; }
    GridTableModel* gridModel() const { return m_model; }
    GridHeader* header() const { return m_header; }
    GridDelegate* delegate() const { return m_delegate; }
    // The data row height (the header row keeps 17 pixels).
    void setRowHeight(int height);

    int TreeDownRow = -1;   // grid row pressed at display position 0, -1 elsewhere
    int UpRow = 0;          // grid row under the last left release

signals:
    void failed(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void applyWidths();
    void followCurrentRow();

    TGridExt* m_grid;
    GridTableModel* m_model;
    GridHeader* m_header;
    GridDelegate* m_delegate;
    bool m_applyingWidths = false;
};

} // namespace kt
