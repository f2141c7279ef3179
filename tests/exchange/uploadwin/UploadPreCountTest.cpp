#include "exchange/uploadwin/UploadPreCount.h"

#include "exchange/upload/PhotoEncoding.h"
#include "exchange/upload/UploadWorker.h"
#include "tests/exchange/handbook/PeakMemory.h"
#include "tests/exchange/upload/UploadFixture.h"
#include "tests/support/TimeAllowance.h"

#include <gtest/gtest.h>

namespace kt {
namespace {

TEST(Base64TextSize, AgreesWithTheEncoder)
{
    for (const qint64 n : {0, 1, 2, 3, 56, 57, 58, 2735, 2736, 2737, 5472, 10000}) {
        QByteArray text;
        EncodeStreamBase64(QByteArray(qsizetype(n), 'x'), text);
        EXPECT_EQ(Base64TextSize(n), text.size()) << n;
    }
}

class UploadPreCountTest : public test::UploadFixture {};

// The count is the size of the bodies the upload composes, photos included,
// whether a photo goes as its file stands or scaled down.
TEST_F(UploadPreCountTest, CountsTheBytesTheUploadComposes)
{
    MakePhoto(0, QStringLiteral("narrow.jpg"), 800, 600);
    MakePhoto(0, QStringLiteral("wide.jpg"), 2000, 1500);
    AddAd(0, {{QStringLiteral("photo"), QStringLiteral("narrow.jpg")}});
    AddAd(0, {{QStringLiteral("photo"), QStringLiteral("wide.jpg")}});
    AddAd(0, {{QStringLiteral("photo"), QStringLiteral("narrow.jpg,wide.jpg,missing.jpg")}});
    AddAd(4);
    for (const bool onlyOne : {true, false}) {
        UploadJob job = MakeUploadJob(folder.dbPath(), false);
        job.onlyOnePhoto = onlyOne;
        qint64 composed = 0;
        int ads = 0;
        for (int s = 0; s < kSectionCount; ++s) {
            Query q(db);
            OpenUploadSelection(q, s, job);
            const UploadRowReader reader = IndexedRowOf(q);
            UploadBodyOptions options;
            options.onlyOnePhoto = onlyOne;
            options.photoFolder = job.photoFolders[s];
            for (int r = 0; r < q.recordCount(); ++r, ++ads) {
                q.setRow(r);
                const UploadBody body = ComposeUploadBody(s, reader, SoundOptionsOf(db), job.who, options);
                EXPECT_EQ(body.notComposed, 0);
                composed += body.bytes.size();
            }
        }
        const PreCountResult count = CountUpload(db, job);
        EXPECT_EQ(count.ads, 4);
        EXPECT_EQ(ads, 4);
        EXPECT_EQ(count.bytes, composed) << onlyOne;
        EXPECT_GT(count.bytes, 100000);   // the photos are in it
        EXPECT_TRUE(count.error.isEmpty());
    }
}

TEST_F(UploadPreCountTest, AStepAnsweringFalseCancelsBeforeTheNextAd)
{
    for (int i = 0; i < 5; ++i)
        AddAd(0);
    int steps = 0;
    const PreCountResult count =
        CountUpload(db, MakeUploadJob(folder.dbPath(), false), [&](int ads, qint64) { return ++steps, ads < 2; });
    EXPECT_TRUE(count.cancelled);
    EXPECT_EQ(count.ads, 2);
    EXPECT_EQ(steps, 3);
}

// The window's thread runs the count: it lets events through (and heeds a
// cancel) between an ad's photos too, each of which may take long.
TEST_F(UploadPreCountTest, TheStepRunsBetweenAnAdsPhotos)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        MakePhoto(0, name, 2000, 1500);
    AddAd(0, {{QStringLiteral("photo"), QStringLiteral("a.jpg;b.jpg;c.jpg")}});
    UploadJob job = MakeUploadJob(folder.dbPath(), false);
    job.onlyOnePhoto = false;
    int steps = 0;
    const PreCountResult all = CountUpload(db, job, [&](int, qint64) { return ++steps, true; });
    EXPECT_EQ(all.ads, 1);
    EXPECT_GE(steps, 4);   // before the ad and before each photo

    steps = 0;
    const PreCountResult cancelled = CountUpload(db, job, [&](int, qint64) { return ++steps < 3; });
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(cancelled.ads, 0);
    EXPECT_EQ(steps, 3);
}

// A damaged photo of 11 KB whose header claims 65500 x 65500 pixels: the
// count neither decodes it (at 1/8 it would take 268 MB) nor keeps memory
// for it afterwards; it is counted as it goes, as it stands.
TEST_F(UploadPreCountTest, APhotoTooLargeToDecodeIsCountedAsItStands)
{
    MakeClaimingPhoto(0, QStringLiteral("claim.jpg"), 65500);
    MakePhoto(0, QStringLiteral("wide.jpg"), 2000, 1500);
    const qint64 id = AddAd(0, {{QStringLiteral("photo"), QStringLiteral("claim.jpg;wide.jpg")}});
    UploadJob job = MakeUploadJob(folder.dbPath(), false);
    job.onlyOnePhoto = false;
    constexpr qint64 kBound = qint64(48) << 20;   // far below the claimed picture's 268 MB
    test::PeakMemory peak;
    peak.start();
    const qint64 before = test::MemoryKb("VmRSS") * 1024;
    const PreCountResult count = CountUpload(db, job);
    EXPECT_LT(peak.growth(), kBound);
    EXPECT_LT(test::MemoryKb("VmRSS") * 1024 - before, kBound);

    Query q(db);
    OpenUploadSelection(q, 0, job);
    ASSERT_EQ(q.recordCount(), 1);
    UploadBodyOptions options;
    options.onlyOnePhoto = false;
    options.photoFolder = job.photoFolders[0];
    const UploadBody body = ComposeUploadBody(0, IndexedRowOf(q), SoundOptionsOf(db), job.who, options);
    EXPECT_EQ(count.ads, 1);
    EXPECT_EQ(count.bytes, body.bytes.size());
    EXPECT_EQ(count.photosNotScaled,
              QStringList{QStringLiteral("Ad №%1: \"%2\" is damaged: its header claims 65500 x 65500 pixels, more than "
                                         "its data can hold; it goes as it stands")
                              .arg(id)
                              .arg(job.photoFolders[0] + QStringLiteral("claim.jpg"))});
}

// The same damaged photo of 11 KB claiming ever larger pictures, each of
// which libjpeg would decode to its end, grey past the data, for seconds at
// the larger sizes: the count (the window's thread) refuses each before
// decoding, names it as damaged, counts it as it stands, and spends on it
// less processor time than on an ordinary photo of 12 megapixels, measured
// here, and no memory of its claimed size.
TEST_F(UploadPreCountTest, APhotoClaimingMoreThanItsDataHoldsIsRefusedAtOnce)
{
    UploadJob job = MakeUploadJob(folder.dbPath(), false);
    job.onlyOnePhoto = false;
    // Counts the one waiting ad with its photo, then takes it out of the
    // next counts; the count's processor time.
    auto countOne = [&](const QString& photo, PreCountResult* count) {
        const qint64 id = AddAd(0, {{QStringLiteral("photo"), photo}});
        const test::ThreadTime took;
        *count = CountUpload(db, job);
        const qint64 ms = took.cpuMs();
        db.exec(QStringLiteral("UPDATE %1 SET local_value = 2 WHERE id = ?").arg(Table(0)), {id});
        return std::pair(id, ms);
    };
    MakePhoto(0, QStringLiteral("ordinary.jpg"), 4000, 3000);
    test::TimeAllowance allowed(5, 1, [&] {
        PreCountResult count;
        const qint64 ms = countOne(QStringLiteral("ordinary.jpg"), &count).second;
        EXPECT_TRUE(count.photosNotScaled.isEmpty());
        return ms;
    });
    constexpr qint64 kBound = qint64(48) << 20;
    for (const int side : {9000, 16384, 24000, 48000, 64000, 65500}) {
        SCOPED_TRACE(side);
        const QString name = QStringLiteral("claim%1.jpg").arg(side);
        const QByteArray claim = MakeClaimingPhoto(0, name, side);
        test::PeakMemory peak;
        peak.start();
        const qint64 before = test::MemoryKb("VmRSS") * 1024;
        PreCountResult count;
        const auto [id, ms] = countOne(name, &count);
        EXPECT_LT(peak.growth(), kBound);
        EXPECT_LT(test::MemoryKb("VmRSS") * 1024 - before, kBound);
        EXPECT_TRUE(allowed.admits(ms)) << ms << " ms; " << allowed.describe();
        EXPECT_EQ(count.ads, 1);
        EXPECT_GT(count.bytes, Base64TextSize(claim.size()));   // the file as it stands
        EXPECT_EQ(count.photosNotScaled,
                  QStringList{QStringLiteral("Ad №%1: \"%2\" is damaged: its header claims %3 x %3 pixels, more "
                                             "than its data can hold; it goes as it stands")
                                  .arg(id)
                                  .arg(job.photoFolders[0] + name)
                                  .arg(side)});
    }
}

} // namespace
} // namespace kt
