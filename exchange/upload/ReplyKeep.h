#pragma once
// What the upload does first once a reply to an ad is read: the acceptance
// of the ad sent parsed (a reply that names another ad tells nothing of
// it), kept beside the database (written, synced), then marked in its row,
// its record taken away once the row holds the mark. No report, pause or
// question comes before the keep, so that a program ended meanwhile leaves
// the site's number kept. A keep that fails tries the mark once at once (no
// wait for a lock): when it takes, the number is safe in the row; when it
// does not, the program holds the number (HeldAcceptances), to be written
// before anything more is sent.

#include "exchange/upload/AcceptedAds.h"
#include "exchange/upload/ServerReply.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace kt {

struct ReplyKept {
    ServerReply parsed;
    std::optional<AcceptedAd> ad;   // the acceptance of the ad sent, when the reply is one
    bool kept = false;              // kept beside the database until marked
    QString keepError;              // why it could not be kept
    MarkResult mark;
    bool stoppedWaiting = false;    // a stop ended the mark's wait for another program's lock
    QString removeError;            // why the record of a marked ad could not be taken away
};

// markAtOnce tries the mark once without waiting for another program's
// lock; markWaiting waits for it as long as the upload does (until a stop,
// which it says through its second argument).
ReplyKept KeepReply(const QByteArray& reply, const AcceptedAd& asSent, const QString& databasePath,
                    AcceptedAdsFile& records, const std::function<MarkResult(const AcceptedAd&)>& markAtOnce,
                    const std::function<MarkResult(const AcceptedAd&, bool*)>& markWaiting);

} // namespace kt
