/*
 * Tests the main window's own work through the MainWindowTest fixture: creation, the first
 * showing, closing, user messages by code, the splash status line, posted messages and idle,
 * scroll-bar presses, confirmation dialogs, and activation when the focus changes. Creation writes
 * the gateway address to the ini, loads the skin and calls the plug-in host. The first showing
 * builds the menus and grids and writes the timeout. Closing runs its hooks and the host shutdown
 * in a fixed order and is refused while a plug-in runs. Hooks set in MainHooks() replace parts of
 * the window's work with recorders, and `log` holds the plug-in host's calls and state. Results
 * are read back from the ini file and through a second database connection.
 */
#include "tests/mainwin/MainWindowFixture.h"

#include "core/db/DataModule.h"
#include "core/settings/Settings.h"
#include "core/widgets/ModalRunner.h"
#include "mainwin/dialogs/FormMes.h"
#include "mainwin/dialogs/Splash.h"
#include "mainwin/lists/SectionPage.h"
#include "platform/IniFile.h"
#include "platform/UserMessage.h"
#include "sections/SectionRegistry.h"

#include <QDialog>
#include <QEventLoop>
#include <QWindow>
#include <QFile>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace kt;
using namespace kt::test;

namespace {

QString IniValue(const TempProgramFolder& folder, const char* section, const char* key)
{
    return IniFile(folder.iniPath()).readString(QLatin1String(section), QLatin1String(key), QStringLiteral("<none>"));
}

// Runs a local event loop until a 20 ms timer quits it, so that posted events and idle processing
// get their turn.
void RunEventLoopBriefly()
{
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

TEST_F(MainWindowTest, CreationWritesTheGatewayAddressOfTheSite)
{
    struct Case {
        const char* site;
        const char* address;
    };
    // Without KTOFFLINE_SITE the default site is used; with it, the host and the ver parameter
    // both take the given value.
    const Case cases[] = {
        {nullptr, "http://www.torvane.example/ktgate/gate.php?for=ktoffline&object=links&ver=torvane.example"
                  "&type=plain_text"},
        {"127.0.0.1:8080", "http://127.0.0.1:8080/ktgate/gate.php?for=ktoffline&object=links&ver=127.0.0.1:8080"
                           "&type=plain_text"},
    };
    for (const Case& c : cases) {
        if (c.site)
            qputenv("KTOFFLINE_SITE", c.site);
        else
            qunsetenv("KTOFFLINE_SITE");
        // An old address is written first, so the check proves that creation overwrites it.
        Settings::Program().WriteIniValue(sk::DispatherPath, QStringLiteral("http://old/"));
        makeWindow();
        EXPECT_EQ(IniValue(folder, "COMMON", "DISPATHER_PATH"), QLatin1String(c.address));
        window.reset();
    }
    // Unset so the variable does not leak into later tests.
    qunsetenv("KTOFFLINE_SITE");
    // The host was given the plug-in file mask and the Plug-ins folder inside the program folder.
    EXPECT_TRUE(log.calls.contains(QStringLiteral("AddMask *.ktp")));
    EXPECT_TRUE(log.calls.contains(QStringLiteral("Load ") + folder.folder() + QStringLiteral("Plug-ins/")));
}

TEST_F(MainWindowTest, SkinLoadedIntoTheProgram)
{
    MessageRecorder messages;
    TFrmMain& w = makeWindow();
    EXPECT_FALSE(w.terminationRequested());
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(SkinPath, folder.path(QStringLiteral("Skins/first/skin.ini")));
    // The skin reaches both the application style sheet and each button's element name.
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("kt_newbutton")));
    EXPECT_EQ(SkinElementOf(w.AddNoticeBtn), QStringLiteral("kt_newbutton"));
    EXPECT_EQ(SkinElementOf(w.TyreButton), QStringLiteral("tyre_button"));
}

TEST_F(MainWindowTest, SkinFileOfAnotherKindEndsTheProgram)
{
    // The extension counts as written: ".INI" is not ".ini".
    QFile::copy(folder.path(QStringLiteral("Skins/first/skin.ini")), folder.path(QStringLiteral("Skins/first/skin.INI")));
    // The stored path uses backslashes and the upper-case extension that the copy above created.
    Settings::Program().WriteIniValue(sk::Skin, QStringLiteral("Skins\\first\\skin.INI"));
    MessageRecorder messages;
    TFrmMain& w = makeWindow();
    EXPECT_TRUE(w.terminationRequested());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.texts().front(),
              QStringLiteral("The file of the graphics shell is damaged, or not found. The program will be closed."));
    EXPECT_EQ(messages.messages().front().type, MsgDlgType::Error);
    // The rest of the creation still ran.
    EXPECT_NE(IniValue(folder, "COMMON", "DISPATHER_PATH"), QStringLiteral("<none>"));
}

TEST_F(MainWindowTest, FirstShowBuildsExtensionsMenuGridsAndWritesTimeout)
{
    int activations = 0;
    // Counts activations instead of running the real one.
    MainHooks().formActivate = [&](TFrmMain&) { ++activations; };
    TFrmMain& w = makeWindow();
    // Before the show below the Timeout key is absent; the show writes "0".
    EXPECT_EQ(IniValue(folder, "CONNECT", "Timeout"), QStringLiteral("<none>"));
    w.show();
    QCoreApplication::processEvents();

    QStringList top;
    for (QAction* a : w.MainMenu1->actions())
        top << a->text();
    EXPECT_EQ(top, (QStringList{QStringLiteral("File"), QStringLiteral("Extensions"), QStringLiteral("Service")}));
    EXPECT_EQ(IniValue(folder, "CONNECT", "Timeout"), QStringLiteral("0"));
    // The first showing activates once.
    EXPECT_EQ(activations, 1);
    for (int s = 0; s < kSectionCount; ++s) {
        const QTableView* grid = w.SectionGrid(s);
        ASSERT_EQ(grid->model()->columnCount(), ListColumnCounts[static_cast<size_t>(s)]) << s;
        // Each section grid has its registered column count, and its last column is 1 wide.
        EXPECT_EQ(grid->columnWidth(grid->model()->columnCount() - 1), 1) << s;
    }

    // Showing again builds nothing twice.
    w.hide();
    w.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.MainMenu1->actions().size(), 3);
    // The host built the Extensions menu only once across both showings.
    EXPECT_EQ(log.calls.count(QStringLiteral("BuildMenu Extensions")), 1);
}

TEST_F(MainWindowTest, CloseStoresSectionAndWidthsBeforeTheHostGoes)
{
    MessageRecorder messages;
    ASSERT_TRUE(OpenDatabase(Settings::Program(), TDtModMain::Instance()));
    SecondConnection db(folder.dbPath());
    const QString activeVol = QStringLiteral("select value_ from def where name = 'active_vol'");
    QStringList order;
    // Each hook appends to `order` the value of active_vol as the second connection sees it at
    // that moment. The sequence then shows that the section is stored after the upload offer and
    // before the filter editors are released.
    MainHooks().releaseRestoreRules = [&](TFrmMain&) { order << QStringLiteral("restore rules"); };
    MainHooks().offerUnsentUpload = [&](TFrmMain&) {
        order << QStringLiteral("offer upload, active_vol ") + db.scalar(activeVol);
        return false;
    };
    MainHooks().releaseFilterEditors = [&](TFrmMain&) {
        order << QStringLiteral("filter editors, active_vol ") + db.scalar(activeVol);
    };
    // At shutdown the host records the stored Grid key 3 and whether slot SQ3 is still open, which
    // proves the widths were written and the slots closed before the host goes.
    log.onShutdown = [&] {
        order << QStringLiteral("host shut down, grid key 3 ") + IniValue(folder, "Grid", "3")
                     + QStringLiteral(", slot 3 open ") + QString::number(TDtModMain::Instance().SQ3->isActive());
    };

    TFrmMain& w = makeWindow();
    w.show();
    QCoreApplication::processEvents();
    w.SectionGrid(0)->setColumnWidth(2, 123);
    CurrentSection = 5;
    ListsLoaded = true;   // a run that showed its lists
    w.close();

    EXPECT_EQ(order, (QStringList{QStringLiteral("restore rules"), QStringLiteral("offer upload, active_vol 0"),
                                  QStringLiteral("filter editors, active_vol 5"),
                                  QStringLiteral("host shut down, grid key 3 000200007B, slot 3 open 0")}));
    EXPECT_EQ(db.scalar(activeVol), QStringLiteral("5"));
    // One Grid key is written per caption.
    EXPECT_EQ(IniFile(folder.iniPath()).keys(QStringLiteral("Grid")).size(), kTotalCaptions);
    // The plug-in host is released by the close.
    EXPECT_EQ(w.Plugs, nullptr);
    EXPECT_TRUE(messages.texts().isEmpty());
    CurrentSection = 0;
}

// While a plug-in's window runs (its Run on the stack), a close of the main
// window, however it comes, is refused: nothing of the close runs, the host
// stays; once the run has ended the main window closes as ever.
TEST_F(MainWindowTest, TheMainWindowDoesNotCloseWhileAPlugInRuns)
{
    ASSERT_TRUE(OpenDatabase(Settings::Program(), TDtModMain::Instance()));
    int offers = 0;
    // Counts calls; since offers only grows from 0, the result is always false.
    MainHooks().offerUnsentUpload = [&](TFrmMain&) { return ++offers < 0; };
    TFrmMain& w = makeWindow();
    w.show();
    QCoreApplication::processEvents();
    // Stands for a plug-in's Run being on the stack.
    log.running = true;
    // The refused close returns false and leaves the upload offer, the shutdown and the host
    // untouched.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(offers, 0);
    EXPECT_FALSE(log.calls.contains(QStringLiteral("Shutdown")));
    EXPECT_NE(w.Plugs, nullptr);

    log.running = false;
    EXPECT_TRUE(w.close());
    EXPECT_EQ(offers, 1);
    EXPECT_TRUE(log.calls.contains(QStringLiteral("Shutdown")));
    EXPECT_EQ(w.Plugs, nullptr);
}

TEST_F(MainWindowTest, CloseAfterDirectoriesUpdateOffersNoUploadAndAddsAMissingRow)
{
    ASSERT_TRUE(OpenDatabase(Settings::Program(), TDtModMain::Instance()));
    // With the active_vol row gone, the close must insert it.
    TDtModMain::Instance().DB1.exec(QStringLiteral("DELETE FROM def WHERE name = 'active_vol'"));
    int offers = 0;
    // Would return true if called; SkipSendPrompt must keep the close from calling it at all.
    MainHooks().offerUnsentUpload = [&](TFrmMain&) { return ++offers > 0; };
    TFrmMain& w = makeWindow();
    w.SkipSendPrompt = true;
    CurrentSection = 4;
    ListsLoaded = true;   // a run that showed its lists
    w.close();
    EXPECT_EQ(offers, 0);
    // A new row starts at "0"; the next close brings the section.
    SecondConnection db(folder.dbPath());
    // Exactly one row holds "0", not the current section 4.
    EXPECT_EQ(db.rows(QStringLiteral("select value_ from def where name = 'active_vol'")),
              (std::vector<QStringList>{{QStringLiteral("0")}}));
    CurrentSection = 0;
}

TEST_F(MainWindowTest, WindowMessagesByCode)
{
    MessageRecorder messages;
    std::vector<std::pair<int, qint64>> restores;
    // Records each section and id that the window asks to restore.
    MainHooks().restoreAdVersion = [&](TFrmMain&, int section, qint64 id) { restores.emplace_back(section, id); };
    TFrmMain& w = makeWindow();
    w.show();

    // Codes of the application window, and unknown codes, do nothing here.
    for (qintptr code : {1, 2, 7, 13}) {
        SendUserMessage(&w, 0, code);
        EXPECT_FALSE(w.isMinimized()) << code;
    }
    EXPECT_TRUE(restores.empty());
    EXPECT_TRUE(messages.texts().isEmpty());

    CurrentSection = 3;
    // Code 8 restores the ad whose id is the message's parameter (42) in the current section (3).
    SendUserMessage(&w, 42, 8);
    EXPECT_EQ(restores, (std::vector<std::pair<int, qint64>>{{3, 42}}));
    CurrentSection = 0;

    // Code 9 shows the error message.
    SendUserMessage(&w, 0, 9);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Error ocurred")});

    // Code 12 minimizes the window and code 11 brings it back, still visible.
    SendUserMessage(&w, 0, 12);
    EXPECT_TRUE(w.isMinimized());
    SendUserMessage(&w, 0, 11);
    EXPECT_FALSE(w.isMinimized());
    EXPECT_TRUE(w.isVisible());
}

TEST_F(MainWindowTest, StatusChangedGoesToTheSplashWhileItShows)
{
    TFrmMain& w = makeWindow();
    // No splash: nothing to show it on.
    SendUserMessage(&w, 7, 10);

    TSplash splash;
    // The window reaches the splash through this global, so it is reset to null before the stack
    // object goes.
    Splash = &splash;
    splash.show();
    SendUserMessage(&w, 7, 10);
    // Code 10 asks the host for the DbWatcher status and draws it into a non-empty status area.
    EXPECT_TRUE(log.calls.contains(QStringLiteral("RestructStatus DbWatcher")));
    EXPECT_FALSE(splash.statusRect().isEmpty());

    // The module is gone: the status line stays as it is.
    const QRect before = splash.statusRect();
    // With the module reported as unloaded, the status area keeps its size.
    log.moduleLoaded = false;
    log.status = QStringLiteral("x");
    SendUserMessage(&w, 7, 10);
    EXPECT_EQ(splash.statusRect(), before);
    Splash = nullptr;
}

TEST_F(MainWindowTest, PostedMessagesPassTheHostAndIdleRunsTheHost)
{
    int idleHooks = 0;
    MainHooks().idle = [&](TFrmMain&) { ++idleHooks; };
    makeWindow();
    // A message posted to the application's host window passes to the plug-in host as AppMessage,
    // and idle ran both the host and the hook.
    PostUserMessage(HostWindowObject(HostWindow::Application), 0, 1);
    RunEventLoopBriefly();
    EXPECT_TRUE(log.calls.contains(QStringLiteral("AppMessage")));
    EXPECT_GT(log.idles, 0);
    EXPECT_GT(idleHooks, 0);
}

TEST_F(MainWindowTest, LeftPressOnAListScrollBarIsRemembered)
{
    TFrmMain& w = makeWindow();
    w.show();
    QTest::mousePress(w.Page(2)->VsBar, Qt::LeftButton);
    EXPECT_TRUE(MouseOnScrollBar);
    QTest::mouseRelease(w.Page(2)->VsBar, Qt::LeftButton);
    // The release keeps the flag; only a left press elsewhere clears it.
    EXPECT_TRUE(MouseOnScrollBar);
    QTest::mousePress(w.AddNoticeBtn, Qt::LeftButton);
    EXPECT_FALSE(MouseOnScrollBar);
    QTest::mouseRelease(w.AddNoticeBtn, Qt::LeftButton);
}

TEST_F(MainWindowTest, ConfirmationAnswers)
{
    TFrmMain& w = makeWindow();
    QString title;
    int answer = 0;
    // The runner calls FormActivate so that the title is set, records the title, and returns the
    // chosen answer.
    const ModalRunner previous = SetModalRunner([&](QDialog& dialog) {
        static_cast<TFrmMes&>(dialog).FormActivate();
        title = dialog.windowTitle();
        return answer;
    });
    struct Case {
        const char* mode;
        int answer;
        const char* title;
        int result;
    };
    // The third case answers 2, and ShowConfirm turns that into 7.
    const Case cases[] = {
        {"seld", 1, "Sold", 1},
        {"DELETE", 7, "Delete", 7},
        {"break", 2, "Sending of ads", 7},   // closed some other way
    };
    for (const Case& c : cases) {
        answer = c.answer;
        EXPECT_EQ(w.ShowConfirm(QLatin1String(c.mode), QStringLiteral("17")), c.result) << c.mode;
        EXPECT_EQ(title, QLatin1String(c.title));
    }
    // The last call's mode and ad number stay in the globals.
    EXPECT_EQ(ConfirmMode, QStringLiteral("break"));
    EXPECT_EQ(ConfirmAdNumber, QStringLiteral("17"));
    SetModalRunner(previous);
    // ShowConfirm leaves the message form in the global, so the test deletes it.
    delete FrmMes;
    FrmMes = nullptr;
}

TEST_F(MainWindowTest, ActivationWhenTheFocusComesFromAnotherWindowOfTheProgram)
{
    int activations = 0;
    MainHooks().formActivate = [&](TFrmMain&) { ++activations; };
    TFrmMain& w = makeWindow();
    w.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(activations, 1);   // the first showing
    activations = 0;

    QWidget tool;   // a non-modal window of the program (a plug-in's, say)
    tool.show();
    QDialog modal;
    modal.setModal(true);
    modal.show();
    // A modal window closed before the program read that it took the focus:
    // its run has ended and given its modality back when that focus is read.
    QDialog closed;
    closed.setModal(true);
    closed.show();
    closed.hide();
    closed.setAttribute(Qt::WA_ShowModal, false);   // as the end of its run leaves it
    QWidget popup(nullptr, Qt::Popup);
    popup.show();
    QWindow* main = w.windowHandle();
    struct Case {
        const char* name;
        QWindow* from;
        int expected;
    };
    // Only a focus returning from a non-modal window of the program activates again; a modal
    // window, a closed one and another program do not.
    const Case cases[] = {
        {"from a non-modal window", tool.windowHandle(), 1},
        {"from a modal window that closed", modal.windowHandle(), 0},
        {"from a window closed before its focus was read", closed.windowHandle(), 0},
        {"back from another program", nullptr, 0},
    };
    for (const Case& c : cases) {
        activations = 0;
        emit qApp->focusWindowChanged(c.from);
        emit qApp->focusWindowChanged(popup.windowHandle());   // a menu in between changes nothing
        emit qApp->focusWindowChanged(main);
        EXPECT_EQ(activations, c.expected) << c.name;
    }
}
