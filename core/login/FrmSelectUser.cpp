/*
 * Builds the login dialog: a list of logins, a masked password edit, a hidden management label and
 * the Select and Cancel buttons. SetLogins fills the list before the dialog is run and Choice
 * reads it afterwards. Every way out (either button, Enter, Esc, closing the window) ends in done
 * with SelectResult or CancelResult. Key presses in any child reach handleKey through the event
 * filter first, so the list or the edit cannot swallow Enter or Esc.
 */
#include "core/login/FrmSelectUser.h"

#include "platform/Skin.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kt {

TFrmSelectUser::TFrmSelectUser(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmSelectUser"));
    setWindowTitle(QStringLiteral("Select user"));
    // CustomizeWindowHint with only the title hint leaves the title bar without system buttons;
    // the dialog stays above other windows.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);

    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("Current passport"), this);
    layout->addWidget(caption);

    Login = new QListWidget(this);
    Login->setObjectName(QStringLiteral("Login"));
    Login->setSelectionMode(QAbstractItemView::SingleSelection);
    SetSkinElement(Login, QStringLiteral("kt_listbox2"));
    layout->addWidget(Login, 1);

    auto* passLabel = new QLabel(QStringLiteral("Password:"), this);
    layout->addWidget(passLabel);
    Pass = new QLineEdit(this);
    Pass->setObjectName(QStringLiteral("Pass"));
    Pass->setEchoMode(QLineEdit::Password);
    SetSkinElement(Pass, QStringLiteral("kt_edit"));
    layout->addWidget(Pass);

    spSkinStdLabel1 = new QLabel(QStringLiteral("Passport management"), this);
    spSkinStdLabel1->setObjectName(QStringLiteral("spSkinStdLabel1"));
    spSkinStdLabel1->setCursor(Qt::PointingHandCursor);
    spSkinStdLabel1->setEnabled(false);
    spSkinStdLabel1->setVisible(false);
    layout->addWidget(spSkinStdLabel1);

    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    bsSkinButton1 = new QPushButton(QStringLiteral("Select"), this);
    bsSkinButton1->setObjectName(QStringLiteral("bsSkinButton1"));
    bsSkinButton2 = new QPushButton(QStringLiteral("Cancel"), this);
    bsSkinButton2->setObjectName(QStringLiteral("bsSkinButton2"));
    for (QPushButton* b : {bsSkinButton1, bsSkinButton2}) {
        // No button is an auto-default, so a focused button does not take Enter before handleKey
        // does.
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        bar->addWidget(b);
    }
    layout->addLayout(bar);

    connect(bsSkinButton1, &QPushButton::clicked, this, [this] { done(SelectResult); });
    connect(bsSkinButton2, &QPushButton::clicked, this, [this] { done(CancelResult); });

    // The dialog sees every key first.
    for (QWidget* w : {static_cast<QWidget*>(Login), static_cast<QWidget*>(Pass),
                       static_cast<QWidget*>(bsSkinButton1), static_cast<QWidget*>(bsSkinButton2)})
        w->installEventFilter(this);

    resize(260, 300);
    // Fixes the 260x300 size set just above, so the user cannot resize the dialog.
    setFixedSize(size());
}

void TFrmSelectUser::SetLogins(const QStringList& logins)
{
    Login->clear();
    Login->addItems(logins);
    // An empty list leaves no current row, so Choice then gives index -1.
    if (Login->count() > 0)
        Login->setCurrentRow(0);
    Pass->clear();
}

LoginChoice TFrmSelectUser::Choice() const
{
    LoginChoice c;
    c.index = Login->currentRow();
    // A current row whose item is not selected counts as no choice: index -1 and an empty login,
    // which Login treats as naming no user.
    if (c.index >= 0 && Login->currentItem() && Login->currentItem()->isSelected())
        c.login = Login->currentItem()->text();
    else
        c.index = -1;
    // The password is returned even when no entry is chosen.
    c.password = Pass->text();
    return c;
}

bool TFrmSelectUser::handleKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        done(SelectResult);
        return true;
    case Qt::Key_Escape:
        done(CancelResult);
        return true;
    default:
        return false;
    }
}

bool TFrmSelectUser::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true consumes the key, so the watched child never sees Enter or Esc.
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TFrmSelectUser::keyPressEvent(QKeyEvent* event)
{
    // Keys sent to the dialog itself take the same route; any other key goes to QDialog's own
    // handling.
    if (!handleKey(event->key()))
        QDialog::keyPressEvent(event);
}

void TFrmSelectUser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The focus moves only when m_opening reports this show as an opening.
    if (m_opening.opens(event))
        Pass->setFocus();
}

void TFrmSelectUser::hideEvent(QHideEvent* event)
{
    // m_opening sees the hide before QDialog handles it.
    m_opening.hidden(event);
    QDialog::hideEvent(event);
}

void TFrmSelectUser::reject()
{
    // Esc and closing the window end with CancelResult (2) rather than QDialog's Rejected (0).
    done(CancelResult);
}

} // namespace kt
