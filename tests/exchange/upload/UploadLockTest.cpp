// One upload of a database at a time: while one runs, another copy's
// upload of the same file, by its path or through a link to it, sends
// nothing and says why; an ad whose row another has marked since the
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
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <string>

namespace kt {
namespace {

using fakesite::UploadService;
using test::kDemoProgramId;
using test::RunToEnd;

class LockUi : public UploadUi {
public:
    void appendLog(const QString& line) override { log << line; }
    void finished(const QString& text) override { result = text; }
    void refused(const QString& why) override { refusal = why; }

    QStringList log;
    QString result, refusal;
};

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
    // How many requests the site had for each ad id.
    std::map<std::string, int> PostsById()
    {
        std::map<std::string, int> posts;
        for (const auto& r : site.requests())
            ++posts[UploadService::field(r.body, "ID")];
        return posts;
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
// first ad, by the database's own path or through a link to it: it sends
// nothing, not even the links request, and says that another copy uploads
// from that file; every ad reaches the site once. Once the first has ended,
// an upload by the second's path sends again.
TEST_F(UploadLockTest, ASecondUploadOfTheFileWhileOneRunsSendsNothingAndSaysWhy)
{
    for (const bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "the second through a link" : "both by the file's path");
        site.clearRequests();
        const QString second = throughLink ? Link() : folder.dbPath();
        const qint64 first = AddAd(0);
        const qint64 ids[] = {first, AddAd(0), AddAd(0)};
        // The first upload is held at its first ad's answer until the second has ended.
        struct Hold {
            std::atomic<int> comes{0};
            std::atomic<bool> arrived{false};
            std::promise<void> go;
        };
        const auto hold = std::make_shared<Hold>();
        std::shared_future<void> go = hold->go.get_future().share();
        BeforeTheAnswerTo(first, [hold, go] {
            if (hold->comes.fetch_add(1) != 0)
                return;
            hold->arrived = true;
            go.wait_for(std::chrono::milliseconds(test::kPatienceMs));
        });

        LockUi firstUi, secondUi;
        UploadWorker one(MakeUploadJob(folder.dbPath(), false), &firstUi);
        one.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return hold->arrived.load(); }, test::kPatienceMs));
        const size_t requestsBefore = site.requests().size();
        UploadWorker two(MakeUploadJob(second, false), &secondUi);
        RunToEnd(two);
        EXPECT_EQ(site.requests().size(), requestsBefore) << "the second upload reached the site";
        hold->go.set_value();
        ASSERT_TRUE(QTest::qWaitFor([&] { return one.isFinished(); }, test::kPatienceMs));
        one.wait();
        QCoreApplication::processEvents();

        EXPECT_EQ(secondUi.refusal,
                  QStringLiteral("Another copy of the program is uploading from the database file %1. Nothing is "
                                 "sent: upload again once that upload has ended.")
                      .arg(QFileInfo(folder.dbPath()).canonicalFilePath()));
        EXPECT_EQ(firstUi.result, QString::fromLatin1(kUploadDoneText)) << firstUi.refusal.toStdString();
        const auto posts = PostsById();
        for (const qint64 id : ids) {
            EXPECT_EQ(posts.count(std::to_string(id)) ? posts.at(std::to_string(id)) : 0, 1) << "ad " << id;
            EXPECT_EQ(Row(id, "local_value"), QStringList{QStringLiteral("2")});
        }

        site.clearRequests();
        const qint64 later = AddAd(0);
        LockUi againUi;
        UploadWorker again(MakeUploadJob(second, false), &againUi);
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
    LockUi ui;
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

    LockUi ui;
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
