#pragma once
// A damaged database file is told once and written no more.
//
// When SQLite answers a statement with SQLITE_CORRUPT or SQLITE_NOTADB (the
// file's pages do not read as a database), or the check at start finds the
// file damaged, the file is marked damaged for the rest of the run: the
// user is told once, with the file's name and SQLite's words, and from then
// on every connection of the process to that file refuses to write
// (SQLite's query_only switch): the connection that met the damage at once,
// the others before their next statement through Database.
//
// The telling goes through a reporter; the default one shows the error
// message box on the program's user-interface thread (queued, so that a
// statement deep in a list load or on the upload's thread is not held up).

#include <QString>

#include <functional>

struct sqlite3;

namespace kt {

// Whether an SQLite result code (extended or primary) says the file is damaged.
bool IsDamageCode(int rc);

// To be called with the result of every failed SQLite call of a connection
// (Database and Query do it for theirs): a damage code marks the
// connection's file. Connections to no file (in-memory ones) are left alone.
void NoteSqliteFailure(sqlite3* db, int rc);

// Marks the file of this connection damaged, with SQLite's words of what is
// wrong, and makes the connection refuse writes. True when the file was not
// marked before; then the reporter is told, unless report is false (the
// caller tells the user itself).
bool MarkDatabaseDamaged(sqlite3* db, const QString& why, bool report = true);

bool DatabaseIsDamaged(const QString& path);

// Makes the connection refuse writes when its file has been marked damaged
// since seen was last brought up to date; cheap when nothing was marked.
void RefuseWritesIfDamaged(sqlite3* db, unsigned& seen);

// The user's message for a damaged file.
QString DatabaseDamagedText(const QString& path, const QString& why);

// How the user is told (once per file); returns the previous reporter. An
// empty reporter restores the default.
using DamageReporter = std::function<void(const QString& path, const QString& why)>;
DamageReporter SetDamageReporter(DamageReporter reporter);

// Forgets every mark (for tests that damage files one after another).
void ForgetDatabaseDamage();

} // namespace kt
