#pragma once
// The run of one directory table's statements on the update's connection:
// the connection made as the reply needs it (HandbookConnection.h), one
// transaction, each line's statements compiled and run under the bounds
// (HandbookUpdate.h says which), the table's sizes and structure checked,
// and the commit.

#include "exchange/handbook/HandbookLines.h"
#include "exchange/handbook/HandbookUpdate.h"

#include <functional>

namespace kt {
class Database;
}

namespace kt::handbook {

// Runs the lines for the table in one transaction (see ApplyHandbookBlock).
HandbookResult RunTable(Database& db, const QString& table, LineSource& lines, const std::function<void(int)>& progress,
                        const std::function<bool()>& stop);

} // namespace kt::handbook
