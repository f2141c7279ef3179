#include "mainwin/Activation.h"

#include "core/db/DataModule.h"
#include "core/login/FrmSelectUser.h"
#include "core/widgets/ModalRunner.h"
#include "mainwin/commands/MainMenus.h"
#include "mainwin/commands/SendPrompts.h"
#include "mainwin/FormMain.h"
#include "mainwin/lists/ListEngine.h"
#include "mainwin/lists/ListLink.h"
#include "mainwin/lists/SectionPage.h"
#include "mainwin/SectionGroups.h"
#include "platform/Skin.h"
#include "store/AdStore.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>

#include <optional>

namespace kt {
namespace {

// The lists filled at start-up, in this order (the two spare-parts lists are not).
constexpr int kStartupFillOrder[] = {Auto, Spec, Moto, Half, Hlam, Water, Constr, Tuning, Tyre, Wheel, TyreWheel, Sound};

} // namespace

TMainActivation::TMainActivation(TFrmMain& window, TSectionGroups& groups)
    : QObject(&window)
    , w(window)
    , m_groups(groups)
{
    setObjectName(QStringLiteral("MainActivation"));
}

void TMainActivation::Activate()
{
    {
        // The start is one of the program's modal runs: it holds the window
        // disabled while it asks its questions (the login, the directories
        // hint, the upload offer). A later activation (the focus back from
        // another window of the program) is none: the click that brought
        // the focus back, which its first events hand on, reaches its
        // target; the questions it may ask count as their own runs.
        std::optional<ModalRunScope> start;
        if (!m_state.StartupDone)
            start.emplace();
        FormActivate(TDtModMain::Instance(), m_state, *this);
    }
    // The start is over: what its lists held back is said when the program
    // runs on (a start that ended the program has told why).
    if (w.Lists)
        w.Lists->EndFailureHold(m_state.WorkOk);
    w.StartupDone = m_state.StartupDone;
    w.LoggedInFlag = m_state.LoggedIn;
    w.DictionaryCheckDone = m_state.DictWarned;
    w.StartRefused = m_state.StartRefused;
}

void TMainActivation::SetWindowEnabled(bool enabled)
{
    w.setEnabled(enabled);
}

bool TMainActivation::DatabaseConnected()
{
    return TDtModMain::Instance().DB1.isOpen();
}

void TMainActivation::ReapplyCaptionSkin()
{
    w.MainLabel->style()->unpolish(w.MainLabel);
    w.MainLabel->style()->polish(w.MainLabel);
    w.MainLabel->update();
}

void TMainActivation::ArrangeShownPage()
{
    const int page = w.PageControl->currentIndex();
    const int group = TSectionGroups::GroupOfPage(page);
    if (group >= 0)
        w.GroupButtons()[static_cast<size_t>(group)]->setChecked(true);
    // Every page but the two spare-parts pages takes the focus into its list.
    if (page >= Auto && page <= Sound) {
        QTableView* grid = w.SectionGrid(page);
        if (grid && grid->isEnabled() && grid->isVisibleTo(&w))
            grid->setFocus();
    }
    lists::FitExSearchHeight(w);
}

void TMainActivation::ReplaceRestoreRules(const RestoreRuleLines& restore, const RestoreRuleLines& copy)
{
    AdStore::Program().setRestoreRules(restore, copy);
}

void TMainActivation::CloseMainWindow()
{
    // The start gave no work (a refused or cancelled login, a refused right,
    // a file held whole): nothing is offered on the way out.
    w.SkipSendPrompt = true;
    w.close();
}

bool TMainActivation::CheckDictionaries()
{
    return w.CheckDictionaries();
}

void TMainActivation::OfferUnsentUpload()
{
    kt::OfferUnsentUpload(w);
}

void TMainActivation::ShowDirectoriesUpdate()
{
    ShowDirectoriesUpdateWindow(w);
}

void TMainActivation::SyncScrollBars()
{
    lists::SyncScrollBars(w);
}

std::optional<LoginChoice> TMainActivation::ChooseLogin(const QStringList& logins)
{
    TFrmSelectUser dialog(&w);
    dialog.SetLogins(logins);
    const std::optional<int> result = ShowModal(dialog);   // a dialog of its own: always shown
    QCoreApplication::processEvents();
    if (result != TFrmSelectUser::SelectResult)
        return std::nullopt;
    return dialog.Choice();
}

void TMainActivation::RepaintMainPanel()
{
    w.MainPanel->update();
}

void TMainActivation::LoadLists()
{
    if (w.Lists)
        w.Lists->HoldFailureReports();
    lists::LoadDictionaries(w);
    // The list on screen shows "All" from the start: it is read once, with
    // that view mode, before the others.
    if (IsSection(CurrentSection))
        w.States[CurrentSection].stateFilter = StateFilterCondition(0);
    lists::ReloadSections(w, QStringLiteral("1"));
    for (int s : kStartupFillOrder)
        lists::FillSectionGrid(w, s, -1);
    lists::UpdateSectionView(w, w.PageControl->currentIndex());
}

void TMainActivation::ShowLists()
{
    for (int s = 0; s < kSectionCount; ++s)
        w.Page(s)->update();
    m_groups.LayoutSectionCaption();
    if (QTableView* grid = w.SectionGrid(CurrentSection))
        grid->viewport()->update();
}

void TMainActivation::ClearSectionCaption()
{
    w.MainLabel->clear();
    w.MainBox->hide();
    w.MainLabel->update();
}

void TMainActivation::PressGroupButton(int group)
{
    if (group >= 0 && group < kGroupCount)
        w.GroupButtons()[static_cast<size_t>(group)]->setChecked(true);
}

void TMainActivation::SwitchSection()
{
    m_groups.SwitchSection();
}

void TMainActivation::ShowHiddenNotice(int section, const QString& text)
{
    TSectionPage* page = w.Page(section);
    if (!page || !page->StdLabel)
        return;
    page->Grid->setEnabled(false);
    page->Grid->hide();
    page->Panel->setEnabled(false);
    page->Panel->unsetCursor();
    page->StdLabel->setText(text);
    page->StdLabel->setWordWrap(true);
    page->StdLabel->show();
    page->StdLabel->raise();
    page->installEventFilter(this);
    placeNotice(section);
}

void TMainActivation::placeNotice(int section)
{
    TSectionPage* page = w.Page(section);
    // The place the list would take: below the search bar, to the page's bottom.
    const QRect list(0, page->Panel->height(), page->width(), std::max(0, page->height() - page->Panel->height()));
    page->StdLabel->setGeometry(HiddenNoticeRect(list));
}

bool TMainActivation::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        for (int s = 0; s < kSectionCount; ++s)
            if (watched == w.Page(s) && w.Page(s)->StdLabel && w.Page(s)->StdLabel->isVisibleTo(w.Page(s)))
                placeNotice(s);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kt
