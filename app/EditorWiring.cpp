/*
 * Fills the main window's editor hooks: new-ad and edit-ad commands open the section's editor, and
 * dictionary lists come from whole tables on the main connection.
 */
#include "app/EditorWiring.h"

#include "core/db/DataModule.h"
#include "editors/frame/DictionaryModels.h"
#include "editors/frame/EditorRegistry.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"

namespace kt {

void AttachEditors()
{
    MainWindowHooks& hooks = MainHooks();
    // Each hook is set only while it is empty, so a hook already set stays and a second call
    // changes nothing.
    if (!hooks.hasAdEditor)
        hooks.hasAdEditor = [](int section, bool edit) { return HasEditor(section, edit); };
    if (!hooks.openAdEditor)
        hooks.openAdEditor = [](TFrmMain& w, int section, bool edit) {
            // edit picks the section's edit editor, otherwise its new-ad editor.
            if (edit)
                OpenEditAdEditor(section, &w);
            else
                OpenNewAdEditor(section, &w);
        };
    if (!hooks.loadDictionaries)
        hooks.loadDictionaries = [](TFrmMain&) { LoadDictionaries(); };
    if (!hooks.heldDictionary)
        hooks.heldDictionary = [](const QString& table, const QString& column, const QString& firstItem,
                                  QObject* parent) -> QAbstractItemModel* {
            // firstItem and parent are passed through unchanged.
            return DictionaryModels::Program().wholeTable(TDtModMain::Instance().DB1, table, column, firstItem,
                                                          parent);
        };
}

} // namespace kt
