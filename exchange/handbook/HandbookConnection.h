#pragma once
// What the update's connection must be while a directory's reply runs, each
// made for a scope and given back after it (the authorizer, the progress
// handler and the limits, the file's growth, temporary storage in memory,
// freed pages not overwritten, the pages a statement changes kept until it
// ends, a lock wait that ends at the stop), and the
// checks that this SQLite can be made so.

#include "core/db/Database.h"
#include "exchange/handbook/HandbookAuthority.h"
#include "exchange/handbook/HandbookScope.h"

#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <limits>

namespace kt::handbook {

// The integer a pragma of the connection reads (its first column), or none
// when it cannot be read.
inline qint64 PragmaValue(sqlite3* db, const char* pragma, qint64 none = -1)
{
    qint64 value = none;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, pragma, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
}

// Every query optimization of SQLite (a mask of those switched off).
constexpr unsigned kAllOptimizations = 0xffffffffu;

// Installs the authorizer, the work and time bound, the limits of the
// value length, of a line's length and of LIKE patterns (the instruction
// limit is set for each statement), the pattern functions, defensive mode
// and SQLite's query optimizations switched off, for its lifetime (a lower
// limit set by somebody else stays; the optimizations are all on again
// afterwards, as SQLite has them).
class ScopeGuard {
public:
    ScopeGuard(sqlite3* db, Scope& scope) : m_db(db)
    {
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, -1, &m_defensive);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        m_patterns = PatternFunctions::Register(m_db, &scope);
        sqlite3_set_authorizer(m_db, &Authorize, &scope);
        sqlite3_progress_handler(m_db, kStepsPerTick, &OnProgress, &scope);
        m_length = Lower(SQLITE_LIMIT_LENGTH, kHandbookValueLimitBytes);
        // A line is given to SQLite in UTF-8 with the NUL that ends it; one
        // sent in windows-1251 takes up to three bytes for each of its own.
        m_sqlLength = Lower(SQLITE_LIMIT_SQL_LENGTH, 3 * kHandbookLineBytes + 1);
        m_pattern = Lower(SQLITE_LIMIT_LIKE_PATTERN_LENGTH, kHandbookLikePatternBytes);
        m_instructions = sqlite3_limit(m_db, SQLITE_LIMIT_VDBE_OP, -1);
        scope.instructions = m_instructions;
        // No query optimization: the flattener and its kin copy a
        // subquery's expressions into every place that names them while
        // compiling, and a dictionary's statements need none of them.
        sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, m_db, kAllOptimizations);
    }
    ~ScopeGuard()
    {
        sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, m_db, 0u);
        sqlite3_limit(m_db, SQLITE_LIMIT_VDBE_OP, m_instructions);
        sqlite3_limit(m_db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, m_pattern);
        sqlite3_limit(m_db, SQLITE_LIMIT_SQL_LENGTH, m_sqlLength);
        sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, m_length);
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        sqlite3_set_authorizer(m_db, nullptr, nullptr);
        if (m_patterns)
            m_patterns->endScope();
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, m_defensive, nullptr);
    }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

private:
    // Sets the limit to at most value; returns the limit before.
    int Lower(int limit, int value)
    {
        const int before = sqlite3_limit(m_db, limit, -1);
        sqlite3_limit(m_db, limit, std::min(before, value));
        return before;
    }

    sqlite3* m_db;
    PatternFunctions* m_patterns = nullptr;
    int m_defensive = 0;
    int m_length = 0;
    int m_sqlLength = 0;
    int m_pattern = 0;
    int m_instructions = 0;
};

// The program's own look at the file in the middle of a reply (the table's
// structure after a statement that may have made it) for its lifetime: the
// rules and bounds of the reply's statements (the authorizer, the progress
// handler, the instruction limit of the last statement) stand aside, and
// are back afterwards. Only the program's own constant statements run
// meanwhile, never a text of the reply.
class OwnLook {
public:
    OwnLook(sqlite3* db, Scope& scope) : m_db(db), m_scope(scope)
    {
        sqlite3_set_authorizer(m_db, nullptr, nullptr);
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        m_instructions = sqlite3_limit(m_db, SQLITE_LIMIT_VDBE_OP, scope.instructions);
    }
    ~OwnLook()
    {
        sqlite3_limit(m_db, SQLITE_LIMIT_VDBE_OP, m_instructions);
        sqlite3_progress_handler(m_db, kStepsPerTick, &OnProgress, &m_scope);
        sqlite3_set_authorizer(m_db, &Authorize, &m_scope);
    }
    OwnLook(const OwnLook&) = delete;
    OwnLook& operator=(const OwnLook&) = delete;

private:
    sqlite3* m_db;
    Scope& m_scope;
    int m_instructions = 0;
};

// Lets the main database file grow by at most kHandbookGrowthLimitBytes
// (pages on its free list are used first) for its lifetime: SQLite's page
// limit, set back to what it was however the update ends. A statement that
// needs a page beyond it fails with SQLITE_FULL. The rollback journal
// holds only pages the file had before, so it grows by no more than the
// file was; a write-ahead log holds each page once per transaction, so by
// no more than the file plus the limit.
class GrowthLimit {
public:
    explicit GrowthLimit(Database& db) : m_db(db.handle())
    {
        m_previous = db.scalar(QStringLiteral("PRAGMA main.max_page_count")).toLongLong();
        pageSize = db.scalar(QStringLiteral("PRAGMA main.page_size")).toLongLong();
        const qint64 pages = db.scalar(QStringLiteral("PRAGMA main.page_count")).toLongLong();
        if (m_previous <= 0 || pageSize <= 0)
            throw DbError(QStringLiteral("the database's page limit cannot be read"), SQLITE_ERROR);
        // A lower limit set by somebody else stays. The numbers come from
        // SQLite itself (a pragma takes no bound value).
        pageLimit = std::min(m_previous, pages + kHandbookGrowthLimitBytes / pageSize);
        db.scalar(QStringLiteral("PRAGMA main.max_page_count = %1").arg(pageLimit));
    }
    ~GrowthLimit()
    {
        const QByteArray restore = "PRAGMA main.max_page_count = " + QByteArray::number(m_previous);
        sqlite3_exec(m_db, restore.constData(), nullptr, nullptr, nullptr);
    }
    GrowthLimit(const GrowthLimit&) = delete;
    GrowthLimit& operator=(const GrowthLimit&) = delete;

    qint64 pageSize = 0;
    qint64 pageLimit = 0;   // the most pages the file may have meanwhile

private:
    sqlite3* m_db;
    qint64 m_previous = 0;
};

// Keeps the connection's temporary storage (a sorter's runs, a temporary
// table of a subquery or of DISTINCT, a statement journal) in memory for
// its lifetime, where every byte of it is an allocation of SQLite and so
// passes the gate: what a statement keeps there counts as what it holds.
// Otherwise SQLite keeps a few megabytes of it in memory and writes the rest
// to temporary files that no bound sees. Made before the table's
// transaction begins (SQLite refuses the change inside one); the setting
// before is given back afterwards.
class TempStorageInMemory {
public:
    explicit TempStorageInMemory(sqlite3* db) : m_db(db)
    {
        m_previous = int(PragmaValue(m_db, "PRAGMA temp_store"));
        if (m_previous == kMemory)
            return;
        char* why = nullptr;
        if (m_previous < 0 || sqlite3_exec(m_db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, &why) != SQLITE_OK) {
            const QString text = QString::fromUtf8(why ? why : "its setting cannot be read");
            sqlite3_free(why);
            throw DbError(QStringLiteral("the temporary storage of the update's connection cannot be kept in memory: ") + text,
                          SQLITE_ERROR);
        }
    }
    ~TempStorageInMemory()
    {
        if (m_previous >= 0 && m_previous != kMemory) {
            const QByteArray restore = "PRAGMA temp_store = " + QByteArray::number(m_previous);
            sqlite3_exec(m_db, restore.constData(), nullptr, nullptr, nullptr);
        }
    }
    TempStorageInMemory(const TempStorageInMemory&) = delete;
    TempStorageInMemory& operator=(const TempStorageInMemory&) = delete;

private:
    static constexpr int kMemory = 2;
    sqlite3* m_db;
    int m_previous = -1;
};

// Pages freed by the table's statements are not overwritten with zeros for
// its lifetime (SQLite's "fast" secure delete: only where that costs no
// more writing), as this SQLite may be built to do: emptying or dropping a
// large dictionary, one step of SQLite, then takes a quarter of the time.
// A dictionary holds nothing private.
class FastFreeing {
public:
    explicit FastFreeing(sqlite3* db) : m_db(db)
    {
        m_previous = int(PragmaValue(m_db, "PRAGMA main.secure_delete"));
        if (m_previous == 1)
            sqlite3_exec(m_db, "PRAGMA main.secure_delete = FAST", nullptr, nullptr, nullptr);
    }
    ~FastFreeing()
    {
        if (m_previous == 1)
            sqlite3_exec(m_db, "PRAGMA main.secure_delete = ON", nullptr, nullptr, nullptr);
    }
    FastFreeing(const FastFreeing&) = delete;
    FastFreeing& operator=(const FastFreeing&) = delete;

private:
    sqlite3* m_db;
    int m_previous = -1;
};

// Keeps every page a statement changes in the page cache until the
// statement ends, for its lifetime: SQLite's page cache does not spill, and
// writeOutAfterStatement() writes the changed pages out once the statement
// has ended, so that a legitimate statement writes each page it changes
// once. Otherwise the cache, once full (a few megabytes), writes changed
// pages out while the statement runs, and rows inserted away from the key's
// order (a copy in a random order, an insert scattered between a
// dictionary's rows) make it write the same pages out and read them back
// again and again: gigabytes through the file system for one statement over
// a 60 MB dictionary. The pages a statement keeps are allocations of SQLite
// made while it runs, so they count as what it holds, and a statement that
// would keep more than it may hold is refused for that (the spill size is
// the most pages SQLite takes, so that the cache never spills first: one
// just beyond what a statement may hold would let it spill once the pages
// it kept came to that less the cache's own, which it had before).
//
// SQLite's spill setting is a size (pages a cache may hold before it
// spills) and a switch, which its pager takes only outside a transaction,
// and the pragma reads a number given to it as both (a number whose low
// byte is 0 switches spilling off). So both are set before the table's
// transaction begins, the size as a number and the switch on, in words:
// switched off, the pager would not write changed pages out even when asked
// after the statement. Both are given back afterwards, once the transaction
// has ended.
class ChangedPagesKept {
public:
    explicit ChangedPagesKept(sqlite3* db) : m_db(db)
    {
        const qint64 pageSize = PragmaValue(m_db, "PRAGMA main.page_size");
        const qint64 cacheSize = PragmaValue(m_db, "PRAGMA main.cache_size", 0);
        m_previous = PragmaValue(m_db, "PRAGMA main.cache_spill");
        if (!sqlite3_get_autocommit(m_db) || pageSize <= 0 || m_previous < 0)
            throw DbError(QStringLiteral("the page cache of the update's connection cannot be made to keep the pages a "
                                         "statement changes: %1")
                              .arg(sqlite3_get_autocommit(m_db) ? QStringLiteral("its setting cannot be read")
                                                                : QStringLiteral("a transaction is open")),
                          SQLITE_ERROR);
        // A negative size is in KB, a positive one in pages.
        m_cacheBytes = cacheSize < 0 ? -cacheSize * 1024 : cacheSize * pageSize;
        set("PRAGMA main.cache_spill = " + QByteArray::number(std::numeric_limits<int>::max()));
        set("PRAGMA main.cache_spill = ON");
    }
    ~ChangedPagesKept()
    {
        // What the pragma read before: 0 when spilling was off, else the size.
        if (m_previous == 0) {
            sqlite3_exec(m_db, "PRAGMA main.cache_spill = OFF", nullptr, nullptr, nullptr);
            return;
        }
        const QByteArray size = "PRAGMA main.cache_spill = " + QByteArray::number(m_previous);
        sqlite3_exec(m_db, size.constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, "PRAGMA main.cache_spill = ON", nullptr, nullptr, nullptr);
    }
    ChangedPagesKept(const ChangedPagesKept&) = delete;
    ChangedPagesKept& operator=(const ChangedPagesKept&) = delete;

    // Writes the changed pages out when the cache holds more than twice its
    // own size (it keeps at most its own size of unchanged pages, so more
    // than that of changed ones), and so gives their memory back: SQLite's
    // result (a lock code when another program's lock kept them from the
    // file).
    int writeOutAfterStatement() const
    {
        int used = 0;
        int highest = 0;
        sqlite3_db_status(m_db, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
        if (used <= 2 * m_cacheBytes)
            return SQLITE_OK;
        return sqlite3_db_cacheflush(m_db);
    }

private:
    void set(const QByteArray& pragma)
    {
        char* why = nullptr;
        if (sqlite3_exec(m_db, pragma.constData(), nullptr, nullptr, &why) != SQLITE_OK) {
            const QString text = QString::fromUtf8(why ? why : "");
            sqlite3_free(why);
            throw DbError(QStringLiteral("the page cache of the update's connection cannot be made to keep the pages "
                                         "a statement changes: ") + text,
                          SQLITE_ERROR);
        }
    }

    sqlite3* m_db;
    qint64 m_previous = -1;   // what the spill pragma read before (0: spilling off)
    qint64 m_cacheBytes = 0;
};

// Ends a wait of the connection for another's lock at the stop, for its lifetime.
class LockWaitStop {
public:
    LockWaitStop(Database& db, const std::function<bool()>& stop) : m_db(db)
    {
        if (stop)
            m_db.setLockWaitStop(&stop);
    }
    ~LockWaitStop() { m_db.setLockWaitStop(nullptr); }
    LockWaitStop(const LockWaitStop&) = delete;
    LockWaitStop& operator=(const LockWaitStop&) = delete;

private:
    Database& m_db;
};

// Whether this SQLite's query optimizations can be switched off on a
// connection: a subquery in FROM is then kept apart (a co-routine or a table
// of its own) rather than flattened into the statement around it. Tried on
// a connection of its own until it has acted once; where memory is so short
// that the try cannot be made, nothing is told against it.
bool OptimizationSwitchActs();

// Whether this SQLite keeps a connection's temporary storage in memory when
// asked to (it may be built to keep it in files whatever it is asked): a
// sort of 4 MB, which a sorter writing to a file does in about one, meets a
// gate of 3 MB. Tried on a connection of its own until it has acted once;
// where memory is so short that the sort cannot be tried (SQLite's heap
// limit), nothing is told against it (what the caller runs meets the same
// shortage).
bool TempStorageInMemoryActs();

// "" when the bounds that SQLite must lend a hand with act in this process,
// else what is missing.
QString MissingSafeguard();

} // namespace kt::handbook
