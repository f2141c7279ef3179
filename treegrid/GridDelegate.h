#pragma once
// How the tree grid's cells are drawn. Master rows are white, child rows
// and the placeholder row the skin's cell colour; the current row is
// 193, 180, 137 with black text, its current cell in bold. Text is one line
// centred vertically, or two lines where the row's kind of row has a second
// field, aligned by the column, 5 pixels from the left edge, cut with an
// ellipsis; the tree column of a master row shows its mark.

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QStyledItemDelegate>

class QTableView;

namespace kt {

class SkinData;
class TGridExt;

inline constexpr QRgb kCurrentRowColor = qRgb(193, 180, 137);
inline constexpr QRgb kDragHeaderColor = qRgb(245, 245, 245);

// The colours the skin gives the grid.
struct GridColors {
    QColor cell = QColor(0xF7, 0xF9, 0xFB);     // child rows and the placeholder (palette AlternateBase)
    QColor text = QColor(0x1F, 0x29, 0x33);     // [Grid] fontcolor
    QColor header = QColor(0xE9, 0xED, 0xF2);   // [Grid] fixedcellcolor
    static GridColors FromSkin(const SkinData& skin);
};

// The grid's own sort marks (descending, ascending), used when the grid
// names none.
const QList<QPixmap>& DefaultSortImages();

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    GridDelegate(QTableView* view, TGridExt* grid, QObject* parent = nullptr);
    void setColors(const GridColors& colors) { m_colors = colors; }
    const GridColors& colors() const { return m_colors; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QTableView* m_view;
    TGridExt* m_grid;
    GridColors m_colors;
};

} // namespace kt
