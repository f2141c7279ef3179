#pragma once
// The ad store: the operations through which the editors and the main
// window change an ad row, and through which the section's loaded list rows
// (SectionState::rows) stay in step with the table after each change.
//
// Every user action is one transaction together with its history row: it
// is written whole or not at all. A failure is reported to the user in the
// message box (for example "Record is not updated", with the file named as
// in use by another program when that program's lock made the write fail
// after the busy wait, as read-only when it cannot be written, or as
// lacking the table the write needed), leaves no trace in the
// database and makes the function return false; nothing is reported as
// saved that was not. Values are bound, never put into the SQL text; column
// names are checked against the table's own description.
//
// The current ad of a section is the loaded row the main window's list has
// current (AdStoreHost::currentRow); its list column 1 holds the ad's id in
// every section. A command takes its ad's id when the user gives it and
// hands that id to the store: whatever reload of the list lands during a
// confirmation or an editor, the write and the list row it updates are that
// ad's. The forms without an id take the current ad at the call. The row
// state each operation writes is that of RowState.h.

#include "core/activation/FirstActivation.h"
#include "core/db/Database.h"
#include "store/RestoreStruct.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace kt {

class SectionStates;
class TDtModMain;

// One column and its value, as an editor hands it over.
struct AdField {
    QString name;
    QString value;
};
using AdFields = std::vector<AdField>;

// The editors' text form: column names joined by `separator`, and as many
// values, each in double quotes with its double quotes doubled, joined by
// the same separator ("note|ayear", "\"say \"\"hi\"\"\"|\"2001\"").
AdFields AdFieldsFromText(const QString& fields, const QString& values, QChar separator = QLatin1Char('|'));

// What the list model learns of the store's changes to a section's rows.
// The "about to" calls come before the rows change, the others after.
class AdListObserver {
public:
    virtual ~AdListObserver() = default;
    virtual void rowsAboutToBeInserted(int section, int first, int last) { (void)section, (void)first, (void)last; }
    virtual void rowsInserted(int section, int first, int last) { (void)section, (void)first, (void)last; }
    virtual void rowAboutToBeRemoved(int section, int row) { (void)section, (void)row; }
    virtual void rowRemoved(int section, int row) { (void)section, (void)row; }
    // Cells of rows first..last were rewritten.
    virtual void rowsChanged(int section, int first, int last) { (void)section, (void)first, (void)last; }
    // Everything around the list (status line, Sold caption, count, buttons)
    // should be refreshed from the rows: UpdateSectionView.
    virtual void sectionViewChanged(int section) { (void)section; }
};

// What the store needs of the main window.
class AdStoreHost {
public:
    virtual ~AdStoreHost() = default;
    // The loaded row (index into SectionState::rows) current in the
    // section's list; -1 when none.
    virtual int currentRow(int section) const = 0;
    // The confirmation window ("seld", "unseld", ...) for the ad number;
    // 7 (No) stops the operation.
    virtual int confirm(const QString& mode, const QString& adNumber) = 0;
    // Reloads one section's list (LoadSection).
    virtual void loadSection(int section) = 0;
    // Reloads every list and refreshes the main window's section buttons
    // and view (after the move of constructors into cars).
    virtual void reloadSections() = 0;
};

class AdStore {
public:
    explicit AdStore(TDtModMain& dm);
    AdStore(const AdStore&) = delete;
    AdStore& operator=(const AdStore&) = delete;

    // The program's store, on the program's data module.
    static AdStore& Program();

    // The main window's lists, window and list model (each may be null).
    void setLists(SectionStates* states) { m_states = states; }
    void setHost(AdStoreHost* host) { m_host = host; }
    void setObserver(AdListObserver* observer) { m_observer = observer; }
    TDtModMain& dataModule() { return m_dm; }
    SectionStates* lists() { return m_states; }
    AdStoreHost* host() { return m_host; }
    AdListObserver* observer() { return m_observer; }

    // The rules of the version restore, renewed at each activation of the
    // main window; without them the restore makes them afresh.
    void setRestoreRules(const RestoreRuleLines& restore, const RestoreRuleLines& copy);
    void releaseRestoreRules();

    // The current ad: its loaded row (-1 none) and id (-1 none).
    int currentRow(int section) const;
    qint64 currentAdId(int section) const;
    // The loaded row of an ad id; -1 when it is not loaded.
    int rowOfAd(int section, qint64 adId) const;

    // Writes run inside AddAd's transaction after the ad and its history
    // row (the car-audio options of the new ad's hash); throw DbError to
    // undo the whole addition.
    using AlsoWrite = std::function<void(Database& db, qint64 adId, const QString& hash)>;

    // Needs the right "adv_add". Inserts a new ad with the caller's columns
    // and the new-ad row state (saled "0", local_param "add", local_value
    // "0", a new hash, datein now, l_ktuser the logged-in user, id_user the
    // program ID; these override any value the caller gives them), writes
    // its history row "add", and puts the ad's row into the section's list:
    // where the list's order puts it when the list is in the order of the
    // ids, ascending or descending, whatever its id (beneath the highest when
    // a car ad holds the top of the range); in any other order at the
    // bottom. True when saved; *hash then receives the new hash. Refused or
    // failed: false, *hash untouched.
    bool AddAd(int section, const AdFields& fields, QString* hash, const AlsoWrite& alsoWrite = {});
    bool AddAd(int section, const QString& fields, const QString& values, QString& hash);

    // Needs the right "adv_edit". Updates ad adId's columns, stamps datein
    // and l_ktuser, writes the history row "edit" and refreshes the ad's
    // list row (wherever it is listed). With photosChanged the store also
    // sets local_param and local_value itself by the edit rows of the
    // row-state table (the caller then leaves them out). False when the
    // right is refused or the write failed, also when the ad is no longer
    // in the table ("Record is not updated"). alsoWrite runs inside the
    // update's transaction after the history row (with the ad's stored
    // hash); throw DbError to undo the whole update.
    bool UpdateAd(int section, qint64 adId, const AdFields& fields, std::optional<bool> photosChanged = std::nullopt,
                  const AlsoWrite& alsoWrite = {});
    // The same on the current ad; false when there is none.
    bool UpdateAd(int section, const AdFields& fields, std::optional<bool> photosChanged = std::nullopt,
                  const AlsoWrite& alsoWrite = {});
    bool UpdateAd(int section, const QString& fields, const QString& values, int reserved = 0);
    // Whether ad adId is still in the section's table, asked by a form
    // before it saves an edit of the ad (and copies its photos). When it is
    // not, or the table cannot be read, the user is told as a failed update
    // is ("Record is not updated", with the cause) and the answer is false.
    bool CheckAdToUpdate(int section, qint64 adId);

    // The current ad's column, read from the table (decoded by
    // DecodeCharRefs). "|" when the ad is no longer in the table, the
    // column does not exist or the read fails; value untouched (and false)
    // when the list has no current ad.
    bool GetCurrentRowField(int section, const QString& field, QString& value);
    // The same for an ad given by id.
    QString GetAdField(int section, qint64 adId, const QString& field);
    // Writes value into the current ad's column (as given: no
    // normalisation). False when there is no current ad, no such column or
    // the write failed; nothing is shown.
    bool SetCurrentRowField(int section, const QString& field, const QString& value);

    // Asks for confirmation ("seld" / "unseld") on ad adId, then sets its
    // sold state by the row-state table, writes the history row "saled" /
    // "unsaled" and refreshes the sold and upload-state cells of the ad's
    // list row. The forms without an id act on the current ad.
    bool MarkAdSold(int section, qint64 adId);
    bool MarkAdUnsold(int section, qint64 adId);
    bool MarkAdSold(int section);
    bool MarkAdUnsold(int section);

    // The delete command's writes on ad adId (the caller has checked
    // "adv_del" and asked): local_param "del", local_value by the row-state
    // table, datein now, the history row "delete" (and for a car ad its
    // stock rows moved into history), then the ad's row leaves the list.
    bool DeleteAd(int section, qint64 adId);
    // The same on the current ad.
    bool DeleteCurrentAd(int section);

    // Writes version historyRowId of the section's history table back over
    // its ad (needs "adv_edit"): every column both tables have, except the
    // skipped ones, with the forced values (id_user the program ID,
    // local_value "0", local_param "update_p"); a forced value is not
    // applied where the version holds "del". The ad keeps its current hash
    // when the version has none, and an ad never sent stays "add" (a
    // restored deletion of it is never sent). Records the restored version
    // ("update") in the same transaction and reloads the section's list.
    bool RestoreAdVersion(int section, qint64 historyRowId);

    // Reads these ads' loaded rows afresh (after the upload marked them as
    // sent) and refreshes the section's view; ads not loaded are skipped.
    void RefreshAds(int section, const QList<qint64>& adIds);

    // Removes the current ad's row from the loaded rows (not from the table).
    void DeleteCurrentGridRow(int section);

    // Why the last failed operation failed (for the log; not shown).
    const QString& lastError() const { return m_lastError; }

private:
    bool markSold(int section, qint64 adId, bool sold);
    bool listRows(int section, const QString& condition, const SqlParams& params, std::vector<QStringList>* rows);
    // The list row of a new ad, in its place.
    void insertRow(int section, qint64 adId);
    // The row before which the list's order puts a new ad: where the list
    // is in the order of the ids (as nobody sorted it, or by the id), before
    // the first row whose id comes after it; otherwise the end.
    int placeOfNewAd(int section, qint64 adId) const;
    // Puts the list rows the condition gives before row `at` (-1: at the
    // end), or lists the section afresh when they cannot be read.
    void appendRows(int section, const QString& condition, const SqlParams& params, int at = -1);
    void refreshRow(int section, int row, qint64 adId);
    void removeRow(int section, int row);
    void viewChanged(int section);
    bool fail(const QString& text, const std::exception& e);

    TDtModMain& m_dm;
    SectionStates* m_states = nullptr;
    AdStoreHost* m_host = nullptr;
    AdListObserver* m_observer = nullptr;
    std::optional<TRestoreStruct> m_restoreRules;
    std::optional<TRestoreStruct> m_copyRules;
    QString m_lastError;
};

// What runs before anything reads an ad row's state to show it or to
// change it (a list's load, an edit's save, Sold, Unsold, Delete, a version
// restore): the program sets it to write the site's numbers an upload kept
// beside the database (or holds) into their rows, waiting for no lock, so
// that the row reads, and the change is written over, what an immediate
// mark would have left; the lists hear of the rows it marks. A record it
// cannot write yet stays, its ad's row as it reads (waiting to be sent, or
// sent by an earlier upload), and ResolveAcceptedState settles a change
// made over it when the record is written. Empty until set; while db is in
// a transaction it is not run. Returns the one set before.
using WriteKeptFirst = std::function<void(Database& db)>;
WriteKeptFirst SetWriteKeptFirst(WriteKeptFirst write);
void WriteKeptRecordsFirst(Database& db);

// Inserts one row into a table from "name|value" lines (split at the first
// "|"); the values are written as given. The table must exist and every
// name be one of its columns. The first form runs inside the caller's
// transaction and throws DbError; the second is its own transaction and
// returns false on failure.
void InsertNameValues(Database& db, const QString& table, const QStringList& lines);
bool InsertNameValues(TDtModMain& dm, const QString& table, const QStringList& lines);

} // namespace kt
