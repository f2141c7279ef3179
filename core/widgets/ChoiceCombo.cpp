#include "core/widgets/ChoiceCombo.h"

#include "core/widgets/TypedSearch.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QListView>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

namespace kt {

namespace {

// The rows of a long list measured as it opens besides those it shows:
// spread evenly over it, so that the list opens about as wide as its wider
// items (and seldom widens as it scrolls), at the cost of a few rows.
constexpr int kSampleRows = 64;

} // namespace

TChoiceCombo::TChoiceCombo(QWidget* parent)
    : QComboBox(parent)
{
}

void TChoiceCombo::rowsOfOneHeight()
{
    if (auto* list = qobject_cast<QListView*>(view()))
        list->setUniformItemSizes(true);
}

void TChoiceCombo::changeEvent(QEvent* event)
{
    // A new font or style lays the list out again at once: as rows of one
    // height, not item by item.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        rowsOfOneHeight();
    QComboBox::changeEvent(event);
}

int TChoiceCombo::rowWidth(int row) const
{
    QAbstractItemView* list = view();
    return list->sizeHintForIndex(model()->index(row, modelColumn(), rootModelIndex())).width();
}

int TChoiceCombo::listWidthFor(int textWidth) const
{
    QAbstractItemView* list = view();
    const int scrollBar = count() > maxVisibleItems() ? list->verticalScrollBar()->sizeHint().width() : 0;
    const int width = textWidth + scrollBar + 2 * list->frameWidth() + 4;
    // The open list's own frame around it stays on the screen too.
    QWidget* popup = list->parentWidget();
    const int frame = popup ? popup->contentsMargins().left() + popup->contentsMargins().right() : 0;
    const QScreen* shown = screen();
    return shown ? std::min(width, shown->availableGeometry().width() - frame) : width;
}

void TChoiceCombo::showPopup()
{
    rowsOfOneHeight();
    const int rows = count();
    const int visible = std::max(1, maxVisibleItems());
    int widest = 0;
    // The chosen item is scrolled into view as the list opens, among the rows
    // around it; a list without a choice opens at its first rows.
    const int chosen = std::max(0, currentIndex());
    for (int r = std::max(0, chosen - visible + 1); r < std::min(rows, chosen + visible); ++r)
        widest = std::max(widest, rowWidth(r));
    for (int r = 0; r < std::min(rows, visible); ++r)
        widest = std::max(widest, rowWidth(r));
    if (rows > kSampleRows)
        for (int k = 0; k < kSampleRows; ++k)
            widest = std::max(widest, rowWidth(static_cast<int>(static_cast<qint64>(k) * rows / kSampleRows)));
    view()->setMinimumWidth(listWidthFor(widest));
    QComboBox::showPopup();
    if (!m_watchingScroll) {
        connect(view()->verticalScrollBar(), &QScrollBar::valueChanged, this, &TChoiceCombo::fitRowsInView);
        SearchTypedText(view());
        m_watchingScroll = true;
    }
    fitRowsInView();
}

void TChoiceCombo::fitRowsInView()
{
    QAbstractItemView* list = view();
    QWidget* popup = list->parentWidget();
    if (!popup || !popup->isVisible() || !popup->isWindow())
        return;
    const QRect area = list->viewport()->rect();
    int widest = 0;
    QModelIndex index = list->indexAt(QPoint(area.left() + 1, area.top()));
    // The rows in view, at most a list's height of them.
    for (int n = 0; index.isValid() && n <= maxVisibleItems() + 1; ++n) {
        if (list->visualRect(index).top() > area.bottom())
            break;
        widest = std::max(widest, list->sizeHintForIndex(index).width());
        index = index.sibling(index.row() + 1, index.column());
    }
    const int wanted = listWidthFor(widest);
    if (wanted <= list->width())
        return;
    // Wider to the right; moved left where that would leave the screen.
    QRect frame = popup->geometry();
    frame.setWidth(frame.width() + wanted - list->width());
    if (const QScreen* shown = popup->screen()) {
        const QRect screenArea = shown->availableGeometry();
        if (frame.right() > screenArea.right())
            frame.moveRight(screenArea.right());
        if (frame.left() < screenArea.left())
            frame.moveLeft(screenArea.left());
    }
    list->setMinimumWidth(wanted);
    popup->setGeometry(frame);
}

int LastItemNamed(const QComboBox* combo, const QString& text)
{
    QAbstractItemModel* model = combo->model();
    const QModelIndex first = model->index(0, combo->modelColumn(), combo->rootModelIndex());
    if (!first.isValid())
        return -1;
    const QModelIndexList found = model->match(first, Qt::DisplayRole, text, -1, Qt::MatchFixedString);
    return found.isEmpty() ? -1 : found.last().row();
}

} // namespace kt
