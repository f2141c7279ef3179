/*
 * Judges a measured time against a fixed part plus a multiple of like work's time, which the
 * constructor measures once.
 */
#include "tests/support/TimeAllowance.h"

#include <algorithm>
#include <utility>

namespace kt::test {

TimeAllowance::TimeAllowance(qint64 fixedMs, int times, Measure likeWork)
    : m_fixedMs(fixedMs), m_times(times), m_likeWork(std::move(likeWork)), m_likeMs(m_likeWork())
{
}

bool TimeAllowance::admits(qint64 tookMs)
{
    if (tookMs < ms())
        return true;
    // The larger of the two measurements is kept, so a faster second run never shrinks the
    // allowance.
    m_likeMs = std::max(m_likeMs, m_likeWork());
    return tookMs < ms();
}

std::string TimeAllowance::describe() const
{
    return std::to_string(ms()) + " ms allowed (" + std::to_string(m_fixedMs) + " ms and " + std::to_string(m_times) +
           " times the " + std::to_string(m_likeMs) + " ms of like work here)";
}

} // namespace kt::test
