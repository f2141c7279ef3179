#include "core/login/Rights.h"

#include "core/db/DataModule.h"
#include "core/login/Login.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"
#include "core/widgets/SkinMessageDlg.h"

#include <QCoreApplication>

#include <optional>

namespace kt {

namespace {

std::optional<qint64> LowestUserId(TDtModMain& dm)
{
    if (!dm.OpenSql1(QStringLiteral("select min(id) as lowest from users")))
        return std::nullopt;
    // An empty table gives NULL, which counts as 0.
    return dm.SQ1->isEmpty() ? 0 : dm.SQ1->fieldAsText(QStringLiteral("lowest")).toLongLong();
}

bool RuleGrants(TDtModMain& dm, qint64 user, const QString& ident)
{
    // With several rows for one right, the first (oldest) row decides; the
    // table need not have an id column, so the order is that of insertion.
    if (!dm.OpenSql1(QStringLiteral(" SELECT  ur.bit_read  as br, ur.bit_write as bw  FROM  users_rule ur "
                                    "left join users us ON ur.id_users=us.id  "
                                    "left join users_point up ON ur.id_users_point=up.id  "
                                    "WHERE  us.id = ? and  up.ident = ? ORDER BY ur.rowid"),
                     {user, ident}))
        return false;
    if (dm.SQ1->isEmpty())
        return false;
    return dm.SQ1->fieldAsText(QStringLiteral("br")) == QLatin1String("y")
           && dm.SQ1->fieldAsText(QStringLiteral("bw")) == QLatin1String("y");
}

void TellRefusal(TDtModMain& dm, const QString& ident)
{
    const bool found = dm.OpenSql1(QStringLiteral("Select descr From users_point Where ident = ?"), {ident})
                       && !dm.SQ1->isEmpty();
    QString text;
    if (!found) {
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

bool HasRight(TDtModMain& dm, const QString& ident, bool showMessage)
{
    bool isNumber = false;
    const qint64 user = LoggedUserId.toLongLong(&isNumber);
    if (!isNumber)
        return false;

    // A users table that cannot be read names no lowest user.
    const std::optional<qint64> lowest = LowestUserId(dm);
    bool granted = lowest && *lowest == user;
    if (!granted)
        granted = RuleGrants(dm, user, ident);
    if (!granted) {
        if (showMessage)
            TellRefusal(dm, ident);
        QCoreApplication::processEvents();
    }
    return granted;
}

bool HasRight(const QString& ident, bool showMessage)
{
    return HasRight(TDtModMain::Instance(), ident, showMessage);
}

} // namespace kt
