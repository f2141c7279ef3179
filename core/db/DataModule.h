#pragma once
// The data module: the program's one database connection DB1 and the query
// slots through which the SQL helpers' rows are read.
//
// The helpers run one statement each on a fresh query of their slot; the
// rows stay readable through SQ1/SQ2/SQ3 until the next call of the same
// slot (slot 1: ExecSqlTrans and OpenSql1; slot 2: OpenSql2; slot 3:
// ExecSql3 and OpenSql3). A failed call shows nothing and leaves its slot
// closed (asking it for its row count then throws), but returns false, and
// lastError() tells why, so that callers can report a failure.

#include "core/db/Database.h"

#include <QStringList>

#include <memory>

namespace kt {

class Settings;

class TDtModMain {
public:
    TDtModMain();
    ~TDtModMain();

    // The program's data module (created by the start-up).
    static TDtModMain& Instance();

    Database DB1;
    std::shared_ptr<Query> SQ1, SQ2, SQ3, SDataPump;

    // Runs a statement inside its own deferred transaction, rolled back on error.
    bool ExecSqlTrans(const QString& sql, const SqlParams& params = {});
    bool OpenSql1(const QString& sql, const SqlParams& params = {});
    bool OpenSql2(const QString& sql, const SqlParams& params = {});
    bool OpenSql3(const QString& sql, const SqlParams& params = {});
    // Runs a statement on slot 3 without a transaction of its own.
    bool ExecSql3(const QString& sql, const SqlParams& params = {});
    // Always true: it looks at nothing.
    bool TableExists(const QString& table) const;

    // A fresh query of the list loader's slot.
    Query& NewDataPump();

    // Releases the three helper slots and the list loader's query (main window close).
    void ReleaseSlots();

    const QString& lastError() const { return m_lastError; }
    // SQLite's result code of the last failure (0 after a success, -1 for
    // a failure that was not SQLite's).
    int lastErrorCode() const { return m_lastErrorCode; }
    // How many calls have failed for another connection's lock so far
    // (SQLITE_BUSY, SQLITE_LOCKED), so that a caller whose steps go on past
    // a refused write can tell the lock once they are done.
    int locksMet() const { return m_locksMet; }

private:
    bool open(std::shared_ptr<Query>& slot, const QString& sql, const SqlParams& params, bool exec);
    void noteError(const std::exception& e);
    QString m_lastError;
    int m_lastErrorCode = 0;
    int m_locksMet = 0;
};

// Connects DB1 to the file named by [COMMON] DB_PATH. When there is no file
// there, shows "The database is not found. The program will be closed" with
// the path looked for and returns false. A file SQLite cannot read is named
// as no database (SQLite finds none in it) or with SQLite's reason; a file
// that another program holds locked past
// the busy wait is named as in use by another program; a file without the
// tables "users", "def" and "s_debris" (an empty file among them) is refused
// with its name before anything writes to it.
// Once the file is open: a file SQLite's quick check finds damaged is told and marked (the
// run goes on without writing to it, DatabaseDamage.h); a read-only file, or
// one whose write lock another program holds, is told; the start goes on.
bool OpenDatabase(const Settings& settings, TDtModMain& dm);

// A settings file that is missing, or damaged (IniFile::damage: it cannot
// be read, empty, NUL bytes, binary data) and so names no database, is the
// file at fault: shows its name and what is wrong with it (a missing one:
// that a build makes it again), and returns false. The start asks this
// before anything writes into the file, so that nothing is written into a
// file the start did not read. True otherwise.
bool CheckSettingsFile(const Settings& settings);

// Those of "users", "def" and "s_debris" the database lacks.
QStringList MissingRequiredTables(Database& db);

// The start's word on an open database: damaged, read-only or locked by
// another program's write (nothing when it is sound and writable).
void TellDatabaseState(Database& db);

// How another program holds the database file, as the start tells it.
enum class DatabaseHold {
    Whole,     // nothing can be read: the start ends
    Writing,   // it keeps writes out (writing to it, or reading it): the program runs on, reading the file
};
// Tells the user, naming the file, that another program holds it: at the
// open, and when the start meets a lock taken after the open.
void TellDatabaseInUse(const QString& path, DatabaseHold hold);

} // namespace kt
