// The real program with an upload whose thread a stop cannot end: the site
// accepts the first ad, and the file system under SQLite then stops
// answering the look for the database's rollback journal (made before the
// file is read), as a network share may, so that the ad's mark waits for
// good. After Stop, the close of the upload
// window, or of the main window, ends the program within the program's own
// bound; its last words name what the thread waited for and the ad whose
// number is kept beside the database, and that record is there afterwards.
//
// Each run is a process of its own (the program ends its process).

#include "exchange/upload/AcceptedAds.h"
#include "exchange/uploadwin/FrmPump.h"
#include "exchange/uploadwin/FrmPumpCust.h"
#include "mainwin/FormMain.h"
#include "platform/ProgramPaths.h"
#include "sections/SectionRegistry.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/ProgramSite.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/HeldJournalLooks.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <httplib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace kt::test {
namespace {

constexpr const char* kFolderVariable = "KT_TEST_STOPPED_UPLOAD_FOLDER";

// In the child: the program on the folder, the upload from the start's send
// prompt, Stop, then the close. The program's last words go to stderr, and
// the time the window's thread took from the stop to them to a file.
void StopThenClose(const QString& folder, bool byMainWindow)
{
    SetProgramFolder(folder);
    HeldJournalLooks held;
    fakesite::UploadService service;
    service.setNextNumber(660000);
    ProgramSite site([&](fakesite::FakeSite& s) {
        s.route("POST", fakesite::kUploadPath, [&](const httplib::Request& req, httplib::Response& res) {
            held.hold();
            res.set_content(service.reply(req.body), "text/plain");
        });
    });
    if (!site.running())
        std::_Exit(2);
    std::optional<ThreadTime> sinceStop;
    SetMessageHandler([&](const MessageRecord& m) {
        std::fprintf(stderr, "told: %s\n", m.text.toUtf8().constData());
        if (sinceStop) {
            QFile took(folder + QStringLiteral("took-ms"));
            if (took.open(QIODevice::WriteOnly))
                took.write(QByteArray::number(sinceStop->ownMs()));
        }
        std::fflush(stderr);
        return int(mrOk);
    });
    int prompts = 0;
    ProgramRun run;
    run.modal = [&](QDialog& d) {
        if (d.objectName() == QLatin1String("frmUpdate"))
            return ++prompts == 1 ? 1 : 2;   // "Send" at the start
        if (&d == static_cast<QDialog*>(FrmAbort))
            return int(TFrmAbort::Stop);
        if (&d != Form1)
            return int(mrCancel);
        Form1->show();
        if (!QTest::qWaitFor([] { return Form1->CountsDone() > 0; }, 20000))
            return 0;
        Form1->BPumpWork->click();
        const AcceptedAdsFile records(folder + QStringLiteral("test.kdb"));
        if (!QTest::qWaitFor([&] {
                QList<AcceptedAd> kept;
                QString error;
                return records.read(&kept, &error) && !kept.isEmpty();
            }, 20000))
            return 0;
        Form1->Button1->click();   // "Stop"
        sinceStop.emplace();
        const bool stopping = QTest::qWaitFor([] {
            return Form1->SndProcLabel->text().startsWith(QStringLiteral("Stopping: waiting for the database file"));
        }, 5000);
        std::fprintf(stderr, "status: %s\n", Form1->SndProcLabel->text().toUtf8().constData());
        if (!stopping)
            return 0;
        if (byMainWindow)
            FrmMain->close();
        else
            Form1->close();
        // The program ends from here; the wait is the test's patience only.
        (void)QTest::qWaitFor([] { return false; }, 4 * kStopEndWaitSeconds * 1000);
        return 0;
    };
    run.enabled = false;
    run.safetyExitMs = 180000;
    RunProgram(run);
    std::fflush(stderr);
    std::_Exit(1);   // the program did not end itself
}

// The close taken: the upload window's (false) or the main window's (true).
class StoppedUploadRoad : public ::testing::TestWithParam<bool> {};

TEST_P(StoppedUploadRoad, TheCloseAfterAStopThatCannotEndEndsTheProgramNamingTheAdKeptBesideTheDatabase)
{
    // The child runs this test again, on the parent's folder.
    const QString given = qEnvironmentVariable(kFolderVariable);
    std::optional<TempProgramFolder> own;
    if (given.isEmpty())
        own.emplace(QStringLiteral(KT_PROGRAM_DEMO_DB));
    const QString folder = given.isEmpty() ? own->folder() : given;
    const ScopedEnv named(kFolderVariable, folder.toUtf8().constData());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StopThenClose(folder, GetParam()), ::testing::ExitedWithCode(0),
                "still waits for the database file .*test\\.kdb.*as number 660000\\. Its number is kept in the "
                "file .*test\\.kdb-accepted beside the database");

    QList<AcceptedAd> kept;
    QString error;
    ASSERT_TRUE(AcceptedAdsFile(folder + QStringLiteral("test.kdb")).read(&kept, &error)) << error.toStdString();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].siteNumber, QStringLiteral("660000"));
    SecondConnection check(folder + QStringLiteral("test.kdb"));
    const QString table =
        QString::fromLatin1(BaseTables[kept[0].section].data(), qsizetype(BaseTables[kept[0].section].size()));
    EXPECT_EQ(check.scalar(QStringLiteral("select local_value from %1 where id = %2").arg(table).arg(kept[0].id)),
              QStringLiteral("0"));
    // Within the program's bound from the stop, however busy the machine.
    QFile took(folder + QStringLiteral("took-ms"));
    ASSERT_TRUE(took.open(QIODevice::ReadOnly));
    EXPECT_LT(took.readAll().toLongLong(), 2 * kStopEndWaitSeconds * 1000);
}

INSTANTIATE_TEST_SUITE_P(Closes, StoppedUploadRoad, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "MainWindow" : "UploadWindow";
                         });

} // namespace
} // namespace kt::test
