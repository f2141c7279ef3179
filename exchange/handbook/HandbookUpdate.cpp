#include "exchange/handbook/HandbookUpdate.h"

#include "core/db/Database.h"
#include "core/settings/Settings.h"
#include "exchange/handbook/HandbookStructure.h"
#include "exchange/handbook/HandbookTables.h"
#include "platform/TextCodec.h"
#include "sections/SiteAddress.h"

#include <QElapsedTimer>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>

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

QString HandbookFieldPart(Database& db, const QString& table)
{
    QString part;
    try {
        for (const QString& column : ColumnsOf(db, table))
            part += QStringLiteral("&fields[]=") + column;
    } catch (const DbError&) {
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

QStringList HandbookReplyLines(const QByteArray& reply)
{
    // Characters outside the base64 alphabet (line breaks among them) are skipped.
    const QString text = DecodeStoredText(QByteArray::fromBase64(reply));
    // Split at every CR LF, CR or LF; a final line break starts no empty line.
    QStringList lines;
    qsizetype from = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(from, i - from));
        if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
            ++i;
        from = i + 1;
    }
    if (from < n)
        lines.append(text.mid(from));
    return lines;
}

HandbookBlock HandbookStatements(const QStringList& lines)
{
    qsizetype start = 0;
    qsizetype end = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].size() == 11 && lines[i].toLower() == QLatin1String("@data_start"))
            start = i;
        else if (lines[i] == QLatin1String("@data_end"))
            end = i;
    }
    HandbookBlock b;
    b.block = end > start;
    if (b.block)
        b.statements = lines.mid(start + 1, end - start - 1);
    return b;
}

namespace {

// What the statements of one table may do (see the header).
struct Scope {
    QByteArray table;        // the table being updated
    QString refusal;         // what the last refused statement tried
    int ticks = 0;           // progress-handler calls of the statement under way
    int calls = 0;           // function calls of the statement being prepared
    bool madeTable = false;  // whether the statement being prepared makes the table
    QElapsedTimer clock;     // since the statement under way started
    int millis = HandbookStatementMillis();   // how long a statement may run
    const std::function<bool()>* stop = nullptr;   // asked every few steps
    bool stopped = false;    // the last statement was stopped by it
};

// "1 second", "2.5 seconds".
QString SecondsText(int millis)
{
    const QString number = QString::number(millis / 1000.0, 'g', 6);
    return number + (millis == 1000 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
}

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
    } else if (scope->clock.hasExpired(scope->millis)) {
        why = QStringLiteral("longer than %1, the most a statement of a directory may run").arg(SecondsText(scope->millis));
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

// What a statement stopped by the page limit below is refused for. The
// limit and a full disk both end a write with SQLITE_FULL, whose message
// ("database or disk is full") this follows.
QString GrowthRefusal()
{
    return QStringLiteral("the update of one directory may add at most %1 MB to the database file")
        .arg(kHandbookGrowthLimitBytes / (1024 * 1024));
}

bool IsWordChar(unsigned char c)
{
    return c == '_' || c == '$' || c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
}

// The words of one statement outside literals, quoted names and comments,
// as far as the kind check needs them: the first, and whether WITH occurs.
struct StatementWords {
    QByteArray first;
    bool with = false;
};

StatementWords WordsOf(const char* p, const char* end)
{
    StatementWords w;
    while (p < end) {
        const char c = *p;
        if (c == '-' && p + 1 < end && p[1] == '-') {
            while (p < end && *p != '\n')
                ++p;
        } else if (c == '/' && p + 1 < end && p[1] == '*') {
            p += 2;
            while (p + 1 < end && !(p[0] == '*' && p[1] == '/'))
                ++p;
            p += 2;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            // A literal or a quoted name: a doubled quote stays inside.
            const char close = c == '[' ? ']' : c;
            ++p;
            while (p < end) {
                if (*p == close) {
                    if (close != ']' && p + 1 < end && p[1] == close) {
                        p += 2;
                        continue;
                    }
                    break;
                }
                ++p;
            }
            ++p;
        } else if (IsWordChar(static_cast<unsigned char>(c))) {
            const char* start = p;
            while (p < end && IsWordChar(static_cast<unsigned char>(*p)))
                ++p;
            if (w.first.isEmpty())
                w.first = QByteArray(start, p - start).toUpper();
            else if (p - start == 4 && qstrnicmp(start, "WITH", 4) == 0)
                w.with = true;
        } else {
            ++p;
        }
    }
    return w;
}

// "" when the statement is of a kind the update of a dictionary uses,
// otherwise what it is.
QString RefusedKind(const char* from, const char* to)
{
    const StatementWords w = WordsOf(from, to);
    static const char* const kAllowed[] = {"INSERT", "REPLACE", "UPDATE", "DELETE", "CREATE", "DROP"};
    bool allowed = false;
    for (const char* k : kAllowed)
        allowed = allowed || w.first == k;
    if (!allowed)
        return QStringLiteral("a statement of the kind %1, not one of INSERT, UPDATE, DELETE, CREATE TABLE, DROP TABLE")
            .arg(QString::fromUtf8(w.first));
    if (w.with)
        return QStringLiteral("a WITH clause (common table expression)");
    return QString();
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
        if (main && a1 && (IsHandbookTable(QString::fromUtf8(a1)) || IsSchemaTable(a1)))
            return SQLITE_OK;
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

// Installs the authorizer, the work and time bound, the limits of the
// value length, of LIKE patterns and of a statement's instructions, and
// defensive mode for its lifetime (a lower limit set by somebody else stays).
class ScopeGuard {
public:
    ScopeGuard(sqlite3* db, Scope& scope) : m_db(db)
    {
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, -1, &m_defensive);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        sqlite3_set_authorizer(m_db, &Authorize, &scope);
        sqlite3_progress_handler(m_db, kStepsPerTick, &OnProgress, &scope);
        m_length = Lower(SQLITE_LIMIT_LENGTH, kHandbookValueLimitBytes);
        m_pattern = Lower(SQLITE_LIMIT_LIKE_PATTERN_LENGTH, kHandbookLikePatternBytes);
        m_instructions = Lower(SQLITE_LIMIT_VDBE_OP, kHandbookStatementInstructions);
    }
    ~ScopeGuard()
    {
        sqlite3_limit(m_db, SQLITE_LIMIT_VDBE_OP, m_instructions);
        sqlite3_limit(m_db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, m_pattern);
        sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, m_length);
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        sqlite3_set_authorizer(m_db, nullptr, nullptr);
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
    int m_defensive = 0;
    int m_length = 0;
    int m_pattern = 0;
    int m_instructions = 0;
};

// Lets the main database file grow by at most kHandbookGrowthLimitBytes
// (pages on its free list are used first) for its lifetime: SQLite's page
// limit, which belongs to the connection the program shares with the
// plug-ins, and is set back to what it was however the update ends. A
// statement that needs a page beyond it fails with SQLITE_FULL. The
// rollback journal holds only pages the file had before, so it grows by no
// more than the file was; a write-ahead log holds each page once per
// transaction, so by no more than the file plus the limit.
class GrowthLimit {
public:
    explicit GrowthLimit(Database& db) : m_db(db.handle())
    {
        m_previous = db.scalar(QStringLiteral("PRAGMA main.max_page_count")).toLongLong();
        const qint64 pageSize = db.scalar(QStringLiteral("PRAGMA main.page_size")).toLongLong();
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

private:
    sqlite3* m_db;
    qint64 m_previous = 0;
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

// Runs every statement of one line; "" when all ran, else why not.
QString RunLine(sqlite3* db, Scope& scope, const HandbookTableStructure& before, const QByteArray& line)
{
    const char* tail = line.constData();
    const char* const end = tail + line.size();
    while (tail < end) {
        scope.refusal.clear();
        scope.ticks = 0;
        scope.calls = 0;
        scope.madeTable = false;
        scope.clock.start();
        sqlite3_stmt* stmt = nullptr;
        const char* next = nullptr;
        int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &stmt, &next);
        if (rc != SQLITE_OK) {
            const QString why = QString::fromUtf8(sqlite3_errmsg(db));
            // SQLite says the program of a statement over the instruction
            // limit is out of memory.
            if ((rc & 0xff) == SQLITE_NOMEM && scope.refusal.isEmpty())
                scope.refusal = QStringLiteral("a statement of a directory may compile to at most %1 instructions of "
                                               "SQLite's virtual machine")
                                    .arg(kHandbookStatementInstructions);
            sqlite3_finalize(stmt);
            return scope.refusal.isEmpty() ? why : why + QStringLiteral(" (") + scope.refusal + QLatin1Char(')');
        }
        if (!next || next <= tail)
            next = end;
        const char* const from = tail;
        tail = next;
        if (!stmt)
            continue;   // only blanks or a comment
        const QString kind = RefusedKind(from, next);
        if (!kind.isEmpty()) {
            sqlite3_finalize(stmt);
            return QStringLiteral("not authorized (") + kind + QLatin1Char(')');
        }
        do
            rc = sqlite3_step(stmt);
        while (rc == SQLITE_ROW);
        if (rc != SQLITE_DONE) {
            const QString why = QString::fromUtf8(sqlite3_errmsg(db));
            if ((rc & 0xff) == SQLITE_FULL && scope.refusal.isEmpty())
                scope.refusal = GrowthRefusal();
            if (why.contains(QLatin1String("LIKE or GLOB pattern too complex")) && scope.refusal.isEmpty())
                scope.refusal = QStringLiteral("a LIKE or GLOB pattern of a directory may be at most %1 bytes long")
                                    .arg(kHandbookLikePatternBytes);
            sqlite3_finalize(stmt);
            return scope.refusal.isEmpty() ? why : why + QStringLiteral(" (") + scope.refusal + QLatin1Char(')');
        }
        sqlite3_finalize(stmt);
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

} // namespace

HandbookResult ApplyHandbookStatements(Database& db, const QString& table, const QStringList& statements,
                                       const std::function<void(int)>& progress, const std::function<bool()>& stop)
{
    HandbookResult result;
    auto stopped = [&] {
        result.ok = false;
        result.stopped = true;
        result.error = QStringLiteral("stopped before the table's changes were committed");
        return result;   // the transaction rolls back
    };
    try {
        Transaction transaction(db);
        const GrowthLimit growth(db);
        const QByteArray name = table.toUtf8();
        const HandbookTableStructure before = StructureOf(db.handle(), name);
        {
            Scope scope;
            scope.table = name;
            scope.stop = stop ? &stop : nullptr;
            ScopeGuard guard(db.handle(), scope);
            for (qsizetype i = 0; i < statements.size(); ++i) {
                if (stop && stop())
                    return stopped();
                if (progress)
                    progress(static_cast<int>(i));
                const QString why = RunLine(db.handle(), scope, before, statements[i].toUtf8());
                if (scope.stopped)
                    return stopped();
                if (!why.isEmpty()) {
                    result.ok = false;
                    result.error = QStringLiteral("line %1 of the reply's block, \"%2\": %3")
                                       .arg(i + 1)
                                       .arg(statements[i].left(120), why);
                    return result;   // the transaction rolls back
                }
            }
        }
        // The lists and the start read the table as it was made.
        const QString change = HandbookStructureChange(before, StructureOf(db.handle(), name));
        if (!change.isEmpty()) {
            result.ok = false;
            result.error = QStringLiteral("after the reply's block ") + change;
            return result;   // the transaction rolls back
        }
        if (stop && stop())
            return stopped();
        transaction.commit();
    } catch (const DbError& e) {
        result.ok = false;
        result.error = e.message();
    }
    return result;
}

} // namespace kt
