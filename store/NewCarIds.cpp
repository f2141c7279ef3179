#include "store/NewCarIds.h"

#include "sections/SectionRegistry.h"
#include "store/StoreSql.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>

namespace kt {

namespace {

std::atomic<qint64> g_top{std::numeric_limits<qint64>::max()};

// The declared type of a column of a table of the file, without regard to
// case; nullopt when the file holds no such table or the table no such
// column.
std::optional<QString> ColumnType(Database& db, const QString& table, const QString& column)
{
    Query q(db);
    q.open(QStringLiteral("select type from pragma_table_info(?1) where lower(name) = lower(?2) and exists "
                          "(select 1 from sqlite_master where type = 'table' and lower(name) = lower(?1))"),
           {table, column});
    if (q.isEmpty())
        return std::nullopt;
    return q.text(0, 0);
}

// Where the ids that new car ads pass over are named, beside the car ads'
// own: the records of the move (their car_id, as SQLite reads it as a
// number: the id the move reads a record as naming, MoveRecords.h, also
// where the table keeps it as a text or a real), and the cars' change
// history (its par_id: the History viewer shows the versions of the ad
// whose id it holds, and its restore writes them onto that ad). A table of
// either name that lacks the column (made by something else) names none.
// The history is read through its par_id index, as a number; a par_id
// declared as text compares as text, and is then read whole and cast.
struct NamedIds {
    bool records = false;
    bool history = false;
    bool historyAsText = false;
    QString historyTable;

    explicit NamedIds(Database& db)
        : historyTable(ToQString(ResTables[Auto]))
    {
        records = ColumnType(db, QStringLiteral("constr_moved"), QStringLiteral("car_id")).has_value();
        if (const auto type = ColumnType(db, historyTable, QStringLiteral("par_id"))) {
            history = true;
            const QString t = type->toUpper();
            historyAsText = !t.contains(QLatin1String("INT"))
                            && (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB"))
                                || t.contains(QLatin1String("TEXT")));
        }
    }

    // "select id ... where id > ?1 and id <= ?2" over every source, ids as
    // numbers (repeated where several name one).
    QString between() const
    {
        QStringList parts;
        if (records)
            parts << QStringLiteral("select cast(car_id as integer) as id from constr_moved");
        if (history)
            parts << (historyAsText ? QStringLiteral("select cast(par_id as integer) as id from %1")
                                    : QStringLiteral("select cast(par_id as integer) as id from %1 "
                                                     "where par_id > ?1 and par_id <= ?2"))
                         .arg(QuoteIdent(historyTable));
        if (parts.isEmpty())
            return QString();
        return QStringLiteral("select id from (%1) where id > ?1 and id <= ?2")
            .arg(parts.join(QStringLiteral(" union all ")));
    }
};

// Adds the ids of [from, to] (none when from > to), up to what is still wanted.
void Take(std::vector<CarIdRun>& runs, qint64& wanted, qint64 from, qint64 to)
{
    if (wanted <= 0 || from > to)
        return;
    // The span counted unsigned: from the bottom of the range to its top it
    // does not fit a signed number.
    const quint64 span = quint64(to) - quint64(from);
    const qint64 size = span >= quint64(wanted - 1) ? wanted : qint64(span + 1);
    runs.push_back({from, size});
    wanted -= size;
}

} // namespace

qint64 CarIdTop()
{
    return g_top.load();
}

qint64 SetCarIdTop(qint64 top)
{
    return g_top.exchange(top);
}

std::vector<CarIdRun> NewCarIds(Database& db, qint64 count)
{
    std::vector<CarIdRun> runs;
    qint64 wanted = std::max<qint64>(count, 0);
    if (wanted == 0)
        return runs;
    const qint64 top = CarIdTop();
    const NamedIds named(db);
    const QString namedBetween = named.between();
    const qint64 largest = db.scalar(QStringLiteral("select ifnull(max(id), 0) from autobase")).toLongLong();

    // Above the largest car ad, and above 0: between the ids named there.
    if (largest < top) {
        qint64 from = std::max<qint64>(largest, 0);   // the ids after it are free but for the named ones
        if (!namedBetween.isEmpty()) {
            Query ids(db);
            ids.open(QStringLiteral("select distinct id from (%1) order by id").arg(namedBetween), {from, top});
            for (int r = 0; r < ids.recordCount() && wanted > 0; ++r) {
                const qint64 id = ids.text(r, 0).toLongLong();
                Take(runs, wanted, from + 1, id - 1);
                from = id;
            }
        }
        if (from < top)
            Take(runs, wanted, from + 1, top);
    }

    // Beneath it, where the top left too few: the gaps from 1 up between the
    // ids car ads hold and the named ones (up to the top, where the largest
    // car ad stands above it).
    if (wanted > 0 && largest > 0) {
        const qint64 limit = std::min(largest, top);
        const QString held = namedBetween.isEmpty()
                                 ? QStringLiteral("select id from autobase where id > ?1 and id <= ?2")
                                 : QStringLiteral("select id from autobase where id > ?1 and id <= ?2 union %1")
                                       .arg(namedBetween);
        Query gaps(db);
        gaps.open(QStringLiteral("select before + 1, id - 1 from (select id, lag(id, 1, 0) over (order by id) as before "
                                 "from (%1)) where id - before > 1 order by id")
                      .arg(held),
                  {qint64(0), limit});
        for (int r = 0; r < gaps.recordCount() && wanted > 0; ++r)
            Take(runs, wanted, gaps.text(r, 0).toLongLong(), gaps.text(r, 1).toLongLong());
        if (wanted > 0 && largest > top) {
            // Past the last id held or named up to the top.
            const qint64 last =
                db.scalar(QStringLiteral("select ifnull(max(id), 0) from (%1)").arg(held), {qint64(0), top}).toLongLong();
            Take(runs, wanted, last + 1, top);
        }
    }
    return runs;
}

qint64 NewCarId(Database& db)
{
    const std::vector<CarIdRun> runs = NewCarIds(db, 1);
    if (runs.empty())
        throw DbError(QStringLiteral("No id is left for a new car ad"), 1);
    return runs.front().first;
}

} // namespace kt
