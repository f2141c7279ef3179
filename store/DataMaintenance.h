#pragma once
// Operations on whole ad tables: whether the logged-in user keeps any
// listed ad in a table, and the "Move data" command of the Constr section,
// which turns all of the user's constructor ads into car ads.

#include <QString>

namespace kt {

class AdStore;
class Database;

// 1 when the logged-in user (program ID) has at least one ad in table
// whose local_param is not "del", 0 when none, -1 when the table is not an
// ad table or cannot be read. Asks only whether one row exists.
int CountLiveAds(Database& db, const QString& table, const QString& reserved = QString());
int CountLiveAds(const QString& table, const QString& reserved = QString());

// Needs the rights "adv_add" and "adv_del" and the user's yes. In one
// transaction: a live constructor ad of the program ID without a hash gets
// a new one (not kept in its history); every live constructor ad of the
// program ID becomes a new car ad in state "add"/"0" (same hash, site
// number, photos and the columns the two tables share), unless a live car
// ad of the program ID carries its hash already (an earlier move made it);
// and the live constructor ads are marked deleted (a never-sent one so that
// it is never sent; one sent without confirmation, local_value "1", stays
// listed, and so each move after the first finds its car ad and copies it
// no more). Each ad is copied once, whatever its hash.
// A listed ad changed after its copy has its content and photos written
// onto its car copy before it is marked, as an edit of that car ad (row
// state, datein, l_ktuser and history row as the editor's save writes
// them; this needs "adv_edit" too), unless the car ad was changed later
// still: then the car ad keeps its content and the constructor ad, whose
// content no car ad holds, is not marked.
// The photo files the copied rows name are copied from the constructor
// photo folder into the car photo folder (never over an existing file)
// before the move is committed; a copy that fails undoes the move. Then
// the lists are reloaded. False when refused, declined or failed
// (reported; nothing changed).
bool MoveConstructorsToCars(AdStore& store);
bool MoveConstructorsToCars();

} // namespace kt
