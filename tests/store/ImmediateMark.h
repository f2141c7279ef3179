#pragma once
// The upload's mark of one ad of the program ID's written at once, as the
// site's reply would leave it: with a site number id_trv := number and
// local_value "2"; without one, local_value "1" (RowState.h's rules).

#include "core/db/Database.h"
#include "core/login/Login.h"
#include "sections/SectionRegistry.h"
#include "store/RowState.h"

namespace kt::test {

inline bool MarkAdSent(Database& db, int section, qint64 adId, const QString& siteNumber)
{
    const QString table = ToQString(BaseTables[section]);
    const bool numbered = !siteNumber.isEmpty();
    const RowStateChange state = ResolveRowState(
        numbered ? AdOperation::UploadWithNumber : AdOperation::UploadWithoutNumber, QString(), QString());
    if (numbered)
        db.exec(QStringLiteral("update %1 set id_trv = ?, local_value = ? where id = ? and id_user = ?").arg(table),
                {siteNumber, *state.localValue, adId, GetProgramId()});
    else
        db.exec(QStringLiteral("update %1 set local_value = ? where id = ? and id_user = ?").arg(table),
                {*state.localValue, adId, GetProgramId()});
    return db.changes() == 1;
}

} // namespace kt::test
