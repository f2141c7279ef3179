#include "exchange/uploadwin/UploadPreCount.h"

#include "core/db/Database.h"
#include "exchange/upload/UploadWorker.h"

namespace kt {

PreCountResult CountUpload(Database& db, const UploadJob& job, const PreCountStep& step)
{
    PreCountResult result;
    try {
        const SoundOptionsReader sound = SoundOptionsOf(db);
        for (int s = 0; s < kSectionCount; ++s) {
            Query q(db);
            OpenUploadSelection(q, s, job);
            const UploadRowReader reader = IndexedRowOf(q);
            UploadBodyOptions options;
            options.fullSync = job.fullSync;
            options.onlyOnePhoto = job.onlyOnePhoto;
            options.photoFolder = job.photoFolders[s];
            options.sizeOnly = true;
            for (int r = 0; r < q.recordCount(); ++r) {
                if (step && !step(result.ads, result.bytes)) {
                    result.cancelled = true;
                    return result;
                }
                q.setRow(r);
                result.bytes += ComposeUploadBody(s, reader, sound, job.who, options).size();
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
