#pragma once
// The directories update without its window: the request of one dictionary
// table, and the run of the statements its reply carries (HandbookReply.h
// reads the reply).
//
// The statements are the lines of the reply's block, each as the site sends
// it (a line may hold several statements). They run in one transaction,
// taken at once with the file's write lock (another program's lock is
// waited for once, as long as the program waits for any lock: see
// Database.h), each under an SQLite authorizer that allows only what the
// refresh of that one table needs: reading the dictionary tables, inserting,
// updating and deleting rows of the table, and creating or dropping a table
// of that name. Every statement is an INSERT (or REPLACE), UPDATE, DELETE,
// CREATE TABLE or DROP TABLE (common table expressions may come before the
// first three), and may read other dictionaries in subqueries, compound
// SELECTs, common table expressions and window functions; anything else (a
// SELECT alone, with or without WITH before it, a recursive query, other
// tables, SQLite's schema table (which only SQLite itself reads, to drop or
// make the table), ATTACH, PRAGMA, transactions, triggers, views, indexes,
// ...) is refused. A byte-order mark where SQLite reads it as a blank (where
// a word may start) is passed over; a line that is not UTF-8 and holds a
// byte that windows-1251 does not define is refused.
//
// Everything the table's work does is bounded, so that a stop (the window's
// Close) and the bounds act within about a second at every moment of it:
//  - a line is at most kHandbookLineBytes long and holds no NUL byte (SQLite
//    would read it only up to the NUL); each statement of a line is
//    compiled from where the last one ended, never with a copy of the rest
//    of the line;
//  - what a statement holds at once while it is compiled and run (its
//    values, registers, sort keys, compiled form, the pages it reads and
//    changes, and what it keeps in temporary storage, which the connection
//    keeps in memory while the statements run) is at most
//    kHandbookStatementHeldBytes, and its time, compiling included, at most
//    kHandbookStatementMillis of its thread's processor time (the same
//    statement meets it after the same work whatever the machine's load),
//    whatever its shape: every allocation of SQLite passes through a gate
//    (SqliteMemoryGate.h) that refuses it past either bound or once the stop
//    is asked, and SQLite then ends the statement; a few hundred bytes that
//    would make SQLite copy a long value into hundreds of registers, or an
//    expression into thousands of places, in a stretch where it looks at
//    nothing else, end so within the bounds. A refusal of the gate fails
//    its statement with the bound's words whatever SQLite or a function
//    made of it.
//    SQLite's query optimizations are switched off on the connection while
//    the statements run (the flattener copies a subquery's expressions into
//    every place that names them). The gate, the switch and the temporary
//    storage in memory are checked to act before a table's reply runs;
//    without them the update is refused;
//  - a statement's work is at most kHandbookStatementSteps steps of SQLite's
//    virtual machine, its time at most kHandbookStatementMillis (for
//    statements of few but slow steps, on the same processor time), every
//    value or row it writes at most kHandbookValueLimitBytes;
//  - SQLite looks at the time and the stop only between some of its steps,
//    and a step, or a run of steps without a loop, may be long; so what runs
//    between two looks is bounded too: a statement may call only functions
//    whose work grows no faster than their input (not instr, replace, trim,
//    printf, the JSON functions, ...), at most kHandbookStatementCalls of
//    them, its LIKE and GLOB patterns are at most kHandbookLikePatternBytes
//    long, and it compiles to at most kHandbookStatementInstructions
//    instructions; one that reads no table and calls no function (a
//    multi-row INSERT of the site's rows) to at most
//    kHandbookLiteralInstructions, since what it works on is its own text;
//  - the table's statements together may grow the database file by at most
//    kHandbookGrowthLimitBytes, and leave the table no larger than
//    kHandbookTableLimitBytes and all dictionaries together no larger than
//    kHandbookTablesLimitBytes (held against a table that grew); a table
//    larger than kHandbookUpdatedTableLimitBytes already is refused before
//    anything of the reply runs (emptying or dropping it is one step of
//    SQLite, seconds for a large one); the sizes are counted with SQLite's
//    dbstat (the build asks for it), else the file's pages in use stand for
//    them and the refusal says so;
//  - the table's statements together may take at most kHandbookTableMillis
//    of their thread's processor time and make at most
//    kHandbookTableWrittenBytes reach the file system (the database file and
//    its journal, every byte as it is written, the commit's included, with
//    no cap: a reply of many cheap statements that each change a large
//    dictionary ends there, a copy whose rows come in any order does not);
//    a write that would pass it, with room for taking the table back, is not
//    made (SqliteWriteMeter.h). A statement keeps every page it changes in
//    memory until it ends, counted in what it holds, and the pages are
//    written out then, each once (ChangedPagesKept in HandbookConnection.h);
//  - another program's lock is waited for once in the table, whichever of
//    its statements, their writes or its commit meets it (as long as the
//    program waits for any lock), and the wait ends at the stop; once it
//    has run out, no write of the table can reach the file, and the table
//    ends at once (at the next look of the progress handler, of the gate
//    or before the next statement), told as the file in use.
// After every statement that made the table, and after the last one, the
// table must have the structure it had before (HandbookStructure.h: its
// columns, their types, its key and constraints; it may gain plain columns
// after its own). A refused, failing, interrupted or stopped statement, a
// bound met or a structure changed roll the whole table back. Statements
// that changed no row and no structure end without a commit, which would
// wait for every other program that reads the file. Defensive mode is on
// and extension loading off while they run; the connection's temporary
// storage is kept in memory, which drops its temporary tables, if it had
// any (the program's update runs on a connection of its own).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace kt {

class Database;
struct HandbookBlock;

// The bounds of a directory's statements. Those of one statement are chosen
// from the dictionaries' bounds: a legitimate statement over a dictionary as
// large as they allow (a copy of its rows sorted, grouped or numbered, or in
// any order of its rows, an update or delete through a subquery, several
// statements that change every row, rows deleted and copied back) takes at
// most about half of each here, and about half of the time bound on the
// slowest machine the program has been measured on, so that neither the
// machine's speed nor its load decides its fate (docs/directories-update.md gives the
// measurements); a statement over them owes it to its shape. Those of a
// table together end a reply of many statements each within its own.
//
// The most work one statement may take (steps of SQLite's virtual machine:
// numbering the rows of a 64 MB dictionary of short rows takes about 100
// million).
inline constexpr int kHandbookStatementSteps = 250'000'000;
// The longest value, or row, a statement of a directory may write.
inline constexpr int kHandbookValueLimitBytes = 1024 * 1024;
// The longest line of a reply's block, in bytes as the reply holds it (a
// line in windows-1251 is counted before it is converted to UTF-8): an
// INSERT of a thousand dictionary rows takes a tenth to a half of it.
inline constexpr int kHandbookLineBytes = 256 * 1024;
// The most the update of one directory may add to the database file, and
// the largest a directory may be after its update.
inline constexpr qint64 kHandbookGrowthLimitBytes = 64 * 1024 * 1024;
inline constexpr qint64 kHandbookTableLimitBytes = 64 * 1024 * 1024;
// The largest a directory (made larger elsewhere) may be and still be
// updated, that is emptied or shrunk to kHandbookTableLimitBytes: emptying
// or dropping it is one step of SQLite, which nothing ends. At this size it
// takes about a quarter of a second here, once the count of its pages
// before the statements has read the file (0.6 s at 512 MB; 1.2 s at this
// size with none of the file read before).
inline constexpr qint64 kHandbookUpdatedTableLimitBytes = 256 * 1024 * 1024;
// The most all directories together may hold after the update of one.
inline constexpr qint64 kHandbookTablesLimitBytes = 128 * 1024 * 1024;
// The most one statement of a directory may hold at once while it is
// compiled and run (SQLite's allocations less what it freed): its values,
// registers, sort keys, compiled form, the pages it reads and changes (the
// page cache keeps every page it changes until it ends; one whose changed
// pages would pass this is refused for it) and what it keeps in temporary
// storage (a sort's rows, a statement journal). Sorting the rows of a 64 MB dictionary of short rows
// into another holds about 100 MB; deleting half of them and copying the
// rest back into it, about 160 MB (the copy, the pages changed and the
// statement journal of the pages the deletion changed).
inline constexpr qint64 kHandbookStatementHeldBytes = 256 * 1024 * 1024 + kHandbookTableLimitBytes;
// The longest one statement of a directory may run: its thread's processor
// time, in milliseconds (numbering the rows of a 64 MB dictionary takes 3.5 to
// 5 seconds here, copying 2.3 million short rows of it in a random order 9
// to 10, with others' work running beside).
inline constexpr int kHandbookStatementMillis = 40 * 1000;
// The most processor time the statements of one directory may take
// together (milliseconds), and the most they may make reach the file system
// together: every byte written to the database file and its journal (or
// write-ahead log), as the page cache writes changed pages out after a
// statement, as the journal takes a page's content before it changes, and
// at the commit, counted as it is written, with no cap; a write that would
// pass it, with room left for what a rollback writes back, is not made, and
// the table is refused. A statement keeps every page it changes until it
// ends, so that it writes each once: with a cache of a few megabytes, rows
// inserted away from the key's order write the same pages out and read them
// back again and again (gigabytes for a copy of a 60 MB dictionary in a
// random order). A copy of a dictionary as large as the bounds allow, in any
// order, writes 35-60 MB, its pages once; the most a legitimate reply over
// one was measured to write is 180 MB (docs/directories-update.md gives the measurements).
inline constexpr int kHandbookTableMillis = 120 * 1000;
inline constexpr qint64 kHandbookTableWrittenBytes = 1024LL * 1024 * 1024;
// The most function calls one statement of a directory may hold, the
// longest LIKE or GLOB pattern it may use (bytes), and the most
// instructions of SQLite's virtual machine it may compile to: with the
// value length, what bounds a run of steps between two looks at the time
// (a fraction of a second here, also when every call takes a megabyte).
// A statement that reads no table and calls no function works only on the
// values its text holds, so it may compile to more (an INSERT of a few
// thousand rows).
inline constexpr int kHandbookStatementCalls = 8;
inline constexpr int kHandbookLikePatternBytes = 32;
inline constexpr int kHandbookStatementInstructions = 1024;
inline constexpr int kHandbookLiteralInstructions = 32768;

// The bounds in force: the constants above unless a test sets others for
// the whole process (the setters return the bounds before).
struct HandbookBounds {
    int statementSteps = kHandbookStatementSteps;
    int statementMillis = kHandbookStatementMillis;
    qint64 statementHeldBytes = kHandbookStatementHeldBytes;
    int tableMillis = kHandbookTableMillis;
    qint64 tableWrittenBytes = kHandbookTableWrittenBytes;
};
HandbookBounds HandbookBoundsInForce();
HandbookBounds SetHandbookBounds(const HandbookBounds& bounds);
int HandbookStatementMillis();
int SetHandbookStatementMillis(int ms);

// The table's local columns, "&fields[]=<name>" each, in order ("" for a
// table that does not exist or cannot be read; failure, when given,
// receives SQLite's result code of a read that failed, else 0).
QString HandbookFieldPart(Database& db, const QString& table, int* failure = nullptr);

// The full GET address: updatePath (ending in "?") followed by the fixed
// parameters, the table name, the field part and "&unknown_value=no".
// Nothing is URL-encoded.
QString HandbookRequestUrl(const QString& updatePath, const QString& table, const QString& fieldPart);

// The update address from the settings: [HANDBOOK] UPDATE_PATH, or the
// site's gateway "http://<host>/kpoffline/gate.php?" when missing or empty.
QString HandbookUpdatePath();

// What the run of a table's statements came to. On failure everything of
// the table is rolled back and error says which line and why, or how the
// table's structure changed; stopped says the stop ended it.
struct HandbookResult {
    bool ok = true;
    bool stopped = false;
    bool block = true;   // whether the reply held a block (nothing ran without one)
    QString error;
    // What the table's work made reach the file system, its commit included,
    // once it was committed (see kHandbookTableWrittenBytes).
    qint64 writtenBytes = 0;
};

// Runs the lines of the reply's block (HandbookReply.h) for the table in
// one transaction. progress (may be empty) is told the index of each line
// before it runs, and the number of lines; stop (may be empty) is asked
// while the reply is read, before each statement, while one runs (every few
// steps of SQLite's virtual machine, from the thread that runs it), while a
// lock is waited for and before the commit: when it answers true, the work
// under way ends, the table is rolled back and the result says stopped. A
// reply without a block runs nothing and changes nothing. The connection is
// as it was afterwards (its limits and handlers), except that its like() and
// glob() stay replaced by functions that answer as SQLite's own, and that
// its query optimizations are all on (SQLite's default) whatever they were.
HandbookResult ApplyHandbookReply(Database& db, const QString& table, QByteArray reply,
                                  const std::function<void(int line, int lines)>& progress = {},
                                  const std::function<bool()>& stop = {});

// The same for a reply already read (ReadHandbookReply).
HandbookResult ApplyHandbookBlock(Database& db, const QString& table, const HandbookBlock& block,
                                  const std::function<void(int line, int lines)>& progress = {},
                                  const std::function<bool()>& stop = {});

// The same for lines given one by one (each as one line of a block).
HandbookResult ApplyHandbookStatements(Database& db, const QString& table, const QStringList& statements,
                                       const std::function<void(int)>& progress = {},
                                       const std::function<bool()>& stop = {});

} // namespace kt
