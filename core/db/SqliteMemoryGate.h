#pragma once
// A gate on SQLite's own allocations, for work whose cost only SQLite sees.
//
// SQLite looks at its progress handler (where a stop and a time bound are
// asked) only at some jumps of its virtual machine, and not at all while it
// compiles; a statement of a few bytes can make it copy a large value into
// hundreds of registers, or an expression into thousands of places, in one
// such stretch. Every one of those copies is an allocation, so the gate
// stands where all of them pass: SQLite's allocations are routed through it
// (Install, before the first connection opens), and while a thread has the
// gate armed, an allocation of that thread is refused once the work holds
// more than its bound (allocated less freed since begin()), once its time is
// up (the thread's processor time: WorkDeadline.h), or once its stop answers
// true. SQLite then ends the work with SQLITE_NOMEM, as it is built to do at
// any allocation, and refusal() tells which of the three it was. What is
// held is counted at every allocation; the stop and the time are asked at
// every large one (16 KB or more) and at every 16th small one. Other
// threads, and the arming thread outside begin()/end(), allocate as ever.
//
// SQLite may make of a refused allocation what it likes (a function may
// answer NULL, a cache may make do): the caller asks refusal() after the
// work, whatever SQLite answered, and fails the work when it is set.

#include "core/db/WorkDeadline.h"

#include <QtGlobal>

#include <functional>

namespace kt {

class SqliteMemoryGate {
public:
    enum class Refusal { None, Held, Time, Stop };

    // Routes SQLite's allocations through the gate, around the allocator it
    // has; must come before SQLite is first used. True when the gate is in
    // place (also when an earlier call put it there). Called by a program's
    // main, never by a library's static objects: a plug-in carries its own
    // copy of this code, and SQLite must not call into a plug-in that may be
    // unloaded. It also puts the program's other hook into SQLite in place,
    // the meter on what SQLite writes through the file system
    // (SqliteWriteMeter::Install), whose answer is not part of this one.
    static bool Install();
    // Whether a gate armed on this thread refuses what it should: an
    // allocation over its bound, tried on a connection of its own (false
    // when SQLite's allocations do not pass through it).
    static bool Acts();

    // Arms the gate on the calling thread for the object's lifetime (one at
    // a time on a thread); nothing is refused before begin(). stop (may be
    // null) is asked inside SQLite's allocator, with SQLite's locks held:
    // it must answer at once, never block, and never call SQLite.
    SqliteMemoryGate(qint64 heldLimitBytes, const std::function<bool()>* stop);
    ~SqliteMemoryGate();
    SqliteMemoryGate(const SqliteMemoryGate&) = delete;
    SqliteMemoryGate& operator=(const SqliteMemoryGate&) = delete;

    // Starts a piece of work: what it holds is counted from nothing, and its
    // time from now: at most millis of the thread's processor time, and, when
    // given, within outer (a bound on a larger piece it is part of, which the
    // caller started and keeps). end() stops refusing.
    void begin(int millis, WorkDeadline* outer = nullptr);
    void end();

    // Why the work's first allocation was refused (None when none was).
    Refusal refusal() const { return m_refusal; }

private:
    friend struct SqliteMemoryGateHooks;
    bool admit(qint64 more);

    qint64 m_limit;
    const std::function<bool()>* m_stop;
    SqliteMemoryGate* m_outer = nullptr;
    bool m_active = false;
    qint64 m_held = 0;
    unsigned m_small = 0;   // small allocations since the last look at the stop and the clock
    WorkDeadline m_deadline;
    WorkDeadline* m_outerDeadline = nullptr;
    Refusal m_refusal = Refusal::None;
};

} // namespace kt
