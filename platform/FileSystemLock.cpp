#include "platform/FileSystemLock.h"
#include "platform/RegularFile.h"
#include "platform/SharedFileMode.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt {

namespace {

constexpr auto kTryInterval = std::chrono::milliseconds(10);   // between two tries of a held lock

// Opens the lock file name, made when missing with the group and the
// permission bits of like (when given); for writing when this user may
// write it, else for reading, which flock takes as well. Never waits for a
// writer (a FIFO in its place), never follows a symbolic link (a dangling
// one is not replaced), never takes a terminal. -1 with errno set when it
// cannot be had.
int OpenLockFile(const QByteArray& name, const QString& like)
{
    constexpr int kFlags = O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY;
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | kFlags, SharedFileMode(like));
    if (fd >= 0) {
        ShareFileLike(fd, like);
        return fd;
    }
    const int createError = errno;
    fd = ::open(name.constData(), O_RDWR | kFlags);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == EISDIR))
        fd = ::open(name.constData(), O_RDONLY | kFlags);
    if (fd < 0 && errno == ENOENT)
        errno = createError;
    return fd;
}

} // namespace

FileSystemLock::FileSystemLock(const QString& path, On on, const Options& options)
{
    const QByteArray name = QFile::encodeName(path);
    m_fd = on == On::Folder ? ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                            : OpenLockFile(name, options.permissionsOf);
    if (m_fd < 0) {
        const int error = errno;
        m_why = SystemWords(error);
        // What is under the name, when it is no regular file (a symbolic
        // link, a socket): said as such, not as the system's error.
        struct stat there {};
        if (on == On::File && ::lstat(name.constData(), &there) == 0 && !S_ISREG(there.st_mode)) {
            m_why = NotRegularFileWords(there.st_mode);
            return;
        }
        if (on == On::File && (error == EACCES || error == EPERM))
            m_why += QStringLiteral(" (its owner can make it readable to this user, or remove it while no copy of the "
                                    "program uses it)");
        return;
    }
    // Only a regular file is taken: anything else by the name is left alone.
    struct stat info {};
    const bool known = on == On::Folder || ::fstat(m_fd, &info) == 0;
    if (on == On::File && (!known || !S_ISREG(info.st_mode))) {
        m_why = known ? NotRegularFileWords(info.st_mode) : SystemWords(errno);
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    QElapsedTimer waited;
    waited.start();
    for (bool first = true;; first = false) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            m_why = SystemWords(errno);
            break;
        }
        if (first && options.waiting)
            options.waiting();
        if (options.stop && options.stop()) {
            m_stopped = true;
            m_why = QStringLiteral("the wait for it was stopped");
            break;
        }
        if (waited.elapsed() >= options.waitMs) {
            m_why = QStringLiteral("another program has held it for %1 s").arg(options.waitMs / 1000.0);
            break;
        }
        std::this_thread::sleep_for(kTryInterval);
    }
    ::close(m_fd);
    m_fd = -1;
}

FileSystemLock::FileSystemLock(const QString& path, On on) : FileSystemLock(path, on, Options()) {}

FileSystemLock::~FileSystemLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace kt
