/*
 * Decides when to offer the upload of unsent ads and opens the upload window. HasUnsentAds walks
 * every volume group and sub-section, asking each section's own list query for one unsent row of
 * the program ID. OfferUnsentUpload combines that answer with the kept-number hook, the right and
 * the upload-refused hook before asking with the frmUpdate dialog. The two click handlers check
 * the right with a message and open the upload window, keeping the application title across it.
 * The upload itself is a main window hook, with a notice as fallback.
 */
#include "mainwin/commands/SendPrompts.h"

#include "core/activation/SectionModel.h"
#include "core/db/DataModule.h"
#include "core/login/Login.h"
#include "core/login/Rights.h"
#include "core/text/Translate.h"
#include "core/widgets/ApplicationTitle.h"
#include "core/widgets/FixedWindowSize.h"
#include "core/widgets/ModalRunner.h"
#include "core/widgets/SkinMessageDlg.h"
#include "mainwin/FormMain.h"
#include "mainwin/LazyForm.h"
#include "mainwin/MainWindowHooks.h"
#include "platform/Skin.h"
#include "sections/SqlTexts.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kt {

TfrmUpdate* frmUpdate = nullptr;

namespace {

bool HasUnsentAd(TDtModMain& dm, int section, const QString& programId)
{
    // The section's own list query, so that the three tyre lists of one
    // table each look at their own rows; one row is enough.
    const QString sql = SqlText(section, kListQuery) + QStringLiteral(" WHERE")
                        + WhereFragment(section, kWhereHead)
                        + QStringLiteral(" (local_value = '0') and (bs.id_user = ?) LIMIT 1");
    // A query that fails to open is caught and read as no unsent ad, so one failing section does
    // not stop the search through the others.
    try {
        Query q(dm.DB1);
        // The program ID is bound to the single placeholder instead of being pasted into the text.
        q.open(sql, {programId});
        return q.recordCount() > 0;
    } catch (const std::exception&) {
        return false;
    }
}

// Whether the current list shows an ad (a list not loaded yet holds one empty row).
bool CurrentListHasAd(const TFrmMain& w)
{
    // Only the section on screen is looked at, never the database; a row shorter than the id
    // column counts as having an empty id.
    const auto& rows = w.States[CurrentSection].rows;
    const int idCol = IdCols[CurrentSection];
    // Example: a list not loaded yet holds one row whose id cell is empty, so the loop finds
    // nothing and the result is false.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& cells = rows[r];
        if (idCol < cells.size() && !cells[idCol].isEmpty())
            return true;
    }
    return false;
}

void RepaintLists(TFrmMain& w)
{
    w.PageControl->repaint();
    w.MainPanel->repaint();
}

void UploadWithTitleKept(TFrmMain& w)
{
    // The title saved here is set back after the upload window, whatever that window did to it,
    // and then the lists are repainted.
    const QString title = ApplicationTitle();
    ShowUploadWindow(w);
    SetApplicationTitle(title);
    RepaintLists(w);
}

} // namespace

TfrmUpdate::TfrmUpdate(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmUpdate"));
    setWindowTitle(Tr("Ra Duduvez"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    spSkinStdLabel1 = new QLabel(Tr(" Send ads on Torvane?"), this);
    spSkinStdLabel1->setObjectName(QStringLiteral("spSkinStdLabel1"));
    SetSkinElement(spSkinStdLabel1, QStringLiteral("kt_stdlabel"));
    SendBtn = new QPushButton(Tr("Send"), this);
    SendBtn->setObjectName(QStringLiteral("SendBtn"));
    SetSkinElement(SendBtn, QStringLiteral("kt_simple_button"));
    CancelBtn = new QPushButton(Tr("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    SetSkinElement(CancelBtn, QStringLiteral("kt_simple_button"));
    // Enter and Esc are the window's own keys, not the buttons'.
    SendBtn->setAutoDefault(false);
    CancelBtn->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SendBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(spSkinStdLabel1);
    layout->addLayout(buttons);
    KeepFixedSize(*this, QSize(264, 80));

    // done ends the run with Send (1) or Cancel (2); OfferUnsentUpload compares the result with
    // Send.
    connect(SendBtn, &QPushButton::clicked, this, [this] { done(Send); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(Cancel); });
}

void TfrmUpdate::keyPressEvent(QKeyEvent* e)
{
    // Return and Enter press Send and Esc presses Cancel through click, so the same connected
    // lambdas give the result; other keys go to QDialog.
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        SendBtn->click();
        return;
    case Qt::Key_Escape:
        CancelBtn->click();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

bool HasUnsentAds(TDtModMain& dm)
{
    // With the database closed no query is tried and nothing counts as waiting.
    if (!dm.DB1.isOpen())
        return false;
    const QString programId = GetProgramId();
    // Groups and their sub-sections are walked in order, stopping at the first one with an unsent
    // ad; positions that VolumToSection maps to no section are skipped through IsSection.
    for (int g = 0; g < static_cast<int>(VolumGroups.size()); ++g) {
        for (int i = 0; i < static_cast<int>(VolumGroups[static_cast<size_t>(g)].size()); ++i) {
            const int s = VolumToSection(g, i);
            if (IsSection(s) && HasUnsentAd(dm, s, programId))
                return true;
        }
    }
    return false;
}

bool OfferUnsentUpload(TFrmMain& w)
{
    // Asked again while its run ends (the run has its answer): nothing.
    if (ModalRunUnderWay(frmUpdate))
        return false;
    TDtModMain& dm = TDtModMain::Instance();
    // The rows read as the site's numbers kept leave them; an ad whose
    // number cannot be written now counts as waiting.
    const bool keptWaiting = MainHooks().writeKeptFirst && MainHooks().writeKeptFirst(w);
    // The database is asked only when the hook reported nothing waiting, so a waiting kept number
    // skips every query.
    if (!keptWaiting && !HasUnsentAds(dm))
        return false;
    // Checked with false, so a missing right ends the offer without a message.
    if (!HasRight(dm, QString::fromLatin1(right::AdvSendToTorvane), false))
        return false;
    // Last, as it looks at the files: only an offer about to be made asks.
    if (MainHooks().uploadRefused && MainHooks().uploadRefused(w))
        return false;
    // Counted before the dialog runs, so an offer the user cancels is counted too.
    ++w.SendOffersShown;
    if (ShowModal(EnsureForm(frmUpdate, &w)) != TfrmUpdate::Send)
        return false;
    // The lists are repainted both before and after the upload window.
    RepaintLists(w);
    ShowUploadWindow(w);
    RepaintLists(w);
    return true;
}

void ShowUploadWindow(TFrmMain& w)
{
    if (MainHooks().showUpload) {
        MainHooks().showUpload(w);
        return;
    }
    SkinMessageDlg(Tr("Sending ads to Torvane\n\nThis version of the program cannot send ads to the site yet. Your "
                      "ads stay in the program, marked as not sent, and are sent once sending is available."),
                   MsgDlgType::Information, mbOK, 0, &w.spSkinData1);
}

// Unlike SendAdsItemClick, the current list is not checked: the button opens the upload window
// whenever the right is held.
void towwwBtnClick(TFrmMain& w)
{
    if (!HasRight(QString::fromLatin1(right::AdvSendToTorvane), true))
        return;
    UploadWithTitleKept(w);
}

void SendAdsItemClick(TFrmMain& w)
{
    if (!HasRight(QString::fromLatin1(right::AdvSendToTorvane), true))
        return;
    // Unsent ads of sections not on screen do not count here.
    if (!CurrentListHasAd(w)) {
        SkinMessageDlg(Tr("There is no ad to sending."), MsgDlgType::Information, mbOK, 0, &w.spSkinData1);
        return;
    }
    UploadWithTitleKept(w);
}

} // namespace kt
