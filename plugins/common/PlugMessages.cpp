#include "plugins/common/PlugMessages.h"

#include "core/widgets/MessageText.h"
#include "core/widgets/ModalRunner.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <utility>

namespace kt::plug {

namespace {

PlugMessageHandler& Handler()
{
    static PlugMessageHandler handler;
    return handler;
}

constexpr int kClientWidth = 268;
constexpr int kClientHeight = 106;
constexpr int kTextLeft = 8;
constexpr int kTextTop = 24;
constexpr int kButtonsTop = 80;
constexpr int kButtonHeight = 25;

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int left)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, kButtonsTop, 75, kButtonHeight);
    button->setAutoDefault(false);
    button->hide();
    return button;
}

void CentreOnDesktop(QWidget& window)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

int ShowMessageWindow(QWidget* owner, const QString& caption, const QString& text, bool confirmation)
{
    TFrmMes window(owner);
    if (!caption.isEmpty())
        window.setWindowTitle(caption);
    // A window closed without a button press counts as Cancel.
    window.Answer = 0;
    if (confirmation) {
        window.BtnOk->show();
        window.BtnNo->show();
    } else {
        window.BtnBtn->show();
    }
    window.SetText(text);
    ShowModal(window);
    return window.Answer;
}

} // namespace

TFrmMes::TFrmMes(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmMes"));
    setWindowTitle(QStringLiteral("Ошибка"));
    LbText = new QLabel(this);
    LbText->setObjectName(QStringLiteral("LbText"));
    LbText->setWordWrap(true);
    LbText->setTextFormat(Qt::PlainText);
    BtnOk = MakeButton(this, "BtnOk", QStringLiteral("Ok"), 8);
    BtnBtn = MakeButton(this, "BtnBtn", QStringLiteral("Ок"), 114);
    BtnNo = MakeButton(this, "BtnNo", QStringLiteral("Отмена"), 184);
    connect(BtnOk, &QPushButton::clicked, this, [this] {
        Answer = 1;
        accept();
    });
    connect(BtnBtn, &QPushButton::clicked, this, [this] { accept(); });
    connect(BtnNo, &QPushButton::clicked, this, [this] {
        Answer = 0;
        reject();
    });
    SetText(QString());
}

void TFrmMes::SetText(const QString& text)
{
    // The texts carry "\r\n" line breaks; a label breaks at "\n" alone.
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Held within the screen as the program's message box is: a word longer
    // than the line breaks, and a text taller than two thirds of the
    // screen scrolls, the window then wider by the scroll bar.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int maxTextHeight = screen ? screen->availableGeometry().height() * 2 / 3 : 512;
    const int lineWidth = kClientWidth - 2 * kTextLeft;
    LbText->ensurePolished();
    MessageTextLayout layout = LayOutMessageText(shown, LbText->fontMetrics(), lineWidth, maxTextHeight, *style());
    // The text takes the whole line however short it is, its scroll bar at
    // the window's right.
    const int rest = std::max(0, lineWidth - layout.size.width());
    layout.size.rwidth() += rest;
    layout.area.rwidth() += rest;
    PlaceMessageText(LbText, this, layout, QPoint(kTextLeft, kTextTop));
    const int clientWidth = std::max(kClientWidth, layout.area.width() + 2 * kTextLeft);
    const int buttonsTop = std::max(kButtonsTop, kTextTop + layout.area.height() + 12);
    // "Ok" at the left, "Ок" in the middle, "Отмена" at the right, each as
    // wide as the look in force makes it.
    for (QPushButton* button : {BtnOk, BtnBtn, BtnNo}) {
        button->ensurePolished();
        button->resize(std::max(75, button->sizeHint().width()), kButtonHeight);
    }
    BtnOk->move(8, buttonsTop);
    BtnBtn->move((clientWidth - BtnBtn->width()) / 2, buttonsTop);
    BtnNo->move(clientWidth - 8 - BtnNo->width(), buttonsTop);
    setFixedSize(clientWidth, std::max(kClientHeight, buttonsTop + kButtonHeight + 1));
    CentreOnDesktop(*this);
}

void TFrmMes::done(int result)
{
    BtnOk->hide();
    BtnBtn->hide();
    BtnNo->hide();
    QDialog::done(result);
}

PlugMessageHandler SetPlugMessageHandler(PlugMessageHandler handler)
{
    return std::exchange(Handler(), std::move(handler));
}

void ShowNotice(QWidget* owner, const QString& caption, const QString& text)
{
    if (Handler()) {
        Handler()({PlugMessageKind::Notice, caption, text});
        return;
    }
    ShowMessageWindow(owner, caption, text, false);
}

int AskConfirmation(QWidget* owner, const QString& caption, const QString& text)
{
    if (Handler())
        return Handler()({PlugMessageKind::Confirmation, caption, text}) == 1 ? 1 : 0;
    return ShowMessageWindow(owner, caption, text, true);
}

void ShowStdError(QWidget* owner, const QString& text)
{
    if (Handler()) {
        Handler()({PlugMessageKind::Error, QString(), text});
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ошибка"), QString(), QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("StdError"));
    // It shows the beginning of a long text, as the program's plain box does;
    // the whole text is then in its details, which scroll.
    if (!SetPlainMessageText(box, text))
        box.setDetailedText(text);
    box.exec();
}

} // namespace kt::plug
