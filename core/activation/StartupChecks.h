#pragma once
// The start-up's checks of the database that need no window: the one-time
// hint to update the directories, and whether every dictionary can be read
// and has a row.

#include <QStringList>

namespace kt {

class TDtModMain;

// True once per database: when def has no row "hb_update" with a value, it
// gets one ("0") and the answer is True; afterwards False. A def table that
// cannot be read throws DbError to the caller, with SQLite's code. When the
// row cannot be written, the answer is True again at the next start, and
// unrecorded (when given) receives what to add to the hint: that it shows
// again, and why (the file in use or read-only told as every failed write
// tells it).
bool NeedHandbookUpdate(TDtModMain& dm, QString* unrecorded = nullptr);

// True when every table of the list can be read and has a row, in list
// order: a table that cannot be read shows "Some directories are not found.
// It is recommended to update the program." and gives False; an empty table
// gives False without a message (tables after it no longer matter). A table
// that another program's lock keeps from being read throws that DbError,
// without a message: the lock says nothing of the directories.
bool CheckDictionaries(TDtModMain& dm, const QStringList& tables);

} // namespace kt
