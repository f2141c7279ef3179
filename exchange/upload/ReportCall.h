#pragma once
// One report of the upload thread handed to the window's thread: the state
// the thread that waits for it and the call that runs it there share, and
// nothing else. The report's answer (a question's) passes through it under
// its lock; once a stop has released the waiting thread, a report not yet
// begun never runs, and one under way ends without it: its answer is then
// never read, so the window's thread may still be writing it.
//
// The running side marks the report's end on every path: ReportCall::Run
// holds a guard whose end is marked also when the report throws, so that
// the waiting thread is never left waiting for a report that has gone.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <type_traits>

namespace kt {

class ReportCall {
public:
    // What the waiting thread learnt.
    enum class Outcome {
        Done,       // the report ran to its end; answer() holds its answer
        UnderWay,   // a stop released the waiting thread while the report ran
        GivenUp,    // a stop came first: the report never runs
    };

    // On the window's thread: runs report() (returning bool, or nothing)
    // unless the waiting thread has given it up, and marks its end however
    // it ends; an exception goes on to the caller once the end is marked.
    template <typename Report>
    void Run(Report&& report)
    {
        if (!begin())
            return;
        EndGuard guard{*this};
        if constexpr (std::is_same_v<decltype(report()), bool>)
            guard.answer = report();
        else
            report();
    }

    // On the waiting thread: waits until the report has ended, or until
    // stopped() answers true (asked every few milliseconds).
    template <typename Stopped>
    Outcome await(Stopped stopped)
    {
        std::unique_lock lock(m_mutex);
        while (m_state != State::Done) {
            if (stopped()) {
                if (m_state == State::Pending) {
                    m_state = State::GivenUp;
                    return Outcome::GivenUp;
                }
                return Outcome::UnderWay;
            }
            m_done.wait_for(lock, std::chrono::milliseconds(10));
        }
        m_answerTaken = m_answer;
        return Outcome::Done;
    }

    // The report's answer, valid on the waiting thread after await() gave Done.
    bool answer() const { return m_answerTaken; }

private:
    enum class State { Pending, Running, Done, GivenUp };

    struct EndGuard {
        ReportCall& call;
        bool answer = false;
        ~EndGuard() { call.end(answer); }
    };

    bool begin()
    {
        const std::lock_guard lock(m_mutex);
        if (m_state == State::GivenUp)
            return false;
        m_state = State::Running;
        return true;
    }
    void end(bool answer) noexcept
    {
        {
            const std::lock_guard lock(m_mutex);
            m_state = State::Done;
            m_answer = answer;
        }
        m_done.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_done;
    State m_state = State::Pending;
    bool m_answer = false;        // written by the running side under the lock
    bool m_answerTaken = false;   // the waiting thread's own copy
};

} // namespace kt
