#include "platform/RegularFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt {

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

RegularFileRead ReadRegularFile(const QString& path, qint64 maxBytes, bool followLinks, QByteArray* bytes,
                                QString* why)
{
    bytes->clear();
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return RegularFileRead::Missing;
        struct stat link {};
        if (error == ELOOP && !followLinks && ::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
            *why = NotRegularFileWords(link.st_mode);
            return RegularFileRead::NotRegular;
        }
        *why = QString::fromLocal8Bit(std::strerror(error));
        return RegularFileRead::Failed;
    }
    struct stat info {};
    RegularFileRead result = RegularFileRead::Read;
    if (::fstat(fd, &info) != 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        result = RegularFileRead::Failed;
    } else if (!S_ISREG(info.st_mode)) {
        *why = NotRegularFileWords(info.st_mode);
        result = RegularFileRead::NotRegular;
    }
    while (result == RegularFileRead::Read && bytes->size() < maxBytes) {
        char chunk[65536];
        const ssize_t n = ::read(fd, chunk, size_t(std::min<qint64>(qint64(sizeof chunk), maxBytes - bytes->size())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *why = QString::fromLocal8Bit(std::strerror(errno));
            result = RegularFileRead::Failed;
        }
        if (n <= 0)
            break;
        bytes->append(chunk, n);
    }
    ::close(fd);
    if (result != RegularFileRead::Read)
        bytes->clear();
    return result;
}

} // namespace kt
