#include "core/db/SqliteMemoryGate.h"

#include "core/db/SqliteWriteMeter.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>

namespace kt {

namespace {

// The allocator SQLite had before the gate, which does the work.
sqlite3_mem_methods g_base{};
std::atomic<bool> g_installed{false};
thread_local SqliteMemoryGate* t_gate = nullptr;

} // namespace

struct SqliteMemoryGateHooks {
    static SqliteMemoryGate* Working()
    {
        SqliteMemoryGate* gate = t_gate;
        return gate && gate->m_active ? gate : nullptr;
    }
    static void Took(SqliteMemoryGate* gate, qint64 bytes) { gate->m_held += bytes; }

    static void* Malloc(int n)
    {
        SqliteMemoryGate* gate = Working();
        if (!gate)
            return g_base.xMalloc(n);
        if (!gate->admit(n))
            return nullptr;
        void* p = g_base.xMalloc(n);
        if (p)
            Took(gate, g_base.xSize(p));
        return p;
    }
    static void Free(void* p)
    {
        if (SqliteMemoryGate* gate = Working(); gate && p)
            gate->m_held -= g_base.xSize(p);
        g_base.xFree(p);
    }
    static void* Realloc(void* p, int n)
    {
        if (!p)
            return Malloc(n);   // (SQLite makes no such call; the allocator below need not take it)
        SqliteMemoryGate* gate = Working();
        if (!gate)
            return g_base.xRealloc(p, n);
        const qint64 before = g_base.xSize(p);
        if (n > before && !gate->admit(n - before))
            return nullptr;   // p stays as it was, as SQLite expects
        void* q = g_base.xRealloc(p, n);
        if (q)
            Took(gate, g_base.xSize(q) - before);
        return q;
    }
    static int Size(void* p) { return g_base.xSize(p); }
    static int Roundup(int n) { return g_base.xRoundup(n); }
    static int Init(void*) { return g_base.xInit(g_base.pAppData); }
    static void Shutdown(void*) { g_base.xShutdown(g_base.pAppData); }
};

namespace {

// Routes SQLite's allocations through the gate (see Install).
bool InstallGate()
{
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    if (g_installed.load())
        return true;
    sqlite3_mem_methods base{};
    // Both are refused once SQLite is in use.
    if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &base) != SQLITE_OK || !base.xMalloc)
        return false;
    g_base = base;
    static sqlite3_mem_methods gate{&SqliteMemoryGateHooks::Malloc, &SqliteMemoryGateHooks::Free,
                                    &SqliteMemoryGateHooks::Realloc, &SqliteMemoryGateHooks::Size,
                                    &SqliteMemoryGateHooks::Roundup, &SqliteMemoryGateHooks::Init,
                                    &SqliteMemoryGateHooks::Shutdown, nullptr};
    if (sqlite3_config(SQLITE_CONFIG_MALLOC, &gate) != SQLITE_OK)
        return false;
    g_installed.store(true);
    return true;
}

} // namespace

bool SqliteMemoryGate::Install()
{
    const bool gate = InstallGate();
    // After the allocator is set: finding SQLite's file system starts SQLite.
    SqliteWriteMeter::Install();
    return gate;
}

bool SqliteMemoryGate::Acts()
{
    // A statement that must allocate 4 KB (more than a connection's
    // lookaside slots hold) run with a gate that admits nothing: it passes
    // only when its allocations pass by the gate. Where memory is so short
    // that the try cannot be made, nothing is told against the gate (what
    // the caller then runs meets the same shortage).
    sqlite3* db = nullptr;
    bool acts = true;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT length(zeroblob(4096) || x'00')", -1, &stmt, nullptr) == SQLITE_OK) {
            SqliteMemoryGate gate(0, nullptr);
            gate.begin(60 * 1000);
            const int rc = sqlite3_step(stmt);
            gate.end();
            acts = rc != SQLITE_ROW;
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return acts;
}

SqliteMemoryGate::SqliteMemoryGate(qint64 heldLimitBytes, const std::function<bool()>* stop)
    : m_limit(heldLimitBytes)
    , m_stop(stop)
    , m_outer(t_gate)
{
    t_gate = this;
}

SqliteMemoryGate::~SqliteMemoryGate()
{
    t_gate = m_outer;
}

void SqliteMemoryGate::begin(int millis, WorkDeadline* outer)
{
    m_outerDeadline = outer;
    m_held = 0;
    m_small = 0;
    m_refusal = Refusal::None;
    m_deadline.start(millis);
    m_active = true;
}

void SqliteMemoryGate::end()
{
    m_active = false;
}

bool SqliteMemoryGate::admit(qint64 more)
{
    // The stop and the clock are asked at every 16th small allocation and at
    // every large one: often enough that little work passes between two
    // looks, seldom enough that a statement's many small ones cost nothing.
    constexpr qint64 kLarge = 16 * 1024;
    const bool look = more >= kLarge || (++m_small & 15) == 0 || m_refusal != Refusal::None;
    Refusal why = Refusal::None;
    if (m_held + more > m_limit)
        why = Refusal::Held;
    else if (look && m_stop && *m_stop && (*m_stop)())
        why = Refusal::Stop;
    else if (look && (m_deadline.passed() || (m_outerDeadline && m_outerDeadline->passed())))
        why = Refusal::Time;
    if (why == Refusal::None)
        return true;
    if (m_refusal == Refusal::None)
        m_refusal = why;
    return false;
}

} // namespace kt
