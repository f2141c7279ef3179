#include "store/DataMaintenance.h"

#include "core/db/DataModule.h"
#include "core/login/Login.h"
#include "core/login/Rights.h"
#include "core/photos/PhotoFiles.h"
#include "core/text/Translate.h"
#include "core/widgets/SkinMessageDlg.h"
#include "sections/SectionRegistry.h"
#include "store/AdStore.h"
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
// always written them: a car column and the expression giving its value
// (a constructor column of bs, or a fixed value).
struct MoveColumn {
    const char* car;
    const char* value;
};
constexpr MoveColumn kMoveColumns[] = {
    {"datein", "bs.datein"},
    {"ayear", "bs.ayear"},
    {"model", "bs.body"},
    {"engine", "bs.engine"},
    {"photo", "bs.photo"},
    {"note", "bs.note"},
    {"contact", "bs.contact"},
    {"l_s_town", "bs.l_s_town"},
    {"l_s_firms", "bs.l_s_firms"},
    {"l_s_marks", "bs.l_s_marks"},
    {"l_ktuser", "bs.l_ktuser"},
    {"transtype", "bs.transtype"},
    {"l_firms", "bs.l_firms"},
    {"saled", "bs.saled"},
    {"maincontact", "bs.maincontact"},
    {"local_param", nullptr},   // the row state of a moved ad
    {"local_value", nullptr},
    {"id_trv", "bs.id_trv"},
    {"id_user", "bs.id_user"},
    {"origcode", "bs.origcode"},
    {"hash", "bs.hash"},
    {"pricein", "'0'"},
    {"priceout", "'0'"},
    {"run", "'0'"},
    {"status", "'0'"},
    {"volume", "'0'"},
    {"enginetype", "'1'"},
    {"helmtype", "'1'"},
    {"l_s_type", "'1'"},
    {"amonth", "'0'"},
    {"l_autobase_driving_gear", "'1'"},
    {"l_autobase_color", "'1'"},
    {"id_s_typecurrency", "'1'"},
    {"run_by_russia", "'2'"},
    {"pts_record", "'0'"},
};
// Columns both tables have that the move would otherwise drop with the
// constructor ad: the video link, the condition and the presence.
constexpr const char* kSharedColumns[] = {"video_url", "use_", "id_s_presence"};

// The constructor ads a move copies: the user's live ones that no live car
// ad of the user carries the hash of yet. One sent without confirmation
// stays listed in Constructors after its move; the car ad an earlier move
// made of it keeps it from being copied again. An empty hash names no ad
// (files carried over may hold such ads): those are always copied, since
// the move marks the ones it leaves deleted. The car ads' hashes are read
// once into a set; its two values are the owner. One statement, whatever
// the number of ads.
const QLatin1String kMovedAds(
    "bs.local_param <> 'del' and bs.id_user = ? and (ifnull(bs.hash, '') = '' or bs.hash not in "
    "(select hash from autobase where local_param <> 'del' and id_user = ? and hash is not null))");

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
        for (const MoveColumn& c : kMoveColumns) {
            targets.append(QString::fromLatin1(c.car));
            if (c.value) {
                values.append(QString::fromLatin1(c.value));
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
            }
        }
        params.push_back(owner);
        params.push_back(owner);

        WriteScope scope(db);
        const qint64 lastCar = db.scalar(QStringLiteral("select ifnull(max(id), 0) from autobase")).toLongLong();
        db.exec(QStringLiteral("insert into autobase (%1) select %2 from constrbase bs where %3 order by bs.id")
                    .arg(targets.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), kMovedAds),
                params);
        moved = db.changes();
        // The photos the new car ads name (each took its constructor ad's list).
        Query photos(db);
        photos.open(QStringLiteral("select photo from autobase where id > ? order by id"), {lastCar});
        QStringList names;
        for (int r = 0; r < photos.recordCount(); ++r)
            names += SplitPhotoList(photos.text(r, 0));

        // Marked deleted like the delete command marks an ad: one that was
        // never sent is never to be sent.
        db.exec(QStringLiteral("update constrbase set local_param = 'del', "
                               "local_value = case when local_param = 'add' and local_value = '0' then '1' else '0' end "
                               "where local_param <> 'del' and local_value <> '1' and id_user = ?"),
                {owner});
        createdPhotos = CopyNamedPhotos(names, PhotoFolder(ToQString(PhotoDirs[Constr])),
                                        PhotoFolder(ToQString(PhotoDirs[Auto])));
        try {
            scope.commit();
        } catch (...) {
            for (const QString& f : createdPhotos)
                QFile::remove(f);
            throw;
        }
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
