#pragma once
// The mark an accepted reply would leave at once in the row it names, as
// the row stands (no keep beside the database, no row state as sent): the
// measure the tests hold the upload's own mark against.

#include "core/db/Database.h"
#include "exchange/upload/AcceptedAds.h"
#include "exchange/upload/ServerReply.h"
#include "sections/SectionRegistry.h"

namespace kt::test {

// Marks the ad the accepted reply names as sent: with a site number ID_TRV
// := number and local_value := 2, without one local_value := 1, in the row
// of the named section's table whose id and owner are the reply's. Nothing
// is written for a refusal or a malformed reply, or when the id, user or
// section is missing or the id is not a number. The rows changed, or -1
// when the update failed (error, when given, says why).
inline int MarkAdSent(Database& db, const ServerReply& reply, QString* error = nullptr)
{
    std::optional<AcceptedAd> ad = AcceptedAdOf(reply);
    if (!ad)
        return 0;
    try {
        Query row(db);
        row.open(QStringLiteral("SELECT hash, local_param, local_value, saled, datein FROM %1 WHERE ID = ? and ID_USER = ?")
                     .arg(ToQString(BaseTables[ad->section])),
                 {ad->id, ad->user});
        if (row.isEmpty())
            return 0;
        ad->hash = row.value(0, 0);
        ad->sent = {row.value(0, 1), row.value(0, 2), row.value(0, 3), row.value(0, 4)};
    } catch (const DbError& e) {
        if (error)
            *error = e.message();
        return -1;
    }
    const MarkResult marked = MarkAcceptedAd(db, *ad);
    if (marked.outcome == MarkOutcome::Failed && error)
        *error = marked.error;
    return marked.outcome == MarkOutcome::Failed ? -1 : marked.outcome == MarkOutcome::Marked ? 1 : 0;
}

} // namespace kt::test
