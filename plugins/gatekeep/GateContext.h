#pragma once
// What the windows of one user-management run share: the program's
// connection, the statements on it, and who is working (the logged-in user
// and the first user).

#include "core/db/Database.h"
#include "plugins/gatekeep/UsersStore.h"

#include <optional>

struct sqlite3;

namespace kt::gatekeep {

struct GateContext {
    explicit GateContext(sqlite3* connection) : store(db) { db.adopt(connection); }
    GateContext(const GateContext&) = delete;
    GateContext& operator=(const GateContext&) = delete;

    // Commands act only while this is true: the logged-in user's id names
    // a users row.
    bool Ready() const { return currentId.has_value() && firstId.has_value(); }

    Database db;   // the program's connection, adopted (never closed here)
    UsersStore store;
    std::optional<qint64> currentId;
    std::optional<qint64> firstId;
};

} // namespace kt::gatekeep
