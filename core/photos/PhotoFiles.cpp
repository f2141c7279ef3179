/*
 * Handles the program's photo files: reading a photo file within a size bound, naming and copying
 * new photos into a stored folder with numbers taken from the counter row of table def, and
 * decoding, measuring, thumbnailing and encoding JPEG pictures with libjpeg from bytes held in
 * memory. Every file read goes through ReadPhotoFile, so its size limit and its refusals apply to
 * copies and decodes alike. CopyNewPhoto reads the source whole, makes the folder, takes a number
 * with TakePhotoNumber and writes a new file, moving the counter past any name already taken. The
 * decoder and encoder run libjpeg in C-style functions that recover from its fatal errors with
 * setjmp and report them as PhotoError.
 */
#include "core/photos/PhotoFiles.h"

#include "core/db/Database.h"
#include "core/db/DataModule.h"
#include "platform/ProgramPaths.h"
#include "platform/RegularFile.h"
#include "platform/WholeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>

#include <jpeglib.h>
#include <jerror.h>

namespace kt {

PhotoError::PhotoError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

// --- Reading a photo file ----------------------------------------------------

PhotoRead ReadPhotoFile(const QString& fileName, QByteArray* bytes, QString* why)
{
    // bytes is cleared first, so it holds nothing on every return but Read.
    bytes->clear();
    if (fileName.isEmpty())
        return PhotoRead::Missing;
    QString error;
    // Each BoundedFileRead result maps to one outcome; why is filled only for Refused, and Failed
    // falls through to the generic message below.
    switch (ReadBoundedRegularFile(fileName, kMaxPhotoFileBytes, true, bytes, &error)) {
    case BoundedFileRead::Read:
        return PhotoRead::Read;
    case BoundedFileRead::Missing:
        return PhotoRead::Missing;
    // kMaxPhotoFileBytes >> 20 gives whole megabytes, rounded down.
    case BoundedFileRead::TooLarge:
        *why = QStringLiteral("it is larger than %1 MB, more than any camera's photo").arg(kMaxPhotoFileBytes >> 20);
        return PhotoRead::Refused;
    case BoundedFileRead::NotRegular:
        *why = error;
        return PhotoRead::Refused;
    case BoundedFileRead::Failed:
        break;
    }
    *why = QStringLiteral("it cannot be read: %1").arg(error);
    return PhotoRead::Refused;
}

// --- Folders and stored names -------------------------------------------

QString PhotoFolder(const QString& storedDir)
{
    // A trailing slash is added so a name can be appended directly, as ResolvePhotoName and
    // CopyNewPhoto do.
    QString folder = ProgramFilePath(storedDir);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QStringList SplitPhotoList(const QString& text)
{
    // Empty parts are kept: "a;;b" gives three names, the middle one empty, and an empty text
    // gives one empty name.
    return text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
}

bool IsPlainPhotoName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0))
            return false;
    return true;
}

QString ResolvePhotoName(const QString& folder, const QString& name)
{
    // An empty name resolves to the folder itself; a name that is not plain resolves to an empty
    // string.
    if (name.isEmpty())
        return folder;
    return IsPlainPhotoName(name) ? folder + name : QString();
}

QString PhotoFileNameOf(const QString& path)
{
    // Both separators are looked for: for C:\p\a.jpg the cut is at the last backslash and "a.jpg"
    // is returned; with no separator cut is -1 and the whole path is returned.
    const int cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// --- Names of copied photos -------------------------------------------------

QString PadPhotoCounter(const QString& counterText)
{
    // Pads with leading zeros to 15 characters: "42" gets 13 zeros, giving "000000000000042"; a
    // text of 15 or more characters is kept as is.
    return counterText.size() >= 15 ? counterText : QString(15 - counterText.size(), QLatin1Char('0')) + counterText;
}

QString PhotoExtension(const QString& path)
{
    const QString name = PhotoFileNameOf(path);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Taken from the file name only, so a dot in a folder name is ignored: "a.b/c" has no
    // extension, while "x.tar.gz" gives ".gz", dot included.
    return dot < 0 ? QString() : name.mid(dot);
}

namespace {

// Characters that cannot stand in a name of a stored photo list: the list
// separator and what IsPlainPhotoName refuses.
bool FitsStoredName(QChar c)
{
    return c != QLatin1Char(';') && c != QLatin1Char('/') && c != QLatin1Char('\\') && c != QChar(0);
}

} // namespace

QString CopiedPhotoExtension(const QString& source)
{
    QString extension = PhotoExtension(source);
    // PhotoFileNameOf already cuts off separators, so only ; or NUL can fail this test. Such an
    // extension becomes ".jpg" when the file reads as JPEG; otherwise it loses those characters,
    // so "p.a;b" gives ".ab".
    if (std::all_of(extension.cbegin(), extension.cend(), FitsStoredName))
        return extension;
    if (CheckJpegFile(source) == 1)
        return QStringLiteral(".jpg");
    extension.removeIf([](QChar c) { return !FitsStoredName(c); });
    return extension;
}

QString PhotoFileName(const QString& prefix, const QString& counterText, const QString& source)
{
    // For prefix "img", counter "42" and source "/d/p.JPG" the name is "img000000000000042.JPG".
    return prefix + PadPhotoCounter(counterText) + CopiedPhotoExtension(source);
}

namespace {

const QString kCounterName = QStringLiteral("counter_photo");

// Accepts only whole decimal text, with surrounding blanks allowed.
bool ParseCounter(const QString& text, qint64* value)
{
    bool ok = false;
    *value = text.trimmed().toLongLong(&ok, 10);
    return ok;
}

} // namespace

// Returns the stored counter value, or atLeast when that is larger, and stores that number plus
// one.
QString TakePhotoNumber(Database& db, qint64 atLeast)
{
    // Compare-and-set on the stored text, so that two writers can never take
    // the same number; a lost race simply reads again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::unique_ptr<Transaction> tr;
        // Inside a caller's transaction the work joins it and committing is left to the caller;
        // otherwise each attempt opens its own immediate transaction.
        if (!db.inTransaction())
            tr = std::make_unique<Transaction>(db, Transaction::Mode::Immediate);
        Query q(db);
        q.open(QStringLiteral("SELECT value_ FROM def WHERE name = ?"), {kCounterName});
        if (q.recordCount() == 0)
            throw PhotoError(QStringLiteral("The photo counter \"counter_photo\" is missing from table def."));
        const QString text = q.fieldAsText(QStringLiteral("value_"));
        qint64 n = 0;
        if (!ParseCounter(text, &n))
            throw PhotoError(QStringLiteral("The photo counter \"%1\" is not a whole number.").arg(text));
        // Example: with "17" stored and atLeast 0, "18" is stored and "17" returned; with atLeast
        // 25, "26" is stored and "25" returned.
        const qint64 number = std::max(n, atLeast);
        db.exec(QStringLiteral("UPDATE def SET value_ = ? WHERE name = ? AND value_ = ?"),
                {QString::number(number + 1), kCounterName, text});
        // When no row changed, the stored text differed from what was read, so the attempt is
        // repeated, 100 times at most.
        if (db.changes() != 1)
            continue;
        if (tr)
            tr->commit();
        // When the stored number is used, its stored spelling is returned trimmed, so "007" comes
        // back as "007", not "7".
        return number == n ? text.trimmed() : QString::number(number);
    }
    throw PhotoError(QStringLiteral("The photo counter could not be advanced."));
}

namespace {

// Why a folder cannot be made: the first name on its way that is there and
// is no folder, when there is one.
QString FolderNotMade(const QString& folder)
{
    // Walks from the folder up through its parents. Example: for "/a/b/c/" where "/a/b" is a file,
    // "/a/b/c" is not there and "/a/b" is reported. The walk ends when path() no longer changes,
    // at "/" or ".".
    for (QString at = QDir::cleanPath(folder); !at.isEmpty();) {
        const QFileInfo info(at);
        // A symbolic link is counted even when it leads nowhere, which exists() alone would miss.
        if (info.exists() || info.isSymLink())
            return info.isDir() ? QStringLiteral("its folder \"%1\" cannot be made").arg(folder)
                                : QStringLiteral("its folder \"%1\" cannot be made: \"%2\" is a file, not a folder")
                                      .arg(folder, at);
        const QString up = info.path();
        if (up == at)
            break;
        at = up;
    }
    return QStringLiteral("its folder \"%1\" cannot be made").arg(folder);
}

// Whether anything is under the name: a file, a folder, a symbolic link
// (one that leads nowhere too, which a look that follows links misses).
bool NameTaken(const QString& path)
{
    struct stat there {};
    // lstat looks at the name itself without following a link, so any entry, a broken link
    // included, counts as taken.
    return ::lstat(QFile::encodeName(path).constData(), &there) == 0;
}

// Photo files are made as the program's other files of the user's: the
// permission bits the umask leaves.
WholeFileOptions PhotoFileOptions()
{
    return WholeFileOptions{};
}

QString NotKept(const QString& source, const QString& why)
{
    return QStringLiteral("The photo \"%1\" cannot be kept: %2.").arg(source, why);
}

} // namespace

QString CopyNewPhoto(const QString& source, const QString& storedDir, const QString& prefix, Database& db)
{
    // An empty source keeps no photo and takes no number.
    if (source.isEmpty())
        return QString();
    QByteArray bytes;
    QString why;
    // The source is read whole before the folder or the counter is touched, so a missing or
    // refused file takes no number.
    switch (ReadPhotoFile(source, &bytes, &why)) {
    case PhotoRead::Read:
        break;
    case PhotoRead::Missing:
        throw PhotoError(NotKept(source, QStringLiteral("the file is no longer there")));
    case PhotoRead::Refused:
        throw PhotoError(NotKept(source, why));
    }
    const QString folder = PhotoFolder(storedDir);
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        throw PhotoError(NotKept(source, FolderNotMade(folder)));
    QString counter = TakePhotoNumber(db);
    for (int attempt = 0;; ++attempt) {
        const QString dest = folder + PhotoFileName(prefix, counter, source);
        bool taken = false;
        // taken is set when the write failed because something is already under dest.
        if (WriteNewWholeFile(dest, bytes, PhotoFileOptions(), &why, &taken))
            return dest;
        // Any other failure ends the copy at once; a taken name is retried up to 1000 times after
        // the first try.
        if (!taken || attempt >= 1000)
            throw PhotoError(NotKept(source, QStringLiteral("it cannot be copied to \"%1\": %2").arg(dest, why)));
        // The name is taken (the counter fell behind the folder, or anything
        // else is there, a symbolic link that leads nowhere too): look for
        // the next free number and move the counter past it.
        qint64 next = 0;
        // counter always parses here, since TakePhotoNumber only returns text that parsed or a
        // formatted number.
        ParseCounter(counter, &next);
        do
            ++next;
        while (NameTaken(folder + PhotoFileName(prefix, QString::number(next), source)));
        // Example: "17" and "18" are taken and "19" is free, so next ends at 19.
        // TakePhotoNumber(db, 19) then returns 19, unless the stored counter is already higher,
        // and stores the number after it.
        counter = TakePhotoNumber(db, next);
    }
}

QString CopyNewPhoto(const QString& source, const QString& storedDir, const QString& prefix)
{
    return CopyNewPhoto(source, storedDir, prefix, TDtModMain::Instance().DB1);
}

void CopyFileTo(const QString& source, const QString& dest)
{
    QByteArray bytes;
    QString why;
    switch (ReadPhotoFile(source, &bytes, &why)) {
    case PhotoRead::Read:
        break;
    case PhotoRead::Missing:
        throw PhotoError(QStringLiteral("Cannot read \"%1\": there is no such file").arg(source));
    case PhotoRead::Refused:
        throw PhotoError(QStringLiteral("Cannot read \"%1\": %2").arg(source, why));
    }
    if (!WriteWholeFile(dest, bytes, PhotoFileOptions(), &why))
        throw PhotoError(QStringLiteral("The photo \"%1\" cannot be copied to \"%2\": %3.").arg(source, dest, why));
}

void CopyJpegFiles(const QString& sourceDir, const QString& destDir)
{
    // A missing source folder copies nothing and is no error.
    const QDir from(NativeRelativePath(sourceDir));
    if (!from.exists())
        return;
    const QString to = NativeRelativePath(destDir);
    const QFileInfoList entries =
        from.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // Only regular files whose name ends in .jpg, in any letter case, are copied; folders and
        // other names are skipped.
        if (!entry.fileName().endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) || !entry.isFile())
            continue;
        const QString dest = QDir(to).filePath(entry.fileName());
        // A file already at the destination is kept and never overwritten.
        if (QFileInfo::exists(dest))
            continue;
        try {
            CopyFileTo(entry.filePath(), dest);
        } catch (const PhotoError&) {
            // One file that cannot be copied does not stop the others.
        }
    }
}

// --- JPEG -------------------------------------------------------------------

namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the setjmp of the C-style function that drives the
// decoder. Those functions keep only trivially destructible locals, so the
// jump skips no destructor.
struct JpegErrorMgr {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void JpegErrorExit(j_common_ptr cinfo)
{
    // err->message is filled before the jump, so the caller can report it after setjmp returns.
    auto* err = reinterpret_cast<JpegErrorMgr*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Installed as output_message, so warnings that libjpeg would print are dropped.
extern "C" void JpegSilence(j_common_ptr) {}

void InitErrors(JpegErrorMgr* err)
{
    jpeg_std_error(&err->pub);
    err->pub.error_exit = JpegErrorExit;
    err->pub.output_message = JpegSilence;
    // The message stays empty until a fatal error writes one.
    err->message[0] = '\0';
}

struct DecodeJob {
    // input: bytes in memory
    const unsigned char* data = nullptr;
    unsigned long size = 0;
    // DecodeBytes only passes 1, 2, 4 or 8 here; header reads leave it at 1.
    int scaleDenom = 1;
    bool headerOnly = false;
    // output
    int width = 0;    // true size
    int height = 0;
    int outWidth = 0;
    int outHeight = 0;
    unsigned char* pixels = nullptr;   // malloc'ed, 4 bytes a pixel (RGB32 layout)
    unsigned char* cmykRow = nullptr;  // scratch row for CMYK sources
    bool tooLarge = false;             // refused before anything was allocated for the pixels
    bool damaged = false;              // refused: its data cannot hold the picture its header claims
    char message[JMSG_LENGTH_MAX] = {};
};

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_BGRX;
#else
constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_XRGB;
#endif

} // namespace

// Scales each of the first three channels by K: a channel of 200 with K at 128 gives 200 * 128 /
// 255 = 100. qRgb makes each pixel opaque.
void CmykRowToRgb32(const unsigned char* cmyk, unsigned char* out, int width)
{
    auto* px = reinterpret_cast<quint32*>(out);
    for (int x = 0; x < width; ++x, cmyk += 4) {
        const unsigned k = cmyk[3];
        px[x] = qRgb(cmyk[0] * k / 255, cmyk[1] * k / 255, cmyk[2] * k / 255);
    }
}

namespace {

bool RunDecode(DecodeJob* job)
{
    jpeg_decompress_struct cinfo;
    JpegErrorMgr err;
    InitErrors(&err);
    cinfo.err = &err.pub;
    // Reached again through JpegErrorExit on any fatal error. The decoder is destroyed, the
    // message is copied out, and any buffer allocated so far is freed, leaving job->pixels null.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::memcpy(job->message, err.message, sizeof job->message);
        std::free(job->pixels);
        job->pixels = nullptr;
        std::free(job->cmykRow);
        job->cmykRow = nullptr;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // Caps what libjpeg's memory manager may use at kMaxJpegDecoderMemory bytes.
    cinfo.mem->max_memory_to_use = kMaxJpegDecoderMemory;
    jpeg_mem_src(&cinfo, job->data, job->size);
    // Reads up to the first scan; width and height are then the picture's true size, before
    // scaling.
    jpeg_read_header(&cinfo, TRUE);
    job->width = static_cast<int>(cinfo.image_width);
    job->height = static_cast<int>(cinfo.image_height);
    if (job->headerOnly) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    // CMYK and YCCK pictures are decoded to CMYK and converted row by row; all others are decoded
    // straight into the 4-byte RGB32 layout.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : kRgb32Space;
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(job->scaleDenom);
    // Computes output_width and output_height for the scale, rounding up, so 1001 pixels at 1/8
    // give 126.
    jpeg_calc_output_dimensions(&cinfo);
    // This size check runs before any pixel buffer is allocated.
    if (static_cast<qint64>(cinfo.output_width) * cinfo.output_height > kMaxDecodedPixels) {
        job->outWidth = static_cast<int>(cinfo.output_width);
        job->outHeight = static_cast<int>(cinfo.output_height);
        job->tooLarge = true;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // The data left after the header is the picture's (the source holds the
    // whole file).
    if (!JpegDataCanHold(static_cast<qint64>(cinfo.src->bytes_in_buffer), job->width, job->height)) {
        // Reached when the header claims more pixels than the bytes left could encode at
        // kMaxJpegPixelsPerDataByte each; the picture is refused before decoding starts.
        job->damaged = true;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    job->outWidth = static_cast<int>(cinfo.output_width);
    job->outHeight = static_cast<int>(cinfo.output_height);
    const size_t stride = static_cast<size_t>(job->outWidth) * 4;
    // The extra byte keeps the size above zero, since malloc(0) may return null, which would be
    // taken for out of memory.
    job->pixels = static_cast<unsigned char*>(std::malloc(stride * static_cast<size_t>(job->outHeight) + 1));
    if (!job->pixels)
        ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, 0);
    if (cmyk) {
        job->cmykRow = static_cast<unsigned char*>(std::malloc(stride));
        if (!job->cmykRow)
            ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, 0);
        while (cinfo.output_scanline < cinfo.output_height) {
            const JDIMENSION y = cinfo.output_scanline;
            JSAMPROW row = job->cmykRow;
            // Decodes one row at a time into the scratch row, then converts it into row y of the
            // pixels.
            jpeg_read_scanlines(&cinfo, &row, 1);
            CmykRowToRgb32(job->cmykRow, job->pixels + stride * y, job->outWidth);
        }
        std::free(job->cmykRow);
        job->cmykRow = nullptr;
    } else {
        JSAMPROW rows[16];
        while (cinfo.output_scanline < cinfo.output_height) {
            const JDIMENSION y = cinfo.output_scanline;
            // Gives libjpeg up to 16 row pointers into the buffer per call; it may read fewer, and
            // output_scanline tells where the next call starts.
            const JDIMENSION n = std::min<JDIMENSION>(16, cinfo.output_height - y);
            for (JDIMENSION i = 0; i < n; ++i)
                rows[i] = job->pixels + stride * (y + i);
            jpeg_read_scanlines(&cinfo, rows, n);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

QImage TakeImage(DecodeJob& job)
{
    // The QImage takes ownership of the malloc'ed buffer and frees it with std::free; job.pixels
    // is cleared so nothing else frees it.
    QImage image(job.pixels, job.outWidth, job.outHeight, job.outWidth * 4, QImage::Format_RGB32, std::free,
                 job.pixels);
    job.pixels = nullptr;
    return image;
}

QByteArray ReadWhole(const QString& fileName)
{
    QByteArray bytes;
    QString why;
    switch (ReadPhotoFile(fileName, &bytes, &why)) {
    case PhotoRead::Read:
        break;
    case PhotoRead::Missing:
        throw PhotoError(QStringLiteral("\"%1\" cannot be read: there is no such file").arg(fileName));
    case PhotoRead::Refused:
        throw PhotoError(QStringLiteral("\"%1\" cannot be read as a photo: %2").arg(fileName, why));
    }
    return bytes;
}

bool ReadHeader(const QByteArray& data, DecodeJob* job)
{
    // An empty file holds no picture: it would be copied and sent as an empty photo.
    if (data.isEmpty())
        return false;
    // headerOnly makes RunDecode stop after the header, so only width and height are filled.
    job->data = reinterpret_cast<const unsigned char*>(data.constData());
    job->size = static_cast<unsigned long>(data.size());
    job->headerOnly = true;
    return RunDecode(job);
}

} // namespace

int CheckJpegData(const QByteArray& data)
{
    DecodeJob job;
    // Returns 1 when the header reads as JPEG and -1 otherwise, empty data included.
    return ReadHeader(data, &job) ? 1 : -1;
}

int CheckJpegFile(const QString& fileName)
{
    QByteArray bytes;
    QString why;
    // Returns 0 when the file cannot be read at all, so 0, -1 and 1 tell apart an unreadable file,
    // a file that is not JPEG, and a JPEG.
    if (ReadPhotoFile(fileName, &bytes, &why) != PhotoRead::Read)
        return 0;
    return CheckJpegData(bytes);
}

QSize JpegDataSize(const QByteArray& data)
{
    DecodeJob job;
    // An empty QSize means the header could not be read.
    return ReadHeader(data, &job) ? QSize(job.width, job.height) : QSize();
}

QSize JpegImageSize(const QString& fileName)
{
    QByteArray bytes;
    QString why;
    if (ReadPhotoFile(fileName, &bytes, &why) != PhotoRead::Read)
        return QSize();
    return JpegDataSize(bytes);
}

namespace {

// Decodes bytes; fileName, when given, names the file in the messages.
QImage DecodeBytes(const QByteArray& data, int scaleDenom, const QString& fileName)
{
    const QString name = fileName.isEmpty() ? QString() : QStringLiteral("\"%1\" ").arg(fileName);
    if (data.isEmpty())
        throw PhotoError(fileName.isEmpty() ? QStringLiteral("Empty JPEG data")
                                            : name + QStringLiteral("is not a readable JPEG picture: the file is empty"));
    DecodeJob job;
    job.data = reinterpret_cast<const unsigned char*>(data.constData());
    job.size = static_cast<unsigned long>(data.size());
    // Only 2, 4 and 8 are passed on; any other value decodes at full size.
    job.scaleDenom = scaleDenom == 2 || scaleDenom == 4 || scaleDenom == 8 ? scaleDenom : 1;
    if (RunDecode(&job))
        return TakeImage(job);
    if (job.tooLarge)
        throw PhotoError((name.isEmpty() ? QStringLiteral("The picture ") : name)
                         + QStringLiteral("is too large to show: %1 x %2 pixels; at most %3 million pixels can be shown")
                               .arg(job.width)
                               .arg(job.height)
                               .arg(kMaxDecodedPixels / 1000000));
    if (job.damaged)
        throw PhotoError((name.isEmpty() ? QStringLiteral("The picture ") : name)
                         + QStringLiteral("is damaged: its header claims %1 x %2 pixels, more than its data can hold")
                               .arg(job.width)
                               .arg(job.height));
    // Otherwise libjpeg's own message is the reason.
    const QString reason = QString::fromLocal8Bit(job.message);
    throw PhotoError(fileName.isEmpty() ? reason : name + QStringLiteral("is not a readable JPEG picture: ") + reason);
}

} // namespace

QImage DecodeJpegData(const QByteArray& data, int scaleDenom)
{
    return DecodeBytes(data, scaleDenom, QString());
}

QImage DecodeJpeg(const QString& fileName, int scaleDenom)
{
    return DecodeBytes(ReadWhole(fileName), scaleDenom, fileName);
}

bool JpegDataCanHold(qint64 dataBytes, qint64 width, qint64 height)
{
    // A negative byte count is treated as 0, so only a zero-area picture fits then.
    return width * height <= qMax<qint64>(dataBytes, 0) * kMaxJpegPixelsPerDataByte;
}

int JpegScaleFor(QSize full, QSize atLeast)
{
    // Picks the largest reduction whose size still covers atLeast. Example: 1000 x 750 for 200 x
    // 200: 1/8 gives 125 x 94 and 1/4 gives 250 x 188, both too small, while 1/2 gives 500 x 375,
    // so 2 is returned.
    for (int denom : {8, 4, 2}) {
        const int w = (full.width() + denom - 1) / denom;   // libjpeg rounds scaled sizes up
        const int h = (full.height() + denom - 1) / denom;
        if (w >= atLeast.width() && h >= atLeast.height())
            return denom;
    }
    return 1;
}

QImage DecodeJpegCovering(const QString& fileName, QSize atLeast, QSize* fullSize)
{
    const QByteArray bytes = ReadWhole(fileName);
    DecodeJob header;
    header.data = reinterpret_cast<const unsigned char*>(bytes.constData());
    header.size = static_cast<unsigned long>(bytes.size());
    header.headerOnly = true;
    // The header is read first for the true size, which is returned through fullSize and picks the
    // scale for the full decode.
    if (bytes.isEmpty() || !RunDecode(&header))
        throw PhotoError(QStringLiteral("\"%1\" is not a readable JPEG picture: %2")
                             .arg(fileName, QString::fromLocal8Bit(header.message)));
    const QSize full(header.width, header.height);
    if (fullSize)
        *fullSize = full;
    return DecodeBytes(bytes, JpegScaleFor(full, atLeast), fileName);
}

ThumbnailPlace ThumbnailGeometry(int w0, int h0, int boxWidth, int boxHeight)
{
    ThumbnailPlace p;
    // A zero or negative size returns p as constructed.
    if (w0 <= 0 || h0 <= 0)
        return p;
    // The longer side fills the box and the other keeps the ratio. Example: 3000 x 4000 in a 160 x
    // 120 box gives height 120, width round(3000 * 120 / 4000) = 90, left 80 - 45 = 35 and top 60
    // - 60 = 0.
    if (h0 > w0) {
        p.height = boxHeight;
        p.width = static_cast<int>(std::nearbyint(double(w0) * boxHeight / h0));
    } else if (w0 > h0) {
        p.width = boxWidth;
        p.height = static_cast<int>(std::nearbyint(double(h0) * boxWidth / w0));
    } else {
        p.width = boxWidth;
        p.height = boxHeight;
    }
    p.left = boxWidth / 2 - p.width / 2;
    p.top = boxHeight / 2 - p.height / 2;
    return p;
}

// Takes the height before the width; the box outside the placed picture stays black.
QImage JpegThumbnail(int height, int width, const QString& fileName)
{
    QSize full;
    const QImage picture = DecodeJpegCovering(fileName, QSize(width, height), &full);
    // The geometry comes from the true size; the picture was decoded at
    // 1/2, 1/4 or 1/8 of it where that still covers the box.
    const ThumbnailPlace place = ThumbnailGeometry(full.width(), full.height(), width, height);
    QImage thumb(width, height, QImage::Format_RGB32);
    thumb.fill(Qt::black);
    // A place of zero width or height draws nothing and leaves the thumbnail all black.
    if (place.width > 0 && place.height > 0) {
        const QImage scaled =
            picture.scaled(place.width, place.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&thumb);
        painter.drawImage(place.left, place.top, scaled);
    }
    return thumb;
}

namespace {

struct EncodeJob {
    const unsigned char* pixels = nullptr;   // RGB888 rows
    int width = 0;
    int height = 0;
    int stride = 0;
    int quality = 90;
    unsigned char* out = nullptr;            // malloc'ed by libjpeg
    unsigned long outSize = 0;
    char message[JMSG_LENGTH_MAX] = {};
};

bool RunEncode(EncodeJob* job)
{
    jpeg_compress_struct cinfo;
    JpegErrorMgr err;
    InitErrors(&err);
    cinfo.err = &err.pub;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::memcpy(job->message, err.message, sizeof job->message);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // libjpeg allocates job->out itself and grows it as needed; the final size lands in outSize.
    jpeg_mem_dest(&cinfo, &job->out, &job->outSize);
    cinfo.image_width = static_cast<JDIMENSION>(job->width);
    cinfo.image_height = static_cast<JDIMENSION>(job->height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, job->quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The row pointer steps by stride, the QImage's bytes per line, which may be padded past
        // width * 3.
        JSAMPROW row = const_cast<unsigned char*>(job->pixels) + static_cast<size_t>(job->stride) * cinfo.next_scanline;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

QByteArray EncodeJpeg(const QImage& image, int quality)
{
    if (image.isNull())
        throw PhotoError(QStringLiteral("No picture to encode"));
    // Converted to 3-byte RGB rows to match input_components 3 and JCS_RGB.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    EncodeJob job;
    job.pixels = rgb.constBits();
    job.width = rgb.width();
    job.height = rgb.height();
    job.stride = static_cast<int>(rgb.bytesPerLine());
    job.quality = quality;
    const bool ok = RunEncode(&job);
    QByteArray bytes;
    if (ok)
        bytes = QByteArray(reinterpret_cast<const char*>(job.out), static_cast<qsizetype>(job.outSize));
    // Freed whether encoding failed or not, after the bytes were copied; freeing a null pointer
    // does nothing.
    std::free(job.out);
    if (!ok)
        throw PhotoError(QString::fromLocal8Bit(job.message));
    return bytes;
}

} // namespace kt
