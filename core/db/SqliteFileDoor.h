#pragma once
// What the program's file system under SQLite (SqliteWriteMeter.h puts it
// around SQLite's own) lets SQLite open: only regular files. SQLite opens
// the files beside a database by their names whenever a connection starts
// a transaction (a rollback journal left there is looked at first, a
// write-ahead log is opened when there is one), so a named pipe put under
// such a name while the program runs would hold the statement until
// something writes into the pipe, and a device or a folder would be told
// as "disk I/O error". Each of these, and a file beside the database that
// this user may not read, is refused at once instead: the statement fails,
// and the words name the file and say what it is.
//
// The checks never open and close a descriptor of the database file itself,
// nor of its shared-memory file: closing any descriptor of a file drops
// every lock this process holds on it, SQLite's own included. Those two are
// looked at by name; the journal, the write-ahead log and SQLite's other
// files, on which SQLite takes no lock, are opened without waiting and
// looked at through the descriptor.

#include <QString>

namespace kt {

// Called by the file system before SQLite's own opens the file `name`
// (SQLite's open flags): "" when it may, else the words of the refusal,
// which are kept for the thread as well (TakeSqliteFileRefusal).
QString SqliteOpenRefusal(const char* name, int flags);
// Called when SQLite asks whether `name` exists: a file there that is no
// regular file is refused (words kept as above); "" otherwise.
QString SqliteLookRefusal(const char* name);
// Called before SQLite first maps the shared memory of the database file
// `database` ("<database>-shm"); "" when it may.
QString SqliteSharedMemoryRefusal(const char* database);

// The words of the last refusal on this thread, given once ("" when
// there was none since the last call or ForgetSqliteFileRefusal). A plug-in
// carries its own copy of this code: every copy reads the record of the
// copy that put the file system in place, which it finds through SQLite
// (SqliteFileDoorHandle), so that a statement a plug-in runs is told too.
QString TakeSqliteFileRefusal();
void ForgetSqliteFileRefusal();

// What the file system hands SQLite (its application data) for the other
// copies to reach this one's record.
void* SqliteFileDoorHandle();

} // namespace kt
