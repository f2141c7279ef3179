// A file that is no photo under a stored photo's name (a named pipe, a link
// to a device, a folder, a 2 GB file that begins as a JPEG): the upload
// sends the ad with its good photo only, never the odd one as an empty
// photo, and names it under its ad with what it is. Each row runs in an
// address space with no room for the 2 GB file read whole.

#include "exchange/upload/PhotoEncoding.h"
#include "exchange/upload/UploadJob.h"
#include "exchange/upload/UploadWorker.h"
#include "tests/support/OddPhotoFiles.h"
#include "tests/exchange/upload/UploadFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <string>

namespace kt {
namespace {

class PhotoDoorsUploadTest : public test::UploadSiteFixture {
protected:
    UploadJob Job()
    {
        UploadJob job = MakeUploadJob(folder.dbPath(), false);
        job.timeoutSeconds = 60;   // a guard only: this site answers at once
        job.onlyOnePhoto = false;  // every photo of the ad looked at
        return job;
    }
    QString Cell(qint64 id, const char* column)
    {
        test::SecondConnection check(folder.dbPath());
        return check.scalar(QStringLiteral("select %1 from %2 where id = %3").arg(QLatin1String(column), Table(0)).arg(id));
    }
};

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(PhotoDoorsUploadTest, AStoredPhotoThatIsNoPhotoIsNamedUnderItsAdAndNeverSent)
{
    const QString dir = PhotoDir(0);
    const QByteArray good = MakePhoto(0, "good.jpg", 640, 480);
    int row = 0;
    for (const test::OddPhotoKind& kind : test::kOddPhotoKinds) {
        SCOPED_TRACE(kind.what);
        site.clearRequests();
        const QString name = QStringLiteral("odd%1.jpg").arg(++row);
        ASSERT_TRUE(test::MakeOddPhoto(kind, dir + name, good));
        const qint64 id = AddAd(0, {{"photo", QStringLiteral("%1;good.jpg").arg(name)}});

        test::TellingUi ui;
        {
            test::AddressSpaceBound bound;
            ASSERT_TRUE(bound.set());
            test::PipeWaitGuard guard(dir + name, test::kPatienceMs);
            UploadWorker worker(Job(), &ui);
            test::RunToEnd(worker);
            EXPECT_FALSE(guard.end()) << "the upload waited on the pipe";
        }

        // The ad went with its good photo alone.
        const auto requests = site.requests();
        ASSERT_EQ(requests.size(), 1u) << ui.log.join('\n').toStdString();
        const std::string& body = requests[0].body;
        QByteArray goodText;
        EncodeStreamBase64(good, goodText);
        EXPECT_EQ(Occurrences(body, "FOTO"), 1u);
        EXPECT_NE(body.find("&FOTO[]=" + goodText.toStdString() + "&"), std::string::npos);
        EXPECT_EQ(Cell(id, "local_value"), "2");

        // The log names the odd one under its ad, and what it is.
        const QStringList named = ui.log.filter(dir + name);
        ASSERT_EQ(named.size(), 1) << ui.log.join('\n').toStdString();
        EXPECT_TRUE(named[0].startsWith(QStringLiteral("\tAd №%1\t\t-\t ").arg(id))) << named[0].toStdString();
        EXPECT_TRUE(named[0].contains(QLatin1String(kind.words))) << named[0].toStdString();
        EXPECT_TRUE(named[0].contains("it does not go")) << named[0].toStdString();
        EXPECT_EQ(ui.result, kUploadDoneText);
        QFile::remove(dir + name);
        QDir(dir + name).removeRecursively();
    }
}

} // namespace
} // namespace kt
