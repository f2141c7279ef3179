#pragma once
// A dialog for a user name and a password ("Add" / "Close"). "Add" is
// enabled only while the name is not empty; the dialog ends with AddResult
// (1) when a name was given, CloseResult (2) otherwise. Enter anywhere acts
// as "Add", Esc as "Close". The password edit is masked and starts empty.

#include "core/widgets/WindowOpening.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kt {

class TFrmNewUser : public QDialog {
public:
    static constexpr int AddResult = 1;
    static constexpr int CloseResult = 2;

    explicit TFrmNewUser(QWidget* parent = nullptr);

    QLineEdit* edLogin = nullptr;
    QLineEdit* edPass = nullptr;
    QPushButton* bsSkinButton1 = nullptr;   // "Add"
    QPushButton* bsSkinButton2 = nullptr;   // "Close"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void reject() override;

private:
    void AddClick();
    void UpdateAddButton();
    bool handleKey(int key);

    WindowOpening m_opening;
};

} // namespace kt
