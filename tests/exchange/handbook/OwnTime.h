#pragma once
// Time as the program spends it, without the time the machine made it
// wait: what a time bound of the directories tests judges, so that they
// hold on a machine whose every core is busy and whose disk is busy with
// other work.
//
// The kernel counts, for every thread, the time it ran and the time it
// waited, ready to run, for a processor (/proc/<pid>/task/<tid>/schedstat),
// and tells whether it waits for the disk now (state "D" in .../stat). A
// thread's own time over a span is the span less those two waits: the time
// it ran, or slept, or waited for something of the program's own (a lock,
// a reply, another of its threads). A thread that sits in its event loop
// between two timer events sleeps between them; one that is held up by its
// own work or its own wait does not reach them.
//
// Reading the counts allocates nothing (plain system calls into buffers of
// fixed size): a thread of the test that measures must not wait for the
// memory allocator, which a busy thread of the program may hold meanwhile.

#include <QElapsedTimer>
#include <QtGlobal>

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace kt::test {

inline long ThisThreadId()
{
    return static_cast<long>(::syscall(SYS_gettid));
}

// One count of a /proc "io" file (its line that starts "\n<name>: "), or -1
// when it cannot be read.
inline qint64 IoCountOf(const char* ioFile, const char* line)
{
    char text[1024];
    const int fd = ::open(ioFile, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    const char* at = std::strstr(text, line);
    return at ? std::strtoll(at + std::strlen(line), nullptr, 10) : -1;
}
// The bytes the kernel counts as written to storage ("write_bytes": file
// pages made dirty) by this thread, or by the whole process (threads that
// ended included), from the file given; -1 when it cannot be read. Neither
// count follows the machine's load, only what the thread or process wrote.
inline qint64 WriteBytesOf(const char* ioFile)
{
    return IoCountOf(ioFile, "\nwrite_bytes: ");
}
inline qint64 ThreadWriteBytes()
{
    return WriteBytesOf("/proc/thread-self/io");
}
// The bytes this thread has handed to the file system to write ("wchar":
// every write, also of a page written again), -1 when it cannot be read.
inline qint64 ThreadWrittenThroughFiles()
{
    return IoCountOf("/proc/thread-self/io", "\nwchar: ");
}
inline qint64 ProcessWriteBytes()
{
    return WriteBytesOf("/proc/self/io");
}

// The processor time this thread has used, in milliseconds.
inline qint64 ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The own time of the program over spans: a watcher thread samples every
// thread of the process every few milliseconds (a thread that ends during a
// span is counted up to its end; the watcher itself is left out) and adds
// up, for each, its wait for a processor and its wait for the disk.
class ProgramClock {
    static constexpr int kThreads = 1024;   // more than the tests ever run at once

public:
    // Where a span starts.
    class Mark {
    public:
        bool isValid() const { return m_wall.isValid(); }

    private:
        friend class ProgramClock;
        QElapsedTimer m_wall;
        int m_count = 0;
        std::array<long, kThreads> m_tids{};
        std::array<long long, kThreads> m_stallNs{};   // of every thread at the start
    };

    ProgramClock() : m_watcher([this] { watch(); }) {}
    ~ProgramClock()
    {
        m_end = true;
        m_watcher.join();
    }
    ProgramClock(const ProgramClock&) = delete;
    ProgramClock& operator=(const ProgramClock&) = delete;

    Mark mark()
    {
        Sample now;
        take(now);
        std::lock_guard lock(m_mutex);
        merge(now);
        Mark m;
        m.m_wall.start();
        m.m_count = m_count;
        for (int i = 0; i < m_count; ++i) {
            m.m_tids[i] = m_threads[i].tid;
            m.m_stallNs[i] = m_threads[i].stallNs();
        }
        return m;
    }
    // The program's own time since the mark, in milliseconds: the span less
    // the longest wait of any of its threads (-1 for a mark never set).
    qint64 elapsed(const Mark& m) { return elapsedOf(m, 0); }
    // The own time of one thread since the mark (tid 0: of the program).
    qint64 elapsedOf(const Mark& m, long tid)
    {
        if (!m.isValid())
            return -1;
        Sample now;
        take(now);
        std::lock_guard lock(m_mutex);
        merge(now);
        long long longest = 0;
        for (int i = 0; i < m_count; ++i) {
            const Thread& t = m_threads[i];
            if (tid != 0 && t.tid != tid)
                continue;
            long long before = 0;
            for (int j = 0; j < m.m_count; ++j)
                if (m.m_tids[j] == t.tid)
                    before = m.m_stallNs[j];
            longest = std::max(longest, t.stallNs() - before);
        }
        return std::max<qint64>(0, m.m_wall.elapsed() - longest / 1000000);
    }

private:
    struct Thread {
        long tid = 0;
        long long waitNs = 0;      // for a processor, as the kernel counts it
        long long diskNs = 0;      // for the disk, as sampled
        bool onDisk = false;       // at the last sample
        long long sampledNs = 0;   // when
        long long stallNs() const { return waitNs + diskNs; }
    };
    // What the kernel tells of every thread at one moment: its wait for a
    // processor, and whether it waits for the disk.
    struct Sample {
        long long atNs = 0;
        int count = 0;
        std::array<long, kThreads> tids;
        std::array<long long, kThreads> waitNs;
        std::array<bool, kThreads> onDisk;
    };

    static long long NowNs()
    {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return (long long)t.tv_sec * 1000000000 + t.tv_nsec;
    }

    // The text of a small file of /proc into buf; its length, or -1.
    static int ReadSmall(const char* path, char* buf, int size)
    {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return -1;
        const ssize_t n = ::read(fd, buf, size - 1);
        ::close(fd);
        if (n < 0)
            return -1;
        buf[n] = 0;
        return static_cast<int>(n);
    }

    // Read without the lock, so that a thread of the test never waits for
    // another that reads (and might be kept from a processor meanwhile).
    void take(Sample& s) const
    {
        s.atNs = NowNs();
        s.count = 0;
        const int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0)
            return;
        alignas(8) char entries[8192];
        for (;;) {
            const long n = ::syscall(SYS_getdents64, dir, entries, sizeof entries);
            if (n <= 0)
                break;
            for (long at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
                at += entry->d_reclen;
                const long tid = std::atol(entry->d_name);
                if (tid <= 0 || tid == m_watcherId || s.count == kThreads)
                    continue;
                char path[64];
                char text[1024];
                std::snprintf(path, sizeof path, "/proc/self/task/%ld/schedstat", tid);
                long long runNs = 0;
                long long waitNs = 0;
                if (ReadSmall(path, text, sizeof text) < 0 || std::sscanf(text, "%lld %lld", &runNs, &waitNs) != 2)
                    continue;   // ended meanwhile
                std::snprintf(path, sizeof path, "/proc/self/task/%ld/stat", tid);
                const char* name = ReadSmall(path, text, sizeof text) > 0 ? std::strrchr(text, ')') : nullptr;
                s.tids[s.count] = tid;
                s.waitNs[s.count] = waitNs;
                s.onDisk[s.count] = name && name[1] == ' ' && name[2] == 'D';
                ++s.count;
            }
        }
        ::close(dir);
    }
    // Adds a sample to what is known of every thread; one that ended keeps
    // what it had. A thread found waiting for the disk is taken to have
    // waited since the sample before.
    void merge(const Sample& s)
    {
        for (int i = 0; i < s.count; ++i) {
            Thread* t = std::find_if(m_threads.begin(), m_threads.begin() + m_count,
                                     [&](const Thread& known) { return known.tid == s.tids[i]; });
            if (t == m_threads.begin() + m_count) {
                if (m_count == kThreads)
                    continue;
                t->tid = s.tids[i];
                ++m_count;
            }
            if (t->sampledNs >= s.atNs)
                continue;   // a later sample was merged first
            if (t->onDisk && t->sampledNs > 0)
                t->diskNs += s.atNs - t->sampledNs;
            t->waitNs = s.waitNs[i];
            t->onDisk = s.onDisk[i];
            t->sampledNs = s.atNs;
        }
    }

    void watch()
    {
        m_watcherId = ThisThreadId();
        auto* now = new Sample;   // the watcher's own, once
        while (!m_end) {
            take(*now);
            {
                std::lock_guard lock(m_mutex);
                merge(*now);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        delete now;
    }

    std::mutex m_mutex;
    int m_count = 0;
    std::array<Thread, kThreads> m_threads{};
    std::atomic<long> m_watcherId{0};
    std::atomic<bool> m_end{false};
    std::thread m_watcher;
};

} // namespace kt::test
