// The site's numbers kept beside the database, met by the running program:
// an ad whose number waits there (the upload was stopped while another
// program held the file), then deleted by the user, is counted as waiting by
// the offer to send at the close, having its number written first, so that
// its deletion goes; "Move data", which writes the kept numbers first, says
// what it waits for while another copy holds the records' lock.

#include "core/db/Database.h"
#include "core/login/Login.h"
#include "exchange/upload/AcceptedAds.h"
#include "mainwin/commands/SendPrompts.h"
#include "mainwin/FormMain.h"
#include "platform/FileSystemLock.h"
#include "sections/SectionRegistry.h"
#include "store/RowState.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QThread>

#include <QDialog>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

// Another copy holds the records' lock as "Move data" starts: a notice over
// the main window names the lock file while the move waits, and the move
// goes on once the lock is let go.
TEST(KeptAcceptanceRoad, MoveDataSaysWhatItWaitsForWhileAnotherCopyHoldsTheRecords)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    const QString lockPath = AcceptedAdsFile(folder.dbPath()).path() + QStringLiteral(".lock");
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    struct NoticeSpy : QObject {
        std::atomic<bool> seen{false};
        QString text;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Show && o->objectName() == QLatin1String("MoveWaitNotice")) {
                text = static_cast<QLabel*>(o)->text();
                seen = true;
            }
            return false;
        }
    } spy;
    MessageRecorder messages;
    ProgramRun run;
    run.waitForLists = true;
    run.onReady = [&] {
        // A number kept for an ad no longer there: the move takes it away,
        // under the records' lock.
        AcceptedAd gone;
        gone.section = Auto;
        gone.id = 987654;
        gone.user = GetProgramId();
        gone.siteNumber = QStringLiteral("912345");
        QString error;
        EXPECT_TRUE(AcceptedAdsFile(folder.dbPath()).add(gone, &error)) << error.toStdString();
        // The other copy lets the lock go once the notice is shown.
        std::thread other([&] {
            const FileSystemLock lock(lockPath, FileSystemLock::On::File);
            held = lock.held();
            while (!spy.seen && !release)
                QThread::msleep(5);
        });
        while (!held)
            QThread::msleep(5);
        qApp->installEventFilter(&spy);
        ShowSection(0, Auto);
        ShowSection(0, Constr);
        messages.setAnswer(mrYes);
        FrmMain->TransferDataBtn->click();
        messages.setAnswer(mrNo);
        release = true;   // the other copy ends whatever came
        other.join();
        qApp->removeEventFilter(&spy);
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_TRUE(result.ready);
    EXPECT_TRUE(spy.text.contains(QDir::toNativeSeparators(lockPath))) << spy.text.toStdString();
    EXPECT_TRUE(messages.texts().filter(QStringLiteral("is not moved")).isEmpty()) << messages.texts().join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(AcceptedAdsFile(folder.dbPath()).path()));
}

} // namespace
} // namespace kt::test
