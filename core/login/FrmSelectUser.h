#pragma once
// The login dialog: the users' logins in a list, a password edit, "Select"
// and "Cancel". Enter anywhere in it selects, Esc cancels; the dialog ends
// with SelectResult (1) or CancelResult (2). It opens with the focus in the
// password, so that a user who types at once types the password (in the
// list the keys would choose another user).

#include "core/login/Login.h"
#include "core/widgets/WindowOpening.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kt {

class TFrmSelectUser : public QDialog {
public:
    static constexpr int SelectResult = 1;
    static constexpr int CancelResult = 2;

    explicit TFrmSelectUser(QWidget* parent = nullptr);

    // Lists the logins in this order and selects the first; empties the password.
    void SetLogins(const QStringList& logins);
    // The selected entry (index -1 and no text when none) and the password typed.
    LoginChoice Choice() const;

    QListWidget* Login = nullptr;
    QLineEdit* Pass = nullptr;
    QPushButton* bsSkinButton1 = nullptr;   // "Select"
    QPushButton* bsSkinButton2 = nullptr;   // "Cancel"
    // "Passport management": it would open user management before anybody
    // has logged in, so it stays hidden and disabled and does nothing.
    QLabel* spSkinStdLabel1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void reject() override;

private:
    bool handleKey(int key);

    WindowOpening m_opening;
};

} // namespace kt
