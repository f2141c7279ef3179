// The real start-up meeting a site's number kept beside the database for an
// ad whose row has had another site number since it was sent (another copy
// of the program sent it again by another path to the file, and marked it):
// the row keeps its number, the kept one is moved aside, and the start says
// so with both numbers.

#include "core/db/Database.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsKeys.h"
#include "exchange/upload/AcceptedAds.h"
#include "exchange/upload/UploadJob.h"
#include "mainwin/commands/SendPrompts.h"
#include "mainwin/FormMain.h"
#include "sections/SectionRegistry.h"
#include "tests/app/ProgramRun.h"
#include "tests/exchange/upload/UploadFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace kt::test {
namespace {

TEST(KeptNumberRoad, TheStartKeepsTheNumberARowGotSinceAndSaysSo)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    const QString own = QFileInfo(folder.dbPath()).canonicalFilePath();
    MessageRecorder messages(mrNo);

    // The site accepted the first car ad waiting, sent as new, as number
    // 700777; its mark was kept out, the number kept beside the file.
    AcceptedAd ad;
    {
        Database db;
        db.open(own);
        Query row(db);
        row.open(QStringLiteral("select id, hash, local_param, local_value, saled, datein, id_trv from autobase where "
                                "local_value = '0' and id_user = ? order by id limit 1"),
                 {kDemoProgramId});
        ASSERT_FALSE(row.isEmpty());
        ad.section = Auto;
        ad.id = row.value(0, 0).toLongLong();
        ad.user = kDemoProgramId;
        ad.siteNumber = QStringLiteral("700777");
        ad.hash = row.value(0, 1);
        ad.sent = {row.value(0, 2), row.value(0, 3), row.value(0, 4), row.value(0, 5)};
        ad.numberSent = row.value(0, 6);
        const QString numberAsSent = row.value(0, 6).toString();
        ASSERT_TRUE(numberAsSent.isEmpty() || numberAsSent == QStringLiteral("0")) << numberAsSent.toStdString();
        QString error;
        ASSERT_TRUE(AcceptedAdsFile(own).add(ad, &error)) << error.toStdString();
        // Another copy sent it again and marked it with the number it got.
        db.exec(QStringLiteral("update autobase set id_trv = 700999, local_value = '2' where id = ?"), {ad.id});
    }

    Settings::Program().WriteIniValue(sk::DbPath, own);
    ProgramRun run;
    run.modal = [](QDialog& d) { return d.objectName() == QLatin1String("frmUpdate") ? int(TfrmUpdate::Cancel) : 0; };
    run.onReady = [] { FrmMain->close(); };
    run.safetyExitMs = 120000;
    EXPECT_EQ(RunProgram(run).exitCode, 0);

    SecondConnection check(own);
    EXPECT_EQ(check.rows(QStringLiteral("select local_value, id_trv from autobase where id = %1").arg(ad.id)).at(0),
              (QStringList{QStringLiteral("2"), QStringLiteral("700999")}));
    const QString aside = AcceptedAdsFile(own).asidePath();
    const QString told =
        QStringLiteral("The site's number 700777 kept beside the database for ad №%1 (%2) was not written into the "
                       "ad: its row has held the site number 700999 since the ad was sent under 700777 (another copy "
                       "of the program sent it again, by another path to the database file). The ad keeps the number "
                       "700999. The site may hold the ad twice, as number 700777 and as number 700999: check both "
                       "there and remove the one not wanted. The number 700777 is kept in %3.")
            .arg(ad.id)
            .arg(AdSectionTitle(Auto), QDir::toNativeSeparators(aside));
    EXPECT_TRUE(messages.texts().contains(told)) << messages.texts().join(" | ").toStdString();
    EXPECT_TRUE(QFile::exists(aside));
    EXPECT_FALSE(QFile::exists(AcceptedAdsFile(own).path()));
}

} // namespace
} // namespace kt::test
