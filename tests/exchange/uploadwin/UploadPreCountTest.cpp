#include "exchange/uploadwin/UploadPreCount.h"

#include "exchange/upload/AcceptedAds.h"
#include "exchange/upload/PhotoEncoding.h"
#include "exchange/upload/UploadWorker.h"
#include "tests/exchange/handbook/PeakMemory.h"
#include "tests/exchange/upload/UploadFixture.h"
#include "store/RowState.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TimeAllowance.h"

#include <QFile>

#include <gtest/gtest.h>

#include <set>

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
              QStringList({job.sectionTitles[0],
                           QStringLiteral("\tAd №%1\t\t-\t \"%2\" is damaged: its header claims 65500 x 65500 pixels, "
                                          "more than its data can hold; it goes as it stands ")
                               .arg(id)
                               .arg(job.photoFolders[0] + QStringLiteral("claim.jpg"))}));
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
                  QStringList({job.sectionTitles[0],
                               QStringLiteral("\tAd №%1\t\t-\t \"%2\" is damaged: its header claims %3 x %3 pixels, "
                                              "more than its data can hold; it goes as it stands ")
                                   .arg(id)
                                   .arg(job.photoFolders[0] + name)
                                   .arg(side)}));
    }
}

// The site accepted an ad of every section whose mark was kept out (another
// program read the file); the user then deleted it, its row reading as an ad
// never sent that was deleted. The count writes the kept marks first, so the
// deletion counts as waiting, and the lists hear of the rows it marked;
// while another program still keeps the marks out, the ads kept count as
// waiting all the same and the records stay.
TEST_F(UploadPreCountTest, AnAdWhoseAcceptanceIsKeptCountsAsWaitingAfterItsDeletion)
{
    for (const bool stillReadByAnother : {false, true}) {
        SCOPED_TRACE(stillReadByAnother);
        AcceptedAdsFile kept(folder.dbPath());
        std::set<std::pair<int, qint64>> ads;
        for (int s = 0; s < kSectionCount; ++s) {
            const qint64 id = AddAd(s);
            AcceptedAd ad;
            ad.section = s;
            ad.id = id;
            ad.user = test::kDemoProgramId;
            ad.siteNumber = QString::number(800000 + s);
            Query row(db);
            row.open(QStringLiteral("select hash, local_param, local_value, saled, datein from %1 where id = ?")
                         .arg(Table(s)),
                     {id});
            ad.hash = row.value(0, 0);
            ad.sent = {row.value(0, 1), row.value(0, 2), row.value(0, 3), row.value(0, 4)};
            QString error;
            ASSERT_TRUE(kept.add(ad, &error)) << error.toStdString();
            const RowStateChange deleted = ResolveRowState(AdOperation::Delete, QStringLiteral("add"), QStringLiteral("0"));
            db.exec(QStringLiteral("update %1 set local_param = ?, local_value = ? where id = ?").arg(Table(s)),
                    {*deleted.localParam, *deleted.localValue, id});
            ads.insert({s, id});
        }
        test::HeldReader reader(folder.dbPath());
        if (stillReadByAnother)
            reader.hold();
        const PreCountResult count = CountUpload(db, MakeUploadJob(folder.dbPath(), false));
        reader.letGo();
        EXPECT_TRUE(count.error.isEmpty()) << count.error.toStdString();
        EXPECT_EQ(count.ads, kSectionCount);
        std::set<std::pair<int, qint64>> marked;
        for (const AcceptedAd& ad : count.marked)
            marked.insert({ad.section, ad.id});
        test::SecondConnection check(folder.dbPath());
        for (const auto& [s, id] : ads) {
            const QString state = check.rows(QStringLiteral("select local_param || ' ' || local_value || ' ' || "
                                                            "ifnull(id_trv, '') from %1 where id = %2")
                                                 .arg(Table(s))
                                                 .arg(id))
                                      .at(0)
                                      .at(0);
            if (stillReadByAnother) {
                EXPECT_NE(state, QStringLiteral("del 0 %1").arg(800000 + s)) << s;
                continue;
            }
            EXPECT_EQ(state, QStringLiteral("del 0 %1").arg(800000 + s)) << s;
        }
        using Ads = std::set<std::pair<int, qint64>>;
        EXPECT_EQ(marked, stillReadByAnother ? Ads() : ads);
        EXPECT_EQ(QFile::exists(kept.path()), stillReadByAnother);
        if (stillReadByAnother) {
            EXPECT_TRUE(count.keptTold.contains(QStringLiteral("in use by another program")))
                << count.keptTold.toStdString();
            QFile::remove(kept.path());
        }
        for (const auto& [s, id] : ads)
            db.exec(QStringLiteral("update %1 set local_value = 2 where id = ?").arg(Table(s)), {id});
    }
}

} // namespace
} // namespace kt
