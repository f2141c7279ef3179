/*
 * Builds and runs the program's skinned message box. SkinMessageDlg copies the installed handler
 * and dialog implementation under a mutex, then answers through the handler, else the
 * implementation, else ShowDialog, which builds a TMessageForm with CreateSkinMessageDialog and
 * runs exec(). The form's size follows from letter units of the message font, the laid-out text,
 * the icon and a row of equal-width buttons picked by bit from the button set; caption widths are
 * measured once and cached. Without a QApplication, messages go to stderr with a default answer.
 */
#include "core/widgets/SkinMessageDlg.h"

#include "core/text/Translate.h"
#include "core/widgets/ApplicationTitle.h"
#include "core/widgets/MessageText.h"
#include "core/widgets/ModalRunner.h"
#include "platform/Skin.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <array>
#include <cstdio>

namespace kt {
namespace {

// Guards g_handler and g_impl; readers copy them out and call them after releasing the lock, so a
// handler that itself replaces the handler does not wait on the same mutex.
QMutex g_lock;
MessageHandler g_handler;
MessageDialogImpl g_impl;

// name becomes the button's object name, caption its translated text, result the modal result its
// click returns.
struct ButtonDef {
    const char* name;
    const char* caption;
    int result;
};
// In index order: bit i of the button set requests button i.
constexpr std::array<ButtonDef, 11> kButtons{{
    {"Yes", "&Yes", mrYes},
    {"No", "&No", mrNo},
    {"OK", "OK", mrOk},
    {"Cancel", "Cancel", mrCancel},
    {"Abort", "&Abort", mrAbort},
    {"Retry", "&Retry", mrRetry},
    {"Ignore", "&Ignore", mrIgnore},
    {"All", "&All", mrAll},
    {"NoToAll", "N&o to All", mrNoToAll},
    {"YesToAll", "Yes to &All", mrYesToAll},
    {"Help", "&Help", mrNone},
}};
// Indices into kButtons that choose the default button and the Esc button, and Help, whose button
// gets no click handler.
enum { kYes = 0, kNo = 1, kOK = 2, kCancel = 3, kRetry = 5, kHelp = 10 };

// The measured caption width + 8 of each button, kept for the whole run.
std::array<int, 11> g_captionWidths{};

// number * numerator / denominator rounded half away from zero, with the product in 64 bits;
// MulDiv(8, 7, 4) = (56 + 2) / 4 = 14, MulDiv(10, 7, 4) = (70 + 2) / 4 = 18.
int MulDiv(int number, int numerator, int denominator)
{
    const long long p = static_cast<long long>(number) * numerator;
    return static_cast<int>((p + (p >= 0 ? denominator / 2 : -denominator / 2)) / denominator);
}

QString KindCaption(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning: return Tr("Warning");
    case MsgDlgType::Error: return Tr("Error");
    case MsgDlgType::Information: return Tr("Information");
    case MsgDlgType::Confirmation: return Tr("Confirm");
    case MsgDlgType::Custom: break;
    }
    return ApplicationTitle();
}

// Custom gets no icon: false is returned and *icon is left unchanged.
bool KindIcon(MsgDlgType type, QStyle::StandardPixmap* icon)
{
    switch (type) {
    case MsgDlgType::Warning: *icon = QStyle::SP_MessageBoxWarning; return true;
    case MsgDlgType::Error: *icon = QStyle::SP_MessageBoxCritical; return true;
    case MsgDlgType::Information: *icon = QStyle::SP_MessageBoxInformation; return true;
    case MsgDlgType::Confirmation: *icon = QStyle::SP_MessageBoxQuestion; return true;
    case MsgDlgType::Custom: break;
    }
    return false;
}

// Holds what Ctrl+C and Esc need: the message label, the text as given, the buttons in the order
// made and the one Esc clicks.
class TMessageForm : public QDialog {
public:
    TMessageForm()
    {
        setObjectName(QStringLiteral("TMessageForm"));
        // Not sizeable, no border icons: the skin draws the frame.
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        // The caller owns the form; ShowDialog deletes it through unique_ptr once exec() has
        // returned.
        setAttribute(Qt::WA_DeleteOnClose, false);
    }

    QLabel* Message = nullptr;
    QString messageText;   // as given (the label's may hold breaks of its own)
    // Stays null when the button chosen for Esc was not requested: mbYes alone picks kOK, which is
    // never made.
    QPushButton* cancelButton = nullptr;
    std::vector<QPushButton*> buttons;

    // Title, text and button line, each framed by lines of 27 dashes with CRLF; each caption is
    // followed by three spaces and every '&' is removed, so "N&o to All" reads "No to All".
    QString dialogText() const
    {
        const QString divider = QString(27, QLatin1Char('-')) + QStringLiteral("\r\n");
        QString buttonLine;
        for (const QPushButton* b : buttons)
            buttonLine += b->text() + QStringLiteral("   ");
        buttonLine.remove(QLatin1Char('&'));
        return divider + windowTitle() + QStringLiteral("\r\n") + divider + messageText
               + QStringLiteral("\r\n") + divider + buttonLine + QStringLiteral("\r\n") + divider;
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // Only Ctrl with no other modifier; the key is used up here and never reaches QDialog.
        if (e->key() == Qt::Key_C && e->modifiers() == Qt::ControlModifier) {
            QApplication::beep();
            if (QClipboard* clipboard = QGuiApplication::clipboard())
                clipboard->setText(dialogText());
            return;
        }
        if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
            // Esc answers as the cancel button does; without one it does nothing.
            if (cancelButton)
                cancelButton->click();
            return;
        }
        // Other keys go to QDialog, which presses the default button on Enter.
        QDialog::keyPressEvent(e);
    }

    // QDialog's close of the window goes through reject(), so such a close answers mrCancel rather
    // than Rejected, which equals mrNone.
    void reject() override
    {
        // Closing the window by other means than a button.
        done(mrCancel);
    }
};

// Centres the widget's own rectangle, its frame not counted.
void CentreOnScreen(QWidget* w, const QRect& screen)
{
    w->move(screen.left() + screen.width() / 2 - w->width() / 2, screen.top() + screen.height() / 2 - w->height() / 2);
}

// Without a QApplication no widget can be made: the text is printed and the answer is OK if
// requested, else Yes if requested, else Cancel.
int ShowDialog(const MessageRecord& m, const SkinData* skin)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n", m.text.toUtf8().constData());
        if (m.buttons & mbOK) return mrOk;
        if (m.buttons & mbYes) return mrYes;
        return mrCancel;
    }
    // Deleted on return, since the form does not delete itself on close.
    std::unique_ptr<QDialog> dialog(CreateSkinMessageDialog(m.text, m.type, m.buttons, skin));
    return dialog->exec();
}

} // namespace

QDialog* CreateSkinMessageDialog(const QString& text, MsgDlgType type, MsgDlgButtons buttons, const SkinData*)
{
    auto* form = new TMessageForm;
    // The layout is measured in the program's message font; the label and
    // the buttons are then drawn in their own fixed fonts.
    form->setFont(QApplication::font("QMessageBox"));
    const QFontMetrics fm(form->font());
    // Without a primary screen a 1024x768 area is used for centring and for the text's wrapping
    // limits.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                          : QRect(0, 0, 1024, 768);

    auto* panel = new QWidget(form);
    panel->setObjectName(QStringLiteral("Panel"));
    panel->setAutoFillBackground(true);
    SetSkinElement(panel, QStringLiteral("panel"));

    // Letter size: the average width of the 52 letters and the line height.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The average letter width, rounded down: a total advance of 364 pixels gives 7.
    const int unitX = fm.horizontalAdvance(letters) / 52;
    const int unitY = fm.height();

    // Margins and spacings are quarters of unitX and eighths of unitY: with unitX 7 and unitY 16,
    // hMargin 14, vMargin 16, hSpacing 18, vSpacing 20.
    const int hMargin = MulDiv(8, unitX, 4);
    const int vMargin = MulDiv(8, unitY, 8);
    const int hSpacing = MulDiv(10, unitX, 4);
    const int vSpacing = MulDiv(10, unitY, 8);
    // All buttons share one width: at least 50 quarter-units (88 with unitX 7), widened to the
    // widest requested caption.
    int buttonWidth = MulDiv(50, unitX, 4);
    int count = 0;
    for (int i = 0; i < int(kButtons.size()); ++i) {
        // Bit i of buttons stands for kButtons[i]; bits above 10 are not read.
        if (!(buttons & (1u << i)))
            continue;
        ++count;
        // Zero marks a caption not measured yet; it is measured once, mnemonic shown, plus 8
        // pixels, and the width is kept for every later box.
        if (g_captionWidths[i] == 0) {
            const QString caption = Tr(kButtons[i].caption);
            g_captionWidths[i] = fm.boundingRect(QRect(), Qt::AlignLeft | Qt::TextSingleLine | Qt::TextShowMnemonic,
                                                 caption).width() + 8;
        }
        buttonWidth = std::max(buttonWidth, g_captionWidths[i]);
    }
    // With unitY 16 buttons are 28 high; with unitX 7 they stand 7 apart.
    const int buttonHeight = MulDiv(14, unitY, 8);
    const int buttonSpacing = MulDiv(4, unitX, 4);

    // The text wraps at half the screen width (a word longer than that where
    // it must); tabs are expanded. Taller than two thirds of the screen, it
    // scrolls.
    const MessageTextLayout textLayout = LayOutMessageText(text, fm, screen.width() / 2, screen.height() * 2 / 3,
                                                           *form->style());
    const int textWidth = textLayout.area.width();
    const int textHeight = textLayout.area.height();
    QStyle::StandardPixmap iconKind = QStyle::SP_MessageBoxInformation;
    const bool hasIcon = KindIcon(type, &iconKind);
    int blockWidth = textWidth;
    int blockHeight = textHeight;
    if (hasIcon) {
        // An icon adds a 32-pixel column plus hSpacing before the text and makes the block at
        // least 32 high.
        blockWidth += 32 + hSpacing;
        blockHeight = std::max(blockHeight, 32);
    }
    // Three buttons 88 wide with spacing 7 make a row of 3 * 88 + 2 * 7 = 278; no buttons make a
    // row of 0.
    const int rowWidth = count > 0 ? buttonWidth * count + buttonSpacing * (count - 1) : 0;
    // The client is at least 200 wide: a block of 250 and that row of 278 with hMargin 14 give
    // max(200, 278 + 28) = 306.
    const int clientWidth = std::max(200, std::max(blockWidth, rowWidth) + 2 * hMargin);
    const int clientHeight = blockHeight + buttonHeight + vSpacing + 2 * vMargin;
    form->setFixedSize(clientWidth, clientHeight);
    panel->setGeometry(0, 0, clientWidth, clientHeight);
    CentreOnScreen(form, screen);

    form->setWindowTitle(KindCaption(type));

    if (hasIcon) {
        auto* image = new QLabel(panel);
        image->setObjectName(QStringLiteral("Image"));
        image->setPixmap(form->style()->standardIcon(iconKind).pixmap(32, 32));
        image->setGeometry(hMargin, vMargin, 32, 32);
    }

    auto* label = new QLabel(panel);
    label->setObjectName(QStringLiteral("Message"));
    SetSkinElement(label, QStringLiteral("kt_stdlabel"));
    label->setFont(PixelFont(11));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    // blockWidth - textWidth is 32 + hSpacing with an icon and 0 without, so the text starts after
    // the icon column; right to left mirrors that within the client width.
    int left = blockWidth - textWidth + hMargin;
    if (label->layoutDirection() == Qt::RightToLeft)
        left = clientWidth - left - textWidth;
    PlaceMessageText(label, panel, textLayout, QPoint(left, vMargin));
    form->Message = label;
    form->messageText = text;

    // When the chosen default is not among the requested buttons, none is default and the first
    // button made takes the focus.
    int defaultIndex = (buttons & mbOK) ? kOK : (buttons & mbYes) ? kYes : kRetry;
    int cancelIndex = (buttons & mbCancel) ? kCancel : (buttons & mbNo) ? kNo : kOK;
    // A font of 11 points at the screen's resolution (15 pixels at 96 dpi).
    const int buttonPixels = MulDiv(11, form->logicalDpiY(), 72);
    // Centres the button row in the client width.
    int x = (clientWidth - rowWidth) / 2;
    QPushButton* focus = nullptr;
    for (int i = 0; i < int(kButtons.size()); ++i) {
        if (!(buttons & (1u << i)))
            continue;
        auto* button = new QPushButton(Tr(kButtons[i].caption), panel);
        button->setObjectName(QLatin1String(kButtons[i].name));
        SetSkinElement(button, QStringLiteral("kt_simple_button"));
        button->setFont(PixelFont(buttonPixels));
        button->setCursor(Qt::PointingHandCursor);
        // Buttons sit one vSpacing below the text block, inside the top margin.
        button->setGeometry(x, blockHeight + vMargin + vSpacing, buttonWidth, buttonHeight);
        const int result = kButtons[i].result;
        if (i == kHelp) {
            // There is no help to show: the button leaves the dialog open.
        } else {
            // done() ends exec() with the button's ModalResult, which ShowDialog returns.
            QObject::connect(button, &QPushButton::clicked, form, [form, result] { form->done(result); });
        }
        if (i == defaultIndex) {
            button->setDefault(true);
            focus = button;
        }
        if (i == cancelIndex)
            form->cancelButton = button;
        if (!focus && form->buttons.empty())
            focus = button;
        form->buttons.push_back(button);
        x += buttonWidth + buttonSpacing;
    }
    if (focus)
        focus->setFocus();
    // Returned unshown and without a parent.
    return form;
}

// Empty for null and for any dialog not made by CreateSkinMessageDialog.
QString MessageDialogText(const QDialog* dialog)
{
    if (const auto* form = dynamic_cast<const TMessageForm*>(dialog))
        return form->dialogText();
    return QString();
}

int SkinMessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, int, const SkinData* skin)
{
    MessageHandler handler;
    MessageDialogImpl impl;
    {
        QMutexLocker guard(&g_lock);
        handler = g_handler;
        impl = g_impl;
    }
    const MessageRecord record{text, type, buttons};
    // The box's run, from its showing to the return of its answer, is one
    // of the program's modal runs (also when a handler answers it).
    const ModalRunScope run;
    // A handler comes before the implementation, and the implementation before the built-in
    // dialog.
    if (handler)
        return handler(record);
    return impl ? impl(record, skin) : ShowDialog(record, skin);
}

// Reaches the handler as an OK-only record and ignores its answer; otherwise shows a standard
// QMessageBox, not the skinned form.
void PlainMessage(const QString& text, MsgDlgType type)
{
    MessageHandler handler;
    {
        QMutexLocker guard(&g_lock);
        handler = g_handler;
    }
    const ModalRunScope run;
    if (handler) {
        handler(MessageRecord{text, type, mbOK});
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        return;
    }
    QMessageBox box;
    box.setWindowTitle(ApplicationTitle());
    // Its notices are a few lines; a text of more (a path or a message of
    // somebody else's) is shown in part, a long word broken, so that the box
    // fits the screen.
    SetPlainMessageText(box, text);
    // Confirmation and Custom both show the information icon.
    box.setIcon(type == MsgDlgType::Warning ? QMessageBox::Warning
                : type == MsgDlgType::Error ? QMessageBox::Critical
                                            : QMessageBox::Information);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

// Swaps under the lock and returns the handler replaced, so a caller can put it back.
MessageHandler SetMessageHandler(MessageHandler handler)
{
    QMutexLocker guard(&g_lock);
    std::swap(g_handler, handler);
    return handler;
}

// The implementation replaced is dropped, not returned.
void SetMessageDialogImpl(MessageDialogImpl impl)
{
    QMutexLocker guard(&g_lock);
    g_impl = std::move(impl);
}

} // namespace kt
