#include "exchange/handbook/HandbookAuthority.h"

#include "exchange/handbook/HandbookTables.h"

#include <algorithm>

namespace kt::handbook {

namespace {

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

// Whether name is the table's, as SQLite compares names.
bool Same(const char* name, const QByteArray& table)
{
    return name && qstricmp(name, table.constData()) == 0;
}

// Whether name is SQLite's schema table.
bool IsSchemaTable(const char* name)
{
    return name && (qstricmp(name, "sqlite_master") == 0 || qstricmp(name, "sqlite_schema") == 0);
}

} // namespace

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
        if (main && a1 && IsHandbookTable(QString::fromUtf8(a1))) {
            ++scope->reads;
            return SQLITE_OK;
        }
        // The schema table is read only by what SQLite runs itself to drop or
        // make the table, after it has been authorised to change the schema.
        if (main && IsSchemaTable(a1) && scope->changingSchema)
            return SQLITE_OK;
        // Rows counted but no column read: SQLite names what they come from,
        // which for a common table expression is the expression's own name.
        // What the expression reads was authorised on its own; a table or
        // view of the file, or one of SQLite's own (dbstat, the pragma
        // tables, ...), stays unread.
        if (a1 && a2 && !*a2 && !scope->fileTables.contains(QByteArray(a1).toLower())) {
            const bool library = scope->library.names(a1);
            // The look at the name may meet the statement's bounds (it
            // allocates as the statement does): the gate's words tell it.
            if (scope->gateRefused())
                return SQLITE_DENY;
            if (!library) {
                ++scope->reads;
                return SQLITE_OK;
            }
        }
        return refuse(QStringLiteral("reading table %1").arg(QString::fromUtf8(a1 ? a1 : "")));
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        if (main && Same(a1, scope->table))
            return SQLITE_OK;
        // The schema table changes only with a creation or removal, each
        // authorised on its own below (SQLite refuses a statement that writes
        // it directly before asking). It updates or deletes its rows in
        // statements of its own, which then read them too; a creation first
        // inserts its row, before a SELECT it is made from is read.
        if (main && IsSchemaTable(a1)) {
            if (action != SQLITE_INSERT)
                scope->changingSchema = true;
            return SQLITE_OK;
        }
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

QString PatternRefusal()
{
    return QStringLiteral("a LIKE or GLOB pattern of a directory may be at most %1 bytes long").arg(kHandbookLikePatternBytes);
}

} // namespace kt::handbook
