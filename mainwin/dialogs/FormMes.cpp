/*
 * Shows the yes/no confirmation window, whose question is set through the globals ConfirmMode and
 * ConfirmAdNumber before it is shown. On each opening reported by the WindowOpening member,
 * FormActivate words the title and the two lines from the mode and then resizes the window. done
 * folds every result into Yes (1) or No (7), so keys, buttons and closing the window all give one
 * of the two.
 */
#include "mainwin/dialogs/FormMes.h"

#include "core/text/Translate.h"
#include "platform/Skin.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kt {

QString ConfirmMode;
QString ConfirmAdNumber;
TFrmMes* FrmMes = nullptr;

namespace {
// The smallest size of the window; FormActivate only grows it from here.
const QSize kSize(221, 95);
} // namespace

TFrmMes::TFrmMes(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmMes"));
    // Not sizeable, no border icons: a window manager offers neither
    // maximise nor a resize of a window of fixed size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(PixelFont(11));
    setFixedSize(kSize);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("spSkinPanel1"));
    panel->setAutoFillBackground(true);
    SetSkinElement(panel, QStringLiteral("panel"));

    WText1 = new QLabel(panel);
    WText1->setObjectName(QStringLiteral("WText1"));
    Wtext2 = new QLabel(panel);
    Wtext2->setObjectName(QStringLiteral("Wtext2"));
    // Plain text, so the ad number is shown exactly as given.
    for (QLabel* l : {WText1, Wtext2}) {
        SetSkinElement(l, QStringLiteral("kt_stdlabel"));
        l->setAlignment(Qt::AlignCenter);
        l->setTextFormat(Qt::PlainText);
    }

    spSkinButton2 = new QPushButton(Tr("Yes"), panel);
    spSkinButton2->setObjectName(QStringLiteral("spSkinButton2"));
    spSkinButton1 = new QPushButton(Tr("No"), panel);
    spSkinButton1->setObjectName(QStringLiteral("spSkinButton1"));
    for (QPushButton* b : {spSkinButton2, spSkinButton1}) {
        SetSkinElement(b, QStringLiteral("kt_simple_button"));
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumWidth(72);
    }
    // Yes is the default button, and FormActivate gives it the focus as well.
    spSkinButton2->setDefault(true);
    connect(spSkinButton2, &QPushButton::clicked, this, [this] { done(Yes); });
    connect(spSkinButton1, &QPushButton::clicked, this, [this] { done(No); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(spSkinButton2);
    buttons->addSpacing(12);
    buttons->addWidget(spSkinButton1);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    column->addWidget(WText1);
    column->addWidget(Wtext2);
    column->addSpacing(8);
    column->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
}

void TFrmMes::FormActivate()
{
    spSkinButton2->setFocus();
    // Compared lower-cased, so "Seld" or "DELETE" match. Example: mode "Delete" with number "42"
    // gives the untranslated lines "Ad no 42" and "will be deleted".
    const QString mode = ConfirmMode.toLower();
    if (mode == QLatin1String("seld")) {
        setWindowTitle(Tr("Sold"));
        WText1->setText(Tr("Ad at number") + ConfirmAdNumber);
        Wtext2->setText(Tr("will be marked as \"sold\""));
    } else if (mode == QLatin1String("unseld")) {
        setWindowTitle(Tr("Unsell"));
        WText1->setText(Tr("Ad at number") + ConfirmAdNumber);
        Wtext2->setText(Tr("will be marked as \"not sold\""));
    } else if (mode == QLatin1String("delete")) {
        setWindowTitle(Tr("Delete"));
        WText1->setText(Tr("Ad no ") + ConfirmAdNumber);
        Wtext2->setText(Tr("will be deleted"));
    } else if (mode == QLatin1String("break")) {
        setWindowTitle(Tr("Sending of ads"));
        WText1->setText(Tr("Cancel"));
        Wtext2->setText(Tr("ads"));
    }
    // Fixed at its size, or larger where its texts need it; centred over
    // the main window it blocks when it opens (InstallWindowOpenings).
    setFixedSize(sizeHint().expandedTo(kSize));
}

// QDialog's reject calls done with 0, which becomes No (7) here; done(5) also gives 7, and only 1
// stays Yes.
void TFrmMes::done(int result)
{
    // Whatever closes the window other than "Yes" answers "No".
    QDialog::done(result == Yes ? Yes : No);
}

void TFrmMes::showEvent(QShowEvent* e)
{
    // The base showEvent runs first, and the texts are set only when m_opening reports this show
    // as an opening.
    QDialog::showEvent(e);
    if (m_opening.opens(e))
        FormActivate();
}

void TFrmMes::hideEvent(QHideEvent* e)
{
    // Each hide is passed to m_opening, the same object whose opens() decides when FormActivate
    // runs.
    m_opening.hidden(e);
    QDialog::hideEvent(e);
}

void TFrmMes::keyPressEvent(QKeyEvent* e)
{
    // Enter answers Yes directly instead of going through the default button.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        done(Yes);
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        done(No);
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace kt
