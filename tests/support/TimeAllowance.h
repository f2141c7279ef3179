#pragma once
// The time a test allows for a piece of the program's work whose cost is
// the machine's memory or disk more than its processor: a fixed part, for
// what any machine does at once, and a multiple of the time like work
// (FreshMemoryMs, a statement of the same shape alone, ...) took on this
// machine in the same run. Where the work took longer than that, the like
// work is measured once more before the judgement (the machine may have
// grown slower since: other work began beside the test) and the larger of
// the two measurements counts.

#include <QtGlobal>

#include <functional>
#include <string>

namespace kt::test {

class TimeAllowance {
public:
    using Measure = std::function<qint64()>;   // milliseconds, of the same clock as the work's

    // Measures the like work once now.
    TimeAllowance(qint64 fixedMs, int times, Measure likeWork);

    qint64 ms() const { return m_fixedMs + m_times * m_likeMs; }
    qint64 likeWorkMs() const { return m_likeMs; }

    // Whether tookMs is within the allowance, measuring the like work again
    // first when it is not.
    bool admits(qint64 tookMs);
    // What the allowance is made of, for a failure's message.
    std::string describe() const;

private:
    qint64 m_fixedMs;
    int m_times;
    Measure m_likeWork;
    qint64 m_likeMs;
};

} // namespace kt::test
