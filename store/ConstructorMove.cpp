#include "store/ConstructorMove.h"

#include "core/login/Login.h"
#include "core/photos/PhotoFiles.h"
#include "sections/SectionRegistry.h"
#include "store/HistoryLog.h"
#include "store/MoveColumns.h"
#include "store/MoveRecords.h"
#include "store/RowState.h"
#include "store/StoreSql.h"

#include <QDir>
#include <QFile>
#include <QSet>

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

const char* const kTempTables[] = {"move_pair", "move_state"};

void DropTempTables(Database& db)
{
    for (const char* table : kTempTables)
        db.exec(QStringLiteral("drop table if exists temp.%1").arg(QLatin1String(table)));
}

// Files carried over may hold constructor ads without a hash, and ads that
// share one. Before the copy, the move gives each of the user's live ads
// that it has not copied yet a new hash, made as for a new ad, when it has
// none or when another ad holds its hash: one of the user's car ads, or one
// of his constructor ads with a lower id. So no two copies carry one hash.
// The hash names the ad and is no change of the user's: no history row, no
// new row state (the history's versions keep their old hash, and a restored
// version leaves the ad its current one). Read once, written in one statement.
void GiveHashes(Database& db, const QString& owner)
{
    if (db.scalar(QStringLiteral("select exists (select 1 from constrbase where local_param <> 'del' and id_user = ? "
                                 "and id not in %1)")
                      .arg(QLatin1String(kRecordedAds)),
                  {owner})
        != QLatin1String("1"))
        return;   // nothing to copy
    Query needing(db);
    needing.open(QStringLiteral(
                     "with mine(id, hash, live, later) as materialized ("
                     "  select id, hash, local_param <> 'del', id > min(id) over (partition by hash) from constrbase "
                     "  where id_user = ?1), "
                     "cars(hash) as materialized ("
                     "  select hash from autobase where id_user = ?1 and ifnull(hash, '') <> '') "
                     "select id from mine where live and id not in %1 "
                     "and (ifnull(hash, '') = '' or later or hash in (select hash from cars)) order by id")
                     .arg(QLatin1String(kRecordedAds)),
                 {owner});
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

// Copies the named photo files that the source folder holds and the
// destination folder does not, returning the files it created; throws
// PhotoError when one cannot be copied (the ones it made are removed).
// Each folder is listed once.
QStringList CopyNamedPhotos(const QStringList& names, const QString& fromFolder, const QString& toFolder)
{
    if (names.isEmpty())
        return {};
    const QStringList sourceFiles = QDir(fromFolder).entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
    if (sourceFiles.isEmpty())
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
    PrepareRecordTable(db);
    RecordEarlierCopies(db, owner, columns);
    DropTempTables(db);

    // Every record of the user's listed constructor ads, and what it leads to.
    QStringList outcomeColumns;
    for (int i = 0; i < n; ++i)
        outcomeColumns << QStringLiteral("o%1 integer").arg(i);
    db.exec(QStringLiteral("create temp table move_pair (constr_id integer primary key, car_id, kind integer not null, "
                           "lv, clp, clv, changed integer, carries integer, conflicts integer, settles integer, %1)")
                .arg(outcomeColumns.join(QStringLiteral(", "))));
    db.exec(QStringLiteral(
                "insert or ignore into temp.move_pair (constr_id, car_id, kind, lv) "
                "select m.constr_id, m.car_id, case "
                "  when m.records > 1 then %1 "
                "  when typeof(m.car_id) is not 'integer' then %2 "
                "  when m.car_id = 0 then %3 "
                "  when m.named > 1 then %4 "
                "  when typeof(m.base) is not 'text' then %5 "
                "  when not json_valid(m.base) then %5 "
                "  when json_type(m.base) is not 'object' then %5 "
                "  when a.id is not null and a.id_user is not ?1 then %6 "
                "  when a.id is null or a.local_param = 'del' then %7 "
                "  else %8 end, bs.local_value "
                "from (select constr_id, car_id, base, count(*) over (partition by constr_id) as records, "
                "      count(*) over (partition by car_id) as named from constr_moved where constr_id is not null) m "
                "join constrbase bs on bs.id = m.constr_id left join autobase a on a.id = m.car_id "
                "where bs.id_user = ?1 and bs.local_param <> 'del'")
                .arg(kTwoRecords)
                .arg(kCarUnreadable)
                .arg(kCopyNotKnown)
                .arg(kSharedCar)
                .arg(kBaseUnreadable)
                .arg(kOthersCar)
                .arg(kCopyGone)
                .arg(kLiveCopy),
            {owner});

    // The pairs whose constructor ad does not hold its base any more
    // (changed since it was last written onto its car copy): for each
    // content value, what becomes of it.
    QStringList outcomes;
    for (int i = 0; i < n; ++i) {
        const MoveContent& c = content[size_t(i)];
        const QString known = QStringLiteral("json_type(m.base, %1) is not null").arg(c.path());
        outcomes << QStringLiteral("o%1 = case when %2 and bs.%3 is (m.base ->> %4) then %5 "
                                   "when a.%6 is bs.%3 then %7 when %2 and a.%6 is (m.base ->> %4) then %8 else %9 end")
                        .arg(i)
                        .arg(known, c.constr, c.path())
                        .arg(kUnchanged)
                        .arg(c.car)
                        .arg(kSettled)
                        .arg(kCarried)
                        .arg(kBothChanged);
    }
    db.exec(QStringLiteral("update temp.move_pair set clp = a.local_param, clv = a.local_value, %1 "
                           "from constr_moved m join constrbase bs on bs.id = m.constr_id "
                           "left join autobase a on a.id = m.car_id "
                           "where m.constr_id = move_pair.constr_id and move_pair.kind in (%2, %3) "
                           "and m.base is not %4")
                .arg(outcomes.join(QStringLiteral(", ")))
                .arg(kLiveCopy)
                .arg(kCopyGone)
                .arg(columns.baseObject()));
    db.exec(QStringLiteral("update temp.move_pair set changed = %1, carries = %2, conflicts = %3, settles = %4 "
                           "where o0 is not null")
                .arg(AnyOutcome(n, {kSettled, kCarried, kBothChanged}), AnyOutcome(n, {kCarried}),
                     AnyOutcome(n, {kBothChanged}), AnyOutcome(n, {kSettled, kCarried})));

    // The ads that stay listed, each with its reason.
    const QString leftCondition = QStringLiteral("(kind = %1 and conflicts) or (kind = %2 and changed) "
                                                 "or (kind = %3 and lv is not '1') or kind > %3")
                                      .arg(kLiveCopy)
                                      .arg(kCopyGone)
                                      .arg(kCopyNotKnown);
    {
        QStringList bothChanged;
        for (int i = 0; i < n; ++i)
            bothChanged << QStringLiteral("o%1 = %2").arg(i).arg(kBothChanged);
        Query left(db);
        left.open(QStringLiteral("select constr_id, kind, car_id, %1 from temp.move_pair where %2 order by constr_id")
                      .arg(bothChanged.join(QStringLiteral(", ")), leftCondition));
        for (int r = 0; r < left.recordCount(); ++r) {
            LeftListedAd ad;
            ad.id = left.text(r, 0).toLongLong();
            const int kind = left.text(r, 1).toInt();
            ad.car = left.text(r, 2).toLongLong();
            ad.reason = kind == kLiveCopy ? LeftReason::BothChanged : ReasonOf(kind);
            if (kind == kLiveCopy)
                for (int i = 0; i < n; ++i)
                    if (left.text(r, 3 + i) == QLatin1String("1"))
                        ad.conflicts << QString::fromLatin1(content[size_t(i)].caption);
            result.left.push_back(ad);
        }
    }

    // The carries: one statement for the car ads, one for their history,
    // one for the bases.
    QStringList photoNames;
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
        Query photos(db);
        photos.open(QStringLiteral("select bs.photo from temp.move_pair p join constrbase bs on bs.id = p.constr_id "
                                   "where p.%1 and p.%2 order by p.constr_id")
                        .arg(carrying, photosCarried));
        for (int r = 0; r < photos.recordCount(); ++r)
            photoNames += SplitPhotoList(photos.text(r, 0));
    }
    {
        // Each value both hold now, or carried, is the base from now on.
        QStringList paths;
        for (int i = 0; i < n; ++i) {
            const MoveContent& c = content[size_t(i)];
            paths << QStringLiteral("iif(p.o%1 in (%2, %3), %4, '$.\"#\"'), bs.%5")
                         .arg(i)
                         .arg(kSettled)
                         .arg(kCarried)
                         .arg(c.path(), c.constr);
        }
        db.exec(QStringLiteral("update constr_moved set base = json_remove(json_set(constr_moved.base, %1), '$.\"#\"') "
                               "from temp.move_pair p join constrbase bs on bs.id = p.constr_id "
                               "where constr_moved.constr_id = p.constr_id and p.kind = %2 and p.settles")
                    .arg(paths.join(QStringLiteral(", ")))
                    .arg(kLiveCopy));
    }

    // The new copies, in the order of the constructor ads' ids: the k-th
    // new car ad is the copy of the k-th constructor ad copied, which the
    // record keeps with the base it was copied with.
    GiveHashes(db, owner);
    const QString notCopied =
        QStringLiteral("local_param <> 'del' and id_user = ? and id not in %1").arg(QLatin1String(kRecordedAds));
    SqlParams copyParams = columns.params;
    copyParams.push_back(owner);
    db.exec(QStringLiteral("insert into autobase (%1) select %2 from constrbase bs where %3 order by bs.id")
                .arg(columns.targets.join(QStringLiteral(", ")), columns.values.join(QStringLiteral(", ")), notCopied),
            copyParams);
    result.copied = db.changes();
    if (result.copied > 0) {
        const qint64 beforeFirst = db.lastInsertRowId() - result.copied;
        // Each pair carries one hash (no two copies share one): a pair that
        // does not is not recorded, and the move fails.
        db.exec(QStringLiteral("insert into constr_moved (constr_id, car_id, base) select c.id, a.id, %1 from "
                               "(select id, row_number() over (order by id) as k from constrbase where %2) c "
                               "join constrbase bs on bs.id = c.id join autobase a on a.id = ? + c.k "
                               "where a.hash is bs.hash")
                    .arg(columns.baseObject(), notCopied),
                {owner, beforeFirst});
        if (db.changes() != result.copied)
            throw DbError(QStringLiteral("The new car ads could not be matched with their constructor ads"), 1);
        // The photos the new car ads name (each took its constructor ad's list).
        Query photos(db);
        photos.open(QStringLiteral("select photo from autobase where id > ? and id <= ? order by id"),
                    {beforeFirst, beforeFirst + result.copied});
        for (int r = 0; r < photos.recordCount(); ++r)
            photoNames += SplitPhotoList(photos.text(r, 0));
    }

    // Marked deleted like the delete command marks an ad: one that was
    // never sent is never to be sent. An ad left listed above is not
    // marked: no car ad of the user's holds its current values.
    db.exec(QStringLiteral("update constrbase set local_param = 'del', "
                           "local_value = case when local_param = 'add' and local_value = '0' then '1' else '0' end "
                           "where local_param <> 'del' and local_value <> '1' and id_user = ? "
                           "and id not in (select constr_id from temp.move_pair where %1)")
                .arg(leftCondition),
            {owner});
    DropTempTables(db);

    const QStringList created = CopyNamedPhotos(photoNames, PhotoFolder(ToQString(PhotoDirs[Constr])),
                                                PhotoFolder(ToQString(PhotoDirs[Auto])));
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
