/*
 * Builds the proxy setup dialog and moves its values to and from the program settings.
 * FillFromSettings loads server, port and user name, leaves the password empty and hides Apply.
 * Any user edit or checkbox click calls MarkChanged, which shows Apply again. SaveSettings,
 * reached by Apply or Ok, writes the four proxy values through TProxyParam, all of them empty when
 * no proxy is in use; Ok closes only when saving succeeds.
 */
#include "core/net/FrmParam.h"

#include "core/net/ProxyParam.h"
#include "core/settings/Settings.h"
#include "core/widgets/FieldEntry.h"
#include "core/widgets/SkinMessageDlg.h"
#include "platform/Skin.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kt {

namespace {

// Five digits is the port field's room.
constexpr int kPortRoom = 5;   // a port is at most 65535

QLineEdit* MakeEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    SetSkinElement(e, QStringLiteral("kt_edit"));
    return e;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, const QString& hint)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    // No auto-default button, so Enter reaches keyPressEvent and goes to Ok.
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    SetSkinElement(b, QStringLiteral("kt_simple_button"));
    return b;
}

QLabel* MakeLabel(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    SetSkinElement(l, QStringLiteral("kt_stdlabel"));
    return l;
}

} // namespace

TFrmParam::TFrmParam(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmParam"));
    setWindowTitle(QStringLiteral("Connection setup"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* panel = new QWidget(this);
    SetSkinElement(panel, QStringLiteral("panel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);

    auto* grid = new QGridLayout;
    BProxyServer = MakeEdit(panel, "BProxyServer");
    BProxyPort = MakeEdit(panel, "BProxyPort");
    BProxyUsername = MakeEdit(panel, "BProxyUsername");
    BProxyPassword = MakeEdit(panel, "BProxyPassword");
    BProxyPassword->setEchoMode(QLineEdit::Password);
    // Each field is one line whatever way its text comes in, a copied line's
    // end left out; the port takes a number of digits only.
    for (QLineEdit* e : {BProxyServer, BProxyUsername, BProxyPassword})
        FieldEntry::Install(e, {KeyFilter::None, 0, false, true});
    FieldEntry::Install(BProxyPort, {KeyFilter::WholeNumber, kPortRoom});
    grid->addWidget(MakeLabel(panel, QStringLiteral("Proxy")), 0, 0);
    grid->addWidget(BProxyServer, 0, 1);
    grid->addWidget(MakeLabel(panel, QStringLiteral("Port:")), 0, 2);
    grid->addWidget(BProxyPort, 0, 3);
    grid->addWidget(MakeLabel(panel, QStringLiteral("User:")), 1, 0);
    grid->addWidget(BProxyUsername, 1, 1);
    grid->addWidget(MakeLabel(panel, QStringLiteral("Password")), 1, 2);
    grid->addWidget(BProxyPassword, 1, 3);

    BLan = new QCheckBox(QStringLiteral("To use a proxy for connections LAN"), panel);
    BLan->setObjectName(QStringLiteral("BLan"));
    SetSkinElement(BLan, QStringLiteral("kt_checkradio"));

    BApply = MakeButton(panel, "BApply", QStringLiteral("Apply"), QStringLiteral("Apply, but window not to close"));
    BOk = MakeButton(panel, "BOk", QStringLiteral("Ok"), QStringLiteral("Apply and close window"));
    BCancel = MakeButton(panel, "BCancel", QStringLiteral("Cancel"), QStringLiteral("Close discard changes"));
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    bar->addWidget(BApply);
    bar->addWidget(BOk);
    bar->addWidget(BCancel);

    auto* inner = new QVBoxLayout(panel);
    inner->addLayout(grid);
    inner->addWidget(BLan);
    inner->addStretch(1);
    inner->addLayout(bar);

    // Tab order follows the grid row by row, then the checkbox, then Apply, Ok and Cancel.
    setTabOrder(BProxyServer, BProxyPort);
    setTabOrder(BProxyPort, BProxyUsername);
    setTabOrder(BProxyUsername, BProxyPassword);
    setTabOrder(BProxyPassword, BLan);
    setTabOrder(BLan, BApply);
    setTabOrder(BApply, BOk);
    setTabOrder(BOk, BCancel);

    for (QLineEdit* e : {BProxyServer, BProxyPort, BProxyUsername, BProxyPassword})
        connect(e, &QLineEdit::textEdited, this, [this] { MarkChanged(); });
    // Set by any edit of the password, even one that empties it again; an emptied edit then saves
    // an empty password.
    connect(BProxyPassword, &QLineEdit::textEdited, this, [this] { m_passwordTyped = true; });
    // clicked rather than toggled, so setChecked in FillFromSettings does not count as a change.
    connect(BLan, &QCheckBox::clicked, this, [this] { MarkChanged(); });
    connect(BApply, &QPushButton::clicked, this, [this] { SaveSettings(); });
    connect(BOk, &QPushButton::clicked, this, [this] {
        if (SaveSettings())
            accept();
    });
    // Calls QDialog::reject directly, because the overridden reject clicks this button and would
    // call itself again.
    connect(BCancel, &QPushButton::clicked, this, [this] { QDialog::reject(); });

    setFixedSize(449, 226);
}

void TFrmParam::FillFromSettings()
{
    Settings settings = Settings::Program();
    // The "-1" default makes a missing key check the box; only a key present with an empty value
    // leaves it unchecked.
    BLan->setChecked(!settings.ReadIniValue(sk::ProxyServer.section, sk::ProxyServer.key, QStringLiteral("-1")).isEmpty());
    BProxyServer->setText(settings.ReadPlain(sk::ProxyServer));
    BProxyPort->setText(settings.ReadPlain(sk::ProxyPort));
    BProxyUsername->setText(settings.ReadPlain(sk::ProxyUsername));
    // The stored password is never shown; the edit always starts empty.
    BProxyPassword->clear();
    m_passwordTyped = false;
    m_changed = false;
    BApply->hide();
}

bool TFrmParam::SaveSettings()
{
    // A port shown from the file as it was written there (blanks around it
    // included) is written as its number.
    const QString port = BProxyPort->text().trimmed();
    // The proxy counts as used only with the box checked, a server and a trimmed port; otherwise
    // all four values are written empty.
    const bool useProxy = BLan->isChecked() && !BProxyServer->text().isEmpty() && !port.isEmpty();
    try {
        // The stored password stays unless the user typed a new one.
        const QString password = m_passwordTyped ? BProxyPassword->text() : TProxyParam().GetPassword();
        TProxyParam p = TProxyParam::Empty();
        if (useProxy) {
            p.SetServer(BProxyServer->text());
            p.SetPort(port);
            p.SetUsername(BProxyUsername->text());
            p.SetPassword(password);
        } else {
            p.SetServer(QString());
            p.SetPort(QString());
            p.SetUsername(QString());
            p.SetPassword(QString());
        }
    } catch (const IniWriteError& e) {
        SkinMessageDlg(QString::fromUtf8(e.what()), MsgDlgType::Error, mbOK);
        return false;
    }
    return true;
}

void TFrmParam::MarkChanged()
{
    m_changed = true;
    BApply->show();
}

void TFrmParam::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter goes through Ok, so it saves and closes only when saving succeeds.
        BOk->click();
        return;
    case Qt::Key_Escape:
        BCancel->click();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TFrmParam::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The server field gets the focus only when m_opening reports this show as an opening.
    if (m_opening.opens(event))
        BProxyServer->setFocus();
}

void TFrmParam::hideEvent(QHideEvent* event)
{
    m_opening.hidden(event);
    QDialog::hideEvent(event);
}

void TFrmParam::reject()
{
    // Esc and closing the window go through the Cancel button's handler, so the changes are
    // discarded the same way in every case.
    BCancel->click();
}

} // namespace kt
