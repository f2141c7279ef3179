// Another program's lock met by the whole program in this process, on a
// copy of the demo database (of the starter database for a first start), at a save (the car editor open on the demo's
// first car) and during the start (below). Another connection takes the
// file, either whole (it is writing its changes out: nobody may read) or for
// writing (readers may go on); then the user saves. The user waits for the
// lock once, is told that the file is in use by another program, by its
// name, and never that a right is missing; the ad stays as it was.

#include "core/db/Database.h"
#include "core/db/DataModule.h"
#include "core/login/FrmSelectUser.h"
#include "editors/forms/FrmAuto.h"
#include "editors/frame/EditorRegistry.h"
#include "mainwin/commands/SendPrompts.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "sections/SectionRegistry.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace kt::test {
namespace {

constexpr int kCarsGroup = 0;

TEST(DatabaseLockRoad, ASaveDuringALockWaitsOnceAndSaysTheFileIsInUse)
{
    struct Case {
        const char* name;
        const char* lock;
        const char* told;   // the message's first paragraph
    };
    const Case cases[] = {
        {"held whole", "begin exclusive", "The rights of the user cannot be read, so the operation is not done."},
        {"held for writing", "begin immediate; update def set value_ = value_", "Record is not updated"},
    };
    // A short wait keeps the test quick; how often a wait runs out is what counts.
    const int savedTimeout = BusyTimeoutMs();
    SetBusyTimeoutMs(200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
        MessageRecorder messages(mrNo);
        const QString volumeBefore = SecondConnection(folder.dbPath()).scalar(QStringLiteral("select volume from autobase where id = 1"));
        quint64 waits = 0;
        bool editorOpen = false;
        QStringList told;
        ProgramRun run;
        run.waitForLists = true;
        run.modal = [](QDialog& d) {
            if (qobject_cast<TAdEditor*>(&d)) {
                d.show();
                return 0;
            }
            return int(mrNo);
        };
        run.onReady = [&] {
            ShowSection(kCarsGroup, Auto);
            QTableView* grid = FrmMain->SectionGrid(Auto);
            const int row = FrmMain->States[Auto].rows.findRow(IdCols[Auto], QStringLiteral("1"));
            grid->setCurrentIndex(grid->model()->index(row, 1));
            FrmMain->EditNoticeBtn->click();
            TFrmEditAuto* edit = FrmEditAuto;
            editorOpen = edit && edit->isVisible();
            if (!editorOpen) {
                FrmMain->close();
                return;
            }
            sqlite3* other = nullptr;
            sqlite3_open(folder.dbPath().toUtf8().constData(), &other);
            const bool locked = sqlite3_exec(other, c.lock, nullptr, nullptr, nullptr) == SQLITE_OK;
            messages.clear();
            const quint64 before = LockWaitsRunOut();
            QLineEdit* volume = edit->Edit(QStringLiteral("fVOLUME"));
            volume->selectAll();
            QTest::keyClicks(volume, QStringLiteral("2500"));
            QTest::keyClick(volume, Qt::Key_Return);
            waits = LockWaitsRunOut() - before;
            told = messages.texts();
            EXPECT_TRUE(locked);
            sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
            sqlite3_close(other);
            edit->hide();
            FrmMain->close();
        };
        const ProgramRunResult result = RunProgram(run);
        EXPECT_EQ(result.exitCode, 0);
        ASSERT_TRUE(result.ready);
        ASSERT_TRUE(editorOpen);
        EXPECT_EQ(waits, 1u);
        EXPECT_EQ(told, QStringList{QString::fromLatin1(c.told) + QStringLiteral("\n\nThe database file %1 is in use by another program.")
                                                                  .arg(folder.dbPath())});
        EXPECT_EQ(SecondConnection(folder.dbPath()).scalar(QStringLiteral("select volume from autobase where id = 1")),
                  volumeBefore);
    }
    SetBusyTimeoutMs(savedTimeout);
}

// A program that holds the file is named as what it does: one that only
// reads it (which keeps every commit out in rollback-journal mode) as
// reading it, one that holds its write lock as writing to it.
TEST(DatabaseLockRoad, AReaderIsToldAsReadingAndAWriterAsWriting)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    for (const bool writer : {false, true}) {
        SCOPED_TRACE(writer ? "a writer" : "a reader");
        sqlite3* other = nullptr;
        sqlite3_open(folder.dbPath().toUtf8().constData(), &other);
        ASSERT_EQ(sqlite3_exec(other, writer ? "begin immediate" : "begin; select count(*) from def", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        MessageRecorder messages;
        TellDatabaseInUse(folder.dbPath(), DatabaseHold::Writing);
        sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_EQ(messages.texts(),
                  QStringList{QStringLiteral("The database file %1 is in use by another program, which is %2: changes "
                                             "cannot be saved while it holds the file.")
                                  .arg(folder.dbPath(), writer ? QStringLiteral("writing to it")
                                                               : QStringLiteral("reading it"))});
    }
}

// Another program takes the file after the open, while the login dialog is
// up, so that the start meets its lock in the reads that follow the login,
// before the lists are read. A file held whole is told as the open tells
// it, after one wait, and ends the start with the file named. A file held
// for writing keeps no read out, and a start with nothing to change in the
// file writes nothing: it meets no lock, waits for nothing and runs on with
// the lists read (a save then tells the file in use). Never an internal
// error, nor missing directories.
TEST(DatabaseLockRoad, ALockMetDuringTheStartIsToldAsAtTheOpen)
{
    struct Case {
        const char* name;
        const char* lock;
        int exitCode;
        bool runsOn;            // the main window comes up with the ads listed
        const char* told;       // %1: the file; nullptr: nothing told
    };
    const Case cases[] = {
        {"held whole", "begin exclusive", 1, false,
         "The database file %1 is in use by another program and cannot be read now. The program will be closed"},
        {"held for writing", "begin immediate; update def set value_ = value_", 0, true, nullptr},
    };
    const int savedTimeout = BusyTimeoutMs();
    SetBusyTimeoutMs(200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
        {
            // A second user, so that the login dialog asks; the directories
            // hint has been shown before.
            Database db;
            db.open(folder.dbPath());
            db.exec(QStringLiteral("insert into users (login, pass, disk_ident, user_ident) "
                                   "select 'clerk', '', disk_ident, user_ident from users"));
            db.exec(QStringLiteral("insert into def (name, value_) values ('hb_update', '0')"));
        }
        MessageRecorder messages(mrNo);
        sqlite3* other = nullptr;
        bool locked = false;
        quint64 waitsBefore = 0;
        int listed = -1;
        ProgramRun run;
        run.modal = [&](QDialog& d) {
            auto* dialog = dynamic_cast<TFrmSelectUser*>(&d);
            if (!dialog)
                return int(mrNo);
            sqlite3_open(folder.dbPath().toUtf8().constData(), &other);
            locked = sqlite3_exec(other, c.lock, nullptr, nullptr, nullptr) == SQLITE_OK;
            waitsBefore = LockWaitsRunOut();
            dialog->Login->setCurrentItem(dialog->Login->findItems(QStringLiteral("1"), Qt::MatchExactly).value(0));
            return TFrmSelectUser::SelectResult;
        };
        run.waitForLists = true;
        quint64 waitsAtReady = 0;
        run.onReady = [&] {
            listed = FrmMain->States[Auto].rows.count();
            waitsAtReady = LockWaitsRunOut() - waitsBefore;
            FrmMain->close();
        };
        run.safetyExitMs = kPatienceMs;
        const ProgramRunResult result = RunProgram(run);
        const quint64 waits = LockWaitsRunOut() - waitsBefore;
        sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_TRUE(locked);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.ready, c.runsOn);
        if (c.runsOn) {
            EXPECT_GT(listed, 0);
            EXPECT_EQ(waitsAtReady, 0u);   // the close's writes wait once, below
        }
        EXPECT_EQ(waits, 1u);
        EXPECT_EQ(messages.texts(),
                  c.told ? QStringList{QString::fromLatin1(c.told).arg(folder.dbPath())} : QStringList())
            << messages.texts().join(QStringLiteral("\n--\n")).toStdString();
    }
    SetBusyTimeoutMs(savedTimeout);
}

// Another program takes the whole file while the directories hint is up,
// just before the start reads the user's rights, and lets it go once the
// start has told the lock. The start tells it as at the open, after one
// wait, and ends; nothing is asked on the way out (the offer to send the
// ads came over the refused start, with its answers disabled).
TEST(DatabaseLockRoad, ALockMetByTheRightsCheckEndsTheStartAsAtTheOpenWithoutAnOffer)
{
    const int savedTimeout = BusyTimeoutMs();
    SetBusyTimeoutMs(200);
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    const QString hint = QStringLiteral("After program loading, update directories. It can be made through the menu "
                                        "Service-> Updating of directories");
    sqlite3* other = nullptr;
    sqlite3_open(folder.dbPath().toUtf8().constData(), &other);
    // The directories hint not shown yet on this file (the demo database's
    // filled dictionaries come with the hint recorded as shown).
    sqlite3_exec(other, "delete from def where name = 'hb_update'", nullptr, nullptr, nullptr);
    bool locked = false;
    quint64 waitsBefore = 0;
    QStringList told;
    const MessageHandler previous = SetMessageHandler([&](const MessageRecord& m) {
        told << m.text;
        if (m.text == hint) {
            locked = sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr) == SQLITE_OK;
            waitsBefore = LockWaitsRunOut();
        } else {
            sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
        }
        return int(mrOk);
    });
    QStringList shown;
    ProgramRun run;
    run.modal = [&](QDialog& d) {
        shown << d.objectName();
        return int(TfrmUpdate::Cancel);
    };
    run.onReady = [] { FrmMain->close(); };
    run.safetyExitMs = kPatienceMs;
    const ProgramRunResult result = RunProgram(run);
    const quint64 waits = LockWaitsRunOut() - waitsBefore;
    SetMessageHandler(previous);
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    SetBusyTimeoutMs(savedTimeout);

    EXPECT_TRUE(locked);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(result.ready);
    EXPECT_EQ(waits, 1u);
    EXPECT_EQ(told, QStringList({hint, QStringLiteral("The database file %1 is in use by another program and cannot be "
                                                      "read now. The program will be closed")
                                           .arg(folder.dbPath())}));
    EXPECT_EQ(shown, QStringList());
}

// The program's connection lets go of another program's lock at its first
// statement after a wait for that lock has run out.
struct LetGoAfterTheWait {
    sqlite3* other = nullptr;
    quint64 waitsBefore = 0;
    bool done = false;

    static int Statement(unsigned, void* self, void*, void*)
    {
        auto* g = static_cast<LetGoAfterTheWait*>(self);
        if (!g->done && LockWaitsRunOut() > g->waitsBefore) {
            sqlite3_exec(g->other, "rollback", nullptr, nullptr, nullptr);
            g->done = true;
        }
        return 0;
    }
};

// Another program takes the whole file as the start comes to read the ad
// lists (right after the editors' dictionaries), so that the list on screen
// and every list read in the background meet its lock. However many lists
// meet it, the start waits for it once and says that the file is in use,
// once: held on, the start ends as at the open; let go once the wait has
// run out, the program runs on and says that lists could not be loaded.
TEST(DatabaseLockRoad, ALockMetByTheListsAtTheStartIsWaitedForOnceAndToldAsTheFileInUse)
{
    struct Case {
        const char* name;
        bool letGo;
        int exitCode;
        const char* told;   // %1: the file
    };
    const Case cases[] = {
        {"held on", false, 1,
         "The database file %1 is in use by another program and cannot be read now. The program will be closed"},
        {"let go after the wait", true, 0,
         "The list could not be loaded.\n\nThe database file %1 is in use by another program."},
    };
    const int savedTimeout = BusyTimeoutMs();
    SetBusyTimeoutMs(200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
        {
            // The directories hint has been shown before.
            Database db;
            db.open(folder.dbPath());
            db.exec(QStringLiteral("insert into def (name, value_) values ('hb_update', '0')"));
        }
        MessageRecorder messages(mrOk);
        LetGoAfterTheWait letGo;
        sqlite3_open(folder.dbPath().toUtf8().constData(), &letGo.other);
        bool locked = false;
        const MainWindowHooks savedHooks = MainHooks();
        MainHooks().loadDictionaries = [&](TFrmMain&) {
            LoadDictionaries();
            letGo.waitsBefore = LockWaitsRunOut();
            locked = sqlite3_exec(letGo.other, "begin exclusive", nullptr, nullptr, nullptr) == SQLITE_OK;
            if (c.letGo)
                sqlite3_trace_v2(TDtModMain::Instance().DB1.handle(), SQLITE_TRACE_STMT, &LetGoAfterTheWait::Statement,
                                 &letGo);
        };
        ProgramRun run;
        run.waitForLists = true;
        run.onReady = [] { FrmMain->close(); };
        run.safetyExitMs = kPatienceMs;
        const ProgramRunResult result = RunProgram(run);
        MainHooks() = savedHooks;
        if (sqlite3* db = TDtModMain::Instance().DB1.handle())
            sqlite3_trace_v2(db, 0, nullptr, nullptr);
        const quint64 waits = LockWaitsRunOut() - letGo.waitsBefore;
        sqlite3_exec(letGo.other, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(letGo.other);

        EXPECT_TRUE(locked);
        EXPECT_EQ(letGo.done, c.letGo);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.ready, c.letGo);
        EXPECT_EQ(waits, 1u);
        EXPECT_EQ(messages.texts(), QStringList{QString::fromLatin1(c.told).arg(folder.dbPath())})
            << messages.texts().join(QStringLiteral("\n--\n")).toStdString();
    }
    SetBusyTimeoutMs(savedTimeout);
}

// The first start of a database that has no user yet, while another
// program holds the file for writing: the file can be read all the while,
// but the first user cannot be written, and the start says so and ends.
TEST(DatabaseLockRoad, AFirstUserKeptOutByALockIsToldAsNotWrittenAndTheStartEnds)
{
    const int savedTimeout = BusyTimeoutMs();
    SetBusyTimeoutMs(200);
    TempProgramFolder folder(QStringLiteral(KT_STARTER_DB));
    ASSERT_EQ(SecondConnection(folder.dbPath()).count(QStringLiteral("select id from users")), 0);
    sqlite3* other = nullptr;
    sqlite3_open(folder.dbPath().toUtf8().constData(), &other);
    const bool locked = sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr) == SQLITE_OK;
    MessageRecorder messages(mrOk);
    ProgramRun run;
    run.onReady = [] { FrmMain->close(); };
    run.safetyExitMs = kPatienceMs;
    const ProgramRunResult result = RunProgram(run);
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    SetBusyTimeoutMs(savedTimeout);

    EXPECT_TRUE(locked);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(result.ready);
    const QString inUse = QStringLiteral("The database file %1 is in use by another program, which is writing to it: ")
                              .arg(folder.dbPath());
    EXPECT_EQ(messages.texts(),
              QStringList({inUse + QStringLiteral("changes cannot be saved while it holds the file."),
                           inUse + QStringLiteral("the first user cannot be written while it holds the file. The "
                                                  "program will be closed")}));
    EXPECT_EQ(SecondConnection(folder.dbPath()).count(QStringLiteral("select id from users")), 0);
}

} // namespace
} // namespace kt::test
