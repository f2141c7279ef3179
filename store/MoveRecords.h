#pragma once
// The record "Move data" keeps of its copies, a table of the program's own
// (the structure upgrade leaves tables it does not know as they are):
//
//   constr_moved (constr_id integer primary key, car_id integer not null, base text not null)
//
// For each constructor ad it copied: its car copy, and the base, the
// constructor ad's content as the move last wrote it onto that car ad (at
// the copy and after every carry), a JSON object by constructor column,
// each value as the ad stores it. A column missing from the base is not
// known. The move compares the base's values, the ads' and their
// histories' as they read (StoredReading in core/db/TextFunctions.h), never
// by their bytes: a value spelt anew (UTF-8 for windows-1251 or references,
// the blanks around it dropped) is the same value, and bases recorded
// before read as they always did. A constructor ad with a record is never
// copied again. car_id 0 records an ad that an earlier version of
// the program copied where it cannot be told which car ad is its copy:
// nothing is ever carried for it, and its base is what the ad held when
// the move last looked at it (at the record, the values its history shows
// it never changed), so that the move names it once for each change.

#include "core/db/Database.h"

#include <QString>

namespace kt {

struct MoveColumns;

// "The constructor ad of this id column has no record", as SQL.
QString NotRecorded(const QString& idColumn);

// The car ad a record names, as SQL over its car_id column: the id, or NULL
// when the record cannot be read. The move writes ids as integers, and the
// table keeps them as its column's declared type makes them: a table made
// elsewhere with car_id declared text keeps the integer's text ('8'), one
// declared real a real (8.0). So an integer, an integer's own text (its
// digits, '-' before a negative one, no leading zero, within the integer
// range) and a real of an integral value within that range are the ids
// they are; anything else ('car', '8.5', '08', ' 8', '', 8.5) names none.
QString RecordedCarId(const QString& carIdColumn);

// "The record of this car_id column names the car ad of this id" (an
// integer expression), as SQL: found through the index on car_id in each
// form the column may keep the id in (a column without a type keeps what
// it is given, an integer or a text).
QString NamesCar(const QString& carIdColumn, const QString& id);

// A real holds every integer up to this one exactly. A record table made
// elsewhere with car_id declared real keeps a larger id as the nearest
// real, which is another id.
constexpr qint64 kIdsExactInReal = qint64(1) << 53;

// Throws DbError, with kRecordIdsNotHeldError for its words, unless the
// records just written, of written (SQL giving constr_id and car_id, the id
// each was written with), read back as those ids where they are beyond
// kIdsExactInReal.
inline constexpr char kRecordIdsNotHeldError[] = "The record table cannot hold the ids of the car ads";
void CheckRecordedIds(Database& db, const QString& written);

// Makes the record table when it is missing. A table of that name that
// lacks one of the three columns (made by something else) gains it, empty:
// its rows are then records that cannot be read, each affecting only its
// own ad, and new records can be written beside them. The table has an
// index on car_id (and on constr_id when that is not its key). True when
// constr_id is the table's key (one record per ad at most).
bool PrepareRecordTable(Database& db);

// Pairs an earlier version of the program left (its copies carry their
// constructor ad's hash, and nothing recorded them) are found by their
// hash, among the car ads of temp.move_cars (id, hash, live, paired: the
// caller's, the user's car ads that carry the hash of one of his listed ads
// without a record) that no record names, and recorded, whatever became of
// the constructor ad (returns the number of pairs recorded):
// - Where one of the user's constructor ads holds the hash, every car ad of
//   the user's with it (not recorded for another ad) is its copy: the live
//   ones first, each in id order.
// - Where several do, the content tells: a car ad is the copy of an ad
//   when its values as copied (its values before its first edit: those of
//   the first version in its history when that is a sale, an unsale or its
//   deletion, else its current ones when it has no history) read as those of
//   one of that ad's versions (its current row or its history's) and of no
//   version of another ad of the hash, each of which shows all its versions
//   (it has no history, or its history starts with its addition). An ad
//   that no car ad is shown to be the copy of, where car ads of the hash
//   are left that are shown to be no ad's copy, is recorded without a copy
//   (car_id 0); otherwise it has none, and is copied.
// - The base is what the histories show of the pair's content when the
//   copy was made: the car ad's values before its first edit (as above),
//   the sale mark always the constructor ad's. Where the car ad's first
//   version is an edit, a value is known only when the constructor ad never
//   changed it (it has no history, or its history starts with its addition
//   and every version and its current row hold that value); other values
//   are not known. Without a copy (car_id 0), the base holds the values the
//   constructor ad never changed (as above); the others are not known.
int RecordEarlierCopies(Database& db, const QString& owner, const MoveColumns& columns);

} // namespace kt
