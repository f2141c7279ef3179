#pragma once
// The photos of an upload: each photo is sent as JPEG bytes no wider than
// 1024 pixels, written into the request body as base64 text in the line
// layout the site reads (76 characters per line, CR LF between lines).
//
// A PhotoScaler keeps pixel memory from one photo to the next; the other
// routines keep no state.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace kt {

// The width every uploaded photo is scaled down to.
inline constexpr int kUploadPhotoWidth = 1024;
// Input bytes per base64 block: 48 lines of 57 bytes.
inline constexpr int kBase64BlockBytes = 2736;
inline constexpr int kBase64LineBytes = 57;

// The JPEG bytes of the photo file: unchanged when the picture is at most
// newWidth pixels wide; otherwise the picture scaled to
// newWidth x round(height * newWidth / width) (halves to even) and encoded
// again as a baseline JPEG of quality 90. The picture is decoded at the
// smallest DCT scale that still covers the new size; a CMYK or YCCK one
// (Adobe's inverted inks, as Photoshop writes them) is converted as the
// thumbnails show it. Empty when the file cannot be read (ReadPhotoFile
// finds none or refuses it: *notScaled then says why). A wider picture
// that cannot be scaled goes unchanged, and *notScaled, when given, names
// the file and the cause: a header that does not read; one that claims
// more pixels than its data can hold (JpegDataCanHold: a damaged file, or
// an arithmetic-coded picture denser than any photo), which is not decoded
// at all (nothing is done for its pixels); one that even at 1/8 decodes to
// more than twice the new size across and down (wider than 16 x newWidth)
// or to more than kMaxDecodedPixels, not decoded either; data that libjpeg
// cannot decode (its words); memory that cannot be had; a scaled picture
// that cannot be encoded. Nothing is kept from one call to the next.
QByteArray ScalePhoto(int newWidth, const QString& fileName, QString* notScaled = nullptr);

// The most pixel memory a PhotoScaler keeps per buffer between photos: an
// ordinary photo's (a phone's 9:16 portrait photo, decoded to cover 1024
// pixels across, takes up to 30 MB); a larger picture's is given back after
// it.
inline constexpr qint64 kKeptPixelBytes = qint64(32) << 20;

// ScalePhoto for photos one after another: the pixel memory of one photo is
// kept for the next (taking it fresh for every photo costs more in page
// faults than the resampling itself), up to kKeptPixelBytes, and given back
// when the scaler goes. A count or an upload holds one for its length; one
// thread at a time.
class PhotoScaler {
public:
    PhotoScaler();
    ~PhotoScaler();
    PhotoScaler(const PhotoScaler&) = delete;
    PhotoScaler& operator=(const PhotoScaler&) = delete;

    QByteArray scale(int newWidth, const QString& fileName, QString* notScaled = nullptr);
    // The same of a photo file's bytes, read already (ReadPhotoFile);
    // fileName names it in *notScaled.
    QByteArray scale(int newWidth, const QByteArray& bytes, const QString& fileName, QString* notScaled = nullptr);

private:
    struct Buffers;
    std::unique_ptr<Buffers> m_buffers;
};

// Whether the JPEG file's data ends before its picture does (a copy or a
// download cut short): after its header no end-of-picture marker follows.
// Such a picture decodes grey from where its data ends. False when the file
// cannot be read or its header does not read (other faults).
bool JpegCutShort(const QString& fileName);
// The same of a photo file's bytes.
bool JpegCutShort(const QByteArray& bytes);

// The height a picture of width x height gets at newWidth (halves to even).
int ScaledPhotoHeight(int width, int height, int newWidth);

// Appends the base64 text of input to output: the standard alphabet with
// "=" padding, read in blocks of 2736 bytes. Every full block gives 48 lines
// of 76 characters, each followed by CR LF; the last, partial block gives its
// lines joined by CR LF with none after its last line. So the text ends with
// CR LF only when the input length is a multiple of 2736, and an empty input
// gives nothing. blockRead, when given, is told the size of every block
// read after the first (the photo bar's steps).
void EncodeStreamBase64(const QByteArray& input, QByteArray& output,
                        const std::function<void(qint64 bytes)>& blockRead = {});

// The length of the text EncodeStreamBase64 makes of inputBytes bytes.
qint64 Base64TextSize(qint64 inputBytes);

} // namespace kt
