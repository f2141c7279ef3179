// The real start-up meeting a site's number kept beside the database for an
// ad whose row has had another site number since it was sent (another copy
// of the program sent it again by another path to the file, and marked it):
// the row keeps its number, the kept one is moved aside, and the start says
// so with both numbers. And the real program on two copies of a database
// in one folder, one of which a number was kept for: the start and the
// upload say so, naming both, and neither posts the ad again until one of
// them is out of the folder; a later file in the place on the disk of one
// taken out takes nothing of its numbers.

#include "core/db/Database.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsKeys.h"
#include "exchange/upload/AcceptedAds.h"
#include "exchange/upload/UploadJob.h"
#include "exchange/uploadwin/FrmPump.h"
#include "mainwin/commands/SendPrompts.h"
#include "mainwin/FormMain.h"
#include "sections/SectionRegistry.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/ProgramSite.h"
#include "tests/exchange/upload/UploadFixture.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kt::test {
namespace {

// The record an upload keeps of the first car ad waiting in the file at
// path, accepted as number 700777.
AcceptedAd FirstWaitingRecord(const QString& path)
{
    Database db;
    db.open(path);
    Query row(db);
    row.open(QStringLiteral("select id, hash, local_param, local_value, saled, datein, id_trv from autobase where "
                            "local_value = '0' and id_user = ? order by id limit 1"),
             {kDemoProgramId});
    AcceptedAd ad;
    if (row.isEmpty())
        return ad;
    ad.section = Auto;
    ad.id = row.value(0, 0).toLongLong();
    ad.user = kDemoProgramId;
    ad.siteNumber = QStringLiteral("700777");
    ad.hash = row.value(0, 1);
    ad.sent = {row.value(0, 2), row.value(0, 3), row.value(0, 4), row.value(0, 5)};
    ad.numberSent = row.value(0, 6);
    return ad;
}

TEST(KeptNumberRoad, TheStartKeepsTheNumberARowGotSinceAndSaysSo)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    const QString own = QFileInfo(folder.dbPath()).canonicalFilePath();
    MessageRecorder messages(mrNo);

    // The site accepted the first car ad waiting, sent as new, as number
    // 700777; its mark was kept out, the number kept beside the file.
    const AcceptedAd ad = FirstWaitingRecord(own);
    ASSERT_NE(ad.id, 0);
    {
        const QString numberAsSent = ad.numberSent->toString();
        ASSERT_TRUE(numberAsSent.isEmpty() || numberAsSent == QStringLiteral("0")) << numberAsSent.toStdString();
        QString error;
        ASSERT_TRUE(AcceptedAdsFile(own).add(ad, &error)) << error.toStdString();
        // Another copy sent it again and marked it with the number it got.
        Database db;
        db.open(own);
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

// One start of the program on the database at path: with upload, "Send"
// at the start's offer and the upload window's Upload pressed when it
// offers it; else the main window closed once ready, the offers refused.
// The upload's log, and how often the site had each car ad.
struct Started {
    QString log;
    std::map<qint64, int> carPosts;
};
Started Start(const QString& path, bool upload, ProgramSite& site)
{
    Settings::Program().WriteIniValue(sk::DbPath, path);
    site->clearRequests();
    Started started;
    int offers = 0;
    bool done = false;
    ProgramRun run;
    run.modal = [&](QDialog& d) {
        if (d.objectName() == QLatin1String("frmUpdate"))
            return upload && ++offers == 1 ? int(TfrmUpdate::Send) : int(TfrmUpdate::Cancel);
        if (&d != Form1)
            return int(mrCancel);
        Form1->show();
        EXPECT_TRUE(QTest::qWaitFor([] { return Form1->CountsDone() > 0; }, kPatienceMs));
        if (Form1->BPumpWork->isEnabled()) {
            Form1->BPumpWork->click();
            EXPECT_TRUE(QTest::qWaitFor([] { return !Form1->UploadRunning(); }, kPatienceMs));
        }
        started.log = Form1->ErrorLog->toPlainText();
        Form1->close();
        done = true;
        return 0;
    };
    run.enabled = false;
    run.readyToo = [&] { return done || !upload; };
    run.onReady = [] { FrmMain->close(); };
    run.safetyExitMs = 120000;
    EXPECT_EQ(RunProgram(run).exitCode, 0);
    for (const auto& r : site->requests())
        if (r.path == fakesite::kUploadPath
            && fakesite::UploadService::field(r.body, "TYPE_DATA") == std::string(TypeDataValues[Auto]))
            ++started.carPosts[std::stoll(fakesite::UploadService::field(r.body, "ID"))];
    return started;
}

QStringList CarRow(const QString& path, qint64 id)
{
    const auto rows =
        SecondConnection(path).rows(QStringLiteral("select local_value, id_trv from autobase where id = %1").arg(id));
    return rows.empty() ? QStringList() : rows.front();
}

QString CopiesWords(const AcceptedAd& ad, const QString& records, const QString& other, const QString& self)
{
    return QStringLiteral("The site accepted ad №%1 (%2) as number 700777, kept in %3. Two database files in this "
                          "folder may be copies holding that ad: %4 and this one, %5, which holds it without that "
                          "number. Which of the two you go on with cannot be told, so the ad is sent from neither: "
                          "move the one you do not go on with into another folder, and the one left takes the number "
                          "at its next start or upload.")
        .arg(ad.id)
        .arg(AdSectionTitle(Auto), records, other, self);
}

// The site accepted a car ad of work.kdb as number 700777 and its mark was
// kept out. Each row moves the files of the folder, then starts the
// program on one of them twice, each start uploading: what each start and
// its upload said, and how often the ad reached the site.
TEST(KeptNumberRoad, TwoCopiesOfADatabaseAreToldAndNeitherPostsTheKeptAdAgain)
{
    ProgramSite site;
    ASSERT_TRUE(site.running());
    struct Files {
        QString work, backup, later, away;
        QString records() const { return work + QStringLiteral("-accepted"); }
    };
    struct Step {
        std::function<void(const Files&)> before;
        std::function<QString(const Files&)> on;
        bool upload;
        std::function<QString(const Files&, const AcceptedAd&)> told;   // "" for none
        int keptPosts;
        bool marked;   // the ad of the file started on has the number kept
    };
    const struct Case {
        const char* what;
        std::function<void(const Files&, const AcceptedAd&)> arrange;
        Step first, second;
    } rows[] = {
        {"a backup by a rename and a copy back",
         [](const Files& f, const AcceptedAd&) {
             ASSERT_TRUE(QFile::rename(f.work, f.backup));
             ASSERT_TRUE(QFile::copy(f.backup, f.work));
         },
         {{}, [](const Files& f) { return f.work; }, true,
          [](const Files& f, const AcceptedAd& ad) { return CopiesWords(ad, f.records(), f.backup, f.work); }, 0,
          false},
         {[](const Files& f) { ASSERT_TRUE(QFile::rename(f.backup, f.away + QStringLiteral("/backup.kdb"))); },
          [](const Files& f) { return f.work; }, false, {}, 0, true}},
        {"a later file in the place on the disk of one taken out of the folder, then the first put back",
         [](const Files& f, const AcceptedAd& ad) {
             ASSERT_TRUE(QFile::rename(f.work, f.away + QStringLiteral("/work.kdb")));
             ASSERT_TRUE(QFile::copy(f.away + QStringLiteral("/work.kdb"), f.later));
             {
                 Database later;
                 later.open(f.later);
                 later.exec(QStringLiteral("update autobase set hash = 'FEDCBA9876543210FEDCBA9876543210' where id = ?"),
                            {ad.id});
             }
             ASSERT_TRUE(QFile::remove(f.records()));
             AcceptedAd there = ad;
             there.file = FileIdentityOf(f.later);
             QString error;
             ASSERT_TRUE(AcceptedAdsFile(f.work).add(there, &error)) << error.toStdString();
         },
         {{}, [](const Files& f) { return f.later; }, true,
          [](const Files& f, const AcceptedAd& ad) {
              return QStringLiteral("The site accepted ad №%1 (%2) as number 700777, kept in %3 for a database file "
                                    "that was named %4 in this folder and is no longer there; this database file, %5, "
                                    "holds another ad as ad №%1. The number is left in %3 for that database: put it "
                                    "back under that name, and its next start or upload writes the number into its ad.")
                  .arg(ad.id)
                  .arg(AdSectionTitle(Auto), f.records(), f.work, f.later);
          },
          1, false},
         {[](const Files& f) { ASSERT_TRUE(QFile::copy(f.away + QStringLiteral("/work.kdb"), f.work)); },
          [](const Files& f) { return f.work; }, true,
          [](const Files& f, const AcceptedAd& ad) { return CopiesWords(ad, f.records(), f.later, f.work); }, 0,
          false}},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.what);
        TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
        const QString at = QFileInfo(QFileInfo(folder.dbPath()).canonicalFilePath()).absolutePath();
        const Files f{at + QStringLiteral("/work.kdb"), at + QStringLiteral("/backup.kdb"),
                      at + QStringLiteral("/later.kdb"), at + QStringLiteral("/away")};
        ASSERT_TRUE(QDir().mkpath(f.away));
        ASSERT_TRUE(QFile::copy(folder.dbPath(), f.work));
        const AcceptedAd ad = FirstWaitingRecord(f.work);
        ASSERT_GT(ad.id, 0);
        QString error;
        ASSERT_TRUE(AcceptedAdsFile(f.work).add(ad, &error)) << error.toStdString();
        row.arrange(f, ad);
        if (::testing::Test::HasFatalFailure())
            return;
        for (const Step& start : {row.first, row.second}) {
            if (start.before)
                start.before(f);
            MessageRecorder messages(mrNo);
            const Started started = Start(start.on(f), start.upload, site);
            const QString told = start.told ? start.told(f, ad) : QString();
            SCOPED_TRACE(start.on(f).toStdString());
            if (!told.isEmpty()) {
                EXPECT_TRUE(messages.texts().contains(told)) << messages.texts().join(" | ").toStdString();
                EXPECT_TRUE(started.log.contains(told)) << started.log.toStdString();
            }
            EXPECT_TRUE(messages.texts().filter(QStringLiteral("700777")).size() == (told.isEmpty() ? 0 : 1))
                << messages.texts().join(" | ").toStdString();
            EXPECT_EQ(started.carPosts.empty(), !start.upload);
            EXPECT_EQ(started.carPosts.count(ad.id) ? started.carPosts.at(ad.id) : 0, start.keptPosts);
            for (const auto& [id, count] : started.carPosts)
                EXPECT_EQ(count, 1) << "ad " << id;
            const QStringList now = CarRow(start.on(f), ad.id);
            if (start.marked) {
                EXPECT_EQ(now, (QStringList{QStringLiteral("2"), QStringLiteral("700777")}));
            } else {
                EXPECT_NE(now.value(1), QStringLiteral("700777"));
            }
            EXPECT_TRUE(QDir(at).entryList({QStringLiteral("*-aside")}).isEmpty());
        }
    }
}

} // namespace
} // namespace kt::test
