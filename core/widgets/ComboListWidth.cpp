/*
 * Sets the drop-down view's minimum width to its widest item plus frames and 4 pixels, plus the
 * scroll bar when items exceed maxVisibleItems.
 */
#include "core/widgets/ComboListWidth.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollBar>

namespace kt {

void FitListToItems(QComboBox* combo)
{
    QAbstractItemView* list = combo->view();
    const int scrollBar = combo->count() > combo->maxVisibleItems() ? list->verticalScrollBar()->sizeHint().width() : 0;
    list->setMinimumWidth(list->sizeHintForColumn(combo->modelColumn()) + scrollBar + 2 * list->frameWidth() + 4);
}

} // namespace kt
