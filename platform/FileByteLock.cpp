#include "platform/FileByteLock.h"
#include "platform/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef F_OFD_SETLK
#error "FileByteLock needs open file description locks (F_OFD_SETLK)"
#endif

namespace kt {

namespace {

using FileKey = std::pair<dev_t, ino_t>;

// The descriptors this process keeps open, one for each file, and the
// bytes its locks hold.
struct Kept {
    std::mutex mutex;
    std::map<FileKey, int> descriptors;
    std::set<std::tuple<dev_t, ino_t, qint64>> held;
};

Kept& KeptHere()
{
    static Kept* kept = new Kept;   // never destroyed: the descriptors outlive every static
    return *kept;
}

// The descriptor kept for the file path names; -1 with why when it cannot
// be opened or is no regular file. Called with the mutex held.
int KeptDescriptor(Kept& kept, const QString& path, FileKey* key, QString* why)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat named {};
    if (::stat(name.constData(), &named) != 0) {
        *why = SystemWords(errno);
        return -1;
    }
    if (!S_ISREG(named.st_mode)) {
        *why = NotRegularFileWords(named.st_mode);
        return -1;
    }
    const auto found = kept.descriptors.find({named.st_dev, named.st_ino});
    if (found != kept.descriptors.end()) {
        *key = found->first;
        return found->second;
    }
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *why = SystemWords(errno);
        return -1;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        *why = SystemWords(errno);   // the descriptor stays open: it may be a database's
        return -1;
    }
    if (!S_ISREG(opened.st_mode)) {
        // No regular file: no lock of SQLite's can be on it, so it may be closed.
        *why = NotRegularFileWords(opened.st_mode);
        ::close(fd);
        return -1;
    }
    // What was opened (the name may have passed to another file since the
    // look): another descriptor of it found meanwhile stays open as well.
    *key = {opened.st_dev, opened.st_ino};
    const auto [entry, fresh] = kept.descriptors.emplace(*key, fd);
    return fresh ? fd : entry->second;
}

bool SetLock(int fd, short type, qint64 byte)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(byte);
    lock.l_len = 1;
    int rc;
    do
        rc = ::fcntl(fd, F_OFD_SETLK, &lock);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

} // namespace

FileByteLock::FileByteLock(const QString& path, qint64 byte) : m_byte(byte)
{
    Kept& kept = KeptHere();
    const std::lock_guard<std::mutex> guard(kept.mutex);
    FileKey key;
    const int fd = KeptDescriptor(kept, path, &key, &m_why);
    if (fd < 0)
        return;
    const auto bytesKey = std::make_tuple(key.first, key.second, byte);
    if (kept.held.count(bytesKey) > 0) {
        m_heldElsewhere = true;
        return;
    }
    if (!SetLock(fd, F_WRLCK, byte)) {
        if (errno == EAGAIN || errno == EACCES)
            m_heldElsewhere = true;
        else
            m_why = SystemWords(errno);
        return;
    }
    kept.held.insert(bytesKey);
    m_fd = fd;
    m_device = key.first;
    m_inode = key.second;
}

FileByteLock::~FileByteLock()
{
    if (m_fd < 0)
        return;
    Kept& kept = KeptHere();
    const std::lock_guard<std::mutex> guard(kept.mutex);
    SetLock(m_fd, F_UNLCK, m_byte);
    kept.held.erase(std::make_tuple(m_device, m_inode, m_byte));
}

} // namespace kt
