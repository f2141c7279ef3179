/*
 * Reads the current ad's row of a section's ad table once and hands it to the form. A read
 * failure, an invalid section and a missing ad all end in one error message. A DbError also adds
 * the file-lock note to that message.
 */
#include "editors/frame/EditFormLoader.h"

#include "core/db/DataModule.h"
#include "core/text/TextHelpers.h"
#include "core/widgets/SkinMessageDlg.h"
#include "sections/SectionRegistry.h"
#include "store/StoreSql.h"

namespace kt {

RowValues ReadAdRow(Database& db, int section, qint64 adId)
{
    RowValues row;
    if (!IsSection(section))
        return row;
    Query q(db);
    q.open(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(QuoteIdent(ToQString(BaseTables[section]))), {adId});
    if (q.isEmpty())
        return row;
    // Column names are lower-cased, so the form finds a column whatever case the table declares it
    // in.
    for (int c = 0; c < q.fieldCount(); ++c)
        row.insert(q.fieldName(c).toLower(), DecodeCharRefs(q.text(0, c)));
    return row;
}

bool LoadEditForm(TAdEditor& form)
{
    AdStore& store = AdStore::Program();
    const qint64 adId = store.currentAdId(form.section());
    if (adId < 0)
        return false;
    Database& db = TDtModMain::Instance().DB1;
    RowValues row;
    // Another program's lock is told as everywhere else: the file in use by
    // another program, by its name.
    QString why;
    try {
        row = ReadAdRow(db, form.section(), adId);
    } catch (const DbError& e) {
        // The row is cleared so that the empty check below reports the failure, carrying the lock
        // note in why.
        row.clear();
        why = LockFailureNote(e, db.path());
    }
    if (row.isEmpty()) {
        SkinMessageDlg(QStringLiteral("The ad cannot be read from the database.") + why, MsgDlgType::Error, mbOK);
        return false;
    }
    form.LoadAd(adId, row);
    return true;
}

} // namespace kt
