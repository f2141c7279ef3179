#include "exchange/upload/PhotoEncoding.h"

#include "core/photos/PhotoFiles.h"

#include <QImage>

#include <cfenv>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <jpeglib.h>

namespace kt {

namespace {

struct DecodeError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void DecodeErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<DecodeError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}
extern "C" void DecodeQuiet(j_common_ptr) {}

// Pixel memory kept from one photo to the next, up to kKeptPixelBytes.
struct PixelBuffer {
    std::unique_ptr<uchar[]> data;
    size_t size = 0;

    // The memory of an RGB32 picture of width x height, rows of width * 4
    // bytes (the buffer grown when it is too small); null when it cannot be had.
    uchar* reserve(int width, int height)
    {
        const size_t need = size_t(width) * 4 * size_t(height);
        if (size < need) {
            data.reset();
            size = 0;
            data.reset(new (std::nothrow) uchar[need]);
            if (!data)
                return nullptr;
            size = need;
        }
        return data.get();
    }
    // An RGB32 image on the buffer; null when the memory cannot be had.
    QImage image(int width, int height)
    {
        uchar* pixels = reserve(width, height);
        return pixels ? QImage(pixels, width, height, width * 4, QImage::Format_RGB32) : QImage();
    }
    // A picture larger than an ordinary photo gives its memory back.
    void trim()
    {
        if (size > size_t(kKeptPixelBytes)) {
            data.reset();
            size = 0;
        }
    }
};

// Why a picture is not decoded.
enum class Refusal {
    None,
    Damaged,       // its data cannot hold the picture its header claims
    Dense,         // the same of an arithmetic-coded picture, which may be so dense
    TooLarge,      // larger at the covering scale than the upload needs or than is ever decoded
    NoMemory,      // the memory for its pixels cannot be had
    Undecodable,   // libjpeg cannot decode it
};

// The picture of a JPEG decoded at the smallest DCT scale that still covers
// the size asked for; null when it does not decode or is refused.
struct Decoded {
    QImage image;
    Refusal refusal = Refusal::None;
    QString libjpegWords;   // Undecodable: why
};

Decoded Refused(Refusal why, const QString& libjpegWords = QString())
{
    Decoded refused;
    refused.refusal = why;
    refused.libjpegWords = libjpegWords;
    return refused;
}

// The most pixels a decode for target may make: what the covering scale
// gives a picture up to 16 x 1024 pixels across (a 200-megapixel photo's),
// no more than twice the target across and down (a row more for rounding).
// A wider picture still decodes at 1/8 to more than that, at the cost of
// its whole size, for nothing the upload keeps.
qint64 MostPixelsFor(QSize target)
{
    return 4 * qint64(target.width()) * (qint64(target.height()) + 1);
}

// Decodes the JPEG at the smallest DCT scale (1/8, 1/4, 1/2 or 1: the
// scales libjpeg-turbo does fastest) whose picture still covers target,
// straight into an RGB32 image; a CMYK or YCCK picture comes as CMYK and is
// converted row by row as the thumbnails are. Refused before any of its
// pixels are taken (libjpeg decodes the whole claimed picture, at the cost
// of its size, also past the end of its data): a picture whose header
// claims more pixels than its data can hold (a damaged header can claim
// 65500 x 65500 in a few KB), and one larger at that scale than the target
// needs (MostPixelsFor) or than kMaxDecodedPixels. libjpeg's own memory is
// held to kMaxJpegDecoderMemory. The image lies on buffer.
Decoded DecodeCovering(const QByteArray& bytes, QSize target, PixelBuffer& buffer)
{
    // libjpeg's errors jump back to the setjmp: no local with a destructor
    // lives across a call of libjpeg's that may fail.
    jpeg_decompress_struct cinfo;
    DecodeError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = DecodeErrorExit;
    err.pub.output_message = DecodeQuiet;
    err.message[0] = '\0';
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return Refused(Refusal::Undecodable, QString::fromLocal8Bit(err.message));
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxJpegDecoderMemory;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    // What is left after the header is the picture's data.
    if (!JpegDataCanHold(qint64(cinfo.src->bytes_in_buffer), cinfo.image_width, cinfo.image_height)) {
        const bool arithmetic = cinfo.arith_code;
        jpeg_destroy_decompress(&cinfo);
        return Refused(arithmetic ? Refusal::Dense : Refusal::Damaged);
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    cinfo.scale_denom = 8;
    cinfo.scale_num = 8;
    for (unsigned m : {1u, 2u, 4u}) {
        const qint64 w = (qint64(cinfo.image_width) * m + 7) / 8;
        const qint64 h = (qint64(cinfo.image_height) * m + 7) / 8;
        if (w >= target.width() && h >= target.height()) {
            cinfo.scale_num = m;
            break;
        }
    }
    jpeg_calc_output_dimensions(&cinfo);
    const qint64 pixels = qint64(cinfo.output_width) * qint64(cinfo.output_height);
    if (pixels > kMaxDecodedPixels || pixels > MostPixelsFor(target)) {
        jpeg_destroy_decompress(&cinfo);
        return Refused(Refusal::TooLarge);
    }
    jpeg_start_decompress(&cinfo);
    const int width = int(cinfo.output_width);
    const int height = int(cinfo.output_height);
    uchar* const picture = buffer.reserve(width, height);
    if (!picture) {
        jpeg_destroy_decompress(&cinfo);
        return Refused(Refusal::NoMemory);
    }
    const size_t stride = size_t(width) * 4;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = picture + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (cmyk)
            CmykRowToRgb32(row, row, width);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    Decoded result;
    result.image = QImage(picture, width, height, int(stride), QImage::Format_RGB32);
    return result;
}

// What kept a photo of full pixels in a file of fileBytes from being
// scaled, as a photo named before it is told ("" when nothing did).
QString RefusalWords(const Decoded& decoded, QSize full, qint64 fileBytes)
{
    switch (decoded.refusal) {
    case Refusal::None:
        return QString();
    case Refusal::Damaged:
        return QStringLiteral("is damaged: its header claims %1 x %2 pixels, more than its data can hold")
            .arg(full.width())
            .arg(full.height());
    case Refusal::Dense:
        return QStringLiteral("is not scaled: its header claims %1 x %2 pixels in a file of %3 bytes, "
                              "arithmetic-coded, denser than any photo; such a picture is not decoded, as a damaged "
                              "file's header can claim as much")
            .arg(full.width())
            .arg(full.height())
            .arg(fileBytes);
    case Refusal::TooLarge:
        return QStringLiteral("is too large to scale: %1 x %2 pixels").arg(full.width()).arg(full.height());
    case Refusal::NoMemory:
        return QStringLiteral("cannot be scaled: the memory to decode its %1 x %2 pixels cannot be had")
            .arg(full.width())
            .arg(full.height());
    case Refusal::Undecodable:
        return QStringLiteral("cannot be scaled: its picture does not decode (%1)").arg(decoded.libjpegWords);
    }
    return QString();
}

// Bilinear resampling of an RGB32 picture to size (the DCT scale has
// already brought it within a factor of two, where two taps per direction
// lose no detail worth keeping).
QImage Resample(const QImage& src, QSize size, PixelBuffer& buffer)
{
    QImage dst = buffer.image(size.width(), size.height());
    if (dst.isNull())
        return dst;
    const int sw = src.width(), sh = src.height(), dw = size.width(), dh = size.height();
    struct Tap {
        int i0, i1, w1;   // source indexes and the weight of i1 out of 256
    };
    auto taps = [](int srcLen, int dstLen) {
        std::vector<Tap> t(static_cast<size_t>(dstLen));
        for (int d = 0; d < dstLen; ++d) {
            double pos = (d + 0.5) * srcLen / dstLen - 0.5;
            pos = qBound(0.0, pos, double(srcLen - 1));
            const int i0 = int(pos);
            t[size_t(d)] = {i0, qMin(i0 + 1, srcLen - 1), int((pos - i0) * 256.0 + 0.5)};
        }
        return t;
    };
    const std::vector<Tap> xs = taps(sw, dw), ys = taps(sh, dh);
    // Two channels per multiply: red and blue, then green (weights sum to 256).
    auto blend = [](quint32 p, quint32 q, quint32 w) -> quint32 {
        const quint32 v = 256 - w;
        const quint32 rb = (((p & 0xFF00FFu) * v + (q & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
        const quint32 g = (((p & 0x00FF00u) * v + (q & 0x00FF00u) * w) >> 8) & 0x00FF00u;
        return rb | g;
    };
    for (int y = 0; y < dh; ++y) {
        const Tap& ty = ys[size_t(y)];
        const auto* a = reinterpret_cast<const quint32*>(src.constScanLine(ty.i0));
        const auto* b = reinterpret_cast<const quint32*>(src.constScanLine(ty.i1));
        auto* out = reinterpret_cast<quint32*>(dst.scanLine(y));
        const quint32 wy = quint32(ty.w1);
        for (int x = 0; x < dw; ++x) {
            const Tap& tx = xs[size_t(x)];
            const quint32 wx = quint32(tx.w1);
            out[x] = 0xFF000000u | blend(blend(a[tx.i0], a[tx.i1], wx), blend(b[tx.i0], b[tx.i1], wx), wy);
        }
    }
    return dst;
}

// A baseline JPEG of quality 90 (the defaults the site has always had)
// straight from RGB32 rows; empty when it cannot be encoded.
QByteArray EncodeQuality90(const QImage& image)
{
    jpeg_compress_struct cinfo;
    DecodeError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = DecodeErrorExit;
    err.pub.output_message = DecodeQuiet;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(out);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(image.width());
    cinfo.image_height = JDIMENSION(image.height());
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* row = const_cast<JSAMPROW>(image.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(outSize));
    std::free(out);
    return bytes;
}

} // namespace

int ScaledPhotoHeight(int width, int height, int newWidth)
{
    if (width <= 0)
        return 0;
    // nearbyint rounds halves to even in the default rounding mode.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double h = std::nearbyint(static_cast<double>(height) * newWidth / width);
    std::fesetround(saved);
    return static_cast<int>(h);
}

struct PhotoScaler::Buffers {
    PixelBuffer decoded;
    PixelBuffer scaled;
};

PhotoScaler::PhotoScaler() : m_buffers(std::make_unique<Buffers>()) {}

PhotoScaler::~PhotoScaler() = default;

QByteArray PhotoScaler::scale(int newWidth, const QString& fileName, QString* notScaled)
{
    QByteArray bytes;
    QString why;
    switch (ReadPhotoFile(fileName, &bytes, &why)) {
    case PhotoRead::Read:
        return scale(newWidth, bytes, fileName, notScaled);
    case PhotoRead::Missing:
        why = QStringLiteral("there is no such file");
        break;
    case PhotoRead::Refused:
        break;
    }
    if (notScaled)
        *notScaled = QStringLiteral("\"%1\" cannot be read as a photo: %2").arg(fileName, why);
    return {};
}

QByteArray PhotoScaler::scale(int newWidth, const QByteArray& bytes, const QString& fileName, QString* notScaled)
{
    const QSize full = JpegDataSize(bytes);
    if (full.isValid() && full.width() <= newWidth)
        return bytes;
    QString cause;
    QByteArray jpeg;
    if (!full.isValid()) {
        cause = QStringLiteral("cannot be scaled: its header does not read");
    } else {
        const QSize target(newWidth, qMax(1, ScaledPhotoHeight(full.width(), full.height(), newWidth)));
        const Decoded decoded = DecodeCovering(bytes, target, m_buffers->decoded);
        cause = RefusalWords(decoded, full, bytes.size());
        if (!decoded.image.isNull()) {
            const QImage scaled = decoded.image.size() == target
                                      ? decoded.image
                                      : Resample(decoded.image, target, m_buffers->scaled);
            if (scaled.isNull()) {
                cause = QStringLiteral("cannot be scaled: the memory for its scaled picture cannot be had");
            } else {
                jpeg = EncodeQuality90(scaled);
                if (jpeg.isEmpty())
                    cause = QStringLiteral("cannot be scaled: its scaled picture cannot be encoded");
            }
        }
    }
    m_buffers->decoded.trim();
    m_buffers->scaled.trim();
    if (!cause.isEmpty() && notScaled)
        *notScaled = QStringLiteral("\"%1\" %2; it goes as it stands").arg(fileName, cause);
    return jpeg.isEmpty() ? bytes : jpeg;
}

QByteArray ScalePhoto(int newWidth, const QString& fileName, QString* notScaled)
{
    return PhotoScaler().scale(newWidth, fileName, notScaled);
}

void EncodeStreamBase64(const QByteArray& input, QByteArray& output, const std::function<void(qint64)>& blockRead)
{
    if (input.isEmpty())
        return;
    // A block is a whole number of 3-byte groups, so encoding the input in
    // one piece gives the same characters as block by block.
    const QByteArray text = input.toBase64();
    const qsizetype lineChars = kBase64LineBytes / 3 * 4;   // 76
    const bool endsWithBreak = input.size() % kBase64BlockBytes == 0;
    output.reserve(output.size() + text.size() + text.size() / lineChars * 2 + 2);
    for (qsizetype at = 0; at < text.size(); at += lineChars) {
        const qsizetype n = qMin(lineChars, text.size() - at);
        output.append(text.constData() + at, n);
        if (at + n < text.size() || endsWithBreak)
            output.append("\r\n", 2);
    }
    if (blockRead)
        for (qsizetype at = kBase64BlockBytes; at < input.size(); at += kBase64BlockBytes)
            blockRead(qMin<qsizetype>(kBase64BlockBytes, input.size() - at));
}

qint64 Base64TextSize(qint64 inputBytes)
{
    if (inputBytes <= 0)
        return 0;
    const qint64 chars = (inputBytes + 2) / 3 * 4;
    const qint64 lineChars = kBase64LineBytes / 3 * 4;
    const qint64 lines = (chars + lineChars - 1) / lineChars;
    const qint64 breaks = lines - 1 + (inputBytes % kBase64BlockBytes == 0 ? 1 : 0);
    return chars + 2 * breaks;
}

bool JpegCutShort(const QString& fileName)
{
    QByteArray bytes;
    QString why;
    return ReadPhotoFile(fileName, &bytes, &why) == PhotoRead::Read && JpegCutShort(bytes);
}

bool JpegCutShort(const QByteArray& bytes)
{
    const qint64 size = bytes.size();
    if (size < 4)
        return false;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    if (data[0] != 0xFF || data[1] != 0xD8)
        return false;
    // The segments of the header, to the first scan: what follows is coded
    // data, in which a 0xFF byte is always followed by 0x00 or a restart
    // marker, so that the first end-of-picture marker (0xFF 0xD9) after it
    // ends the picture (a thumbnail's, inside a header segment, is skipped).
    qint64 at = 2;
    for (;;) {
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at >= size)
            return true;
        const uchar marker = data[at++];
        if (marker == 0xD9)
            return false;   // a picture without a scan: not cut short, if not sound
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (at + 2 > size)
            return true;
        const qint64 length = (qint64(data[at]) << 8) | data[at + 1];
        at += length;
        if (at > size)
            return true;
        if (marker == 0xDA)
            break;
    }
    for (; at + 1 < size; ++at)
        if (data[at] == 0xFF && data[at + 1] == 0xD9)
            return false;
    return true;
}

} // namespace kt
