#include "tests/support/FreshMemory.h"

#include "core/db/WorkDeadline.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace kt::test {
namespace {

sqlite3_mem_methods g_base{};
std::atomic<int> g_times{1};
constexpr int kLarge = 16 * 1024;

bool Slowed(int n)
{
    return g_times.load(std::memory_order_relaxed) > 1 && n >= kLarge;
}

// Works on until what the thread spent since start (ThreadCpuNs) has cost
// times as much.
void PayFrom(long long start)
{
    const long long until = start + (ThreadCpuNs() - start) * g_times.load(std::memory_order_relaxed);
    while (ThreadCpuNs() < until) {
    }
}

// A large allocation: the allocator's own work and the pages of its n bytes
// at p taken now (SQLite writes what it allocates, and relies on nothing in
// new memory), as the caller would have, then as much again times over: a
// page the process had already costs little more, a fresh one times as
// much. Its release likewise (an allocator may do its own work there, such
// as AddressSanitizer's, which recycles what it held back).
void* Malloc(int n)
{
    if (!Slowed(n))
        return g_base.xMalloc(n);
    const long long start = ThreadCpuNs();
    void* p = g_base.xMalloc(n);
    if (p)
        std::memset(p, 0, size_t(n));
    PayFrom(start);
    return p;
}
void Free(void* p)
{
    if (!p || !Slowed(g_base.xSize(p))) {
        g_base.xFree(p);
        return;
    }
    const long long start = ThreadCpuNs();
    g_base.xFree(p);
    PayFrom(start);
}
void* Realloc(void* p, int n)
{
    const int before = g_base.xSize(p);
    if (!Slowed(n) || n <= before)
        return g_base.xRealloc(p, n);
    const long long start = ThreadCpuNs();
    void* q = g_base.xRealloc(p, n);
    if (q)
        std::memset(static_cast<char*>(q) + before, 0, size_t(n - before));
    PayFrom(start);
    return q;
}
int Size(void* p)
{
    return g_base.xSize(p);
}
int Roundup(int n)
{
    return g_base.xRoundup(n);
}
int Init(void*)
{
    return g_base.xInit(g_base.pAppData);
}
void Shutdown(void*)
{
    g_base.xShutdown(g_base.pAppData);
}

} // namespace

bool InstallFreshMemoryLayer()
{
    static const bool installed = [] {
        sqlite3_mem_methods base{};
        if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &base) != SQLITE_OK || !base.xMalloc)
            return false;
        g_base = base;
        if (const char* times = std::getenv("KT_SLOW_FRESH_MEMORY"))
            g_times.store(std::max(std::atoi(times), 1));
        static sqlite3_mem_methods layer{&Malloc, &Free, &Realloc, &Size, &Roundup, &Init, &Shutdown, nullptr};
        return sqlite3_config(SQLITE_CONFIG_MALLOC, &layer) == SQLITE_OK;
    }();
    return installed;
}

SlowFreshMemory::SlowFreshMemory(int times) : m_before(g_times.load())
{
    g_times.store(m_before * std::max(times, 1));
}

SlowFreshMemory::~SlowFreshMemory()
{
    g_times.store(m_before);
}

} // namespace kt::test
