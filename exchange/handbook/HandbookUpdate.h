#pragma once
// The directories update without its window: the request of one dictionary
// table, the reading of the site's reply and the run of its statements.
//
// The reply is base64 text; decoded, its lines between the last line
// "@data_start" (in any case) and the last line "@data_end" (exactly) are
// SQL statements, one per line, that the site sends for the table. They
// run in one transaction, each under an SQLite authorizer that allows only
// what the refresh of that one table needs: reading the dictionary tables,
// inserting, updating and deleting rows of the table, and creating or
// dropping a table of that name. Every statement is an INSERT (or REPLACE),
// UPDATE, DELETE, CREATE TABLE or DROP TABLE without a WITH clause; anything
// else (a SELECT, a common table expression, a recursive query, other
// tables, ATTACH, PRAGMA, transactions, triggers, views, indexes, ...) is
// refused. Each statement's work is bounded (kHandbookStatementSteps steps
// of SQLite's virtual machine, a fraction of a second here), and so are its
// time (kHandbookStatementMillis, for statements of few but slow steps) and
// every value or row it writes (kHandbookValueLimitBytes). SQLite looks at
// the time only between steps, and a step, or a run of steps without a
// loop, may be long; so what runs between two looks is bounded too: a
// statement may call only functions whose work grows no faster than their
// input (not instr, replace, trim, the JSON functions, ...), at most
// kHandbookStatementCalls of them, its LIKE and GLOB patterns are at most
// kHandbookLikePatternBytes long, and it compiles to at most
// kHandbookStatementInstructions instructions. All the table's statements
// together may grow the database file by at most kHandbookGrowthLimitBytes.
// After every statement that made the table, and after the last one, the
// table must have the structure it had before (HandbookStructure.h: its
// columns, their types, its key and constraints; it may gain plain
// columns). A refused, failing, interrupted or stopped statement, or a
// structure changed, rolls the whole table back. Defensive mode is on and
// extension loading off while they run.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace kt {

class Database;

// The most work one statement of a directory may take (steps of SQLite's
// virtual machine; a real one takes a few thousand, deleting a whole large
// dictionary a few million).
inline constexpr int kHandbookStatementSteps = 100'000'000;
// The longest value, or row, a statement of a directory may write.
inline constexpr int kHandbookValueLimitBytes = 1024 * 1024;
// The most the update of one directory may add to the database file.
inline constexpr qint64 kHandbookGrowthLimitBytes = 64 * 1024 * 1024;
// The longest one statement of a directory may run (milliseconds).
inline constexpr int kHandbookStatementMillis = 1000;
// The most function calls one statement of a directory may hold, the
// longest LIKE or GLOB pattern it may use (bytes), and the most
// instructions of SQLite's virtual machine it may compile to: with the
// value length, what bounds a run of steps between two looks at the time
// (a fraction of a second here, also when every call takes a megabyte).
inline constexpr int kHandbookStatementCalls = 8;
inline constexpr int kHandbookLikePatternBytes = 32;
inline constexpr int kHandbookStatementInstructions = 1024;
// The bound in force (kHandbookStatementMillis unless set otherwise), and
// how a test sets it for the whole process; the setter returns the bound
// before.
int HandbookStatementMillis();
int SetHandbookStatementMillis(int ms);

// The table's local columns, "&fields[]=<name>" each, in order ("" for a
// table that does not exist or cannot be read).
QString HandbookFieldPart(Database& db, const QString& table);

// The full GET address: updatePath (ending in "?") followed by the fixed
// parameters, the table name, the field part and "&unknown_value=no".
// Nothing is URL-encoded.
QString HandbookRequestUrl(const QString& updatePath, const QString& table, const QString& fieldPart);

// The update address from the settings: [HANDBOOK] UPDATE_PATH, or the
// site's gateway "http://<host>/kpoffline/gate.php?" when missing or empty.
QString HandbookUpdatePath();

// The decoded reply's lines.
QStringList HandbookReplyLines(const QByteArray& reply);

// The statements between the markers; block is false when the reply holds
// no block (the end marker not after the start marker).
struct HandbookBlock {
    bool block = false;
    QStringList statements;
};
HandbookBlock HandbookStatements(const QStringList& lines);

// Runs the statements for the table in one transaction. progress (may be
// empty) is called with the index of each statement before it runs; stop
// (may be empty) is asked before each statement, while one runs (every few
// steps of SQLite's virtual machine, from the thread that runs it) and
// before the commit: when it answers true, the statement under way is
// interrupted, the table rolled back and the result says stopped. On
// failure everything of the table is rolled back and error says which
// statement and why, or how the table's structure changed. The
// connection's limits are as they were afterwards.
struct HandbookResult {
    bool ok = true;
    bool stopped = false;
    QString error;
};
HandbookResult ApplyHandbookStatements(Database& db, const QString& table, const QStringList& statements,
                                       const std::function<void(int)>& progress = {},
                                       const std::function<bool()>& stop = {});

} // namespace kt
