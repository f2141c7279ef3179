#include "exchange/handbook/HandbookUpdate.h"

#include "core/db/Database.h"
#include "core/db/SqliteMemoryGate.h"
#include "core/db/WorkDeadline.h"
#include "core/settings/Settings.h"
#include "exchange/handbook/HandbookReply.h"
#include "exchange/handbook/HandbookScan.h"
#include "exchange/handbook/HandbookStructure.h"
#include "exchange/handbook/HandbookTables.h"
#include "platform/TextCodec.h"
#include "sections/SiteAddress.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QStorageInfo>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace kt {

QString HandbookCaption(const QString& table)
{
    for (const RHandbookTable& t : HandbookTables)
        if (table.compare(QLatin1String(t.Table.data(), static_cast<qsizetype>(t.Table.size())), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(t.Caption.data(), static_cast<qsizetype>(t.Caption.size()));
    return QString();
}

bool IsHandbookTable(const QString& table)
{
    for (const RHandbookTable& t : HandbookTables)
        if (table.compare(QLatin1String(t.Table.data(), static_cast<qsizetype>(t.Table.size())), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {

// How long a statement of a directory may run (tests set it longer).
std::atomic<int> g_statementMillis{kHandbookStatementMillis};

// The table's columns, in order (none when it does not exist).
QStringList ColumnsOf(Database& db, const QString& table)
{
    QStringList columns;
    Query q(db);
    // The name comes from the program's own table list.
    q.open(QStringLiteral("pragma table_info(\"") + table + QStringLiteral("\")"));
    for (int r = 0; r < q.recordCount(); ++r) {
        q.setRow(r);
        columns << q.fieldAsText(QStringLiteral("name"));
    }
    return columns;
}

} // namespace

int HandbookStatementMillis()
{
    return g_statementMillis.load();
}

int SetHandbookStatementMillis(int ms)
{
    return g_statementMillis.exchange(ms);
}

QString HandbookFieldPart(Database& db, const QString& table, int* failure)
{
    QString part;
    if (failure)
        *failure = 0;
    try {
        for (const QString& column : ColumnsOf(db, table))
            part += QStringLiteral("&fields[]=") + column;
    } catch (const DbError& e) {
        if (failure)
            *failure = e.code();
        return QString();
    }
    return part;
}

QString HandbookRequestUrl(const QString& updatePath, const QString& table, const QString& fieldPart)
{
    return updatePath + QStringLiteral("ver_protocol=1.0.0&extended=full&act=data_get&answer_type=plain&lang=") +
           QStringLiteral("EN") + QStringLiteral("&answer_data_type=insert") + QStringLiteral("&table_name=") + table +
           fieldPart + QStringLiteral("&unknown_value=no");
}

QString HandbookUpdatePath()
{
    const QString gateway = QStringLiteral("http://") + SiteHost() + QStringLiteral("/kpoffline/gate.php?");
    const QString stored = Settings::Program().ReadIniValue(QLatin1String(sk::UpdatePath.section),
                                                            QLatin1String(sk::UpdatePath.key), gateway);
    return stored.isEmpty() ? gateway : stored;
}

namespace {

// "1 second", "2.5 seconds".
QString SecondsText(int millis)
{
    const QString number = QString::number(millis / 1000.0, 'g', 6);
    return number + (millis == 1000 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
}

// What a statement over its time is refused for: the processor time its
// thread spent on it, so that the same statement meets the bound after the
// same work whatever else the machine does.
QString TimeRefusal(int millis)
{
    return QStringLiteral("more than %1 of processor time, the most a statement of a directory may use").arg(SecondsText(millis));
}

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
    WorkDeadline time;       // the statement under way's processor time
    int millis = HandbookStatementMillis();   // how long a statement may run
    const std::function<bool()>* stop = nullptr;   // asked every few steps
    bool stopped = false;    // the last statement was stopped by it
    int instructions = 0;    // the connection's own instruction limit
    SqliteMemoryGate* gate = nullptr;   // armed while a statement is compiled and run
    QSet<QByteArray> fileTables;   // the tables and views of the file, in lower case
    LibraryTables library;           // what SQLite itself names as tables

    bool stopAsked() const { return stop && *stop && (*stop)(); }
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
            stopped = true;
            return;
        case SqliteMemoryGate::Refusal::Held:
            if (refusal.isEmpty())
                refusal = QStringLiteral("more than %1 MB held at once, the most a statement of a directory may hold")
                              .arg(kHandbookStatementHeldBytes / (1024 * 1024));
            return;
        case SqliteMemoryGate::Refusal::Time:
            if (refusal.isEmpty())
                refusal = TimeRefusal(millis);
            return;
        }
    }
};

// The progress handler is called once for every kStepsPerTick steps of the
// virtual machine, at the first loop or jump after them: often enough that
// the steps between two calls hold at most a few function calls.
constexpr int kStepsPerTick = 16;

int OnProgress(void* data)
{
    auto* scope = static_cast<Scope*>(data);
    QString why;
    if (scope->stop && (*scope->stop)()) {
        scope->stopped = true;
        why = QStringLiteral("stopped");
    } else if (++scope->ticks > kHandbookStatementSteps / kStepsPerTick) {
        why = QStringLiteral("more work than %1 million steps, the most a statement of a directory may take")
                  .arg(kHandbookStatementSteps / 1000000);
    } else if (scope->time.passed()) {
        why = TimeRefusal(scope->millis);
    } else {
        return 0;
    }
    if (scope->refusal.isEmpty())
        scope->refusal = why;
    return 1;   // interrupts the statement
}

// The functions a statement of a directory may call: each one's work grows
// no faster than its input (whose length the value limit bounds), so one
// call takes a few milliseconds at most. Left out are those whose work
// grows with the product of two operands (instr, replace, the two-operand
// trim, a JSON document merged into another, ...), those that read or
// write beyond the statement, and those nobody needs here. LIKE and GLOB,
// whose work grows with their pattern, have its length bounded.
bool IsBoundedFunction(const char* name)
{
    static const char* const kFunctions[] = {
        // scalar
        // (not printf nor format: a width or precision, a mere number, makes
        // a text of its size one character at a time, seconds in one call)
        "abs", "changes", "char", "coalesce", "concat", "concat_ws", "glob", "hex", "ifnull", "iif",
        "last_insert_rowid", "length", "like", "likelihood", "likely", "lower", "max", "min", "nullif", "octet_length",
        "quote", "random", "randomblob", "round", "sign", "soundex", "substr", "substring", "total_changes",
        "typeof", "unicode", "unlikely", "upper", "zeroblob",
        // date and time
        "date", "time", "datetime", "julianday", "unixepoch", "strftime", "timediff", "current_date", "current_time",
        "current_timestamp",
        // aggregate (their work follows the rows, which the steps bound)
        "avg", "count", "group_concat", "string_agg", "sum", "total",
        // window
        "row_number", "rank", "dense_rank", "percent_rank", "cume_dist", "ntile", "lag", "lead", "first_value",
        "last_value", "nth_value",
        // mathematical
        "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "ceiling", "cos", "cosh", "degrees", "exp",
        "floor", "ln", "log", "log10", "log2", "mod", "pi", "pow", "power", "radians", "sin", "sinh", "sqrt", "tan",
        "tanh", "trunc",
    };
    return name && std::any_of(std::begin(kFunctions), std::end(kFunctions),
                               [name](const char* f) { return qstricmp(f, name) == 0; });
}

// What a write that SQLite found full (SQLITE_FULL, "database or disk is
// full") met: the page limit below, or the disk that holds the database
// file and its journal, full (less than a megabyte left there). The
// statements keep no temporary storage on disk (TempStorageInMemory).
QString FullRefusal(const QString& path)
{
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    if (disk.isValid() && disk.bytesAvailable() < 1024 * 1024)
        return QStringLiteral("the disk that holds the database file %1 is full").arg(QDir::toNativeSeparators(path));
    return QStringLiteral("the update of one directory may add at most %1 MB to the database file")
        .arg(kHandbookGrowthLimitBytes / (1024 * 1024));
}

bool Same(const char* name, const QByteArray& table)
{
    return name && qstricmp(name, table.constData()) == 0;
}

bool IsSchemaTable(const char* name)
{
    return name && (qstricmp(name, "sqlite_master") == 0 || qstricmp(name, "sqlite_schema") == 0);
}

int Authorize(void* data, int action, const char* a1, const char* a2, const char* dbName, const char*)
{
    auto* scope = static_cast<Scope*>(data);
    const bool main = !dbName || qstrcmp(dbName, "main") == 0;
    auto refuse = [&](const QString& what) {
        if (scope->refusal.isEmpty())
            scope->refusal = what;
        return SQLITE_DENY;
    };
    switch (action) {
    case SQLITE_SELECT:
        return SQLITE_OK;
    case SQLITE_RECURSIVE:
        return refuse(QStringLiteral("a recursive query"));
    case SQLITE_FUNCTION:
        // Told once for every call the statement holds, as it is prepared.
        if (!IsBoundedFunction(a2))
            return refuse(QStringLiteral("a statement of a directory may call only functions whose work grows no "
                                         "faster than their input"));
        if (++scope->calls > kHandbookStatementCalls)
            return refuse(QStringLiteral("more than %1 function calls, the most a statement of a directory may hold")
                              .arg(kHandbookStatementCalls));
        return SQLITE_OK;
    case SQLITE_READ:
        if (main && a1 && (IsHandbookTable(QString::fromUtf8(a1)) || IsSchemaTable(a1))) {
            ++scope->reads;
            return SQLITE_OK;
        }
        // Rows counted but no column read: SQLite names what they come from,
        // which for a common table expression is the expression's own name.
        // What the expression reads was authorised on its own; a table or
        // view of the file, or one of SQLite's own (dbstat, the pragma
        // tables, ...), stays unread.
        if (a1 && a2 && !*a2 && !scope->fileTables.contains(QByteArray(a1).toLower()) && !scope->library.names(a1)) {
            ++scope->reads;
            return SQLITE_OK;
        }
        return refuse(QStringLiteral("reading table %1").arg(QString::fromUtf8(a1 ? a1 : "")));
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        // The schema table changes only with a creation or removal, each
        // authorised on its own below (it cannot be written directly).
        if (main && (Same(a1, scope->table) || IsSchemaTable(a1)))
            return SQLITE_OK;
        return refuse(QStringLiteral("writing table %1").arg(QString::fromUtf8(a1 ? a1 : "")));
    case SQLITE_CREATE_TABLE:
    case SQLITE_DROP_TABLE:
        if (main && Same(a1, scope->table)) {
            if (action == SQLITE_CREATE_TABLE)
                scope->madeTable = true;
            return SQLITE_OK;
        }
        return refuse(QStringLiteral("%1 of table %2")
                          .arg(action == SQLITE_CREATE_TABLE ? QStringLiteral("creation") : QStringLiteral("removal"),
                               QString::fromUtf8(a1 ? a1 : "")));
    case SQLITE_CREATE_INDEX:
        // The index SQLite makes for a UNIQUE or PRIMARY KEY constraint of
        // the table being made (no statement can name an index so).
        if (main && Same(a2, scope->table) && a1 && qstrnicmp(a1, "sqlite_autoindex_", 17) == 0)
            return SQLITE_OK;
        return refuse(QStringLiteral("a change of the database's structure"));
    case SQLITE_PRAGMA:
        return refuse(QStringLiteral("PRAGMA %1").arg(QString::fromUtf8(a1 ? a1 : "")));
    case SQLITE_ATTACH:
        return refuse(QStringLiteral("ATTACH"));
    case SQLITE_DETACH:
        return refuse(QStringLiteral("DETACH"));
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        return refuse(QStringLiteral("a transaction command"));
    default:
        return refuse(QStringLiteral("a change of the database's structure"));
    }
}

// What a statement whose LIKE or GLOB pattern is too long is refused for.
QString PatternRefusal()
{
    return QStringLiteral("a LIKE or GLOB pattern of a directory may be at most %1 bytes long").arg(kHandbookLikePatternBytes);
}

// like() and glob() for the statements of a directory. The length of the
// pattern is checked here, so that a statement refused for it is known by
// that (SQLite tells its own check only in words); the match itself is
// SQLite's own like() or glob(), run on a connection of its own in memory,
// so that every answer is SQLite's. Once registered on a connection they
// stay (SQLite cannot give its own functions back): outside a scope they
// pass every call on, until the connection closes or a new registration
// replaces them.
class PatternFunctions {
public:
    // Registers them on db for scope; nullptr when they cannot be (SQLite's
    // own functions then meet the pattern limit of the connection). The
    // caller ends the scope with endScope().
    static PatternFunctions* Register(sqlite3* db, Scope* scope)
    {
        auto* own = new PatternFunctions;
        if (!own->open()) {
            delete own;
            return nullptr;
        }
        own->m_scope = scope;
        own->m_refs = 4;   // the three functions and the scope (a failed registration releases its own)
        const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
        sqlite3_create_function_v2(db, "like", 2, flags, &own->m_like2, &Call, nullptr, nullptr, &Release);
        sqlite3_create_function_v2(db, "like", 3, flags, &own->m_like3, &Call, nullptr, nullptr, &Release);
        sqlite3_create_function_v2(db, "glob", 2, flags, &own->m_glob, &Call, nullptr, nullptr, &Release);
        return own;
    }
    void endScope()
    {
        m_scope = nullptr;
        Release(&m_like2);
    }

private:
    struct Function {
        PatternFunctions* owner = nullptr;
        sqlite3_stmt* stmt = nullptr;
    };

    PatternFunctions() { m_like2.owner = m_like3.owner = m_glob.owner = this; }
    ~PatternFunctions()
    {
        sqlite3_finalize(m_like2.stmt);
        sqlite3_finalize(m_like3.stmt);
        sqlite3_finalize(m_glob.stmt);
        sqlite3_close(m_own);
    }
    PatternFunctions(const PatternFunctions&) = delete;
    PatternFunctions& operator=(const PatternFunctions&) = delete;

    bool open()
    {
        return sqlite3_open_v2(":memory:", &m_own, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(m_own, "SELECT like(?1, ?2)", -1, &m_like2.stmt, nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(m_own, "SELECT like(?1, ?2, ?3)", -1, &m_like3.stmt, nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(m_own, "SELECT glob(?1, ?2)", -1, &m_glob.stmt, nullptr) == SQLITE_OK;
    }
    static void Release(void* data)
    {
        PatternFunctions* owner = static_cast<Function*>(data)->owner;
        if (--owner->m_refs == 0)
            delete owner;
    }
    // Whether SQLite's own function would look at the pattern's length
    // (where blobs never match, it answers at once for them).
    static bool Measured(sqlite3_value** argv)
    {
        static const bool blobsNeverMatch = sqlite3_compileoption_used("LIKE_DOESNT_MATCH_BLOBS") != 0;
        return !blobsNeverMatch ||
               (sqlite3_value_type(argv[0]) != SQLITE_BLOB && sqlite3_value_type(argv[1]) != SQLITE_BLOB);
    }
    static void Call(sqlite3_context* context, int argc, sqlite3_value** argv)
    {
        auto* f = static_cast<Function*>(sqlite3_user_data(context));
        PatternFunctions* owner = f->owner;
        if (owner->m_scope && Measured(argv) && sqlite3_value_bytes(argv[0]) > kHandbookLikePatternBytes) {
            if (owner->m_scope->refusal.isEmpty())
                owner->m_scope->refusal = PatternRefusal();
            sqlite3_result_error(context, "pattern too long", -1);
            return;
        }
        // A failure of the copy of a value, or of the match, fails the
        // statement that called (a value never answered is no "no match").
        int rc = SQLITE_OK;
        for (int i = 0; i < argc && rc == SQLITE_OK; ++i)
            rc = sqlite3_bind_value(f->stmt, i + 1, argv[i]);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(f->stmt);
        if (rc == SQLITE_ROW)
            sqlite3_result_value(context, sqlite3_column_value(f->stmt, 0));
        else if ((rc & 0xff) == SQLITE_NOMEM)
            sqlite3_result_error_nomem(context);
        else
            sqlite3_result_error(context, sqlite3_errmsg(owner->m_own), -1);
        sqlite3_reset(f->stmt);
        sqlite3_clear_bindings(f->stmt);
    }

    sqlite3* m_own = nullptr;
    Function m_like2, m_like3, m_glob;
    Scope* m_scope = nullptr;
    int m_refs = 0;
};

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
        const qint64 limit = std::min(m_previous, pages + kHandbookGrowthLimitBytes / pageSize);
        db.scalar(QStringLiteral("PRAGMA main.max_page_count = %1").arg(limit));
    }
    ~GrowthLimit()
    {
        const QByteArray restore = "PRAGMA main.max_page_count = " + QByteArray::number(m_previous);
        sqlite3_exec(m_db, restore.constData(), nullptr, nullptr, nullptr);
    }
    GrowthLimit(const GrowthLimit&) = delete;
    GrowthLimit& operator=(const GrowthLimit&) = delete;

    qint64 pageSize = 0;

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
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, "PRAGMA temp_store", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            m_previous = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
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

// The names of the file's tables and views (main and temporary), in lower
// case, as SQLite compares names.
QSet<QByteArray> TablesOfTheFile(sqlite3* db)
{
    QSet<QByteArray> names;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db,
                                "SELECT name FROM main.sqlite_master WHERE type IN ('table', 'view') UNION ALL "
                                "SELECT name FROM temp.sqlite_master WHERE type IN ('table', 'view')",
                                -1, &stmt, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            names.insert(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                    sqlite3_column_bytes(stmt, 0))
                             .toLower());
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw DbError(QStringLiteral("the tables of the database cannot be read: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))),
                      rc);
    return names;
}

// What tells whether the table's statements changed anything: the rows
// they inserted, updated or deleted, and the schema's version.
struct ChangeMark {
    sqlite3_int64 rows = 0;
    qint64 schema = 0;
    bool operator==(const ChangeMark&) const = default;
};

ChangeMark ChangesOf(Database& db)
{
    return {sqlite3_total_changes64(db.handle()), db.scalar(QStringLiteral("PRAGMA main.schema_version")).toLongLong()};
}

// Pages freed by the table's statements are not overwritten with zeros for
// its lifetime (SQLite's "fast" secure delete: only where that costs no
// more writing), as this SQLite may be built to do: emptying or dropping a
// large dictionary, one step of SQLite, then takes a quarter of the time.
// A dictionary holds nothing private.
class FastFreeing {
public:
    explicit FastFreeing(sqlite3* db) : m_db(db)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, "PRAGMA main.secure_delete", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            m_previous = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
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

// The table's CREATE TABLE text and those of its own indexes and triggers
// (the name comes from the program's own table list, and is bound).
HandbookTableStructure StructureOf(sqlite3* db, const QByteArray& table)
{
    HandbookTableStructure structure;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db,
                                "SELECT type = 'table', sql FROM main.sqlite_master WHERE tbl_name = ?1 COLLATE NOCASE "
                                "AND sql IS NOT NULL AND (type = 'table' OR type = 'index' OR type = 'trigger') "
                                "ORDER BY type = 'table' DESC, name COLLATE NOCASE",
                                -1, &stmt, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(stmt, 1, table.constData(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW)
            break;
        const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
        if (sqlite3_column_int(stmt, 0) != 0) {
            structure.exists = true;
            structure.sql = sql;
        } else {
            structure.others << sql;
        }
    }
    if (rc != SQLITE_DONE) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        throw DbError(QStringLiteral("the table's structure cannot be read: %1").arg(why), rc);
    }
    sqlite3_finalize(stmt);
    return structure;
}

// Runs one statement of SQLite for a check of this file (no value of the
// reply in it); throws on failure, the stop's interruption included.
class Check {
public:
    Check(sqlite3* db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            fail(sqlite3_errcode(m_db));
    }
    ~Check() { sqlite3_finalize(m_stmt); }
    Check(const Check&) = delete;
    Check& operator=(const Check&) = delete;
    Check& bind(int i, const QByteArray& text)
    {
        sqlite3_bind_text(m_stmt, i, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Check& bind(int i, qint64 value)
    {
        sqlite3_bind_int64(m_stmt, i, value);
        return *this;
    }
    // The next row; false after the last.
    bool next()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail(rc);
        return false;
    }
    QByteArray text(int column) const
    {
        return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column)), sqlite3_column_bytes(m_stmt, column));
    }
    qint64 number(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    [[noreturn]] void fail(int rc) { throw DbError(QString::fromUtf8(sqlite3_errmsg(m_db)), rc); }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// How many pages of the file dictionaries fill: a table's trees (the table
// and its indexes) counted one page at a time with SQLite's dbstat, and no
// further than asked, so that a count takes a fraction of a second whatever
// the table's size; stop ends it. Where this SQLite lacks dbstat, the file's
// pages in use (more than any table's) stand for every count.
class PageCount {
public:
    PageCount(sqlite3* db, const std::function<bool()>& stop) : m_db(db), m_stop(stop)
    {
        sqlite3_stmt* probe = nullptr;
        m_dbstat = sqlite3_prepare_v2(m_db, "SELECT 1 FROM dbstat('main') LIMIT 0", -1, &probe, nullptr) == SQLITE_OK;
        sqlite3_finalize(probe);
    }

    // Whether the counts are a table's own (else the file's).
    bool own() const { return m_dbstat; }

    // The pages the table fills, or cap when it fills more (0 when it does not exist).
    qint64 table(const QByteArray& table, qint64 cap)
    {
        const Stopping stopping(m_db, m_stop);
        if (!m_dbstat)
            return std::min(used(), cap);
        QList<QByteArray> trees;
        {
            Check names(m_db, "SELECT name FROM main.sqlite_master WHERE tbl_name = ?1 COLLATE NOCASE AND rootpage > 0 "
                              "AND (type = 'table' OR type = 'index')");
            names.bind(1, table);
            while (names.next())
                trees << names.text(0);
        }
        qint64 pages = 0;
        for (const QByteArray& tree : std::as_const(trees)) {
            if (pages >= cap)
                break;
            Check count(m_db, "SELECT count(*) FROM (SELECT 1 FROM dbstat('main') WHERE name = ?1 LIMIT ?2)");
            count.bind(1, tree).bind(2, cap - pages);
            if (count.next())
                pages += count.number(0);
        }
        return std::min(pages, cap);
    }

    // The pages of the file in use (its pages less those on its free list).
    qint64 used()
    {
        Check used(m_db, "SELECT page_count - freelist_count FROM pragma_page_count(), pragma_freelist_count()");
        return used.next() ? used.number(0) : 0;
    }

private:
    // The stop asked every thousand steps of a count, for its lifetime.
    class Stopping {
    public:
        Stopping(sqlite3* db, const std::function<bool()>& stop) : m_db(db)
        {
            if (stop)
                sqlite3_progress_handler(m_db, 1000, &Asked, const_cast<std::function<bool()>*>(&stop));
        }
        ~Stopping() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
        Stopping(const Stopping&) = delete;
        Stopping& operator=(const Stopping&) = delete;

    private:
        static int Asked(void* data) { return (*static_cast<const std::function<bool()>*>(data))() ? 1 : 0; }
        sqlite3* m_db;
    };

    sqlite3* m_db;
    const std::function<bool()>& m_stop;
    bool m_dbstat = false;
};

// What a statement over the instruction limit is refused for.
QString InstructionRefusal(int limit)
{
    if (limit == kHandbookStatementInstructions)
        return QStringLiteral("a statement of a directory that reads a table or calls a function may compile to at most "
                              "%1 instructions of SQLite's virtual machine")
            .arg(limit);
    return QStringLiteral("a statement of a directory may compile to at most %1 instructions of SQLite's virtual machine")
        .arg(limit);
}

// Whether SQLite's heap limit (sqlite3_hard_heap_limit64), when one is
// set, was met since the counts were last cleared (ClearMemoryPeaks): the
// most memory in use and the largest request then would pass it.
bool HeapLimitMet()
{
    const sqlite3_int64 limit = sqlite3_hard_heap_limit64(-1);
    sqlite3_int64 used = 0;
    sqlite3_int64 peak = 0;
    sqlite3_int64 request = 0;
    sqlite3_int64 largest = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &used, &peak, 0);
    sqlite3_status64(SQLITE_STATUS_MALLOC_SIZE, &request, &largest, 0);
    return limit > 0 && peak + largest >= limit;
}

void ClearMemoryPeaks()
{
    sqlite3_int64 current = 0;
    sqlite3_int64 peak = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &peak, 1);
    sqlite3_status64(SQLITE_STATUS_MALLOC_SIZE, &current, &peak, 1);
}

// Compiles the statement at tail (its line goes on to end, where a NUL ends
// it, so that SQLite reads no further than the statement and copies
// nothing). A statement that reads no table and calls no function may
// compile to more instructions than any other. Over the limit SQLite says it
// is out of memory, as when memory runs short; it is told as short of
// memory when SQLite's heap limit was met meanwhile, otherwise as over the
// limit (nothing is compiled again only to tell which).
int Compile(sqlite3* db, Scope& scope, const char* tail, const char* end, sqlite3_stmt** stmt, const char** next)
{
    const bool heapLimited = sqlite3_hard_heap_limit64(-1) > 0;
    auto attempt = [&](int instructions) {
        sqlite3_limit(db, SQLITE_LIMIT_VDBE_OP, std::min(scope.instructions, instructions));
        scope.refusal.clear();
        scope.calls = 0;
        scope.reads = 0;
        scope.madeTable = false;
        *stmt = nullptr;
        if (heapLimited)
            ClearMemoryPeaks();
        return sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail) + 1, stmt, next);
    };
    int rc = attempt(kHandbookStatementInstructions);
    scope.noteGate();
    if ((rc & 0xff) != SQLITE_NOMEM || !scope.refusal.isEmpty() || scope.stopped || scope.stopAsked() || HeapLimitMet())
        return rc;
    if (scope.reads == 0 && scope.calls == 0) {
        rc = attempt(kHandbookLiteralInstructions);
        scope.noteGate();
        if (rc == SQLITE_OK && (scope.reads != 0 || scope.calls != 0)) {
            sqlite3_finalize(*stmt);
            *stmt = nullptr;
            scope.refusal = InstructionRefusal(kHandbookStatementInstructions);
            return SQLITE_NOMEM;
        }
        if ((rc & 0xff) != SQLITE_NOMEM || !scope.refusal.isEmpty() || scope.stopped || scope.stopAsked() ||
            HeapLimitMet())
            return rc;
        scope.refusal = InstructionRefusal(kHandbookLiteralInstructions);
        return rc;
    }
    scope.refusal = InstructionRefusal(kHandbookStatementInstructions);
    return rc;
}

// Why a statement failed with rc, in words.
QString Failure(sqlite3* db, Scope& scope, int rc, const QString& path)
{
    if (IsLockCode(rc))
        return DatabaseInUseText(path) + QLatin1Char('.');
    if ((rc & 0xff) == SQLITE_NOMEM)
        return scope.refusal.isEmpty() ? QStringLiteral("out of memory") : scope.refusal;
    if ((rc & 0xff) == SQLITE_FULL && scope.refusal.isEmpty())
        scope.refusal = FullRefusal(path);
    const QString why = QString::fromUtf8(sqlite3_errmsg(db));
    return scope.refusal.isEmpty() ? why : why + QStringLiteral(" (") + scope.refusal + QLatin1Char(')');
}

// The gate armed for one statement of the scope, for its lifetime.
class GateWork {
public:
    explicit GateWork(Scope& scope) : m_gate(scope.gate)
    {
        if (m_gate)
            m_gate->begin(scope.millis);
    }
    ~GateWork() { end(); }
    void end()
    {
        if (m_gate)
            m_gate->end();
        m_gate = nullptr;
    }
    GateWork(const GateWork&) = delete;
    GateWork& operator=(const GateWork&) = delete;

private:
    SqliteMemoryGate* m_gate;
};

// Runs every statement of one line; "" when all ran, else why not (the stop
// sets scope.stopped).
QString RunLine(sqlite3* db, Scope& scope, const HandbookTableStructure& before, const QByteArray& line,
                const QString& path)
{
    const char* tail = line.constData();
    const char* const end = tail + line.size();
    while (tail < end) {
        if (scope.stopAsked()) {
            scope.stopped = true;
            return QStringLiteral("stopped");
        }
        scope.ticks = 0;
        scope.time.start(scope.millis);
        sqlite3_stmt* stmt = nullptr;
        const char* next = nullptr;
        // What the statement holds, and its time, bounded at every allocation, compiling and running.
        GateWork work(scope);
        int rc = Compile(db, scope, tail, end, &stmt, &next);
        // A refusal of the gate fails the statement, whatever SQLite made of it.
        if (rc == SQLITE_OK && scope.gateRefused())
            rc = SQLITE_NOMEM;
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            if (scope.stopped || scope.stopAsked()) {
                scope.stopped = true;
                return QStringLiteral("stopped");
            }
            return Failure(db, scope, rc, path);
        }
        if (!next || next <= tail)
            next = end;
        const char* const from = tail;
        tail = next;
        if (!stmt)
            continue;   // only blanks or a comment (the gate ends with the loop's turn)
        const QString kind = RefusedKind(from, next, !sqlite3_stmt_readonly(stmt));
        if (!kind.isEmpty()) {
            sqlite3_finalize(stmt);
            return QStringLiteral("not authorized (") + kind + QLatin1Char(')');
        }
        do
            rc = sqlite3_step(stmt);
        while (rc == SQLITE_ROW);
        sqlite3_finalize(stmt);
        work.end();
        // A refusal of the gate fails the statement with the bound's words,
        // whatever SQLite or a function of the program made of it (a
        // pattern that saw no value, a cache that made do).
        if (scope.gateRefused()) {
            scope.refusal.clear();
            rc = SQLITE_NOMEM;
        }
        scope.noteGate();
        if (rc != SQLITE_DONE) {
            if (scope.stopped || (IsLockCode(rc) && scope.stopAsked())) {
                scope.stopped = true;
                return QStringLiteral("stopped");
            }
            return Failure(db, scope, rc, path);
        }
        // A table made again must be made as it was before the next
        // statement writes it: whatever else it would evaluate for them
        // (a default, a check) is not shown to the authorizer.
        if (scope.madeTable) {
            const QString change = HandbookStructureChange(before, StructureOf(db, scope.table));
            if (!change.isEmpty())
                return change;
        }
    }
    return QString();
}

// The lines of a table's statements, one at a time.
class LineSource {
public:
    virtual ~LineSource() = default;
    virtual bool next(HandbookLineReader::Line& line) = 0;
};

class BlockLines : public LineSource {
public:
    explicit BlockLines(const HandbookBlock& block) : m_reader(block) {}
    bool next(HandbookLineReader::Line& line) override { return m_reader.next(line, kHandbookLineBytes, true); }

private:
    HandbookLineReader m_reader;
};

class ListLines : public LineSource {
public:
    explicit ListLines(const QStringList& lines) : m_lines(lines) {}
    bool next(HandbookLineReader::Line& line) override
    {
        if (m_next >= m_lines.size())
            return false;
        line.index = m_next;
        line.text = m_lines[m_next++].toUtf8();
        line.bytes = line.text.size();
        line.tooLong = line.bytes > kHandbookLineBytes;
        return true;
    }

private:
    const QStringList& m_lines;
    qsizetype m_next = 0;
};

// "24 MB", "300 KB", "12 bytes".
QString SizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

// The beginning of a line as a refusal quotes it (a NUL byte shown as "\0").
QString QuotedLine(const QByteArray& line)
{
    return QString::fromUtf8(line.left(480)).left(120).replace(QChar(0), QStringLiteral("\\0"));
}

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
bool OptimizationSwitchActs()
{
    static std::atomic<bool> acted{false};
    if (acted.load())
        return true;
    sqlite3* own = nullptr;
    bool explained = false;
    if (sqlite3_open_v2(":memory:", &own, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) == SQLITE_OK &&
        sqlite3_exec(own, "CREATE TABLE t(x)", nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, own, kAllOptimizations);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(own, "EXPLAIN SELECT a FROM (SELECT x AS a FROM t)", -1, &stmt, nullptr) == SQLITE_OK) {
            bool kept = false;
            int rc = SQLITE_ROW;
            while (!kept && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                const char* op = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
                kept = op && (qstrcmp(op, "InitCoroutine") == 0 || qstrcmp(op, "OpenEphemeral") == 0);
            }
            acted = kept;
            explained = kept || rc == SQLITE_DONE;
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(own);
    return acted.load() || !explained;
}

// Whether this SQLite keeps a connection's temporary storage in memory when
// asked to (it may be built to keep it in files whatever it is asked): a
// sort of 4 MB, which a sorter writing to a file does in about one, meets a
// gate of 3 MB. Tried on a connection of its own until it has acted once;
// where memory is so short that the sort cannot be tried (SQLite's heap
// limit), nothing is told against it (what the caller runs meets the same
// shortage).
bool TempStorageInMemoryActs()
{
    static std::atomic<bool> acted{false};
    if (acted.load())
        return true;
    sqlite3* own = nullptr;
    bool sorted = false;
    if (sqlite3_open_v2(":memory:", &own, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) == SQLITE_OK &&
        sqlite3_exec(own, "PRAGMA temp_store = MEMORY; PRAGMA cache_size = -256", nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(own,
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                               "SELECT b FROM (SELECT randomblob(2000) AS b FROM n) ORDER BY b",
                               -1, &stmt, nullptr) == SQLITE_OK) {
            SqliteMemoryGate gate(3 * 1024 * 1024, nullptr);
            gate.begin(60 * 1000);
            const int rc = sqlite3_step(stmt);
            gate.end();
            acted = gate.refusal() == SqliteMemoryGate::Refusal::Held;
            sorted = rc == SQLITE_ROW;
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(own);
    return acted.load() || !sorted;
}

// "" when the bounds that SQLite must lend a hand with act in this process,
// else what is missing.
QString MissingSafeguard()
{
    if (!SqliteMemoryGate::Acts())
        return QStringLiteral("its allocations do not pass through the program, so what a statement holds and how long "
                              "it runs cannot be bounded");
    if (!OptimizationSwitchActs())
        return QStringLiteral("its query optimizations cannot be switched off (it was built with SQLITE_UNTESTABLE), "
                              "so compiling a statement cannot be bounded");
    if (!TempStorageInMemoryActs())
        return QStringLiteral("it keeps temporary storage in files whatever it is asked (it was built with "
                              "SQLITE_TEMP_STORE=0), so what a statement sorts or keeps aside cannot be bounded");
    return QString();
}

HandbookResult Run(Database& db, const QString& table, LineSource& lines, const std::function<void(int)>& progress,
                   const std::function<bool()>& stop)
{
    HandbookResult result;
    auto stopped = [&] {
        result.ok = false;
        result.stopped = true;
        result.error = QStringLiteral("stopped before the table's changes were committed");
        return result;   // the transaction rolls back
    };
    auto refused = [&](const QString& why) {
        result.ok = false;
        result.error = why;
        return result;   // the transaction rolls back
    };
    auto asked = [&stop] { return stop && stop(); };
    if (const QString missing = MissingSafeguard(); !missing.isEmpty())
        return refused(QStringLiteral("the directories cannot be updated with this SQLite library: ") + missing +
                       QStringLiteral("; nothing of the reply was run"));
    const LockWaitStop lockWaitStop(db, stop);
    try {
        const TempStorageInMemory temp(db.handle());
        // The write lock from the start: a deferred transaction that has
        // read first cannot wait for another writer.
        Transaction transaction(db, Transaction::Mode::Immediate);
        const ChangeMark changesBefore = ChangesOf(db);
        const GrowthLimit growth(db);
        const FastFreeing freeing(db.handle());
        const QByteArray name = table.toUtf8();
        const HandbookTableStructure before = StructureOf(db.handle(), name);
        // The sizes in pages: a dictionary's after the update, one that may still be
        // updated (emptied or shrunk), and all of them together after it.
        const qint64 limitPages = kHandbookTableLimitBytes / growth.pageSize;
        const qint64 updatedPages = kHandbookUpdatedTableLimitBytes / growth.pageSize;
        const qint64 allPages = kHandbookTablesLimitBytes / growth.pageSize;
        PageCount pages(db.handle(), stop);
        // What was counted, when not the table's own pages.
        const QString counted = pages.own() ? QString()
                                            : QStringLiteral(" (counted as the pages of the whole database file in use: "
                                                             "this SQLite lacks dbstat, which counts one directory's own)");
        const qint64 pagesBefore = pages.table(name, updatedPages + 1);
        if (pagesBefore > updatedPages)
            return refused(QStringLiteral("the directory already holds more than %1%2, and a directory larger than that "
                                          "is not updated: emptying or making it again would keep the program from "
                                          "answering for a second or more; nothing of the reply was run")
                               .arg(SizeText(kHandbookUpdatedTableLimitBytes), counted));
        {
            Scope scope;
            scope.table = name;
            scope.fileTables = TablesOfTheFile(db.handle());
            scope.stop = stop ? &stop : nullptr;
            SqliteMemoryGate gate(kHandbookStatementHeldBytes, scope.stop);
            scope.gate = &gate;
            ScopeGuard guard(db.handle(), scope);
            HandbookLineReader::Line line;
            while (lines.next(line)) {
                const int i = static_cast<int>(line.index);
                if (asked())
                    return stopped();
                if (progress)
                    progress(i);
                // A byte-order mark at the line's start is no part of its statement.
                if (line.text.startsWith("\xEF\xBB\xBF"))
                    line.text.remove(0, 3);
                QString why;
                const char* const text = line.text.constData();
                const char* const nul =
                    static_cast<const char*>(std::memchr(text, 0, static_cast<size_t>(line.text.size())));
                if (line.tooLong)
                    why = QStringLiteral("a line of a directory's reply may be at most %1 long, and this one has %2 bytes")
                              .arg(SizeText(kHandbookLineBytes))
                              .arg(line.bytes);
                else if (line.undefinedAt >= 0)
                    why = QStringLiteral("a line of a directory's reply must be UTF-8 or windows-1251, and this one is "
                                         "not UTF-8 and has byte 0x%1 at byte %2, which windows-1251 does not define")
                              .arg(line.undefinedByte, 2, 16, QLatin1Char('0'))
                              .arg(line.undefinedAt + 1);
                else if (nul)
                    why = QStringLiteral("a line of a directory's reply may not hold a NUL byte, and this one has one "
                                         "at byte %1 (SQLite would read the line only up to it)")
                              .arg(nul - text + 1);
                else if (const QString early = RefusedBeforeCompiling(text, text + line.text.size()); !early.isEmpty())
                    why = QStringLiteral("not authorized (") + early + QLatin1Char(')');
                else if (!line.text.isEmpty())
                    why = RunLine(db.handle(), scope, before, line.text, db.path());
                if (scope.stopped)
                    return stopped();
                if (!why.isEmpty())
                    return refused(QStringLiteral("line %1 of the reply's block, \"%2\": %3")
                                       .arg(i + 1)
                                       .arg(QuotedLine(line.text), why));
            }
        }
        // The lists and the start read the table as it was made.
        const QString change = HandbookStructureChange(before, StructureOf(db.handle(), name));
        if (!change.isEmpty())
            return refused(QStringLiteral("after the reply's block ") + change);
        const qint64 pagesAfter = pages.table(name, limitPages + 1);
        if (pagesAfter > limitPages)
            return refused(QStringLiteral("the update would leave the directory larger than %1%2, and a directory may "
                                          "hold at most %1")
                               .arg(SizeText(kHandbookTableLimitBytes), counted));
        // Together: counted only when the whole file in use could pass the bound,
        // and held against the table only when it grew.
        if (pagesAfter > pagesBefore && pages.used() > allPages) {
            qint64 all = pagesAfter;
            if (pages.own()) {
                for (const RHandbookTable& t : HandbookTables) {
                    const QByteArray other(t.Table.data(), static_cast<qsizetype>(t.Table.size()));
                    if (all > allPages)
                        break;
                    if (qstricmp(other.constData(), name.constData()) != 0)
                        all += pages.table(other, allPages + 1 - all);
                }
            }
            if (all > allPages)
                return refused(QStringLiteral("the update would leave the directories larger than %1 together%2, and the "
                                              "directories may hold at most %1 together")
                                   .arg(SizeText(kHandbookTablesLimitBytes), counted));
        }
        if (asked())
            return stopped();
        // Statements that changed nothing end without a commit, which would
        // wait for every other program that reads the file.
        if (ChangesOf(db) == changesBefore) {
            transaction.rollback();
            return result;
        }
        transaction.commit();
    } catch (const DbError& e) {
        if (asked())
            return stopped();
        result.ok = false;
        if (IsLockCode(e.code()))
            result.error = DatabaseInUseText(db.path()) + QLatin1Char('.');
        else if ((e.code() & 0xff) == SQLITE_FULL)
            result.error = e.message() + QStringLiteral(" (") + FullRefusal(db.path()) + QLatin1Char(')');
        else
            result.error = e.message();
    }
    return result;
}

} // namespace

HandbookResult ApplyHandbookBlock(Database& db, const QString& table, const HandbookBlock& block,
                                  const std::function<void(int, int)>& progress, const std::function<bool()>& stop)
{
    if (!block.block) {
        HandbookResult result;
        result.block = false;
        return result;
    }
    BlockLines lines(block);
    const int count = static_cast<int>(block.lines);
    return Run(db, table, lines, [&](int i) { if (progress) progress(i, count); }, stop);
}

HandbookResult ApplyHandbookReply(Database& db, const QString& table, QByteArray reply,
                                  const std::function<void(int, int)>& progress, const std::function<bool()>& stop)
{
    const HandbookBlock block = ReadHandbookReply(std::move(reply), stop);
    if (stop && stop()) {
        HandbookResult result;
        result.ok = false;
        result.stopped = true;
        result.error = QStringLiteral("stopped while the reply was read");
        return result;
    }
    return ApplyHandbookBlock(db, table, block, progress, stop);
}

HandbookResult ApplyHandbookStatements(Database& db, const QString& table, const QStringList& statements,
                                       const std::function<void(int)>& progress, const std::function<bool()>& stop)
{
    ListLines lines(statements);
    return Run(db, table, lines, progress, stop);
}

} // namespace kt
