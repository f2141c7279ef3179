#pragma once
// How a plug-in speaks to the operator: its own small message window
// TFrmMes for notices and confirmations, and the standard error dialog for
// error reports. Tests install a handler that answers without a window.

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

namespace kt::plug {

// The message window: client area 268 by 106 (taller when the text needs
// it; a text taller than two thirds of the screen scrolls, and the window
// widens by the scroll bar), centred on the desktop, caption "Ошибка" unless
// one is given; the text, and the buttons "Ok" (answer 1), "Ок" (answer
// untouched) and "Отмена" (answer 0), all hidden until a caller shows one.
// Closing hides the three again.
class TFrmMes : public QDialog {
public:
    explicit TFrmMes(QWidget* owner = nullptr);

    // Puts the text in and sizes the window to it.
    void SetText(const QString& text);

    QLabel* LbText = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnBtn = nullptr;
    QPushButton* BtnNo = nullptr;
    int Answer = 0;

protected:
    void done(int result) override;
};

enum class PlugMessageKind { Notice, Confirmation, Error };
struct PlugMessage {
    PlugMessageKind kind;
    QString caption;
    QString text;
};
// Answers a message instead of the windows (a confirmation's answer: 1 =
// Ok, anything else = Cancel). Returns the previous handler; an empty one
// restores the windows.
using PlugMessageHandler = std::function<int(const PlugMessage&)>;
PlugMessageHandler SetPlugMessageHandler(PlugMessageHandler handler);

// A notice in a fresh TFrmMes with "Ок". An empty caption keeps "Ошибка".
void ShowNotice(QWidget* owner, const QString& caption, const QString& text);
// A question in a fresh TFrmMes with "Ok" and "Отмена": 1 for Ok, 0 for
// Cancel or a window closed otherwise.
int AskConfirmation(QWidget* owner, const QString& caption, const QString& text);
// The standard error dialog with one OK button. A long text shows its
// beginning, the whole of it in the dialog's details.
void ShowStdError(QWidget* owner, const QString& text);

} // namespace kt::plug
