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

// Takes the pages of n bytes at p now (SQLite writes what it allocates, and
// relies on nothing in new memory), as the caller would have, then works on
// until that has cost times as much of the thread's time: a page the
// process had already costs little more, a fresh one times as much.
void PayFor(void* p, int n)
{
    const int times = g_times.load(std::memory_order_relaxed);
    if (!p || times <= 1 || n < kLarge)
        return;
    const long long start = ThreadCpuNs();
    std::memset(p, 0, size_t(n));
    const long long until = start + (ThreadCpuNs() - start) * times;
    while (ThreadCpuNs() < until) {
    }
}

void* Malloc(int n)
{
    void* p = g_base.xMalloc(n);
    PayFor(p, n);
    return p;
}
void Free(void* p)
{
    g_base.xFree(p);
}
void* Realloc(void* p, int n)
{
    const int before = g_base.xSize(p);
    void* q = g_base.xRealloc(p, n);
    if (q && n > before)
        PayFor(static_cast<char*>(q) + before, n - before);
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
