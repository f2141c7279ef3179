// An ad the site accepted whose number waits beside the database (the
// upload was stopped while another program held the file), then deleted by
// the user: the running program's offer to send at the close counts it as
// waiting, having written its number first, so that its deletion goes.

#include "core/db/Database.h"
#include "core/login/Login.h"
#include "exchange/upload/AcceptedAds.h"
#include "mainwin/commands/SendPrompts.h"
#include "mainwin/FormMain.h"
#include "sections/SectionRegistry.h"
#include "store/RowState.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QDialog>

#include <gtest/gtest.h>

namespace kt::test {
namespace {

constexpr qint64 kAd = 9001;

TEST(KeptAcceptanceRoad, TheCloseOffersToSendTheDeletionOfAnAdWhoseNumberWaitsBesideTheDatabase)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    {
        // Nothing of the demo waits to be sent: only the ad below may.
        Database before;
        before.open(folder.dbPath());
        for (const std::string_view table : BaseTables)
            before.exec(QStringLiteral("update %1 set local_value = 2").arg(ToQString(table)));
    }
    QStringList shown;
    ProgramRun run;
    run.modal = [&](QDialog& d) {
        shown << d.objectName();
        return int(TfrmUpdate::Cancel);
    };
    run.onReady = [&] {
        // The site accepted the ad as new; its mark was kept out, the
        // number kept beside the database. Then the user deleted it.
        Database other;
        other.open(folder.dbPath());
        other.exec(QStringLiteral("insert into autobase (id, id_user, local_param, local_value) values (?, ?, 'add', 0)"),
                   {kAd, GetProgramId()});
        AcceptedAd ad;
        ad.section = Auto;
        ad.id = kAd;
        ad.user = GetProgramId();
        ad.siteNumber = QStringLiteral("912345");
        Query row(other);
        row.open(QStringLiteral("select hash, local_param, local_value, saled, datein from autobase where id = ?"), {kAd});
        ad.hash = row.value(0, 0);
        ad.sent = {row.value(0, 1), row.value(0, 2), row.value(0, 3), row.value(0, 4)};
        QString error;
        EXPECT_TRUE(AcceptedAdsFile(folder.dbPath()).add(ad, &error)) << error.toStdString();
        const RowStateChange deleted = ResolveRowState(AdOperation::Delete, QStringLiteral("add"), QStringLiteral("0"));
        other.exec(QStringLiteral("update autobase set local_param = ?, local_value = ? where id = ?"),
                   {*deleted.localParam, *deleted.localValue, kAd});
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.ready);
    EXPECT_EQ(shown, QStringList({QStringLiteral("frmUpdate")}));
    EXPECT_EQ(SecondConnection(folder.dbPath())
                  .rows(QStringLiteral("select local_param, local_value, id_trv from autobase where id = %1").arg(kAd))
                  .at(0),
              QStringList({"del", "0", "912345"}));
}

} // namespace
} // namespace kt::test
