#include "store/DataMaintenance.h"

#include "core/db/DataModule.h"
#include "core/login/Login.h"
#include "core/login/Rights.h"
#include "core/photos/PhotoFiles.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"
#include "core/widgets/SkinMessageDlg.h"
#include "sections/SectionRegistry.h"
#include "store/AdStore.h"
#include "store/HistoryLog.h"
#include "store/RowState.h"
#include "store/StoreSql.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <vector>

namespace kt {

namespace {

bool IsAdTable(const QString& table)
{
    for (std::string_view t : BaseTables)
        if (table.compare(ToQString(t), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The car columns filled from a constructor ad, in the order the move has
// always written them: a car column, the expression giving its value (a
// constructor column of bs, or a fixed value), and for the ad's own content
// the name the closing message gives it. Only the content is carried onto
// the car copy by a later edit of the constructor ad (the rest are the
// copy's row state, identity and stamps, and the values the constructors
// table lacks).
struct MoveColumn {
    const char* car;
    const char* value;
    const char* content;   // nullptr: not content
};
constexpr MoveColumn kMoveColumns[] = {
    {"datein", "bs.datein", nullptr},
    {"ayear", "bs.ayear", "Year"},
    {"model", "bs.body", "Chassis type"},
    {"engine", "bs.engine", "Engine model"},
    {"photo", "bs.photo", "Photo"},
    {"note", "bs.note", "Additional data"},
    {"contact", "bs.contact", "Contacts"},
    {"l_s_town", "bs.l_s_town", "Location"},
    {"l_s_firms", "bs.l_s_firms", "Mark"},
    {"l_s_marks", "bs.l_s_marks", "Model"},
    {"l_ktuser", "bs.l_ktuser", nullptr},
    {"transtype", "bs.transtype", "Transmission type"},
    {"l_firms", "bs.l_firms", "Firm"},
    {"saled", "bs.saled", "Sold"},
    {"maincontact", "bs.maincontact", "Main contact"},
    {"local_param", nullptr, nullptr},   // the row state of a moved ad
    {"local_value", nullptr, nullptr},
    {"id_trv", "bs.id_trv", nullptr},
    {"id_user", "bs.id_user", nullptr},
    {"origcode", "bs.origcode", "Order code"},
    {"hash", "bs.hash", nullptr},
    {"pricein", "'0'", nullptr},
    {"priceout", "'0'", nullptr},
    {"run", "'0'", nullptr},
    {"status", "'0'", nullptr},
    {"volume", "'0'", nullptr},
    {"enginetype", "'1'", nullptr},
    {"helmtype", "'1'", nullptr},
    {"l_s_type", "'1'", nullptr},
    {"amonth", "'0'", nullptr},
    {"l_autobase_driving_gear", "'1'", nullptr},
    {"l_autobase_color", "'1'", nullptr},
    {"id_s_typecurrency", "'1'", nullptr},
    {"run_by_russia", "'2'", nullptr},
    {"pts_record", "'0'", nullptr},
};
// Columns both tables have that the move would otherwise drop with the
// constructor ad: the video link, the condition and the presence (content
// too), with their names in the closing message.
constexpr std::pair<const char*, const char*> kSharedColumns[] = {
    {"video_url", "Video"}, {"use_", "Condition"}, {"id_s_presence", "Presence"}};

// The only content column that the car side alone changes: the constructors
// section has no Sold command and its editor no Sold field.
constexpr const char* kSoldColumn = "saled";

// The move's record of its copies, a table of the program's own (the
// structure upgrade leaves tables it does not know as they are): for each
// constructor ad it copied, its car copy, and the base: the constructor
// ad's content as the move last wrote it onto that car ad (at the copy and
// after every carry), a JSON object by constructor column. A column missing
// from the base is not known (a pair an earlier version made, whose car ad
// has changed since). A constructor ad with a record is never copied again.
const QLatin1String kMakeRecordTable("create table if not exists constr_moved "
                                     "(constr_id integer primary key, car_id integer not null, base text not null)");

// One content column: the car column, the constructor column, its name for the user.
struct Content {
    QString car;
    QString constr;
    const char* caption;

    // Its JSON path in the base.
    QString path() const { return QStringLiteral("'$.\"%1\"'").arg(constr); }
    // Whether the base knows it, and whether that value is the constructor ad's / the car ad's.
    QString known() const { return QStringLiteral("json_type(m.base, %1) is not null").arg(path()); }
    QString constrAsBase() const
    {
        return QStringLiteral("(%1 and bs.%2 is (m.base ->> %3))").arg(known(), constr, path());
    }
    QString carAsBase() const { return QStringLiteral("(%1 and a.%2 is (m.base ->> %3))").arg(known(), car, path()); }
    QString carAsConstr() const { return QStringLiteral("(a.%1 is bs.%2)").arg(car, constr); }
};

// A base as a JSON object: the constructor ad's content (bs), or with
// fromCar its car copy's (a), the sale mark always the constructor ad's.
QString BaseObject(const std::vector<Content>& content, bool fromCar)
{
    QStringList items;
    for (const Content& c : content)
        items << QStringLiteral("'%1', %2").arg(c.constr, fromCar && c.constr != QLatin1String(kSoldColumn)
                                                                ? QStringLiteral("a.") + c.car
                                                                : QStringLiteral("bs.") + c.constr);
    return QStringLiteral("json_object(%1)").arg(items.join(QStringLiteral(", ")));
}

// Pairs an earlier version of the program made (no record yet) are found by
// their hash: within one hash, the user's constructor ads in id order and
// his car ads not yet paired, the live ones first (that version made a new
// copy of an ad whose copy the user had deleted, and the one made last is
// the one the user kept), each car ad taken once. Their base is not known:
// a car ad that nothing changed since (no history row) still holds it;
// otherwise each column in which the two differ is not known, except the
// sale mark, which only the car side changes. Records every such pair, the
// constructor ad deleted or not. One statement: the hashes are read once
// and SQLite indexes them for the joins.
void RecordEarlierCopies(Database& db, const QString& owner, const std::vector<Content>& content)
{
    if (db.scalar(QStringLiteral("select exists (select 1 from constrbase where id_user = ? and ifnull(hash, '') <> '' "
                                 "and id not in (select constr_id from constr_moved))"),
                  {owner})
        != QLatin1String("1"))
        return;   // every constructor ad of the user that could have been copied is recorded
    // The columns to leave out of the base: those in which the two differ
    // ('$."#"' names no key, which json_remove passes over).
    QStringList unknown;
    for (const Content& c : content)
        if (c.constr != QLatin1String(kSoldColumn))
            unknown << QStringLiteral("iif(%1, '$.\"#\"', %2)").arg(c.carAsConstr(), c.path());
    db.exec(QStringLiteral(
                "with unrecorded(hash) as materialized ("
                "  select hash from constrbase "
                "  where id_user = ?1 and ifnull(hash, '') <> '' and id not in (select constr_id from constr_moved)), "
                "unpaired(hash) as materialized ("
                "  select hash from autobase "
                "  where id_user = ?1 and hash in (select hash from unrecorded) "
                "  and id not in (select car_id from constr_moved)), "
                "mine(id, hash, k) as materialized ("
                "  select id, hash, row_number() over (partition by hash order by id) from constrbase "
                "  where id_user = ?1 and hash in (select hash from unpaired) "
                "  and id not in (select constr_id from constr_moved)), "
                "cars(id, hash, k) as materialized ("
                "  select id, hash, row_number() over (partition by hash order by local_param = 'del', id) "
                "  from autobase where id_user = ?1 and hash in (select hash from mine) "
                "  and id not in (select car_id from constr_moved)) "
                "insert into constr_moved (constr_id, car_id, base) "
                "select bs.id, a.id, iif(exists (select 1 from autobase_res r where r.par_id = a.id), "
                "json_remove(%1, %2), %3) "
                "from mine join cars on cars.hash = mine.hash and cars.k = mine.k "
                "join constrbase bs on bs.id = mine.id join autobase a on a.id = cars.id")
                .arg(BaseObject(content, false), unknown.join(QStringLiteral(", ")), BaseObject(content, true)),
            {owner});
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
                                 "and id not in (select constr_id from constr_moved))"),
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
                     "select id from mine where live and id not in (select constr_id from constr_moved) "
                     "and (ifnull(hash, '') = '' or later or hash in (select hash from cars)) order by id"),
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

// Why a constructor ad stays listed after a move.
struct LeftListed {
    qint64 id = 0;
    bool deleted = false;    // its car copy was deleted (or is gone) and it changed since the copy
    QStringList conflicts;   // else the names of the values changed in both sections
};

// Thrown inside the move's transaction when an edit is to be carried onto
// a car ad and the user may not edit ads; the refusal is shown once the
// transaction is undone.
struct EditRefused {};

const char* const kMoveQuestion = QT_TRANSLATE_NOOP(
    "KtOffline", "All your ads of the section \"Constructors\" will be moved into the section \"Cars\". Continue?");
const char* const kMoveDone = QT_TRANSLATE_NOOP(
    "KtOffline",
    "Data from section \"Constructors\" has been successfully translated in section \"Cars\". That in section "
    "\"Constructors\" the engine type is not described, the kind of a drive and car type are by default put "
    "following values: engine type: \"petrol\", a drive kind: \"\", car type: \"automobile\"");
const char* const kMoveFailed = QT_TRANSLATE_NOOP("KtOffline", "The data of the section \"Constructors\" is not moved");
const char* const kLeftListed =
    QT_TRANSLATE_NOOP("KtOffline", "These ads stay listed in the section \"Constructors\": "
                                   "their car copies do not hold all of their values.");
const char* const kBothChanged =
    QT_TRANSLATE_NOOP("KtOffline", "changed in both sections (%1); the car ad keeps its values");
const char* const kCopyDeleted = QT_TRANSLATE_NOOP("KtOffline", "its car copy was deleted");
const char* const kMoreLeft = QT_TRANSLATE_NOOP("KtOffline", "and %1 more");

// At most this many ads are named one by one.
constexpr int kNamedAtMost = 20;

// The closing message's lines for the ads left listed: each by its number,
// its mark, model and year, and why.
QStringList LeftListedLines(Database& db, const std::vector<LeftListed>& left)
{
    QStringList lines;
    for (size_t i = 0; i < left.size() && i < size_t(kNamedAtMost); ++i) {
        const LeftListed& ad = left[i];
        QString name;
        try {
            Query q(db);
            q.open(QStringLiteral("select sf.name, sm.name, nullif(bs.ayear, 0) from constrbase bs "
                                  "left join s_firms sf on sf.id = bs.l_s_firms "
                                  "left join s_marks sm on sm.id = bs.l_s_marks where bs.id = ?"),
                   {ad.id});
            if (!q.isEmpty()) {
                QStringList parts;
                for (int c = 0; c < 3; ++c)
                    if (const QString part = DecodeCharRefs(q.text(0, c)).trimmed(); !part.isEmpty())
                        parts << part;
                name = parts.join(QLatin1Char(' '));
            }
        } catch (const std::exception&) {
            // Named by its number alone.
        }
        const QString why =
            ad.deleted ? Tr(kCopyDeleted) : Tr(kBothChanged).arg(ad.conflicts.join(QStringLiteral(", ")));
        lines << (name.isEmpty() ? QStringLiteral("№ %1: %2").arg(ad.id).arg(why)
                                 : QStringLiteral("№ %1 (%2): %3").arg(ad.id).arg(name, why));
    }
    if (left.size() > size_t(kNamedAtMost))
        lines << Tr(kMoreLeft).arg(left.size() - size_t(kNamedAtMost));
    return lines;
}

// Copies the named photo files, returning the files it created; throws
// PhotoError when a file that exists cannot be copied.
QStringList CopyNamedPhotos(const QStringList& names, const QString& fromFolder, const QString& toFolder)
{
    QStringList created;
    try {
        for (const QString& name : names) {
            if (name.isEmpty() || !IsPlainPhotoName(name))
                continue;
            const QString source = fromFolder + name;
            const QString dest = toFolder + name;
            if (!QFileInfo(source).isFile() || QFileInfo::exists(dest))
                continue;   // a photo already missing stays missing; an existing file is never replaced
            CopyFileTo(source, dest);
            created.append(dest);
        }
    } catch (...) {
        for (const QString& f : created)
            QFile::remove(f);
        throw;
    }
    return created;
}

// A JSON array of ids, for json_each.
QString IdArray(const std::vector<LeftListed>& ads)
{
    QStringList items;
    items.reserve(static_cast<qsizetype>(ads.size()));
    for (const LeftListed& ad : ads)
        items.append(QString::number(ad.id));
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace

int CountLiveAds(Database& db, const QString& table, const QString& /*reserved*/)
{
    if (!IsAdTable(table))
        return -1;
    try {
        const QString found = db.scalar(
            QStringLiteral("select exists (select 1 from %1 where local_param <> 'del' and id_user = ?)")
                .arg(QuoteIdent(table)),
            {GetProgramId()});
        return found == QLatin1String("1") ? 1 : 0;
    } catch (const std::exception&) {
        return -1;
    }
}

int CountLiveAds(const QString& table, const QString& reserved)
{
    return CountLiveAds(TDtModMain::Instance().DB1, table, reserved);
}

bool MoveConstructorsToCars(AdStore& store)
{
    TDtModMain& dm = store.dataModule();
    if (!HasRight(dm, QString::fromLatin1(right::AdvAdd), true) || !HasRight(dm, QString::fromLatin1(right::AdvDel), true))
        return false;
    if (SkinMessageDlg(Tr(kMoveQuestion), MsgDlgType::Confirmation, mbYesNo)
        != mrYes)
        return false;

    Database& db = dm.DB1;
    const QString owner = GetProgramId();
    const QString carTable = ToQString(BaseTables[Auto]);
    const QString constrTable = ToQString(BaseTables[Constr]);
    QStringList createdPhotos;
    int moved = 0;
    std::vector<LeftListed> left;
    try {
        const QStringList carColumns = TableColumnNames(db, carTable);
        const QStringList constrColumns = TableColumnNames(db, constrTable);
        QStringList targets;
        QStringList values;
        SqlParams params;
        std::vector<Content> content;
        for (const MoveColumn& c : kMoveColumns) {
            targets.append(QString::fromLatin1(c.car));
            if (c.value) {
                values.append(QString::fromLatin1(c.value));
                if (c.content)
                    content.push_back({QString::fromLatin1(c.car), QString::fromLatin1(c.value).mid(3), c.content});
            } else {
                values.append(QStringLiteral("?"));
                const bool param = QLatin1String(c.car) == QLatin1String("local_param");
                const RowStateRule* rule = FindRowStateRule(AdOperation::MoveConstructor, QString(), QString());
                params.push_back(QString::fromLatin1(param ? rule->localParam : rule->localValue));
            }
        }
        for (const auto& [shared, caption] : kSharedColumns) {
            const QString name = QString::fromLatin1(shared);
            if (!FindColumn(carColumns, name).isEmpty() && !FindColumn(constrColumns, name).isEmpty()) {
                targets.append(name);
                values.append(QStringLiteral("bs.") + name);
                content.push_back({name, name, caption});
            }
        }
        params.push_back(owner);
        // The constructor ads a move copies: the user's live ones it has not copied before.
        const QLatin1String notCopied(
            "local_param <> 'del' and id_user = ? and id not in (select constr_id from constr_moved)");

        WriteScope scope(db);
        db.exec(kMakeRecordTable);
        RecordEarlierCopies(db, owner, content);
        GiveHashes(db, owner);

        // The recorded pairs whose constructor ad is listed and whose base is
        // not its content any more (changed since it was last written onto its
        // car copy). For each content column: whether the constructor ad and
        // the car ad each still hold the base, and whether they agree. Only
        // these ads are handled one by one.
        QStringList flags;
        for (const Content& c : content)
            flags << c.constrAsBase() << c.carAsBase() << c.carAsConstr();
        Query pairs(db);
        pairs.open(QStringLiteral("select m.constr_id, m.car_id, a.id is not null and a.local_param is not 'del', "
                                  "a.local_param, a.local_value, bs.photo, %1 "
                                  "from constrbase bs join constr_moved m on m.constr_id = bs.id "
                                  "left join autobase a on a.id = m.car_id "
                                  "where bs.local_param <> 'del' and bs.id_user = ? "
                                  "and m.base is not %2 order by bs.id")
                       .arg(flags.join(QStringLiteral(", ")), BaseObject(content, false)),
                   {owner});
        constexpr int kFirstFlag = 6;
        QStringList names;
        for (int r = 0; r < pairs.recordCount(); ++r) {
            const qint64 constructor = pairs.text(r, 0).toLongLong();
            const qint64 car = pairs.text(r, 1).toLongLong();
            const bool carLive = pairs.text(r, 2) == QLatin1String("1");
            std::vector<const Content*> carried;
            std::vector<const Content*> settled;   // the base takes the constructor ad's value
            LeftListed kept{constructor, false, {}};
            bool changed = false;
            for (size_t i = 0; i < content.size(); ++i) {
                const auto flag = [&](int k) {
                    return pairs.text(r, kFirstFlag + int(i) * 3 + k) == QLatin1String("1");
                };
                if (flag(0))
                    continue;   // the constructor ad holds the base: nothing of its own to carry
                changed = true;
                if (flag(2)) {
                    settled.push_back(&content[i]);   // both hold the same value
                } else if (flag(1)) {
                    carried.push_back(&content[i]);   // only the constructor ad changed it
                    settled.push_back(&content[i]);
                } else {
                    kept.conflicts << Tr(content[i].caption);   // both changed it: the car ad keeps its value
                }
            }
            if (!carLive) {
                // A deleted copy stays deleted: nothing is carried, and a
                // constructor ad changed since its copy stays listed.
                if (changed)
                    left.push_back({constructor, true, {}});
                continue;
            }
            if (!carried.empty()) {
                if (moved == 0 && !HasRight(dm, QString::fromLatin1(right::AdvEdit), false))
                    throw EditRefused{};
                bool photos = false;
                QStringList sets;
                for (const Content* c : carried) {
                    sets << QStringLiteral("%1 = bs.%2").arg(c->car, c->constr);
                    photos = photos || c->car == QLatin1String("photo");
                }
                const RowStateChange change =
                    ResolveRowState(AdOperation::Edit, pairs.text(r, 3), pairs.text(r, 4), photos);
                SqlParams setParams;
                if (change.localParam) {
                    sets.append(QStringLiteral("local_param = ?"));
                    setParams.push_back(*change.localParam);
                }
                if (change.localValue) {
                    sets.append(QStringLiteral("local_value = ?"));
                    setParams.push_back(*change.localValue);
                }
                sets.append(QStringLiteral("datein = ?"));
                setParams.push_back(DateinNow());
                sets.append(QStringLiteral("l_ktuser = ?"));
                setParams.push_back(LoggedUserId);
                setParams.push_back(car);
                setParams.push_back(constructor);
                db.exec(QStringLiteral("update autobase set %1 from constrbase bs where autobase.id = ? and bs.id = ?")
                            .arg(sets.join(QStringLiteral(", "))),
                        setParams);
                if (db.changes() != 1)
                    throw DbError(QStringLiteral("The ad %1 is no longer in the table").arg(car), 1);
                if (!LogAdChange(db, Auto, HistAction::Edit, car))
                    throw DbError(QStringLiteral("The history row was not written"), 1);
                if (photos)
                    names += SplitPhotoList(pairs.text(r, 5));
                ++moved;
            }
            if (!settled.empty()) {
                QStringList paths;
                for (const Content* c : settled)
                    paths << QStringLiteral("%1, bs.%2").arg(c->path(), c->constr);
                db.exec(QStringLiteral("update constr_moved set base = json_set(base, %1) from constrbase bs "
                                       "where constr_moved.constr_id = ? and bs.id = constr_moved.constr_id")
                            .arg(paths.join(QStringLiteral(", "))),
                        {constructor});
            }
            if (!kept.conflicts.isEmpty())
                left.push_back(kept);
        }

        // The new copies, in the order of the constructor ads' ids: the k-th
        // new car ad is the copy of the k-th constructor ad copied, which
        // the record keeps with the base it was copied with.
        const qint64 lastCar = db.scalar(QStringLiteral("select ifnull(max(id), 0) from autobase")).toLongLong();
        db.exec(QStringLiteral("insert into autobase (%1) select %2 from constrbase bs where %3 order by bs.id")
                    .arg(targets.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), notCopied),
                params);
        const int copied = db.changes();
        // Each pair carries one hash (no two copies share one): a pair
        // that does not is not recorded, and the move fails.
        db.exec(QStringLiteral("insert into constr_moved (constr_id, car_id, base) select c.id, n.id, %1 from "
                               "(select id, row_number() over (order by id) as k from constrbase where %2) c "
                               "join (select id, row_number() over (order by id) as k from autobase where id > ?) n "
                               "on n.k = c.k join constrbase bs on bs.id = c.id join autobase a on a.id = n.id "
                               "where a.hash is bs.hash")
                    .arg(BaseObject(content, false), notCopied),
                {owner, lastCar});
        if (db.changes() != copied)
            throw DbError(QStringLiteral("The new car ads could not be matched with their constructor ads"), 1);
        moved += copied;
        // The photos the new car ads name (each took its constructor ad's list).
        Query photos(db);
        photos.open(QStringLiteral("select photo from autobase where id > ? order by id"), {lastCar});
        for (int r = 0; r < photos.recordCount(); ++r)
            names += SplitPhotoList(photos.text(r, 0));

        // Marked deleted like the delete command marks an ad: one that was
        // never sent is never to be sent. A constructor ad left listed above,
        // whose values no car ad holds, is not marked.
        QString mark = QStringLiteral(
            "update constrbase set local_param = 'del', "
            "local_value = case when local_param = 'add' and local_value = '0' then '1' else '0' end "
            "where local_param <> 'del' and local_value <> '1' and id_user = ?");
        SqlParams markParams{owner};
        if (!left.empty()) {
            mark += QStringLiteral(" and id not in (select value from json_each(?))");
            markParams.push_back(IdArray(left));
        }
        db.exec(mark, markParams);
        createdPhotos = CopyNamedPhotos(names, PhotoFolder(ToQString(PhotoDirs[Constr])),
                                        PhotoFolder(ToQString(PhotoDirs[Auto])));
        try {
            scope.commit();
        } catch (...) {
            for (const QString& f : createdPhotos)
                QFile::remove(f);
            throw;
        }
    } catch (const EditRefused&) {
        HasRight(dm, QString::fromLatin1(right::AdvEdit), true);   // shows the refusal
        return false;
    } catch (const std::exception& e) {
        SkinMessageDlg(Tr(kMoveFailed) + LockFailureNote(e, db.path()), MsgDlgType::Error, mbOK);
        return false;
    }
    if (store.host())
        store.host()->reloadSections();
    QStringList closing;
    if (moved > 0)
        closing << Tr(kMoveDone);
    if (!left.empty())
        closing << Tr(kLeftListed) + QLatin1Char('\n') + LeftListedLines(db, left).join(QLatin1Char('\n'));
    if (!closing.isEmpty())
        SkinMessageDlg(closing.join(QStringLiteral("\n\n")),
                       left.empty() ? MsgDlgType::Information : MsgDlgType::Warning, mbOK);
    return true;
}

bool MoveConstructorsToCars()
{
    return MoveConstructorsToCars(AdStore::Program());
}

} // namespace kt
