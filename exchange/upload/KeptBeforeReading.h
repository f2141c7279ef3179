#pragma once
// What a reader of the ads' rows writes first. An ad the site accepted may
// still read as waiting (or, changed since, as never sent) while its site
// number waits beside the database or in the running program: a count of
// the ads to send, or an offer to send them, that read the rows first
// would be wrong (an ad deleted meanwhile would count as nothing to send).
// So they write the acceptances kept first, and count those still not
// written (another program's lock keeps the mark out) as waiting.

#include "exchange/upload/AcceptedAds.h"

#include <QList>
#include <QString>

namespace kt {

class Database;

struct KeptWritten {
    QList<AcceptedAd> marked;   // the rows the marks were written into
    QList<AcceptedAd> left;     // acceptances still not written: their ads count as waiting
    QString tell;               // what the user is told (records set aside, a file cut short, why some are left)
    QString once;               // of tell, what no later call tells again (records set aside, a file cut short)
};

// Writes the acceptances this run holds for db's file, the records a run
// left unfinished and those kept beside it into their rows, waiting neither
// for another program's lock on the file nor for another copy's hold on the
// records (what those keep out is left, and counted as waiting).
KeptWritten WriteKeptBeforeReading(Database& db);

} // namespace kt
