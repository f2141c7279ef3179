#include "exchange/upload/UploadBody.h"

#include "core/db/Database.h"
#include "exchange/upload/PhotoEncoding.h"
#include "sections/SqlTexts.h"
#include "tests/exchange/handbook/PeakMemory.h"
#include "tests/exchange/upload/UploadFixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <jpeglib.h>

namespace kt {
namespace {

// A JPEG (quality 90) of width x height written by libjpeg row by row:
// fill gives each row in the space `given` (3 bytes a pixel for RGB, 4 for
// CMYK), which is stored as `stored`; arithmetic-coded when asked.
QByteArray EncodeRows(int width, int height, J_COLOR_SPACE given, J_COLOR_SPACE stored, bool arithmetic,
                      const std::function<void(qint64 y, unsigned char* row)>& fill)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = given == JCS_CMYK ? 4 : 3;
    cinfo.in_color_space = given;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, stored);
    cinfo.arith_code = arithmetic ? TRUE : FALSE;
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(size_t(width) * size_t(cinfo.input_components));
    while (cinfo.next_scanline < cinfo.image_height) {
        fill(cinfo.next_scanline, row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

// A camera's JPEG of width x height: smooth light across the picture and a
// fine grain on it, as a photo has.
QByteArray MakeOrdinaryJpeg(int width, int height)
{
    quint32 grain = 1;
    return EncodeRows(width, height, JCS_RGB, JCS_YCbCr, false, [&](qint64 y, unsigned char* row) {
        for (qint64 x = 0; x < width; ++x) {
            grain = grain * 1103515245u + 12345u;
            const int g = int(grain >> 16) % 17 - 8;
            row[size_t(x) * 3] = uchar(60 + 140 * x / width + g);
            row[size_t(x) * 3 + 1] = uchar(90 + 100 * y / height + g);
            row[size_t(x) * 3 + 2] = uchar(100 + 80 * (x + y) / (width + height) + g);
        }
    });
}

// What a picture of three upright bands shows, left to right: red, blue
// and a middle grey.
const QRgb kBands[] = {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(128, 128, 128)};

// The three bands printed in inks, as Photoshop writes them: Adobe's CMYK,
// every ink stored inverted (255 is no ink), stored as CMYK or as YCCK.
QByteArray MakeInkJpeg(int width, int height, J_COLOR_SPACE stored)
{
    // Red is full magenta and yellow, blue full cyan and magenta, the grey
    // half black.
    static const unsigned char kInks[3][4] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 127}};
    return EncodeRows(width, height, JCS_CMYK, stored, false, [width](qint64, unsigned char* row) {
        for (qint64 x = 0; x < width; ++x)
            std::memcpy(row + x * 4, kInks[x * 3 / width], 4);
    });
}

using test::kDemoProgramId;

const UploadIdentity kWho{kDemoProgramId, QStringLiteral("Demo"), QStringLiteral("Seller"), QStringLiteral("05.11.26")};
const QByteArray kHead = "DATA_TRANS_START=1&USER=DE30000010001a100_EN&NAME=Demo&LNAME=Seller&LANG=EN&VERSION=KO 3.1 [05.11.26]";

class UploadBodyTest : public test::UploadFixture {
protected:
    // The body of the ad with this id, read through the section's edit query.
    QByteArray Body(int section, qint64 id, UploadBodyOptions options = {})
    {
        return Composed(section, id, options).bytes;
    }
    UploadBody Composed(int section, qint64 id, UploadBodyOptions options = {})
    {
        Query q(db);
        q.open(SqlText(section, kEditQuery) + QStringLiteral(" WHERE bs.id = ?"), {id});
        EXPECT_EQ(q.recordCount(), 1);
        if (options.photoFolder.isEmpty())
            options.photoFolder = PhotoDir(section);
        return ComposeUploadBody(section, RowOfQuery(q), SoundOptionsOf(db), kWho, options);
    }
    // The JPEG bytes of a body's one photo (sent as its only photo), as the site decodes them.
    static QByteArray SentPhoto(const UploadBody& body)
    {
        const qsizetype from = body.bytes.indexOf("&FOTO=") + 6;
        const qsizetype to = body.bytes.indexOf("&DATA_TRANS_END=1", from);
        EXPECT_GT(from, 6);
        EXPECT_GT(to, from);
        return from > 6 && to > from ? QByteArray::fromBase64(body.bytes.mid(from, to - from).replace("\r\n", ""))
                                     : QByteArray();
    }
    // Writes bytes as the photo name of the section.
    void PutPhoto(int section, const QString& name, const QByteArray& bytes)
    {
        QFile f(PhotoDir(section) + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray B64(const QByteArray& bytes)
    {
        QByteArray out;
        EncodeStreamBase64(bytes, out);
        return out;
    }
};

TEST_F(UploadBodyTest, CarAdGoesOutByteForByte)
{
    MakePhoto(0, "wide.jpg", 2048, 1536);
    const QByteArray narrow = MakePhoto(0, "narrow.jpg", 800, 600);
    const QString note = QStringLiteral("  Машина \"как новая\" & AT&T=ok \r\n");
    const qint64 id = AddAd(0, {{"pricein", 1500.5},
                                {"run", 120000},
                                {"note", note},
                                {"volume", 1800},
                                {"origcode", "&#1058;&#1086;"},
                                {"model", "&#x41;"},
                                {"contact", QStringLiteral("☎ 555")},
                                {"l_s_firms", 1},
                                {"l_s_town", 2},
                                {"id_s_typecurrency", 2},
                                {"photo", "wide.jpg;narrow.jpg;missing.jpg;../secret.jpg"}});
    // The file a crafted name would point at exists: it must still not go out.
    QFile secret(folder.path("photo/secret.jpg"));
    ASSERT_TRUE(QFile::copy(PhotoDir(0) + "narrow.jpg", secret.fileName()));

    UploadBodyOptions options;
    options.onlyOnePhoto = false;
    const QByteArray body = Body(0, id, options);

    QByteArray expected = kHead;
    expected += "&TYPE_DATA=auto&ACT=add&PRICEIN=1500,5&RUN=120000"
                "&NOTE=\xCC\xE0\xF8\xE8\xED\xE0 \"\xEA\xE0\xEA \xED\xEE\xE2\xE0\xFF\" & AT&T=ok"
                "&VOLUME=1800&ORIGCODE=\xD2\xEE&ENGINETYPE=0&NAME_ENGINE=&TRANSTYPE=0&NAME_TRANS=&HELMTYPE=0"
                "&NAME_HELM=&SALED=0&OPTIONS=0&MODEL=&#x41;&L_S_FIRMS=1&NAME_FIRMS=Demo Motors&L_S_MARKS=0"
                "&NAME_MARKS=&L_S_TOWN=2&NAME_TOWN=Nakhodka&L_FIRMS=0&CONTACT=&#9742; 555&ENGINE=&L_S_TYPE=0"
                "&NAME_TYPE=&ID_S_TYPECURRENCY=2&NAME_CURRENCY=USD&AMONTH=0&AYEAR=0&MAINCONTACT="
                "&ID_USER=DE30000010001a100_EN&ID=" +
                QByteArray::number(id) +
                "&L_AUTOBASE_DRIVING_GEAR=0&L_AUTOBASE_COLOR=0&RUN_BY_RUSSIA=2&PTS_RECORD=1&VIDEO_URL=&USE_=1"
                "&ID_S_PRESENCE=1&NAME_PRESENCE=in stock";
    expected += "&FOTO[]=" + B64(ScalePhoto(1024, PhotoDir(0) + "wide.jpg"));
    expected += "&FOTO[]=" + B64(narrow);
    expected += "&DATA_TRANS_END=1";
    EXPECT_EQ(body, expected);

    // One-photo mode: "&FOTO=" and the first photo only.
    options.onlyOnePhoto = true;
    const QByteArray one = Body(0, id, options);
    EXPECT_TRUE(one.endsWith("&FOTO=" + B64(ScalePhoto(1024, PhotoDir(0) + "wide.jpg")) + "&DATA_TRANS_END=1"));
    EXPECT_EQ(one.count("&FOTO"), 1);
}

TEST_F(UploadBodyTest, WhenPhotosGoAndWhatActSays)
{
    const QByteArray photo = MakePhoto(7, "p.jpg", 300, 200);
    struct Case {
        const char* localParam;
        bool fullSync;
        bool onePhoto;
        const char* act;
        int photos;
    } cases[] = {
        {"add", false, false, "add", 1},   {"update", false, false, "update", 0},
        {"update", true, false, "update_repair", 1}, {"update_photo", false, false, "update_photo", 1},
        {"del", false, false, "del", 0},   {"del", true, false, "del", 0},
        {"add", true, false, "update_repair", 1},
        {"update", false, true, "update", 0},   // no photo block at all, not even the key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.localParam) + (c.fullSync ? " full" : ""));
        const qint64 id = AddAd(7, {{"local_param", c.localParam}, {"photo", "p.jpg;gone.jpg"}});
        UploadBodyOptions options;
        options.fullSync = c.fullSync;
        options.onlyOnePhoto = c.onePhoto;
        const QByteArray body = Body(7, id, options);
        EXPECT_TRUE(body.contains("&ACT=" + QByteArray(c.act) + "&"));
        EXPECT_EQ(body.count("&FOTO[]="), c.photos);
        EXPECT_EQ(body.contains("&FOTO="), false);
        if (c.photos) {
            EXPECT_TRUE(body.endsWith("&FOTO[]=" + B64(photo) + "&DATA_TRANS_END=1"));
        }
    }
    // One-photo mode keeps its key when the photo is skipped.
    const qint64 gone = AddAd(7, {{"photo", "gone.jpg"}});
    EXPECT_TRUE(Body(7, gone).endsWith("&FOTO=&DATA_TRANS_END=1"));
}

TEST_F(UploadBodyTest, CarAudioSendsItsOptionsInStoredOrder)
{
    const qint64 with = AddAd(11, {{"hash", "H1"}});
    const qint64 without = AddAd(11, {{"hash", "H2"}});
    for (int option : {7, 3, 12})
        db.exec("INSERT INTO basesound_options (hash_basesound, id_s_sound_options) VALUES (?, ?)", {"H1", option});
    EXPECT_TRUE(Body(11, with).contains("&SOUND_OPTIONS_ID[]=7&SOUND_OPTIONS_ID[]=3&SOUND_OPTIONS_ID[]=12&VIDEO_URL="));
    EXPECT_TRUE(Body(11, without).contains("&ID=" + QByteArray::number(without) + "&SOUND_OPTIONS_ID[]=&VIDEO_URL="));
}

// The upload's row reader answers as the query does, for every column and
// spelling, row after row, whether a name is asked as the same string again
// or as a new one each time, and in any order.
TEST_F(UploadBodyTest, TheIndexedReaderAnswersAsTheQuery)
{
    const qint64 first = AddAd(0, {{"note", "first"}, {"pricein", 10}});
    const qint64 second = AddAd(0, {{"note", "second"}, {"model", "&#x41;"}});
    Query q(db);
    q.open(SqlText(0, kEditQuery) + QStringLiteral(" WHERE bs.id IN (?, ?) ORDER BY bs.id"), {first, second});
    ASSERT_EQ(q.recordCount(), 2);
    const UploadRowReader indexed = IndexedRowOf(q);
    const UploadRowReader plain = RowOfQuery(q);
    QStringList names{QStringLiteral("no_such_column")};
    for (int c = 0; c < q.fieldCount(); ++c)
        names << q.fieldName(c) << q.fieldName(c).toLower() << q.fieldName(c).toUpper();
    for (int pass = 0; pass < 4; ++pass) {
        q.setRow(pass % 2);
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString& kept = names[pass < 2 ? i : names.size() - 1 - i];
            const QString fresh = QString(kept.constData(), kept.size());   // a string of its own
            SCOPED_TRACE(kept.toStdString());
            EXPECT_EQ(indexed(kept), plain(kept));
            EXPECT_EQ(indexed(fresh), plain(kept));
        }
    }
}

// A damaged photo of 11 KB whose header claims a huge picture (65500 x 65500
// pixels, at 1/8 268 MB; 64000 x 64000 just within the most that is decoded
// for any purpose; down to 24000 x 24000) is not decoded: it goes as it
// stands, named as damaged, and the photos after it are scaled as usual;
// nothing of its claimed size is taken, nor kept afterwards.
TEST_F(UploadBodyTest, APhotoTooLargeToDecodeGoesAsItStands)
{
    MakePhoto(0, "wide.jpg", 2048, 1536);
    for (const int side : {65500, 64000, 48000, 24000}) {
        SCOPED_TRACE(side);
        const QString name = QStringLiteral("claim%1.jpg").arg(side);
        const QByteArray claim = MakeClaimingPhoto(0, name, side);
        const qint64 id = AddAd(0, {{"photo", name + ";wide.jpg"}});
        UploadBodyOptions options;
        options.onlyOnePhoto = false;
        options.photoFolder = PhotoDir(0);
        Query q(db);
        q.open(SqlText(0, kEditQuery) + QStringLiteral(" WHERE bs.id = ?"), {id});
        // Far below the claimed picture's 256 MB; the wide photo takes a few.
        constexpr qint64 kBound = qint64(48) << 20;
        test::PeakMemory peak;
        peak.start();
        const qint64 before = test::MemoryKb("VmRSS") * 1024;
        const UploadBody body = ComposeUploadBody(0, RowOfQuery(q), SoundOptionsOf(db), kWho, options);
        EXPECT_LT(peak.growth(), kBound);
        EXPECT_LT(test::MemoryKb("VmRSS") * 1024 - before, kBound);
        EXPECT_TRUE(body.bytes.endsWith("&FOTO[]=" + B64(claim) + "&FOTO[]=" +
                                        B64(ScalePhoto(1024, PhotoDir(0) + "wide.jpg")) + "&DATA_TRANS_END=1"));
        EXPECT_EQ(body.photosSent, 2);
        EXPECT_EQ(body.photosNotScaled,
                  QStringList{QStringLiteral("\"%1\" is damaged: its header claims %2 x %2 pixels, more than its data "
                                             "can hold; it goes as it stands").arg(PhotoDir(0) + name).arg(side)});
        EXPECT_EQ(body.errors, QStringList{QStringLiteral("photos: ") + body.photosNotScaled.value(0)});
        EXPECT_GT(claim.size(), 10000);   // a real photo's data (11 KB), not a bare header
    }
}

// A real photo of 50 megapixels (a camera's 8660 x 5774) is no damaged one:
// it is decoded and goes scaled to 1024 pixels across, named nowhere.
TEST_F(UploadBodyTest, AFiftyMegapixelPhotoGoesScaled)
{
    const QByteArray photo = MakeOrdinaryJpeg(8660, 5774);
    QFile f(PhotoDir(0) + "camera.jpg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(photo);
    f.close();
    ASSERT_EQ(JpegImageSize(f.fileName()), QSize(8660, 5774));
    const qint64 id = AddAd(0, {{"photo", "camera.jpg"}});
    const UploadBody body = Composed(0, id);
    EXPECT_TRUE(body.photosNotScaled.isEmpty());
    const QByteArray sent = SentPhoto(body);
    EXPECT_LT(sent.size(), photo.size() / 10);
    const QImage image = DecodeJpegData(sent);
    EXPECT_EQ(image.size(), QSize(1024, 683));
    // The picture itself, not grey: its middle as the camera's, within
    // what scaling and JPEG leave.
    const QImage original = DecodeJpegData(photo, 8);
    const QRgb a = image.pixel(512, 341), b = original.pixel(original.width() / 2, original.height() / 2);
    EXPECT_NEAR(qRed(a), qRed(b), 24);
    EXPECT_NEAR(qGreen(a), qGreen(b), 24);
    EXPECT_NEAR(qBlue(a), qBlue(b), 24);
}

// A CMYK photo as Photoshop writes it, stored as CMYK or as YCCK, goes
// scaled to 1024 pixels across like any other, in the colours the
// thumbnails show: red, blue and grey, not their inverse.
TEST_F(UploadBodyTest, ACmykPhotoGoesScaledInItsColours)
{
    for (const J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
        SCOPED_TRACE(stored == JCS_CMYK ? "CMYK" : "YCCK");
        const QString name = stored == JCS_CMYK ? QStringLiteral("cmyk.jpg") : QStringLiteral("ycck.jpg");
        const QByteArray photo = MakeInkJpeg(3000, 2250, stored);
        PutPhoto(0, name, photo);
        const UploadBody body = Composed(0, AddAd(0, {{"photo", name}}));
        EXPECT_TRUE(body.photosNotScaled.isEmpty()) << body.photosNotScaled.join('\n').toStdString();
        const QByteArray sent = SentPhoto(body);
        EXPECT_LT(sent.size(), photo.size() / 4);
        const QImage image = DecodeJpegData(sent);
        ASSERT_EQ(image.size(), QSize(1024, 768));
        for (int band = 0; band < 3; ++band) {
            const QRgb shown = image.pixel(1024 * (2 * band + 1) / 6, 384);
            EXPECT_NEAR(qRed(shown), qRed(kBands[band]), 12) << "band " << band;
            EXPECT_NEAR(qGreen(shown), qGreen(kBands[band]), 12) << "band " << band;
            EXPECT_NEAR(qBlue(shown), qBlue(kBands[band]), 12) << "band " << band;
        }
    }
}

// A photo wider than 1024 pixels that cannot be scaled goes as its file
// stands, and is named with what kept it from being scaled.
TEST_F(UploadBodyTest, APhotoThatCannotBeScaledGoesAsItStandsNamedWithItsCause)
{
    // An arithmetic-coded picture of one colour: denser than any photo's data.
    const QByteArray flat = EncodeRows(4000, 3000, JCS_RGB, JCS_YCbCr, true, [](qint64, unsigned char* row) {
        std::memset(row, 140, 4000 * 3);
    });
    // A photo whose scan names a Huffman table the file never defines.
    QByteArray undefinedTable = MakeOrdinaryJpeg(2048, 1536);
    for (qsizetype at = 2; at + 6 < undefinedTable.size() && uchar(undefinedTable[at]) == 0xFF;) {
        if (uchar(undefinedTable[at + 1]) == 0xDA) {
            undefinedTable[at + 6] = char(0x33);   // the first component's DC and AC tables
            break;
        }
        at += 2 + (uchar(undefinedTable[at + 2]) << 8 | uchar(undefinedTable[at + 3]));
    }
    PutPhoto(0, "flat.jpg", flat);
    PutPhoto(0, "table.jpg", undefinedTable);
    const QByteArray claim = MakeClaimingPhoto(0, "claim.jpg", 20000);
    const QString dir = PhotoDir(0);
    struct Case {
        QString name;
        QByteArray bytes;
        QString named;
    } cases[] = {
        {"claim.jpg", claim,
         QStringLiteral("\"%1claim.jpg\" is damaged: its header claims 20000 x 20000 pixels, more than its data can "
                        "hold; it goes as it stands").arg(dir)},
        {"flat.jpg", flat,
         QStringLiteral("\"%1flat.jpg\" is not scaled: its header claims 4000 x 3000 pixels in a file of %2 "
                        "bytes, arithmetic-coded, denser than any photo; such a picture is not decoded, as a damaged "
                        "file's header can claim as much; it goes as it stands").arg(dir).arg(flat.size())},
        {"table.jpg", undefinedTable,
         QStringLiteral("\"%1table.jpg\" cannot be scaled: its picture does not decode (Huffman table 0x03 was not "
                        "defined); it goes as it stands").arg(dir)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const UploadBody body = Composed(0, AddAd(0, {{"photo", c.name}}));
        EXPECT_EQ(SentPhoto(body), c.bytes);
        EXPECT_EQ(body.photosNotScaled, QStringList{c.named});
    }
}

// A file of the photo list that holds no JPEG picture (empty, or another
// kind of file) does not go at all: it is named as not going, never as
// going as it stands, nor counted in what the upload sends.
TEST_F(UploadBodyTest, AFileThatIsNoPhotoIsNeitherSentNorToldAsGoingAsItStands)
{
    PutPhoto(0, "empty.jpg", QByteArray());
    PutPhoto(0, "text.jpg", QByteArray("not a picture, some words"));
    for (const QString& name : {QStringLiteral("empty.jpg"), QStringLiteral("text.jpg")}) {
        SCOPED_TRACE(name.toStdString());
        const qint64 id = AddAd(0, {{"photo", name}});
        for (const bool sizeOnly : {false, true}) {
            UploadBodyOptions options;
            options.sizeOnly = sizeOnly;
            const UploadBody body = Composed(0, id, options);
            EXPECT_EQ(body.photosSent, 0);
            EXPECT_TRUE(body.bytes.endsWith("&FOTO=&DATA_TRANS_END=1")) << body.bytes.right(80).toStdString();
            EXPECT_EQ(body.notComposed, 0);
            ASSERT_EQ(body.photosNotScaled.size(), 1) << body.photosNotScaled.join('\n').toStdString();
            EXPECT_TRUE(body.photosNotScaled[0].contains(QStringLiteral("is not a JPEG picture")));
            EXPECT_TRUE(body.photosNotScaled[0].endsWith(QStringLiteral("it does not go")));
            EXPECT_EQ(body.errors, QStringList{QStringLiteral("photos: ") + body.photosNotScaled[0]});
        }
    }
}

// A picture its data can hold is still decoded no larger than the upload
// needs: up to 16 x 1024 pixels across, 1/8 gives at most twice the 1024
// pixels sent; a wider one (a panorama's) would decode more at 1/8, at the
// cost of its whole size: it goes as it stands and is named.
TEST_F(UploadBodyTest, APictureDecodedToMoreThanTwiceTheTargetGoesAsItStands)
{
    struct Case {
        int width;
        bool scaled;
    } cases[] = {{16384, true}, {20000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const QString name = QStringLiteral("pano%1.jpg").arg(c.width);
        const QByteArray photo = MakeOrdinaryJpeg(c.width, 2000);
        QFile f(PhotoDir(0) + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(photo);
        f.close();
        const qint64 id = AddAd(0, {{"photo", name}});
        Query q(db);
        q.open(SqlText(0, kEditQuery) + QStringLiteral(" WHERE bs.id = ?"), {id});
        UploadBodyOptions options;
        options.photoFolder = PhotoDir(0);
        const UploadBody body = ComposeUploadBody(0, RowOfQuery(q), SoundOptionsOf(db), kWho, options);
        if (c.scaled) {
            EXPECT_TRUE(body.photosNotScaled.isEmpty());
            EXPECT_TRUE(body.bytes.endsWith("&FOTO=" + B64(ScalePhoto(1024, f.fileName())) + "&DATA_TRANS_END=1"));
            EXPECT_EQ(DecodeJpegData(ScalePhoto(1024, f.fileName())).size(), QSize(1024, 125));
        } else {
            EXPECT_TRUE(body.bytes.endsWith("&FOTO=" + B64(photo) + "&DATA_TRANS_END=1"));
            EXPECT_EQ(body.photosNotScaled,
                      QStringList{QStringLiteral("\"%1\" is too large to scale: %2 x 2000 pixels; it goes as it stands")
                                      .arg(f.fileName())
                                      .arg(c.width)});
        }
    }
}

// One ad of every section against its reviewed body (KT_WRITE_GOLDEN=1
// writes the files anew for review).
TEST_F(UploadBodyTest, EverySectionMatchesItsGoldenBody)
{
    const QString dir = QStringLiteral(KT_SOURCE_DIR "/tests/exchange/upload/golden/");
    const bool write = qEnvironmentVariableIsSet("KT_WRITE_GOLDEN");
    for (int s = 0; s < kSectionCount; ++s) {
        SCOPED_TRACE(s);
        MakePhoto(s, QStringLiteral("g%1.jpg").arg(s), 64, 48);
        // A fixed id, so that the golden body does not depend on the demo's rows.
        const qint64 id = AddAd(s, {{"id", 900 + s}, {"note", QStringLiteral("Ad \"%1\" — №%1").arg(s)},
                                    {"contact", "a&b=c"}, {"photo", QStringLiteral("g%1.jpg").arg(s)}});
        const QByteArray body = Body(s, id);
        QFile file(dir + QStringLiteral("section%1.body").arg(s, 2, 10, QLatin1Char('0')));
        if (write) {
            QDir().mkpath(dir);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(body);
            continue;
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        EXPECT_EQ(body, file.readAll());
        EXPECT_TRUE(body.startsWith(kHead + "&TYPE_DATA=" + QByteArray(TypeDataValues[s].data(), TypeDataValues[s].size()) + "&ACT=add&"));
        EXPECT_TRUE(body.contains("&ID=" + QByteArray::number(900 + s) + "&"));
    }
}

} // namespace
} // namespace kt
