// The real program on a desktop of its own (Xvfb and openbox), with an
// upload whose thread a stop cannot end: the site accepts the first ad, and
// the file system under SQLite then stops answering the look for the
// database's rollback journal (made before the file is read), as a network
// share may, so that the ad's mark waits for good.
// Stop (which closes the upload window once the upload has ended), then the
// close of the upload window, or of the main window, as the window manager
// hands on the close button of its title bar (the upload window stands
// modal over the main window): the program ends at its own bound after the
// stop, not before (the upload had all that time to end) and not much
// after, however busy the machine. Its last words name what the thread
// waited for and the ad whose number is kept beside the database, and that
// record is there afterwards; the upload window has gone from the screen
// by then, and the words stand over the main window alone.
//
// Each run is a process of its own (the program ends its process).

#include "exchange/upload/AcceptedAds.h"
#include "exchange/uploadwin/FrmPump.h"
#include "exchange/uploadwin/FrmPumpCust.h"
#include "mainwin/FormMain.h"
#include "platform/ProgramPaths.h"
#include "sections/SectionRegistry.h"
#include "tests/app/DesktopScript.h"
#include "tests/app/DesktopSession.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/ProgramSite.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/HeldJournalLooks.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <httplib.h>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace kt::test {
namespace {

constexpr const char* kFolderVariable = "KT_TEST_STOPPED_UPLOAD_FOLDER";

void WriteNumber(const QString& path, qint64 value)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray::number(value));
}

qint64 ReadNumber(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toLongLong() : -1;
}

// In the child, on the test's desktop: the program on the folder, the
// upload from its button, Stop, then the window manager's close of the
// upload window or of the main window. The program's last words go to
// stderr, with the windows of the program on the screen as they are told;
// the time from the stop's answer to them, on the clock and the window
// thread's own, to files.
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
        if (sinceStop) {
            WriteNumber(folder + QStringLiteral("wall-ms"), sinceStop->wallMs());
            WriteNumber(folder + QStringLiteral("own-ms"), sinceStop->ownMs());
        }
        // The program's windows on the screen as the words come, as the X
        // server has them once it has carried out all the program asked.
        const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (xcb_connection_t* c = x11 ? x11->connection() : nullptr)
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        QStringList shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() && w->windowHandle()->handle() && Viewable(Id(w)))
                shown << w->objectName();
        shown.sort();
        std::fprintf(stderr, "told: %s\nshown: %s\n", m.text.toUtf8().constData(),
                     shown.join(QLatin1Char(' ')).toUtf8().constData());
        std::fflush(stderr);
        return int(mrOk);
    });
    const AcceptedAdsFile records(folder + QStringLiteral("test.kdb"));
    Script s;
    s.Then("the main window", &NoModalRun,
           [] { QTimer::singleShot(0, FrmMain, [] { FrmMain->towwwBtn->click(); }); });   // "Upload ads to Torvane"
    s.Then("the upload window counted",
           [] { return Form1 && Up(Form1) && Form1->CountsDone() > 0 && Form1->BPumpWork->isEnabled(); },
           [] { Form1->BPumpWork->click(); });   // "Upload"
    s.Then("the site's number kept beside the database", [&] {
        QList<AcceptedAd> kept;
        QString error;
        return records.read(&kept, &error) && !kept.isEmpty();
    }, [] { QTimer::singleShot(0, Form1, [] { Form1->Button1->click(); }); });   // "Stop"
    s.Then("the stop's question", [] { return FrmAbort && TopModal() == FrmAbort && Up(FrmAbort); }, [&] {
        sinceStop.emplace();
        FrmAbort->AbortBtn->click();   // "Cancel": the upload stops
    });
    s.Then("the upload stopping, waiting for the database file", [] {
        return TopModal() == Form1 && WmWindowOf(Id(FrmMain)).managed
               && Form1->SndProcLabel->text().startsWith(QStringLiteral("Stopping: waiting for the database file"));
    }, [byMainWindow] { WmAskClose(Id(byMainWindow ? static_cast<QWidget*>(FrmMain) : Form1)); });
    // The program ends from here.
    s.Then("the program's end", [] { return false; });
    RunAnsweringTheStart(s, Up);
    std::fflush(stderr);
    std::_Exit(1);   // the program did not end itself
}

// The close taken: the upload window's (false) or the main window's (true).
class StoppedUploadRoad : public ::testing::TestWithParam<bool> {};

TEST_P(StoppedUploadRoad, TheCloseAfterAStopThatCannotEndEndsTheProgramNamingTheAdKeptBesideTheDatabase)
{
    // The child runs this test again, on the parent's folder and desktop.
    const QString given = qEnvironmentVariable(kFolderVariable);
    std::optional<TempProgramFolder> own;
    std::optional<DesktopSession> desktop;
    if (given.isEmpty()) {
        own.emplace(QStringLiteral(KT_PROGRAM_DEMO_DB));
        desktop.emplace(DesktopManager::Openbox);
        ASSERT_TRUE(desktop->ready()) << desktop->problem().toStdString();
    }
    const QString folder = given.isEmpty() ? own->folder() : given;
    const ScopedEnv named(kFolderVariable, folder.toUtf8().constData());
    const QByteArray display = desktop ? desktop->display().toUtf8() : qgetenv("DISPLAY");
    const ScopedEnv onDisplay("DISPLAY", display.constData());
    const ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    const QByteArray asan = DesktopAsanOptions(qEnvironmentVariable("ASAN_OPTIONS")).toUtf8();
    std::optional<ScopedEnv> sanitizer;
    if (given.isEmpty() && !asan.isEmpty())
        sanitizer.emplace("ASAN_OPTIONS", asan.constData());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StopThenClose(folder, GetParam()), ::testing::ExitedWithCode(0),
                "still waits for the database file .*test\\.kdb.*as number 660000\\. Its number is kept in the "
                "file .*test\\.kdb-accepted beside the database.*\nshown: TFrmMain\n");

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
    // At the program's bound from the stop: the clock started before the
    // program's own, so the upload had its whole time; and within twice the
    // bound of the window thread's own time, however busy the machine.
    const qint64 wall = ReadNumber(folder + QStringLiteral("wall-ms"));
    const qint64 ownTime = ReadNumber(folder + QStringLiteral("own-ms"));
    EXPECT_GE(wall, kStopEndWaitSeconds * 1000);
    EXPECT_GE(ownTime, 0);
    EXPECT_LT(ownTime, 2 * kStopEndWaitSeconds * 1000);
}

INSTANTIATE_TEST_SUITE_P(Closes, StoppedUploadRoad, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "MainWindow" : "UploadWindow";
                         });

} // namespace
} // namespace kt::test
