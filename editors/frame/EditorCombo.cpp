#include "editors/frame/EditorCombo.h"

namespace kt {

TEditorCombo::TEditorCombo(QWidget* parent)
    : TChoiceCombo(parent)
{
    setEditable(false);
    setMaxVisibleItems(kDropDownRows);
}

void TEditorCombo::showPopup()
{
    emit dropDown();
    TChoiceCombo::showPopup();   // fitted to its items as they are now
}

void TEditorCombo::hidePopup()
{
    QComboBox::hidePopup();
    emit closeUp();
}

} // namespace kt
