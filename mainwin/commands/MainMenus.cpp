/*
 * Carries out the main menu's commands. The constructor ties each menu action of the main window
 * to one handler, and each handler checks its right before it opens a dialog, runs a plugin or
 * shows a window. The directories update and the stored messages go through the main window's
 * hooks first and fall back to a skinned notice when no hook is set. Dialogs are made on first use
 * through EnsureForm with the main window as parent and run modally through ShowModal.
 */
#include "mainwin/commands/MainMenus.h"

#include "core/login/Rights.h"
#include "core/net/FrmParam.h"
#include "core/plugins/PlugHost.h"
#include "core/text/Translate.h"
#include "core/widgets/ModalRunner.h"
#include "core/widgets/SkinMessageDlg.h"
#include "mainwin/commands/SendPrompts.h"
#include "mainwin/dialogs/FrmProgramcode.h"
#include "mainwin/FormMain.h"
#include "mainwin/LazyForm.h"
#include "mainwin/MainWindowHooks.h"

#include <QAction>
#include <QCoreApplication>

namespace kt {

TFrmParam* FrmParam = nullptr;

namespace {

// Passes true to HasRight, which, as the menus' header states, shows the refusal to the user when
// the right is missing.
bool Allowed(const char* ident)
{
    return HasRight(QString::fromLatin1(ident), true);
}

} // namespace

void ShowDirectoriesUpdateWindow(TFrmMain& w)
{
    // A hook set on the main window takes over completely; the notice below is only the fallback.
    if (MainHooks().showDirectoriesUpdate) {
        MainHooks().showDirectoriesUpdate(w);
        return;
    }
    SkinMessageDlg(Tr("Updating directories\n\nThis version of the program cannot update the directories from the "
                      "site yet. The directories that came with the program stay as they are."),
                   MsgDlgType::Information, mbOK, 0, &w.spSkinData1);
}

void ShowStoredNews(TFrmMain& w)
{
    if (MainHooks().showMessages) {
        MainHooks().showMessages(w);
        return;
    }
    SkinMessageDlg(Tr("Messages\n\nThis version of the program cannot show the site's messages yet."),
                   MsgDlgType::Information, mbOK, 0, &w.spSkinData1);
}

TMainMenus::TMainMenus(TFrmMain& window)
    : QObject(&window)
    , w(window)
{
    setObjectName(QStringLiteral("MainMenus"));
    // The action N7 runs N16Click, the connection setup; action names and handler names do not
    // pair up by number.
    connect(w.N7, &QAction::triggered, this, &TMainMenus::N16Click);
    connect(w.N5, &QAction::triggered, this, &TMainMenus::N5Click);
    connect(w.N6, &QAction::triggered, this, &TMainMenus::N6Click);
    connect(w.N1, &QAction::triggered, this, &TMainMenus::N1Click);
    // The ad sending item has no member handler: SendAdsItemClick does its own right check and its
    // check of the current list.
    connect(w.N3, &QAction::triggered, this, [this] { SendAdsItemClick(w); });
    connect(w.itmMessages, &QAction::triggered, this, &TMainMenus::itmMessagesClick);
    connect(w.N8, &QAction::triggered, this, &TMainMenus::N8Click);
}

void TMainMenus::N16Click()
{
    // A click queued behind the window's end leaves its run's fields alone.
    if (ModalRunUnderWay(FrmParam) || !Allowed(right::ProgTuning))
        return;
    // The dialog is refilled from the settings before every showing, so each run starts from the
    // stored values.
    TFrmParam& dialog = EnsureForm(FrmParam, &w);
    dialog.FillFromSettings();
    ShowModal(dialog);
}

void TMainMenus::N5Click()
{
    if (!Allowed(right::ManagUsers))
        return;
    // Without a plugin host the click does nothing and shows no message.
    if (w.Plugs)
        w.Plugs->RunByName(QStringLiteral("users"), PlugKind::Exec);
}

void TMainMenus::N6Click()
{
    if (!Allowed(right::HistView))
        return;
    if (w.Plugs)
        w.Plugs->RunByName(QStringLiteral("History"), PlugKind::Exec);
}

void TMainMenus::N1Click()
{
    if (!Allowed(right::HandbookUpdate))
        return;
    ShowDirectoriesUpdateWindow(w);
}

void TMainMenus::itmMessagesClick()
{
    ShowStoredNews(w);
}

void TMainMenus::N8Click()
{
    // No right is checked: any user may see the program ID.
    ShowModal(EnsureForm(FrmProgramcode, &w));
}

} // namespace kt
