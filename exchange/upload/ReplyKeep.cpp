#include "exchange/upload/ReplyKeep.h"

namespace kt {

ReplyKept KeepReply(const QByteArray& reply, const AcceptedAd& asSent, const QString& databasePath,
                    AcceptedAdsFile& records, const std::function<MarkResult(const AcceptedAd&)>& markAtOnce,
                    const std::function<MarkResult(const AcceptedAd&, bool*)>& markWaiting)
{
    ReplyKept t;
    t.parsed = ParseReply(reply);
    t.ad = AcceptanceOfSent(t.parsed, asSent);
    if (!t.ad)
        return t;
    t.kept = records.add(*t.ad, &t.keepError);
    if (!t.kept) {
        t.mark = markAtOnce(*t.ad);
        if (t.mark.outcome != MarkOutcome::Marked && t.mark.outcome != MarkOutcome::Gone)
            HeldAcceptances::hold(databasePath, *t.ad);
        return t;
    }
    t.mark = markWaiting(*t.ad, &t.stoppedWaiting);
    // A record whose row holds another ad stays: the next start moves it aside and tells of it.
    if (t.mark.outcome == MarkOutcome::Marked || t.mark.outcome == MarkOutcome::Gone)
        records.remove(*t.ad, &t.removeError);
    return t;
}

} // namespace kt
