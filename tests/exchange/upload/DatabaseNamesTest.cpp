// The upload knows the database file by itself, not by a name: while one
// upload runs, another by a name the file has gained since (a hard link,
// or the file renamed) sends nothing; and a database file of more than one
// name uploads nothing by any of them, until it has one name again, the
// site's numbers kept beside it under its first name neither lost nor
// doubled.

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

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <string>

#include <sys/mount.h>
#include <unistd.h>

namespace kt {
namespace {

using fakesite::UploadService;
using test::kDemoProgramId;
using test::RunToEnd;

class NamesUi : public UploadUi {
public:
    void appendLog(const QString& line) override { log << line; }
    void finished(const QString& text) override { result = text; }
    void refused(const QString& why) override { refusal = why; }

    QStringList log;
    QString result, refusal;
};

QString NamesRefusal(const QString& file, int names)
{
    return QStringLiteral("The database file %1 has %2 names in the file system (hard links). Nothing is sent: what an "
                          "upload keeps beside the file under one name is not found under another, so the same ads "
                          "could be posted twice. Upload again once the file has one name: replace its other names by "
                          "symbolic links to it.")
        .arg(file)
        .arg(names);
}

class DatabaseNamesTest : public test::UploadSiteFixture {
protected:
    QString File() const { return QFileInfo(folder.dbPath()).canonicalFilePath(); }
    // A hard link to the database in another folder.
    QString HardLink()
    {
        const QString link = QFileInfo(elsewhere.path()).canonicalFilePath() + QStringLiteral("/linked.kdb");
        EXPECT_EQ(::link(QFile::encodeName(folder.dbPath()).constData(), QFile::encodeName(link).constData()), 0);
        return link;
    }
    // How many posts the site had of each ad id.
    std::map<std::string, int> PostsById()
    {
        std::map<std::string, int> posts;
        for (const auto& r : site.requests())
            ++posts[UploadService::field(r.body, "ID")];
        return posts;
    }
    QStringList Row(qint64 id)
    {
        const auto rows = test::SecondConnection(folder.dbPath())
                              .rows(QStringLiteral("select local_value, id_trv from autobase where id = %1").arg(id));
        return rows.empty() ? QStringList() : rows.front();
    }

    QTemporaryDir elsewhere;
};

// An upload by the file's path waits for the site's answer to its first
// ad; meanwhile the file gains another path, and an upload by that path
// sends nothing, not even the links request, and says why: the file has
// two names now (a hard link), or (a bind mount, the file's one name)
// another copy uploads from it. Every ad reaches the site once.
TEST_F(DatabaseNamesTest, AnUploadByANameTheFileGainedDuringAnotherSendsNothing)
{
    struct Case {
        const char* what;
        std::function<QString()> name;   // makes the other name
        std::function<void(const QString&)> undo;
        std::function<QString(const QString&)> told;
    } cases[] = {
        {"a hard link in another folder", [this] { return HardLink(); },
         [](const QString& link) { QFile::remove(link); },
         [](const QString& link) { return NamesRefusal(link, 2); }},
        {"the file bind-mounted on a file in another folder",
         [this] {
             const QString mounted = QFileInfo(elsewhere.path()).canonicalFilePath() + QStringLiteral("/mounted.kdb");
             QFile made(mounted);
             EXPECT_TRUE(made.open(QIODevice::WriteOnly));
             if (::mount(QFile::encodeName(folder.dbPath()).constData(), QFile::encodeName(mounted).constData(),
                         nullptr, MS_BIND, nullptr)
                 != 0)
                 return QString();
             return mounted;
         },
         [](const QString& mounted) {
             ::umount2(QFile::encodeName(mounted).constData(), MNT_DETACH);
             QFile::remove(mounted);
         },
         [](const QString& mounted) {
             return QStringLiteral("Another copy of the program is uploading from the database file %1. Nothing is "
                                   "sent: upload again once that upload has ended.")
                 .arg(mounted);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        site.clearRequests();
        const qint64 first = AddAd(0);
        const qint64 ids[] = {first, AddAd(0), AddAd(0)};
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

        NamesUi firstUi, secondUi;
        UploadWorker one(MakeUploadJob(folder.dbPath(), false), &firstUi);
        one.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return hold->arrived.load(); }, test::kPatienceMs));
        const QString other = c.name();
        if (other.isEmpty()) {
            // This process may not mount: the first upload ends alone.
            hold->go.set_value();
            ASSERT_TRUE(QTest::qWaitFor([&] { return one.isFinished(); }, test::kPatienceMs));
            one.wait();
            continue;
        }
        const size_t requestsBefore = site.requests().size();
        UploadWorker two(MakeUploadJob(other, false), &secondUi);
        RunToEnd(two);
        EXPECT_EQ(site.requests().size(), requestsBefore) << "the second upload reached the site";
        EXPECT_EQ(secondUi.refusal, c.told(other));
        hold->go.set_value();
        ASSERT_TRUE(QTest::qWaitFor([&] { return one.isFinished(); }, test::kPatienceMs));
        one.wait();
        QCoreApplication::processEvents();
        c.undo(other);

        EXPECT_EQ(firstUi.result, QString::fromLatin1(kUploadDoneText)) << firstUi.refusal.toStdString();
        const auto posts = PostsById();
        for (const qint64 id : ids) {
            EXPECT_EQ(posts.count(std::to_string(id)) ? posts.at(std::to_string(id)) : 0, 1) << "ad " << id;
            EXPECT_EQ(Row(id).value(0), QStringLiteral("2")) << "ad " << id;
        }
    }
}

// The site's number of an ad is kept beside the database under its own
// name (its mark was kept out), then the file gains a second name. An
// upload by either name sends nothing, says why, and makes nothing beside
// the second name; the number stays kept. Once the second name is gone, an
// upload writes the number into the ad and sends the ad as one the site
// holds, not as new, and the other ad waiting.
TEST_F(DatabaseNamesTest, AFileOfTwoNamesUploadsNothingUntilItHasOneName)
{
    service.setNextNumber(700000);
    const qint64 kept = AddAd(0), waiting = AddAd(0);
    AcceptedAd ad;
    ad.section = 0;
    ad.id = kept;
    ad.user = kDemoProgramId;
    ad.siteNumber = QStringLiteral("700777");
    QString error;
    ASSERT_TRUE(AcceptedAdsFile(folder.dbPath()).add(ad, &error)) << error.toStdString();
    const QString link = HardLink();

    EXPECT_EQ(UploadStartRefusal(link), NamesRefusal(link, 2));
    const QString warning = DatabaseNamesWarning(folder.dbPath());
    EXPECT_TRUE(warning.startsWith(QStringLiteral("The database file %1 has 2 names").arg(File()))) << warning.toStdString();
    for (const QString& name : {folder.dbPath(), link}) {
        SCOPED_TRACE(name.toStdString());
        NamesUi ui;
        UploadWorker worker(MakeUploadJob(name, false), &ui);
        RunToEnd(worker);
        EXPECT_EQ(ui.refusal, NamesRefusal(QFileInfo(name).canonicalFilePath(), 2));
        EXPECT_EQ(ui.result, QString());
    }
    EXPECT_TRUE(site.requests().empty());
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("linked.kdb")});
    EXPECT_EQ(Row(kept).value(0), QStringLiteral("0"));
    QList<AcceptedAd> records;
    ASSERT_TRUE(AcceptedAdsFile(folder.dbPath()).read(&records, &error)) << error.toStdString();
    EXPECT_EQ(records.size(), 1);

    ASSERT_TRUE(QFile::remove(link));
    EXPECT_EQ(UploadStartRefusal(folder.dbPath()), QString());
    EXPECT_EQ(DatabaseNamesWarning(folder.dbPath()), QString());
    NamesUi ui;
    UploadWorker worker(MakeUploadJob(folder.dbPath(), false), &ui);
    RunToEnd(worker);
    EXPECT_EQ(ui.refusal, QString());
    EXPECT_EQ(PostsById(), (std::map<std::string, int>{{std::to_string(kept), 1}, {std::to_string(waiting), 1}}));
    for (const auto& r : site.requests())
        if (UploadService::field(r.body, "ID") == std::to_string(kept)) {
            EXPECT_NE(UploadService::field(r.body, "ACT"), "add");
        }
    EXPECT_EQ(Row(kept).value(0), QStringLiteral("2"));
}

} // namespace
} // namespace kt
