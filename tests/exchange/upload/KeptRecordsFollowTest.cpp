// The site's numbers kept beside the database follow the file they were
// kept for, not the name it had: a file renamed in its folder finds them
// under its old name, and another file that took that name keeps its own.
// A kept number never goes over one the row got since its ad was sent. The
// names the records are kept under are never taken through a symbolic link,
// nor a link there replaced; a leftover this user cannot read is left and
// told as such.

#include "exchange/upload/AcceptedAds.h"
#include "exchange/upload/UploadWorker.h"
#include "tests/exchange/upload/UploadFixture.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kt {
namespace {

using test::kDemoProgramId;
using test::RunToEnd;
using test::TellingUi;

class KeptRecordsFollowTest : public test::UploadSiteFixture {
protected:
    void SetUp() override
    {
        UploadSiteFixture::SetUp();
        service.setNextNumber(700000);
    }
    QString File() const { return QFileInfo(folder.dbPath()).canonicalFilePath(); }
    // The record an upload keeps of the car ad id, as its row stands.
    static AcceptedAd SentRecord(Database& from, qint64 id, const QString& siteNumber)
    {
        AcceptedAd ad;
        ad.section = 0;
        ad.id = id;
        ad.user = kDemoProgramId;
        ad.siteNumber = siteNumber;
        Query row(from);
        row.open(QStringLiteral("select hash, local_param, local_value, saled, datein, id_trv from autobase where id = ?"),
                 {id});
        ad.hash = row.value(0, 0);
        ad.sent = {row.value(0, 1), row.value(0, 2), row.value(0, 3), row.value(0, 4)};
        ad.numberSent = row.value(0, 5);
        return ad;
    }
    static QStringList Row(const QString& dbPath, qint64 id)
    {
        const auto rows = test::SecondConnection(dbPath).rows(
            QStringLiteral("select local_value, id_trv from autobase where id = %1").arg(id));
        return rows.empty() ? QStringList() : rows.front();
    }
};

// A number is kept (the mark was kept out), then the file is renamed in its
// folder, and a new database file takes the old name, keeping a number of
// its own there. The upload by the new name writes the kept number into its
// ad and posts it not at all, only the other ad waiting; the new file under
// the old name keeps its own record, and its ad its own state.
TEST_F(KeptRecordsFollowTest, AFileRenamedInItsFolderFindsItsNumbersUnderItsOldName)
{
    const qint64 kept = AddAd(0), waiting = AddAd(0);
    QString error;
    ASSERT_TRUE(AcceptedAdsFile(folder.dbPath()).add(SentRecord(db, kept, QStringLiteral("700777")), &error))
        << error.toStdString();
    db.close();
    const QString renamed = QFileInfo(File()).absolutePath() + QStringLiteral("/renamed.kdb");
    ASSERT_TRUE(QFile::rename(File(), renamed));
    // Another database file under the old name, a copy of the first (its
    // rows the same), with a number of its own kept for the same ad.
    ASSERT_TRUE(QFile::copy(renamed, folder.dbPath()));
    {
        Database other;
        other.open(folder.dbPath());
        ASSERT_TRUE(AcceptedAdsFile(folder.dbPath()).add(SentRecord(other, kept, QStringLiteral("700555")), &error))
            << error.toStdString();
    }

    TellingUi ui;
    UploadWorker worker(MakeUploadJob(renamed, false), &ui);
    RunToEnd(worker);
    EXPECT_EQ(ui.refusal, QString());
    EXPECT_EQ(PostsById(), (std::map<std::string, int>{{std::to_string(waiting), 1}}));
    EXPECT_EQ(Row(renamed, kept), (QStringList{QStringLiteral("2"), QStringLiteral("700777")}));
    QList<AcceptedAd> records;
    ASSERT_TRUE(AcceptedAdsFile(renamed).read(&records, &error)) << error.toStdString();
    EXPECT_TRUE(records.isEmpty());
    EXPECT_FALSE(QFile::exists(renamed + QStringLiteral("-accepted")));
    // The other file's own record stays beside it, its ad as it was.
    ASSERT_TRUE(AcceptedAdsFile(folder.dbPath()).read(&records, &error)) << error.toStdString();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].siteNumber, QStringLiteral("700555"));
    EXPECT_EQ(Row(folder.dbPath(), kept).value(0), QStringLiteral("0"));
}

// A kept record met on a row: the site's number is written, but never over
// another number the row got since its ad was sent (another copy sent it by
// another path to the file). That record is moved aside and told with both
// numbers.
TEST_F(KeptRecordsFollowTest, AKeptNumberNeverGoesOverANumberTheRowGotSince)
{
    struct Case {
        const char* what;
        QVariant numberAsSent;     // the row's number as the ad went (invalid: not known)
        QVariant numberNow;        // the row's number when the record is met
        QString written;           // what the row holds afterwards
        bool aside;
    } cases[] = {
        {"sent as new, numbered since", QVariant(QString()), QVariant(700999), "700999", true},
        {"not known how sent, another number now", QVariant(), QVariant(700999), "700999", true},
        {"sent as the update of 700999, the site gave another", QVariant(700999), QVariant(700999), "700777", false},
        {"not known how sent, the same number now", QVariant(), QVariant(700777), "700777", false},
        {"sent as new, no number since", QVariant(QString()), QVariant(QString()), "700777", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 id = AddAd(0);
        db.exec(QStringLiteral("update autobase set id_trv = ? where id = ?"), {c.numberAsSent.isValid() ? c.numberAsSent : QVariant(QString()), id});
        AcceptedAd ad = SentRecord(db, id, QStringLiteral("700777"));
        if (!c.numberAsSent.isValid())
            ad.numberSent.reset();
        QString error;
        AcceptedAdsFile file(folder.dbPath());
        ASSERT_TRUE(file.add(ad, &error)) << error.toStdString();
        db.exec(QStringLiteral("update autobase set id_trv = ? where id = ?"), {c.numberNow, id});
        QFile::remove(file.asidePath());

        AcceptedAdsFile::Applied applied;
        EXPECT_TRUE(file.apply(db, &error, &applied)) << error.toStdString();
        EXPECT_EQ(Row(folder.dbPath(), id).value(1), c.written);
        QList<AcceptedAd> left;
        ASSERT_TRUE(file.read(&left, &error)) << error.toStdString();
        EXPECT_TRUE(left.isEmpty());
        if (c.aside) {
            EXPECT_EQ(applied.asideText,
                      QStringLiteral("The site's number 700777 kept beside the database for ad №%1 (%2) was not written "
                                     "into the ad: its row has held the site number 700999 since the ad was sent under "
                                     "700777 (another copy of the program sent it again, by another path to the "
                                     "database file). The ad keeps the number 700999. The site may hold the ad twice, "
                                     "as number 700777 and as number 700999: check both there and remove the one not "
                                     "wanted. The number 700777 is kept in %3.")
                          .arg(id)
                          .arg(AdSectionTitle(0), file.asidePath()));
            EXPECT_TRUE(QFile::exists(file.asidePath()));
        } else {
            EXPECT_EQ(applied.asideText, QString());
            EXPECT_EQ(applied.marked.size(), 1);
        }
    }
}

// A symbolic link that leads nowhere under a name the records or the locks
// are kept under is neither followed (a file made where it leads) nor
// replaced: the upload sends nothing and says what is there.
TEST_F(KeptRecordsFollowTest, ASymbolicLinkUnderTheRecordsNamesIsLeftAndTold)
{
    QTemporaryDir nowhere;
    const QString target = nowhere.filePath(QStringLiteral("gone"));
    const QString records = AcceptedAdsFile(folder.dbPath()).path();
    const struct {
        QString name;
        QString told;
    } cases[] = {
        {records, QStringLiteral("The file %1, which keeps the site's numbers of the ads it accepted, cannot be read: "
                                 "it is a symbolic link, not a regular file (move it out of the folder).")
                      .arg(records)},
        {records + QStringLiteral(".lock"),
         QStringLiteral("The file %1, which keeps the site's numbers of the ads it accepted, cannot be written: its "
                        "lock %1.lock cannot be taken: it is a symbolic link, not a regular file.")
             .arg(records)},
        {File() + QStringLiteral("-upload.lock"),
         QStringLiteral("The upload's lock %1 cannot be taken: it is a symbolic link, not a regular file.")
             .arg(File() + QStringLiteral("-upload.lock"))},
    };
    const qint64 id = AddAd(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QFile::remove(c.name);
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(c.name).constData()), 0);
        TellingUi ui;
        UploadWorker worker(MakeUploadJob(folder.dbPath(), false), &ui);
        RunToEnd(worker);
        EXPECT_TRUE(ui.refusal.startsWith(c.told)) << ui.refusal.toStdString();
        EXPECT_TRUE(site.requests().empty());
        EXPECT_EQ(QFileInfo(c.name).symLinkTarget(), target);
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(Row(folder.dbPath(), id).value(0), QStringLiteral("0"));
        ASSERT_TRUE(QFile::remove(c.name));
    }
}

// A file of records left unfinished by another user's run, which this user
// cannot read, is left where it is and told as unreadable, not as cut short.
// Root only acts as another user: the look runs in a process of its own.
TEST_F(KeptRecordsFollowTest, ALeftoverThisUserCannotReadIsLeftAndToldAsSuch)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can act as another user";
    constexpr uid_t kOther = 47021;
    const qint64 id = AddAd(0);
    QString error;
    AcceptedAdsFile file(folder.dbPath());
    ASSERT_TRUE(file.add(SentRecord(db, id, QStringLiteral("700777")), &error)) << error.toStdString();
    const QString leftover = file.path() + QStringLiteral(".new-4194305-0");
    ASSERT_TRUE(QFile::rename(file.path(), leftover));
    ASSERT_EQ(::chmod(QFile::encodeName(leftover).constData(), 0600), 0);
    // The records' lock, as a group that shares the database has it.
    ASSERT_EQ(::chmod(QFile::encodeName(file.lockPath()).constData(), 0666), 0);
    // The folder is shared: the other user may make and remove files in it.
    const QString shared = QFileInfo(File()).absolutePath();
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    for (QString up = QFileInfo(shared).absolutePath(); up != QStringLiteral("/"); up = QFileInfo(up).absolutePath()) {
        struct stat info {};
        if (::stat(QFile::encodeName(up).constData(), &info) != 0 || (info.st_mode & S_IXOTH) == 0)
            GTEST_SKIP() << "another user cannot pass " << up.toStdString();
    }

    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        if (::setgid(kOther) != 0 || ::setuid(kOther) != 0)
            ::_exit(97);
        QString told, why;
        AcceptedAdsFile(File()).takeLeftovers(&told, &why);
        const QByteArray said = (told + QLatin1Char('\f') + why).toUtf8();
        const bool written = ::write(pipeEnds[1], said.constData(), size_t(said.size())) == ssize_t(said.size());
        ::_exit(written ? 0 : 98);
    }
    ::close(pipeEnds[1]);
    QByteArray said;
    char chunk[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
        said.append(chunk, n);
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const QStringList parts = QString::fromUtf8(said).split(QLatin1Char('\f'));
    const QString told = parts.value(0);
    EXPECT_TRUE(told.startsWith(QStringLiteral("The file %1, left unfinished beside the database by a run of the "
                                               "program that ended while writing it, cannot be read by this user: "
                                               "Permission denied. It was left as it is.")
                                    .arg(leftover)))
        << told.toStdString() << " | " << parts.value(1).toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("cut short"))) << told.toStdString();
    EXPECT_TRUE(QFileInfo::exists(leftover));
    EXPECT_EQ(Row(folder.dbPath(), id).value(0), QStringLiteral("0"));
}

} // namespace
} // namespace kt
