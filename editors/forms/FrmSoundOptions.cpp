/*
 * Builds the modal picker for car-audio options with fixed geometry, and keeps m_listed (the
 * options of the type) index for index in step with the check boxes of the list widget. Every
 * showing that m_opening treats as an opening refills the list from the database and ticks the
 * options found in Chosen. Each tick updates m_listed and the text of ticked names. "Add" copies
 * the ticked options into Chosen before accepting, while "Cancel" only rejects.
 */
#include "editors/forms/FrmSoundOptions.h"

#include "core/db/DataModule.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace kt {

TSoundOptionsFrm::TSoundOptionsFrm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SoundOptionsFrm"));
    setWindowTitle(QStringLiteral("Autosound - Options"));
    // The title bar shows only the title, so the dialog is closed through "Add" or "Cancel".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setFixedSize(396, 248);

    auto* caption = new QLabel(QStringLiteral("Chosen options"), this);
    caption->move(8, 8);
    caption->adjustSize();
    ChapterName1 = new QLabel(this);
    ChapterName1->setObjectName(QStringLiteral("ChapterName1"));
    // The label starts 6 px right of the caption and takes the rest of the 380 px row.
    ChapterName1->setGeometry(caption->x() + caption->width() + 6, 8, 380 - caption->width(), caption->height());
    fSoundOptions = new QPlainTextEdit(this);
    fSoundOptions->setObjectName(QStringLiteral("fSoundOptions"));
    fSoundOptions->setReadOnly(true);
    fSoundOptions->setGeometry(8, 28, 380, 44);
    lbSoundOptions = new QListWidget(this);
    lbSoundOptions->setObjectName(QStringLiteral("lbSoundOptions"));
    lbSoundOptions->setGeometry(8, 78, 380, 128);
    // Two columns: the items flow down and wrap into the next column. Each
    // item fills its cell of the grid, so that its box and name stand in
    // the middle of their row (the first box clear of the top border).
    lbSoundOptions->setFlow(QListView::TopToBottom);
    lbSoundOptions->setWrapping(true);
    lbSoundOptions->setGridSize(QSize(186, 22));
    SaveBtn = new QPushButton(QStringLiteral("Add"), this);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    SaveBtn->setGeometry(206, 214, 88, 26);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(300, 214, 88, 26);
    connect(SaveBtn, &QPushButton::clicked, this, [this] {
        // TakeChosen must run before accept, because accepted makes the editor read Chosen in
        // ShowOptionsText.
        TakeChosen();
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(lbSoundOptions, &QListWidget::itemChanged, this, &TSoundOptionsFrm::ItemChanged);
}

void TSoundOptionsFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a show event that m_opening reports as an opening refills the list. hideEvent feeds the
    // same tracker.
    if (m_opening.opens(event))
        FillOptions(Chosen);
}

void TSoundOptionsFrm::hideEvent(QHideEvent* event)
{
    m_opening.hidden(event);
    QDialog::hideEvent(event);
}

int TSoundOptionsFrm::FillOptions(const SoundOptionList* chosen)
{
    // If the read fails, the list stays empty, so the call returns 0.
    m_listed.clear();
    try {
        m_listed = ReadTypeOptions(TDtModMain::Instance().DB1, SoundType);
    } catch (const DbError&) {
        m_listed.clear();
    }
    // A null pointer skips the marking. RefreshOptions passes null when it only needs the count.
    if (chosen)
        MarkChosen(m_listed, *chosen);
    {
        // Signals are blocked so that clear and setCheckState do not run ItemChanged while the
        // widget and m_listed differ.
        const QSignalBlocker block(lbSoundOptions);
        lbSoundOptions->clear();
        for (const auto& option : m_listed) {
            auto* item = new QListWidgetItem(option->Name, lbSoundOptions);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            // Each item takes the full grid cell, which centres its box and name in the row.
            item->setSizeHint(lbSoundOptions->gridSize());
            item->setCheckState(option->Checked ? Qt::Checked : Qt::Unchecked);
        }
    }
    fSoundOptions->setPlainText(JoinChosenNames(m_listed, SoundType));
    return static_cast<int>(m_listed.size());
}

void TSoundOptionsFrm::ItemChanged()
{
    // Both lists are walked by index, stopping at the shorter one, and each check state is copied
    // into Checked.
    for (int i = 0; i < lbSoundOptions->count() && i < static_cast<int>(m_listed.size()); ++i)
        m_listed[static_cast<size_t>(i)]->Checked = lbSoundOptions->item(i)->checkState() == Qt::Checked;
    fSoundOptions->setPlainText(JoinChosenNames(m_listed, SoundType));
}

void TSoundOptionsFrm::TakeChosen()
{
    // With no Chosen list there is nowhere to put the ticks, so the call does nothing.
    if (!Chosen)
        return;
    Chosen->clear();
    // Chosen receives the ticked entries of m_listed in list order.
    for (const auto& option : m_listed)
        if (option->Checked)
            Chosen->push_back(option);
}

} // namespace kt
