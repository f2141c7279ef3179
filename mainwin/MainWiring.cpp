/*
 * Attaches the main window's working objects as direct children of the window, and finds them
 * again by their type. AttachMainWindowWork makes the section groups first, because the activation
 * is built on them, then the commands, menus and popup. It wires the send button and fills only
 * the global hooks that are still empty, using calls that look up their target at the time they
 * run.
 */
#include "mainwin/MainWiring.h"

#include "mainwin/Activation.h"
#include "mainwin/commands/AdCommands.h"
#include "mainwin/commands/MainMenus.h"
#include "mainwin/commands/SendPrompts.h"
#include "mainwin/FormMain.h"
#include "mainwin/lists/ListPopup.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/SectionGroups.h"
#include "store/AdStore.h"

#include <QPushButton>

namespace kt {

// Each member is the first direct child of its type, or null; grandchildren are not searched.
MainWindowWork MainWorkOf(TFrmMain& w)
{
    MainWindowWork work;
    work.groups = w.findChild<TSectionGroups*>(QString(), Qt::FindDirectChildrenOnly);
    work.activation = w.findChild<TMainActivation*>(QString(), Qt::FindDirectChildrenOnly);
    work.commands = w.findChild<TAdCommands*>(QString(), Qt::FindDirectChildrenOnly);
    work.menus = w.findChild<TMainMenus*>(QString(), Qt::FindDirectChildrenOnly);
    work.popup = w.findChild<TListPopup*>(QString(), Qt::FindDirectChildrenOnly);
    return work;
}

MainWindowWork AttachMainWindowWork(TFrmMain& w)
{
    MainWindowWork work = MainWorkOf(w);
    // An existing activation marks the window as already attached: a second call returns what is
    // there and makes no duplicate children or connections.
    if (work.activation)
        return work;
    work.groups = new TSectionGroups(w);
    work.activation = new TMainActivation(w, *work.groups);
    work.commands = new TAdCommands(w);
    work.menus = new TMainMenus(w);
    work.popup = new TListPopup(w);
    QObject::connect(w.towwwBtn, &QPushButton::clicked, &w, [&w] { towwwBtnClick(w); });

    MainWindowHooks& hooks = MainHooks();
    if (!hooks.formActivate)
        hooks.formActivate = [](TFrmMain& window) {
            if (TMainActivation* activation = MainWorkOf(window).activation)
                activation->Activate();
        };
    if (!hooks.offerUnsentUpload)
        hooks.offerUnsentUpload = [](TFrmMain& window) { return OfferUnsentUpload(window); };
    if (!hooks.releaseRestoreRules)
        hooks.releaseRestoreRules = [](TFrmMain&) { AdStore::Program().releaseRestoreRules(); };
    if (!hooks.restoreAdVersion)
        hooks.restoreAdVersion = [](TFrmMain&, int section, qint64 historyRowId) {
            // The store checks "adv_edit", restores in one transaction and reloads the list.
            AdStore::Program().RestoreAdVersion(section, historyRowId);
        };
    return work;
}

} // namespace kt
