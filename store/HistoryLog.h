#pragma once
// The change log: every change a user makes to an ad of sections 0 to 11
// is also written, as a copy of the whole row, into the section's history
// table (ResTables), so that earlier versions can be shown and written back.
// Sections 12 and 13 keep no history.
//
// A history row holds the ad's columns and in addition par_id (the ad's
// id), pr (the action, below) and dateres (the time of the recording, in
// the datein form). Its id_user is the acting user's users.id, not the
// owner's program ID. The copy is made inside the database (INSERT ...
// SELECT), so every value keeps its exact stored form.
//
// These functions write inside the caller's transaction and throw DbError;
// the store runs each of them in the same transaction as the change it
// records, so that a change and its history row exist together or not at all.

#include "core/db/Database.h"

#include <QString>

namespace kt {

class TRestoreStruct;

enum class HistAction : unsigned char {
    Add = 0,       // "add": AddAd
    Edit = 1,      // "edit": UpdateAd
    Delete = 2,    // "delete": the delete command
    Saled = 3,     // "saled": MarkAdSold
    Unsaled = 4,   // "unsaled": MarkAdUnsold
    Update = 5,    // "update": a restored version
};

// The pr text of an action code (0 to 5); "" for any other code.
QString HistActionName(int action);

// Copies ad adId of the section's ad table into its history table by the
// rules (renamed, forced and skipped columns; a column the history table
// lacks is left out), with pr and dateres. False when the section keeps no
// history or the ad row does not exist (nothing written).
bool CopyAdToHistory(Database& db, int section, qint64 adId, const TRestoreStruct& rules, const QString& pr,
                     const QString& dateres);

// The same for every ad of the section's ad table that the condition
// selects: `where` is constant SQL of the caller's over the ad table's
// columns (values bound through whereParams), one history row per ad in
// the order of their ids. Returns the number of rows written (0 when the
// section keeps no history).
int CopyAdsToHistory(Database& db, int section, const QString& where, const SqlParams& whereParams,
                     const TRestoreStruct& rules, const QString& pr, const QString& dateres);

// Records ad adId of the section with the action: id as par_id, id_user :=
// LoggedUserId, pr, dateres := now. For a delete of a car ad (section 0)
// it also moves the ad's stock rows (stockauto_beh, _stock, _docs) into
// their history tables with user_act "del_notice" and deletes them; stock
// rows belong to car ads only, so other sections' deletes leave them alone.
// False when nothing was recorded (no history, or no such ad).
bool LogAdChange(Database& db, int section, HistAction action, qint64 adId);

// Records every ad that the condition selects (see CopyAdsToHistory) as
// LogAdChange records one, in one statement; the history rows only (not
// for a delete of car ads, whose stock rows LogAdChange moves). Returns the
// number of rows written.
int LogAdChanges(Database& db, int section, HistAction action, const QString& where, const SqlParams& whereParams);

// Records ad adId as a restored version ("update") by the copy rules
// (par_id := id, id_user := LoggedUserId, hash := "").
bool LogRestoredAd(Database& db, int section, qint64 adId, const TRestoreStruct& copyRules);

// Moves the stock rows of car ad adId into history (see LogAdChange).
void MoveStockToHistory(Database& db, qint64 adId, const QString& dateres);

} // namespace kt
