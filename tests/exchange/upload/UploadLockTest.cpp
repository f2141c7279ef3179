// One upload of a database at a time: while one runs, another copy's
// upload of the same file, by any path to it, sends nothing and says why; an ad whose row another has marked since the
// upload read it is not posted; the records of the site's acceptances and
// the locks follow the file a path resolves to.

#include "exchange/upload/UploadLock.h"

#include "exchange/upload/AcceptedAds.h"
#include "exchange/upload/UploadWorker.h"
#include "tests/exchange/upload/UploadFixture.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include <sys/mount.h>
#include <unistd.h>

namespace kt {
namespace {

using fakesite::UploadService;
using test::kDemoProgramId;
using test::RunToEnd;
using test::TellingUi;

class UploadLockTest : public test::UploadSiteFixture {
protected:
    // A symbolic link to the database in a folder of its own.
    QString Link()
    {
        const QString link = linkFolder.filePath(QStringLiteral("linked.kdb"));
        if (!QFile::exists(link)) {
            EXPECT_TRUE(QFile::link(folder.dbPath(), link));
        }
        return link;
    }
    QStringList Row(qint64 id, const char* columns)
    {
        const auto rows = test::SecondConnection(folder.dbPath())
                              .rows(QStringLiteral("select %1 from autobase where id = %2").arg(QLatin1String(columns)).arg(id));
        return rows.empty() ? QStringList() : rows.front();
    }

    QTemporaryDir linkFolder;
};

// A second upload starts while the first waits for the site's answer to its
// first ad, by another path to the file: its own, a symbolic link to it, or
// one made while the first waits, a hard link (a second name) or a bind
// mount of the file on a file in another folder. It sends nothing, not even
// the links request, and says why: another copy uploads from that file, or,
// by a second name, that the file has two names. Every ad reaches the site
// once. Once the first has ended (and the file has one name again), an
// upload sends again.
TEST_F(UploadLockTest, ASecondUploadOfTheFileWhileOneRunsSendsNothingAndSaysWhy)
{
    const auto anotherCopy = [](const QString& file) {
        return QStringLiteral("Another copy of the program is uploading from the database file %1. Nothing is sent: "
                              "upload again once that upload has ended.")
            .arg(file);
    };
    const QString elsewhere = QFileInfo(linkFolder.path()).canonicalFilePath();
    struct Case {
        const char* what;
        std::function<QString()> make;   // the second's path; "" where this process may not make it
        QString told;                    // what the second says, its path as %1
        std::function<QString(const QString&)> undo;   // the path the upload after goes by
    } cases[] = {
        {"both by the file's path", [this] { return folder.dbPath(); }, anotherCopy(QStringLiteral("%1")),
         [](const QString& second) { return second; }},
        {"the second through a symbolic link", [this] { return Link(); },
         anotherCopy(QStringLiteral("%1")), [](const QString& second) { return second; }},
        {"the second by a hard link made meanwhile",
         [this, elsewhere] {
             const QString hard = elsewhere + QStringLiteral("/hard.kdb");
             EXPECT_EQ(::link(QFile::encodeName(folder.dbPath()).constData(), QFile::encodeName(hard).constData()), 0);
             return hard;
         },
         QStringLiteral("The database file %1 has 2 names in the file system (hard links). Nothing is sent: what an "
                        "upload keeps beside the file under one name is not found under another, so the same ads "
                        "could be posted twice. Upload again once the file has one name: replace its other names by "
                        "symbolic links to it."),
         [this](const QString& second) {
             EXPECT_TRUE(QFile::remove(second));
             return folder.dbPath();
         }},
        {"the second by a bind mount of the file made meanwhile",
         [this, elsewhere] {
             const QString mounted = elsewhere + QStringLiteral("/mounted.kdb");
             QFile made(mounted);
             EXPECT_TRUE(made.open(QIODevice::WriteOnly));
             const bool bound = ::mount(QFile::encodeName(folder.dbPath()).constData(),
                                        QFile::encodeName(mounted).constData(), nullptr, MS_BIND, nullptr)
                                == 0;
             return bound ? mounted : QString();
         },
         anotherCopy(QStringLiteral("%1")),
         [this](const QString& second) {
             ::umount2(QFile::encodeName(second).constData(), MNT_DETACH);
             return folder.dbPath();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        site.clearRequests();
        const qint64 first = AddAd(0);
        const qint64 ids[] = {first, AddAd(0), AddAd(0)};
        // The first upload is held at its first ad's answer until the second has ended.
        const auto held = HoldTheAnswerTo(first);

        TellingUi firstUi, secondUi;
        UploadWorker one(MakeUploadJob(folder.dbPath(), false), &firstUi);
        one.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return held->arrived(); }, test::kPatienceMs));
        const QString second = c.make();
        const size_t requestsBefore = site.requests().size();
        if (!second.isEmpty()) {
            UploadWorker two(MakeUploadJob(second, false), &secondUi);
            RunToEnd(two);
        }
        EXPECT_EQ(site.requests().size(), requestsBefore) << "the second upload reached the site";
        held->letGo();
        ASSERT_TRUE(QTest::qWaitFor([&] { return one.isFinished(); }, test::kPatienceMs));
        one.wait();
        QCoreApplication::processEvents();
        if (second.isEmpty())
            continue;   // this process may not mount: the first ran alone

        EXPECT_EQ(secondUi.refusal, c.told.arg(QFileInfo(second).canonicalFilePath()));
        EXPECT_EQ(firstUi.result, QString::fromLatin1(kUploadDoneText)) << firstUi.refusal.toStdString();
        const auto posts = PostsById();
        for (const qint64 id : ids) {
            EXPECT_EQ(posts.count(std::to_string(id)) ? posts.at(std::to_string(id)) : 0, 1) << "ad " << id;
            EXPECT_EQ(Row(id, "local_value"), QStringList{QStringLiteral("2")});
        }

        site.clearRequests();
        const qint64 later = AddAd(0);
        TellingUi againUi;
        UploadWorker again(MakeUploadJob(c.undo(second), false), &againUi);
        RunToEnd(again);
        EXPECT_EQ(againUi.refusal, QString());
        EXPECT_EQ(PostsById(), (std::map<std::string, int>{{std::to_string(later), 1}}));
    }
}

// While an upload waits for the site's answer to its first ad, another
// (a copy of the program without this lock, or the user in this one) marks
// the second ad as sent and removes the third: neither is posted, and the
// log says why; the second keeps the number it was given.
TEST_F(UploadLockTest, AnAdMarkedOrRemovedSinceTheUploadReadItIsNotPosted)
{
    const qint64 first = AddAd(0), marked = AddAd(0), removed = AddAd(0);
    BeforeTheAnswerTo(first, [this, marked, removed] {
        Database other;
        other.open(folder.dbPath());
        other.exec(QStringLiteral("update autobase set local_value = 2, id_trv = '700999' where id = ?"), {marked});
        other.exec(QStringLiteral("delete from autobase where id = ?"), {removed});
    });
    TellingUi ui;
    UploadWorker worker(MakeUploadJob(folder.dbPath(), false), &ui);
    RunToEnd(worker);

    EXPECT_EQ(PostsById(), (std::map<std::string, int>{{std::to_string(first), 1}}));
    EXPECT_EQ(Row(marked, "id_trv, local_value"), (QStringList{QStringLiteral("700999"), QStringLiteral("2")}));
    EXPECT_TRUE(ui.log.contains(QStringLiteral("\tAd №%1\t\t-\t Not sent: it no longer waits to be sent (another copy "
                                               "of the program sent it meanwhile, or it was deleted). ")
                                    .arg(marked)))
        << ui.log.join('\n').toStdString();
    EXPECT_TRUE(ui.log.contains(QStringLiteral("\tAd №%1\t\t-\t Not sent: its row is gone. ").arg(removed)))
        << ui.log.join('\n').toStdString();
    EXPECT_EQ(ui.result, QString::fromLatin1(kUploadDoneText));
}

// The site's number of an ad kept by an upload through a link (its mark
// kept out) is found by an upload by the file's own path, which writes it
// into the ad and sends the ad as one the site holds, not as new; nothing
// of the records or their locks is made beside the link.
TEST_F(UploadLockTest, TheRecordsAndLocksOfADatabaseReachedThroughALinkAreTheFilesOwn)
{
    const QString link = Link();
    const qint64 id = AddAd(0);
    AcceptedAd ad;
    ad.section = 0;
    ad.id = id;
    ad.user = kDemoProgramId;
    ad.siteNumber = QStringLiteral("700777");
    AcceptedAdsFile throughLink(link);
    QString error;
    ASSERT_TRUE(throughLink.canKeep(&error)) << error.toStdString();
    ASSERT_TRUE(throughLink.add(ad, &error)) << error.toStdString();
    EXPECT_EQ(throughLink.path(), QFileInfo(folder.dbPath()).canonicalFilePath() + QStringLiteral("-accepted"));
    EXPECT_EQ(UploadLock(link).path(), UploadLock(folder.dbPath()).path());
    EXPECT_EQ(QDir(linkFolder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("linked.kdb")});

    TellingUi ui;
    UploadWorker worker(MakeUploadJob(folder.dbPath(), false), &ui);
    RunToEnd(worker);
    EXPECT_EQ(ui.refusal, QString());
    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(UploadService::field(requests[0].body, "ID"), std::to_string(id));
    EXPECT_NE(UploadService::field(requests[0].body, "ACT"), "add");
    EXPECT_FALSE(QFile::exists(folder.dbPath() + QStringLiteral("-accepted")));
    EXPECT_EQ(Row(id, "local_value"), QStringList{QStringLiteral("2")});
}

} // namespace
} // namespace kt
