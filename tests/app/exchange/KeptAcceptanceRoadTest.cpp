// The site's numbers kept beside the database, met by the running program:
// an ad whose number waits there (the upload was stopped while another
// program held the file), then deleted by the user, is counted as waiting by
// the offer to send at the close, having its number written first, so that
// its deletion goes; "Move data", which writes the kept numbers first, says
// what it waits for while another copy holds the records' lock. A list's
// load writes the kept numbers first, so that it lists the ads as sent with
// their numbers, in every section; and the Delete of such an ad in the list
// is written over its mark, so that the file, the upload window's count and
// the site see a deletion waiting to be sent; every other write of the
// store over such an ad (an edit, Sold, Unsold, a version restored) leaves
// the row as an immediate mark would have.

#include "core/db/Database.h"
#include "core/login/Login.h"
#include "core/text/Translate.h"
#include "exchange/upload/AcceptedAds.h"
#include "exchange/uploadwin/FrmPump.h"
#include "mainwin/dialogs/FormMes.h"
#include "mainwin/lists/ListEngine.h"
#include "sections/SiteAddress.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/UploadService.h"
#include "mainwin/commands/SendPrompts.h"
#include "mainwin/FormMain.h"
#include "platform/FileSystemLock.h"
#include "sections/SectionRegistry.h"
#include "core/db/DataModule.h"
#include "store/AdStore.h"
#include "store/RowState.h"
#include "tests/store/ImmediateMark.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/ProgramSite.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <QDialog>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kt::test {
namespace {

constexpr qint64 kAd = 9001;

// The site accepted ad id of the section as number siteNumber, and its mark
// was kept out: the acceptance waits beside the database, with the row's
// state as it was sent.
void KeepAcceptance(const QString& dbPath, int section, qint64 id, const QString& siteNumber)
{
    Database db;
    db.open(dbPath);
    AcceptedAd ad;
    ad.section = section;
    ad.id = id;
    ad.user = GetProgramId();
    ad.siteNumber = siteNumber;
    Query row(db);
    row.open(QStringLiteral("select hash, local_param, local_value, saled, datein from %1 where id = ?")
                 .arg(ToQString(BaseTables[section])),
             {id});
    ad.hash = row.value(0, 0);
    ad.sent = {row.value(0, 1), row.value(0, 2), row.value(0, 3), row.value(0, 4)};
    QString error;
    EXPECT_TRUE(AcceptedAdsFile(dbPath).add(ad, &error)) << error.toStdString();
}

// A new ad of the section, never sent, of the running program's ID.
void AddNewAd(const QString& dbPath, int section, qint64 id)
{
    Database db;
    db.open(dbPath);
    const QString table = ToQString(BaseTables[section]);
    db.exec(QStringLiteral("insert into %1 (id, id_user, local_param, local_value, saled, hash, datein) "
                           "values (?, ?, 'add', '0', '0', ?, '45292,5')")
                .arg(table),
            {id, GetProgramId(), NewAdHash()});
    // The tyre sections share one table, told apart by the type.
    if (section == Tyre || section == Wheel || section == TyreWheel)
        db.exec(QStringLiteral("update %1 set id_s_typetyre = ? where id = ?").arg(table),
                {section == Tyre ? 1 : section == Wheel ? 2 : 3, id});
}

// The list's row of the ad; empty when the list does not hold it.
QStringList ListedRow(int section, qint64 id)
{
    const SectionState& state = FrmMain->States[section];
    const int row = state.rows.findRow(IdCols[section], QString::number(id));
    return row < 0 ? QStringList() : state.rows.row(row);
}

// Every ad of the file marked as sent, so that nothing of the demo waits.
void MarkEveryAdSent(const QString& dbPath)
{
    Database db;
    db.open(dbPath);
    for (const std::string_view table : BaseTables)
        db.exec(QStringLiteral("update %1 set local_value = 2").arg(ToQString(table)));
}

TEST(KeptAcceptanceRoad, TheCloseOffersToSendTheDeletionOfAnAdWhoseNumberWaitsBesideTheDatabase)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MarkEveryAdSent(folder.dbPath());   // only the ad below may wait to be sent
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

// A list's load lists an ad whose number waits beside the database as sent,
// with its number, in each of the fourteen sections.
TEST(KeptAcceptanceRoad, AListLoadShowsAnAdWhoseNumberWaitsAsSentWithItsNumber)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    std::vector<QStringList> listed(kSectionCount);
    ProgramRun run;
    run.waitForLists = true;
    run.onReady = [&] {
        for (int s = 0; s < kSectionCount; ++s) {
            AddNewAd(folder.dbPath(), s, kAd + s);
            KeepAcceptance(folder.dbPath(), s, kAd + s, QString::number(912300 + s));
        }
        for (int s = 0; s < kSectionCount; ++s) {
            FrmMain->Lists->LoadSection(s);
            listed[size_t(s)] = ListedRow(s, kAd + s);
        }
        FrmMain->close();
    };
    ASSERT_TRUE(RunProgram(run).ready);
    SecondConnection db(folder.dbPath());
    for (int s = 0; s < kSectionCount; ++s) {
        SCOPED_TRACE(SectionNames[s].data());
        const QStringList& row = listed[size_t(s)];
        ASSERT_FALSE(row.isEmpty());
        EXPECT_EQ(row[LocalValueCols[s]], QStringLiteral("2"));
        EXPECT_EQ(row[SiteNumberCols[s]], QString::number(912300 + s));
        EXPECT_EQ(SyncStateText(row[LocalValueCols[s]], row[SiteNumberCols[s]]), Tr("sent on a server"));
        EXPECT_EQ(db.rows(QStringLiteral("select local_param, local_value, id_trv from %1 where id = %2")
                              .arg(ToQString(BaseTables[s]))
                              .arg(kAd + s)),
                  (std::vector<QStringList>{{"add", "2", QString::number(912300 + s)}}));
    }
    EXPECT_FALSE(QFile::exists(AcceptedAdsFile(folder.dbPath()).path()));
}

// While another program reads the file, the number cannot be written: a
// list's load lists the ad as it reads, waiting to be sent, at once and
// without a word; once the reader lets go, the next load lists it as sent.
TEST(KeptAcceptanceRoad, WhileAnotherProgramReadsTheFileAListLoadShowsTheAdWaitingThenSentOnceItLetsGo)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    HeldReader reader(folder.dbPath());
    MessageRecorder messages(mrNo);
    QStringList whileRead, afterwards;
    ProgramRun run;
    run.waitForLists = true;
    run.onReady = [&] {
        AddNewAd(folder.dbPath(), Auto, kAd);
        KeepAcceptance(folder.dbPath(), Auto, kAd, QStringLiteral("912345"));
        reader.hold();
        FrmMain->Lists->LoadSection(Auto);
        whileRead = ListedRow(Auto, kAd);
        reader.letGo();
        FrmMain->Lists->LoadSection(Auto);
        afterwards = ListedRow(Auto, kAd);
        FrmMain->close();
    };
    ASSERT_TRUE(RunProgram(run).ready);
    ASSERT_FALSE(whileRead.isEmpty());
    EXPECT_EQ(SyncStateText(whileRead[LocalValueCols[Auto]], whileRead[SiteNumberCols[Auto]]), Tr("not sent on a server"));
    ASSERT_FALSE(afterwards.isEmpty());
    EXPECT_EQ(afterwards[SiteNumberCols[Auto]], QStringLiteral("912345"));
    EXPECT_EQ(SyncStateText(afterwards[LocalValueCols[Auto]], afterwards[SiteNumberCols[Auto]]), Tr("sent on a server"));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
}

// The road: the list shows a new ad; the site accepts it, but its
// mark is kept out (another program read the file) and waits beside the
// database; the reader lets go and the user deletes the ad in the list. The
// file holds a deletion waiting to be sent, the upload window counts it, and
// the upload sends the deletion to the site.
TEST(KeptAcceptanceRoad, AnAdWhoseNumberWaitsDeletedInTheListGoesToTheSiteAsADeletion)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MarkEveryAdSent(folder.dbPath());   // only the ad below may wait to be sent
    ProgramSite site;
    ASSERT_TRUE(site.running());
    MessageRecorder messages(mrNo);

    QStringList listedBefore;
    bool listedAfter = true;
    std::vector<QStringList> afterDelete;
    QString toSend, sent;
    ProgramRun run;
    run.modal = [&](QDialog& d) {
        if (qobject_cast<TFrmMes*>(&d))
            return int(TFrmMes::Yes);
        if (&d != Form1)
            return int(mrNo);
        Form1->show();
        EXPECT_TRUE(QTest::qWaitFor([] { return Form1->CountsDone() > 0; }, 20000));
        toSend = Form1->FileCountLabel->text();
        Form1->BPumpWork->click();
        EXPECT_TRUE(QTest::qWaitFor([] { return !Form1->UploadRunning(); }, 60000));
        sent = Form1->FileCountLabel->text();
        Form1->close();
        return 0;
    };
    run.waitForLists = true;
    run.onReady = [&] {
        AddNewAd(folder.dbPath(), Auto, kAd);
        ShowSection(0, Auto);
        FrmMain->Lists->LoadSection(Auto);
        listedBefore = ListedRow(Auto, kAd);
        KeepAcceptance(folder.dbPath(), Auto, kAd, QStringLiteral("912345"));
        FrmMain->Lists->setCurrentRow(Auto, FrmMain->States[Auto].rows.findRow(IdCols[Auto], QString::number(kAd)));
        FrmMain->DeleteNoticeBtn->click();
        listedAfter = !ListedRow(Auto, kAd).isEmpty();
        afterDelete = SecondConnection(folder.dbPath())
                          .rows(QStringLiteral("select local_param, local_value, id_trv from autobase where id = %1").arg(kAd));
        FrmMain->towwwBtn->click();
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_TRUE(result.ready);
    ASSERT_FALSE(listedBefore.isEmpty());
    EXPECT_EQ(listedBefore[LocalValueCols[Auto]], QStringLiteral("0"));
    EXPECT_FALSE(listedAfter);
    EXPECT_EQ(afterDelete, (std::vector<QStringList>{{"del", "0", "912345"}}));
    EXPECT_EQ(toSend, QStringLiteral("0  from  1"));
    EXPECT_EQ(sent, QStringLiteral("1  from  1"));
    QStringList acts;
    for (const fakesite::RecordedRequest& r : site->requests())
        if (r.path == fakesite::kUploadPath)
            acts << QString::fromStdString(fakesite::UploadService::field(r.body, "ID") + " "
                                           + fakesite::UploadService::field(r.body, "ACT"));
    EXPECT_EQ(acts, QStringList({QStringLiteral("%1 del").arg(kAd)})) << messages.texts().join('\n').toStdString();
    EXPECT_TRUE(messages.texts().filter(QStringLiteral("not deleted")).isEmpty()) << messages.texts().join('\n').toStdString();
}

// The store's writes of an ad whose number waits beside the database (the
// list loaded before the site accepted it) leave its row, in the file and
// in the list, as they leave a twin ad whose mark was written at once.
TEST(KeptAcceptanceRoad, AStoreWriteOverAnAdWhoseNumberWaitsLeavesWhatAnImmediateMarkWould)
{
    const struct {
        const char* name;
        bool sold;   // the ad is sold before it is sent
        std::function<bool(qint64 id)> write;
    } cases[] = {
        {"edit", false,
         [](qint64 id) { return AdStore::Program().UpdateAd(Auto, id, {{QStringLiteral("note"), QStringLiteral("changed")}}, false); }},
        {"sold", false, [](qint64 id) { return AdStore::Program().MarkAdSold(Auto, id); }},
        {"unsold", true, [](qint64 id) { return AdStore::Program().MarkAdUnsold(Auto, id); }},
        {"delete", false, [](qint64 id) { return AdStore::Program().DeleteAd(Auto, id); }},
        {"restore", false,
         [](qint64 id) {
             const QString version = SecondConnection(TDtModMain::Instance().DB1.path())
                                         .scalar(QStringLiteral("select max(id) from autobase_res where par_id = %1").arg(id));
             return AdStore::Program().RestoreAdVersion(Auto, version.toLongLong());
         }},
    };
    const qint64 kept = kAd;          // its number waits beside the database
    const qint64 marked = kAd + 1;    // its twin, marked at once
    const auto columns = [](qint64 id) {
        return QStringLiteral("select local_param, local_value, id_trv, saled from autobase where id = %1").arg(id);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
        MessageRecorder messages(mrNo);
        bool keptWritten = false, markedWritten = false;
        QStringList keptListed, markedListed;
        ProgramRun run;
        run.modal = [](QDialog& d) { return qobject_cast<TFrmMes*>(&d) ? int(TFrmMes::Yes) : int(mrNo); };
        run.waitForLists = true;
        run.onReady = [&] {
            {
                Database db;
                db.open(folder.dbPath());
                for (const qint64 id : {kept, marked}) {
                    AddNewAd(folder.dbPath(), Auto, id);
                    if (c.sold)
                        db.exec(QStringLiteral("update autobase set saled = '1' where id = ?"), {id});
                    // An older version of the ad, for the restore.
                    db.exec(QStringLiteral("insert into autobase_res (par_id, pr, note, datein, local_param, local_value, "
                                           "saled, id_user, hash) select id, 'edit', 'older', '45000', local_param, "
                                           "local_value, saled, id_user, hash from autobase where id = ?"),
                            {id});
                }
                MarkAdSent(db, Auto, marked, QStringLiteral("912345"));
            }
            FrmMain->Lists->LoadSection(Auto);
            KeepAcceptance(folder.dbPath(), Auto, kept, QStringLiteral("912345"));
            keptWritten = c.write(kept);
            markedWritten = c.write(marked);
            keptListed = ListedRow(Auto, kept);
            markedListed = ListedRow(Auto, marked);
            FrmMain->close();
        };
        ASSERT_TRUE(RunProgram(run).ready);
        EXPECT_TRUE(keptWritten);
        EXPECT_TRUE(markedWritten);
        SecondConnection db(folder.dbPath());
        EXPECT_EQ(db.rows(columns(kept)), db.rows(columns(marked)));
        EXPECT_FALSE(QFile::exists(AcceptedAdsFile(folder.dbPath()).path()));
        EXPECT_EQ(keptListed.isEmpty(), markedListed.isEmpty());
        if (!keptListed.isEmpty() && !markedListed.isEmpty()) {
            for (const int column : {LocalValueCols[Auto], SiteNumberCols[Auto], SaledCols[Auto]})
                EXPECT_EQ(keptListed[column], markedListed[column]) << column;
        }
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    }
}

} // namespace
} // namespace kt::test
