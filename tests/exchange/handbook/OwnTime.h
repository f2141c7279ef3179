#pragma once
// Time as a thread of the program spends it, without the time the machine
// made it wait for a processor: what a time bound of the directories tests
// judges, so that they hold on a machine whose every core is busy with
// other work.
//
// The kernel counts, for every thread, the time it ran and the time it
// waited, ready to run, for a processor (/proc/<pid>/task/<tid>/schedstat).
// A thread's own time over a span is the span less that wait: the time it
// ran, or slept, or waited for something of its own (a lock, a reply, the
// disk); a thread that sits in its event loop between two timer events
// sleeps between them, one that is held up by its own work or its own wait
// does not reach them.

#include <QElapsedTimer>

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <filesystem>

namespace kt::test {

// What the kernel counted for a thread of this process: nanoseconds on a
// processor and nanoseconds waiting for one; both 0 when it has ended.
struct ThreadCounts {
    long long runNs = 0;
    long long waitNs = 0;
};

inline ThreadCounts CountsOf(long tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    ThreadCounts c;
    in >> c.runNs >> c.waitNs;
    return in ? c : ThreadCounts{};
}

inline long ThisThreadId()
{
    return static_cast<long>(::syscall(SYS_gettid));
}

// The processor time this thread has used, in milliseconds.
inline qint64 ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// This thread's own time since start() (or construction), in milliseconds.
class OwnClock {
public:
    OwnClock() { start(); }
    void start()
    {
        m_wall.start();
        m_waitNs = CountsOf(ThisThreadId()).waitNs;
    }
    bool isValid() const { return m_wall.isValid(); }
    void invalidate() { m_wall.invalidate(); }
    qint64 elapsed() const
    {
        const long long waited = (CountsOf(ThisThreadId()).waitNs - m_waitNs) / 1000000;
        return std::max<qint64>(0, m_wall.elapsed() - waited);
    }
    // The same, and starts again.
    qint64 restart()
    {
        const qint64 ms = elapsed();
        start();
        return ms;
    }

private:
    QElapsedTimer m_wall;
    long long m_waitNs = 0;
};

// The own time of the work the program does over a span that other threads
// of it carry out (a table's thread, after a Close): the span less the
// longest wait for a processor of any thread of the program during it (a
// thread that is not ready to run waits for none). A watcher thread samples
// every thread every few milliseconds, so that a thread that ends during
// the span is counted up to its end; the watcher itself is left out.
class ProgramClock {
public:
    // Where a span starts.
    class Mark {
    public:
        bool isValid() const { return m_wall.isValid(); }

    private:
        friend class ProgramClock;
        QElapsedTimer m_wall;
        std::map<long, long long> m_waitNs;   // of every thread at the start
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
        std::lock_guard lock(m_mutex);
        sampleLocked();
        Mark m;
        m.m_wall.start();
        for (const auto& [tid, waitNs] : m_waitNs)
            m.m_waitNs[tid] = waitNs;
        return m;
    }
    // The own time since the mark, in milliseconds (-1 for a mark never set).
    qint64 elapsed(const Mark& m)
    {
        if (!m.isValid())
            return -1;
        std::lock_guard lock(m_mutex);
        sampleLocked();
        long long longest = 0;
        for (const auto& [tid, waitNs] : m_waitNs) {
            const auto first = m.m_waitNs.find(tid);
            longest = std::max(longest, waitNs - (first != m.m_waitNs.end() ? first->second : 0));
        }
        return std::max<qint64>(0, m.m_wall.elapsed() - longest / 1000000);
    }

private:
    void watch()
    {
        m_watcherId = ThisThreadId();
        while (!m_end) {
            {
                std::lock_guard lock(m_mutex);
                sampleLocked();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The wait of every thread now; one that ended keeps its last.
    void sampleLocked()
    {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
            const long tid = std::atol(entry.path().filename().c_str());
            if (tid == m_watcherId)
                continue;
            const ThreadCounts c = CountsOf(tid);
            if (c.runNs != 0 || c.waitNs != 0)
                m_waitNs[tid] = c.waitNs;
        }
    }

    std::mutex m_mutex;
    std::map<long, long long> m_waitNs;
    std::atomic<long> m_watcherId{0};
    std::atomic<bool> m_end{false};
    std::thread m_watcher;
};

} // namespace kt::test
