#pragma once
// The columns of "Move data": which car column each copy of a constructor
// ad fills and with what, and which of them are the ad's own content, the
// values a later edit of the constructor ad carries onto its car copy.

#include "core/db/Database.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kt {

// One content column: the car column, the constructor column it comes
// from, and its name for the user (translated where shown).
struct MoveContent {
    QString car;
    QString constr;
    const char* caption;

    // Its key in a base (a JSON object by constructor column), as a JSON path literal.
    QString path() const;
};

struct MoveColumns {
    // The car columns a copy fills, and the value of each: a column of the
    // constructor ad bs, a fixed value, or ? (bound from params, in order).
    QStringList targets;
    QStringList values;
    SqlParams params;
    std::vector<MoveContent> content;

    // The constructor ad's content (bs) as a base: a JSON object by
    // constructor column, each value as stored (compared as it reads).
    QString baseObject() const;
};

// The move's columns on this database: the map of the move, and the columns
// both tables have besides (the video link, the condition, the presence),
// which are content too. Throws DbError when a table cannot be described.
MoveColumns ReadMoveColumns(Database& db);

// The fixed value a copy's car column gets from the move (the engine type,
// drive gear, body type ... the constructors table lacks), as text; empty
// for a column the move fills from the constructor ad or not at all.
QString MoveFixedValue(const char* carColumn);

// The one content column that only the car side changes: the constructors
// section has no Sold command and its editor no Sold field.
inline constexpr const char* kSoldColumn = "saled";

} // namespace kt
