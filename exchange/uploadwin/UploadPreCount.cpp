#include "exchange/uploadwin/UploadPreCount.h"

#include "core/db/Database.h"
#include "exchange/upload/UploadWorker.h"

namespace kt {

PreCountResult CountUpload(Database& db, const UploadJob& job, const PreCountStep& step)
{
    PreCountResult result;
    try {
        const SoundOptionsReader sound = SoundOptionsOf(db);
        PhotoScaler scaler;   // the count's photos; its memory goes with the count
        for (int s = 0; s < kSectionCount; ++s) {
            Query q(db);
            OpenUploadSelection(q, s, job);
            const UploadRowReader reader = IndexedRowOf(q);
            UploadBodyOptions options;
            options.fullSync = job.fullSync;
            options.onlyOnePhoto = job.onlyOnePhoto;
            options.photoFolder = job.photoFolders[s];
            options.sizeOnly = true;
            options.scaler = &scaler;
            // The step runs between an ad's photos as well: a photo can take
            // as long as many ads.
            UploadBodyHooks hooks;
            if (step)
                hooks.beforePhoto = [&] {
                    result.cancelled = !step(result.ads, result.bytes);
                    return !result.cancelled;
                };
            for (int r = 0; r < q.recordCount(); ++r) {
                if (step && !step(result.ads, result.bytes)) {
                    result.cancelled = true;
                    return result;
                }
                q.setRow(r);
                const UploadBody body = ComposeUploadBody(s, reader, sound, job.who, options, hooks);
                if (result.cancelled)
                    return result;
                const QString id = reader(QStringLiteral("ID")).value_or(QString());
                for (const QString& line : body.photosNotScaled)
                    result.photosNotScaled << QStringLiteral("Ad №%1: %2").arg(id, line);
                result.bytes += body.size();
                ++result.ads;
            }
        }
    } catch (const DbError& e) {
        // Another program's lock is told as everywhere else, not in SQLite's words.
        result.error = IsLockCode(e.code()) ? DatabaseInUseText(db.path()) + QLatin1Char('.') : e.message();
    } catch (const std::exception& e) {
        result.error = QString::fromUtf8(e.what());
    }
    return result;
}

} // namespace kt
