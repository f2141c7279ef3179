#include "exchange/upload/AcceptedAds.h"

#include "core/db/Database.h"
#include "exchange/upload/ServerReply.h"
#include "exchange/upload/UploadJob.h"
#include "platform/DatabaseFileNames.h"
#include "platform/FileSystemLock.h"
#include "platform/RegularFile.h"
#include "platform/WholeFileWriter.h"
#include "sections/SectionRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt {

namespace {

constexpr char kHeader[] = "KtOffline accepted ads 3";
constexpr char kHeaderUnnamed[] = "KtOffline accepted ads 2";   // no file, no number as sent
constexpr char kHeaderBefore[] = "KtOffline accepted ads 1";    // no hash, no state but datein
constexpr int kFields = 12;
constexpr int kFieldsUnnamed = 9;
constexpr int kFieldsBefore = 5;

// The fields of a record in the format a file's first line names; 0 for none of the program's.
int FieldsOf(const QByteArray& header)
{
    return header == kHeader ? kFields : header == kHeaderUnnamed ? kFieldsUnnamed : header == kHeaderBefore ? kFieldsBefore : 0;
}
constexpr int kNamedAtMost = 20;   // ads a damaged file's message names

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString FileWhat(const QString& path)
{
    return QStringLiteral("The file %1, which keeps the site's numbers of the ads it accepted, ").arg(Native(path));
}

// The records and their aside file go through the program's one writer
// (platform/WholeFileWriter.h), made with the group and the permission bits
// of the file like (the database: every user who writes it reads and
// replaces the records too); a symbolic link, a folder, a pipe or a socket
// under their names is never renamed over or removed, but told.
WholeFileOptions BesideOptions(const QString& like)
{
    WholeFileOptions options;
    options.like = like;
    return options;
}

int NewFileBeside(const QString& path, const QString& like, QByteArray* name, QString* why)
{
    return kt::NewFileBeside(path, BesideOptions(like), name, why);
}

bool WriteWhole(int fd, const QByteArray& bytes, QString* why)
{
    return WriteAllAndSync(fd, bytes, why);
}

// A crash leaves the old file or the new one.
bool WriteDurably(const QString& path, const QString& like, const QByteArray& bytes, QString* why)
{
    return WriteWholeFile(path, bytes, BesideOptions(like), why);
}

bool RemoveDurably(const QString& path, QString* why)
{
    return RemoveFileDurably(path, why);
}

// The lock two copies of the program take while one changes the file at
// filePath, made with the permissions of the database beside it.
class FileLock : public FileSystemLock {
public:
    FileLock(const QString& filePath, Options options)
        : FileSystemLock(ChangeLockPath(filePath), On::File, options)
    {
    }
};

QByteArray Field(const QString& text)
{
    return text.toUtf8().toPercentEncoding();
}

QString FieldText(const QByteArray& field)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(field));
}

// A value with its storage class: "-" (not known), "n" (NULL),
// "i:<integer>", "r:<real>", "t:<text>".
QByteArray ValueField(const std::optional<QVariant>& value)
{
    if (!value)
        return "-";
    const QVariant& v = *value;
    if (v.isNull() || !v.isValid())
        return "n";
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return "i:" + QByteArray::number(v.toLongLong());
    case QMetaType::Double:
        return "r:" + QByteArray::number(v.toDouble(), 'g', 17);
    default:
        return "t:" + Field(v.toString());
    }
}

// The value of a field; false when the field is none of ValueField's.
bool ReadValue(const QByteArray& field, std::optional<QVariant>* value)
{
    value->reset();
    if (field == "-")
        return true;
    if (field == "n") {
        *value = QVariant();
        return true;
    }
    bool ok = false;
    if (field.startsWith("i:")) {
        const qlonglong v = field.mid(2).toLongLong(&ok);
        if (ok)
            *value = QVariant(v);
        return ok;
    }
    if (field.startsWith("r:")) {
        const double v = field.mid(2).toDouble(&ok);
        if (ok && std::isfinite(v))
            *value = QVariant(v);
        return ok && std::isfinite(v);
    }
    if (field.startsWith("t:")) {
        *value = QVariant(FieldText(field.mid(2)));
        return true;
    }
    return false;
}

QString SiteNumberWords(const QString& number)
{
    return number.isEmpty() ? QStringLiteral("without a site number") : QStringLiteral("as number %1").arg(number);
}

// A file's identity ("-" "-" when not known); false when it is none.
bool ReadIdentity(const QByteArray& device, const QByteArray& inode, std::optional<FileIdentity>* file)
{
    file->reset();
    if (device == "-" && inode == "-")
        return true;
    bool deviceOk = false, inodeOk = false;
    const FileIdentity identity{device.toULongLong(&deviceOk), inode.toULongLong(&inodeOk)};
    if (deviceOk && inodeOk)
        *file = identity;
    return deviceOk && inodeOk;
}

// One line of the file; the fault ("" when none) that makes it damaged.
// fields is FieldsOf the file's first line.
QString ReadLine(const QByteArray& line, int fields, AcceptedAd* ad)
{
    const QList<QByteArray> f = line.split('\t');
    if (f.size() != fields)
        return QStringLiteral("a record of %1 fields, not %2").arg(f.size()).arg(fields);
    bool sectionOk = false, idOk = false;
    ad->section = f[0].toInt(&sectionOk);
    ad->id = f[1].toLongLong(&idOk);
    if (!sectionOk || ad->section < 0 || ad->section >= kSectionCount)
        return QStringLiteral("a section that is none of the program's");
    if (!idOk || ad->id <= 0)
        return QStringLiteral("an ad number that is none");
    ad->user = FieldText(f[2]);
    ad->siteNumber = FieldText(f[3]);
    if (ad->user.isEmpty())
        return QStringLiteral("a record without a program ID");
    const QString numberFault = SiteNumberFault(ad->siteNumber);
    if (!numberFault.isEmpty())
        return QStringLiteral("a record of ad №%1 whose site number the site could not have given: %2")
            .arg(ad->id)
            .arg(numberFault);
    bool ok;
    if (fields == kFieldsBefore) {
        ok = ReadValue(f[4], &ad->sent.datein);
    } else {
        ok = ReadValue(f[4], &ad->hash) && ReadValue(f[5], &ad->sent.localParam)
             && ReadValue(f[6], &ad->sent.localValue) && ReadValue(f[7], &ad->sent.saled)
             && ReadValue(f[8], &ad->sent.datein);
        if (fields == kFields)
            ok = ok && ReadValue(f[9], &ad->numberSent) && ReadIdentity(f[10], f[11], &ad->file);
    }
    return ok ? QString() : QStringLiteral("a record of ad №%1 whose values this program did not write").arg(ad->id);
}

// What the user is told of a damaged file: why, the ads it names (as far
// as they can be read), and what to do.
QString DamagedText(const QString& path, const QString& fault, const QList<AcceptedAd>& named, qsizetype more)
{
    QString text = FileWhat(path) + QStringLiteral("is damaged: %1.").arg(fault);
    if (!named.isEmpty()) {
        QStringList ads;
        for (const AcceptedAd& ad : named)
            ads << AcceptedAdWords(ad);
        text += QStringLiteral(" It names %1").arg(ads.join(QStringLiteral(", ")));
        if (more > 0)
            text += QStringLiteral(" and %1 more").arg(more);
        text += QLatin1Char('.');
    }
    text += QStringLiteral(" No upload sends anything while it is there. Check on the site which ads it holds, then "
                           "move the file out of the folder: an ad it names that is still waiting is then sent again "
                           "as it stands.");
    return text;
}

// Takes back the records of bytes; false with error when the file is damaged.
bool ParseRecords(const QString& path, const QByteArray& bytes, QList<AcceptedAd>* ads, QString* error)
{
    QList<QByteArray> lines = bytes.split('\n');
    // Line ends of CR LF (a hand edit) read as LF.
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    const int fields = FieldsOf(lines.first());
    if (fields == 0) {
        *error = DamagedText(path, QStringLiteral("it does not begin as this program's records do"), {}, 0);
        return false;
    }
    QString fault;
    QList<AcceptedAd> named;
    qsizetype more = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        AcceptedAd ad;
        const QString lineFault = ReadLine(lines[i], fields, &ad);
        if (lineFault.isEmpty())
            ads->push_back(ad);
        else if (fault.isEmpty())
            fault = QStringLiteral("line %1 holds %2").arg(i + 1).arg(lineFault);
        // Whatever names an ad is named to the user.
        if (ad.id > 0 && ad.section >= 0 && ad.section < kSectionCount) {
            if (named.size() < kNamedAtMost)
                named.push_back(ad);
            else
                ++more;
        }
    }
    if (fault.isEmpty())
        return true;
    ads->clear();
    *error = DamagedText(path, fault, named, more);
    return false;
}

QByteArray RecordsBytes(const QList<AcceptedAd>& ads)
{
    QByteArray bytes = QByteArray(kHeader) + '\n';
    for (const AcceptedAd& ad : ads)
        bytes += QByteArray::number(ad.section) + '\t' + QByteArray::number(ad.id) + '\t' + Field(ad.user) + '\t'
                 + Field(ad.siteNumber) + '\t' + ValueField(ad.hash) + '\t' + ValueField(ad.sent.localParam) + '\t'
                 + ValueField(ad.sent.localValue) + '\t' + ValueField(ad.sent.saled) + '\t'
                 + ValueField(ad.sent.datein) + '\t' + ValueField(ad.numberSent) + '\t'
                 + (ad.file ? QByteArray::number(ad.file->device) + '\t' + QByteArray::number(ad.file->inode)
                            : QByteArray("-\t-"))
                 + '\n';
    return bytes;
}

bool ReadRecords(const QString& path, QList<AcceptedAd>* ads, QString* error)
{
    ads->clear();
    // Never more than the bound is read, and only from a regular file.
    QByteArray bytes;
    QString why;
    switch (ReadRegularFile(path, kAcceptedFileMaxBytes + 1, false, &bytes, &why)) {
    case RegularFileRead::Missing:
        return true;
    case RegularFileRead::NotRegular:
        why += QStringLiteral(" (move it out of the folder)");
        [[fallthrough]];
    case RegularFileRead::Failed:
        *error = FileWhat(path) + QStringLiteral("cannot be read: %1. No upload sends anything until it can be read.")
                                      .arg(why);
        return false;
    case RegularFileRead::Read:
        break;
    }
    if (bytes.size() > kAcceptedFileMaxBytes) {
        *error = DamagedText(path, QStringLiteral("it is larger than this program ever writes it (%1 bytes or more)")
                                       .arg(kAcceptedFileMaxBytes + 1),
                             {}, 0);
        return false;
    }
    return ParseRecords(path, bytes, ads, error);
}

// Writes ads as the records of path, or removes it when none is left.
bool WriteRecords(const QString& path, const QString& like, const QList<AcceptedAd>& ads, QString* error)
{
    QString why;
    const bool ok = ads.isEmpty() ? RemoveDurably(path, &why) : WriteDurably(path, like, RecordsBytes(ads), &why);
    if (!ok)
        *error = FileWhat(path) + QStringLiteral("cannot be written: %1.").arg(why);
    return ok;
}

// The same acceptance (AcceptedAd::sameAcceptance) as one text.
QString AcceptanceKey(const AcceptedAd& ad)
{
    return QString::number(ad.section) + QLatin1Char('\t') + QString::number(ad.id) + QLatin1Char('\t') + ad.user
           + QLatin1Char('\t') + ad.siteNumber;
}

// Reads up to n bytes of fd from offset; false when it cannot.
bool ReadAt(int fd, qint64 offset, qint64 n, QByteArray* bytes)
{
    bytes->resize(n);
    qint64 done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, bytes->data() + done, size_t(n - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        done += got;
    }
    bytes->resize(done);
    return true;
}

// The records of the aside file: all of them, or of one larger than the
// records' bound (an earlier version only added to it) the newest that the
// bound holds, *cut then set. False with error when it cannot be read or
// holds what the program did not write.
bool ReadAsideRecords(const QString& path, QList<AcceptedAd>* ads, bool* cut, QString* error)
{
    *cut = false;
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)
        || info.st_size <= kAcceptedFileMaxBytes)
        return ReadRecords(path, ads, error);
    ads->clear();
    QString why;
    const int fd = OpenRegularFile(path, O_RDONLY, false, &why);
    QByteArray head, tail;
    bool read = fd >= 0;
    if (read) {
        struct stat opened {};
        read = ::fstat(fd, &opened) == 0 && ReadAt(fd, 0, 64, &head)
               && ReadAt(fd, opened.st_size - kAcceptedFileMaxBytes, kAcceptedFileMaxBytes, &tail);
        if (!read)
            why = SystemWords(errno);
        ::close(fd);
    }
    if (!read) {
        *error = FileWhat(path) + QStringLiteral("cannot be read: %1. No upload sends anything until it can be read.")
                                      .arg(why);
        return false;
    }
    *cut = true;
    // Its first line says the format of every record; of the tail, the
    // records whole.
    return ParseRecords(path, head.left(head.indexOf('\n') + 1) + tail.mid(tail.indexOf('\n') + 1), ads, error);
}

// Adds records to the aside file, each kept once (a run killed between the
// aside file's write and the records file's sets a record aside again),
// and the file kept within the records' bound: its oldest records go first
// (each told when it was set aside), *trimmed then set. So no record set
// aside ever makes the file too large for the next.
bool AddAside(const QString& path, const QString& like, const QList<AcceptedAd>& ads, bool* trimmed, QString* why)
{
    QList<AcceptedAd> before;
    QString error;
    if (!ReadAsideRecords(path, &before, trimmed, &error)) {
        *why = error;
        return false;
    }
    // The newest of each acceptance stays, in the order they were set aside.
    QList<AcceptedAd> all = before + ads;
    QSet<QString> seen;
    QList<AcceptedAd> once;
    for (qsizetype i = all.size() - 1; i >= 0; --i)
        if (!seen.contains(AcceptanceKey(all[i]))) {
            seen.insert(AcceptanceKey(all[i]));
            once.push_front(all[i]);
        }
    QByteArray bytes = RecordsBytes(once);
    if (bytes.size() > kAcceptedFileMaxBytes) {
        // Whole lines after the first, the oldest, until the rest fits.
        const qsizetype from = bytes.indexOf('\n') + 1;
        qsizetype to = from;
        while (bytes.size() - (to - from) > kAcceptedFileMaxBytes)
            to = bytes.indexOf('\n', to) + 1;
        bytes.remove(from, to - from);
        *trimmed = true;
    }
    if (!WriteDurably(path, like, bytes, &error)) {
        *why = FileWhat(path) + QStringLiteral("cannot be written: %1.").arg(error);
        return false;
    }
    return true;
}

bool LockFailed(const FileLock& lock, const QString& path, QString* error)
{
    if (lock.held())
        return false;
    *error = FileWhat(path) + QStringLiteral("cannot be written: its lock %1 cannot be taken: %2.")
                                  .arg(Native(ChangeLockPath(path)), lock.why());
    return true;
}

// A row a record names: its table, id and owner.
using RowKey = QString;
RowKey RowKeyOf(const QString& table, qint64 id, const QString& user)
{
    return table + QLatin1Char('\t') + QString::number(id) + QLatin1Char('\t') + user;
}
QString TableOf(int section)
{
    return ToQString(BaseTables[section]);
}
RowKey RowKeyOf(const AcceptedAd& ad)
{
    return RowKeyOf(TableOf(ad.section), ad.id, ad.user);
}

// What a row that a record names holds: the hash of its ad and its site number.
struct NamedRow {
    QVariant hash;
    QVariant number;
};

// The rows that the records name, read in one statement for each table.
QHash<RowKey, NamedRow> NamedRows(Database& db, const QList<AcceptedAd>& ads)
{
    std::map<QString, QStringList> idsOf;
    for (const AcceptedAd& ad : ads)
        idsOf[TableOf(ad.section)].append(QString::number(ad.id));
    QHash<RowKey, NamedRow> rows;
    for (const auto& [table, ids] : idsOf) {
        Query found(db);
        found.open(QStringLiteral("SELECT id, id_user, hash, id_trv FROM %1 WHERE id IN "
                                  "(SELECT value FROM json_each(?))")
                       .arg(table),
                   {QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']')});
        for (int r = 0; r < found.recordCount(); ++r)
            rows.insert(RowKeyOf(table, found.value(r, 0).toLongLong(), found.text(r, 1)),
                        {found.value(r, 2), found.value(r, 3)});
    }
    return rows;
}

bool HoldsAcceptance(const QList<AcceptedAd>& ads, const AcceptedAd& ad)
{
    return std::any_of(ads.begin(), ads.end(), [&ad](const AcceptedAd& kept) { return kept.sameAcceptance(ad); });
}

// The site number a row's ID_TRV holds: "" for none (NULL, empty, 0).
QString StoredSiteNumber(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QString();
    const QString text = value.toString().trimmed();
    return text == QLatin1String("0") ? QString() : text;
}

bool EmptyHash(const std::optional<QVariant>& hash)
{
    return !hash || hash->isNull() || hash->toString().isEmpty();
}

} // namespace

QString AcceptedAdWords(const AcceptedAd& ad)
{
    return QStringLiteral("ad №%1 (%2) %3").arg(ad.id).arg(AdSectionTitle(ad.section), SiteNumberWords(ad.siteNumber));
}

std::optional<AcceptedAd> AcceptedAdOf(const ServerReply& reply)
{
    if (reply.answer.Error || !reply.malformed.isEmpty() || reply.digits.isEmpty() || reply.user.isEmpty() ||
        reply.section < 0 || reply.section >= kSectionCount)
        return std::nullopt;
    bool ok = false;
    const qlonglong id = reply.digits.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    AcceptedAd ad;
    ad.section = reply.section;
    ad.id = id;
    ad.user = reply.user;
    ad.siteNumber = reply.siteNumber;
    return ad;
}

std::optional<AcceptedAd> AcceptanceOfSent(const ServerReply& reply, const AcceptedAd& sent)
{
    std::optional<AcceptedAd> ad = AcceptedAdOf(reply);
    if (!ad || sent.section < 0 || sent.section >= kSectionCount || ad->id != sent.id || ad->user != sent.user
        || reply.typeCode.compare(ToQString(TypeDataValues[sent.section]), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    ad->section = sent.section;
    ad->hash = sent.hash;
    ad->sent = sent.sent;
    ad->numberSent = sent.numberSent;
    return ad;
}

MarkResult MarkAcceptedAd(Database& db, const AcceptedAd& ad)
{
    MarkResult result;
    if (ad.section < 0 || ad.section >= kSectionCount)
        return result;
    const QString table = QString::fromLatin1(BaseTables[ad.section].data(), qsizetype(BaseTables[ad.section].size()));
    // The row is written only while it holds the state just read: a change
    // made in between is read again.
    static const QString kRead = QStringLiteral(
        "SELECT hash, local_param, local_value, saled, datein, id_trv FROM %1 WHERE ID = ?1 and ID_USER = ?2");
    static const QString kWrite = QStringLiteral(
        "UPDATE %1 SET ID_TRV = CASE WHEN ?1 = '' THEN ID_TRV ELSE ?1 END, local_param = ?2, local_value = ?3 "
        "WHERE ID = ?4 and ID_USER = ?5 and hash IS ?6 and local_param IS ?7 and local_value IS ?8 and saled IS ?9 "
        "and datein IS ?10 and ID_TRV IS ?11");
    constexpr int kReads = 3;
    try {
        for (int attempt = 0; attempt < kReads; ++attempt) {
            Query row(db);
            row.open(kRead.arg(table), {ad.id, ad.user});
            if (row.isEmpty())
                return result;
            const QVariant hash = row.value(0, 0);
            if (!EmptyHash(ad.hash) && !SameStoredValue(*ad.hash, hash)) {
                result.outcome = MarkOutcome::OtherAd;
                return result;
            }
            // A number the row got since the ad was sent stays: the site
            // took the ad twice, and the user is told of both.
            const QVariant number = row.value(0, 5);
            const QString rowNumber = StoredSiteNumber(number);
            if (!ad.siteNumber.isEmpty() && !rowNumber.isEmpty() && rowNumber != ad.siteNumber
                && (!ad.numberSent || StoredSiteNumber(*ad.numberSent) != rowNumber)) {
                result.outcome = MarkOutcome::OtherNumber;
                result.rowNumber = rowNumber;
                return result;
            }
            AdRowState now;
            now.localParam = row.value(0, 1);
            now.localValue = row.value(0, 2);
            now.saled = row.value(0, 3);
            now.datein = row.value(0, 4);
            const AcceptedRowState state = ResolveAcceptedState(ad.sent, now, !ad.siteNumber.isEmpty());
            db.exec(kWrite.arg(table), {ad.siteNumber, state.localParam, state.localValue, ad.id, ad.user, hash,
                                        *now.localParam, *now.localValue, *now.saled, *now.datein, number});
            if (db.changes() == 1) {
                result.outcome = MarkOutcome::Marked;
                result.changedSince = state.changedSince;
                return result;
            }
        }
        result.outcome = MarkOutcome::Failed;
        result.error = QStringLiteral("the ad's row changed while it was being marked.");
    } catch (const DbError& e) {
        result.outcome = MarkOutcome::Failed;
        result.lockFailure = IsLockCode(e.code());
        result.error = result.lockFailure ? DatabaseInUseText(db.path()) + QLatin1Char('.') : e.message();
    }
    return result;
}

namespace {

// Where a record kept beside a name of the database's folder stands for
// the database file. Own: it names no file (an earlier version's: it holds
// for the file whose name it is beside) or names this one. Vanished: beside
// this file's name, it names a file no longer in the folder (the database
// copied from another file system with it, a backup put back): this file's
// when its row holds the ad it names, their name being all that joins
// them. Another: it names another file of the folder, which may be a copy
// of this one (a backup made by a rename and a copy back): that file's.
enum class Whose { Own, Vanished, Another };

// Whether path is a database file: a regular file that begins as SQLite's
// do. Another file may take the place on the disk of a database that left
// the folder (the program's own files beside it are made anew at each
// write); it is not that database, nor a copy of it.
bool IsDatabaseFile(const QString& path)
{
    static constexpr char kSqliteHeader[] = "SQLite format 3";   // and its NUL: 16 bytes
    QByteArray head;
    QString why;
    return ReadRegularFile(path, sizeof kSqliteHeader, true, &head, &why) == RegularFileRead::Read
           && head == QByteArray(kSqliteHeader, sizeof kSqliteHeader);
}

class RecordOwner {
public:
    explicit RecordOwner(const QString& databaseFile)
        : m_folder(QFileInfo(databaseFile).absolutePath()), m_identity(FileIdentityOf(databaseFile))
    {
    }
    const std::optional<FileIdentity>& identity() const { return m_identity; }
    bool names(const AcceptedAd& ad) const { return ad.file && m_identity && *ad.file == *m_identity; }
    Whose operator()(const AcceptedAd& ad)
    {
        if (!ad.file || names(ad))
            return Whose::Own;
        return fileOf(ad).isEmpty() ? Whose::Vanished : Whose::Another;
    }
    // The database file of the folder that a record names ("" when none).
    QString fileOf(const AcceptedAd& ad)
    {
        if (!ad.file)
            return QString();
        if (!m_inFolder) {
            m_inFolder.emplace();
            const QDir dir(m_folder);
            for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
                struct stat info {};
                const QString path = dir.filePath(name);
                if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode))
                    m_inFolder->emplace(FileIdentity{quint64(info.st_dev), quint64(info.st_ino)}, path);
            }
        }
        const auto found = m_inFolder->find(*ad.file);
        if (found == m_inFolder->end())
            return QString();
        if (!m_databases.contains(found->second))
            m_databases.insert(found->second, IsDatabaseFile(found->second));
        return m_databases.value(found->second) ? found->second : QString();
    }

private:
    QString m_folder;
    std::optional<FileIdentity> m_identity;
    std::optional<std::map<FileIdentity, QString>> m_inFolder;
    QHash<QString, bool> m_databases;
};

// The records of this database file kept beside another name of its folder
// (<name>-accepted): the file renamed since, or moved there with them, or a
// copy of it under that name; or a later file that took its place on the
// disk once it left the folder.
struct KeptElsewhere {
    QString records;
    QString database;   // <name>
    bool gone = false;  // no database file has that name now (or this one has)
    QList<AcceptedAd> ads;
};

QList<KeptElsewhere> RecordsKeptElsewhere(const QString& databaseFile, const RecordOwner& owner)
{
    QList<KeptElsewhere> found;
    if (!owner.identity())
        return found;
    const qsizetype ending = AcceptedRecordsPath(QString()).size();
    for (const QString& other : OtherRecordsFilesBeside(databaseFile)) {
        // What is not records of this program is no concern of this file's.
        KeptElsewhere kept;
        QString why;
        if (!ReadRecords(other, &kept.ads, &why))
            continue;
        kept.ads.removeIf([&owner](const AcceptedAd& ad) { return !owner.names(ad); });
        if (kept.ads.isEmpty())
            continue;
        kept.records = other;
        kept.database = other.chopped(ending);
        const std::optional<FileIdentity> there = FileIdentityOf(kept.database);
        kept.gone = !there || *there == *owner.identity() || !IsDatabaseFile(kept.database);
        found.push_back(kept);
    }
    return found;
}

// Whether the row a record names holds its ad: a row of its id and owner
// whose hash is the one the ad was sent with (any, when that is not known).
bool RowHoldsAd(const QHash<RowKey, NamedRow>& rows, const AcceptedAd& ad)
{
    const auto row = rows.constFind(RowKeyOf(ad));
    return row != rows.cend() && (EmptyHash(ad.hash) || SameStoredValue(*ad.hash, row->hash));
}

// A number kept for one of two files of the folder that may be copies of
// one database, while this one's row holds the ad without it.
QString CopiesWords(const AcceptedAd& ad, const QString& records, const QString& other, const QString& self)
{
    return QStringLiteral("The site accepted %1, kept in %2. Two database files in this folder may be copies holding "
                          "that ad: %3 and this one, %4, which holds it without that number. Which of the two you go "
                          "on with cannot be told, so the ad is sent from neither: move the one you do not go on with "
                          "into another folder, and the one left takes the number at its next start or upload.")
        .arg(AcceptedAdWords(ad), Native(records), Native(other), Native(self));
}

// A number kept for a database no longer in the folder, which this file's
// rows do not take.
QString LeftWords(const AcceptedAd& ad, const QString& records, const QString& name, const QString& self, bool noAd)
{
    return QStringLiteral("The site accepted %1, kept in %2 for a database file that was named %3 in this folder and "
                          "is no longer there; this database file, %4, %5. The number is left in %2 for that database: "
                          "put it back under that name, and its next start or upload writes the number into its ad.")
        .arg(AcceptedAdWords(ad), Native(records), Native(name), Native(self),
             (noAd ? QStringLiteral("has no ad №%1") : QStringLiteral("holds another ad as ad №%1")).arg(ad.id));
}

} // namespace

QString KeptBesideWords(const QString& databasePath)
{
    const QString database = DatabaseFileOf(databasePath);
    return QStringLiteral("The site's number is kept in the file %1, beside the database file %2, until it is written "
                          "into the ad at the next start of the program or the next upload. That file goes with the "
                          "database: should the database file be moved or copied before then, move or copy that file "
                          "with it, as SQLite's own journal (%2-journal, when there is one) must be.")
        .arg(Native(AcceptedRecordsPath(database)), Native(database));
}

// Named after the file the path resolves to: every path to one database
// (a symbolic link, the file's own path) keeps its records in one file,
// under one lock.
AcceptedAdsFile::AcceptedAdsFile(const QString& databasePath)
    : m_databasePath(DatabaseFileOf(databasePath)), m_path(AcceptedRecordsPath(m_databasePath))
{
}

QString AcceptedAdsFile::asidePath() const
{
    return AcceptedAsidePath(m_databasePath);
}

QString AcceptedAdsFile::lockPath() const
{
    return ChangeLockPath(m_path);
}

void AcceptedAdsFile::setLockWait(std::function<bool()> stop, std::function<void()> waiting)
{
    m_stop = std::move(stop);
    m_waiting = std::move(waiting);
}

FileSystemLock::Options AcceptedAdsFile::lockOptions(bool heedStop) const
{
    FileSystemLock::Options options;
    options.permissionsOf = m_databasePath;
    options.waitMs = kAcceptedLockWaitMs;
    if (heedStop)
        options.stop = m_stop;
    options.waiting = m_waiting;
    return options;
}

bool AcceptedAdsFile::read(QList<AcceptedAd>* ads, QString* error) const
{
    if (!ReadRecords(m_path, ads, error))
        return false;
    RecordOwner whose(m_databasePath);
    ads->removeIf([&whose](const AcceptedAd& ad) { return whose(ad) == Whose::Another; });
    return true;
}

bool AcceptedAdsFile::add(const AcceptedAd& ad, QString* error)
{
    const FileLock lock(m_path, lockOptions(false));
    if (LockFailed(lock, m_path, error))
        return false;
    QList<AcceptedAd> ads;
    if (!ReadRecords(m_path, &ads, error))
        return false;
    ads.push_back(ad);
    if (!ads.back().file)
        ads.back().file = FileIdentityOf(m_databasePath);
    return WriteRecords(m_path, m_databasePath, ads, error);
}

bool AcceptedAdsFile::remove(const AcceptedAd& ad, QString* error)
{
    const FileLock lock(m_path, lockOptions(true));
    if (LockFailed(lock, m_path, error))
        return false;
    QList<AcceptedAd> ads;
    if (!ReadRecords(m_path, &ads, error))
        return false;
    RecordOwner whose(m_databasePath);
    if (ads.removeIf([&ad, &whose](const AcceptedAd& kept) {
            return kept.sameAcceptance(ad) && whose(kept) != Whose::Another;
        }) == 0)
        return true;
    return WriteRecords(m_path, m_databasePath, ads, error);
}

bool AcceptedAdsFile::canKeep(QString* error)
{
    const FileLock lock(m_path, lockOptions(true));
    if (LockFailed(lock, m_path, error))
        return false;
    QByteArray probe;
    QString why;
    const int fd = NewFileBeside(m_path, m_databasePath, &probe, &why);
    bool ok = fd >= 0;
    if (ok) {
        ok = WriteWhole(fd, QByteArray(kHeader) + '\n', &why);
        ::close(fd);
        ::unlink(probe.constData());
    }
    if (!ok)
        *error = FileWhat(m_path) + QStringLiteral("cannot be written: %1.").arg(why);
    return ok;
}

bool AcceptedAdsFile::apply(Database& db, QString* error, Applied* applied)
{
    Applied unused;
    Applied& out = applied ? *applied : unused;
    out = Applied();
    QList<AcceptedAd> beside;
    if (!ReadRecords(m_path, &beside, error))
        return false;
    RecordOwner whose(m_databasePath);
    const QList<KeptElsewhere> elsewhere = RecordsKeptElsewhere(m_databasePath, whose);
    if (beside.isEmpty() && elsewhere.isEmpty())
        return true;
    // Which records name a row, and what it holds: one read of each table
    // for all of them. Those that name none are done without a statement
    // of their own.
    QHash<RowKey, NamedRow> rows;
    try {
        QList<AcceptedAd> all = beside;
        for (const KeptElsewhere& kept : elsewhere)
            all += kept.ads;
        rows = NamedRows(db, all);
    } catch (const DbError& e) {
        *error = QStringLiteral("The site's numbers kept beside the database could not be written into their ads: %1")
                     .arg(IsLockCode(e.code()) ? DatabaseInUseText(db.path()) + QLatin1Char('.') : e.message());
        return false;
    }
    // The row holds the ad a record names, without that number: posted
    // from here, the site would hold it twice.
    const auto withoutNumber = [&rows](const AcceptedAd& ad) {
        return RowHoldsAd(rows, ad)
               && (ad.siteNumber.isEmpty() || StoredSiteNumber(rows.value(RowKeyOf(ad)).number) != ad.siteNumber);
    };
    QStringList told;
    const auto copies = [&](const AcceptedAd& ad, const QString& records, const QString& other) {
        if (!withoutNumber(ad))
            return;
        out.copies.push_back(ad);
        told << CopiesWords(ad, records, other, m_databasePath);
    };
    const auto left = [&](const AcceptedAd& ad, const QString& records, const QString& name) {
        out.left.push_back(ad);
        told << LeftWords(ad, records, name, m_databasePath, !rows.contains(RowKeyOf(ad)));
    };
    QList<AcceptedAd> done;
    QList<AcceptedAd> named;
    for (const AcceptedAd& ad : beside) {
        switch (whose(ad)) {
        case Whose::Own:
            (rows.contains(RowKeyOf(ad)) ? named : done).push_back(ad);
            break;
        case Whose::Vanished:
            if (RowHoldsAd(rows, ad))
                named.push_back(ad);
            else
                left(ad, m_path, m_databasePath);
            break;
        case Whose::Another:
            copies(ad, m_path, whose.fileOf(ad));
            break;
        }
    }
    // A record of this file kept beside another name is taken only when no
    // other database file has that name and this file's row holds its ad;
    // else it stays there, told when this file holds its ad or nothing
    // else can take it.
    for (const KeptElsewhere& kept : elsewhere) {
        QList<AcceptedAd> taken;
        for (const AcceptedAd& ad : kept.ads) {
            if (!kept.gone)
                copies(ad, kept.records, kept.database);
            else if (RowHoldsAd(rows, ad))
                taken.push_back(ad);
            else
                left(ad, kept.records, kept.database);
        }
        if (!taken.isEmpty() && !takeFrom(kept.records, taken, error))
            return false;
        for (const AcceptedAd& ad : taken)
            if (!HoldsAcceptance(named, ad))
                named.push_back(ad);
    }
    out.otherFilesText = told.join(QLatin1Char('\n'));
    QList<AcceptedAd> aside;
    QList<AcceptedAd> marked;
    QList<std::pair<AcceptedAd, QString>> renumbered;   // aside: the number each row got since
    bool ok = true;
    // The marks are written in one transaction, without the file's lock: the
    // records done are taken out under it afterwards, beside any other copy
    // added meanwhile.
    if (!named.isEmpty()) {
        QList<AcceptedAd> written;
        QString failure;
        try {
            Transaction marks(db, Transaction::Mode::Immediate);
            for (const AcceptedAd& ad : named) {
                const MarkResult result = MarkAcceptedAd(db, ad);
                if (result.outcome == MarkOutcome::Failed) {
                    failure = QStringLiteral("The site accepted %1, but the database could not mark it as sent: %2")
                                  .arg(AcceptedAdWords(ad), result.error);
                    break;
                }
                if (result.outcome == MarkOutcome::OtherAd)
                    aside.push_back(ad);
                else if (result.outcome == MarkOutcome::OtherNumber)
                    aside.push_back(ad), renumbered.push_back({ad, result.rowNumber});
                else
                    written.push_back(ad);
                if (result.outcome == MarkOutcome::Marked)
                    marked.push_back(ad);
            }
            marks.commit();
            done += written;
        } catch (const DbError& e) {
            // Nothing of the transaction was written.
            aside.clear();
            marked.clear();
            renumbered.clear();
            if (failure.isEmpty())
                failure = QStringLiteral("The site's numbers kept beside the database could not be written into "
                                         "their ads: %1")
                              .arg(IsLockCode(e.code()) ? DatabaseInUseText(db.path()) + QLatin1Char('.') : e.message());
        }
        if (!failure.isEmpty()) {
            *error = failure;
            ok = false;
        }
    }
    out.marked = marked;
    if (done.isEmpty() && aside.isEmpty())
        return ok;
    QString why;
    const FileLock lock(m_path, lockOptions(true));
    bool written = !LockFailed(lock, m_path, &why);
    bool trimmed = false;
    if (written && !aside.isEmpty())
        written = AddAside(asidePath(), m_databasePath, aside, &trimmed, &why);
    QList<AcceptedAd> now;
    if (written && (written = ReadRecords(m_path, &now, &why))) {
        QSet<QString> gone;
        for (const AcceptedAd& ad : done + aside)
            gone.insert(AcceptanceKey(ad));
        now.removeIf([&gone, &whose](const AcceptedAd& kept) {
            return gone.contains(AcceptanceKey(kept)) && whose(kept) != Whose::Another;
        });
        written = WriteRecords(m_path, m_databasePath, now, &why);
    }
    if (written && !aside.isEmpty()) {
        out.aside = aside;
        QStringList otherAds;
        for (const AcceptedAd& ad : aside)
            if (std::none_of(renumbered.begin(), renumbered.end(),
                             [&ad](const auto& other) { return other.first.sameAcceptance(ad); }))
                otherAds << AcceptedAdWords(ad);
        QStringList asideTold;
        if (!otherAds.isEmpty())
            asideTold << QStringLiteral("The site's numbers kept beside the database were not written into %1: the ad's "
                                        "row now holds another ad's hash, not the one it was sent with. They are kept "
                                        "in %2; unless another copy of the database holds that ad, the ad that went to "
                                        "the site under that number may need to be removed there.")
                             .arg(otherAds.join(QStringLiteral(", ")), Native(asidePath()));
        for (const auto& [ad, rowNumber] : renumbered)
            asideTold << QStringLiteral("The site's number %1 kept beside the database for ad №%2 (%3) was not "
                                        "written into the ad: its row has held the site number %4 since the ad was "
                                        "sent under %1 (another copy of the program sent it again, by another path "
                                        "to the database file). The ad keeps the number %4. The site may hold the ad "
                                        "twice, as number %1 and as number %4: check both there and remove the one "
                                        "not wanted. The number %1 is kept in %5.")
                             .arg(ad.siteNumber)
                             .arg(ad.id)
                             .arg(AdSectionTitle(ad.section), rowNumber, Native(asidePath()));
        if (trimmed)
            asideTold << QStringLiteral("%1 keeps at most %2 bytes: the oldest numbers set aside there, each told when "
                                        "it was set aside, are no longer in it.")
                             .arg(Native(asidePath()), QLocale(QLocale::English).toString(kAcceptedFileMaxBytes));
        out.asideText = asideTold.join(QLatin1Char('\n'));
    }
    if (!written) {
        if (ok)
            *error = why;
        return false;
    }
    return ok;
}

namespace {

// The files a run writes beside path before it renames one into place
// (NewFileBeside), by their full paths: regular files only, of names of
// the program's own making.
QStringList FilesInTheMaking(const QString& path)
{
    QStringList found;
    const QDir folder = QFileInfo(path).absoluteDir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
        if (IsInTheMakingOf(path, name))
            found << folder.filePath(name);
    return found;
}

enum class Leftover {
    Whole,        // its records taken
    Cut,          // cut short: removed
    Unreadable,   // cannot be read (another user's): left alone, and told
    Other,        // no regular file (another took the name since it was listed): left alone
};

// The records of a file in the making, when it is whole: read as the
// records file is, and ending where a record ends.
Leftover ReadWholeLeftover(const QString& path, QList<AcceptedAd>* ads, QList<AcceptedAd>* named, QString* why)
{
    ads->clear();
    named->clear();
    QByteArray bytes;
    const RegularFileRead read = ReadRegularFile(path, kAcceptedFileMaxBytes + 1, false, &bytes, why);
    if (read == RegularFileRead::NotRegular || read == RegularFileRead::Missing)
        return Leftover::Other;
    if (read == RegularFileRead::Failed)
        return Leftover::Unreadable;
    QString fault;
    if (bytes.size() <= kAcceptedFileMaxBytes && bytes.endsWith('\n') && ParseRecords(path, bytes, ads, &fault))
        return Leftover::Whole;
    // What it names, as far as its lines whole are the program's records.
    QList<QByteArray> lines = bytes.left(bytes.lastIndexOf('\n') + 1).split('\n');
    const int fields = lines.isEmpty() ? 0 : FieldsOf(lines.first());
    for (qsizetype i = 1; fields > 0 && i < lines.size() && named->size() < kNamedAtMost; ++i) {
        AcceptedAd ad;
        if (!lines[i].isEmpty() && ReadLine(lines[i], fields, &ad).isEmpty())
            named->push_back(ad);
    }
    ads->clear();
    return Leftover::Cut;
}

} // namespace

bool AcceptedAdsFile::takeFrom(const QString& other, const QList<AcceptedAd>& ads, QString* error)
{
    const std::optional<FileIdentity> identity = FileIdentityOf(m_databasePath);
    if (!identity)
        return true;
    const auto taken = [&identity, &ads](const AcceptedAd& ad) {
        return ad.file && *ad.file == *identity && HoldsAcceptance(ads, ad);
    };
    // Both files' locks, taken in the order of their names (as every copy
    // takes them), so that two copies never wait for each other.
    std::optional<FileLock> first, second;
    const QString& firstPath = m_path < other ? m_path : other;
    const QString& secondPath = m_path < other ? other : m_path;
    first.emplace(firstPath, lockOptions(true));
    if (LockFailed(*first, firstPath, error))
        return false;
    second.emplace(secondPath, lockOptions(true));
    if (LockFailed(*second, secondPath, error))
        return false;
    QList<AcceptedAd> kept, there;
    QString why;
    if (!ReadRecords(m_path, &kept, error))
        return false;
    if (!ReadRecords(other, &there, &why))
        return true;
    QList<AcceptedAd> moved, left;
    for (const AcceptedAd& ad : there)
        (taken(ad) ? moved : left).push_back(ad);
    if (moved.isEmpty())
        return true;
    for (const AcceptedAd& ad : moved)
        if (!HoldsAcceptance(kept, ad))
            kept.push_back(ad);
    // Written here first: a crash in between leaves them in both, and the
    // next look takes them once.
    return WriteRecords(m_path, m_databasePath, kept, error) && WriteRecords(other, m_databasePath, left, error);
}

namespace {

// "<name>-accepted-aside" of "<name>-accepted".
QString AsideOf(const QString& records)
{
    return AcceptedAsidePath(records.chopped(AcceptedRecordsPath(QString()).size()));
}

// The records files of the other names in the database's folder that a run
// left files in the making of (<name>-accepted.new-..., or of its aside
// file), by their full paths: the database renamed since, its records are
// there.
QStringList OtherNamesInTheMaking(const QString& records)
{
    const QString ending = AcceptedRecordsPath(QString());   // "-accepted"
    const QString asideEnding = AcceptedAsidePath(QString());   // "-accepted-aside"
    const QDir folder = QFileInfo(records).absoluteDir();
    QStringList found;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
        const qsizetype making = name.lastIndexOf(QLatin1String(".new-"));
        if (making <= 0 || !IsInTheMakingOf(folder.filePath(name.left(making)), name))
            continue;
        QString of = name.left(making);
        if (of.endsWith(asideEnding))
            of.chop(asideEnding.size() - ending.size());
        const QString path = folder.filePath(of);
        if (of.endsWith(ending) && of.size() > ending.size() && path != records && !found.contains(path))
            found << path;
    }
    return found;
}

} // namespace

bool AcceptedAdsFile::takeLeftovers(QString* told, QString* error)
{
    told->clear();
    QStringList tell;
    if (!takeLeftoversOf(m_path, &tell, error))
        return false;
    // Those of the other names in the folder too (a run ended before its
    // rename, the database renamed since): taken into their records files,
    // where this file's records among them are found. One that another copy
    // is writing under that name's lock, or whose records cannot be read,
    // is that name's database's concern.
    for (const QString& other : OtherNamesInTheMaking(m_path)) {
        QString why;
        takeLeftoversOf(other, &tell, &why);
    }
    *told = tell.join(QLatin1Char('\n'));
    return true;
}

bool AcceptedAdsFile::takeLeftoversOf(const QString& records, QStringList* tell, QString* error)
{
    const QString aside = AsideOf(records);
    // Nothing to look at is the common case: no lock is taken for it.
    if (FilesInTheMaking(records).isEmpty() && FilesInTheMaking(aside).isEmpty())
        return true;
    const FileLock lock(records, lockOptions(true));
    if (LockFailed(lock, records, error))
        return false;
    // Under the lock no other copy writes a file of records: what is there now was left.
    const QStringList made = FilesInTheMaking(records);
    QList<AcceptedAd> kept;
    if (!ReadRecords(records, &kept, error))
        return false;
    QList<AcceptedAd> taken;
    QStringList cut, unreadable;
    QStringList gone = FilesInTheMaking(aside);
    for (const QString& path : made) {
        QList<AcceptedAd> ads, named;
        QString why;
        const Leftover leftover = ReadWholeLeftover(path, &ads, &named, &why);
        if (leftover == Leftover::Other)
            continue;
        if (leftover == Leftover::Unreadable) {
            unreadable << QStringLiteral("The file %1, left unfinished beside the database by a run of the program "
                                         "that ended while writing it, cannot be read by this user: %2. It was left as "
                                         "it is.")
                              .arg(Native(path), why);
            continue;
        }
        gone << path;
        if (leftover == Leftover::Whole) {
            for (const AcceptedAd& ad : ads)
                if (!HoldsAcceptance(kept, ad) && !HoldsAcceptance(taken, ad))
                    taken.push_back(ad);
            continue;
        }
        QStringList unkept;
        for (const AcceptedAd& ad : named)
            if (!HoldsAcceptance(kept, ad))
                unkept << AcceptedAdWords(ad);
        cut << QStringLiteral("The file %1, left unfinished beside the database by a run of the program that ended "
                              "while writing it, is cut short and was removed.%2")
                   .arg(Native(path),
                        unkept.isEmpty() ? QString()
                                       : QStringLiteral(" It named %1, which the records beside the database do not "
                                                        "hold.")
                                             .arg(unkept.join(QStringLiteral(", "))));
    }
    if (!taken.isEmpty() && !WriteRecords(records, m_databasePath, kept + taken, error))
        return false;
    // A file of the aside records in the making is not needed: the records
    // it would have moved are still in the records file, which is written
    // only after the aside file is in place.
    for (const QString& path : gone)
        ::unlink(QFile::encodeName(path).constData());
    SyncFolderOf(records);
    if (!cut.isEmpty())
        *tell << cut.join(QLatin1Char('\n'))
                    + QStringLiteral("\nThe site may hold an ad it accepted whose number was in such a file: an ad "
                                     "still waiting to be sent goes to the site again as new with the next upload. "
                                     "Check the last ads sent on the site before that upload.");
    if (!unreadable.isEmpty())
        *tell << unreadable.join(QLatin1Char('\n'))
                    + QStringLiteral("\nIt may hold the site's numbers of ads the site accepted. Start the program on "
                                     "this database as the file's owner, who can read it, and it is taken; until then "
                                     "an ad whose number is only there, still waiting to be sent, goes to the site again "
                                     "as new with an upload.");
    return true;
}

namespace {
std::mutex& HeldMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::map<QString, QList<AcceptedAd>>& Held()
{
    static std::map<QString, QList<AcceptedAd>> held;
    return held;
}
} // namespace

void HeldAcceptances::hold(const QString& databasePath, const AcceptedAd& ad)
{
    const std::lock_guard<std::mutex> guard(HeldMutex());
    Held()[databasePath].push_back(ad);
}

QList<AcceptedAd> HeldAcceptances::of(const QString& databasePath)
{
    const std::lock_guard<std::mutex> guard(HeldMutex());
    const auto found = Held().find(databasePath);
    return found == Held().end() ? QList<AcceptedAd>() : found->second;
}

bool HeldAcceptances::write(const QString& databasePath, const Mark& mark, QString* why)
{
    const QList<AcceptedAd> held = of(databasePath);
    if (held.isEmpty())
        return true;
    AcceptedAdsFile file(databasePath);
    QList<AcceptedAd> written;
    QStringList left;
    for (const AcceptedAd& ad : held) {
        QString keepWhy;
        if (file.add(ad, &keepWhy)) {
            written.push_back(ad);
            continue;
        }
        QString markWhy = QStringLiteral("it cannot take writes now");
        if (mark) {
            const MarkResult result = mark(ad);
            if (result.outcome == MarkOutcome::Marked || result.outcome == MarkOutcome::Gone) {
                written.push_back(ad);
                continue;
            }
            markWhy = result.outcome == MarkOutcome::OtherAd ? QStringLiteral("its row holds another ad's hash")
                      : result.outcome == MarkOutcome::OtherNumber
                          ? QStringLiteral("its row has held the site number %1 since it was sent").arg(result.rowNumber)
                          : result.error;
        }
        left << QStringLiteral("%1: %2 The database could not mark it either: %3")
                    .arg(AcceptedAdWords(ad), keepWhy, markWhy);
    }
    {
        const std::lock_guard<std::mutex> guard(HeldMutex());
        QList<AcceptedAd>& now = Held()[databasePath];
        for (const AcceptedAd& ad : written)
            now.removeOne(ad);
        if (now.isEmpty())
            Held().erase(databasePath);
    }
    if (left.isEmpty())
        return true;
    *why = QStringLiteral("The site accepted ads whose numbers this program holds, for they could be written neither "
                          "beside the database nor into the ads:\n%1\nNothing is sent until they can be written.")
               .arg(left.join(QLatin1Char('\n')));
    return false;
}

QString WriteHeldAcceptancesAtEnd(Database& db)
{
    QString why;
    if (HeldAcceptances::write(db.path(), [&db](const AcceptedAd& ad) { return MarkAcceptedAd(db, ad); }, &why))
        return QString();
    QStringList ads;
    for (const AcceptedAd& ad : HeldAcceptances::of(db.path()))
        ads << AcceptedAdWords(ad);
    return QStringLiteral("The site accepted %1, but the program could write the site's numbers neither beside the "
                          "database nor into the ads, and the program ends without them. Each of these ads, still "
                          "marked as waiting, goes to the site again as new with the next upload.\nBefore that "
                          "upload, check on the site which of them it holds already under the numbers named here; "
                          "after it, remove the second copy of each there.")
        .arg(ads.join(QStringLiteral(", ")));
}

bool WriteAcceptancesFirst(Database& db, QString* tell)
{
    return WriteAcceptancesFirstTelling(db, tell, {});
}

bool WriteAcceptancesFirstTelling(Database& db, QString* tell, const std::function<void(const QString&)>& waiting)
{
    tell->clear();
    if (!HeldAcceptances::write(db.path(), [&db](const AcceptedAd& ad) { return MarkAcceptedAd(db, ad); }, tell))
        return false;
    AcceptedAdsFile kept(db.path());
    if (waiting)
        kept.setLockWait(nullptr, [&waiting, &kept] {
            waiting(QStringLiteral("Waiting for the file %1, which another copy of the program is changing")
                        .arg(Native(kept.lockPath())));
        });
    AcceptedAdsFile::Applied applied;
    QString why, left;
    const auto joined = [](const QStringList& texts) {
        QStringList told = texts;
        told.removeAll(QString());
        return told.join(QLatin1Char('\n'));
    };
    if (!kept.takeLeftovers(&left, &why) || !kept.apply(db, &why, &applied)) {
        *tell = joined({left, applied.asideText, applied.otherFilesText, why});
        return false;
    }
    *tell = joined({left, applied.asideText, applied.otherFilesText});
    // A constructor ad held for its number kept for another copy would go
    // to the site again as a new car ad: nothing moves until that is settled.
    return std::none_of(applied.copies.begin(), applied.copies.end(),
                        [](const AcceptedAd& ad) { return ad.section == Constr; });
}

} // namespace kt
