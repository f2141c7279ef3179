#pragma once
// The editors' choice list: a combo box that tells when its drop-down list
// opens and closes (the price hint hides while the currency list is open and
// comes back when it closes, and goes when another list opens). Its list
// shows eight rows and scrolls, and is as wide as the items in view need
// (TChoiceCombo: a dictionary of any size opens at once).

#include "core/widgets/ChoiceCombo.h"

namespace kt {

class TEditorCombo : public TChoiceCombo {
    Q_OBJECT
public:
    // The rows an open list shows before it scrolls.
    static constexpr int kDropDownRows = 8;

    explicit TEditorCombo(QWidget* parent = nullptr);

    void showPopup() override;
    void hidePopup() override;

signals:
    void dropDown();
    void closeUp();
};

} // namespace kt
