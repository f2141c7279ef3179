#pragma once
// The tree grid's header: captions with their sort marks, the sort click
// (press and release on the same column at the same X; Ctrl keeps the other
// sorted columns), the column menu on the right button, and the column drag
// with the grid's allow and deny rules (the dragged column and the drop
// target are lit, nothing moves onto or off a fixed column). Widths are
// dragged at the section borders as usual; fixed columns snap back.

#include <QHeaderView>

class QMenu;

namespace kt {

class TGridExt;
struct GridColors;

class GridHeader : public QHeaderView {
    Q_OBJECT
public:
    GridHeader(TGridExt* grid, QWidget* parent = nullptr);

    void setColors(const GridColors& colors);
    // The column menu is offered once the grid has its skin.
    void setMenuEnabled(bool enabled) { m_menuEnabled = enabled; }
    bool menuEnabled() const { return m_menuEnabled; }
    // The column menu as it would pop up now (the caller owns it).
    QMenu* BuildHeaderMenu(QWidget* parent);

    int DownX = 0;           // X of the last press
    int HeaderDownCol = -1;  // display position pressed with the left button
    int HeaderUpCol = 0;     // display position of the last click that reached the sort

signals:
    // A sort or a drop made the grid reload and the reload failed.
    void failed(const QString& message);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool onBorder(int x) const;
    int positionAt(int x) const;

    TGridExt* m_grid;
    QColor m_background;
    QColor m_text;
    bool m_menuEnabled = false;
    bool m_resizing = false;
    bool m_dragTried = false;
    int m_pressX = 0;
};

} // namespace kt
