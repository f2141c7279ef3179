#include "core/login/Rights.h"

#include "core/db/DataModule.h"
#include "core/login/Login.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"
#include "core/widgets/SkinMessageDlg.h"

#include <QCoreApplication>


namespace kt {

namespace {

// What a check found: granted, refused, or the tables could not be read.
enum class Grant { Yes, No, Unread };

// Each step stops at the first statement that fails: with the file locked
// by another program the user waits for it once, not once per statement.
Grant IsLowestUser(TDtModMain& dm, qint64 user)
{
    if (!dm.OpenSql1(QStringLiteral("select min(id) as lowest from users")))
        return Grant::Unread;
    // An empty table gives NULL, which counts as 0.
    const qint64 lowest = dm.SQ1->isEmpty() ? 0 : dm.SQ1->fieldAsText(QStringLiteral("lowest")).toLongLong();
    return lowest == user ? Grant::Yes : Grant::No;
}

Grant RuleGrants(TDtModMain& dm, qint64 user, const QString& ident)
{
    // With several rows for one right, the first (oldest) row decides; the
    // table need not have an id column, so the order is that of insertion.
    if (!dm.OpenSql1(QStringLiteral(" SELECT  ur.bit_read  as br, ur.bit_write as bw  FROM  users_rule ur "
                                    "left join users us ON ur.id_users=us.id  "
                                    "left join users_point up ON ur.id_users_point=up.id  "
                                    "WHERE  us.id = ? and  up.ident = ? ORDER BY ur.rowid"),
                     {user, ident}))
        return Grant::Unread;
    if (dm.SQ1->isEmpty())
        return Grant::No;
    return dm.SQ1->fieldAsText(QStringLiteral("br")) == QLatin1String("y")
                   && dm.SQ1->fieldAsText(QStringLiteral("bw")) == QLatin1String("y")
               ? Grant::Yes
               : Grant::No;
}

// The rights could not be read: the user learns that, and why (the file in
// use by another program, or SQLite's words), never that a right is missing.
void TellUnread(TDtModMain& dm)
{
    const QString why =
        IsLockCode(dm.lastErrorCode()) ? DatabaseInUseText(dm.DB1.path()) + QLatin1Char('.') : dm.lastError();
    SkinMessageDlg(Tr("The rights of the user cannot be read, so the operation is not done.") + QStringLiteral("\n\n")
                       + why,
                   MsgDlgType::Error, mbOK);
}

void TellRefusal(TDtModMain& dm, const QString& ident)
{
    if (!dm.OpenSql1(QStringLiteral("Select descr From users_point Where ident = ?"), {ident})) {
        TellUnread(dm);
        return;
    }
    QString text;
    if (dm.SQ1->isEmpty()) {
        text = Tr("You have no rights for this operation.\n\rThe identifier "
                                                        "\"%1\" is absent in the table of the rights.")
                   .arg(ident);
    } else {
        text = Tr("You have no rights to for operation :\"")
               + DecodeCharRefs(dm.SQ1->fieldAsText(QStringLiteral("descr"))) + QLatin1Char('"');
    }
    SkinMessageDlg(text, MsgDlgType::Information, mbOK);
}

} // namespace

bool HasRight(TDtModMain& dm, const QString& ident, bool showMessage, LockOnRights onLock)
{
    bool isNumber = false;
    const qint64 user = LoggedUserId.toLongLong(&isNumber);
    if (!isNumber)
        return false;

    Grant grant = IsLowestUser(dm, user);
    if (grant == Grant::No)
        grant = RuleGrants(dm, user, ident);
    if (grant == Grant::Yes)
        return true;
    if (grant == Grant::Unread && onLock == LockOnRights::Thrown && IsLockCode(dm.lastErrorCode()))
        throw DbError(dm.lastError(), dm.lastErrorCode());
    if (showMessage) {
        if (grant == Grant::Unread)
            TellUnread(dm);
        else
            TellRefusal(dm, ident);
    }
    QCoreApplication::processEvents();
    return false;
}

bool HasRight(const QString& ident, bool showMessage)
{
    return HasRight(TDtModMain::Instance(), ident, showMessage);
}

} // namespace kt
