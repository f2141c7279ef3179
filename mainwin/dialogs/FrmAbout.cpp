/*
 * Builds the About box and handles its links. A read-only text holds the name and version, and
 * below it a grid of captions and two link labels holds SiteHomePage and SupportAddress. A click
 * on a link label hands the label's own text to LinkOpener: as a strict URL for the home page, or
 * as a mail address for support. LinkOpener then opens it or tells the user the address. Enter
 * presses Close, which accepts the dialog.
 */
#include "mainwin/dialogs/FrmAbout.h"

#include "core/text/Translate.h"
#include "mainwin/commands/LinkOpener.h"
#include "mainwin/lists/SectionPage.h"
#include "platform/Skin.h"
#include "sections/SiteAddress.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kt {

TFrmAbout* FrmAbout = nullptr;

namespace {

// Link labels are made to look like web links: underlined, with blue window text over the stdlabel
// skin.
TLinkLabel* Link(const QString& text, const char* name, QWidget* parent)
{
    auto* l = new TLinkLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    SetSkinElement(l, QStringLiteral("stdlabel"));
    QFont f = l->font();
    f.setUnderline(true);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    l->setPalette(p);
    return l;
}

QLabel* Plain(const QString& text, const char* name, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    SetSkinElement(l, QStringLiteral("stdlabel"));
    return l;
}

} // namespace

QString SiteHomePage()
{
    return QStringLiteral("http://") + SiteHost() + QLatin1Char('/');
}

// Example: a domain "host:8080" gives "support@host"; a domain without a colon is kept whole.
QString SupportAddress()
{
    // Without a port: a mail domain has none.
    return QStringLiteral("support@") + SiteDomain().section(QLatin1Char(':'), 0, 0);
}

TFrmAbout::TFrmAbout(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmAbout"));
    setWindowTitle(Tr("About"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    // Without wrapping, each line of the text stays one line and a long one scrolls sideways.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setFont(PixelFont(13));
    SetSkinElement(Memo1, QStringLiteral("kt_memo"));
    Memo1->setPlainText(Tr("TorvaneOffline. Version 3.1.0") + QStringLiteral("\n\n") + Tr("Uploading ads to Torvane")
                        + QStringLiteral("\n"));

    Label1 = Plain(Tr("Site:"), "Label1", this);
    Label3 = Link(SiteHomePage(), "Label3", this);
    Label2 = Plain(Tr("Support:"), "Label2", this);
    Label4 = Link(SupportAddress(), "Label4", this);

    bsSkinButton5 = new QPushButton(Tr("Close"), this);
    bsSkinButton5->setObjectName(QStringLiteral("bsSkinButton5"));
    bsSkinButton5->setToolTip(Tr("Exit"));
    // Enter is handled in keyPressEvent, which clicks this button itself, rather than through the
    // dialog's default button.
    bsSkinButton5->setAutoDefault(false);
    SetSkinElement(bsSkinButton5, QStringLiteral("kt_simple_button"));

    auto* links = new QGridLayout;
    links->addWidget(Label1, 0, 0);
    links->addWidget(Label3, 0, 1);
    links->addWidget(Label2, 1, 0);
    links->addWidget(Label4, 1, 1);
    links->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo1, 1);
    layout->addLayout(links);
    layout->addWidget(bsSkinButton5, 0, Qt::AlignRight);
    setFixedSize(369, 148);

    connect(Label3, &TLinkLabel::clicked, this, &TFrmAbout::Label3Click);
    connect(Label4, &TLinkLabel::clicked, this, &TFrmAbout::Label4Click);
    connect(bsSkinButton5, &QPushButton::clicked, this, &QDialog::accept);
}

void TFrmAbout::Label3Click()
{
    // StrictMode parses the label's text without tolerant fixes; an address that
    // IsOpenableWebAddress does not allow is neither opened nor told.
    OpenWebAddressOrTell(QUrl(Label3->text(), QUrl::StrictMode));
}

void TFrmAbout::Label4Click()
{
    // Passed as text; OpenMailAddressOrTell makes the mail address and gives false for anything
    // that is not one.
    OpenMailAddressOrTell(Label4->text());
}

void TFrmAbout::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        bsSkinButton5->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace kt
