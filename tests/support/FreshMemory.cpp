#include "tests/support/FreshMemory.h"

#include <sqlite3.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace kt::test {
namespace {

sqlite3_mem_methods g_base{};
std::atomic<int> g_times{1};
constexpr int kLarge = 16 * 1024;

// n bytes of memory the process never had, written whole, given back.
void TakeFresh(size_t n)
{
    void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return;
    std::memset(p, 0x5a, n);
    ::munmap(p, n);
}

void PayFor(int bytes)
{
    const int times = g_times.load(std::memory_order_relaxed);
    if (times > 1 && bytes >= kLarge)
        for (int i = 1; i < times; ++i)
            TakeFresh(size_t(bytes));
}

void* Malloc(int n)
{
    PayFor(n);
    return g_base.xMalloc(n);
}
void Free(void* p)
{
    g_base.xFree(p);
}
void* Realloc(void* p, int n)
{
    PayFor(n - g_base.xSize(p));
    return g_base.xRealloc(p, n);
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

SlowFreshMemory::SlowFreshMemory(int times) : m_before(g_times.exchange(std::max(times, 1))) {}

SlowFreshMemory::~SlowFreshMemory()
{
    g_times.store(m_before);
}

} // namespace kt::test
