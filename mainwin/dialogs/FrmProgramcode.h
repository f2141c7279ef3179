#pragma once
// The program ID window: the logged-in user's program ID in a read-only
// field, with "Copy to clipboard" and "Close".

#include "core/widgets/WindowOpening.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kt {

class TFrmProgramcode : public QDialog {
    Q_OBJECT
public:
    explicit TFrmProgramcode(QWidget* parent = nullptr);

    QLineEdit* fPcode = nullptr;
    QPushButton* CopyBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

    // Puts the program ID into the field (each time the window is shown).
    void FormShow();
    void CopyBtnClick();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    WindowOpening m_opening;
};

// The program ID window of the program (made by the start-up).
extern TFrmProgramcode* FrmProgramcode;

} // namespace kt
