#pragma once
// An ad's photos are JPEG files in one folder per section beside the
// program; the ad row keeps only their file names, joined by ";". This unit
// holds the file side of that: the folders, the names under which new photos
// are copied (one database counter shared by all sections), copying, the JPEG
// test, decoding (scaled in the DCT domain where a smaller picture will do)
// and thumbnails.
//
// Every photo file is written through the program's one writer
// (platform/WholeFileWriter.h): whole and synced before it takes its name,
// or not at all. No photo is ever overwritten: a new photo takes a name
// nothing is under, never replacing nor writing through what is there, and
// a name that is already taken (a counter that fell behind, a restored
// database, a symbolic link that leads nowhere) moves the counter on
// instead.
//
// CheckJpegFile, SplitPhotoList and the decoders keep no shared state, so the
// upload thread may call them too. Folders are passed in their stored form
// ("photo\auto\") with the section's file-name prefix; the section tables
// are the callers' business.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace kt {

class Database;

// A photo operation that could not be done (counter missing or not a
// number, source unreadable, destination not writable, JPEG not decodable).
class PhotoError : public std::runtime_error {
public:
    explicit PhotoError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// --- Reading a photo file ----------------------------------------------------

// The most bytes a photo file may hold: about a byte for every pixel of
// the largest picture the program decodes (kMaxDecodedPixels), where a
// camera's finest JPEG spends two to four bits a pixel, so that even a
// 100-megapixel camera's stays under it. Every photo is read whole into
// memory, so a larger file (a disk image or a video named ".jpg", a sparse
// file that begins as a JPEG) is refused by its size, unread.
inline constexpr qint64 kMaxPhotoFileBytes = qint64(64) << 20;

enum class PhotoRead {
    Read,      // bytes hold the whole file
    Missing,   // no file of that name
    Refused,   // why says why, in words that follow the file's name after a colon
};

// Reads a whole photo file: opened without waiting, taken only when it is a
// regular file (a symbolic link is followed to one) of at most
// kMaxPhotoFileBytes, its size looked at before a byte of it is read. Refused: another kind of file ("it is a named pipe,
// not a regular file"), a larger one ("it is larger than 64 MB, more than
// any camera's photo"), or one that cannot be read (the system's words).
// Every photo the program reads comes through here.
PhotoRead ReadPhotoFile(const QString& fileName, QByteArray* bytes, QString* why);

// --- Folders and stored names -------------------------------------------

// The photo folder of a section: program folder + its stored relative folder
// ("photo\auto\"), native, with a trailing '/'.
QString PhotoFolder(const QString& storedDir);

// The pieces of a stored photo list, split at every ";"; empty pieces are
// kept ("a;" gives "a" and ""; "" gives one empty piece).
QStringList SplitPhotoList(const QString& text);

// A stored photo name must be a plain file name: no folder separator, no
// NUL, not "." or "..". Names read from a database or the site that are not
// are refused, so that they can never point outside the photo folder.
bool IsPlainPhotoName(const QString& name);

// folder + name for a plain name; the folder itself for an empty name (what
// an empty piece of a stored list has always meant); "" for a refused name.
QString ResolvePhotoName(const QString& folder, const QString& name);

// The file name part of a path (after the last '/' or '\').
QString PhotoFileNameOf(const QString& path);

// --- Names of copied photos -------------------------------------------------

// The counter text filled with "0" on the left to 15 characters (longer
// texts unchanged): "42" -> "000000000000042".
QString PadPhotoCounter(const QString& counterText);
// The extension of a path's file name with its dot, letter case as written
// ("IMG_7.JPG" -> ".JPG"); "" when the name has no dot.
QString PhotoExtension(const QString& path);
// The extension a copied photo is named with: PhotoExtension of the source
// when every character of it can stand in a stored photo list. One that
// holds the list separator ";" (or another character a stored name may not
// hold) would split the list: a JPEG file then gets ".jpg", any other file
// its extension without those characters ("odd.jp;g" -> ".jpg").
QString CopiedPhotoExtension(const QString& source);
// prefix + padded counter + CopiedPhotoExtension of source: ("auto", "42",
// "IMG_7.JPG") -> "auto000000000000042.JPG".
QString PhotoFileName(const QString& prefix, const QString& counterText, const QString& source);

// Takes the next photo number from the def row "counter_photo" and advances
// the counter past it in one step (its own transaction unless the caller
// has one open). The number given is at least `atLeast`. Returns the counter
// text to name the file with. Throws PhotoError when the row is missing or
// its value is not a whole number, DbError when the database fails.
QString TakePhotoNumber(Database& db, qint64 atLeast = 0);

// Copies one photo file into the photo folder (stored form, created when
// missing) under the next counter name and returns the new full path; ""
// when the source is empty. A name under which anything is moves the
// counter on. Throws PhotoError, naming the photo
// and why, when it cannot be kept: the source is gone or ReadPhotoFile
// refuses it (counter untouched), the folder cannot be made (a file has its
// name), the copy fails (a partly written new file is removed) or the
// counter is unusable.
QString CopyNewPhoto(const QString& source, const QString& storedDir, const QString& prefix, Database& db);
// The same on the program's connection.
QString CopyNewPhoto(const QString& source, const QString& storedDir, const QString& prefix);

// Copies the whole content of source into dest, creating dest or replacing
// the regular file there (atomically: a failed copy leaves dest as it was,
// and no file under its name). Throws PhotoError naming the photo, dest and
// why ("No space left on device").
void CopyFileTo(const QString& source, const QString& dest);

// Copies every file of sourceDir whose name ends in ".jpg" (any letter case;
// hidden and read-only files too) into destDir under its own name. A name
// that already exists in destDir is left alone (never replaced); other
// per-file errors are ignored; a missing sourceDir copies nothing.
void CopyJpegFiles(const QString& sourceDir, const QString& destDir);

// --- JPEG -------------------------------------------------------------------

// 0 when ReadPhotoFile finds no file of that name or refuses it, -1 when it
// is empty or its JPEG header does not read, 1 when it does (a damaged
// image body still gives 1).
int CheckJpegFile(const QString& fileName);
// The same of a photo file's bytes (0 never).
int CheckJpegData(const QByteArray& data);

// The true size of a JPEG file from its header; an invalid size when the
// header does not read or ReadPhotoFile refuses the file.
QSize JpegImageSize(const QString& fileName);
QSize JpegDataSize(const QByteArray& data);

// The most pixels a decode makes (256 MB of RGB32): a larger picture, or a
// damaged header claiming one, is refused before any pixel is allocated.
inline constexpr qint64 kMaxDecodedPixels = 64'000'000;
// What libjpeg may allocate for its own work while decoding (a progressive
// picture keeps all its coefficients): a damaged header claiming a huge
// picture fails there instead of taking the machine's memory.
inline constexpr long kMaxJpegDecoderMemory = 512L * 1024 * 1024;

// The most pixels one byte of a JPEG's data (what follows its header) can
// hold: a Huffman-coded picture spends at least one bit on every 8 x 8 block
// (a picture of one flat colour about six at the usual tables; a photo one
// to four bits a pixel; an arithmetic-coded flat picture, which cameras do
// not write, can be denser and is refused with the damaged). libjpeg decodes the whole claimed picture whatever
// its data holds, grey where the data has ended, at the cost of the claimed
// size: a damaged header claiming 64000 x 64000 pixels over 11 KB of data
// (a hundred-thousandth of a bit a pixel) would take seconds.
inline constexpr qint64 kMaxJpegPixelsPerDataByte = 8 * 64;

// Whether dataBytes of JPEG data can hold a picture of width x height: a
// picture they cannot is damaged and refused before anything is decoded.
bool JpegDataCanHold(qint64 dataBytes, qint64 width, qint64 height);

// One row of a CMYK or YCCK JPEG, decoded as CMYK (4 bytes a pixel), as
// RGB32 pixels, as the program shows it: Adobe's CMYK, which Photoshop
// writes, stores every ink inverted. out may be cmyk itself (each pixel's
// bytes are read before they are written).
void CmykRowToRgb32(const unsigned char* cmyk, unsigned char* out, int width);

// Decodes a JPEG file (or bytes) into an RGB32 image, scaled by 1/scaleDenom
// in the DCT domain (1, 2, 4 or 8). Throws PhotoError, also when the decoded
// picture would exceed kMaxDecodedPixels or its header claims more pixels
// than its data can hold (JpegDataCanHold).
QImage DecodeJpeg(const QString& fileName, int scaleDenom = 1);
QImage DecodeJpegData(const QByteArray& data, int scaleDenom = 1);

// The largest DCT scale denominator (8, 4, 2 or 1) whose decoded picture is
// still at least `atLeast` in both directions.
int JpegScaleFor(QSize full, QSize atLeast);

// Decodes at the smallest DCT scale that still covers `atLeast`. Sets
// *fullSize to the image's true size when given. Throws PhotoError.
QImage DecodeJpegCovering(const QString& fileName, QSize atLeast, QSize* fullSize = nullptr);

// Where a picture of w0 x h0 goes in a thumbnail box: the longer side fills
// the box, the other follows the proportion (rounded half to even); a square
// picture fills the whole box; centred with truncating division, so a
// landscape picture wider than the box's proportion is cut at the top and
// bottom.
struct ThumbnailPlace {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
ThumbnailPlace ThumbnailGeometry(int w0, int h0, int boxWidth, int boxHeight);

// The picture of a JPEG file fitted into a black width x height image (the
// viewers pass 60, 80). Throws PhotoError when the file does not decode.
QImage JpegThumbnail(int height, int width, const QString& fileName);

// Encodes an image as a baseline JPEG of the given quality. Throws PhotoError.
QByteArray EncodeJpeg(const QImage& image, int quality);

} // namespace kt
