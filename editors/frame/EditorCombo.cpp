#include "editors/frame/EditorCombo.h"

#include "core/widgets/ComboListWidth.h"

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
    FitListToItems(this);   // its items change with the form's state
    QComboBox::showPopup();
}

void TEditorCombo::hidePopup()
{
    QComboBox::hidePopup();
    emit closeUp();
}

} // namespace kt
