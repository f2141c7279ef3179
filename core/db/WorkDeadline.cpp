#include "core/db/WorkDeadline.h"

#include <time.h>

namespace kt {

long long ThreadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void WorkDeadline::start(int millis)
{
    const auto bound = std::chrono::milliseconds(millis);
    m_endNs = ThreadCpuNs() + std::chrono::nanoseconds(bound).count();
    m_nextLook = std::chrono::steady_clock::now() + bound;
}

bool WorkDeadline::passed()
{
    const auto now = std::chrono::steady_clock::now();
    if (now < m_nextLook)
        return false;
    const long long left = m_endNs - ThreadCpuNs();
    if (left <= 0)
        return true;
    m_nextLook = now + std::chrono::nanoseconds(left);
    return false;
}

} // namespace kt
