#include "platform/FileSystemLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kt {

FileSystemLock::FileSystemLock(const QString& path, On on)
{
    const QByteArray name = QFile::encodeName(path);
    m_fd = on == On::Folder ? ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                            : ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        m_why = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    int rc;
    do
        rc = ::flock(m_fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        m_why = QString::fromLocal8Bit(std::strerror(errno));
        ::close(m_fd);
        m_fd = -1;
    }
}

FileSystemLock::~FileSystemLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace kt
