// A stopped upload whose thread does not end: the window never tells an end
// that has not come, and its close leaves the thread after the program's
// own bound, telling which ads it leaves and where their numbers are kept.
//
// The thread is held for real where the program cannot end its wait: once
// the site has the ad, the file system under SQLite stops answering the
// look for the database's rollback journal (a journal left beside a
// database is looked for before anything else is read), as a network share
// may, and the mark of the accepted ad waits inside it.

#include "exchange/uploadwin/FrmPump.h"

#include "core/widgets/ModalRunner.h"
#include "core/widgets/SkinMessageDlg.h"
#include "exchange/upload/AcceptedAds.h"
#include "exchange/upload/UploadJob.h"
#include "exchange/upload/UploadWorker.h"
#include "exchange/uploadwin/FrmPumpCust.h"
#include "tests/exchange/upload/UploadFixture.h"
#include "tests/support/fakesite/DispatcherService.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/NewsService.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/HeldJournalLooks.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <httplib.h>

#include <gtest/gtest.h>


#include <optional>

namespace kt {
namespace {

class StoppedUploadTest : public test::UploadFixture {
protected:
    void SetUp() override
    {
        UploadFixture::SetUp();
        fakesite::InstallDispatcherService(site);
        fakesite::InstallNewsService(site);
        ASSERT_GT(site.start(), 0);
        qputenv("KTOFFLINE_SITE", QByteArray::fromStdString(site.hostPort()));
        previousRunner = SetModalRunner([](QDialog&) { return int(TFrmAbort::Stop); });
        previousHandler = SetMessageHandler([this](const MessageRecord& m) {
            messages << m.text;
            return int(mrOk);
        });
        w.database = [this]() -> Database& { return db; };
    }
    void TearDown() override
    {
        held.letGo();
        if (left)
            left->wait();
        SetModalRunner(previousRunner);
        SetMessageHandler(previousHandler);
        qunsetenv("KTOFFLINE_SITE");
        UploadFixture::TearDown();
    }

    QList<AcceptedAd> Kept()
    {
        QList<AcceptedAd> ads;
        QString error;
        EXPECT_TRUE(AcceptedAdsFile(folder.dbPath()).read(&ads, &error)) << error.toStdString();
        return ads;
    }

    ModalRunner previousRunner;
    MessageHandler previousHandler;
    QStringList messages;
    test::HeldJournalLooks held;
    UploadWorker* left = nullptr;   // the thread the window left, joined here
    fakesite::FakeSite site;
    fakesite::UploadService service;
    TForm1 w;
};

TEST_F(StoppedUploadTest, AStopNeverToldAsAnEndAndTheCloseLeavesTheThreadNamingTheAdKeptBesideTheDatabase)
{
    const qint64 id = AddAd(0);
    AddAd(0);
    service.setNextNumber(650000);
    site.route("POST", fakesite::kUploadPath, [this](const httplib::Request& req, httplib::Response& res) {
        held.hold();
        res.set_content(service.reply(req.body), "text/plain");
    });
    std::optional<QString> leftWords;
    w.OnUploadLeft = [&](const QString& words) { leftWords = words; };
    const int before = w.CountsDone();
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.CountsDone() > before; }, test::kPatienceMs));
    w.BPumpWork->click();
    // The site's number is kept beside the database before the mark waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Kept().isEmpty(); }, test::kPatienceMs));
    ASSERT_EQ(Kept().size(), 1);
    EXPECT_EQ(Kept()[0].siteNumber, QStringLiteral("650000"));
    UploadWorker* worker = w.Worker();

    w.Button1->click();   // "Stop", answered Stop
    test::ThreadTime sinceStop;
    const QString waiting = QStringLiteral("Stopping: waiting for the database file %1").arg(folder.dbPath());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.SndProcLabel->text() == waiting; }, test::kPatienceMs))
        << w.SndProcLabel->text().toStdString();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.Stopping());
    EXPECT_TRUE(worker->isRunning());

    // The close waits for the thread within the program's bound, saying all
    // the while that the upload is stopping; then the thread is left.
    w.close();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        EXPECT_TRUE(leftWords || w.SndProcLabel->text().startsWith(QStringLiteral("Stopping")))
            << w.SndProcLabel->text().toStdString();
        return leftWords.has_value();
    }, 4 * kStopEndWaitSeconds * 1000));
    EXPECT_LT(sinceStop.ownMs(), 2 * kStopEndWaitSeconds * 1000) << sinceStop.wallMs() << " ms on the clock";
    EXPECT_EQ(w.Worker(), nullptr);   // never waited for again
    left = worker;
    EXPECT_TRUE(worker->isRunning());
    const QString records = AcceptedAdsFile(folder.dbPath()).path();
    EXPECT_TRUE(leftWords->contains(QStringLiteral("still waits for the database file %1").arg(folder.dbPath())))
        << leftWords->toStdString();
    EXPECT_TRUE(leftWords->contains(QStringLiteral("The site accepted ad №%1 (%2) as number 650000. Its number is "
                                                   "kept in the file %3 beside the database")
                                        .arg(id)
                                        .arg(AdSectionTitle(0), records)))
        << leftWords->toStdString();
    EXPECT_FALSE(leftWords->contains(QStringLiteral("№%1").arg(id + 1))) << leftWords->toStdString();

    // The thread let go: its number is still kept, its row not marked, and
    // nothing it reports reaches the window it was left by.
    const QString status = w.SndProcLabel->text();
    held.letGo();
    ASSERT_TRUE(worker->wait(test::kPatienceMs));
    QTest::qWait(50);
    EXPECT_EQ(w.SndProcLabel->text(), status);
    ASSERT_EQ(Kept().size(), 1);
    EXPECT_EQ(Kept()[0].id, id);
    EXPECT_EQ(Kept()[0].siteNumber, QStringLiteral("650000"));
    test::SecondConnection check(folder.dbPath());
    EXPECT_EQ(check.scalar(QStringLiteral("select local_value from %1 where id = %2").arg(Table(0)).arg(id)),
              QStringLiteral("0"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QStringLiteral(" | ")).toStdString();
}

} // namespace
} // namespace kt
