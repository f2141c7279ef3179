/*
 * Gives files made beside a reference file that file's group and its read/write bits, with execute
 * bits masked off by 0666, either as a creation mode or on an open descriptor.
 */
#include "platform/SharedFileMode.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace kt {

namespace {

bool StatOf(const QString& like, struct stat* info)
{
    return !like.isEmpty() && ::stat(QFile::encodeName(like).constData(), info) == 0;
}

} // namespace

mode_t SharedFileMode(const QString& like, mode_t fallback)
{
    struct stat info {};
    return StatOf(like, &info) ? (info.st_mode & 0666) : fallback;
}

void ShareFileLike(int fd, const QString& like)
{
    struct stat info {};
    if (fd < 0 || !StatOf(like, &info))
        return;
    (void)::fchown(fd, uid_t(-1), info.st_gid);
    (void)::fchmod(fd, info.st_mode & 0666);
}

} // namespace kt
