#pragma once
// The writes of "Move data" in one transaction: the user's constructor ads
// copied into the cars once, what was edited in a listed one since carried
// onto its car copy, and the ads moved marked. Each step is one set-based
// statement over all the ads it concerns; only the few ads that an earlier
// version's file leaves unclear are looked at one hash at a time.

#include "core/db/Database.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace kt {

// Why a constructor ad stays listed after a move (OthersCar to
// BaseUnreadable are records that lead nowhere the move may write: the ad
// is left as it is, and nothing is written for it).
enum class LeftReason {
    BothChanged,     // values changed in both sections since the copy: the car ad keeps them
    CopyDeleted,     // its car copy was deleted and it changed since the copy
    CopyMissing,     // no car ad holds the id its record names, and it changed since the copy
    CopyNotKnown,    // an earlier version copied it, which car ad is its copy cannot be told, and it
                     // changed since its record was made or it was last named
    OthersCar,       // its record names a car ad of another program ID
    SharedCar,       // its record names a car ad that another ad's record names too
    TwoRecords,      // it has more than one record
    CarUnreadable,   // its record's car ad is no number
    BaseMissing,     // its record holds no base
    BaseUnreadable,  // its record's base is no JSON object
    NoIdLeft,        // it has no record, and no id is left for a new car ad (NewCarIds.h)
};

struct LeftListedAd {
    qint64 id = 0;
    LeftReason reason = LeftReason::BothChanged;
    qint64 car = 0;             // the car ad its record names
    QStringList conflicts;      // BothChanged: the names of those values (untranslated)
};

struct ConstructorMoveResult {
    int copied = 0;    // new car ads
    int carried = 0;   // car copies that took an edit of their constructor ad
    std::vector<LeftListedAd> left;   // in the order of the ads' ids
};

// Thrown when an edit is to be carried onto a car ad and mayEdit() says no;
// nothing is written.
struct MoveEditRefused {};

// The move for the user with this program ID, in one transaction: the
// record table made (and mended, MoveRecords.h), the pairs an earlier
// version left recorded, each listed constructor ad's changes since its
// copy carried onto its live car copy (an edit of the car ad, with its
// history row, row state, datein and l_ktuser; mayEdit is asked once before
// the first), the new ads given hashes of their own and copied (at the ids
// every new car ad takes: NewCarIds.h), the photo files the copies
// and carries name copied from the constructors' photo folder into the
// cars' (never over an existing file), and the ads moved marked deleted. A
// record that cannot be read, or that names a car ad that is not the
// user's own copy, affects only its own ad. Throws DbError or
// PhotoError when a write fails (nothing changed, no file left) and
// MoveEditRefused.
ConstructorMoveResult RunConstructorMove(Database& db, const QString& owner, const std::function<bool()>& mayEdit);

} // namespace kt
