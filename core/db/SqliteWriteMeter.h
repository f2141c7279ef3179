#pragma once
// A meter on what SQLite writes through the file system, for work whose
// writes only SQLite sees.
//
// SQLite's page cache writes a page out, and its rollback journal takes a
// page's content before it changes, wherever a statement's work leads it;
// only the file system sees every byte of it. So the files SQLite opens are
// opened through a file system of the program's own (a VFS around the one
// SQLite has, made SQLite's default by Install, before the first connection
// opens), which hands every call on unchanged; while a thread has a meter
// armed, every write of that thread (the database file, its journal or
// write-ahead log, any other file of SQLite) is counted as it is handed on,
// and a write is not made when it would take the count past the meter's
// bound with room kept for taking the work back (a rollback writes the pages
// the rollback journal kept into the database file again: at most what the
// journal was written): SQLite is told the disk is full (SQLITE_FULL), as it
// is built to take at any write, and refused() tells it was the bound. So
// whatever ends the work, what it made reach the file system stays within
// the bound. Once the meter has refused a write it refuses no other: what
// SQLite then writes takes the work back, and must reach the file. Other
// threads, and the arming thread without a meter, write as ever.
//
// The same file system is the door through which SQLite opens every file
// of the process's connections, the plug-ins' included: it takes only
// regular files (SqliteFileDoor.h), so that nothing SQLite opens beside a
// database waits on a named pipe or is told as an input/output error.

#include <QtGlobal>

struct sqlite3;

namespace kt {

// The name the program's file system is registered under in SQLite.
inline constexpr const char* kProgramFileSystemName = "kt-metered";

class SqliteWriteMeter {
public:
    // Puts the program's file system around SQLite's default one and makes
    // it the default (connections opened before keep the one they had).
    // True when it is in place (also when an earlier call put it there).
    // Called by a program's main (SqliteMemoryGate::Install does), never by a
    // library's static objects: SQLite must not call into a plug-in that may
    // be unloaded.
    static bool Install();
    // Whether the connection's files pass through the program's file system
    // (it was opened after Install, through the default).
    static bool Meters(sqlite3* db);

    // Arms the meter on the calling thread for the object's lifetime (an
    // outer one is armed again afterwards; its count does not take this
    // one's writes): the thread's writes are counted from nothing, and the
    // first that would take the count past limitBytes is refused.
    explicit SqliteWriteMeter(qint64 limitBytes);
    ~SqliteWriteMeter();
    SqliteWriteMeter(const SqliteWriteMeter&) = delete;
    SqliteWriteMeter& operator=(const SqliteWriteMeter&) = delete;

    // The bytes handed to the file system so far.
    qint64 written() const { return m_written; }
    // Whether a write was refused for the bound.
    bool refused() const { return m_refused; }
    // Counts on without refusing anything more (what follows takes work back).
    void stopRefusing() { m_refusing = false; }

private:
    friend struct SqliteWriteMeterHooks;

    qint64 m_limit;
    qint64 m_written = 0;
    qint64 m_journal = 0;   // of it, to rollback journals
    bool m_refused = false;
    bool m_refusing = true;
    SqliteWriteMeter* m_outer;
};

} // namespace kt
