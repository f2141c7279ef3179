#pragma once
// Operations on whole ad tables: whether the logged-in user keeps any
// listed ad in a table, and the "Move data" command of the Constr section,
// which turns all of the user's constructor ads into car ads.

#include <QString>

#include <functional>

namespace kt {

class AdStore;
class Database;

// 1 when the logged-in user (program ID) has at least one ad in table
// whose local_param is not "del", 0 when none, -1 when the table is not an
// ad table or cannot be read. Asks only whether one row exists.
int CountLiveAds(Database& db, const QString& table, const QString& reserved = QString());
int CountLiveAds(const QString& table, const QString& reserved = QString());

// Needs the rights "adv_add" and "adv_del" and the user's yes. In one
// transaction (ConstructorMove.h, the record it keeps MoveRecords.h):
// - Copies each live constructor ad of the program ID once: it becomes a new
//   car ad in state "add"/"0" (same hash, site number, photos and the
//   columns the two tables share), recorded with the base, the constructor
//   ad's content as the move last wrote it onto the car ad. An ad with a
//   record is never copied again, whatever became of its car copy (deleted,
//   or its row gone). Pairs an earlier version made are found by their hash
//   (and their content, where ads share a hash) and recorded. Before the
//   copy, an ad without a hash, or whose hash one of the user's car ads or
//   a constructor ad of a lower id holds, gets a new one (not kept in its
//   history), so that no two copies carry one hash.
// - A listed constructor ad changed since its content was last written
//   onto its live car copy (one sent without confirmation, local_value "1",
//   stays listed after its copy and can be edited) has written onto the car
//   ad what it changed, value by value against the base: a value only the
//   constructor ad changed is carried; one only the car ad changed (its
//   sale mark, its own edits) is kept; one both changed to different values
//   is kept by the car ad, and the constructor ad stays listed. The carry is
//   an edit of the car ad (row state, datein, l_ktuser and history row as
//   the editor's save writes them; this needs "adv_edit" too). Nothing is
//   carried onto a deleted car copy; a constructor ad changed since stays
//   listed. A record that cannot be read, or that names a car ad that is not
//   the user's own copy, leaves its ad as it is and listed.
// - The live constructor ads are marked deleted (a never-sent one so that
//   it is never sent; one sent without confirmation stays listed), except
//   those left listed above.
// The photo files the copied and carried rows name are copied from the
// constructor photo folder into the car photo folder (never over an
// existing file) before the move is committed; a copy that fails undoes
// the move. Then the lists are reloaded, and the closing message says what
// was moved and names each ad left listed with the reason. False when
// refused, declined or failed (reported; nothing changed). A failure's
// message says its cause where it is known (the file in use by another
// program, read-only or lacking a table; the record table unable to hold
// the new ids, or a constraint that refuses a row, named with its table)
// and, for the record table, what the user can do.
bool MoveConstructorsToCars(AdStore& store);
bool MoveConstructorsToCars();

// What the move runs first, once the user has said yes, before it changes
// anything; the program sets it to write the site's numbers that an upload
// kept beside the database into their ads (their rows then say they were
// sent, before the move gives an ad a new hash or marks it deleted). False
// stops the move, nothing changed, and tell says why; true with tell set: a
// notice shown before the move goes on. Returns the one set before.
using BeforeMove = std::function<bool(Database& db, QString* tell)>;
BeforeMove SetBeforeMove(BeforeMove before);

} // namespace kt
