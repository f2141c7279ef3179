// Something else than a regular file (a named pipe, or a symbolic link to
// one) under the name of a file the program keeps beside the database:
// no reader of those files waits for a writer (the count's and the lists'
// first writes of the kept numbers, an upload's start), and each leaves
// it alone. Under a leftover's name it is passed over and the upload
// sends; under the name of the records, their aside file or a lock, the
// upload sends nothing and says what is there.

#include "exchange/upload/AcceptedAds.h"
#include "exchange/upload/KeptBeforeReading.h"
#include "exchange/upload/UploadWorker.h"
#include "tests/exchange/upload/UploadFixture.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt {
namespace {

using fakesite::UploadService;
using test::kDemoProgramId;

// Starts work and waits until it has ended; when it has not by the
// patience's end, a writer comes to the pipe (which ends a reader's wait
// for one) and it is waited for again. True when it ended without one.
bool EndedWithoutAWriter(const QString& pipe, const std::function<void()>& start, const std::function<bool()>& ended)
{
    start();
    if (QTest::qWaitFor(ended, test::kPatienceMs))
        return true;
    const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    EXPECT_TRUE(QTest::qWaitFor(ended, test::kPatienceMs));
    return false;
}

class OddFilesBesideTest : public test::UploadSiteFixture {
protected:
    QString Records() const { return AcceptedAdsFile(folder.dbPath()).path(); }
};

TEST_F(OddFilesBesideTest, NoReaderWaitsOnAnOddFileUnderTheNameOfOneKeptBesideTheDatabase)
{
    const QString records = Records();
    const QString upload = QFileInfo(folder.dbPath()).canonicalFilePath() + QStringLiteral("-upload.lock");
    struct Case {
        const char* what;
        QString name;
        bool throughLink;   // a symbolic link to a pipe elsewhere
        bool sends;
    } cases[] = {
        {"a records file left unfinished", records + QStringLiteral(".new-1-1"), false, true},
        {"a records file left unfinished, through a link", records + QStringLiteral(".new-1-2"), true, true},
        {"an aside file left unfinished", records + QStringLiteral("-aside.new-1-1"), false, true},
        {"the records file", records, false, false},
        {"the aside file", records + QStringLiteral("-aside"), false, false},
        {"the records' lock", records + QStringLiteral(".lock"), false, false},
        {"the upload's lock", upload, false, false},
    };
    QTemporaryDir pipes;
    const QString pipe = pipes.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        site.clearRequests();
        const qint64 id = AddAd(0);
        // A number kept for an ad whose row now holds another ad: its
        // record goes to the aside file.
        AcceptedAd another;
        another.section = 0;
        another.id = AddAd(0, {{QStringLiteral("local_value"), 2}});
        another.user = kDemoProgramId;
        another.siteNumber = QStringLiteral("700555");
        another.hash = QStringLiteral("the hash of another ad");
        QString error;
        if (c.name != records) {
            ASSERT_TRUE(AcceptedAdsFile(folder.dbPath()).add(another, &error)) << error.toStdString();
        }

        const QString odd = c.throughLink ? pipe : c.name;
        QFile::remove(c.name);   // a lock file an earlier case made
        if (c.throughLink)
            ASSERT_TRUE(QFile::link(pipe, c.name));
        else
            ASSERT_EQ(::mkfifo(QFile::encodeName(c.name).constData(), 0644), 0);

        // The count's and the lists' first writes of the kept numbers.
        std::atomic<bool> written{false};
        KeptWritten kept;
        std::thread first;
        EXPECT_TRUE(EndedWithoutAWriter(
            odd,
            [&] {
                first = std::thread([&] {
                    Database own;
                    own.open(folder.dbPath());
                    kept = WriteKeptBeforeReading(own);
                    written = true;
                });
            },
            [&] { return written.load(); }))
            << "the first writes waited for a writer to the pipe";
        first.join();

        // An upload.
        test::TellingUi ui;
        UploadWorker worker(MakeUploadJob(folder.dbPath(), false), &ui);
        EXPECT_TRUE(EndedWithoutAWriter(odd, [&] { worker.start(); }, [&] { return worker.isFinished(); }))
            << "the upload waited for a writer to the pipe";
        worker.wait();
        QCoreApplication::processEvents();

        const std::string posted = site.requests().empty() ? "" : UploadService::field(site.requests()[0].body, "ID");
        if (c.sends) {
            EXPECT_EQ(ui.refusal, QString());
            EXPECT_EQ(site.requests().size(), 1u);
            EXPECT_EQ(posted, std::to_string(id));
        } else {
            EXPECT_TRUE(site.requests().empty());
            EXPECT_TRUE(ui.refusal.contains(QStringLiteral("%1 cannot be").arg(c.name))
                        || ui.refusal.contains(QStringLiteral("%1, which keeps").arg(c.name)))
                << ui.refusal.toStdString();
            EXPECT_TRUE(ui.refusal.contains(QStringLiteral("it is a named pipe, not a regular file")))
                << ui.refusal.toStdString();
        }
        struct stat left {};
        EXPECT_EQ(::lstat(QFile::encodeName(c.name).constData(), &left), 0) << "the odd file was removed";
        EXPECT_TRUE(c.throughLink ? S_ISLNK(left.st_mode) : S_ISFIFO(left.st_mode));

        ASSERT_TRUE(QFile::remove(c.name));
        for (const QString& made : {records, records + QStringLiteral("-aside")})
            QFile::remove(made);
        db.exec(QStringLiteral("update autobase set local_value = 2"));
    }
}

} // namespace
} // namespace kt
