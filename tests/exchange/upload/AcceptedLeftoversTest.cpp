// The files of records a run left unfinished beside the database (written to
// a file of their own, the program ended before the rename): a whole one's
// records are taken before anything is sent, a cut one is removed and told,
// and a file another copy is writing under the records' lock is never taken.

#include "exchange/upload/AcceptedAds.h"
#include "exchange/upload/UploadWorker.h"
#include "platform/FileSystemLock.h"
#include "tests/exchange/upload/UploadFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace kt {
namespace {

using test::kDemoProgramId;
using test::RunToEnd;

class LogRecorder : public UploadUi {
public:
    void appendLog(const QString& line) override { log << line; }
    void refused(const QString& why) override { refusal = why; }
    QStringList log;
    QString refusal;
};

class AcceptedLeftoversTest : public test::UploadSiteFixture {
protected:
    void SetUp() override
    {
        UploadSiteFixture::SetUp();
        service.setNextNumber(700000);
    }
    QString Kept() const { return AcceptedAdsFile(folder.dbPath()).path(); }
    // The record an upload keeps of the car ad id, as its row stands.
    AcceptedAd SentRecord(qint64 id, const QString& siteNumber)
    {
        AcceptedAd ad;
        ad.section = 0;
        ad.id = id;
        ad.user = kDemoProgramId;
        ad.siteNumber = siteNumber;
        Query row(db);
        row.open(QStringLiteral("select hash, local_param, local_value, saled, datein from autobase where id = ?"),
                 {id});
        ad.hash = row.value(0, 0);
        ad.sent = {row.value(0, 1), row.value(0, 2), row.value(0, 3), row.value(0, 4)};
        return ad;
    }
    // The records file as the program writes it with ad, left under the
    // name of its making (another process's), its last cut bytes gone.
    QString LeaveUnfinished(const AcceptedAd& ad, qsizetype cut = 0)
    {
        QString error;
        EXPECT_TRUE(AcceptedAdsFile(folder.dbPath()).add(ad, &error)) << error.toStdString();
        const QString leftover = Kept() + QStringLiteral(".new-4194305-0");
        EXPECT_TRUE(QFile::rename(Kept(), leftover));
        if (cut > 0) {
            EXPECT_TRUE(QFile::resize(leftover, QFileInfo(leftover).size() - cut));
        }
        return leftover;
    }
    QStringList Row(qint64 id)
    {
        test::SecondConnection check(folder.dbPath());
        return check.rows(QStringLiteral("select local_value, id_trv from autobase where id = %1").arg(id)).at(0);
    }
    // The files beside the database whose names begin as the records', but the lock.
    QStringList RecordFiles() const
    {
        const QFileInfo kept(Kept());
        QStringList files = kept.absoluteDir().entryList({kept.fileName() + QLatin1Char('*')}, QDir::Files);
        files.removeAll(kept.fileName() + QStringLiteral(".lock"));
        return files;
    }
};

// The program ended between the sync of a records file and its rename: the
// next upload takes the record, writes the site's number into the ad, and
// never posts it as new again; the file is gone.
TEST_F(AcceptedLeftoversTest, AWholeFileLeftUnfinishedIsTakenAndItsAdIsNotPostedAgain)
{
    const qint64 id = AddAd(0);
    LeaveUnfinished(SentRecord(id, QStringLiteral("912345")));
    LogRecorder ui;
    UploadWorker worker(MakeUploadJob(folder.dbPath(), false), &ui);
    RunToEnd(worker);
    EXPECT_TRUE(ui.refusal.isEmpty()) << ui.refusal.toStdString();
    EXPECT_TRUE(site.requests().empty());
    EXPECT_EQ(Row(id), QStringList({"2", "912345"}));
    EXPECT_TRUE(RecordFiles().isEmpty()) << RecordFiles().join(' ').toStdString();
}

// A file cut short (the program ended while writing it) is removed and told
// in the upload's log, naming it; what it held cannot be taken, so its ad
// goes as it stands.
TEST_F(AcceptedLeftoversTest, AFileCutShortIsRemovedAndTold)
{
    const qint64 id = AddAd(0);
    const QString leftover = LeaveUnfinished(SentRecord(id, QStringLiteral("912345")), 5);
    LogRecorder ui;
    UploadWorker worker(MakeUploadJob(folder.dbPath(), false), &ui);
    RunToEnd(worker);
    const QStringList told = ui.log.filter(QStringLiteral("cut short"));
    ASSERT_EQ(told.size(), 1) << ui.log.join('\n').toStdString();
    EXPECT_TRUE(told[0].contains(QDir::toNativeSeparators(leftover))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("Check"))) << told[0].toStdString();
    EXPECT_EQ(site.requests().size(), 1u);
    EXPECT_EQ(Row(id).at(0), QStringLiteral("2"));
    EXPECT_TRUE(RecordFiles().isEmpty()) << RecordFiles().join(' ').toStdString();
}

// A run ended between the sync of a records file and its rename, and the
// database was renamed in its folder since: the upload by the new name
// takes the file left under the old one, writes its number into the ad and
// never posts it as new again; nothing of the old name's is left.
TEST_F(AcceptedLeftoversTest, AFileLeftUnfinishedUnderTheDatabasesOldNameIsTakenAfterARename)
{
    const qint64 id = AddAd(0);
    LeaveUnfinished(SentRecord(id, QStringLiteral("912345")));
    db.close();
    const QString renamed = QFileInfo(folder.dbPath()).absolutePath() + QStringLiteral("/renamed.kdb");
    ASSERT_TRUE(QFile::rename(folder.dbPath(), renamed));
    LogRecorder ui;
    UploadWorker worker(MakeUploadJob(renamed, false), &ui);
    RunToEnd(worker);
    EXPECT_TRUE(ui.refusal.isEmpty()) << ui.refusal.toStdString();
    EXPECT_TRUE(site.requests().empty());
    EXPECT_EQ(test::SecondConnection(renamed)
                  .rows(QStringLiteral("select local_value, id_trv from autobase where id = %1").arg(id))
                  .at(0),
              QStringList({"2", "912345"}));
    EXPECT_TRUE(RecordFiles().isEmpty()) << RecordFiles().join(' ').toStdString();
    const QStringList besideNew =
        QFileInfo(renamed).absoluteDir().entryList({QStringLiteral("renamed.kdb-*")}, QDir::Files);
    EXPECT_TRUE(besideNew.filter(QStringLiteral("-accepted.new")).isEmpty()) << besideNew.join(' ').toStdString();
}

// While another copy holds the records' lock, a file in the making is its
// own: nothing is taken or removed.
TEST_F(AcceptedLeftoversTest, AFileWrittenUnderAnotherCopysLockIsLeftAlone)
{
    const qint64 id = AddAd(0);
    const QString leftover = LeaveUnfinished(SentRecord(id, QStringLiteral("912345")));
    const FileSystemLock other(Kept() + QStringLiteral(".lock"), FileSystemLock::On::File);
    ASSERT_TRUE(other.held());
    AcceptedAdsFile file(folder.dbPath());
    file.setLockWait([] { return true; }, nullptr);
    QString told, error;
    EXPECT_FALSE(file.takeLeftovers(&told, &error));
    EXPECT_TRUE(error.contains(QStringLiteral(".lock"))) << error.toStdString();
    EXPECT_TRUE(QFile::exists(leftover));
    EXPECT_FALSE(QFile::exists(Kept()));
}

} // namespace
} // namespace kt
