/*
 * Checks the upload's photo helpers. It covers how EncodeStreamBase64 lays Base64 text into
 * CRLF-ended lines and reports progress, how ScaledPhotoHeight rounds, and when ScalePhoto
 * re-encodes a stored photo or hands its bytes back unchanged.
 */
#include "exchange/upload/PhotoEncoding.h"

#include "core/photos/PhotoFiles.h"
#include "tests/exchange/upload/UploadFixture.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kt {
namespace {

QByteArray Bytes(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    // The byte pattern i*7+3 wraps in char, so the encoded text is varied rather than one repeated
    // digit.
    for (int i = 0; i < n; ++i)
        b[i] = char(i * 7 + 3);
    return b;
}

TEST(Base64Lines, LineLayoutAtBlockEdges)
{
    struct Case {
        int bytes;
        int lines;          // lines of text
        bool endsWithCrLf;
        qint64 counted;     // bytes told to the photo bar
    };
    // 57 input bytes make one 76-digit line. 2736 = 48 × 57 is where the table expects a trailing
    // CRLF. The bar is expected to hear only of bytes past the first 2736, so 5473 bytes give
    // 2737.
    const Case cases[] = {
        {0, 0, false, 0},      {1, 1, false, 0},        {57, 1, false, 0},      {58, 2, false, 0},
        {2736, 48, true, 0},   {2737, 49, false, 1},    {5472, 96, true, 2736}, {5473, 97, false, 2737},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const QByteArray input = Bytes(c.bytes);
        // The leading byte shows that the encoder appends to out rather than replacing it; it is
        // removed before the layout checks.
        QByteArray out("x");   // appended to, never replaced
        qint64 counted = 0;
        EncodeStreamBase64(input, out, [&](qint64 n) { counted += n; });
        ASSERT_TRUE(out.startsWith('x'));
        out.remove(0, 1);
        EXPECT_EQ(out.endsWith("\r\n"), c.endsWithCrLf);
        QList<QByteArray> lines = out.split('\n');
        if (c.endsWithCrLf)
            lines.removeLast();
        // Splitting empty text still yields one empty piece, so empty output is counted as zero
        // lines here.
        const int n = out.isEmpty() ? 0 : int(lines.size());
        EXPECT_EQ(n, c.lines);
        for (int i = 0; i < n; ++i) {
            const bool last = i == n - 1;
            const QByteArray line = lines[i];
            if (!last || c.endsWithCrLf) {
                EXPECT_TRUE(line.endsWith('\r'));
                // Splitting on '\n' leaves the '\r' on each line, so 76 digits plus it make 77
                // bytes.
                EXPECT_EQ(line.size(), 77);
            } else {
                EXPECT_FALSE(line.endsWith('\r'));
                EXPECT_LE(line.size(), 76);
            }
        }
        EXPECT_EQ(QByteArray::fromBase64(QByteArray(out).replace("\r\n", "")), input);
        EXPECT_EQ(counted, c.counted);
    }
}

TEST(ScalePhoto, HeightRoundsHalvesToEven)
{
    struct Case {
        int w, h, expected;
    } cases[] = {{2048, 1536, 768}, {2048, 1537, 768}, {2048, 1539, 770}, {4000, 3000, 768}, {3000, 4000, 1365}};
    for (const Case& c : cases)
        EXPECT_EQ(ScaledPhotoHeight(c.w, c.h, 1024), c.expected) << c.w << "x" << c.h;
}

class ScalePhotoTest : public test::UploadFixture {};

TEST_F(ScalePhotoTest, NarrowPhotoIsSentAsStoredWidePhotoIsScaledTo1024)
{
    const QByteArray narrow = MakePhoto(0, "narrow.jpg", 800, 600);
    EXPECT_EQ(ScalePhoto(1024, PhotoDir(0) + "narrow.jpg"), narrow);
    const QByteArray exact = MakePhoto(0, "exact.jpg", 1024, 100);
    EXPECT_EQ(ScalePhoto(1024, PhotoDir(0) + "exact.jpg"), exact);

    MakePhoto(0, "wide.jpg", 2048, 1536);
    const QByteArray scaled = ScalePhoto(1024, PhotoDir(0) + "wide.jpg");
    const QImage image = DecodeJpegData(scaled);
    EXPECT_EQ(image.size(), QSize(1024, 768));
    // Baseline JPEG: a start-of-frame 0 marker, no progressive one.
    EXPECT_TRUE(scaled.contains(QByteArray("\xFF\xC0", 2)));
    EXPECT_FALSE(scaled.contains(QByteArray("\xFF\xC2", 2)));

    // A missing file gives empty bytes, while a file that does not decode comes back byte for
    // byte.
    EXPECT_TRUE(ScalePhoto(1024, PhotoDir(0) + "missing.jpg").isEmpty());
    QFile junk(PhotoDir(0) + "junk.jpg");
    junk.open(QIODevice::WriteOnly);
    junk.write("not a picture");
    junk.close();
    EXPECT_EQ(ScalePhoto(1024, PhotoDir(0) + "junk.jpg"), QByteArray("not a picture"));
}

} // namespace
} // namespace kt
