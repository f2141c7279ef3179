#pragma once
// Rows handed over one at a time, for a reader that keeps them in a form of
// its own: Query keeps every row it read as text, so that a caller that
// packs them would hold them twice while it reads.

#include "core/db/Database.h"

#include <functional>
#include <vector>

namespace kt {

// Runs one statement and hands each of its rows to onRow as it is read, the
// cells as text by Query's rule (NULL -> ""); no row is kept. A DbError of
// the statement, or an exception of onRow, ends it.
void ReadEachRow(Database& db, const QString& sql, const SqlParams& params,
                 const std::function<void(const std::vector<QString>& cells)>& onRow);

} // namespace kt
