#include "editors/frame/EditorCombo.h"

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
    QComboBox::showPopup();
}

void TEditorCombo::hidePopup()
{
    QComboBox::hidePopup();
    emit closeUp();
}

} // namespace kt
