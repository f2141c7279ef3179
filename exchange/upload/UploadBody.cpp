#include "exchange/upload/UploadBody.h"

#include "core/db/Database.h"
#include "core/photos/PhotoFiles.h"
#include "core/text/TextHelpers.h"
#include "exchange/upload/PhotoEncoding.h"
#include "platform/TextCodec.h"

#include <QHash>

#include <array>
#include <memory>
#include <optional>

#include <exception>

namespace kt {

namespace {

void Trace(const UploadBodyHooks& hooks, const QString& step)
{
    if (hooks.trace)
        hooks.trace(step);
}

// Whether the ad's photos go with it: it has some, and it is not a plain
// update (unless everything is sent again) nor a deletion.
bool SendsPhotos(const QString& photo, const QString& localParam, bool fullSync)
{
    if (photo.isEmpty())
        return false;
    if (!fullSync && DecodeCharRefs(localParam) == QLatin1String("update"))
        return false;
    return localParam != QLatin1String("del");
}

void AppendPhotos(UploadBody& body, const QString& photoText, const UploadBodyOptions& options,
                  const UploadBodyHooks& hooks)
{
    Trace(hooks, QStringLiteral("формирование блока фотографий"));
    QStringList names = SplitPhotoList(DecodeCharRefs(photoText));
    if (options.onlyOnePhoto) {
        body.bytes.append("&FOTO=");
        names = names.mid(0, 1);
    }
    // Each photo is scaled once: the bar's maximum and the body both use it.
    struct Scaled {
        QString name;
        QByteArray jpeg;
        bool valid = false;
        qint64 fileSize = -1;   // sent as the file stands, counted only
    };
    std::vector<Scaled> photos;
    qint64 total = 0;
    std::optional<PhotoScaler> ownScaler;
    PhotoScaler& scaler = options.scaler ? *options.scaler : ownScaler.emplace();
    for (const QString& name : names) {
        // Reading a photo is the long part of an ad (a thread that counts
        // lets its events through here).
        if (hooks.beforePhoto && !hooks.beforePhoto())
            return;
        Scaled s{name, {}, false};
        // Only a plain file name can name a photo: anything else is refused,
        // so that a stored list can never send a file from elsewhere.
        const QString path = IsPlainPhotoName(name) ? options.photoFolder + name : QString();
        // Each photo is read once, whole, through the photos' one door.
        QByteArray bytes;
        QString refused;
        const PhotoRead read = path.isEmpty() ? PhotoRead::Missing : ReadPhotoFile(path, &bytes, &refused);
        if (read != PhotoRead::Missing) {
            s.valid = read == PhotoRead::Read && CheckJpegData(bytes) > 0;
            const QSize size = options.sizeOnly && s.valid ? JpegDataSize(bytes) : QSize();
            // A file that is no JPEG picture, or that is not taken as a photo
            // at all, does not go; one cut short goes as it is, its missing
            // part grey: all are named.
            QString fault;
            if (read == PhotoRead::Refused)
                fault = QStringLiteral("\"%1\" cannot be read as a photo: %2; it does not go").arg(path, refused);
            else if (!s.valid)
                fault = QStringLiteral("\"%1\" is not a JPEG picture (its header does not read as one); it does not go")
                            .arg(path);
            else if (JpegCutShort(bytes))
                fault = QStringLiteral("\"%1\" is cut short: its data ends before its picture does; it goes so, the "
                                       "rest of the picture grey")
                            .arg(path);
            if (!fault.isEmpty()) {
                body.photosNotScaled << fault;
                body.errors << QStringLiteral("photos: ") + fault;
            }
            if (!s.valid) {
                // Neither scaled nor counted.
            } else if (size.isValid() && size.width() <= kUploadPhotoWidth) {
                s.fileSize = bytes.size();   // ScalePhoto would return the file unchanged
                total += s.fileSize;
            } else {
                QString notScaled;
                s.jpeg = scaler.scale(kUploadPhotoWidth, bytes, path, &notScaled);
                total += s.jpeg.size();
                if (!notScaled.isEmpty()) {
                    body.photosNotScaled << notScaled;
                    body.errors << QStringLiteral("photos: ") + notScaled;   // the upload's log.txt
                }
            }
        }
        photos.push_back(std::move(s));
    }
    if (hooks.photoStart)
        hooks.photoStart(PhotoProgressMaximum(total));
    for (const Scaled& s : photos) {
        if (hooks.beforePhoto && !hooks.beforePhoto())
            return;
        if (!s.valid)
            continue;
        Trace(hooks, QStringLiteral("фотография: ") + s.name);
        Trace(hooks, QStringLiteral("преобразование в base64 "));
        if (!options.onlyOnePhoto)
            body.bytes.append("&FOTO[]=");
        if (s.fileSize >= 0)
            body.notComposed += Base64TextSize(s.fileSize);
        else
            EncodeStreamBase64(s.jpeg, body.bytes, hooks.photoBytes);
        ++body.photosSent;
        Trace(hooks, QStringLiteral("преобразование завершено"));
    }
}

} // namespace

UploadRowReader IndexedRowOf(const Query& query)
{
    struct Index {
        QHash<QString, int> upper;   // upper-cased field name -> column
        QHash<QString, int> asked;   // a name as asked -> column, -1 when the row has none
        // Every ad asks for the same names, most often the very same strings
        // (the section's map keeps them): a name whose text is the one asked
        // before is found by its address, without hashing its characters.
        // The copy kept holds the text, so its address names no other text
        // while it is here.
        struct Recent {
            QString name;
            int column = -1;
        };
        std::array<Recent, 128> recent;
    };
    auto index = std::make_shared<Index>();
    for (int c = query.fieldCount() - 1; c >= 0; --c)
        index->upper.insert(query.fieldName(c).toUpper(), c);   // from the last, so the first of equal names wins
    return [&query, index](const QString& column) -> std::optional<QString> {
        Index::Recent& recent = index->recent[(quintptr(column.constData()) >> 4) % index->recent.size()];
        int c;
        if (!column.isNull() && recent.name.constData() == column.constData() && recent.name.size() == column.size()) {
            c = recent.column;
        } else {
            auto it = index->asked.constFind(column);
            if (it == index->asked.constEnd())
                it = index->asked.insert(column, index->upper.value(column.toUpper(), -1));
            c = it.value();
            recent = {column, c};
        }
        if (c < 0 || query.eof())
            return std::nullopt;
        return query.text(c);
    };
}

namespace {

void AppendBodyHead(QByteArray& out, const UploadIdentity& who)
{
    // Each part encoded in turn: the same bytes as the whole text encoded at once.
    out.append("DATA_TRANS_START=1&USER=");
    AppendCp1251(out, who.programId);
    out.append("&NAME=");
    AppendSiteText(out, who.name);
    out.append("&LNAME=");
    AppendSiteText(out, who.lname);
    out.append("&LANG=").append(kUploadLang).append("&VERSION=").append(kUploadVersion).append(" [");
    AppendCp1251(out, who.programDate);
    out.append(']');
}

qsizetype BodyHeadLength(const UploadIdentity& who)
{
    return 96 + who.programId.size() + who.name.size() + who.lname.size() + who.programDate.size();
}

} // namespace

QByteArray UploadBodyHead(const UploadIdentity& who)
{
    QByteArray head;
    head.reserve(BodyHeadLength(who));
    AppendBodyHead(head, who);
    return head;
}

qint64 PhotoProgressMaximum(qint64 a)
{
    // Integer division truncating toward zero, as the bar has always counted.
    return ((a + 2) / 3) * 3 + ((a - 1) / 100) * 2;
}

UploadBody ComposeUploadBody(int section, const UploadRowReader& row, const SoundOptionsReader& soundOptions,
                             const UploadIdentity& who, const UploadBodyOptions& options,
                             const UploadBodyHooks& hooks)
{
    UploadBody body;
    Trace(hooks, QStringLiteral("заполнение постоянного болка"));
    Trace(hooks, QStringLiteral("заполнение изменяемого блока"));
    UploadReadOptions read;
    read.fullSync = options.fullSync;
    UploadFieldsResult fields = ReadUploadFields(section, row, read, soundOptions);
    // The head, then the fields encoded one by one straight into the body:
    // the same bytes as the joined text encoded whole (keys are ASCII, so no
    // character pair spans two parts), in one allocation.
    qsizetype length = BodyHeadLength(who) + 64;
    for (const UploadField& f : fields.fields)
        length += 1 + f.key.size() + f.value.size();
    body.bytes.reserve(length);
    AppendBodyHead(body.bytes, who);
    for (const UploadField& f : fields.fields) {
        body.bytes.append('&');
        AppendCp1251(body.bytes, f.key);
        AppendSiteText(body.bytes, f.value);
    }
    body.errors = fields.errors;
    if (hooks.trace) {
        int lastEntry = -1;
        for (const UploadField& f : fields.fields) {
            if (f.entry == lastEntry || TransParams[section][f.entry].Column.empty())
                continue;
            lastEntry = f.entry;
            Trace(hooks, QStringLiteral("параметр(%1) - добавлен").arg(f.entry));
        }
        const QString id = row(QStringLiteral("ID")).value_or(QString());
        Trace(hooks, QStringLiteral("объявление № %1 сформированно").arg(id));
    }

    try {
        const QString photo = row(QStringLiteral("PHOTO")).value_or(QString());
        const QString localParam = row(QStringLiteral("LOCAL_PARAM")).value_or(QString());
        if (SendsPhotos(photo, localParam, options.fullSync))
            AppendPhotos(body, photo, options, hooks);
    } catch (const std::exception& e) {
        body.errors << QStringLiteral("photos: ") + QString::fromUtf8(e.what());
    }
    body.bytes.append("&DATA_TRANS_END=1");
    Trace(hooks, QStringLiteral("поток подготовлен"));
    return body;
}

} // namespace kt
