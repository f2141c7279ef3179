#include "editors/frame/EditorCombo.h"

#include <QAbstractItemView>
#include <QScrollBar>

namespace kt {

TEditorCombo::TEditorCombo(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(false);
    setMaxVisibleItems(kDropDownRows);
}

void TEditorCombo::showPopup()
{
    emit dropDown();
    // A list narrower than its longest item opens as wide as that item (with
    // room for its scroll bar), so that no item is cut short.
    QAbstractItemView* list = view();
    const int scrollBar = count() > maxVisibleItems() ? list->verticalScrollBar()->sizeHint().width() : 0;
    list->setMinimumWidth(list->sizeHintForColumn(modelColumn()) + scrollBar + 2 * list->frameWidth() + 4);
    QComboBox::showPopup();
}

void TEditorCombo::hidePopup()
{
    QComboBox::hidePopup();
    emit closeUp();
}

} // namespace kt
