// A save while another program holds the database file: the whole program
// in this process, on a copy of the demo database, the car editor open on
// the demo's first car. Another connection takes the file, either whole (it
// is writing its changes out: nobody may read) or for writing (readers may
// go on); then the user saves. The user waits for the lock once, is told
// that the file is in use by another program, by its name, and never that
// a right is missing; the ad stays as it was.

#include "core/db/Database.h"
#include "editors/forms/FrmAuto.h"
#include "mainwin/FormMain.h"
#include "sections/SectionRegistry.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QLineEdit>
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

} // namespace
} // namespace kt::test
