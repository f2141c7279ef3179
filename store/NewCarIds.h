#pragma once
// The ids new car ads take, whoever makes them (the car editor, "Move
// data"): one rule, so that no new car ad takes an id that names something
// else. A record of the move (store/MoveRecords.h) may name a car ad whose
// row is gone, at any id up to the top of SQLite's integer range; the move
// takes such a record for a deleted copy, and a new car ad at its id would
// receive that constructor ad's edits. The cars' change history may name
// an ad whose row was removed by hand; a new car ad at its id would show
// those versions in the History viewer as its own. And 0 is what a record
// keeps for a copy that cannot be told (a copy placed there would be read
// so), below which no ad can be edited.
//
// The ids, in the order they are given: those above the largest car ad
// and above 0 that no record and no version of the history names, from the
// lowest; where the top of the range leaves too few of them, the lowest
// ids from 1 that no car ad holds and nothing names. On an ordinary file
// that is the largest id + 1, + 2, ...

#include "core/db/Database.h"

#include <vector>

namespace kt {

// A run of consecutive free ids.
struct CarIdRun {
    qint64 first = 0;
    qint64 count = 0;
};

// Up to count ids for new car ads, as runs in the order they are given
// (fewer in all when fewer are free).
std::vector<CarIdRun> NewCarIds(Database& db, qint64 count);

// The id of one new car ad; throws DbError when none is free.
qint64 NewCarId(Database& db);

// The highest id a car ad may take: the top of SQLite's integer range
// unless a test sets it lower (the setter returns the one before).
qint64 CarIdTop();
qint64 SetCarIdTop(qint64 top);

} // namespace kt
