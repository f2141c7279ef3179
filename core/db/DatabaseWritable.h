#pragma once
// Whether a database can take writes now, asked before work whose effects
// must be recorded in it (an upload marks every ad the site accepts).
//
// The probe refuses a file marked damaged in this run (DatabaseDamage.h), a
// connection SQLite opened read-only (a read-only file), a lock that
// another connection holds past the wait and that would keep a commit out
// (its write lock; in rollback-journal mode its read too), and a file whose
// first write fails (a folder in which SQLite cannot make its journal): it
// takes what a commit needs, writes one page and rolls it back, so nothing
// changes.

#include "core/db/Database.h"

#include <QString>

#include <exception>
#include <functional>

namespace kt {


enum class WriteRefusal {
    None,         // writes can be made
    Damaged,      // marked damaged in this run
    ReadOnly,     // the connection or the file is read-only
    Locked,       // another connection holds the write lock past the wait
    ReadLocked,   // another connection reads the file past the wait (rollback-journal mode)
    Unwritable,   // the first write fails (no journal can be made, no space ...)
};

struct WriteProbe {
    WriteRefusal refusal = WriteRefusal::None;
    QString detail;   // SQLite's words, when it gave any
};

// Probes an open connection outside a transaction (one inside a transaction
// is only asked whether it is read-only or damaged). The write lock is
// waited for up to busyWaitMs, or until stop returns true (then the probe
// says Locked); afterwards the connection's statements wait up to busyWaitMs
// for a lock. With depth ToWrite the probe asks for the write lock alone, so
// that another connection's read is no refusal (Database::probeWriteAccess).
WriteProbe ProbeDatabaseWrites(Database& db, int busyWaitMs, const std::function<bool()>& stop = {},
                               Database::ProbeDepth depth = Database::ProbeDepth::ToCommit);

// Opens db on the file at path, then probes it as above. A file that another
// connection holds whole cannot even be read: the open's first read waits
// for the lock as a new connection's statements do (BusyTimeoutMs), or
// until stop, and then the probe says Locked without waiting again. Any
// other failed open says Unwritable, with SQLite's words.
WriteProbe OpenAndProbeDatabaseWrites(Database& db, const QString& path, int busyWaitMs,
                                      const std::function<bool()>& stop = {},
                                      Database::ProbeDepth depth = Database::ProbeDepth::ToCommit);

// What the user is told: the file and why it cannot take writes now
// ("" for None).
QString DatabaseWriteRefusalText(const QString& path, const WriteProbe& probe);

// What to add to the message of a failed write, as LockFailureNote adds
// another program's lock (which it names the same way): the file named as
// in use by another program, as read-only (the connection, the file or the
// folder that must hold its journal), or as lacking the table the write
// needed, a paragraph of its own; "" for any other failure.
QString WriteFailureNote(const std::exception& e, const QString& path);

} // namespace kt
