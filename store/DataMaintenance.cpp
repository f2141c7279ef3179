#include "store/DataMaintenance.h"

#include "core/db/DataModule.h"
#include "core/login/Login.h"
#include "core/login/Rights.h"
#include "core/photos/PhotoFiles.h"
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
// constructor column of bs, or a fixed value), and whether it is the ad's
// own content, which an edit of the constructor ad after its copy carries
// onto the car copy (the rest are the copy's row state, identity and stamps,
// and the values the constructors table lacks).
struct MoveColumn {
    const char* car;
    const char* value;
    bool content;
};
constexpr MoveColumn kMoveColumns[] = {
    {"datein", "bs.datein", false},
    {"ayear", "bs.ayear", true},
    {"model", "bs.body", true},
    {"engine", "bs.engine", true},
    {"photo", "bs.photo", true},
    {"note", "bs.note", true},
    {"contact", "bs.contact", true},
    {"l_s_town", "bs.l_s_town", true},
    {"l_s_firms", "bs.l_s_firms", true},
    {"l_s_marks", "bs.l_s_marks", true},
    {"l_ktuser", "bs.l_ktuser", false},
    {"transtype", "bs.transtype", true},
    {"l_firms", "bs.l_firms", true},
    {"saled", "bs.saled", true},
    {"maincontact", "bs.maincontact", true},
    {"local_param", nullptr, false},   // the row state of a moved ad
    {"local_value", nullptr, false},
    {"id_trv", "bs.id_trv", false},
    {"id_user", "bs.id_user", false},
    {"origcode", "bs.origcode", true},
    {"hash", "bs.hash", false},
    {"pricein", "'0'", false},
    {"priceout", "'0'", false},
    {"run", "'0'", false},
    {"status", "'0'", false},
    {"volume", "'0'", false},
    {"enginetype", "'1'", false},
    {"helmtype", "'1'", false},
    {"l_s_type", "'1'", false},
    {"amonth", "'0'", false},
    {"l_autobase_driving_gear", "'1'", false},
    {"l_autobase_color", "'1'", false},
    {"id_s_typecurrency", "'1'", false},
    {"run_by_russia", "'2'", false},
    {"pts_record", "'0'", false},
};
// Columns both tables have that the move would otherwise drop with the
// constructor ad: the video link, the condition and the presence (content
// too).
constexpr const char* kSharedColumns[] = {"video_url", "use_", "id_s_presence"};

// The constructor ads a move copies: the user's live ones that no live car
// ad of the user carries the hash of yet. One sent without confirmation
// stays listed in Constructors after its move; the car ad an earlier move
// made of it keeps it from being copied again. Every such ad has a hash by
// then (the move gives one to an ad without). The car ads' hashes are read
// once into a set; its two values are the owner. One statement, whatever
// the number of ads.
const QLatin1String kMovedAds(
    "bs.local_param <> 'del' and bs.id_user = ? and bs.hash not in "
    "(select hash from autobase where local_param <> 'del' and id_user = ? and hash is not null)");

// The time of an ad's last recorded change: the latest dateres (a day count
// with "," as the decimal separator) of its history rows; null when none.
QString LastChange(const QString& resTable, const QString& adColumn)
{
    return QStringLiteral("(select max(cast(replace(r.dateres, ',', '.') as real)) from %1 r where r.par_id = %2)")
        .arg(QuoteIdent(resTable), adColumn);
}

// A JSON array of ids, for json_each.
QString IdArray(const QList<qint64>& ids)
{
    QStringList items;
    items.reserve(ids.size());
    for (const qint64 id : ids)
        items.append(QString::number(id));
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Files carried over may hold constructor ads without a hash. The move
// gives each of the user's live ones a new hash, made as for a new ad, so
// that its car copy carries it and every later move finds that copy. The
// hash names the ad and is no change of the user's: no history row, no
// new row state (the history's versions keep their empty hash, and a
// restored version leaves the ad its current one). Read once, written in
// one statement.
void GiveHashes(Database& db, const QString& owner)
{
    Query without(db);
    without.open(QStringLiteral("select id from constrbase where local_param <> 'del' and id_user = ? "
                                "and ifnull(hash, '') = '' order by id"),
                 {owner});
    const int count = without.recordCount();
    if (count == 0)
        return;
    QStringList pairs;
    pairs.reserve(count);
    for (int r = 0; r < count; ++r)
        pairs.append(QStringLiteral("[%1,\"%2\"]").arg(without.text(r, 0).toLongLong()).arg(NewAdHash()));
    db.exec(QStringLiteral("with h(id, hash) as materialized "
                           "(select value ->> 0, value ->> 1 from json_each(?)) "
                           "update constrbase set hash = h.hash from h where constrbase.id = h.id"),
            {QLatin1Char('[') + pairs.join(QLatin1Char(',')) + QLatin1Char(']')});
    if (db.changes() != count)
        throw DbError(QStringLiteral("The constructor ads without a hash could not be given one"), 1);
}

// The constructor ads whose current content no live car ad of the user
// with their hash holds, with the first of those car ads: an ad left listed
// after its move and changed since (or whose car copy changed since). One
// statement: the user's live car ads' hashes and ids are read once, and
// SQLite indexes them by hash for the join.
struct CopyToCarry {
    qint64 constructor = 0;
    qint64 car = 0;
};
std::vector<CopyToCarry> ChangedCopies(Database& db, const QString& owner, const QStringList& held)
{
    Query q(db);
    q.open(QStringLiteral("with cars(hash, id) as materialized "
                          "(select hash, id from autobase where local_param <> 'del' and id_user = ?) "
                          "select bs.id, min(cars.id) from constrbase bs join cars on cars.hash = bs.hash "
                          "join autobase a on a.id = cars.id "
                          "where bs.local_param <> 'del' and bs.id_user = ? and bs.hash <> '' "
                          "group by bs.id having max(%1) = 0 order by bs.id")
               .arg(held.join(QStringLiteral(" and "))),
           {owner, owner});
    std::vector<CopyToCarry> found;
    for (int r = 0; r < q.recordCount(); ++r)
        found.push_back({q.text(r, 0).toLongLong(), q.text(r, 1).toLongLong()});
    return found;
}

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
    try {
        const QStringList carColumns = TableColumnNames(db, carTable);
        const QStringList constrColumns = TableColumnNames(db, constrTable);
        QStringList targets;
        QStringList values;
        SqlParams params;
        QStringList held;      // "a.<car column> is <constructor value>" for the content
        QStringList carried;   // "<car column> = <constructor value>" for the content
        auto addContent = [&](const QString& car, const QString& value) {
            held.append(QStringLiteral("a.%1 is %2").arg(car, value));
            carried.append(QStringLiteral("%1 = %2").arg(car, value));
        };
        for (const MoveColumn& c : kMoveColumns) {
            targets.append(QString::fromLatin1(c.car));
            if (c.value) {
                values.append(QString::fromLatin1(c.value));
                if (c.content)
                    addContent(QString::fromLatin1(c.car), QString::fromLatin1(c.value));
            } else {
                values.append(QStringLiteral("?"));
                const bool param = QLatin1String(c.car) == QLatin1String("local_param");
                const RowStateRule* rule = FindRowStateRule(AdOperation::MoveConstructor, QString(), QString());
                params.push_back(QString::fromLatin1(param ? rule->localParam : rule->localValue));
            }
        }
        for (const char* shared : kSharedColumns) {
            const QString name = QString::fromLatin1(shared);
            if (!FindColumn(carColumns, name).isEmpty() && !FindColumn(constrColumns, name).isEmpty()) {
                targets.append(name);
                values.append(QStringLiteral("bs.") + name);
                addContent(name, QStringLiteral("bs.") + name);
            }
        }
        params.push_back(owner);
        params.push_back(owner);

        WriteScope scope(db);
        GiveHashes(db, owner);

        // A constructor ad changed after its copy has its content written
        // onto the car copy, as an edit of that car ad (row state, stamps
        // and history row as the editor's save writes them), unless the car
        // ad was changed later still: then the car ad keeps its content and
        // the constructor ad stays listed. Which changed last is told by
        // their history rows (the copy itself writes none). Only these ads
        // are handled one by one.
        QStringList names;
        QList<qint64> kept;
        int carriedEdits = 0;
        for (const CopyToCarry& pair : ChangedCopies(db, owner, held)) {
            Query state(db);
            state.open(QStringLiteral("select lp, lv, photos, photo, ta is null or coalesce(tc >= ta, 0) from "
                                      "(select a.local_param as lp, a.local_value as lv, "
                                      "a.photo is not bs.photo as photos, bs.photo as photo, %1 as tc, %2 as ta "
                                      "from autobase a, constrbase bs where a.id = ? and bs.id = ?)")
                           .arg(LastChange(ToQString(ResTables[Constr]), QStringLiteral("bs.id")),
                                LastChange(ToQString(ResTables[Auto]), QStringLiteral("a.id"))),
                       {pair.car, pair.constructor});
            if (state.isEmpty())
                throw DbError(QStringLiteral("The ad %1 is no longer in the table").arg(pair.car), 1);
            if (state.text(0, 4) != QLatin1String("1")) {
                kept.append(pair.constructor);
                continue;
            }
            if (carriedEdits == 0 && !HasRight(dm, QString::fromLatin1(right::AdvEdit), false))
                throw EditRefused{};
            const RowStateChange change =
                ResolveRowState(AdOperation::Edit, state.text(0, 0), state.text(0, 1), state.text(0, 2) == QLatin1String("1"));
            QStringList sets = carried;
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
            setParams.push_back(pair.car);
            setParams.push_back(pair.constructor);
            db.exec(QStringLiteral("update autobase set %1 from constrbase bs where autobase.id = ? and bs.id = ?")
                        .arg(sets.join(QStringLiteral(", "))),
                    setParams);
            if (db.changes() != 1)
                throw DbError(QStringLiteral("The ad %1 is no longer in the table").arg(pair.car), 1);
            if (!LogAdChange(db, Auto, HistAction::Edit, pair.car))
                throw DbError(QStringLiteral("The history row was not written"), 1);
            names += SplitPhotoList(state.text(0, 3));
            ++carriedEdits;
        }

        const qint64 lastCar = db.scalar(QStringLiteral("select ifnull(max(id), 0) from autobase")).toLongLong();
        db.exec(QStringLiteral("insert into autobase (%1) select %2 from constrbase bs where %3 order by bs.id")
                    .arg(targets.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), kMovedAds),
                params);
        moved = db.changes() + carriedEdits;
        // The photos the new car ads name (each took its constructor ad's list).
        Query photos(db);
        photos.open(QStringLiteral("select photo from autobase where id > ? order by id"), {lastCar});
        for (int r = 0; r < photos.recordCount(); ++r)
            names += SplitPhotoList(photos.text(r, 0));

        // Marked deleted like the delete command marks an ad: one that was
        // never sent is never to be sent. A constructor ad whose content no
        // car ad holds (kept above) is not marked.
        QString mark = QStringLiteral(
            "update constrbase set local_param = 'del', "
            "local_value = case when local_param = 'add' and local_value = '0' then '1' else '0' end "
            "where local_param <> 'del' and local_value <> '1' and id_user = ?");
        SqlParams markParams{owner};
        if (!kept.isEmpty()) {
            mark += QStringLiteral(" and id not in (select value from json_each(?))");
            markParams.push_back(IdArray(kept));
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
    if (moved > 0)
        SkinMessageDlg(Tr(kMoveDone), MsgDlgType::Information, mbOK);
    return true;
}

bool MoveConstructorsToCars()
{
    return MoveConstructorsToCars(AdStore::Program());
}

} // namespace kt
