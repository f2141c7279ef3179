#include "store/ConstructorMove.h"

#include "core/db/TextFunctions.h"
#include "core/login/Login.h"
#include "core/photos/PhotoFiles.h"
#include "sections/SectionRegistry.h"
#include "store/HistoryLog.h"
#include "store/MoveColumns.h"
#include "store/MoveRecords.h"
#include "store/NewCarIds.h"
#include "store/RowState.h"
#include "store/StoreSql.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <limits>

namespace kt {

namespace {

// What the move knows of a recorded pair (temp.move_pair.kind). The first
// two lead to the user's own car copy; the others to nothing the move may
// write, and leave the ad as it is.
enum PairKind : int {
    kLiveCopy = 0,
    kCopyGone = 1,        // deleted, or its row gone
    kCopyNotKnown = 2,    // car_id 0
    kOthersCar = 3,
    kSharedCar = 4,
    kTwoRecords = 5,
    kCarUnreadable = 6,
    kBaseUnreadable = 7,
    kBaseMissing = 8,     // base null (a column the table gained empty)
};

LeftReason ReasonOf(int kind)
{
    switch (kind) {
    case kCopyNotKnown:
        return LeftReason::CopyNotKnown;
    case kOthersCar:
        return LeftReason::OthersCar;
    case kSharedCar:
        return LeftReason::SharedCar;
    case kTwoRecords:
        return LeftReason::TwoRecords;
    case kCarUnreadable:
        return LeftReason::CarUnreadable;
    case kBaseUnreadable:
        return LeftReason::BaseUnreadable;
    case kBaseMissing:
        return LeftReason::BaseMissing;
    default:
        return LeftReason::CopyDeleted;
    }
}

// What becomes of one content value of a pair whose constructor ad changed
// since the base (temp.move_pair.o<i>).
enum Outcome : int {
    kUnchanged = 0,   // the constructor ad holds the base
    kSettled = 1,     // both hold the same value: the base takes it
    kCarried = 2,     // only the constructor ad changed it: written onto the car ad
    kBothChanged = 3, // both changed it: the car ad keeps its value
};

const char* const kTempTables[] = {"move_pair", "move_state", "move_new", "move_cars", "move_ids", "move_unplaced"};

void DropTempTables(Database& db)
{
    for (const char* table : kTempTables)
        db.exec(QStringLiteral("drop table if exists temp.%1").arg(QLatin1String(table)));
}

// The ads to copy (toCopy, a condition on constrbase bs with the owner as
// ?1) in temp.move_new (k integer primary key, id, hash): k = 1, 2, ... in
// the order of their ids. Returns their number.
int CollectNewAds(Database& db, const QString& owner, const QString& toCopy)
{
    db.exec(QStringLiteral("drop table if exists temp.move_new"));
    db.exec(QStringLiteral("create temp table move_new (k integer primary key, id integer not null, hash)"));
    db.exec(QStringLiteral("insert into temp.move_new (id, hash) select bs.id, bs.hash from constrbase bs "
                           "where %1 order by bs.id")
                .arg(toCopy),
            {owner});
    const int count = db.changes();
    db.exec(QStringLiteral("create index temp.move_new_hash on move_new (hash)"));
    return count;
}

// The user's car ads that carry the hash of an ad to copy, in
// temp.move_cars (id, hash, live, paired): whether live, and whether a
// record names them.
void CollectCarsOfNewAds(Database& db, const QString& owner)
{
    db.exec(QStringLiteral("create temp table move_cars as select a.id, a.hash, a.local_param is not 'del' as live, "
                           "exists (select 1 from constr_moved m where %1) as paired "
                           "from autobase a where a.id_user = ?1 and ifnull(a.hash, '') <> '' "
                           "and exists (select 1 from temp.move_new n where n.hash = a.hash)")
                .arg(NamesCar(QStringLiteral("m.car_id"), QStringLiteral("a.id"))),
            {owner});
}

// Files carried over may hold constructor ads without a hash, and ads that
// share one. Before the copy, the move gives each ad to copy
// (temp.move_new) a new hash, made as for a new ad, when it has none or
// when another ad holds its hash: one of the user's car ads
// (temp.move_cars: every copy made before among them), or another ad to
// copy with a lower id. So no two copies carry one hash. The hash names the ad and is no change of the
// user's: no history row, no new row state (the history's versions keep
// their old hash, and a restored version leaves the ad its current one).
// Read once, written in one statement.
void GiveHashes(Database& db)
{
    Query needing(db);
    needing.open(QStringLiteral("select bs.id from temp.move_new n join constrbase bs on bs.id = n.id "
                                "where ifnull(bs.hash, '') = '' or bs.hash in (select hash from temp.move_cars) "
                                "or exists (select 1 from temp.move_new o where o.hash = n.hash and o.k < n.k) "
                                "order by n.k"));
    const int count = needing.recordCount();
    if (count == 0)
        return;
    QStringList pairs;
    pairs.reserve(count);
    for (int r = 0; r < count; ++r)
        pairs.append(QStringLiteral("[%1,\"%2\"]").arg(needing.text(r, 0).toLongLong()).arg(NewAdHash()));
    db.exec(QStringLiteral("with h(id, hash) as materialized "
                           "(select value ->> 0, value ->> 1 from json_each(?)) "
                           "update constrbase set hash = h.hash from h where constrbase.id = h.id"),
            {QLatin1Char('[') + pairs.join(QLatin1Char(',')) + QLatin1Char(']')});
    if (db.changes() != count)
        throw DbError(QStringLiteral("The constructor ads could not be given a hash of their own"), 1);
}

// Copies the named photo files that the source folder holds (sourceFiles,
// its listing) and the destination folder does not, returning the files it
// created; throws PhotoError when one cannot be copied (the ones it made
// are removed). The destination is listed once.
QStringList CopyNamedPhotos(const QStringList& names, const QStringList& sourceFiles, const QString& fromFolder,
                            const QString& toFolder)
{
    if (names.isEmpty() || sourceFiles.isEmpty())
        return {};
    const QSet<QString> present(sourceFiles.begin(), sourceFiles.end());
    const QStringList destEntries =
        QDir(toFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    QSet<QString> taken(destEntries.begin(), destEntries.end());
    QStringList created;
    try {
        for (const QString& name : names) {
            if (name.isEmpty() || !present.contains(name) || taken.contains(name) || !IsPlainPhotoName(name))
                continue;   // a photo already missing stays missing; an existing file is never replaced
            CopyFileTo(fromFolder + name, toFolder + name);
            created.append(toFolder + name);
            taken.insert(name);
        }
    } catch (...) {
        for (const QString& f : created)
            QFile::remove(f);
        throw;
    }
    return created;
}

// "p.o0 = 2 or p.o1 = 2 ...": whether any outcome is one of these.
QString AnyOutcome(int columns, std::initializer_list<int> outcomes)
{
    QStringList items;
    for (int i = 0; i < columns; ++i)
        for (int o : outcomes)
            items << QStringLiteral("o%1 = %2").arg(i).arg(o);
    return QLatin1Char('(') + items.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

} // namespace

ConstructorMoveResult RunConstructorMove(Database& db, const QString& owner, const std::function<bool()>& mayEdit)
{
    ConstructorMoveResult result;
    WriteScope scope(db);
    const MoveColumns columns = ReadMoveColumns(db);
    const std::vector<MoveContent>& content = columns.content;
    const int n = static_cast<int>(content.size());
    const bool onePerAd = PrepareRecordTable(db);
    DropTempTables(db);
    // The ads to copy: the user's listed ones without a record.
    const QString toCopy = QStringLiteral("bs.local_param <> 'del' and bs.id_user = ?1 and %1")
                               .arg(NotRecorded(QStringLiteral("bs.id")));
    int newAds = CollectNewAds(db, owner, toCopy);
    if (newAds > 0) {
        CollectCarsOfNewAds(db, owner);
        if (RecordEarlierCopies(db, owner, columns) > 0)
            newAds = CollectNewAds(db, owner, toCopy);
    }

    // The records of the user's listed constructor ads that need a look:
    // those whose ad changed since its base, and those that lead nowhere
    // the move may write (whether the ad changed or not); each with the car
    // ad it names (MoveRecords.h), NULL when it cannot be read.
    QStringList outcomeColumns;
    for (int i = 0; i < n; ++i)
        outcomeColumns << QStringLiteral("o%1 integer").arg(i);
    db.exec(QStringLiteral("create temp table move_pair (constr_id integer primary key, car_id, kind integer not null, "
                           "unconfirmed integer, clp, clv, changed integer, carries integer, conflicts integer, settles integer, %1)")
                .arg(outcomeColumns.join(QStringLiteral(", "))));
    const QString twoRecords =
        onePerAd ? QString()
                 : QStringLiteral("when m.constr_id in (select constr_id from constr_moved group by constr_id "
                                  "having count(*) > 1) then %1 ")
                       .arg(kTwoRecords);
    db.exec(QStringLiteral(
                "insert or ignore into temp.move_pair (constr_id, car_id, kind, unconfirmed) "
                "select constr_id, car_id, kind, unconfirmed from (select m.constr_id, m.car_id, "
                "bs.local_value = '1' as unconfirmed, case %1"
                "  when m.car_id is null then %2 "
                "  when m.car_id = 0 then %3 "
                "  when exists (select 1 from constr_moved o where %11 "
                "    and o.constr_id is not m.constr_id) then %4 "
                "  when a.id is not null and a.id_user is not ?1 then %5 "
                "  when m.base is %6 then null "
                "  when m.base is null then %10 "
                "  when typeof(m.base) is not 'text' then %7 "
                "  when not json_valid(m.base) then %7 "
                "  when json_type(m.base) is not 'object' then %7 "
                "  when a.id is null or a.local_param = 'del' then %8 "
                "  else %9 end as kind "
                "  from (select constr_id, %12 as car_id, base from constr_moved) m "
                "  join constrbase bs on bs.id = m.constr_id left join autobase a on a.id = m.car_id "
                "  where bs.id_user = ?1 and bs.local_param <> 'del') "
                "where kind is not null")
                .arg(twoRecords)
                .arg(kCarUnreadable)
                .arg(kCopyNotKnown)
                .arg(kSharedCar)
                .arg(kOthersCar)
                .arg(columns.baseObject())
                .arg(kBaseUnreadable)
                .arg(kCopyGone)
                .arg(kLiveCopy)
                .arg(kBaseMissing)
                .arg(NamesCar(QStringLiteral("o.car_id"), QStringLiteral("m.car_id")),
                     RecordedCarId(QStringLiteral("car_id"))),
            {owner});

    // The pairs whose constructor ad changed since its base (since it was
    // last written onto its car copy): for each content value, what becomes
    // of it. Values are compared as they read (SameReading), not by their
    // bytes: a value an editor's Save spelt anew (UTF-8 for windows-1251 or
    // references, without the blanks around) is no change, on either side,
    // and the bases, which keep the values as they were stored, read alike.
    QStringList outcomes;
    for (int i = 0; i < n; ++i) {
        const MoveContent& c = content[size_t(i)];
        // A value "is the base" when the base holds the key and the value
        // reads as it does (a key missing from the base is not known).
        const QString base = QStringLiteral("(m.base ->> %1)").arg(c.path());
        const QString known = QStringLiteral("json_type(m.base, %1) is not null").arg(c.path());
        const QString constr = QStringLiteral("bs.") + c.constr;
        const QString car = QStringLiteral("a.") + c.car;
        const QString constrIsBase = QStringLiteral("(%1 and %2)").arg(known, SameReading(constr, base));
        const QString carIsBase = QStringLiteral("(%1 and %2)").arg(known, SameReading(car, base));
        outcomes << QStringLiteral("o%1 = case when %2 then %3 when %4 then %5 when %6 then %7 else %8 end")
                        .arg(i)
                        .arg(constrIsBase)
                        .arg(kUnchanged)
                        .arg(SameReading(car, constr))
                        .arg(kSettled)
                        .arg(carIsBase)
                        .arg(kCarried)
                        .arg(kBothChanged);
    }
    db.exec(QStringLiteral("update temp.move_pair set clp = a.local_param, clv = a.local_value, %1 "
                           "from constr_moved m join constrbase bs on bs.id = m.constr_id "
                           "left join autobase a on a.id = %5 "
                           "where m.constr_id = move_pair.constr_id and move_pair.kind in (%2, %3, %4)")
                .arg(outcomes.join(QStringLiteral(", ")))
                .arg(kLiveCopy)
                .arg(kCopyGone)
                .arg(kCopyNotKnown)
                .arg(RecordedCarId(QStringLiteral("m.car_id"))));
    db.exec(QStringLiteral("update temp.move_pair set changed = %1, carries = %2, conflicts = %3, settles = %4 "
                           "where o0 is not null")
                .arg(AnyOutcome(n, {kSettled, kCarried, kBothChanged}), AnyOutcome(n, {kCarried}),
                     AnyOutcome(n, {kBothChanged}), AnyOutcome(n, {kSettled, kCarried})));

    // The ads that stay listed, each with its reason: an edit that reaches
    // no car ad (a copy gone, or one that cannot be told: named once for
    // each change, as what it holds then becomes its record's base), a
    // value changed on both sides, a record that leads nowhere.
    const QString leftCondition = QStringLiteral("(kind = %1 and conflicts) or (kind in (%2, %3) and changed) or kind > %3")
                                      .arg(kLiveCopy)
                                      .arg(kCopyGone)
                                      .arg(kCopyNotKnown);
    {
        QStringList bothChanged;
        for (int i = 0; i < n; ++i)
            bothChanged << QStringLiteral("o%1 = %2").arg(i).arg(kBothChanged);
        Query left(db);
        left.open(QStringLiteral("select constr_id, kind, car_id, exists (select 1 from autobase a where a.id = car_id), %1 "
                                 "from temp.move_pair where %2 order by constr_id")
                      .arg(bothChanged.join(QStringLiteral(", ")), leftCondition));
        for (int r = 0; r < left.recordCount(); ++r) {
            LeftListedAd ad;
            ad.id = left.text(r, 0).toLongLong();
            const int kind = left.text(r, 1).toInt();
            ad.car = left.text(r, 2).toLongLong();
            ad.reason = kind == kLiveCopy ? LeftReason::BothChanged : ReasonOf(kind);
            if (kind == kCopyGone && left.text(r, 3) != QLatin1String("1"))
                ad.reason = LeftReason::CopyMissing;
            if (kind == kLiveCopy)
                for (int i = 0; i < n; ++i)
                    if (left.text(r, 4 + i) == QLatin1String("1"))
                        ad.conflicts << QString::fromLatin1(content[size_t(i)].caption);
            result.left.push_back(ad);
        }
    }

    // What an ad whose copy cannot be told holds now is its record's base:
    // it is named again only when it changes again, and left unchanged it is
    // moved at the next move like any other ad.
    db.exec(QStringLiteral("update constr_moved set base = %1 from temp.move_pair p join constrbase bs on bs.id = p.constr_id "
                           "where constr_moved.constr_id = p.constr_id and p.kind = %2 and p.changed")
                .arg(columns.baseObject())
                .arg(kCopyNotKnown));

    // The photo files the copies and carries may name: those the
    // constructors' folder holds (the names read only when it holds any).
    const QString constrPhotos = PhotoFolder(ToQString(PhotoDirs[Constr]));
    const QStringList photoFiles = QDir(constrPhotos).entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
    QStringList photoNames;

    // The carries: one statement for the car ads, one for their history,
    // one for the bases.
    const QString carrying = QStringLiteral("kind = %1 and carries").arg(kLiveCopy);
    result.carried = db.scalar(QStringLiteral("select count(*) from temp.move_pair where %1").arg(carrying)).toInt();
    int photoColumn = -1;
    for (int i = 0; i < n; ++i)
        if (content[size_t(i)].car == QLatin1String("photo"))
            photoColumn = i;
    const QString photosCarried =
        photoColumn >= 0 ? QStringLiteral("o%1 = %2").arg(photoColumn).arg(kCarried) : QStringLiteral("0");
    if (result.carried > 0) {
        if (!mayEdit())
            throw MoveEditRefused{};
        // The row state of each carried edit, by the edit rows of the
        // row-state table, for each state the car ads are in.
        db.exec(QStringLiteral("create temp table move_state (clp, clv, photos integer, nlp, nlv)"));
        Query states(db);
        states.open(QStringLiteral("select distinct clp, clv, %1 from temp.move_pair where %2")
                        .arg(photosCarried, carrying));
        for (int r = 0; r < states.recordCount(); ++r) {
            const RowStateChange change =
                ResolveRowState(AdOperation::Edit, states.text(r, 0), states.text(r, 1), states.text(r, 2) == QLatin1String("1"));
            db.exec(QStringLiteral("insert into temp.move_state values (?, ?, ?, ?, ?)"),
                    {states.value(r, 0), states.value(r, 1), states.text(r, 2).toInt(),
                     change.localParam ? SqlValue(*change.localParam) : SqlValue(),
                     change.localValue ? SqlValue(*change.localValue) : SqlValue()});
        }
        QStringList sets;
        for (int i = 0; i < n; ++i) {
            const MoveContent& c = content[size_t(i)];
            sets << QStringLiteral("%1 = iif(p.o%2 = %3, bs.%4, autobase.%1)").arg(c.car).arg(i).arg(kCarried).arg(c.constr);
        }
        sets << QStringLiteral("local_param = coalesce(s.nlp, autobase.local_param)")
             << QStringLiteral("local_value = coalesce(s.nlv, autobase.local_value)") << QStringLiteral("datein = ?")
             << QStringLiteral("l_ktuser = ?");
        db.exec(QStringLiteral("update autobase set %1 from temp.move_pair p join constrbase bs on bs.id = p.constr_id "
                               "join temp.move_state s on s.clp is p.clp and s.clv is p.clv and s.photos = (p.%2) "
                               "where autobase.id = p.car_id and p.kind = %3 and p.carries")
                    .arg(sets.join(QStringLiteral(", ")), photosCarried)
                    .arg(kLiveCopy),
                {DateinNow(), LoggedUserId});
        if (db.changes() != result.carried)
            throw DbError(QStringLiteral("The car copies could not all take their edits"), 1);
        if (LogAdChanges(db, Auto, HistAction::Edit,
                         QStringLiteral("id in (select car_id from temp.move_pair where %1)").arg(carrying), {})
            != result.carried)
            throw DbError(QStringLiteral("The history rows were not written"), 1);
        if (!photoFiles.isEmpty()) {
            Query photos(db);
            photos.open(QStringLiteral("select bs.photo from temp.move_pair p join constrbase bs on bs.id = p.constr_id "
                                       "where p.kind = %1 and p.carries and p.%2 order by p.constr_id")
                            .arg(kLiveCopy)
                            .arg(photosCarried));
            for (int r = 0; r < photos.recordCount(); ++r)
                photoNames += SplitPhotoList(photos.text(r, 0));
        }
    }
    {
        // Each value both hold now, or carried, is the base from now on:
        // without a value changed on both sides, the base is the
        // constructor ad's content.
        QStringList paths;
        for (int i = 0; i < n; ++i) {
            const MoveContent& c = content[size_t(i)];
            paths << QStringLiteral("iif(p.o%1 in (%2, %3), %4, '$.\"#\"'), bs.%5")
                         .arg(i)
                         .arg(kSettled)
                         .arg(kCarried)
                         .arg(c.path(), c.constr);
        }
        db.exec(QStringLiteral("update constr_moved set base = iif(p.conflicts, "
                               "json_remove(json_set(constr_moved.base, %1), '$.\"#\"'), %2) "
                               "from temp.move_pair p join constrbase bs on bs.id = p.constr_id "
                               "where constr_moved.constr_id = p.constr_id and p.kind = %3 and p.settles")
                    .arg(paths.join(QStringLiteral(", ")), columns.baseObject())
                    .arg(kLiveCopy));
    }

    // The new copies' ids, as every new car ad takes its id (NewCarIds.h):
    // the k-th ad to copy (in the order of the ids) takes the k-th id
    // given, in temp.move_ids (k_from, k_to, id_from: a run of ids). An ad
    // that no id is left for is not copied and stays listed, named.
    db.exec(QStringLiteral("create temp table move_unplaced (id integer primary key)"));
    qint64 highest = 0;   // the highest id given
    if (newAds > 0) {
        db.exec(QStringLiteral("create temp table move_ids (k_from integer primary key, k_to integer not null, "
                               "id_from integer not null)"));
        // A file may give as many runs as ads: they go in by a few hundred
        // rows a statement.
        constexpr int kRunsAtOnce = 500;
        qint64 given = 0;
        SqlParams values;
        int rows = 0;
        const auto insertRuns = [&] {
            if (rows == 0)
                return;
            QStringList marks(rows, QStringLiteral("(?, ?, ?)"));
            db.exec(QStringLiteral("insert into temp.move_ids values %1").arg(marks.join(QLatin1Char(','))), values);
            values.clear();
            rows = 0;
        };
        for (const CarIdRun& run : NewCarIds(db, newAds)) {
            values.push_back(given + 1);
            values.push_back(given + run.count);
            values.push_back(run.first);
            given += run.count;
            highest = std::max(highest, run.first + (run.count - 1));
            if (++rows == kRunsAtOnce)
                insertRuns();
        }
        insertRuns();
        if (given < newAds) {
            db.exec(QStringLiteral("insert into temp.move_unplaced select id from temp.move_new where k > ?"), {given});
            Query unplaced(db);
            unplaced.open(QStringLiteral("select id from temp.move_unplaced order by id"));
            for (int r = 0; r < unplaced.recordCount(); ++r) {
                LeftListedAd ad;
                ad.id = unplaced.text(r, 0).toLongLong();
                ad.reason = LeftReason::NoIdLeft;
                result.left.push_back(ad);
            }
            std::sort(result.left.begin(), result.left.end(),
                      [](const LeftListedAd& a, const LeftListedAd& b) { return a.id < b.id; });
            db.exec(QStringLiteral("delete from temp.move_new where k > ?"), {given});
            newAds = static_cast<int>(given);
        }
    }
    // The k-th ad's id, in a statement that joins temp.move_new n with
    // kIdOfK: its run is the one with the largest k_from not above k, one
    // seek in the runs' key for each ad (a range join on k_from and k_to
    // would read half the runs for each).
    const QLatin1String kIdOfK("join temp.move_ids r on r.k_from = (select max(k_from) from temp.move_ids "
                               "where k_from <= n.k) and n.k <= r.k_to");
    const QLatin1String kCopyId("r.id_from + (n.k - r.k_from)");

    // The new copies: each ad to copy is recorded with its car ad and the
    // base it is copied with, and the copy makes that car ad.
    if (newAds > 0) {
        GiveHashes(db);
        db.exec(QStringLiteral("insert into constr_moved (constr_id, car_id, base) "
                               "select n.id, %2, %1 from temp.move_new n %3 join constrbase bs on bs.id = n.id")
                    .arg(columns.baseObject(), kCopyId, kIdOfK));
        if (db.changes() != newAds)
            throw DbError(QStringLiteral("The new car ads could not be recorded"), 1);
        if (highest > kIdsExactInReal)   // a table that keeps ids as reals may keep these as others
            CheckRecordedIds(db, QStringLiteral("select n.id as constr_id, %1 as car_id from temp.move_new n %2")
                                     .arg(kCopyId, kIdOfK));
        db.exec(QStringLiteral("insert into autobase (id, %1) select %3, %2 from temp.move_new n %4 "
                               "join constrbase bs on bs.id = n.id order by n.k")
                    .arg(columns.targets.join(QStringLiteral(", ")), columns.values.join(QStringLiteral(", ")), kCopyId,
                         kIdOfK),
                columns.params);
        result.copied = db.changes();
        if (result.copied != newAds)
            throw DbError(QStringLiteral("The new car ads could not be made"), 1);
        if (!photoFiles.isEmpty() && result.copied > 0) {
            // The photos the new car ads name (each took its constructor ad's list).
            Query photos(db);
            photos.open(QStringLiteral("select a.photo from temp.move_new n %1 join autobase a on a.id = %2 order by n.k")
                            .arg(kIdOfK, kCopyId));
            for (int r = 0; r < photos.recordCount(); ++r)
                photoNames += SplitPhotoList(photos.text(r, 0));
        }
    }

    // Marked deleted like the delete command marks an ad: one that was
    // never sent is never to be sent. An ad left listed above is not
    // marked: no car ad of the user's holds its current values.
    db.exec(QStringLiteral("update constrbase set local_param = 'del', "
                           "local_value = case when local_param = 'add' and local_value = '0' then '1' else '0' end "
                           "where local_param <> 'del' and local_value <> '1' and id_user = ? "
                           "and id not in (select constr_id from temp.move_pair where %1) "
                           "and id not in (select id from temp.move_unplaced)")
                .arg(leftCondition),
            {owner});
    DropTempTables(db);

    const QStringList created =
        CopyNamedPhotos(photoNames, photoFiles, constrPhotos, PhotoFolder(ToQString(PhotoDirs[Auto])));
    try {
        scope.commit();
    } catch (...) {
        for (const QString& f : created)
            QFile::remove(f);
        throw;
    }
    return result;
}

} // namespace kt
