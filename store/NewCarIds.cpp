#include "store/NewCarIds.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace kt {

namespace {

std::atomic<qint64> g_top{std::numeric_limits<qint64>::max()};

// Whether the file holds the move's record table.
bool HasRecords(Database& db)
{
    return db.scalar(QStringLiteral("select exists (select 1 from sqlite_master where type = 'table' "
                                    "and lower(name) = 'constr_moved')"))
           == QLatin1String("1");
}

// The ids the records name, as SQLite reads a car_id as a number.
const QLatin1String kNamedIds("select cast(car_id as integer) as id from constr_moved");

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
    const bool records = HasRecords(db);
    const qint64 largest = db.scalar(QStringLiteral("select ifnull(max(id), 0) from autobase")).toLongLong();

    // Above the largest car ad: between the ids the records name there.
    if (largest < top) {
        qint64 from = largest;   // the ids after it are free but for the records'
        if (records) {
            Query named(db);
            named.open(QStringLiteral("select distinct id from (%1) where id > ?1 and id <= ?2 order by id").arg(kNamedIds),
                       {largest, top});
            for (int r = 0; r < named.recordCount() && wanted > 0; ++r) {
                const qint64 id = named.text(r, 0).toLongLong();
                Take(runs, wanted, from + 1, id - 1);
                from = id;
            }
        }
        if (from < top)
            Take(runs, wanted, from + 1, top);
    }

    // Beneath it, where the top left too few: the gaps from 1 up between the
    // ids car ads hold and records name (up to the top, where the largest
    // car ad stands above it).
    if (wanted > 0) {
        const qint64 limit = std::min(largest, top);
        const QString held = records ? QStringLiteral("select id from autobase union select id from (%1)").arg(kNamedIds)
                                     : QStringLiteral("select id from autobase");
        qint64 last = 0;   // the last id held or named, as the gaps are read
        Query gaps(db);
        gaps.open(QStringLiteral("select before + 1, id - 1, id from (select id, lag(id, 1, 0) over (order by id) as before "
                                 "from (%1) where id > 0 and id <= ?1) where id - before > 1 order by id")
                      .arg(held),
                  {limit});
        for (int r = 0; r < gaps.recordCount() && wanted > 0; ++r)
            Take(runs, wanted, gaps.text(r, 0).toLongLong(), gaps.text(r, 1).toLongLong());
        if (wanted > 0 && largest > top) {
            // Past the last id held or named up to the top.
            last = db.scalar(QStringLiteral("select ifnull(max(id), 0) from (%1) where id > 0 and id <= ?").arg(held), {top})
                       .toLongLong();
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
