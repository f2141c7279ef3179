#pragma once
// A machine whose every processor is busy, made small: the calling thread
// and a number of busy loops kept on one processor for the object's
// lifetime, so that the thread gets about 1/(loops + 1) of it. A bound that
// judges the time that passes meets it after a fraction of the work; one
// that judges the thread's own work does not.

#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kt::test {

class SharedProcessor {
public:
    explicit SharedProcessor(int loops)
    {
        m_kept = sched_getaffinity(0, sizeof m_before, &m_before) == 0;
        const int cpu = sched_getcpu();
        CPU_ZERO(&m_one);
        CPU_SET(cpu < 0 ? 0 : cpu, &m_one);
        m_pinned = m_kept && sched_setaffinity(0, sizeof m_one, &m_one) == 0;
        for (int i = 0; i < loops; ++i)
            m_loops.emplace_back([this] {
                sched_setaffinity(0, sizeof m_one, &m_one);
                while (!m_end.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~SharedProcessor() { end(); }
    SharedProcessor(const SharedProcessor&) = delete;
    SharedProcessor& operator=(const SharedProcessor&) = delete;

    // Whether the calling thread was kept on the one processor.
    bool pinned() const { return m_pinned; }
    void end()
    {
        m_end = true;
        for (std::thread& loop : m_loops)
            loop.join();
        m_loops.clear();
        if (m_kept)
            sched_setaffinity(0, sizeof m_before, &m_before);
        m_kept = false;
    }

private:
    cpu_set_t m_before{};
    cpu_set_t m_one{};
    bool m_kept = false;
    bool m_pinned = false;
    std::atomic<bool> m_end{false};
    std::vector<std::thread> m_loops;
};

} // namespace kt::test
