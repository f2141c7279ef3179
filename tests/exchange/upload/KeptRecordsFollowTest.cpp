// The site's numbers kept beside the database follow the file they were
// kept for, not the name it had: a file renamed in its folder finds them
// under its old name; of two copies of a database in one folder neither
// takes a number kept for the other, nor posts its ad again, until one of
// them has left the folder. A kept number never goes over one the row got since its ad was sent. The
// names the records are kept under are never taken through a symbolic link,
// nor a link there replaced; a leftover this user cannot read is left and
// told as such.

#include "core/db/Database.h"
#include "exchange/upload/AcceptedAds.h"
#include "exchange/upload/UploadJob.h"
#include "exchange/upload/UploadWorker.h"
#include "tests/exchange/upload/UploadFixture.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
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

// The words of a number kept for one of two copies of a database in one
// folder, told by the copy that holds its ad without it.
QString CopiesWords(qint64 id, const QString& records, const QString& other, const QString& self)
{
    return QStringLiteral("The site accepted ad №%1 (%2) as number 700777, kept in %3. Two database files in this "
                          "folder may be copies holding that ad: %4 and this one, %5, which holds it without that "
                          "number. Which of the two you go on with cannot be told, so the ad is sent from neither: "
                          "move the one you do not go on with into another folder, and the one left takes the number "
                          "at its next start or upload.")
        .arg(id)
        .arg(AdSectionTitle(0), records, other, self);
}

// The words of a number left for a database no longer in the folder.
QString LeftWords(qint64 id, const QString& records, const QString& name, const QString& self, const QString& holds)
{
    return QStringLiteral("The site accepted ad №%1 (%2) as number 700777, kept in %3 for a database file that was "
                          "named %4 in this folder and is no longer there; this database file, %5, %6. The number is "
                          "left in %3 for that database: put it back under that name, and its next start or upload "
                          "writes the number into its ad.")
        .arg(id)
        .arg(AdSectionTitle(0), records, name, self, holds);
}

// The site accepted ad K from work.kdb as number 700777, whose mark was
// kept out: the number is kept beside it, naming its file. Then the files
// of the folder are moved, copied or replaced, and one of them uploads.
// A file renamed in its folder finds its number under its old name. Of
// two copies in one folder (a backup made by a rename and a copy back),
// neither posts the ad again nor takes the number while the other is
// there; each says so, naming both; once one of them is out of the folder,
// the one left takes it. A later file in the place on the disk of one
// taken out of the folder, holding another ad or none under that id, takes
// nothing, sets nothing aside and says so; the first put back posts
// nothing again. What reached the site is counted.
TEST_F(KeptRecordsFollowTest, AKeptNumberFollowsItsFileAndIsNeverChosenSilentlyBetweenTwoCopies)
{
    const qint64 kept = AddAd(0, {{"hash", QStringLiteral("0123456789ABCDEF0123456789ABCDEF")}}), waiting = AddAd(0);
    const AcceptedAd record = SentRecord(db, kept, QStringLiteral("700777"));
    db.close();
    const QString base = File();

    struct Files {
        QString dir, work, backup, later, away;
        QString records() const { return work + QStringLiteral("-accepted"); }
    };
    // The copy and the rename of a backup, then the copy back.
    const auto backUp = [](const Files& f) {
        ASSERT_TRUE(QFile::rename(f.work, f.backup));
        ASSERT_TRUE(QFile::copy(f.backup, f.work));
    };
    // work.kdb taken out of the folder, and a later database, a copy with
    // ad K replaced (or gone), in its place on the disk: the record beside
    // the name work.kdb names that file.
    const auto replaced = [&base, &record](const Files& f, bool gone) {
        ASSERT_TRUE(QFile::rename(f.work, f.away + QStringLiteral("/work.kdb")));
        ASSERT_TRUE(QFile::copy(base, f.later));
        {
            Database later;
            later.open(f.later);
            later.exec(gone ? QStringLiteral("delete from autobase where id = ?")
                            : QStringLiteral("update autobase set hash = 'FEDCBA9876543210FEDCBA9876543210' "
                                             "where id = ?"),
                       {record.id});
        }
        ASSERT_TRUE(QFile::remove(f.records()));
        AcceptedAd there = record;
        there.file = FileIdentityOf(f.later);
        QString error;
        ASSERT_TRUE(AcceptedAdsFile(f.work).add(there, &error)) << error.toStdString();
    };
    const auto putBack = [](const Files& f) { ASSERT_TRUE(QFile::copy(f.away + QStringLiteral("/work.kdb"), f.work)); };
    const QString anotherAd = QStringLiteral("holds another ad as ad №%1").arg(kept);
    const QString noAd = QStringLiteral("has no ad №%1").arg(kept);

    const struct Case {
        const char* what;
        std::function<void(const Files&)> arrange;
        std::function<QString(const Files&)> uploads;
        int keptPosts;   // how often ad K reached the site
        bool marked;     // whether K of the file uploaded has the number kept
        std::function<QString(const Files&)> told;   // words of the upload's log ("" for none)
    } rows[] = {
        {"renamed in its folder", [](const Files& f) { ASSERT_TRUE(QFile::rename(f.work, f.backup)); },
         [](const Files& f) { return f.backup; }, 0, true, {}},
        {"a backup by a rename and a copy back: the copy uploads", backUp, [](const Files& f) { return f.work; }, 0,
         false, [&](const Files& f) { return CopiesWords(kept, f.records(), f.backup, f.work); }},
        {"a backup by a rename and a copy back: the backup uploads", backUp, [](const Files& f) { return f.backup; }, 0,
         false, [&](const Files& f) { return CopiesWords(kept, f.records(), f.work, f.backup); }},
        {"the backup then moved into another folder: the copy uploads",
         [&](const Files& f) {
             backUp(f);
             ASSERT_TRUE(QFile::rename(f.backup, f.away + QStringLiteral("/backup.kdb")));
         },
         [](const Files& f) { return f.work; }, 0, true, {}},
        {"the copy then moved into another folder: the backup uploads",
         [&](const Files& f) {
             backUp(f);
             ASSERT_TRUE(QFile::rename(f.work, f.away + QStringLiteral("/work.kdb")));
         },
         [](const Files& f) { return f.backup; }, 0, true, {}},
        {"a file that is no database in the place on the disk of the one the number was kept for",
         [&record](const Files& f) {
             // The database copied back over its name after a move; a file
             // of another kind took its first place on the disk.
             ASSERT_TRUE(QFile::remove(f.records()));
             QFile other(f.dir + QStringLiteral("/notes.txt"));
             ASSERT_TRUE(other.open(QIODevice::WriteOnly));
             other.write("notes\n");
             other.close();
             AcceptedAd there = record;
             there.file = FileIdentityOf(other.fileName());
             QString error;
             ASSERT_TRUE(AcceptedAdsFile(f.work).add(there, &error)) << error.toStdString();
         },
         [](const Files& f) { return f.work; }, 0, true, {}},
        {"a later file in the place of one taken out, holding another ad as K",
         [&](const Files& f) { replaced(f, false); }, [](const Files& f) { return f.later; }, 1, false,
         [&](const Files& f) { return LeftWords(kept, f.records(), f.work, f.later, anotherAd); }},
        {"a later file in the place of one taken out, without ad K", [&](const Files& f) { replaced(f, true); },
         [](const Files& f) { return f.later; }, 0, false,
         [&](const Files& f) { return LeftWords(kept, f.records(), f.work, f.later, noAd); }},
        {"the one taken out then put back under its name",
         [&](const Files& f) {
             replaced(f, false);
             putBack(f);
         },
         [](const Files& f) { return f.work; }, 0, false,
         [&](const Files& f) { return CopiesWords(kept, f.records(), f.later, f.work); }},
        {"the later one then moved into another folder",
         [&](const Files& f) {
             replaced(f, false);
             putBack(f);
             ASSERT_TRUE(QFile::rename(f.later, f.away + QStringLiteral("/later.kdb")));
         },
         [](const Files& f) { return f.work; }, 0, true, {}},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir dir;
        const QString at = QFileInfo(dir.path()).canonicalFilePath();
        const Files f{at, at + QStringLiteral("/work.kdb"), at + QStringLiteral("/backup.kdb"),
                      at + QStringLiteral("/later.kdb"), at + QStringLiteral("/away")};
        ASSERT_TRUE(QDir().mkpath(f.away));
        ASSERT_TRUE(QFile::copy(base, f.work));
        QString error;
        ASSERT_TRUE(AcceptedAdsFile(f.work).add(record, &error)) << error.toStdString();
        row.arrange(f);
        if (HasFatalFailure())
            return;
        site.clearRequests();

        TellingUi ui;
        UploadWorker worker(MakeUploadJob(row.uploads(f), false), &ui);
        RunToEnd(worker);
        EXPECT_EQ(ui.refusal, QString());
        std::map<std::string, int> posts{{std::to_string(waiting), 1}};
        if (row.keptPosts > 0)
            posts[std::to_string(kept)] = row.keptPosts;
        EXPECT_EQ(PostsById(), posts);
        const QStringList now = Row(row.uploads(f), kept);
        if (row.marked) {
            EXPECT_EQ(now, (QStringList{QStringLiteral("2"), QStringLiteral("700777")}));
        } else {
            EXPECT_NE(now.value(1), QStringLiteral("700777"));
        }
        const QString told = row.told ? row.told(f) : QString();
        if (!told.isEmpty()) {
            EXPECT_TRUE(ui.log.contains(told)) << ui.log.join('\n').toStdString();
        }
        EXPECT_TRUE(ui.log.filter(QStringLiteral("700777")).size() == (told.isEmpty() ? 0 : 1))
            << ui.log.join('\n').toStdString();
        // Nothing is set aside; a number not written stays where it was kept.
        const QStringList beside = QDir(at).entryList({QStringLiteral("*-accepted*")}, QDir::Files);
        EXPECT_TRUE(beside.filter(QStringLiteral("aside")).isEmpty()) << beside.join(' ').toStdString();
        EXPECT_EQ(test::FileBytes(f.records()).contains("700777"), !row.marked);
    }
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
