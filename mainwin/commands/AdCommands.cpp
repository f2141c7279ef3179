/*
 * Carries out the ad commands of the main window and serves as the ad store's host. Button clicks
 * and grid double-clicks reach TAdCommands, which checks the right and then either opens the
 * section's editor or asks the store to mark, unmark or delete the current ad. The editor is the
 * one given to SetSectionEditor, or else one built from the main window's hooks. The store calls
 * back through currentRow, confirm, loadSection and reloadSections. The constructor registers this
 * object as the store's host and list holder, and the destructor unregisters whichever of the two
 * still points here.
 */
#include "mainwin/commands/AdCommands.h"

#include "core/activation/SectionModel.h"
#include "core/login/Rights.h"
#include "core/text/Translate.h"
#include "core/widgets/SkinMessageDlg.h"
#include "mainwin/commands/LinkOpener.h"
#include "mainwin/dialogs/PhotoViewer.h"
#include "mainwin/FormMain.h"
#include "mainwin/lists/ListLink.h"
#include "mainwin/lists/SectionPage.h"
#include "mainwin/MainWindowHooks.h"
#include "sections/SectionRegistry.h"
#include "store/DataMaintenance.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>

#include <array>

namespace kt {
namespace {

// Editors set by SetSectionEditor, indexed by section; each stays empty until set, and an empty
// one defers to the hooks.
std::array<SectionEditor, kSectionCount> g_editors;

bool Allowed(const char* ident)
{
    return HasRight(QString::fromLatin1(ident), true);
}

// "Cars / constructors": the section's group and sub-section captions.
QString SectionCaption(int section)
{
    // SectionToVolum fills group and sub. A section with no place in the groups is captioned by
    // its SectionNames entry, and an empty sub-caption leaves the group caption alone.
    int group = -1;
    int sub = -1;
    SectionToVolum(section, group, sub);
    if (group < 0 || sub < 0)
        return ToQString(SectionNames[section]);
    const RVolum& v = VolumGroups[static_cast<size_t>(group)][static_cast<size_t>(sub)];
    const QString groupCaption = v.GroupCaption.trimmed();
    const QString subCaption = v.SubCaption.trimmed();
    return subCaption.isEmpty() ? groupCaption : groupCaption + QStringLiteral(" / ") + subCaption;
}

// The section's editor: the one set here, else the program's (the main window's hooks).
SectionEditor EditorOf(int section)
{
    const SectionEditor& set = g_editors[static_cast<size_t>(section)];
    // A set editor wins whole if it has either function, so setting only openNew leaves Edit
    // missing rather than taken from the hooks.
    if (set.openNew || set.openEdit)
        return set;
    SectionEditor made;
    const MainWindowHooks& hooks = MainHooks();
    // Both hooks are needed; without either, the editor is empty and the caller shows
    // EditorMissing.
    if (!hooks.hasAdEditor || !hooks.openAdEditor)
        return made;
    if (hooks.hasAdEditor(section, false))
        made.openNew = [section](TFrmMain& w) { MainHooks().openAdEditor(w, section, false); };
    if (hooks.hasAdEditor(section, true))
        made.openEdit = [section](TFrmMain& w) { MainHooks().openAdEditor(w, section, true); };
    return made;
}

void EditorMissing(TFrmMain& w, int section)
{
    SkinMessageDlg(Tr("The ad editor of the section \"%1\" is not part of this version of the program yet.")
                       .arg(SectionCaption(section)),
                   MsgDlgType::Information, mbOK, 0, &w.spSkinData1);
}

} // namespace

void SetSectionEditor(int section, SectionEditor editor)
{
    // An index outside the sections is ignored.
    if (IsSection(section))
        g_editors[static_cast<size_t>(section)] = std::move(editor);
}

void OpenEditCurrentAd(TFrmMain& w, int section)
{
    // No right is checked here.
    if (!IsSection(section))
        return;
    const SectionEditor editor = EditorOf(section);
    if (!editor.openEdit) {
        EditorMissing(w, section);
        return;
    }
    editor.openEdit(w);
    // Sections from Tuning onward get their section buttons repainted after the editor returns;
    // earlier sections do not.
    if (section >= Tuning)
        w.RepaintSectionButtons();
}

void OpenAdPage(int section, const QString& siteNumber)
{
    if (!IsSection(section) || siteNumber.isEmpty())
        return;
    // StrictMode parsing makes a malformed address invalid, and OpenWebAddressOrTell then returns
    // without any message.
    const QUrl url(AdViewUrl(section, siteNumber), QUrl::StrictMode);
    OpenWebAddressOrTell(url);
}

TAdCommands::TAdCommands(TFrmMain& window, AdStore& store)
    : QObject(&window)
    , w(window)
    , m_store(store)
{
    setObjectName(QStringLiteral("AdCommands"));
    connect(w.AddNoticeBtn, &QPushButton::clicked, this, &TAdCommands::AddNoticeBtnClick);
    connect(w.EditNoticeBtn, &QPushButton::clicked, this, &TAdCommands::EditNoticeBtnClick);
    connect(w.SeldNoticeBtn, &QPushButton::clicked, this, &TAdCommands::SeldNoticeBtnClick);
    connect(w.DeleteNoticeBtn, &QPushButton::clicked, this, &TAdCommands::DeleteNoticeBtnClick);
    connect(w.TransferDataBtn, &QPushButton::clicked, this, &TAdCommands::TransferDataBtnClick);
    connect(w.UpdateNoticeBtn, &QPushButton::clicked, this, &TAdCommands::UpdateNoticeBtnClick);
    for (int s = 0; s < kSectionCount; ++s)
        connect(w.SectionGrid(s), &QAbstractItemView::doubleClicked, this,
                [this, s](const QModelIndex& index) { GridDoubleClick(s, index.row(), index.column()); });
    m_store.setLists(&w.States);
    m_store.setHost(this);
}

TAdCommands::~TAdCommands()
{
    // Unregisters only what still points at this object, so a host or lists set later by another
    // owner are kept.
    if (m_store.host() == this)
        m_store.setHost(nullptr);
    if (m_store.lists() == &w.States)
        m_store.setLists(nullptr);
}

void TAdCommands::AddNoticeBtnClick()
{
    if (!Allowed(right::AdvAdd))
        return;
    // The section is the visible page, not CurrentSection.
    OpenNew(w.PageControl->currentIndex());
}

void TAdCommands::OpenNew(int section)
{
    if (!IsSection(section))
        return;
    // The editor is looked up before the right is checked again, so a missing editor is reported
    // only to a user who holds the right.
    const SectionEditor editor = EditorOf(section);
    // Sections 0 to 6: the right may have changed since the button checked it.
    if (section <= Constr && !Allowed(right::AdvAdd))
        return;
    if (!editor.openNew) {
        EditorMissing(w, section);
        return;
    }
    // The form fills its contact fields and town from the settings.
    editor.openNew(w);
    // The section buttons are repainted after any new ad, but only sections up to Constr have
    // their view updated here.
    w.RepaintSectionButtons();
    if (section <= Constr)
        lists::UpdateSectionView(w, section);
}

void TAdCommands::EditNoticeBtnClick()
{
    const int section = w.PageControl->currentIndex();
    // Nothing happens when the section has no current ad (an id below 0); no right is checked for
    // editing.
    if (m_store.currentAdId(section) < 0)
        return;
    OpenEditCurrentAd(w, section);
}

void TAdCommands::SeldNoticeBtnClick()
{
    if (!Allowed(right::AdvEdit))
        return;
    const int section = w.PageControl->currentIndex();
    // The ad is taken once: the confirmation and the write are about it,
    // whatever reload of the list lands meanwhile.
    const qint64 id = m_store.currentAdId(section);
    if (id < 0)
        return;
    // Anything but exactly "0" is offered as sold, to be unsold.
    if (m_store.GetAdField(section, id, QStringLiteral("saled")) == QLatin1String("0"))
        m_store.MarkAdSold(section, id);
    else
        m_store.MarkAdUnsold(section, id);
    // After the write, the list's current row is tracked again; a missing grid passes row -1.
    const QTableView* grid = w.SectionGrid(CurrentSection);
    lists::TrackCurrentRow(w, CurrentSection, grid ? grid->currentIndex().row() : -1);
}

void TAdCommands::DeleteNoticeBtnClick()
{
    if (!Allowed(right::AdvDel))
        return;
    DeleteAd();
}

void TAdCommands::DeleteAd()
{
    // Checked again because DeleteAd can be called without the button.
    if (!Allowed(right::AdvDel))
        return;
    const int section = CurrentSection;
    const qint64 id = m_store.currentAdId(section);
    if (id < 0)
        return;
    // Only mrNo cancels; any other answer from the confirmation goes on with the delete.
    if (w.ShowConfirm(QStringLiteral("delete"), QString::number(id)) == mrNo)
        return;
    // Both panels repaint at once, before the store's write runs.
    w.MainPanel->repaint();
    w.PageControl->repaint();
    // The ad the confirmation named, wherever the list holds it now.
    if (m_store.DeleteAd(section, id))
        lists::UpdateSectionView(w, section);
}

void TAdCommands::TransferDataBtnClick()
{
    MoveConstructorsToCars(m_store);
}

void TAdCommands::UpdateNoticeBtnClick()
{
    const int section = w.PageControl->currentIndex();
    lists::LoadSection(w, section);
    if (QTableView* grid = w.SectionGrid(section); grid && grid->isEnabled() && grid->isVisibleTo(&w))
        grid->setFocus();
}

void TAdCommands::GridDoubleClick(int section, int row, int column)
{
    // Only the current section's rows are acted on, and a row out of range does nothing.
    const auto& rows = w.States[section].rows;
    if (section != CurrentSection || row < 0 || row >= static_cast<int>(rows.size()))
        return;
    const auto& cells = rows[static_cast<std::size_t>(row)];
    // A column beyond the row's cells gives an empty cell, which OpenAdPage ignores.
    const QString cell = column >= 0 && column < cells.size() ? QString(cells[column]) : QString();
    // The photo column is tested before the site-number column; any other column opens the editor
    // only when the store has a current ad.
    if (column == PhotoCols[section])
        ShowRowPhotos(cell, ToQString(PhotoDirs[section]));
    else if (column == SiteNumberCols[section])
        OpenAdPage(section, cell);
    else if (m_store.currentAdId(section) >= 0)
        OpenEditCurrentAd(w, section);
}

int TAdCommands::currentRow(int section) const
{
    const QTableView* grid = w.SectionGrid(section);
    // -1 when the section has no grid or the grid has no valid current index.
    if (!grid || !grid->currentIndex().isValid())
        return -1;
    return grid->currentIndex().row();
}

int TAdCommands::confirm(const QString& mode, const QString& adNumber)
{
    return w.ShowConfirm(mode, adNumber);
}

void TAdCommands::loadSection(int section)
{
    lists::LoadSection(w, section);
}

void TAdCommands::reloadSections()
{
    // Reloads with mode " " and refills every grid with mode -1 before the current view is
    // updated.
    lists::ReloadSections(w, QStringLiteral(" "));
    for (int s = 0; s < kSectionCount; ++s)
        lists::FillSectionGrid(w, s, -1);
    lists::UpdateSectionView(w, CurrentSection);
    // "Move data" stays enabled only while constructors are left to move.
    w.TransferDataBtn->setEnabled(CountLiveAds(ToQString(BaseTables[Constr])) > 0);
}

} // namespace kt
