/*
 * Builds the small information box: four stacked skinned labels, the last showing SiteHomePage as
 * plain text, and an Ok button on the right that accepts the dialog. The global Form2 points to
 * the instance made by the start-up.
 */
#include "mainwin/dialogs/Form2.h"

#include "core/text/Translate.h"
#include "mainwin/dialogs/FrmAbout.h"
#include "platform/Skin.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kt {

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(Tr("Form2"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* layout = new QVBoxLayout(this);
    // Makes one label with its object name and the stdlabel skin, and adds it to the column, so
    // the labels stand in call order.
    const auto label = [&](const QString& text, const char* name) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        SetSkinElement(l, QStringLiteral("stdlabel"));
        layout->addWidget(l);
        return l;
    };
    spSkinStdLabel1 = label(Tr("The information on program reception"), "spSkinStdLabel1");
    spSkinStdLabel2 = label(Tr("Ra Duduvez"), "spSkinStdLabel2");
    spSkinStdLabel3 = label(Tr("You can check on ..."), "spSkinStdLabel3");
    spSkinStdLabel4 = label(SiteHomePage(), "spSkinStdLabel4");

    spSkinButton1 = new QPushButton(Tr("Ok"), this);
    spSkinButton1->setObjectName(QStringLiteral("spSkinButton1"));
    SetSkinElement(spSkinButton1, QStringLiteral("kt_simple_button"));
    layout->addWidget(spSkinButton1, 0, Qt::AlignRight);
    // Only a starting size; unlike the other small dialogs, this one is not fixed.
    resize(231, 122);
    connect(spSkinButton1, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace kt
