/*
 * Paints the grid's body cells and builds the sort-mark pixmaps that the header uses. Each cell
 * first gets a background chosen by its row's kind and by whether it lies in the current row. Rows
 * of kind 2 stop there; the others get the model's tree mark and then one or two lines of text.
 * Each line goes through DrawLine, which elides it to its rectangle. Colours come from GridColors,
 * which holds built-in defaults that FromSkin can replace.
 */
#include "treegrid/GridDelegate.h"

#include "platform/Skin.h"
#include "treegrid/GridTableModel.h"
#include "treegrid/TGridExt.h"

#include <QPainter>
#include <QPainterPath>
#include <QTableView>

namespace kt {
namespace {

constexpr int kLeftMargin = 5;

void DrawLine(QPainter* painter, const QRect& r, const QString& text, Qt::Alignment alignment)
{
    // An empty text or a rectangle with no width draws nothing.
    if (text.isEmpty() || r.width() <= 0)
        return;
    const QString shown = painter->fontMetrics().elidedText(text, Qt::ElideRight, r.width());
    painter->drawText(r, int(alignment | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

// Draws a 9x9 filled triangle, pointing down when asked. DefaultSortImages puts the down triangle
// first, so a column's SortOrder (0 descending, 1 ascending) indexes the matching mark.
QPixmap Triangle(bool down)
{
    QPixmap p(9, 9);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    if (down) {
        path.moveTo(0.5, 2);
        path.lineTo(8.5, 2);
        path.lineTo(4.5, 7);
    } else {
        path.moveTo(0.5, 7);
        path.lineTo(8.5, 7);
        path.lineTo(4.5, 2);
    }
    path.closeSubpath();
    painter.fillPath(path, QColor(0x52, 0x60, 0x6D));
    return p;
}

} // namespace

GridColors GridColors::FromSkin(const SkinData& skin)
{
    GridColors c;
    c.cell = skin.palette().color(QPalette::AlternateBase);
    // Each skin lookup is given the struct's default colour as its fallback argument.
    c.text = skin.color(QStringLiteral("Grid"), QStringLiteral("fontcolor"), c.text);
    c.header = skin.color(QStringLiteral("Grid"), QStringLiteral("fixedcellcolor"), c.header);
    return c;
}

const QList<QPixmap>& DefaultSortImages()
{
    // The list is built once, on the first call, and the same list is returned to every caller.
    static const QList<QPixmap> images{Triangle(true), Triangle(false)};
    return images;
}

GridDelegate::GridDelegate(QTableView* view, TGridExt* grid, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_view(view)
    , m_grid(grid)
{
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A model column with no matching TKColumn is left unpainted by this delegate.
    const TKColumn* column = m_grid->ColumnAt(index.column());
    if (!column)
        return;
    // Kind 0 rows are white, other kinds take the cell colour, and the current row overrides both.
    // Kind 2 rows get only the background.
    const int kind = index.data(GridTableModel::KindRole).toInt();
    const QModelIndex current = m_view->currentIndex();
    const bool currentRow = current.isValid() && current.row() == index.row();
    const QRect rect = option.rect;

    painter->save();
    if (currentRow)
        painter->fillRect(rect, QColor(kCurrentRowColor));
    else
        painter->fillRect(rect, kind == 0 ? QColor(Qt::white) : m_colors.cell);
    if (kind == 2) {
        painter->restore();
        return;
    }
    QFont font = option.font;
    // Bold marks just the current cell, not the whole current row.
    font.setBold(currentRow && current.column() == index.column());
    painter->setFont(font);
    painter->setPen(currentRow ? QColor(Qt::black) : m_colors.text);
    // The text rectangle: the cell, at least as wide as the column.
    QRect w = rect;
    // The text area is widened to the column's width when the cell is narrower, so the elision is
    // measured against the column width.
    if (w.width() < column->Width)
        w.setWidth(column->Width);
    w.adjust(kLeftMargin, 0, 0, 0);
    const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;

    const QString mark = index.data(GridTableModel::TreeMarkRole).toString();
    // The mark is drawn centred in the same area, before the cell's own text.
    if (!mark.isEmpty())
        DrawLine(painter, w, mark, Qt::AlignHCenter);
    const QString line1 = index.data(Qt::DisplayRole).toString();
    if (!index.data(GridTableModel::TwoLineRole).toBool()) {
        DrawLine(painter, w, line1, alignment);
    } else {
        // The split uses half the view's row height. For a 40-pixel row at top 0, the bottom edge
        // is 39 and half is 20, so the first line spans 2 to 18 and the second starts at 16.
        const int half = m_view->rowHeight(index.row()) / 2;
        const QRect top(QPoint(w.left(), rect.top() + 2), QPoint(w.right(), rect.bottom() - half - 1));
        const QRect bottom(QPoint(w.left(), rect.bottom() - half - 3), QPoint(w.right(), w.bottom()));
        DrawLine(painter, top, line1, alignment);
        DrawLine(painter, bottom, index.data(GridTableModel::Line2Role).toString(), alignment);
    }
    painter->restore();
}

} // namespace kt
