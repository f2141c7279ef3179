#pragma once
// The program's message box: one call with the text, the dialog kind, the
// buttons, a help context (no effect) and the skin, returning the modal
// result of the button pressed. Every message of the program goes through
// it. Tests install a handler that answers without a modal loop.

#include <QString>

#include <functional>

class QDialog;

namespace kt {

class SkinData;

enum class MsgDlgType { Warning = 0, Error = 1, Information = 2, Confirmation = 3, Custom = 4 };

enum MsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10,
};
using MsgDlgButtons = unsigned;
inline constexpr MsgDlgButtons mbYesNo = mbYes | mbNo;
inline constexpr MsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
inline constexpr MsgDlgButtons mbOKCancel = mbOK | mbCancel;

enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

struct MessageRecord {
    QString text;
    MsgDlgType type;
    MsgDlgButtons buttons;
};

int SkinMessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, int helpContext = 0,
                   const SkinData* skin = nullptr);

// The plain message box (a few notices use it instead of the skinned one):
// the text with an OK button.
void PlainMessage(const QString& text, MsgDlgType type = MsgDlgType::Information);

// Builds the skinned dialog without showing it (the caller owns it): the
// icon of the kind, the word-wrapped text, the buttons in index order with
// their modal results, the default button (OK, else Yes, else Retry) and the
// button that answers Esc (Cancel, else No, else OK). Ctrl+C in it copies
// its whole text. Closing it otherwise gives mrCancel.
QDialog* CreateSkinMessageDialog(const QString& text, MsgDlgType type, MsgDlgButtons buttons,
                                 const SkinData* skin = nullptr);
// The text Ctrl+C puts on the clipboard for a dialog made above.
QString MessageDialogText(const QDialog* dialog);

// Replaces how messages are shown; returns the previous handler. An empty
// handler restores the real dialog. Plain messages reach the handler as
// Information with an OK button.
using MessageHandler = std::function<int(const MessageRecord&)>;
MessageHandler SetMessageHandler(MessageHandler handler);

// The dialog itself (used when no handler is installed).
using MessageDialogImpl = std::function<int(const MessageRecord&, const SkinData*)>;
void SetMessageDialogImpl(MessageDialogImpl impl);

} // namespace kt
