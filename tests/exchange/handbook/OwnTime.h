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

#include <QElapsedTimer>
#include <QtGlobal>

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace kt::test {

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

// The own time of the program over spans: a watcher thread samples every
// thread of the process every few milliseconds (a thread that ends during a
// span is counted up to its end; the watcher itself is left out) and adds
// up, for each, its wait for a processor and its wait for the disk.
class ProgramClock {
public:
    // Where a span starts.
    class Mark {
    public:
        bool isValid() const { return m_wall.isValid(); }

    private:
        friend class ProgramClock;
        QElapsedTimer m_wall;
        std::map<long, long long> m_stallNs;   // of every thread at the start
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
        const Sample now = Take();
        std::lock_guard lock(m_mutex);
        merge(now);
        Mark m;
        m.m_wall.start();
        for (const auto& [tid, t] : m_threads)
            m.m_stallNs[tid] = t.stallNs();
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
        const Sample now = Take();
        std::lock_guard lock(m_mutex);
        merge(now);
        long long longest = 0;
        for (const auto& [id, t] : m_threads) {
            if (tid != 0 && id != tid)
                continue;
            const auto first = m.m_stallNs.find(id);
            longest = std::max(longest, t.stallNs() - (first != m.m_stallNs.end() ? first->second : 0));
        }
        return std::max<qint64>(0, m.m_wall.elapsed() - longest / 1000000);
    }

private:
    struct Thread {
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
        std::map<long, std::pair<long long, bool>> threads;
    };

    static long long NowNs()
    {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return (long long)t.tv_sec * 1000000000 + t.tv_nsec;
    }

    // Read without the lock, so that a thread of the test never waits for
    // another that reads (and might be kept from a processor meanwhile).
    Sample Take() const
    {
        Sample s;
        s.atNs = NowNs();
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
            const long tid = std::atol(entry.path().filename().c_str());
            if (tid == m_watcherId)
                continue;
            const std::string dir = entry.path().string();
            long long runNs = 0;
            long long waitNs = 0;
            std::ifstream counts(dir + "/schedstat");
            if (!(counts >> runNs >> waitNs))
                continue;   // ended meanwhile
            std::ifstream stat(dir + "/stat");
            std::string line;
            std::getline(stat, line);
            const size_t name = line.rfind(')');
            s.threads[tid] = {waitNs, name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'D'};
        }
        return s;
    }
    // Adds a sample to what is known of every thread; one that ended keeps
    // what it had. A thread found waiting for the disk is taken to have
    // waited since the sample before.
    void merge(const Sample& s)
    {
        for (const auto& [tid, counts] : s.threads) {
            Thread& t = m_threads[tid];
            if (t.sampledNs >= s.atNs)
                continue;   // a later sample was merged first
            if (t.onDisk && t.sampledNs > 0)
                t.diskNs += s.atNs - t.sampledNs;
            t.waitNs = counts.first;
            t.onDisk = counts.second;
            t.sampledNs = s.atNs;
        }
    }

    void watch()
    {
        m_watcherId = ThisThreadId();
        while (!m_end) {
            const Sample now = Take();
            {
                std::lock_guard lock(m_mutex);
                merge(now);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    }

    std::mutex m_mutex;
    std::map<long, Thread> m_threads;
    std::atomic<long> m_watcherId{0};
    std::atomic<bool> m_end{false};
    std::thread m_watcher;
};

} // namespace kt::test
