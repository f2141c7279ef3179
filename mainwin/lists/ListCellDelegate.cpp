/*
 * Draws the list images once into a fixed table of pixmaps, then paints each data cell and each
 * header section from them. For every cell the delegate reads the model's sold flag, photo flag
 * and text and the view's current index, so the band follows the current row without any state of
 * its own. The header reads the section state's sort list and the column filter kinds, and keeps
 * only the pressed column. Until ListsLoaded is set the delegate paints nothing and the header
 * adds no marks to the base caption.
 */
#include "mainwin/lists/ListCellDelegate.h"

#include "mainwin/lists/ListSort.h"

#include "mainwin/FormMain.h"
#include "mainwin/lists/SectionListModel.h"
#include "platform/Skin.h"
#include "sections/ListColumns.h"
#include "sections/SectionState.h"

#include <QPainter>
#include <QPainterPath>
#include <QTableView>

#include <array>

namespace kt {

// --- Images -------------------------------------------------------------------------

namespace {

QPixmap Blank()
{
    QPixmap p(ListImages::kSize, ListImages::kSize);
    p.fill(Qt::transparent);
    return p;
}

// Three dark bars that grow downwards (ascending) or shrink (descending).
QPixmap SortBars(bool ascending)
{
    QPixmap p = Blank();
    QPainter g(&p);
    for (int i = 0; i < 3; ++i) {
        // Bar i sits at y = 3 + 4i and is 2 pixels high; ascending gives widths 3, 6, 9 from top
        // to bottom, descending 9, 6, 3.
        const int width = 3 * ((ascending ? i : 2 - i) + 1);
        g.fillRect(3, 3 + 4 * i, width, 2, QColor(0x46, 0x46, 0x46));
    }
    return p;
}

QPixmap Chevron(bool pressed)
{
    QPixmap p = Blank();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // The pressed mark gets a framed rounded square behind it, and its chevron is shifted one
    // pixel right and down by d.
    if (pressed) {
        g.setPen(QColor(0x9A, 0xA5, 0xB1));
        g.setBrush(QColor(0xDD, 0xE2, 0xE8));
        g.drawRoundedRect(QRectF(0.5, 0.5, 14, 14), 2, 2);
    }
    QPainterPath v;
    const qreal d = pressed ? 1 : 0;
    v.moveTo(3.5 + d, 5.5 + d);
    v.lineTo(7.5 + d, 9.5 + d);
    v.lineTo(11.5 + d, 5.5 + d);
    g.setBrush(Qt::NoBrush);
    g.setPen(QPen(QColor(0x33, 0x33, 0x33), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.drawPath(v);
    return p;
}

QPixmap Camera(const QColor& outline, const QColor& body, const QColor& lens)
{
    QPixmap p = Blank();
    QPainter g(&p);
    g.setPen(outline);
    g.setBrush(body);
    g.drawRect(1, 4, 12, 8);     // body
    g.drawRect(5, 2, 4, 2);      // viewfinder
    g.setBrush(lens);
    g.drawEllipse(QPoint(7, 8), 2, 2);
    return p;
}

} // namespace

const QPixmap& ListImages::image(int index)
{
    // Built on the first call only; the order must match the Image enum, since callers pass enum
    // values as the index.
    static const std::array<QPixmap, kCount> images{
        SortBars(true),
        SortBars(false),
        Chevron(false),
        Chevron(true),
        Camera(QColor(0x80, 0x80, 0x80), Qt::white, Qt::white),
        Camera(Qt::black, Qt::white, Qt::white),
        Camera(QColor(0x80, 0x80, 0x80), Qt::white, QColor(0xE6, 0xD2, 0xAA)),
        Camera(QColor(0xE6, 0xD9, 0xC0), QColor(0xFA, 0xF5, 0xEB), QColor(0xF0, 0xE6, 0xD2)),
    };
    static const QPixmap none;
    // Any index outside 0..kCount-1 yields the null pixmap instead of reading past the array.
    return index >= 0 && index < kCount ? images[static_cast<std::size_t>(index)] : none;
}

ListCellColors ListCellColors::FromSkin(const SkinData& skin)
{
    ListCellColors c;
    // The struct's own defaults are passed as the third argument, so each colour keeps its default
    // value when the skin call returns it.
    c.text = skin.color(QStringLiteral("Grid"), QStringLiteral("fontcolor"), c.text);
    c.focusText = skin.color(QStringLiteral("Grid"), QStringLiteral("focusfontcolor"), c.focusText);
    return c;
}

// --- Cells --------------------------------------------------------------------------

namespace {

// The text centred in r, or, when it is wider than the cell, from r's left
// edge and cut short with an ellipsis at its right edge, so that a cut
// text shows that it is cut; clipped to r. dy moves it up or down.
void DrawCentred(QPainter* painter, const QRect& r, const QString& text, int dy = 0)
{
    if (text.isEmpty())
        return;
    const QFontMetrics fm = painter->fontMetrics();
    QString shown = text;
    int w = fm.horizontalAdvance(text);
    // Example: r.left() 10, width 100, text width 40 gives x = 10 + 50 - 20 = 40; a text 130 wide
    // is elided to 100 and starts at x = 10.
    int x = r.left() + r.width() / 2 - w / 2;
    if (w > r.width()) {
        shown = fm.elidedText(text, Qt::ElideRight, r.width());
        x = r.left();
    }
    const int y = r.top() + r.height() / 2 - fm.height() / 2 + dy;
    painter->save();
    // IntersectClip narrows any clip already set rather than replacing it; save and restore undo
    // it for the next cell.
    painter->setClipRect(r, Qt::IntersectClip);
    painter->drawText(QPoint(x, y + fm.ascent()), shown);
    painter->restore();
}

void DrawImageCentred(QPainter* painter, const QRect& r, int image)
{
    const int half = ListImages::kSize / 2;
    painter->drawPixmap(r.left() + r.width() / 2 - half, r.top() + r.height() / 2 - half, ListImages::image(image));
}

} // namespace

ListCellDelegate::ListCellDelegate(QTableView* view, const SectionListModel* model, const ListCellColors& colors,
                                   QObject* parent)
    : QStyledItemDelegate(parent)
    , m_view(view)
    , m_model(model)
    , m_colors(colors)
{
}

void ListCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!ListsLoaded || !index.isValid())
        return;
    const int column = index.column();
    const int row = index.row();
    // The hidden last column is skipped.
    if (column >= m_model->columnCount() - 1)
        return;

    const QModelIndex current = m_view->currentIndex();
    const bool currentRow = current.isValid() && current.row() == row;
    const bool currentCell = currentRow && current.column() == column;
    const QString sold = m_model->soldFlag(row);
    const bool photoCell = column == PhotoCols[m_model->section()] && m_model->hasPhotos(row);
    const QString text = index.data(Qt::DisplayRole).toString();

    painter->save();
    painter->setFont(option.font);
    QRect r = option.rect;
    if (currentRow) {
        painter->setPen(m_colors.focusText);
        // The current row's band is inset one pixel at the top, bottom and right; other rows lose
        // only their right pixel.
        r.adjust(0, 1, -1, -1);
        painter->fillRect(r, QColor::fromRgb(sold == QLatin1String("1") ? kSoldBandColor : kBandColor));
        // The current cell's text is first drawn one pixel higher in the band, then drawn again
        // inside the inner rectangle below.
        DrawCentred(painter, r, text, currentCell ? -1 : 0);
    } else {
        painter->setPen(m_colors.text);
        r.adjust(0, 0, -1, 0);
        painter->fillRect(r, Qt::white);
        if (photoCell)
            DrawImageCentred(painter, r, ListImages::CameraGrey);
        else
            DrawCentred(painter, r, text);
    }
    if (currentCell) {
        r.adjust(0, 1, 0, -1);
        // The inner rectangle takes the other shade; a sold flag that is neither "0" nor "1" gets
        // kBandColor in both places, so the cell does not stand out.
        painter->fillRect(r, QColor::fromRgb(sold == QLatin1String("0") ? kSoldBandColor : kBandColor));
        if (!photoCell)
            DrawCentred(painter, r, text);
    }
    // For the current cell r is already the inner rectangle, so the black camera is centred there.
    if (currentRow && photoCell)
        DrawImageCentred(painter, r, ListImages::CameraBlack);
    painter->restore();
}

// --- Header ---------------------------------------------------------------------------

SectionHeaderView::SectionHeaderView(const SectionState& state, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
    , m_state(state)
{
}

void SectionHeaderView::setPressedColumn(int column)
{
    // Setting the same column again skips the header repaint.
    if (m_pressed == column)
        return;
    m_pressed = column;
    viewport()->update();
}

void SectionHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    // The save and restore keep the painter state left by the base painting from reaching the
    // marks drawn after it.
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    const int section = m_state.section;
    // As in the delegate, the hidden last column gets no marks.
    if (!ListsLoaded || !IsSection(section) || logicalIndex >= ListColumnCounts[section] - 1)
        return;

    if (ColumnConvert(section, logicalIndex).FilterEditor != FilterKind::None) {
        const int image = logicalIndex == m_pressed ? ListImages::FilterMarkPressed : ListImages::FilterMark;
        painter->drawPixmap(rect.left() + rect.width() - ListImages::kSize, rect.top() + 1, ListImages::image(image));
    }
    // An empty list shows no sort marks, even when the sort list has entries.
    if (m_state.rows.empty())
        return;
    for (const QString& code : m_state.sortList) {
        const std::optional<ListSortEntry> e = ListSortEntry::unpack(code);
        // Directions 0 and 1 equal SortAscending and SortDescending, so the direction is used
        // directly as the image index; any other value draws nothing.
        if (e && e->column == logicalIndex && (e->direction == 0 || e->direction == 1))
            painter->drawPixmap(rect.left() + 2, rect.top() + 1, ListImages::image(e->direction));
    }
}

} // namespace kt
