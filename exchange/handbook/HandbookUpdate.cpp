/*
 * Looks up captions and membership in the fixed list of dictionary tables, keeps the process-wide
 * bounds behind a mutex, and builds one table's request address from its local columns and the
 * stored update path. It also hands a table's statements to handbook::RunTable, whether they come
 * from a raw reply, a block already read or a plain list. Each of the three entry points ends in
 * RunTableGivingBack, which gives freed memory back to the system once the run returns. Bounds are
 * read as a copy taken under the lock.
 */
#include "exchange/handbook/HandbookUpdate.h"

#include "core/db/Database.h"
#include "core/settings/Settings.h"
#include "exchange/handbook/HandbookLines.h"
#include "exchange/handbook/HandbookReply.h"
#include "exchange/handbook/HandbookTableRun.h"
#include "exchange/handbook/HandbookTables.h"
#include "platform/FreedMemory.h"
#include "sections/SiteAddress.h"

#include <mutex>
#include <utility>

namespace kt {

// A linear walk over the list, comparing against each name's Latin-1 view without regard to case:
// "S_Town" matches "s_town" and yields "\"Cities\"", quotes included, decoded as UTF-8.
QString HandbookCaption(const QString& table)
{
    for (const RHandbookTable& t : HandbookTables)
        if (table.compare(QLatin1String(t.Table.data(), static_cast<qsizetype>(t.Table.size())), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(t.Caption.data(), static_cast<qsizetype>(t.Caption.size()));
    return QString();
}

// Uses the same case-insensitive match as HandbookCaption, so a name is accepted here exactly when
// HandbookCaption finds it.
bool IsHandbookTable(const QString& table)
{
    for (const RHandbookTable& t : HandbookTables)
        if (table.compare(QLatin1String(t.Table.data(), static_cast<qsizetype>(t.Table.size())), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {

// The bounds in force (tests set others).
std::mutex g_boundsMutex;
// Starts from the k* constants through HandbookBounds' member defaults; only SetHandbookBounds
// replaces it, and only while holding g_boundsMutex.
HandbookBounds g_bounds;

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

HandbookBounds HandbookBoundsInForce()
{
    const std::lock_guard<std::mutex> lock(g_boundsMutex);
    return g_bounds;
}

HandbookBounds SetHandbookBounds(const HandbookBounds& bounds)
{
    const std::lock_guard<std::mutex> lock(g_boundsMutex);
    // The previous bounds are returned so that a test can put them back afterwards.
    return std::exchange(g_bounds, bounds);
}

int HandbookStatementMillis()
{
    return HandbookBoundsInForce().statementMillis;
}

// Changes only statementMillis, keeps the other bounds as they were read, and returns the old
// value.
int SetHandbookStatementMillis(int ms)
{
    HandbookBounds bounds = HandbookBoundsInForce();
    const int before = bounds.statementMillis;
    bounds.statementMillis = ms;
    SetHandbookBounds(bounds);
    return before;
}

// failure is cleared first, so a caller sees 0 on success. A DbError yields "" instead of a partly
// built part. For example, columns id and name give "&fields[]=id&fields[]=name".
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
    // For example, path "…/gate.php?", table s_color and part "&fields[]=id" give
    // "…/gate.php?ver_protocol=1.0.0&…&lang=EN&answer_data_type=insert&table_name=s_color&fields[]=id&unknown_value=no".
    return updatePath + QStringLiteral("ver_protocol=1.0.0&extended=full&act=data_get&answer_type=plain&lang=") +
           QStringLiteral("EN") + QStringLiteral("&answer_data_type=insert") + QStringLiteral("&table_name=") + table +
           fieldPart + QStringLiteral("&unknown_value=no");
}

QString HandbookUpdatePath()
{
    const QString gateway = QStringLiteral("http://") + SiteHost() + QStringLiteral("/kpoffline/gate.php?");
    const QString stored = Settings::Program().ReadIniValue(QLatin1String(sk::UpdatePath.section),
                                                            QLatin1String(sk::UpdatePath.key), gateway);
    // The ReadIniValue default covers a missing key; this check covers a key that is stored empty.
    return stored.isEmpty() ? gateway : stored;
}

namespace {

// A table's run, and then what its statements' changed pages took given
// back to the system, however it ended (they may be tens of megabytes).
HandbookResult RunTableGivingBack(Database& db, const QString& table, handbook::LineSource& lines,
                                  const std::function<void(int)>& progress, const std::function<bool()>& stop)
{
    HandbookResult result = handbook::RunTable(db, table, lines, progress, stop);
    GiveBackFreedMemory();
    return result;
}

} // namespace

HandbookResult ApplyHandbookBlock(Database& db, const QString& table, const HandbookBlock& block,
                                  const std::function<void(int, int)>& progress, const std::function<bool()>& stop)
{
    // Without a block the result stays ok with block false, and the database is not touched.
    if (!block.block) {
        HandbookResult result;
        result.block = false;
        return result;
    }
    handbook::BlockLines lines(block);
    const int count = static_cast<int>(block.lines);
    // Adapts the one-argument progress to (index, count). Capturing by reference is sound because
    // the run finishes before this call returns.
    return RunTableGivingBack(db, table, lines, [&](int i) { if (progress) progress(i, count); }, stop);
}

HandbookResult ApplyHandbookReply(Database& db, const QString& table, QByteArray reply,
                                  const std::function<void(int, int)>& progress, const std::function<bool()>& stop)
{
    const HandbookBlock block = ReadHandbookReply(std::move(reply), stop);
    // A stop answered while the reply was read yields a stopped failure before any statement runs,
    // whatever block came back.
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
    // Each string is one line of the run; progress gets only the line's index, since this form has
    // no count.
    handbook::ListLines lines(statements);
    return RunTableGivingBack(db, table, lines, progress, stop);
}

} // namespace kt
