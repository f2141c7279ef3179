#pragma once
// A deadline on the work of the calling thread: the processor time it
// spends, which no other process changes. A statement bounded so meets its
// bound after the same work on a quiet machine and on a busy one, where it
// may get only a fraction of a processor.
//
// Asking is cheap: the thread's processor time (a system call) is read only
// once the wall clock says it could have run out, since a thread cannot
// spend more processor time than the time that has passed; then the next
// read waits until the rest of the bound could have been spent. A bound
// started within 10 ms of the thread's last reading starts from that
// reading plus the time since, so that many short pieces of work read
// nothing: such a bound may end up to 10 ms late, never early.


namespace kt {

class WorkDeadline {
public:
    // Starts the bound: millis of the thread's processor time from now (a
    // bound of 0 or less is spent at once).
    void start(int millis);
    // Whether the thread has spent the bound since start() (true when it
    // was never started). Ask it from the thread that started it.
    bool passed();

private:
    long long m_nextLookNs = 0;   // the steady clock's time before which the bound cannot be spent
    long long m_endNs = 0;        // the thread's processor time at which the bound is spent
};

// The processor time the calling thread has used, in nanoseconds.
long long ThreadCpuNs();

} // namespace kt
