// Another program reads the database file from before the program starts
// (rollback journal, where a read keeps every commit out). A start that has
// nothing to change in the file writes nothing, and so waits for nothing;
// one that has (an upload left a site's number beside the file) waits for
// the lock once, not once for the number and again for its other writes,
// and runs on, a notice naming the file while it waits.
#include "core/db/Database.h"
#include "exchange/upload/AcceptedAds.h"
#include "mainwin/commands/SendPrompts.h"
#include "mainwin/FormMain.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace kt::test {
namespace {

TEST(StartLockWaitRoad, AReaderFromBeforeTheStartIsWaitedForOnlyByAStartThatWritesAndOnce)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    for (const bool numberKept : {false, true}) {
        SCOPED_TRACE(numberKept);
        if (numberKept) {
            AcceptedAd ad;
            ad.section = 0;
            ad.id = 1;
            ad.user = QStringLiteral("DE30000010001a100_EN");
            ad.siteNumber = QStringLiteral("912345");
            QString error;
            ASSERT_TRUE(AcceptedAdsFile(folder.dbPath()).add(ad, &error)) << error.toStdString();
        }
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(folder.dbPath().toUtf8().constData(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "begin; select count(*) from def", nullptr, nullptr, nullptr), SQLITE_OK);
        struct NoticeSpy : QObject {
            QString text;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (e->type() == QEvent::Show && o->objectName() == QLatin1String("StartWaitNotice"))
                    text = static_cast<QLabel*>(o)->text();
                return false;
            }
        } spy;
        qApp->installEventFilter(&spy);
        const quint64 waitsBefore = LockWaitsRunOut();
        quint64 waitsAtReady = 0;
        ProgramRun run;
        run.modal = [](QDialog&) { return int(TfrmUpdate::Cancel); };
        run.onReady = [&] {
            waitsAtReady = LockWaitsRunOut() - waitsBefore;
            FrmMain->close();
        };
        const ProgramRunResult result = RunProgram(run);
        const quint64 waitsAtEnd = LockWaitsRunOut() - waitsBefore;
        sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        qApp->removeEventFilter(&spy);
        EXPECT_TRUE(result.ready);
        // Without a number kept, nothing to write: no wait, nothing told.
        if (!numberKept) {
            EXPECT_EQ(spy.text, QString());
        }
        EXPECT_EQ(waitsAtReady, numberKept ? 1u : 0u);
        // The close's writes, while the reader still holds the file, fail at once.
        EXPECT_EQ(waitsAtEnd, 1u);
    }
}

} // namespace
} // namespace kt::test
