#pragma once
// The editors' choice list: a combo box that tells when its drop-down list
// opens and closes (the price hint hides while the currency list is open and
// comes back when it closes, and goes when another list opens). Its list
// shows eight rows and scrolls, and is never narrower than its longest item.

#include <QComboBox>

namespace kt {

class TEditorCombo : public QComboBox {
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
