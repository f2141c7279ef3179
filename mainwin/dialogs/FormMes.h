#pragma once
// The confirmation window: asks whether an ad is to be marked sold or not
// sold, deleted, or whether the sending of ads is to stop. "Yes" (or Enter)
// gives 1; "No", Esc or closing the window give 7.

#include "core/widgets/WindowOpening.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace kt {

// The question of the next showing (set by TFrmMain::ShowConfirm): the mode
// "seld", "unseld", "delete" or "break" (case ignored) and the ad's number.
extern QString ConfirmMode;
extern QString ConfirmAdNumber;

class TFrmMes : public QDialog {
    Q_OBJECT
public:
    enum Result { Yes = 1, No = 7 };

    explicit TFrmMes(QWidget* parent = nullptr);

    QLabel* WText1 = nullptr;
    QLabel* Wtext2 = nullptr;
    QPushButton* spSkinButton2 = nullptr;   // "Yes"
    QPushButton* spSkinButton1 = nullptr;   // "No"

    // Words the question from ConfirmMode and ConfirmAdNumber (run each time
    // the window is shown); an unknown mode keeps the previous texts.
    void FormActivate();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    WindowOpening m_opening;
};

// The confirmation window of the program (made by the start-up).
extern TFrmMes* FrmMes;

} // namespace kt
