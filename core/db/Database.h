#pragma once
// The thin layer over libsqlite3 that the program and the plug-ins share.
//
// Database: one connection. Opens existing files only (never creates one,
// unless asked to for a new file), switches double-quoted string literals
// on (the program's constant SQL texts rely on them), and can wrap a handle
// owned by somebody else (a plug-in receives the program's connection).
// Query: one statement, run with its text unchanged and its values bound;
// all rows are read when it opens, so the rows stay readable while other
// statements run. Fields are found by name without regard to case and read
// as text by the program's number-text rule (see NumberText.h).
// Transaction: rolls back in its destructor unless committed.
// Every failure is a DbError carrying SQLite's message and code; a failure
// that says the file is damaged marks it damaged for the run (DatabaseDamage.h).
// A statement waits for another connection's lock up to the busy timeout;
// once such a wait has run out, the statements of that connection that meet
// the lock again fail at once, so that one user action waits for another
// program's lock once. That ends as soon as the file is free again (a
// statement has had it, or a watcher of the connection has seen it free):
// a later statement that meets a new lock waits for it again.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kt {

class DbError : public std::runtime_error {
public:
    DbError(const QString& message, int code, bool fileRefused = false);
    int code() const { return m_code; }
    QString message() const { return QString::fromStdString(what()); }
    // Whether the program's file system under SQLite refused a file that is
    // no regular file (SqliteFileDoor.h): the message names it and says what it is.
    bool fileRefused() const { return m_fileRefused; }
private:
    int m_code;
    bool m_fileRefused;
};

// Whether an SQLite result code (extended or primary) says another
// connection holds the lock the statement needed (SQLITE_BUSY, SQLITE_LOCKED).
bool IsLockCode(int rc);

// The user's words for a database file that another program holds locked.
QString DatabaseInUseText(const QString& path);
// What to add to the message of a failed action when a lock on the file
// made it fail (DatabaseInUseText as a paragraph of its own), else "".
QString LockFailureNote(const std::exception& e, const QString& path);

// The failure of work that needs a table the file does not hold, in
// SQLite's words for it ("no such table: <name>").
DbError NoSuchTableError(const QString& table);
// The table a failure says the file does not hold (SQLite's words or
// NoSuchTableError's); "" for any other failure.
QString MissingTableOf(const std::exception& e);

// How long a statement of a connection opened from now on waits for another
// connection's lock before it fails (5000 ms unless changed; tests shorten it).
void SetBusyTimeoutMs(int ms);
int BusyTimeoutMs();
// How many times in this process a statement has waited the whole busy
// timeout for a lock and given up.
quint64 LockWaitsRunOut();

// What the program shows the user while a connection's statement waits for
// another connection's lock: called on the waiting thread, from inside the
// wait, once a wait of a connection opened here, or of a reader that shares
// such a connection's wait (WaitForLocksAs), has lasted
// kLockWaitNoticeAfterMs, once a wait, with the database file's path as
// that connection opened it. Never from within the call itself. Null (the
// default): nothing is shown.
using LockWaitNotice = std::function<void(const QString& file)>;
inline constexpr int kLockWaitNoticeAfterMs = 300;
void SetLockWaitNotice(LockWaitNotice notice);

// For its lifetime, the waits on this thread (of its connections, and of
// the readers on it that share a connection's wait) are told to `notice`
// instead of the program's: a worker thread's window shows them where its
// user looks. `notice` is called from inside the wait: it hands the words
// on without waiting for another thread. One at a time on a thread (an
// inner one stands until it goes).
class LockWaitNoticeHere {
public:
    explicit LockWaitNoticeHere(LockWaitNotice notice);
    ~LockWaitNoticeHere();
    LockWaitNoticeHere(const LockWaitNoticeHere&) = delete;
    LockWaitNoticeHere& operator=(const LockWaitNoticeHere&) = delete;

private:
    LockWaitNotice m_notice;
    const LockWaitNotice* m_before;
};

// What a wait for another program's lock on the file says while it lasts:
// "The database file <file> is in use by another program: waiting for it".
QString LockWaitText(const QString& path);

struct LockWait;
// A connection's lock wait as another connection may share it (Database::lockWaitShare).
using LockWaitShare = std::shared_ptr<LockWait>;

// A value bound to a parameter: a null QVariant is NULL; integer types bind
// as INTEGER, double as REAL, QByteArray as BLOB, everything else as TEXT.
using SqlValue = QVariant;
using SqlParams = std::vector<SqlValue>;

class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    enum class OpenMode { MustExist, CreateIfMissing };
    // Opens the file at exactly this path; throws DbError (also when the
    // file is missing and mode is MustExist). Closes any previous connection.
    void open(const QString& path, OpenMode mode = OpenMode::MustExist);
    // Uses a connection opened elsewhere; close() then only forgets it.
    void adopt(sqlite3* handle);
    void close();

    bool isOpen() const { return m_db != nullptr; }
    sqlite3* handle() const { return m_db; }
    QString path() const { return m_path; }

    // Runs every statement of the text (values bound to the first one);
    // throws DbError at the first failure.
    void exec(const QString& sql, const SqlParams& params = {});
    // Runs one statement and returns the first column of its first row as
    // text ("" when there is no row).
    QString scalar(const QString& sql, const SqlParams& params = {});

    // Whether this connection can write now: the file may be read-only,
    // another process may hold its write lock (waited for up to waitMs, or
    // until stop returns true), or its first write may fail (a folder in
    // which no journal can be made). It takes the write lock, writes one
    // page and rolls it back, so nothing changes; detail gets SQLite's words
    // for a refusal.
    // With ToCommit it takes what a commit needs: in rollback-journal mode
    // the file's exclusive lock, which another connection's read keeps out
    // as well (LockedByReader when only readers hold it); in WAL mode,
    // where readers keep no commit out, the write lock alone.
    enum class WriteAccess { Writable, ReadOnly, Locked, LockedByReader, Unwritable };
    enum class ProbeDepth { ToWrite, ToCommit };
    WriteAccess probeWriteAccess(int waitMs, const std::function<bool()>& stop = {}, QString* detail = nullptr,
                                 ProbeDepth depth = ProbeDepth::ToWrite);
    // How long this connection's statements wait for another connection's
    // lock (the busy timeout's value when it was opened), and the readers
    // that share its wait (WaitForLocksAs) as well.
    void setLockWaitMs(int ms);
    int lockWaitMs() const;
    // How long this connection's own statements wait, the readers that
    // share its wait keeping the time set above (LockWaitFor).
    void setOwnLockWaitMs(int ms);
    // While stop is set (nullptr: none), a wait for another connection's
    // lock ends as soon as stop returns true, asked before each of the
    // wait's sleeps (at most 100 ms apart); the statement then fails with
    // SQLITE_BUSY, and the lock is not given up for the statements after it.
    // Set before open(), it serves the first read of open() too. The caller
    // keeps stop alive until it sets nullptr again or the connection closes.
    void setLockWaitStop(const std::function<bool()>* stop);
    // While on, this connection's waits for another connection's lock are
    // one wait of its lock-wait time: their sleeps together never pass it,
    // and once it has run out a lock met fails at once, whatever the file
    // does meanwhile, until it is turned off (which starts a new wait). A
    // piece of work of many statements waits so once, whichever of its
    // statements, its writes of the page cache or its commit meets a lock.
    void setOneLockWait(bool on);
    // SQLite's quick check, table by table (each with its indexes), the fewest rows first, for at most
    // about budgetMs whatever the tables' size (a table's check under way then is interrupted: call it with
    // no statement of this connection under way): "" when it finds nothing wrong (a table it could not
    // check for a lock or for time counts as nothing found), else its first finding or the damage error
    // that stopped it.
    QString quickCheck(int budgetMs);

    // A file marked damaged during this run (DatabaseDamage.h) is written no
    // more: every statement through this connection checks that first.
    void refuseWritesIfDamaged();
    // A statement through this connection completed: the lock it needed was had.
    void noteStatementDone();
    // Whether a wait for another connection's lock ran out and the file has
    // not been seen free since: statements that meet a lock fail at once.
    bool lockWaitGivenUp() const;
    // Whether, within one wait (setOneLockWait), that wait has run out: no
    // write of the piece of work can reach the file any more. Reads only
    // atomics: it may be asked from inside SQLite's allocator.
    bool oneLockWaitRunOut() const;
    // This connection's lock wait, for a reader of the same file on a
    // connection of its own (WaitForLocksAs); null when it was not opened here.
    LockWaitShare lockWaitShare() const;

    qint64 lastInsertRowId() const;
    int changes() const;
    bool inTransaction() const;
    bool tableExists(const QString& table);
    QStringList tableNames();

private:
    sqlite3* m_db = nullptr;
    bool m_owned = false;
    LockWaitShare m_lockWait;   // how a connection opened here waits for locks
    const std::function<bool()>* m_lockWaitStop = nullptr;   // see setLockWaitStop
    QString m_path;
    unsigned m_damageSeen = 0;
};

// One cell as read: its storage class and its text by the number-text rule.
enum class CellType : unsigned char { Null, Integer, Real, Text, Blob };

class Query {
public:
    explicit Query(Database& db);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Prepares and runs one statement, reading all its rows; the first row
    // becomes current. On failure the query is left closed and DbError is thrown.
    void open(const QString& sql, const SqlParams& params = {});
    // Runs one statement that returns no rows (rows it returns are dropped).
    void exec(const QString& sql, const SqlParams& params = {});
    void close();

    bool isActive() const { return m_active; }
    const QString& sql() const { return m_sql; }

    // Row access; recordCount() and the field readers throw on a closed query.
    int recordCount() const;
    bool eof() const;
    bool isEmpty() const { return recordCount() == 0; }
    void first();
    void next();
    int row() const { return m_row; }
    void setRow(int row);

    int fieldCount() const;
    QString fieldName(int column) const;
    int fieldIndex(const QString& name) const;   // -1 when absent; case plays no part
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }

    // The current row's field as text (NULL -> ""); throws for an unknown name.
    QString fieldAsText(const QString& name) const;
    QString text(int column) const;
    QString text(int row, int column) const;
    CellType type(int row, int column) const;
    bool isNull(const QString& name) const;
    // The value with its storage class (NULL -> null QVariant, REAL -> double, ...).
    QVariant value(const QString& name) const;
    QVariant value(int row, int column) const;

private:
    void requireActive() const;
    void run(const QString& sql, const SqlParams& params, bool keepRows);

    Database& m_db;
    QString m_sql;
    bool m_active = false;
    QStringList m_names;
    std::vector<QString> m_cells;    // row-major, m_names.size() per row
    std::vector<CellType> m_types;
    int m_rows = 0;
    int m_row = 0;
};

class Transaction {
public:
    enum class Mode { Deferred, Immediate };
    explicit Transaction(Database& db, Mode mode = Mode::Deferred);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
    void rollback();
private:
    Database& m_db;
    bool m_open = false;
};

// Makes a read-only connection (a reader on a thread of its own) wait for
// another program's lock as long as the connection that gave the share
// does (its lasting time, setLockWaitMs; on a schedule of its own, apart
// from that connection's momentary and one waits), and share its give-up: while that connection's wait is given up, the reader's
// statements that meet the lock fail at once, and a wait of the reader's
// that runs out is given up for that connection too, so that one action
// waits once whichever connection meets the lock first. Waits that run out
// together count as one. The caller keeps the share until the reader is
// closed. Without a share: a plain wait of the busy timeout.
void WaitForLocksAs(sqlite3* reader, const LockWaitShare& share);

// A connection's own statements' lock-wait time (Database::setOwnLockWaitMs)
// set to ms for the object's lifetime; the time it had comes back after.
// The readers that share its wait keep the connection's lasting time: a
// write of this thread that waits for nothing makes no read of theirs fail
// at the first lock it meets (that write's own commit under way among them).
class LockWaitFor {
public:
    LockWaitFor(Database& db, int ms) : m_db(db), m_before(db.lockWaitMs()) { m_db.setOwnLockWaitMs(ms); }
    ~LockWaitFor() { m_db.setOwnLockWaitMs(m_before); }
    LockWaitFor(const LockWaitFor&) = delete;
    LockWaitFor& operator=(const LockWaitFor&) = delete;

private:
    Database& m_db;
    int m_before;
};

// One wait of a connection's lock-wait time (Database::setOneLockWait) for
// the object's lifetime.
class OneLockWait {
public:
    explicit OneLockWait(Database& db) : m_db(db) { m_db.setOneLockWait(true); }
    ~OneLockWait() { m_db.setOneLockWait(false); }
    OneLockWait(const OneLockWait&) = delete;
    OneLockWait& operator=(const OneLockWait&) = delete;

private:
    Database& m_db;
};

// Throws the DbError of a failed SQLite call on db (its message, with
// context before it when given), after noting a damaged file. A file the
// program's file system refused on this thread is told in its words.
[[noreturn]] void ThrowSqliteError(sqlite3* db, int rc, const QString& context = {});

// The words of a failed SQLite call on db: those of a file the program's
// file system refused on this thread for it (*fileRefused set), else
// SQLite's message.
QString SqliteFailureWords(sqlite3* db, int rc, bool* fileRefused = nullptr);

// Binds params to a prepared statement (1-based, in order). Throws DbError.
void BindParams(sqlite3* db, sqlite3_stmt* stmt, const SqlParams& params);

} // namespace kt
