#pragma once
// The photos of an upload: each photo is sent as JPEG bytes no wider than
// 1024 pixels, written into the request body as base64 text in the line
// layout the site reads (76 characters per line, CR LF between lines).
//
// Both routines keep no state, so the upload thread calls them freely.

#include <QByteArray>
#include <QString>

#include <functional>

namespace kt {

// The width every uploaded photo is scaled down to.
inline constexpr int kUploadPhotoWidth = 1024;
// Input bytes per base64 block: 48 lines of 57 bytes.
inline constexpr int kBase64BlockBytes = 2736;
inline constexpr int kBase64LineBytes = 57;

// The JPEG bytes of the photo file: unchanged when the picture is at most
// newWidth pixels wide or does not decode; otherwise the picture scaled to
// newWidth x round(height * newWidth / width) (halves to even) and encoded
// again as a baseline JPEG of quality 90. The picture is decoded at the
// smallest DCT scale that still covers the new size. Empty when the file
// cannot be read.
QByteArray ScalePhoto(int newWidth, const QString& fileName);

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
