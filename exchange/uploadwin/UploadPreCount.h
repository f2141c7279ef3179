#pragma once
// The pre-count of an upload: how many ads the job's selection holds and
// how many bytes their request bodies take, composed as the upload composes
// them, so the upload's overall bar runs against the bytes it will really
// write. A photo that goes as its file stands is counted from the file's
// size without being read; only wider photos are scaled to be measured.
// The site's numbers kept beside the database are written into their rows
// first (KeptBeforeReading.h).

#include "exchange/upload/AcceptedAds.h"
#include "exchange/upload/UploadJob.h"

#include <functional>

namespace kt {

struct PreCountResult {
    int ads = 0;
    qint64 bytes = 0;
    bool cancelled = false;
    // The log's lines of the photos named by the bodies (UploadBody::
    // photosNotScaled: too large to decode, cut short, no JPEG picture):
    // one per photo naming its ad, the file and the cause, under its ad's
    // section as the upload's lines are (UploadLogLines.h). Such a photo is
    // counted as it goes (a file that is no JPEG picture not at all).
    QStringList photosNotScaled;
    // The acceptances kept beside the database (or held by the program)
    // are written into their rows before the count reads them: the rows
    // marked so (the lists read them again), and what the user is told of
    // them (records set aside, a file cut short, why some are not written).
    // An ad whose acceptance could not be written counts as waiting (as its
    // deletion or change, the upload writing its mark first), also when
    // its row reads as nothing to send.
    QList<AcceptedAd> marked;
    QString keptTold;
    // A selection or row that could not be read ends the count: why (the
    // file in use by another program when that program's lock kept it from
    // being read).
    QString error;
};

// Called before each ad and before each of its photos with the counts so
// far; false cancels the count.
using PreCountStep = std::function<bool(int ads, qint64 bytes)>;

PreCountResult CountUpload(Database& db, const UploadJob& job, const PreCountStep& step = {});

} // namespace kt
