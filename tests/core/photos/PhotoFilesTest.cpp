/*
 * Tests the photo file helpers: counter-based names, checks on stored names, copying a picked
 * photo into a photo folder without overwriting anything, copying a folder's .jpg files, telling
 * JPEGs from other files, and decoding and thumbnailing within size bounds. The PhotoCopy fixture
 * opens the database in a temporary program folder and writes a small JPEG source. It reads the
 * counter from the def table through a second connection, so each check sees what another
 * connection to the file would see after CopyNewPhoto.
 */
#include "core/db/DataModule.h"
#include "core/photos/PhotoFiles.h"
#include "core/settings/Settings.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::test;

namespace {

// A small real JPEG: white picture of w x h with a red left half.
QByteArray MakeJpeg(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    // Red fills columns 0 to w/2-1, by integer division; for w = 100 that is columns 0..49.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            img.setPixel(x, y, qRgb(255, 0, 0));
    // JPEG is lossy, so colours come back only near these values, which is why the thumbnail test
    // compares within a tolerance.
    return EncodeJpeg(img, 90);
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // An ASSERT inside a void helper only returns from the helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so it compares equal to an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(PhotoNames, CounterNamesKeepTheSourceExtensionAsWritten)
{
    struct Case {
        const char *prefix, *counter, *source, *name;
    } cases[] = {
        {"auto", "0", "/p/photo.jpg", "auto000000000000000.jpg"},
        {"auto", "007", "/p/x.jpeg", "auto000000000000007.jpeg"},
        {"auto", "42", "/p/IMG_7.JPG", "auto000000000000042.JPG"},
        {"moto", "5", "/p/noext", "moto000000000000005"},
        {"moto", "5", "/p.d/noext", "moto000000000000005"},
        {"tyre", "1234567890123456", "/p/a.Jpg", "tyre1234567890123456.Jpg"},
    };
    // The counter is left-padded with zeros to 15 digits after the prefix ("0" gives
    // 000000000000000), and a longer counter is kept whole. The extension keeps its case. A name
    // without an extension gets none, even when the folder ("/p.d") has a dot.
    for (const Case& c : cases)
        EXPECT_EQ(PhotoFileName(c.prefix, c.counter, c.source), QString(c.name)) << c.source;
}

TEST(PhotoNames, StoredNamesMustBePlainFileNames)
{
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {
        {"auto000000000000001.jpg", true}, {"a..b.jpg", true},      {"", false},
        {".", false},                      {"..", false},           {"../x.jpg", false},
        {"sub/x.jpg", false},              {"..\\..\\x.jpg", false}, {"/etc/passwd", false},
    };
    // Dots inside a name are allowed ("a..b.jpg"). Empty names, "." and "..", and anything with a
    // forward or back slash are not plain.
    for (const Case& c : cases)
        EXPECT_EQ(IsPlainPhotoName(c.name), c.plain) << c.name;
    EXPECT_EQ(ResolvePhotoName("/f/", "a.jpg"), "/f/a.jpg");
    // An empty name resolves to the folder itself, although IsPlainPhotoName refuses ""; a name
    // that is not plain resolves to "".
    EXPECT_EQ(ResolvePhotoName("/f/", ""), "/f/");
    EXPECT_EQ(ResolvePhotoName("/f/", "../a.jpg"), "");
    // An embedded NUL makes a name not plain.
    EXPECT_FALSE(IsPlainPhotoName(QString("a") + QChar(0) + "b"));
}

TEST(PhotoNames, SplitKeepsEmptyPieces)
{
    // n separators always give n+1 pieces, so "" gives one empty piece and ";;" gives three.
    EXPECT_EQ(SplitPhotoList("a;b"), QStringList({"a", "b"}));
    EXPECT_EQ(SplitPhotoList("a;"), QStringList({"a", ""}));
    EXPECT_EQ(SplitPhotoList(""), QStringList({""}));
    EXPECT_EQ(SplitPhotoList(";;"), QStringList({"", "", ""}));
}

class PhotoCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenDatabase(Settings::Program(), dm));
        // The source has an upper-case extension, so every copy of it ends in ".JPG".
        source = folder.path("in/IMG_1.JPG");
        WriteFile(source, MakeJpeg(32, 24));
    }
    QString Counter() { return SecondConnection(folder.dbPath()).scalar("select value_ from def where name='counter_photo'"); }
    void SetCounter(const QString& v)
    {
        // The counter is stored as text, so values like "007" or "1,5" are kept exactly as
        // written.
        dm.DB1.exec("update def set value_ = ? where name = 'counter_photo'", {v});
    }

    TempProgramFolder folder;
    TDtModMain dm;
    QString source;
};

TEST_F(PhotoCopy, NamesByCounterAndAdvancesIt)
{
    EXPECT_EQ(Counter(), "0");
    const QString dest = CopyNewPhoto(source, "photo\\auto\\", "auto", dm.DB1);
    // "photo\\auto\\" resolves under the program folder to photo/auto/. Counter 0 names the copy
    // ...000 and is then advanced to 1.
    EXPECT_EQ(dest, folder.path("photo/auto/auto000000000000000.JPG"));
    EXPECT_EQ(ReadFile(dest), ReadFile(source));
    EXPECT_EQ(Counter(), "1");

    SetCounter("007");
    EXPECT_EQ(CopyNewPhoto(source, "photo\\auto\\", "auto", dm.DB1),
              folder.path("photo/auto/auto000000000000007.JPG"));
    // The counter is taken as a number, not as text: "007" names ...007 and is then stored as "8".
    EXPECT_EQ(Counter(), "8");
}

TEST_F(PhotoCopy, ACopiedNameNeverHoldsTheListSeparator)
{
    // The file dialog takes a typed name whatever its filter says, so a
    // photo's extension may hold ";", which would split the stored list.
    struct Case {
        const char* source;
        bool jpeg;
        const char* name;
    } cases[] = {
        {"in/odd.jp;g", true, "auto000000000000000.jpg"},
        {"in/two.;", true, "auto000000000000001.jpg"},
        {"in/notes.t;x;t", false, "auto000000000000002.txt"},
        {"in/semi;colon.JPEG", true, "auto000000000000003.JPEG"},   // only the extension names the copy
    };
    // Traced: "jp;g" becomes "jpg", "t;x;t" becomes "txt", and the ".;" of a JPEG becomes ".jpg".
    // Each row advances the counter by one, from 0 to 3.
    for (const Case& c : cases) {
        const QByteArray bytes = c.jpeg ? MakeJpeg(16, 8) : QByteArray("plain text");
        WriteFile(folder.path(c.source), bytes);
        const QString dest = CopyNewPhoto(folder.path(c.source), "photo\\auto\\", "auto", dm.DB1);
        EXPECT_EQ(dest, folder.path(QString("photo/auto/") + c.name)) << c.source;
        EXPECT_EQ(ReadFile(dest), bytes) << c.source;
    }
}

TEST_F(PhotoCopy, NeverOverwritesAPhotoThatHasTheCountersName)
{
    // The counter fell behind the folder (an older database put back).
    SetCounter("5");
    const QString taken5 = folder.path("photo/hlam/hlam000000000000005.JPG");
    const QString taken6 = folder.path("photo/hlam/hlam000000000000006.JPG");
    WriteFile(taken5, "another ad's photo 5");
    WriteFile(taken6, "another ad's photo 6");
    const QString dest = CopyNewPhoto(source, "photo\\hlam\\", "hlam", dm.DB1);
    // Counter 5 meets names 5 and 6 already taken, so the copy gets 7 and the counter is set one
    // past it, to 8.
    EXPECT_EQ(dest, folder.path("photo/hlam/hlam000000000000007.JPG"));
    EXPECT_EQ(ReadFile(taken5), "another ad's photo 5");
    EXPECT_EQ(ReadFile(taken6), "another ad's photo 6");
    EXPECT_EQ(ReadFile(dest), ReadFile(source));
    EXPECT_EQ(Counter(), "8");
    // A name taken with another extension is no clash.
    SetCounter("5");
    WriteFile(folder.path("in/other.jpeg"), MakeJpeg(8, 8));
    // The clash check compares whole names, extension included, so ...005.JPG does not block
    // ...005.jpeg.
    EXPECT_EQ(CopyNewPhoto(folder.path("in/other.jpeg"), "photo\\hlam\\", "hlam", dm.DB1),
              folder.path("photo/hlam/hlam000000000000005.jpeg"));
}

// Anything under the next photo name is passed over for the next free
// number: a symbolic link that leads nowhere (which no look that follows
// links sees), one that leads to a file, a folder. Nothing is written
// through a link, and what was there stays as it was.
TEST_F(PhotoCopy, AnythingUnderTheNextNameIsPassedOverNeverWrittenThrough)
{
    const QString elsewhere = folder.path("elsewhere/photo.jpg");
    // This known content lets the test show that nothing was written through a link that points
    // here.
    WriteFile(elsewhere, "another program's file");
    const QString nowhere = folder.path("elsewhere/none.jpg");
    struct Case {
        const char* what;
        QString target;   // a link's; "" for a folder
    };
    const Case cases[] = {
        {"a symbolic link that leads nowhere", nowhere},
        {"a symbolic link to a file", elsewhere},
        {"a folder", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetCounter("5");
        const QString next = folder.path("photo/hlam/hlam000000000000005.JPG");
        // QFile::link(target, next) makes next a symbolic link to target; for the nowhere case the
        // link dangles.
        ASSERT_TRUE(c.target.isEmpty() ? QDir().mkpath(next) : QFile::link(c.target, next));
        const QString dest = CopyNewPhoto(source, "photo\\hlam\\", "hlam", dm.DB1);
        EXPECT_EQ(dest, folder.path("photo/hlam/hlam000000000000006.JPG"));
        EXPECT_EQ(ReadFile(dest), ReadFile(source));
        EXPECT_EQ(QFileInfo(next).symLinkTarget(), c.target);
        EXPECT_EQ(QFileInfo(next).isDir(), c.target.isEmpty());
        EXPECT_EQ(ReadFile(elsewhere), "another program's file");
        EXPECT_FALSE(QFileInfo::exists(nowhere));
        // Name 5 is skipped and 6 is written, so the counter ends one past it, at 7.
        EXPECT_EQ(Counter(), "7");
        // The copy, the link and the folder are each removed, so the next row starts from the same
        // state with the counter set back to 5.
        QFile::remove(dest);
        QFile::remove(next);
        QDir(next).removeRecursively();
    }
}

TEST_F(PhotoCopy, MissingFolderIsMadeMissingSourceCopiesNothing)
{
    QDir(folder.path("photo/moto")).removeRecursively();
    EXPECT_EQ(CopyNewPhoto(source, "photo\\moto\\", "moto", dm.DB1),
              folder.path("photo/moto/moto000000000000000.JPG"));
    EXPECT_THROW(CopyNewPhoto(folder.path("in/none.jpg"), "photo\\moto\\", "moto", dm.DB1), PhotoError);
    // An empty source path returns "" without throwing, while a missing file throws. Only the one
    // successful copy advanced the counter, to 1.
    EXPECT_EQ(CopyNewPhoto("", "photo\\moto\\", "moto", dm.DB1), "");
    EXPECT_EQ(Counter(), "1");
}

TEST_F(PhotoCopy, UnusableCounterStopsBeforeAnythingIsWritten)
{
    for (const char* bad : {"", "abc", "1,5"}) {
        SetCounter(bad);
        EXPECT_THROW(CopyNewPhoto(source, "photo\\auto\\", "auto", dm.DB1), PhotoError) << bad;
        // A counter that cannot be read as a whole number throws before any write, and the stored
        // text stays as it was.
        EXPECT_EQ(Counter(), QString(bad));
    }
    dm.DB1.exec("delete from def where name = 'counter_photo'");
    EXPECT_THROW(CopyNewPhoto(source, "photo\\auto\\", "auto", dm.DB1), PhotoError);
    // Neither the bad values nor a missing counter row left a file in the folder.
    EXPECT_TRUE(QDir(folder.path("photo/auto")).entryList(QDir::Files).isEmpty());
}

TEST_F(PhotoCopy, JpegFilesOfAFolderAnyCaseNeverReplacing)
{
    const QString from = folder.path("photo/constr/");
    const QString to = folder.path("photo/auto/");
    WriteFile(from + "a.jpg", "A");
    WriteFile(from + "B.JPG", "B");
    WriteFile(from + "c.jpeg", "C");
    WriteFile(from + ".hidden.jpg", "H");
    WriteFile(from + "ro.jpg", "R");
    QFile::setPermissions(from + "ro.jpg", QFile::ReadOwner);
    QDir().mkpath(from + "dir.jpg");
    WriteFile(to + "a.jpg", "already there");
    // Copied: files ending in .jpg in any case, hidden and read-only ones included. Skipped: .jpeg
    // files and a folder named like a photo. An existing a.jpg is not replaced, and a missing
    // source folder gives no error.
    CopyJpegFiles(from, to);
    EXPECT_EQ(ReadFile(to + "a.jpg"), "already there");
    EXPECT_EQ(ReadFile(to + "B.JPG"), "B");
    EXPECT_EQ(ReadFile(to + ".hidden.jpg"), "H");
    EXPECT_EQ(ReadFile(to + "ro.jpg"), "R");
    EXPECT_FALSE(QFileInfo::exists(to + "c.jpeg"));
    EXPECT_FALSE(QFileInfo::exists(to + "dir.jpg"));
    CopyJpegFiles(folder.path("no/such/"), to);   // nothing, no error
}

TEST(PhotoJpeg, CheckJpegFileTellsPhotosFromOtherFiles)
{
    TempProgramFolder folder(QString{});
    const QByteArray jpeg = MakeJpeg(64, 48);
    WriteFile(folder.path("real.jpg"), jpeg);
    const QByteArray big = MakeJpeg(640, 480);
    WriteFile(folder.path("truncated.jpg"), big.left(big.size() - 100));   // header intact, image data cut
    WriteFile(folder.path("header_cut.jpg"), jpeg.left(40));
    WriteFile(folder.path("empty.jpg"), QByteArray());
    WriteFile(folder.path("text.jpg"), "not a picture at all");
    // Saved as PNG despite the .jpg name, so the content, not the name, is what gets checked.
    QImage(8, 8, QImage::Format_RGB32).save(folder.path("picture.jpg"), "PNG");
    QDir().mkpath(folder.path("dir.jpg"));
    struct Case {
        const char* file;
        int result;
    } cases[] = {
        {"real.jpg", 1},    {"truncated.jpg", 1}, {"header_cut.jpg", -1}, {"empty.jpg", -1},
        {"text.jpg", -1},   {"picture.jpg", -1},  {"missing.jpg", 0},     {"dir.jpg", 0},
    };
    // 1 means a JPEG, even with its image data cut as long as the header is whole. -1 means a file
    // that is not one. 0 means there is no file to check: a missing path, a folder or an empty
    // path.
    for (const Case& c : cases)
        EXPECT_EQ(CheckJpegFile(folder.path(c.file)), c.result) << c.file;
    EXPECT_EQ(CheckJpegFile(""), 0);
    EXPECT_EQ(JpegImageSize(folder.path("real.jpg")), QSize(64, 48));
    EXPECT_FALSE(JpegImageSize(folder.path("text.jpg")).isValid());
    EXPECT_THROW(DecodeJpeg(folder.path("text.jpg")), PhotoError);
    EXPECT_THROW(JpegThumbnail(60, 80, folder.path("empty.jpg")), PhotoError);
}

TEST(PhotoJpeg, ThumbnailGeometry)
{
    struct Case {
        int w0, h0, left, top, width, height;
    } cases[] = {
        {100, 200, 25, 0, 30, 60},
        {200, 100, 0, 10, 80, 40},
        {50, 50, 0, 0, 80, 60},     // square: stretched over the box
        {100, 90, 0, -6, 80, 72},   // cut at top and bottom
        {160, 75, 0, 11, 80, 38},   // 37.5 -> 38 (half to even)
        {160, 65, 0, 14, 80, 32},   // 32.5 -> 32 (half to even)
        {4000, 3000, 0, 0, 80, 60},
    };
    for (const Case& c : cases) {
        // Worked example: 100x200 is taller than wide, so it is scaled to height 60 and width 30,
        // with left (80-30)/2 = 25. A wider picture fills width 80 even when its height overflows:
        // 100x90 gives height 72 and top (60-72)/2 = -6.
        const ThumbnailPlace p = ThumbnailGeometry(c.w0, c.h0, 80, 60);
        EXPECT_EQ(std::make_tuple(p.left, p.top, p.width, p.height),
                  std::make_tuple(c.left, c.top, c.width, c.height))
            << c.w0 << "x" << c.h0;
    }
}

TEST(PhotoJpeg, ThumbnailDrawsThePictureOnBlack)
{
    TempProgramFolder folder(QString{});
    WriteFile(folder.path("tall.jpg"), MakeJpeg(100, 200));   // red left half, white right half
    // The arguments are height then width, and the result is 80x60. The picture covers columns
    // 25..54, with its red half at 25..39 and its white half at 40..54.
    const QImage t = JpegThumbnail(60, 80, folder.path("tall.jpg"));
    ASSERT_EQ(t.size(), QSize(80, 60));
    auto near = [](QRgb c, QRgb want) {
        return std::abs(qRed(c) - qRed(want)) < 40 && std::abs(qGreen(c) - qGreen(want)) < 40 &&
               std::abs(qBlue(c) - qBlue(want)) < 40;
    };
    EXPECT_TRUE(near(t.pixel(10, 30), qRgb(0, 0, 0)));       // left of the picture (25..54)
    EXPECT_TRUE(near(t.pixel(70, 30), qRgb(0, 0, 0)));       // right of it
    EXPECT_TRUE(near(t.pixel(30, 30), qRgb(255, 0, 0)));     // its red half
    EXPECT_TRUE(near(t.pixel(50, 30), qRgb(255, 255, 255))); // its white half

    // A big picture is decoded at a DCT scale that still covers the box.
    EXPECT_EQ(JpegScaleFor(QSize(4000, 3000), QSize(80, 60)), 8);
    // The scale is the largest DCT divisor that keeps both sides at least the box: 400/8 = 50 <
    // 80, but 400/4 = 100 and 300/4 = 75 fit. For 100x90, 100/2 = 50 is already too narrow, so the
    // scale is 1.
    EXPECT_EQ(JpegScaleFor(QSize(400, 300), QSize(80, 60)), 4);
    EXPECT_EQ(JpegScaleFor(QSize(100, 90), QSize(80, 72)), 1);
    WriteFile(folder.path("big.jpg"), MakeJpeg(1600, 1200));
    // Scale 8 decodes 1600x1200 at 200x150.
    EXPECT_EQ(DecodeJpeg(folder.path("big.jpg"), 8).size(), QSize(200, 150));
    EXPECT_EQ(DecodeJpeg(folder.path("big.jpg")).size(), QSize(1600, 1200));
    EXPECT_EQ(JpegThumbnail(60, 80, folder.path("big.jpg")).size(), QSize(80, 60));
}

// A small file whose header claims a huge picture: a full-size decode is
// refused with the claimed size before any pixel is allocated. A thumbnail
// decodes at 1/8 a picture its data can hold (grey past the data); one its
// data cannot hold is refused as damaged before anything is decoded, though
// at 1/8 it would be within the bound (64000 x 64000 is 8000 x 8000 there:
// seconds of work and 256 MB for a thumbnail of 80 x 60).
TEST(PhotoJpeg, HeaderClaimingAHugePictureIsRefusedByItsSize)
{
    TempProgramFolder folder(QString{});
    const QByteArray small = MakeJpeg(16, 16);
    // The SOF0 marker holds the frame size. After the 2-byte marker, the 2-byte length and the
    // 1-byte precision, the height sits at offset 5 and the width at offset 7.
    const qsizetype sof = small.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    enum Thumbnail { Decodes, Damaged, TooLarge };
    struct Case {
        int side;
        Thumbnail thumbnail;
    } cases[] = {{64, Decodes}, {30000, Damaged}, {64000, Damaged}, {65500, TooLarge}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        QByteArray claimed = small;
        for (int at : {5, 7}) {   // height, then width, big-endian after length and precision
            // High byte first (side >> 8), then low byte. 65500 still fits in the 16 bits of each
            // field.
            claimed[sof + at] = static_cast<char>(c.side >> 8);
            claimed[sof + at + 1] = static_cast<char>(c.side & 0xff);
        }
        const QString path = folder.path(QStringLiteral("claim%1.jpg").arg(c.side));
        WriteFile(path, claimed);
        // JpegImageSize reports the size the header claims without decoding, so it matches even
        // for the forged sides.
        EXPECT_EQ(JpegImageSize(path), QSize(c.side, c.side));
        // Only sides whose square passes 64 million (8000 x 8000) are refused for a full decode:
        // 30000, 64000 and 65500.
        if (c.side > 8000) {
            try {
                DecodeJpeg(path);
                ADD_FAILURE() << "decoded";
            } catch (const PhotoError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("\"%1\" is too large to show: %2 x %2 pixels; at most 64 million "
                                                      "pixels can be shown").arg(path).arg(c.side));
            }
        }
        try {
            // At 1/8, 64000 becomes 8000, exactly at the bound, so it counts as damaged rather
            // than too large. 65500 / 8 = 8187.5 goes past the bound and is refused as too large.
            const QImage thumb = JpegThumbnail(60, 80, path);
            EXPECT_EQ(c.thumbnail, Decodes);
            EXPECT_EQ(thumb.size(), QSize(80, 60));
        } catch (const PhotoError& e) {
            EXPECT_NE(c.thumbnail, Decodes) << e.message().toStdString();
            if (c.thumbnail == Damaged)
                EXPECT_EQ(e.message(), QStringLiteral("\"%1\" is damaged: its header claims %2 x %2 pixels, more than "
                                                      "its data can hold").arg(path).arg(c.side));
            else
                EXPECT_TRUE(e.message().contains(QStringLiteral(" is too large to show: "))) << e.message().toStdString();
        }
    }
}
