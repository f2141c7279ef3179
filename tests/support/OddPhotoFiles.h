#pragma once
// Files of other kinds under a photo's name, as a user's folder or a stored
// list may hold them, and the bounds a test of a photo reader runs under:
// an address space with room for any real photo but not for a 2 GB file
// read whole, and a guard that ends a wait on a named pipe (a writer comes)
// and tells that it had to.


#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt::test {

struct OddPhotoKind {
    const char* what;
    const char* words;   // what the program says the file is
};

inline const OddPhotoKind kOddPhotoKinds[] = {
    {"named pipe", "it is a named pipe, not a regular file"},
    {"link to /dev/zero", "it is a device, not a regular file"},
    {"folder", "it is a directory, not a regular file"},
    {"sparse 2 GB file that begins as a JPEG", "it is larger than 64 MB"},
};

// Makes a file of the kind at path (its folder made); false when it cannot.
inline bool MakeOddPhoto(const OddPhotoKind& kind, const QString& path, const QByteArray& jpeg)
{
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray name = QFile::encodeName(path);
    const std::string what = kind.what;
    if (what == "named pipe")
        return ::mkfifo(name.constData(), 0644) == 0;
    if (what == "link to /dev/zero")
        return ::symlink("/dev/zero", name.constData()) == 0;
    if (what == "folder")
        return QDir().mkpath(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool made = ::write(fd, jpeg.constData(), size_t(jpeg.size())) == jpeg.size()
                      && ::ftruncate(fd, off_t(2) << 30) == 0;
    ::close(fd);
    return made;
}

// While it lives, the process may take at most room bytes of address
// space more than it holds now (1 GB by default: a photo of any camera
// fits, a 2 GB file read whole does not).
class AddressSpaceBound {
public:
    explicit AddressSpaceBound(rlim_t room = rlim_t(1) << 30)
    {
        ::getrlimit(RLIMIT_AS, &m_before);
        std::ifstream status("/proc/self/status");
        std::string line;
        long long kb = -1;
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0)
                kb = std::stoll(line.substr(7));
        if (kb < 0)
            return;
        rlimit bound = m_before;
        bound.rlim_cur = rlim_t(kb) * 1024 + room;
        if (m_before.rlim_max != RLIM_INFINITY && bound.rlim_cur > m_before.rlim_max)
            return;
        m_set = ::setrlimit(RLIMIT_AS, &bound) == 0;
    }
    ~AddressSpaceBound()
    {
        if (m_set)
            ::setrlimit(RLIMIT_AS, &m_before);
    }
    bool set() const { return m_set; }

private:
    rlimit m_before{};
    bool m_set = false;
};

// A reader that waits on the pipe at pipePath for a writer is let go after
// the patience's end: a writer opens and closes it. waited() tells whether
// that was needed.
class PipeWaitGuard {
public:
    PipeWaitGuard(const QString& pipePath, int patienceMs)
        : m_pipe(QFile::encodeName(pipePath))
        , m_thread([this, patienceMs]() mutable {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (!m_done) {
                if (!m_ended.wait_for(lock, std::chrono::milliseconds(patienceMs), [this] { return m_done; })) {
                    m_waited = true;
                    const int fd = ::open(m_pipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0)
                        ::close(fd);
                    patienceMs = 100;
                }
            }
        })
    {
    }
    ~PipeWaitGuard() { end(); }
    // Ends the guard; whether a reader had to be let go.
    bool end()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_waited;
    }

private:
    QByteArray m_pipe;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    bool m_waited = false;
    std::thread m_thread;
};

} // namespace kt::test
