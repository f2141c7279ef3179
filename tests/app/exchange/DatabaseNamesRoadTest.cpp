// The real start-up on a database file of two names (a hard link in a
// folder of the user's own beside the file's own path). The site's number
// of an ad was kept beside the file under its own name (the upload's mark
// kept out); then the second name was made. A start by the second name
// tells of the two names, offers no upload, and its upload window says why
// it sends nothing; the site hears nothing. A start by the first name
// tells the same and writes the kept number into the ad. Once the second
// name is gone, the start offers the upload again, which sends the ads
// waiting, never that ad as new.

#include "core/db/Database.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsKeys.h"
#include "exchange/upload/AcceptedAds.h"
#include "exchange/uploadwin/FrmPump.h"
#include "mainwin/commands/SendPrompts.h"
#include "mainwin/FormMain.h"
#include "sections/SectionRegistry.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/ProgramSite.h"
#include "tests/exchange/upload/UploadFixture.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace kt::test {
namespace {

QString NamesWarning(const QString& file)
{
    return QStringLiteral("The database file %1 has 2 names in the file system (hard links). SQLite keeps the file's "
                          "journal beside the name it is opened by, so a crash while the file is in use under two "
                          "names can damage it; and what an upload keeps beside the file under one name is not found "
                          "under another, so the same ads could be posted twice: no upload sends anything while the "
                          "file has more than one name. Replace its other names by symbolic links to it (the command "
                          "find / -samefile %1 lists them).")
        .arg(file);
}

// What one start showed: the questions asked, and of the upload window its
// status, its log and whether it offered its upload after the count.
struct Shown {
    QStringList windows;
    QString status, log;
    bool uploadOffered = false;
};

// How a start comes to the upload window: by the command "Upload ads to
// Torvane" once the start is done, by "Send" at the start's offer, or not.
enum class Window { ByCommand, ByOffer, None };

// Starts the program on the database at path. "Send" answers the start's
// offer; the upload window counts, and uploads when it offers to.
Shown Start(const QString& path, Window window)
{
    Settings::Program().WriteIniValue(sk::DbPath, path);
    Shown shown;
    bool done = false;
    ProgramRun run;
    run.modal = [&](QDialog& d) {
        shown.windows << d.objectName();
        if (d.objectName() == QLatin1String("frmUpdate"))
            return shown.windows.count(d.objectName()) == 1 ? int(TfrmUpdate::Send) : int(TfrmUpdate::Cancel);
        if (&d != Form1)
            return int(mrCancel);
        Form1->show();
        EXPECT_TRUE(QTest::qWaitFor([] { return Form1->CountsDone() > 0; }, kPatienceMs));
        shown.uploadOffered = Form1->BPumpWork->isEnabled();
        if (shown.uploadOffered) {
            Form1->BPumpWork->click();
            EXPECT_TRUE(QTest::qWaitFor([] { return !Form1->UploadRunning(); }, kPatienceMs));
        }
        shown.status = Form1->SndProcLabel->text();
        shown.log = Form1->ErrorLog->toPlainText();
        Form1->close();
        done = true;
        return 0;
    };
    run.enabled = false;
    run.readyToo = [&] { return done || window != Window::ByOffer; };
    run.onReady = [&] {
        if (window == Window::ByCommand)
            towwwBtnClick(*FrmMain);
        FrmMain->close();
    };
    run.safetyExitMs = 120000;
    EXPECT_EQ(RunProgram(run).exitCode, 0);
    return shown;
}

TEST(DatabaseNamesRoad, AFileOfTwoNamesIsToldAndUploadsNothingUntilItHasOneName)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    const QString own = QFileInfo(folder.dbPath()).canonicalFilePath();
    ProgramSite site;
    ASSERT_TRUE(site.running());
    MessageRecorder messages(mrNo);

    // The site accepted the first car ad waiting as number 700777; its mark
    // was kept out, the number kept beside the file under its own name.
    AcceptedAd ad;
    {
        Database db;
        db.open(own);
        Query row(db);
        row.open(QStringLiteral("select id, hash, local_param, local_value, saled, datein from autobase where "
                                "local_value = '0' and id_user = ? order by id limit 1"),
                 {kDemoProgramId});
        ASSERT_FALSE(row.isEmpty());
        ad.section = Auto;
        ad.id = row.value(0, 0).toLongLong();
        ad.user = kDemoProgramId;
        ad.siteNumber = QStringLiteral("700777");
        ad.hash = row.value(0, 1);
        ad.sent = {row.value(0, 2), row.value(0, 3), row.value(0, 4), row.value(0, 5)};
    }
    QString error;
    ASSERT_TRUE(AcceptedAdsFile(own).add(ad, &error)) << error.toStdString();
    const QString kept = QString::number(ad.id);
    SecondConnection check(own);

    QTemporaryDir users;
    const QString second = QFileInfo(users.path()).canonicalFilePath() + QStringLiteral("/shared.kdb");
    ASSERT_EQ(::link(QFile::encodeName(own).constData(), QFile::encodeName(second).constData()), 0);

    // By the second name: told, nothing offered; the window says why, and
    // its Upload, pressed, checks again and sends nothing.
    Shown bySecond = Start(second, Window::ByCommand);
    EXPECT_EQ(messages.texts().value(0), NamesWarning(second)) << messages.texts().join(" | ").toStdString();
    const QString refusal = QStringLiteral("The database file %1 has 2 names in the file system (hard links). Nothing "
                                           "is sent: what an upload keeps beside the file under one name is not found "
                                           "under another, so the same ads could be posted twice. Upload again once "
                                           "the file has one name: replace its other names by symbolic links to it.")
                                .arg(second);
    EXPECT_EQ(bySecond.windows, QStringList{QStringLiteral("Form1")});
    EXPECT_TRUE(bySecond.uploadOffered);
    EXPECT_EQ(bySecond.status, QStringLiteral("Not started"));
    EXPECT_TRUE(bySecond.log.contains(refusal)) << bySecond.log.toStdString();
    EXPECT_TRUE(messages.texts().contains(refusal)) << messages.texts().join(" | ").toStdString();
    EXPECT_TRUE(site->requests().empty());
    EXPECT_FALSE(QFile::exists(second + QStringLiteral("-accepted")));

    // By the first name: told again; the kept number is written into the ad.
    messages.clear();
    Shown byOwn = Start(own, Window::None);
    EXPECT_EQ(messages.texts(), QStringList{NamesWarning(own)});
    EXPECT_TRUE(byOwn.windows.isEmpty()) << byOwn.windows.join(' ').toStdString();
    EXPECT_TRUE(site->requests().empty());
    EXPECT_EQ(check.rows(QStringLiteral("select local_value, id_trv from autobase where id = %1").arg(kept)).at(0),
              (QStringList{QStringLiteral("2"), QStringLiteral("700777")}));

    // One name again: the start offers the upload, which sends every ad
    // waiting, each once, and the kept ad not at all.
    ASSERT_TRUE(QFile::remove(second));
    messages.clear();
    Shown oneName = Start(own, Window::ByOffer);
    EXPECT_TRUE(messages.texts().filter(QStringLiteral("names in the file system")).isEmpty())
        << messages.texts().join(" | ").toStdString();
    EXPECT_EQ(oneName.windows.mid(0, 2), (QStringList{QStringLiteral("frmUpdate"), QStringLiteral("Form1")}));
    EXPECT_TRUE(oneName.uploadOffered);
    EXPECT_EQ(oneName.status, QStringLiteral("Sending of ads comleted"));
    // Each ad by its section's type and its id.
    std::map<std::string, int> posts;
    for (const auto& r : site->requests())
        if (r.path == fakesite::kUploadPath)
            ++posts[fakesite::UploadService::field(r.body, "TYPE_DATA") + ' ' + fakesite::UploadService::field(r.body, "ID")];
    EXPECT_FALSE(posts.empty());
    EXPECT_EQ(posts.count(std::string(TypeDataValues[Auto]) + ' ' + kept.toStdString()), 0u);
    for (const std::string_view table : BaseTables)
        EXPECT_EQ(check.count(QStringLiteral("select id from %1 where local_value = '0'").arg(ToQString(table))), 0)
            << table;
    for (const auto& [id, count] : posts)
        EXPECT_EQ(count, 1) << "ad " << id;
    EXPECT_EQ(check.rows(QStringLiteral("select id_trv from autobase where id = %1").arg(kept)).at(0),
              QStringList{QStringLiteral("700777")});
}

} // namespace
} // namespace kt::test
