/*
 * Builds a fixed-size dialog that asks for a name and a password. It ends with AddResult only when
 * Add, Return or Enter is used with a non-empty name. Close, Escape, closing the window and an
 * empty name all end it with CloseResult. Keys reach handleKey in two ways: through keyPressEvent,
 * and through an event filter on both edits and both buttons, which lets handleKey act before
 * those widgets see the key.
 */
#include "core/login/FrmNewUser.h"

#include "platform/Skin.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kt {

TFrmNewUser::TFrmNewUser(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmNewUser"));
    // The window shows a title bar without the usual close, minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("Для того, что бы войти в программу и в дальнейшем быть её "
                                            "администратором, укажите свое имя и пароль."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Name:"), this), 0, 0);
    edLogin = new QLineEdit(this);
    edLogin->setObjectName(QStringLiteral("edLogin"));
    // Names are limited to 25 characters.
    edLogin->setMaxLength(25);
    SetSkinElement(edLogin, QStringLiteral("kt_edit"));
    grid->addWidget(edLogin, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Password:"), this), 1, 0);
    edPass = new QLineEdit(this);
    edPass->setObjectName(QStringLiteral("edPass"));
    edPass->setEchoMode(QLineEdit::Password);
    SetSkinElement(edPass, QStringLiteral("kt_edit"));
    grid->addWidget(edPass, 1, 1);
    layout->addLayout(grid);

    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    bsSkinButton1 = new QPushButton(QStringLiteral("Add"), this);
    bsSkinButton1->setObjectName(QStringLiteral("bsSkinButton1"));
    bsSkinButton2 = new QPushButton(QStringLiteral("Close"), this);
    bsSkinButton2->setObjectName(QStringLiteral("bsSkinButton2"));
    for (QPushButton* b : {bsSkinButton1, bsSkinButton2}) {
        // No button becomes a default that QDialog would press on Return, so Return is left to
        // handleKey alone.
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    layout->addLayout(bar);

    connect(bsSkinButton1, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(bsSkinButton2, &QPushButton::clicked, this, [this] { done(CloseResult); });
    connect(edLogin, &QLineEdit::textChanged, this, [this] { UpdateAddButton(); });

    for (QWidget* w : {static_cast<QWidget*>(edLogin), static_cast<QWidget*>(edPass),
                       static_cast<QWidget*>(bsSkinButton1), static_cast<QWidget*>(bsSkinButton2)})
        w->installEventFilter(this);

    // Add starts disabled while the name is empty.
    UpdateAddButton();
    resize(320, 170);
    // The size is fixed at the size just set, so the dialog cannot be resized.
    setFixedSize(size());
}

void TFrmNewUser::AddClick()
{
    // Return reaches this method even while Add is disabled, so an empty name is checked again
    // here and ends as Close.
    done(edLogin->text().isEmpty() ? CloseResult : AddResult);
}

void TFrmNewUser::UpdateAddButton()
{
    bsSkinButton1->setEnabled(!edLogin->text().isEmpty());
}

bool TFrmNewUser::handleKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        AddClick();
        return true;
    case Qt::Key_Escape:
        done(CloseResult);
        return true;
    default:
        return false;
    }
}

bool TFrmNewUser::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true consumes the key, so the watched widget never gets it; any other key goes on
    // as usual.
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TFrmNewUser::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(event->key()))
        QDialog::keyPressEvent(event);
}

void TFrmNewUser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The Add button and the focus are reset only for a show that m_opening reports as an opening.
    if (!m_opening.opens(event))
        return;
    UpdateAddButton();
    edLogin->setFocus();
}

void TFrmNewUser::hideEvent(QHideEvent* event)
{
    // m_opening is told of the hide before the base handler runs.
    m_opening.hidden(event);
    QDialog::hideEvent(event);
}

void TFrmNewUser::reject()
{
    // A window close, or Escape handled by QDialog, ends with CloseResult instead of QDialog's own
    // rejected code.
    done(CloseResult);
}

} // namespace kt
