/*
 * Shows the program ID window. On each opening reported by the WindowOpening member, FormShow
 * reads the ID with GetProgramId into a read-only line edit. Copy puts the whole field on the
 * clipboard. Close is the default button and accepts the dialog.
 */
#include "mainwin/dialogs/FrmProgramcode.h"

#include "core/login/Login.h"
#include "core/widgets/FixedWindowSize.h"
#include "core/text/Translate.h"
#include "platform/Skin.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kt {

TFrmProgramcode* FrmProgramcode = nullptr;

TFrmProgramcode::TFrmProgramcode(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmProgramcode"));
    setWindowTitle(Tr("Programm ID"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    fPcode = new QLineEdit(this);
    fPcode->setObjectName(QStringLiteral("fPcode"));
    fPcode->setReadOnly(true);
    SetSkinElement(fPcode, QStringLiteral("kt_edit"));

    CopyBtn = new QPushButton(Tr("Copy to clipboard"), this);
    CopyBtn->setObjectName(QStringLiteral("CopyBtn"));
    SetSkinElement(CopyBtn, QStringLiteral("kt_simple_button"));
    CloseBtn = new QPushButton(Tr("Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    SetSkinElement(CloseBtn, QStringLiteral("kt_simple_button"));
    // As the default button, Close is pressed by Enter.
    CloseBtn->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CopyBtn);
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fPcode);
    layout->addLayout(buttons);
    KeepFixedSize(*this, QSize(391, 90));

    connect(CopyBtn, &QPushButton::clicked, this, &TFrmProgramcode::CopyBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void TFrmProgramcode::FormShow()
{
    fPcode->setText(GetProgramId());
}

void TFrmProgramcode::CopyBtnClick()
{
    // copy() takes only the selection, so the whole text is selected first; the cursor is then put
    // back at the start.
    fPcode->selectAll();
    fPcode->copy();
    fPcode->setCursorPosition(0);
}

void TFrmProgramcode::showEvent(QShowEvent* e)
{
    // The ID is filled in before the base showEvent, so the field already holds it when the window
    // appears.
    if (m_opening.opens(e))
        FormShow();
    QDialog::showEvent(e);
}

void TFrmProgramcode::hideEvent(QHideEvent* e)
{
    m_opening.hidden(e);
    QDialog::hideEvent(e);
}

} // namespace kt
