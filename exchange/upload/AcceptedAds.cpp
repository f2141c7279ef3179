#include "exchange/upload/AcceptedAds.h"

#include "core/db/Database.h"
#include "exchange/upload/ServerReply.h"
#include "exchange/upload/UploadJob.h"
#include "sections/SectionRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace kt {

namespace {

constexpr char kHeader[] = "KtOffline accepted ads 1";

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString SystemWords()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Syncs the folder that holds path: a rename or a removal in it is then on the disk.
void SyncFolderOf(const QString& path)
{
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

// Writes bytes whole to a new file beside path, syncs it, renames it over
// path and syncs the folder: a crash leaves the old file or the new one.
bool WriteDurably(const QString& path, const QByteArray& bytes, QString* why)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".new";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *why = SystemWords();
        return false;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *why = SystemWords();
            ::close(fd);
            ::unlink(temporary.constData());
            return false;
        }
        done += n;
    }
    if (::fsync(fd) != 0) {
        *why = SystemWords();
        ::close(fd);
        ::unlink(temporary.constData());
        return false;
    }
    ::close(fd);
    if (::rename(temporary.constData(), target.constData()) != 0) {
        *why = SystemWords();
        ::unlink(temporary.constData());
        return false;
    }
    SyncFolderOf(path);
    return true;
}

bool RemoveDurably(const QString& path, QString* why)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        *why = SystemWords();
        return false;
    }
    SyncFolderOf(path);
    return true;
}

QByteArray Field(const QString& text)
{
    return text.toUtf8().toPercentEncoding();
}

QString FieldText(const QByteArray& field)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(field));
}

// The stamp with its storage class: "-" (not known), "n" (NULL),
// "i:<integer>", "r:<real>", "t:<text>".
QByteArray StampField(const AcceptedAd& ad)
{
    const QVariant& stamp = ad.sentStamp;
    if (!ad.stampKnown)
        return "-";
    if (stamp.isNull() || !stamp.isValid())
        return "n";
    switch (stamp.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return "i:" + QByteArray::number(stamp.toLongLong());
    case QMetaType::Double:
        return "r:" + QByteArray::number(stamp.toDouble(), 'g', 17);
    default:
        return "t:" + Field(stamp.toString());
    }
}

std::optional<QVariant> StampOf(const QByteArray& field)
{
    if (field == "n")
        return QVariant();
    bool ok = false;
    if (field.startsWith("i:")) {
        const qlonglong v = field.mid(2).toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(v)) : std::nullopt;
    }
    if (field.startsWith("r:")) {
        const double v = field.mid(2).toDouble(&ok);
        return ok && std::isfinite(v) ? std::optional<QVariant>(QVariant(v)) : std::nullopt;
    }
    if (field.startsWith("t:"))
        return QVariant(FieldText(field.mid(2)));
    return std::nullopt;
}

// The stamp of a field; false when the field is none of StampField's.
bool ReadStamp(const QByteArray& field, AcceptedAd* ad)
{
    ad->stampKnown = field != "-";
    ad->sentStamp = QVariant();
    if (!ad->stampKnown)
        return true;
    const std::optional<QVariant> stamp = StampOf(field);
    if (stamp)
        ad->sentStamp = *stamp;
    return stamp.has_value();
}

QString SiteNumberWords(const QString& number)
{
    return number.isEmpty() ? QStringLiteral("without a site number") : QStringLiteral("as number %1").arg(number);
}

} // namespace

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

int MarkAcceptedAd(Database& db, const AcceptedAd& ad, QString* error, bool* lockFailure)
{
    if (lockFailure)
        *lockFailure = false;
    if (ad.section < 0 || ad.section >= kSectionCount)
        return 0;
    const QString table = QString::fromLatin1(BaseTables[ad.section].data(), qsizetype(BaseTables[ad.section].size()));
    // ?1 the site's number ("" for none); ?4 whether the row's datein as
    // sent is known, ?5 that datein.
    static const QString kSql = QStringLiteral(
        "UPDATE %1 SET "
        "ID_TRV = CASE WHEN ?1 = '' THEN ID_TRV ELSE ?1 END, "
        "local_value = CASE WHEN ?4 AND datein IS NOT ?5 THEN 0 WHEN ?1 = '' THEN 1 ELSE 2 END, "
        "local_param = CASE WHEN ?4 AND datein IS NOT ?5 AND local_param = 'add' THEN 'update_photo' "
        "ELSE local_param END "
        "WHERE ID = ?2 and ID_USER = ?3");
    try {
        db.exec(kSql.arg(table), {ad.siteNumber, ad.id, ad.user, int(ad.stampKnown), ad.sentStamp});
        return db.changes();
    } catch (const DbError& e) {
        const bool lock = IsLockCode(e.code());
        if (lockFailure)
            *lockFailure = lock;
        if (error)
            *error = lock ? DatabaseInUseText(db.path()) + QLatin1Char('.') : e.message();
        return -1;
    }
}

AcceptedAdsFile::AcceptedAdsFile(const QString& databasePath) : m_path(databasePath + QStringLiteral("-accepted")) {}

bool AcceptedAdsFile::read(QList<AcceptedAd>* ads, QString* error) const
{
    ads->clear();
    QFile file(m_path);
    if (!file.exists())
        return true;
    const QString what = QStringLiteral("The file %1, which keeps the site's numbers of the ads it accepted, ")
                             .arg(Native(m_path));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = what + QStringLiteral("cannot be read: %1.").arg(file.errorString());
        return false;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    const QString foreign = what + QStringLiteral("holds what this program did not write.");
    if (lines.isEmpty() || lines.first() != kHeader) {
        *error = foreign;
        return false;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const QList<QByteArray> f = lines[i].split('\t');
        bool sectionOk = false, idOk = false;
        AcceptedAd ad;
        if (f.size() == 5) {
            ad.section = f[0].toInt(&sectionOk);
            ad.id = f[1].toLongLong(&idOk);
        }
        if (!sectionOk || !idOk || ad.section < 0 || ad.section >= kSectionCount || !ReadStamp(f[4], &ad)) {
            *error = foreign;
            return false;
        }
        ad.user = FieldText(f[2]);
        ad.siteNumber = FieldText(f[3]);
        ads->push_back(ad);
    }
    return true;
}

bool AcceptedAdsFile::write(const QList<AcceptedAd>& ads, QString* error)
{
    QString why;
    bool ok;
    if (ads.isEmpty()) {
        ok = RemoveDurably(m_path, &why);
    } else {
        QByteArray bytes = QByteArray(kHeader) + '\n';
        for (const AcceptedAd& ad : ads)
            bytes += QByteArray::number(ad.section) + '\t' + QByteArray::number(ad.id) + '\t' + Field(ad.user) + '\t'
                     + Field(ad.siteNumber) + '\t' + StampField(ad) + '\n';
        ok = WriteDurably(m_path, bytes, &why);
    }
    if (!ok)
        *error = QStringLiteral("The file %1, which keeps the site's numbers of the ads it accepted, cannot be written: "
                                "%2.")
                     .arg(Native(m_path), why);
    return ok;
}

bool AcceptedAdsFile::add(const AcceptedAd& ad, QString* error)
{
    QList<AcceptedAd> ads;
    if (!read(&ads, error))
        return false;
    ads.push_back(ad);
    return write(ads, error);
}

bool AcceptedAdsFile::remove(const AcceptedAd& ad, QString* error)
{
    QList<AcceptedAd> ads;
    if (!read(&ads, error))
        return false;
    if (ads.removeAll(ad) == 0)
        return true;
    return write(ads, error);
}

bool AcceptedAdsFile::apply(Database& db, QString* error, QList<AcceptedAd>* marked)
{
    QList<AcceptedAd> ads;
    if (!read(&ads, error))
        return false;
    if (ads.isEmpty())
        return true;
    qsizetype done = 0;
    bool ok = true;
    for (; done < ads.size(); ++done) {
        const AcceptedAd& ad = ads[done];
        QString why;
        const int changed = MarkAcceptedAd(db, ad, &why);
        if (changed < 0) {
            *error = QStringLiteral("The site accepted ad №%1 (%2) %3, but the database could not mark it as sent: %4")
                         .arg(ad.id)
                         .arg(SectionTitle(ad.section), SiteNumberWords(ad.siteNumber), why);
            ok = false;
            break;
        }
        if (marked && changed > 0)
            marked->push_back(ad);
    }
    if (done > 0) {
        QString why;
        if (!write(ads.mid(done), &why)) {
            if (ok)
                *error = why;
            return false;
        }
    }
    return ok;
}

} // namespace kt
