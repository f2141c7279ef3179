#include "store/MoveRecords.h"

#include "core/db/TextFunctions.h"
#include "sections/SectionRegistry.h"
#include "store/MoveColumns.h"
#include "store/StoreSql.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace kt {

namespace {

const QLatin1String kMakeRecordTable("create table if not exists constr_moved "
                                     "(constr_id integer primary key, car_id integer not null, base text not null)");

// The history actions that change no content value of a car ad: its
// version then still holds the values it was copied with.
const QLatin1String kKeepsContent("('saled', 'unsaled', 'delete')");

// A content column as the histories of both tables hold it (a column one
// of them lacks is not known from that side).
struct HistoryColumn {
    const MoveContent* content;
    bool inCarHistory;
    bool inConstrHistory;
};

std::vector<HistoryColumn> HistoryColumns(Database& db, const MoveColumns& columns)
{
    const QStringList carHistory = TableColumnNames(db, ToQString(ResTables[Auto]));
    const QStringList constrHistory = TableColumnNames(db, ToQString(ResTables[Constr]));
    std::vector<HistoryColumn> out;
    for (const MoveContent& c : columns.content)
        out.push_back({&c, !FindColumn(carHistory, c.car).isEmpty(), !FindColumn(constrHistory, c.constr).isEmpty()});
    return out;
}

// Ads of one hash whose copies the content tells apart. A car ad is the
// copy of an ad when its values as copied are those of one of that ad's
// versions, and of no version of another ad of the hash, each of which
// shows all its versions (it has no history, or its history starts with its
// addition; otherwise what it held before its history began is not known).
// Values compared as they read (StoredReading: a value spelt otherwise, in
// windows-1251, as references or with blanks around, is the same value; a
// missing one is the empty text, as the histories keep it); the sale mark
// left out (only the car side changes it).
void PairByContent(Database& db, const QString& hash, const std::vector<HistoryColumn>& columns)
{
    QStringList carValues;
    QStringList constrValues;
    QStringList historyValues;
    for (const HistoryColumn& c : columns) {
        if (c.content->constr == QLatin1String(kSoldColumn) || !c.inCarHistory || !c.inConstrHistory)
            continue;
        carValues << StoredReading(QStringLiteral("iif(f.id is null, a.%1, f.%1)").arg(c.content->car));
        constrValues << StoredReading(QStringLiteral("bs.") + c.content->constr);
        historyValues << StoredReading(QStringLiteral("r.") + c.content->constr);
    }
    // The car ads, live first, then by id, with their values as copied when their history shows them.
    Query cars(db);
    cars.open(QStringLiteral("select k.id, f.id is null or f.pr in %1, %2 from temp.move_uk k "
                             "join autobase a on a.id = k.id "
                             "left join autobase_res f on f.id = (select min(r.id) from autobase_res r where r.par_id = k.id) "
                             "where k.hash = ? order by k.live desc, k.id")
                  .arg(kKeepsContent, carValues.join(QStringLiteral(", "))),
              {hash});
    // The ads, and whether each shows all its versions.
    Query ads(db);
    ads.open(QStringLiteral("select c.id, ifnull((select r.pr from constrbase_res r where r.par_id = c.id "
                            "order by r.id limit 1), 'add') = 'add' from temp.move_uc c where c.hash = ? order by c.id"),
             {hash});
    // Every version of each: its current row and its history's.
    Query versions(db);
    versions.open(QStringLiteral("select bs.id, %1 from constrbase bs where bs.id in "
                                 "(select id from temp.move_uc where hash = ?1) "
                                 "union all select r.par_id, %2 from constrbase_res r where r.par_id in "
                                 "(select id from temp.move_uc where hash = ?1)")
                      .arg(constrValues.join(QStringLiteral(", ")), historyValues.join(QStringLiteral(", "))),
                  {hash});
    const int n = static_cast<int>(constrValues.size());
    auto valuesOf = [n](const Query& q, int row, int first) {
        QStringList values;
        for (int i = 0; i < n; ++i)
            values << q.text(row, first + i);
        return values;
    };
    std::map<QStringList, std::set<qint64>> adsHolding;
    for (int r = 0; r < versions.recordCount(); ++r)
        adsHolding[valuesOf(versions, r, 1)].insert(versions.text(r, 0).toLongLong());
    std::set<qint64> partly;   // the ads whose earliest values are not known
    for (int r = 0; r < ads.recordCount(); ++r)
        if (ads.text(r, 1) != QLatin1String("1"))
            partly.insert(ads.text(r, 0).toLongLong());

    std::map<qint64, qint64> copyOf;   // the first car ad shown to be each ad's copy
    bool untold = false;               // a car ad is left that is shown to be no ad's copy
    for (int r = 0; r < cars.recordCount(); ++r) {
        const qint64 car = cars.text(r, 0).toLongLong();
        const bool asCopied = cars.text(r, 1) == QLatin1String("1");
        const auto holding = asCopied ? adsHolding.find(valuesOf(cars, r, 2)) : adsHolding.end();
        if (holding == adsHolding.end() || holding->second.size() != 1) {
            untold = true;
            continue;
        }
        const qint64 ad = *holding->second.begin();
        if (std::any_of(partly.begin(), partly.end(), [ad](qint64 other) { return other != ad; })) {
            untold = true;
            continue;
        }
        copyOf.emplace(ad, car);   // the first one stays
    }
    for (int r = 0; r < ads.recordCount(); ++r) {
        const qint64 ad = ads.text(r, 0).toLongLong();
        const auto copy = copyOf.find(ad);
        if (copy != copyOf.end())
            db.exec(QStringLiteral("insert into temp.move_earlier (constr_id, car_id) values (?, ?)"), {ad, copy->second});
        else if (untold)
            db.exec(QStringLiteral("insert into temp.move_earlier (constr_id, car_id) values (?, 0)"), {ad});
    }
}

} // namespace

QString NotRecorded(const QString& idColumn)
{
    return QStringLiteral("not exists (select 1 from constr_moved rec where rec.constr_id = %1)").arg(idColumn);
}

QString RecordedCarId(const QString& carIdColumn)
{
    // The text compared byte for byte, whatever collation the column has.
    return QStringLiteral(
               "(case typeof(%1) when 'integer' then %1 "
               "when 'text' then iif(cast(%1 as text) = cast(cast(%1 as integer) as text) collate binary, "
               "cast(%1 as integer), null) "
               "when 'real' then iif(%1 >= -9223372036854775808.0 and %1 < 9223372036854775808.0 "
               "and %1 = cast(%1 as integer), cast(%1 as integer), null) end)")
        .arg(carIdColumn);
}

QString NamesCar(const QString& carIdColumn, const QString& id)
{
    return QStringLiteral("(%1 in (%2, cast(%2 as text)) and %3 = %2)")
        .arg(carIdColumn, id, RecordedCarId(carIdColumn));
}

void CheckRecordedIds(Database& db, const QString& written)
{
    if (db.scalar(QStringLiteral("select exists (select 1 from (%1) w join constr_moved m on m.constr_id = w.constr_id "
                                 "where w.car_id not between ?1 and ?2 and %2 is not w.car_id)")
                      .arg(written, RecordedCarId(QStringLiteral("m.car_id"))),
                  {-kIdsExactInReal, kIdsExactInReal})
        == QLatin1String("1"))
        throw DbError(QString::fromLatin1(kRecordIdsNotHeldError), 1);
}

bool PrepareRecordTable(Database& db)
{
    db.exec(kMakeRecordTable);
    const QStringList columns = TableColumnNames(db, QStringLiteral("constr_moved"));
    for (const char* name : {"constr_id", "car_id", "base"})
        if (FindColumn(columns, QString::fromLatin1(name)).isEmpty())
            db.exec(QStringLiteral("alter table constr_moved add column %1").arg(QLatin1String(name)));
    const bool keyed =
        db.scalar(QStringLiteral("select exists (select 1 from pragma_table_info('constr_moved') where pk = 1 "
                                 "and lower(name) = 'constr_id' and lower(type) = 'integer') "
                                 "and (select count(*) from pragma_table_info('constr_moved') where pk > 0) = 1"))
        == QLatin1String("1");
    if (!keyed)
        db.exec(QStringLiteral("create index if not exists constr_moved_constr_id on constr_moved (constr_id)"));
    db.exec(QStringLiteral("create index if not exists constr_moved_car_id on constr_moved (car_id)"));
    return keyed;
}

int RecordEarlierCopies(Database& db, const QString& owner, const MoveColumns& columns)
{
    if (db.scalar(QStringLiteral("select exists (select 1 from temp.move_cars where not paired)")) != QLatin1String("1"))
        return 0;   // no car ad that no record names carries the hash of an ad to copy
    for (const char* table : {"move_uc", "move_uk", "move_earlier", "move_cv"})
        db.exec(QStringLiteral("drop table if exists temp.%1").arg(QLatin1String(table)));
    // Those car ads, and the user's constructor ads without a record that carry their hashes.
    db.exec(QStringLiteral("create temp table move_uk as select id, hash, live from temp.move_cars where not paired"));
    db.exec(QStringLiteral("create temp table move_uc as select bs.id, bs.hash from constrbase bs "
                           "where bs.id_user = ?1 and bs.hash in (select hash from temp.move_uk) and %1")
                .arg(NotRecorded(QStringLiteral("bs.id"))),
            {owner});
    db.exec(QStringLiteral("create index temp.move_uc_hash on move_uc (hash)"));
    db.exec(QStringLiteral("create index temp.move_uk_hash on move_uk (hash, live desc, id)"));
    db.exec(QStringLiteral("create temp table move_earlier (constr_id integer primary key, car_id integer not null)"));
    // One ad of the hash: every such car ad is its copy.
    db.exec(QStringLiteral(
        "insert into temp.move_earlier (constr_id, car_id) "
        "select c.id, (select k.id from temp.move_uk k where k.hash = c.hash order by k.live desc, k.id limit 1) "
        "from temp.move_uc c where c.hash in (select hash from temp.move_uk) "
        "and c.hash in (select hash from temp.move_uc group by hash having count(*) = 1)"));
    // Several: the content tells, or nothing does.
    const std::vector<HistoryColumn> history = HistoryColumns(db, columns);
    Query shared(db);
    shared.open(QStringLiteral("select hash from temp.move_uc where hash in (select hash from temp.move_uk) "
                               "group by hash having count(*) > 1"));
    for (int r = 0; r < shared.recordCount(); ++r)
        PairByContent(db, shared.text(r, 0), history);

    // What each constructor ad's history shows it held: per column the
    // number of values (as they read) and one of them, and its first action.
    QStringList summary;
    for (size_t i = 0; i < history.size(); ++i)
        if (history[i].inConstrHistory)
            summary << QStringLiteral("count(distinct %1) as n%2, max(%1) as v%2")
                           .arg(StoredReading(history[i].content->constr))
                           .arg(i);
    db.exec(QStringLiteral("create temp table move_cv as select g.*, r.pr as first_pr from "
                           "(select par_id, min(id) as first_id%1 from constrbase_res "
                           "where par_id in (select constr_id from temp.move_earlier) group by par_id) g "
                           "join constrbase_res r on r.id = g.first_id")
                .arg(summary.isEmpty() ? QString() : QStringLiteral(", ") + summary.join(QStringLiteral(", "))));

    // The base: per column the car ad's value as copied when its
    // history shows it, else the constructor ad's when it never changed
    // it, else not known (left out: '$."#"' names no key, which
    // json_remove passes over). Values compared as they read; the base
    // keeps the one chosen as it is stored.
    // Without a copy that can be told (car_id 0), what the constructor ad
    // held when it was copied: the values it never changed.
    QStringList items;
    QStringList unknown;
    QStringList constrItems;
    QStringList constrUnknown;
    for (size_t i = 0; i < history.size(); ++i) {
        const MoveContent& c = *history[i].content;
        constrItems << QStringLiteral("'%1', bs.%1").arg(c.constr);
        if (c.constr == QLatin1String(kSoldColumn)) {
            items << QStringLiteral("'%1', bs.%1").arg(c.constr);
            continue;
        }
        // A history value is the stored one, or the empty text for a missing one.
        const QString firstCar = QStringLiteral("f.") + c.car;
        const QString carNow = QStringLiteral("a.") + c.car;
        const QString constrNow = QStringLiteral("bs.") + c.constr;
        const QString carBase =
            history[i].inCarHistory
                ? QStringLiteral("iif(f.id is null, %1, iif(%2, %1, iif(%3, %4, %5)))")
                      .arg(carNow, SameReading(firstCar, carNow), SameReading(firstCar, constrNow), constrNow, firstCar)
                : carNow;
        const QString carKnown = history[i].inCarHistory
                                     ? QStringLiteral("(f.id is null or f.pr in %1)").arg(kKeepsContent)
                                     : QStringLiteral("(f.id is null)");
        const QString constrKnown =
            history[i].inConstrHistory
                ? QStringLiteral("(cv.par_id is null or (cv.first_pr = 'add' and cv.n%1 = 1 "
                                 "and cv.v%1 = %2))")
                      .arg(i)
                      .arg(StoredReading(constrNow))
                : QStringLiteral("(cv.par_id is null)");
        items << QStringLiteral("'%1', iif(%2, %3, bs.%1)").arg(c.constr, carKnown, carBase);
        unknown << QStringLiteral("iif(%1 or %2, '$.\"#\"', %3)").arg(carKnown, constrKnown, c.path());
        constrUnknown << QStringLiteral("iif(%1, '$.\"#\"', %2)").arg(constrKnown, c.path());
    }
    db.exec(QStringLiteral("insert into constr_moved (constr_id, car_id, base) "
                           "select e.constr_id, e.car_id, iif(e.car_id = 0, json_remove(json_object(%3), %4), "
                           "json_remove(json_object(%1), %2)) "
                           "from temp.move_earlier e join constrbase bs on bs.id = e.constr_id "
                           "left join autobase a on a.id = e.car_id "
                           "left join autobase_res f on f.id = "
                           "(select min(r.id) from autobase_res r where r.par_id = e.car_id) "
                           "left join temp.move_cv cv on cv.par_id = e.constr_id")
                .arg(items.join(QStringLiteral(", ")), unknown.join(QStringLiteral(", ")),
                     constrItems.join(QStringLiteral(", ")), constrUnknown.join(QStringLiteral(", "))));
    const int recorded = db.changes();
    if (recorded != db.scalar(QStringLiteral("select count(*) from temp.move_earlier")).toInt())
        throw DbError(QStringLiteral("The copies of an earlier version could not be recorded"), 1);
    CheckRecordedIds(db, QStringLiteral("select constr_id, car_id from temp.move_earlier"));
    for (const char* table : {"move_uc", "move_uk", "move_earlier", "move_cv"})
        db.exec(QStringLiteral("drop table if exists temp.%1").arg(QLatin1String(table)));
    return recorded;
}

} // namespace kt
