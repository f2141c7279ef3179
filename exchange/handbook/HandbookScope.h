#pragma once
// What the statements of one directory table may do and what they met, as
// the authorizer, the progress handler, the gate and the run of a line
// share it while the table's reply runs (HandbookUpdate.h says what is
// bounded and why); the words of the time refusal; and the names SQLite
// itself offers as tables.

#include "core/db/SqliteMemoryGate.h"
#include "core/db/SqliteWriteMeter.h"
#include "core/db/WorkDeadline.h"
#include "exchange/handbook/HandbookUpdate.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <functional>

namespace kt::handbook {

class ChangedPagesKept;

// What a statement over its time is refused for: the processor time its
// thread spent on it, so that the same statement meets the bound after the
// same work whatever else the machine does.
QString TimeRefusal(int millis);
// What the statements of a table over their time together, and over what
// they may write together, are refused for.
QString TableTimeRefusal(int millis);
QString WrittenRefusal(qint64 bytes);

// Whether a name, unqualified, names something of SQLite's own that a
// statement may read rows from (an eponymous virtual table or table-valued
// function: dbstat, the pragma tables, json_each, ...): asked of a
// connection of its own in memory, which holds no table of the file and no
// common table expression of the statement. True when it cannot be told.
class LibraryTables {
public:
    LibraryTables() = default;
    ~LibraryTables() { sqlite3_close(m_db); }
    LibraryTables(const LibraryTables&) = delete;
    LibraryTables& operator=(const LibraryTables&) = delete;

    bool names(const char* name)
    {
        if (!m_db && sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) != SQLITE_OK)
            return true;
        const QByteArray quoted = '"' + QByteArray(name).replace('"', "\"\"") + '"';
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, "SELECT 1 FROM " + quoted, -1, &stmt, nullptr);
        sqlite3_finalize(stmt);
        if (rc == SQLITE_OK)
            return true;
        return !QByteArray(sqlite3_errmsg(m_db)).startsWith("no such table");
    }

private:
    sqlite3* m_db = nullptr;
};

// What the statements of one table may do (see the header).
struct Scope {
    QByteArray table;        // the table being updated
    QString refusal;         // what the last refused statement tried
    int ticks = 0;           // progress-handler calls of the statement under way
    int calls = 0;           // function calls of the statement being prepared
    int reads = 0;           // columns and tables it reads
    bool madeTable = false;  // whether the statement being prepared makes the table
    bool changingSchema = false;   // whether SQLite carries out a change of the schema in it
    WorkDeadline time;       // the statement under way's processor time
    HandbookBounds bounds = HandbookBoundsInForce();
    WorkDeadline tableTime;  // the processor time of the table's statements together
    sqlite3* db = nullptr;   // the update's connection
    // What the table's statements made reach the file system (the database
    // file and its journal, every byte as written, whatever page it was),
    // counted and bounded by the meter armed on the update's thread for the
    // table: a write that would take it past the bound is not made, and the
    // statement fails.
    const SqliteWriteMeter* written = nullptr;
    const ChangedPagesKept* changedPages = nullptr;   // writes them out after each statement
    const std::function<bool()>* stop = nullptr;   // asked every few steps
    bool stopped = false;    // the last statement was stopped by it
    // Whether the table's one wait for another program's lock has run out
    // (none of its writes can reach the file any more: it ends at once),
    // asked where the stop is; and what the table is then refused for.
    std::function<bool()> lockWaitRunOut;
    QString inUse;
    int instructions = 0;    // the connection's own instruction limit
    SqliteMemoryGate* gate = nullptr;   // armed while a statement is compiled and run
    QSet<QByteArray> fileTables;   // the tables and views of the file, in lower case
    qint64 freeAtStart = -1;         // the disk's free space when the table began (-1: not known)
    LibraryTables library;           // what SQLite itself names as tables

    bool stopAsked() const { return stop && *stop && (*stop)(); }
    bool lockLost() const { return lockWaitRunOut && lockWaitRunOut(); }
    // Whether a write of the table's statements was refused as over what they may write together.
    bool wroteTooMuch() const { return written && written->refused(); }
    // Why a statement may not start, or "": the table's bounds are spent.
    QString tableSpent()
    {
        if (tableTime.passed())
            return TableTimeRefusal(bounds.tableMillis);
        if (wroteTooMuch())
            return WrittenRefusal(bounds.tableWrittenBytes);
        return QString();
    }
    // Whether the gate refused an allocation of the statement under way.
    bool gateRefused() const { return gate && gate->refusal() != SqliteMemoryGate::Refusal::None; }
    // Takes in what the gate refused the statement's allocations for, if it did.
    void noteGate()
    {
        if (!gate)
            return;
        switch (gate->refusal()) {
        case SqliteMemoryGate::Refusal::None:
            return;
        case SqliteMemoryGate::Refusal::Stop:
            // The gate's stop is Close, or the lock wait run out.
            if (!stopAsked() && lockLost()) {
                if (refusal.isEmpty())
                    refusal = inUse;
                return;
            }
            stopped = true;
            return;
        case SqliteMemoryGate::Refusal::Held:
            if (refusal.isEmpty())
                refusal = QStringLiteral("more than %1 MB held at once, the most a statement of a directory may hold")
                              .arg(bounds.statementHeldBytes / (1024 * 1024));
            return;
        case SqliteMemoryGate::Refusal::Time:
            if (refusal.isEmpty())
                refusal = time.passed() || !tableTime.passed() ? TimeRefusal(bounds.statementMillis)
                                                               : TableTimeRefusal(bounds.tableMillis);
            return;
        }
    }
};

// The progress handler is called once for every kStepsPerTick steps of the
// virtual machine, at the first loop or jump after them: often enough that
// the steps between two calls hold at most a few function calls.
constexpr int kStepsPerTick = 16;

// The progress handler of the statements (data: the Scope): the stop, the
// steps and the time, asked every kStepsPerTick steps.
int OnProgress(void* data);

} // namespace kt::handbook
