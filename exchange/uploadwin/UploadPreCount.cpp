#include "exchange/uploadwin/UploadPreCount.h"

#include "core/db/Database.h"
#include "exchange/upload/KeptBeforeReading.h"
#include "exchange/upload/UploadLogLines.h"
#include "exchange/upload/UploadWorker.h"

#include <set>

namespace kt {

PreCountResult CountUpload(Database& db, const UploadJob& job, const PreCountStep& step)
{
    PreCountResult result;
    // The rows read as the marks kept leave them.
    const KeptWritten kept = WriteKeptBeforeReading(db);
    result.marked = kept.marked;
    result.keptTold = kept.tell;
    std::set<std::pair<int, qint64>> counted;
    try {
        const SoundOptionsReader sound = SoundOptionsOf(db);
        PhotoScaler scaler;   // the count's photos; its memory goes with the count
        SectionHeadings headings;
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
                counted.insert({s, id.toLongLong()});
                for (const QString& line : body.photosNotScaled) {
                    result.photosNotScaled << headings.before(s, job.sectionTitles[s]);
                    result.photosNotScaled << AdLogLine(id, line);
                }
                result.bytes += body.size();
                ++result.ads;
            }
        }
        // An ad the site accepted whose mark is still not written goes with
        // the upload (as its change since, if any): it counts as waiting.
        for (const AcceptedAd& ad : kept.left)
            if (ad.user == job.who.programId && counted.insert({ad.section, ad.id}).second)
                ++result.ads;
    } catch (const DbError& e) {
        // Another program's lock is told as everywhere else, not in SQLite's words.
        result.error = IsLockCode(e.code()) ? DatabaseInUseText(db.path()) + QLatin1Char('.') : e.message();
    } catch (const std::exception& e) {
        result.error = QString::fromUtf8(e.what());
    }
    return result;
}

} // namespace kt
