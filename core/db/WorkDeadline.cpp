#include "core/db/WorkDeadline.h"

#include <time.h>

#include <chrono>

namespace kt {

namespace {

long long SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The thread's processor time as last read, and when: a bound started
// soon after needs no reading of its own (the thread cannot have spent
// more than the time that passed since).
struct LastReading {
    long long cpuNs = 0;
    long long atNs = -1;
};
thread_local LastReading t_last;

// How old the last reading may be for a start to lean on it: the most a
// bound may come late by.
constexpr long long kReadingAgeNs = 10LL * 1000 * 1000;

long long ReadCpu(long long nowNs)
{
    t_last.cpuNs = ThreadCpuNs();
    t_last.atNs = nowNs;
    return t_last.cpuNs;
}

} // namespace

long long ThreadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void WorkDeadline::start(int millis)
{
    if (millis <= 0) {   // spent at once
        m_endNs = 0;
        m_nextLookNs = 0;
        return;
    }
    const long long now = SteadyNs();
    // The processor time now, or at most what it can be: the last reading
    // plus the time since (a bound so started meets its end at most
    // kReadingAgeNs late, and never early).
    const long long cpu = t_last.atNs >= 0 && now - t_last.atNs <= kReadingAgeNs ? t_last.cpuNs + (now - t_last.atNs)
                                                                                : ReadCpu(now);
    const long long bound = static_cast<long long>(millis) * 1000 * 1000;
    m_endNs = cpu + bound;
    m_nextLookNs = now + bound;
}

bool WorkDeadline::passed()
{
    const long long now = SteadyNs();
    if (now < m_nextLookNs)
        return false;
    const long long left = m_endNs - ReadCpu(now);
    if (left <= 0)
        return true;
    m_nextLookNs = now + left;
    return false;
}

} // namespace kt
