#pragma once
// The connection dialog "Connection setup": proxy server, port, user and
// password, and the check box that switches the proxy on. "Ok" saves and
// closes, "Apply" saves and stays (it shows once something was changed),
// "Cancel" closes without writing; Enter and Esc that reach the dialog act
// as "Ok" and "Cancel".
//
// The proxy password is never shown: its edit is masked and starts empty,
// and saving keeps the stored password unless the user typed in that edit.

#include "core/widgets/WindowOpening.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kt {

class TFrmParam : public QDialog {
public:
    explicit TFrmParam(QWidget* parent = nullptr);

    // What the "Connection setup" command does before showing the dialog:
    // the check box is checked when [CONNECT] ProxyServer reads non-empty
    // through the shared reader (a missing key reads as its own name), the
    // edits get the stored server, port and user, "Apply" is hidden and the
    // dialog counts as unchanged.
    void FillFromSettings();

    // Writes the four [CONNECT] keys: the edits' values when the check box
    // is checked and both server and port are given, else four empty
    // values (no proxy). A settings file that cannot be written is reported.
    // True when written.
    bool SaveSettings();

    bool Changed() const { return m_changed; }

    QLineEdit* BProxyServer = nullptr;
    QLineEdit* BProxyPort = nullptr;
    QLineEdit* BProxyUsername = nullptr;
    QLineEdit* BProxyPassword = nullptr;
    QCheckBox* BLan = nullptr;
    QPushButton* BApply = nullptr;
    QPushButton* BOk = nullptr;
    QPushButton* BCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void reject() override;

private:
    void MarkChanged();

    bool m_changed = false;
    bool m_passwordTyped = false;

    WindowOpening m_opening;
};

} // namespace kt
