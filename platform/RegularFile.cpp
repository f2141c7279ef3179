#include "platform/RegularFile.h"

#include "platform/DatabaseFileNames.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt {

QString SystemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

namespace {

QString SizeWords(qint64 bytes)
{
    constexpr qint64 kMB = 1024 * 1024;
    if (bytes >= kMB)
        return QStringLiteral("%1 MB").arg((bytes + kMB - 1) / kMB);
    return QStringLiteral("%1 bytes").arg(bytes);
}

// Why an open of name failed, in words that say what is there when it is
// no regular file; "" with *missing set when there is nothing by that name.
QString OpenFailureWords(const QByteArray& name, int error, bool followLinks, bool writing, bool* missing)
{
    struct stat link {};
    const bool named = ::lstat(name.constData(), &link) == 0;
    if (error == ENOENT) {
        if (missing)
            *missing = true;
        return QString();
    }
    if (error == ELOOP && named && S_ISLNK(link.st_mode)) {
        struct stat target {};
        if (!followLinks)
            return NotRegularFileWords(link.st_mode);
        if (::stat(name.constData(), &target) != 0 && errno == ELOOP)
            return QStringLiteral("it is a symbolic link that leads round in a loop, not a regular file");
    }
    if (error == EACCES || error == EPERM)
        return QStringLiteral("it cannot be %1 by this user (%2)")
            .arg(writing ? QStringLiteral("written") : QStringLiteral("read"), SystemWords(error));
    // A socket (ENXIO), a pipe without a reader to write to (ENXIO), a
    // folder opened to write (EISDIR): said as what is there.
    struct stat info {};
    if ((followLinks ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info)) == 0 && !S_ISREG(info.st_mode))
        return NotRegularFileWords(info.st_mode);
    return SystemWords(error);
}

} // namespace

QString NotRegularFileWords(mode_t mode)
{
    const char* kind = S_ISFIFO(mode)                     ? "a named pipe"
                       : S_ISDIR(mode)                    ? "a directory"
                       : S_ISCHR(mode) || S_ISBLK(mode)   ? "a device"
                       : S_ISSOCK(mode)                   ? "a socket"
                       : S_ISLNK(mode)                    ? "a symbolic link"
                                                          : "something else";
    return QStringLiteral("it is %1, not a regular file").arg(QLatin1String(kind));
}

QString TooLargeWords(qint64 size, qint64 maxBytes)
{
    return QStringLiteral("it is too large (%1, where no such file is larger than %2)")
        .arg(SizeWords(size), SizeWords(maxBytes));
}

namespace {

// OpenRegularFile, giving besides the open's own error (0 when it opened).
int OpenChecked(const QString& path, int flags, bool followLinks, QString* why, bool* missing, int* openError)
{
    why->clear();
    *openError = 0;
    if (missing)
        *missing = false;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW),
                          0666);
    if (fd < 0) {
        const int error = errno;
        *openError = error;
        *why = OpenFailureWords(name, error, followLinks, (flags & O_ACCMODE) != O_RDONLY, missing);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        *why = SystemWords(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        *why = NotRegularFileWords(info.st_mode);
        ::close(fd);
        return -1;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

} // namespace

int OpenRegularFile(const QString& path, int flags, bool followLinks, QString* why, bool* missing)
{
    int error = 0;
    return OpenChecked(path, flags, followLinks, why, missing, &error);
}

QString RegularFileRefusal(const QString& path, qint64 maxBytes, bool followLinks, bool* missing)
{
    QString why;
    const int fd = OpenRegularFile(path, O_RDONLY, followLinks, &why, missing);
    if (fd < 0)
        return why;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && maxBytes >= 0 && info.st_size > maxBytes)
        why = TooLargeWords(info.st_size, maxBytes);
    ::close(fd);
    return why;
}

namespace {

// Opens path for reading when it is a regular file; -1 with what it is
// (Missing, NotRegular or Failed, why saying so) otherwise.
int OpenToRead(const QString& path, bool followLinks, QString* why, RegularFileRead* result)
{
    bool missing = false;
    int error = 0;
    const int fd = OpenChecked(path, O_RDONLY, followLinks, why, &missing, &error);
    if (fd >= 0)
        return fd;
    if (missing) {
        *result = RegularFileRead::Missing;
        return -1;
    }
    if (error == EACCES || error == EPERM) {
        *why = SystemWords(error);
        *result = RegularFileRead::Failed;
        return -1;
    }
    // What is there, when it is no regular file (a socket, a link);
    // else the system's reason.
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    const bool there = (followLinks ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info)) == 0;
    const bool loop = why->contains(QLatin1String("symbolic link"));
    *result = (there && !S_ISREG(info.st_mode)) || loop ? RegularFileRead::NotRegular : RegularFileRead::Failed;
    return -1;
}

// Reads at most maxBytes of the open file fd into bytes, and closes it;
// false with why when a read fails (bytes then empty).
bool ReadOpened(int fd, qint64 maxBytes, QByteArray* bytes, QString* why)
{
    bool ok = true;
    while (bytes->size() < maxBytes) {
        char chunk[65536];
        const ssize_t n = ::read(fd, chunk, size_t(std::min<qint64>(qint64(sizeof chunk), maxBytes - bytes->size())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *why = SystemWords(errno);
            ok = false;
        }
        if (n <= 0)
            break;
        bytes->append(chunk, n);
    }
    ::close(fd);
    if (!ok)
        bytes->clear();
    return ok;
}

} // namespace

RegularFileRead ReadRegularFile(const QString& path, qint64 maxBytes, bool followLinks, QByteArray* bytes,
                                QString* why)
{
    bytes->clear();
    RegularFileRead result = RegularFileRead::Read;
    const int fd = OpenToRead(path, followLinks, why, &result);
    if (fd < 0)
        return result;
    return ReadOpened(fd, maxBytes, bytes, why) ? RegularFileRead::Read : RegularFileRead::Failed;
}

BoundedFileRead ReadBoundedRegularFile(const QString& path, qint64 maxBytes, bool followLinks, QByteArray* bytes,
                                       QString* why, qint64* size)
{
    bytes->clear();
    RegularFileRead opened = RegularFileRead::Read;
    const int fd = OpenToRead(path, followLinks, why, &opened);
    switch (opened) {
    case RegularFileRead::Read:
        break;
    case RegularFileRead::Missing:
        return BoundedFileRead::Missing;
    case RegularFileRead::NotRegular:
        return BoundedFileRead::NotRegular;
    case RegularFileRead::Failed:
        return BoundedFileRead::Failed;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        *why = SystemWords(errno);
        ::close(fd);
        return BoundedFileRead::Failed;
    }
    if (info.st_size > maxBytes) {
        if (size)
            *size = info.st_size;
        ::close(fd);
        return BoundedFileRead::TooLarge;
    }
    bytes->reserve(qsizetype(info.st_size));
    // One byte past the bound tells a file that grew since it was looked at.
    if (!ReadOpened(fd, maxBytes + 1, bytes, why))
        return BoundedFileRead::Failed;
    if (bytes->size() > maxBytes) {
        if (size)
            *size = bytes->size();
        bytes->clear();
        return BoundedFileRead::TooLarge;
    }
    return BoundedFileRead::Read;
}

WholeFileRead ReadWholeRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* why)
{
    bytes->clear();
    bool missing = false;
    const int fd = OpenRegularFile(path, O_RDONLY, true, why, &missing);
    if (fd < 0)
        return missing ? WholeFileRead::Missing : WholeFileRead::Refused;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > maxBytes) {
        *why = TooLargeWords(info.st_size, maxBytes);
        ::close(fd);
        return WholeFileRead::Refused;
    }
    // One byte past the bound tells a file that grew since (or one that
    // gives more than its size says).
    QString failed;
    if (!ReadOpened(fd, maxBytes + 1, bytes, &failed)) {
        *why = QStringLiteral("it cannot be read (%1)").arg(failed);
        return WholeFileRead::Refused;
    }
    if (bytes->size() > maxBytes) {
        *why = TooLargeWords(bytes->size(), maxBytes);
        bytes->clear();
        return WholeFileRead::Refused;
    }
    return WholeFileRead::Read;
}

} // namespace kt

namespace kt {

QString SqliteSideFileRefusal(const QString& databasePath)
{
    const QString file = DatabaseFileOf(databasePath);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QString side = file + QLatin1String(suffix);
        // Looked at by name, not opened: closing a descriptor of a file
        // drops every lock this process holds on it, SQLite's own included.
        const QByteArray name = QFile::encodeName(side);
        struct stat info {};
        if (::lstat(name.constData(), &info) != 0)
            continue;
        // A symbolic link is looked at where it leads. One that leads
        // nowhere, or round in a loop, is SQLite's to tell: it opens its
        // files without following links, so it never waits on one.
        if (S_ISLNK(info.st_mode) && ::stat(name.constData(), &info) != 0)
            continue;
        QString why;
        if (!S_ISREG(info.st_mode))
            why = NotRegularFileWords(info.st_mode);
        else if (::access(name.constData(), R_OK) != 0 && (errno == EACCES || errno == EPERM))
            why = QStringLiteral("it cannot be read by this user (%1)").arg(SystemWords(errno));
        if (why.isEmpty())
            continue;
        return SqliteSideFileWords(side, file, why);
    }
    return QString();
}

QString SqliteSideFileWords(const QString& side, const QString& databaseFile, const QString& why)
{
    return QStringLiteral("The file %1, which SQLite keeps beside the database file %2, cannot be used: %3")
        .arg(QDir::toNativeSeparators(side), QDir::toNativeSeparators(databaseFile), why);
}

} // namespace kt
