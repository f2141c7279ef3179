// Killing the program in the middle of an upload: every ad is afterwards
// either marked as sent with the number the site gave it, or still waiting.
// The test runs the upload in a copy of this test program and kills it.

#include "core/login/Login.h"
#include "exchange/upload/AcceptedAds.h"
#include "exchange/upload/UploadWorker.h"
#include "platform/ProgramPaths.h"
#include "tests/exchange/upload/UploadFixture.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace kt {
namespace {

// The child's part: uploads from the program folder it is given, until killed.
TEST(UploadKillChild, Upload)
{
    const QString folder = test::UploadChildFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "run by UploadKillTest only";
    UploadUi ui;
    UploadWorker worker(MakeUploadJob(folder + QStringLiteral("test.kdb"), false), &ui);
    test::RunToEnd(worker);
}

class UploadKillTest : public test::UploadFixture {
protected:
    void StartChild(QProcess& child, const fakesite::FakeSite& site)
    {
        StartUploadChild(child, site.hostPort(), "UploadKillChild.Upload");
    }
};

TEST_F(UploadKillTest, EveryAdIsMarkedWithItsNumberOrStillWaiting)
{
    std::vector<qint64> ids;
    for (int i = 0; i < 40; ++i)
        ids.push_back(AddAd(0, {{"note", QStringLiteral("ad %1").arg(i)}}));
    db.close();
    fakesite::UploadService service;
    std::atomic<bool> over{false};
    std::atomic<int> asked{0};
    fakesite::FakeSite site;
    // Each reply takes a while, so that the kill falls in the middle of the
    // upload; after the 30th ad the site keeps its replies until the test is
    // over, so that the kill comes before the upload's end however slowly
    // this test is run.
    site.route("POST", fakesite::kUploadPath, [&](const httplib::Request& req, httplib::Response& res) {
        const bool keep = ++asked > 30;
        for (int i = 0; keep && i < test::kPatienceMs / 10 && !over; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content(service.reply(req.body), "text/plain");
    });
    const struct Over {
        std::atomic<bool>& over;
        ~Over() { over = true; }
    } whenOver{over};
    site.setBehaviour(fakesite::Behaviour::Stall);
    site.setStall(std::chrono::milliseconds(30));
    ASSERT_GT(site.start(), 0);

    QProcess child;
    StartChild(child, site);
    ASSERT_TRUE(child.waitForStarted());
    while (site.requests().size() < 10 && child.state() == QProcess::Running)
        child.waitForFinished(5);
    child.kill();
    child.waitForFinished();
    const auto requests = site.requests();
    ASSERT_GE(requests.size(), 10u);
    ASSERT_LT(requests.size(), ids.size()) << "the upload ended before the kill";

    // The site numbers its accepted ads in the order of the requests.
    std::map<qint64, QString> numbers;
    long number = 500000;
    for (const auto& r : requests)
        numbers[std::stoll(fakesite::UploadService::field(r.body, "ID"))] = QString::number(number++);
    test::SecondConnection check(folder.dbPath());
    EXPECT_EQ(check.scalar("pragma integrity_check"), "ok");
    int marked = 0;
    for (qint64 id : ids) {
        const auto row = check.rows(QStringLiteral("select local_value, id_trv from autobase where id = %1").arg(id)).at(0);
        if (row[0] == "2") {
            ++marked;
            ASSERT_TRUE(numbers.count(id)) << id;
            EXPECT_EQ(row[1], numbers[id]) << id;
        } else {
            EXPECT_EQ(row, QStringList({"0", ""})) << id;
        }
    }
    EXPECT_GE(marked, int(requests.size()) - 1);
}

// The program ends (killed) after the site has accepted an ad and before
// its row could be marked (another program reads the file, which keeps the
// mark's commit out): the next upload marks the ad with the number the site
// gave before it sends anything, and does not post it again.
TEST_F(UploadKillTest, AnAdAcceptedBeforeTheKillIsMarkedByTheNextUploadNotPostedAgain)
{
    const qint64 first = AddAd(0);
    const qint64 second = AddAd(0);
    db.close();
    fakesite::UploadService service;
    service.setNextNumber(800000);
    fakesite::FakeSite site;
    test::HeldReader reader(folder.dbPath());
    site.route("POST", fakesite::kUploadPath, [&](const httplib::Request& req, httplib::Response& res) {
        if (fakesite::UploadService::field(req.body, "ID") == std::to_string(first))
            reader.hold();
        res.set_content(service.reply(req.body), "text/plain");
    });
    ASSERT_GT(site.start(), 0);

    QProcess child;
    StartChild(child, site);
    ASSERT_TRUE(child.waitForStarted());
    // The acceptance is kept beside the database once the reply has come.
    const QString kept = folder.dbPath() + QStringLiteral("-accepted");
    while (!QFile::exists(kept) && child.state() == QProcess::Running)
        child.waitForFinished(5);
    child.kill();
    child.waitForFinished();
    reader.letGo();
    ASSERT_EQ(site.requests().size(), 1u);
    test::SecondConnection check(folder.dbPath());
    EXPECT_EQ(check.scalar(QStringLiteral("select local_value from autobase where id = %1").arg(first)), "0");

    site.clearRequests();
    UploadUi ui;
    UploadWorker next(MakeUploadJob(folder.dbPath(), false), &ui);
    {
        const test::ScopedEnv siteAt("KTOFFLINE_SITE", site.hostPort().c_str());
        test::RunToEnd(next);
    }
    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(fakesite::UploadService::field(requests[0].body, "ID"), std::to_string(second));
    EXPECT_EQ(check.rows(QStringLiteral("select local_value, id_trv from autobase where id = %1").arg(first)).at(0),
              QStringList({"2", "800000"}));
    EXPECT_FALSE(QFile::exists(kept));
}

} // namespace
} // namespace kt
