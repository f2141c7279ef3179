#include "core/activation/StartupChecks.h"

#include "core/db/DataModule.h"
#include "core/db/DatabaseWritable.h"
#include "core/text/Translate.h"
#include "core/widgets/SkinMessageDlg.h"

#include <QCoreApplication>

namespace kt {

bool NeedHandbookUpdate(TDtModMain& dm, QString* unrecorded)
{
    // A failed read goes to the caller with SQLite's words and code (a lock among them).
    if (!dm.OpenSql3(QStringLiteral("SELECT * FROM def WHERE name=\"hb_update\"")))
        throw DbError(dm.lastError(), dm.lastErrorCode());
    if (dm.SQ3->recordCount() > 0 && !dm.SQ3->fieldAsText(QStringLiteral("value_")).trimmed().isEmpty())
        return false;
    const bool recorded =
        dm.SQ3->recordCount() > 0
            // A row without a value is given one, so that the hint stays a one-time hint.
            ? dm.ExecSql3(QStringLiteral("UPDATE def SET value_ = 0 WHERE name=\"hb_update\""))
            : dm.ExecSql3(QStringLiteral("INSERT INTO def (name,value_) VALUES(\"hb_update\",0)"));
    if (!recorded && unrecorded) {
        // Told as every failed write tells it (the file in use by another
        // program, read-only); SQLite's words only for another cause.
        const QString note = WriteFailureNote(DbError(dm.lastError(), dm.lastErrorCode()), dm.DB1.path());
        *unrecorded = QStringLiteral("\n\nThis hint could not be recorded, so it is shown again at the next start")
                      + (note.isEmpty() ? QStringLiteral(": ") + dm.lastError() + QLatin1Char('.') : QLatin1Char('.') + note);
    }
    return true;
}

bool CheckDictionaries(TDtModMain& dm, const QStringList& tables)
{
    for (const QString& table : tables) {
        // Only whether a row exists matters. The table names come from the
        // program's constant list.
        if (!dm.OpenSql1(QStringLiteral("select id from ") + table + QStringLiteral(" limit 1"))) {
            // Another program's lock says nothing of the directories: the
            // caller tells it as the start does.
            if (IsLockCode(dm.lastErrorCode()))
                throw DbError(dm.lastError(), dm.lastErrorCode());
            SkinMessageDlg(Tr("Some directories are not found. It is recommended to update the program."),
                           MsgDlgType::Warning, mbOK);
            return false;
        }
        // After an empty table the answer is known: nothing else is counted.
        if (dm.SQ1->recordCount() == 0)
            return false;
    }
    return true;
}

} // namespace kt
