/*
 * Drives the tree grid's header by turning mouse input into calls on TGridExt and by painting each
 * section from its TKColumn. A press records where it started, and whether it fell on a section
 * border, which means a resize. Moving past the drag distance tries BeginColumnDrag, then feeds
 * DragMove. The release either ends the drag, or counts as a sort click when it falls on the
 * pressed column at the same X. The right button pops up a menu built from HeaderMenuItems.
 * Exceptions thrown by the sort or the drop come back out as the failed signal.
 */
#include "treegrid/GridHeader.h"

#include "treegrid/GridDelegate.h"
#include "treegrid/TGridExt.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace kt {

GridHeader::GridHeader(TGridExt* grid, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
    , m_grid(grid)
{
    // Qt's own clicking and section moving are off, so sorting and reordering happen only through
    // the grid's rules; width resizing stays interactive.
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setMinimumSectionSize(1);
    setStretchLastSection(false);
    setColors(GridColors());
    // Any headerChanged from the grid repaints the whole header.
    connect(grid, &TGridExt::headerChanged, viewport(), qOverload<>(&QWidget::update));
}

void GridHeader::setColors(const GridColors& colors)
{
    m_background = colors.header;
    m_text = colors.text;
    viewport()->update();
}

QMenu* GridHeader::BuildHeaderMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    for (const HeaderMenuItem& item : m_grid->HeaderMenuItems()) {
        QAction* action = menu->addAction(item.Caption);
        action->setCheckable(true);
        action->setChecked(item.Checked);
        action->setEnabled(item.Enabled);
        action->setData(item.Number);
        const int number = item.Number;
        // Each action remembers its column number; a toggle made while the grid is Busy is
        // ignored.
        connect(action, &QAction::triggered, this, [this, number](bool checked) {
            if (!m_grid->Busy)
                m_grid->HeaderMenuClick(number, checked);
        });
    }
    return menu;
}

void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    const TKColumn* column = m_grid->ColumnAt(logicalIndex);
    if (!column)
        return;
    painter->save();
    painter->fillRect(rect, m_background);
    painter->setPen(m_background.darker(115));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    // The drop target (state 0) and the pressed column are lit, except while NoDrop is set.
    if (!m_grid->NoDrop && (column->State == 0 || column->Pressed))
        painter->fillRect(rect.adjusted(1, 2, 0, -1), QColor(kDragHeaderColor));

    QRect text = rect;
    const QList<QPixmap>& images = m_grid->SortImages ? *m_grid->SortImages : DefaultSortImages();
    // SortOrder 2 draws no mark. A grid-supplied image list shorter than the order also leaves the
    // mark out rather than indexing past its end.
    if (column->SortOrder < 2 && column->SortOrder < images.size()) {
        const QPixmap& mark = images[column->SortOrder];
        const int x = rect.left() + 5;
        painter->drawPixmap(x, rect.top() + (rect.height() - mark.height()) / 2, mark);
        // The caption then starts 2 pixels right of the mark.
        text.setLeft(x + mark.width() + 2);
    }
    painter->setPen(m_text);
    int alignment = Qt::AlignLeft;
    // TitleAlignment 1 means right and 2 means centre; any other value aligns left.
    if (column->TitleAlignment == 1)
        alignment = Qt::AlignRight;
    else if (column->TitleAlignment == 2)
        alignment = Qt::AlignHCenter;
    const QString caption = painter->fontMetrics().elidedText(column->Caption, Qt::ElideRight, text.width());
    painter->drawText(text, alignment | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    painter->restore();
}

bool GridHeader::onBorder(int x) const
{
    const int margin = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    const int at = logicalIndexAt(x);
    // X lies on a border when the section under it changes within the style's grip margin on
    // either side.
    return at != logicalIndexAt(x - margin) || at != logicalIndexAt(x + margin);
}

int GridHeader::positionAt(int x) const
{
    const int at = logicalIndexAt(x);
    // Right of the last column lies the filler.
    return at < 0 ? m_grid->ColCount() - 1 : at;
}

void GridHeader::mousePressEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    DownX = x;
    m_dragTried = false;
    m_resizing = false;
    if (event->button() == Qt::LeftButton) {
        // A press on a border is a resize, so HeaderDownCol becomes -1. Later moves and the
        // release then neither drag nor sort.
        m_resizing = onBorder(x);
        HeaderDownCol = m_resizing ? -1 : logicalIndexAt(x);
        m_pressX = x;
    }
    QHeaderView::mousePressEvent(event);
}

void GridHeader::mouseMoveEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    if ((event->buttons() & Qt::LeftButton) && !m_resizing && HeaderDownCol >= 0) {
        // The drag is tried only once per press. If the grid refuses it, Dragging stays false, and
        // later moves are still kept from Qt's default handling.
        if (!m_dragTried && std::abs(x - m_pressX) >= QApplication::startDragDistance()) {
            m_dragTried = true;
            m_grid->BeginColumnDrag(HeaderDownCol);
        }
        if (m_grid->Dragging)
            m_grid->DragMove(positionAt(x));
        return;
    }
    QHeaderView::mouseMoveEvent(event);
}

void GridHeader::mouseReleaseEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    // A fresh menu is built on every right release and deletes itself when it closes.
    if (event->button() == Qt::RightButton) {
        QHeaderView::mouseReleaseEvent(event);
        if (m_menuEnabled) {
            QMenu* menu = BuildHeaderMenu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(event->globalPosition().toPoint());
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QHeaderView::mouseReleaseEvent(event);
        return;
    }
    if (m_resizing) {
        m_resizing = false;
        QHeaderView::mouseReleaseEvent(event);
        return;
    }
    // The sort and the drop may reload the grid; a thrown error is emitted as failed, and the base
    // release still runs after it.
    try {
        if (m_dragTried) {
            m_dragTried = false;
            if (m_grid->Dragging)
                m_grid->EndColumnDrag(HeaderDownCol, positionAt(x));
        } else {
            const int p = logicalIndexAt(x);
            const TKColumn* column = m_grid->ColumnAt(p);
            // A column fixed now, or whose saved state is fixed, never sorts. The release must
            // land at exactly the pressed X; on a different column it clears SuppressMove instead
            // of sorting.
            if (column && column->State != 2 && column->SavedState != 2 && x == DownX) {
                HeaderUpCol = p;
                if (p == HeaderDownCol)
                    m_grid->SortClick(p, event->modifiers() & Qt::ControlModifier);
                else
                    m_grid->SuppressMove = false;
            }
        }
    } catch (const std::exception& e) {
        emit failed(QString::fromUtf8(e.what()));
    }
    QHeaderView::mouseReleaseEvent(event);
}

void GridHeader::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double-click drops any drag state and the pressed column, so moves before the next press
    // start no drag.
    m_grid->ResetDragState();
    HeaderDownCol = -1;
    QHeaderView::mouseDoubleClickEvent(event);
}

} // namespace kt
