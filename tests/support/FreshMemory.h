#pragma once
// Fresh memory as SQLite takes it: what it costs on this machine, and a
// machine on which it costs more, made from this one.
//
// Taking memory the process has not touched before is the kernel's work
// (a page fault for every page, the page cleared), and on some machines it
// is many times slower than here while the processor is not: a virtual
// machine whose host backs each new page, memory-hungry work beside the
// tests. A time a test allows for work that takes much memory is therefore
// made from a measurement of like work in the same run (LikeWork.h,
// TimeAllowance.h), never sized on one machine.
//
// The layer below SQLite's allocations (installed by the test programs'
// main, before the program's gate, which then wraps it) lets a test make
// the machine slower: while a SlowFreshMemory lives, every large
// allocation of SQLite's (16 KB or more: a long value, a sort's or a
// temporary table's memory, a statement journal's) takes its pages at once
// and then costs the thread that asks times as much as that and the
// allocator's own work took, as a slow machine's page faults are paid:
// memory the process had already costs little more, fresh memory times as
// much; its release costs times as much as the allocator's work there.
// SQLite's smaller allocations (the page cache's pages of a few KB each,
// a statement's compiled form, most values) cost what they cost.
// SQLite's statements and FreshMemoryMs() (LikeWork.h) pass through it.
// KT_SLOW_FRESH_MEMORY=N in the environment makes every test of the program
// run so, N times over, from the start.

#include <QtGlobal>

namespace kt::test {

// Puts the layer below SQLite's allocator; before SQLite is first used
// (and before SqliteMemoryGate::Install). True when it is in place.
bool InstallFreshMemoryLayer();

// For its lifetime, fresh memory taken through SQLite costs times as much
// as before it.
class SlowFreshMemory {
public:
    explicit SlowFreshMemory(int times);
    ~SlowFreshMemory();
    SlowFreshMemory(const SlowFreshMemory&) = delete;
    SlowFreshMemory& operator=(const SlowFreshMemory&) = delete;

private:
    int m_before;
};

} // namespace kt::test
