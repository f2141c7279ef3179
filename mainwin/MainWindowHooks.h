#pragma once
// The places where work of the main window that is built elsewhere plugs in:
// the first activation and the later ones, the upload offer at close, the
// version restore asked for by the history plug-in, the list grids' message
// filter, the in-grid filter editors, the ad editors (and the dictionaries
// they hold), the messages window and the directories update. Each hook is empty until its owner sets it,
// and an empty hook does nothing.

#include <QtGlobal>

#include <functional>

class QAbstractItemModel;
class QEvent;
class QObject;
class QString;

namespace kt {

class TFrmMain;

struct MainWindowHooks {
    // The main window's activation (its first showing, and whenever the
    // focus passes to it from another non-modal window of the program).
    std::function<void(TFrmMain&)> formActivate;
    // At close, unless the directories update or a start that ended the
    // program asked to skip it: offers the upload of unsent ads; true when
    // the upload window was shown.
    std::function<bool(TFrmMain&)> offerUnsentUpload;
    // Before the upload offer counts the ads waiting: writes the site's
    // numbers kept beside the database (or held by the program) into their
    // rows, the lists told of the rows it marks; true when some could not
    // be written: their ads count as waiting.
    std::function<bool(TFrmMain&)> writeKeptFirst;
    // Before the offer is shown: true when an upload would send nothing now
    // (its start check would refuse it, as far as a look tells at once):
    // nothing is offered.
    std::function<bool(TFrmMain&)> uploadRefused;
    // At close, after the upload offer, whatever the close: writes the site's
    // numbers the program still holds (an upload could neither keep them
    // beside the database nor mark their ads), or says which ads go to the
    // site again and what to check there.
    std::function<void(TFrmMain&)> writeHeldNumbers;
    // At close: lets go of the restore rules made by the activation.
    std::function<void(TFrmMain&)> releaseRestoreRules;
    // At close: frees the in-grid filter editors.
    std::function<void(TFrmMain&)> releaseFilterEditors;
    // WM_USER 8: restore the version (history row id) of an ad of the section.
    std::function<void(TFrmMain&, int section, qint64 historyRowId)> restoreAdVersion;
    // Every event of a list grid (its viewport or header) passes here first
    // while the grids are hooked (from the first show to the close); true
    // swallows it.
    std::function<bool(TFrmMain&, int section, QObject* target, QEvent* event)> gridMessage;
    // A left-button press or release anywhere in the program: closes an open
    // filter editor when the click is outside it.
    std::function<void(TFrmMain&, QObject* target)> closeFilterEditorOnClick;
    // The idle step after the plug-ins': keeps the focus in an open filter edit.
    std::function<void(TFrmMain&)> idle;
    // The ad editors, set by the program that has them: whether a section
    // has its New form (edit false) or its Edit form, and showing that form
    // modally ("Create new ad", "Edit current ad").
    std::function<bool(int section, bool edit)> hasAdEditor;
    std::function<void(TFrmMain&, int section, bool edit)> openAdEditor;
    // The first activation: fills every editor's choice lists from the dictionaries.
    std::function<void(TFrmMain&)> loadDictionaries;
    // The names of every row of a dictionary table's column as the program
    // holds them (read with the editors' lists, or at the first asking after
    // the dictionaries' load and kept until the next), after a first item
    // of the given text: a model of its own, parent's. A list column's filter
    // drop-down shows it instead of reading the table at each opening; null
    // (the drop-down reads the table) when the program keeps no such copy.
    std::function<QAbstractItemModel*(const QString& table, const QString& column, const QString& firstItem,
                                      QObject* parent)>
        heldDictionary;
    // "View messages": the messages window with the stored server messages
    // (nothing is fetched).
    std::function<void(TFrmMain&)> showMessages;
    // "Update directories" and the start-up check (each after its right
    // check): the directories update window.
    std::function<void(TFrmMain&)> showDirectoriesUpdate;
    // The upload window, shown modally by the send commands and prompts.
    std::function<void(TFrmMain&)> showUpload;
};

// The hooks of the program's main window.
MainWindowHooks& MainHooks();

} // namespace kt
