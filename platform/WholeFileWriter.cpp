#include "platform/WholeFileWriter.h"

#include "platform/DatabaseFileNames.h"
#include "platform/RegularFile.h"
#include "platform/SharedFileMode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt {

namespace {

QByteArray Name(const QString& path)
{
    return QFile::encodeName(path);
}

// The file a symbolic link at path leads to, links followed one by one
// (a link that leads nowhere gives the name it names); path itself when it
// is no link, and the last link met when they go round in a loop.
QString LinkedFile(const QString& path)
{
    QString at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(Name(at).constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return at;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(Name(at).constData(), target, sizeof target);
        if (n <= 0 || size_t(n) >= sizeof target)
            return at;
        const QString next = QFile::decodeName(QByteArray(target, n));
        at = QDir::isAbsolutePath(next) ? next : QFileInfo(at).absolutePath() + QLatin1Char('/') + next;
    }
    return at;
}

// Writes fd out whole, syncs and closes it; false with why at the first
// failure of any of them (fd closed all the same).
bool WriteOut(int fd, const QByteArray& bytes, QString* why)
{
    bool ok = WriteAllAndSync(fd, bytes, why);
    // A file system may tell of a failed write only at the close.
    if (::close(fd) != 0 && ok) {
        *why = SystemWords(errno);
        ok = false;
    }
    return ok;
}

// Gives the temporary file the name path, never replacing anything there:
// an atomic rename that refuses a taken name, or, where the file system
// cannot rename so, a link and the temporary name's removal. The error
// (0 when done).
int PlaceWithoutReplacing(const QByteArray& temporary, const QByteArray& path)
{
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, path.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    if (::link(temporary.constData(), path.constData()) != 0)
        return errno;
    ::unlink(temporary.constData());
    return 0;
}

} // namespace

bool NothingElseAt(const QString& path, QString* why)
{
    struct stat there {};
    if (::lstat(Name(path).constData(), &there) != 0 || S_ISREG(there.st_mode))
        return true;
    *why = NotRegularFileWords(there.st_mode) + QStringLiteral(" (move it out of the folder)");
    return false;
}

int NewFileBeside(const QString& path, const WholeFileOptions& options, QByteArray* name, QString* why)
{
    static std::atomic<unsigned> count{0};
    const mode_t mode = options.like.isEmpty() ? options.mode : SharedFileMode(options.like);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = Name(InTheMakingPath(path, qint64(::getpid()), count.fetch_add(1)));
        const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            if (!options.like.isEmpty())
                ShareFileLike(fd, options.like);
            else if (options.exactMode)
                (void)::fchmod(fd, options.mode);
            return fd;
        }
        if (errno != EEXIST) {
            *why = SystemWords(errno);
            return -1;
        }
    }
    *why = QStringLiteral("no new file could be named beside it");
    return -1;
}

bool WriteAllAndSync(int fd, const QByteArray& bytes, QString* why)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *why = n < 0 ? SystemWords(errno) : QStringLiteral("nothing could be written");
            return false;
        }
        done += n;
    }
    if (::fsync(fd) != 0) {
        *why = SystemWords(errno);
        return false;
    }
    return true;
}

void SyncFolderOf(const QString& path)
{
    const int folder = ::open(Name(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, const WholeFileOptions& options, QString* why)
{
    const QString file = options.followLinks ? LinkedFile(path) : path;
    if (!NothingElseAt(file, why))
        return false;
    if (options.keepUnwritable && ::faccessat(AT_FDCWD, Name(file).constData(), W_OK, AT_EACCESS) != 0
        && errno != ENOENT) {
        *why = SystemWords(errno);
        return false;
    }
    QByteArray temporary;
    const int fd = NewFileBeside(file, options, &temporary, why);
    if (fd < 0)
        return false;
    bool ok = WriteOut(fd, bytes, why);
    if (ok && ::rename(temporary.constData(), Name(file).constData()) != 0) {
        *why = SystemWords(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.constData());
        return false;
    }
    SyncFolderOf(file);
    return true;
}

bool WriteNewWholeFile(const QString& path, const QByteArray& bytes, const WholeFileOptions& options, QString* why,
                       bool* taken)
{
    *taken = false;
    struct stat there {};
    if (::lstat(Name(path).constData(), &there) == 0) {
        *taken = true;
        *why = SystemWords(EEXIST);
        return false;
    }
    QByteArray temporary;
    const int fd = NewFileBeside(path, options, &temporary, why);
    if (fd < 0)
        return false;
    if (!WriteOut(fd, bytes, why)) {
        ::unlink(temporary.constData());
        return false;
    }
    if (const int error = PlaceWithoutReplacing(temporary, Name(path)); error != 0) {
        ::unlink(temporary.constData());
        *taken = error == EEXIST;
        *why = SystemWords(error);
        return false;
    }
    SyncFolderOf(path);
    return true;
}

bool RemoveFileDurably(const QString& path, QString* why)
{
    if (!NothingElseAt(path, why))
        return false;
    if (::unlink(Name(path).constData()) != 0 && errno != ENOENT) {
        *why = SystemWords(errno);
        return false;
    }
    SyncFolderOf(path);
    return true;
}

} // namespace kt
