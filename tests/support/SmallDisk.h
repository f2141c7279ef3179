#pragma once
// A small file system kept in memory (tmpfs) mounted at a folder for a
// test, and the faults a write meets on it: the file system full, mounted
// read-only, or its files another user's. It is mounted in a mount
// namespace of the calling thread's own (taken at the first disk), so that
// nothing outside the test sees it and the process's end takes it away;
// the files are to be written from that thread, and a program the test
// starts from it sees the disk too. Mounting needs root; where it is
// refused, why() says so and the test skips.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt::test {

// The user and group a test gives files to so that they are another user's.
inline constexpr uid_t kOtherUser = 47023;

class SmallDisk {
public:
    enum class Fault { Full, ReadOnly, OtherUsers };

    // Mounts a file system of bytes at folder (made when missing).
    SmallDisk(const QString& folder, qint64 bytes)
        : m_folder(QDir(folder).absolutePath())
    {
        if (const QString refusal = OwnMountNamespace(); !refusal.isEmpty()) {
            m_why = refusal;
            return;
        }
        QDir().mkpath(m_folder);
        const QByteArray size = "size=" + QByteArray::number((bytes + 4095) / 4096 * 4) + "k";
        if (::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", 0, size.constData()) != 0) {
            m_why = QStringLiteral("a file system kept in memory cannot be mounted here (%1)")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }
    QString path(const QString& relative = QString()) const
    {
        return relative.isEmpty() ? m_folder : m_folder + QLatin1Char('/') + relative;
    }

    // Brings the fault about; false (why() says why) when it cannot be.
    // OtherUsers gives every file and folder on the disk to kOtherUser
    // (folders 0755, files 0644): the test then writes without the
    // superuser's override, as a user who may read them but not change them.
    bool bring(Fault fault)
    {
        switch (fault) {
        case Fault::Full:
            return fill();
        case Fault::ReadOnly:
            if (::mount(nullptr, QFile::encodeName(m_folder).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0)
                return true;
            m_why = QStringLiteral("the disk cannot be made read-only (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        case Fault::OtherUsers:
            if (Give(m_folder, 0755))
                return true;
            m_why = QStringLiteral("the disk's files cannot be given to another user (%1)")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        return false;
    }

    // Every file on the disk (but the filler) by its path under the disk,
    // with its bytes; a file of more than 1 MB with its size alone.
    std::map<std::string, std::string> files() const
    {
        std::map<std::string, std::string> out;
        QDirIterator it(m_folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo entry(it.next());
            const std::string name = entry.filePath().mid(m_folder.size() + 1).toStdString();
            if (name == kFiller)
                continue;
            if (entry.isDir() && !entry.isSymLink()) {
                out[name + '/'] = std::string();
                continue;
            }
            QFile file(entry.filePath());
            if (entry.size() > (1 << 20) || !file.open(QIODevice::ReadOnly))
                out[name] = "<" + std::to_string(entry.size()) + " bytes>";
            else
                out[name] = file.readAll().toStdString();
        }
        return out;
    }

private:
    static constexpr const char* kFiller = "filler";

    // Makes the calling thread's mount namespace its own, once.
    static QString OwnMountNamespace()
    {
        static const QString refusal = [] {
            if (::geteuid() != 0)
                return QStringLiteral("only root may mount a small disk");
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return QStringLiteral("no mount namespace of the test's own can be made (%1)")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return QString();
        }();
        return refusal;
    }

    // Writes a file of its own until no byte more goes in.
    bool fill()
    {
        const int fd = ::open(QFile::encodeName(path(QLatin1String(kFiller))).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            m_why = QStringLiteral("the disk cannot be filled");
            return false;
        }
        static const QByteArray chunk(1 << 16, 'x');
        for (qsizetype n = chunk.size(); n > 0; n /= 2)
            while (::write(fd, chunk.constData(), size_t(n)) == ssize_t(n)) {
            }
        const bool full = errno == ENOSPC;
        ::close(fd);
        if (!full)
            m_why = QStringLiteral("the disk did not fill (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return full;
    }

    static bool Give(const QString& path, mode_t folderMode)
    {
        const QByteArray name = QFile::encodeName(path);
        struct stat info {};
        if (::lstat(name.constData(), &info) != 0 || ::lchown(name.constData(), kOtherUser, kOtherUser) != 0)
            return false;
        if (S_ISLNK(info.st_mode))
            return true;
        if (!S_ISDIR(info.st_mode))
            return ::chmod(name.constData(), (info.st_mode & 0111) ? 0755 : 0644) == 0;
        if (::chmod(name.constData(), folderMode) != 0)
            return false;
        const QStringList entries =
            QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& entry : entries)
            if (!Give(path + QLatin1Char('/') + entry, folderMode))
                return false;
        return true;
    }

    QString m_folder;
    QString m_why;
    bool m_mounted = false;
};

} // namespace kt::test
