/*
 * Checks a gate on SQLite's memory allocations. Between begin and end it refuses the allocations
 * of the thread that armed it, so the statement steps to SQLITE_NOMEM and refusal() names the
 * cause. It refuses once that thread holds more than the limit, has used up its time, or the stop
 * function answers true. A helper statement in an in-memory connection builds a value of about 4
 * MB on each step, which is over a 1 MB limit and within a 64 MB one. Other threads allocate
 * freely while a gate is armed, and time spent asleep does not count toward the bound.
 */
#include "core/db/SqliteMemoryGate.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kt;

namespace {

// A connection in memory with one statement that allocates a value of 4 MB when stepped.
class Statement {
public:
    Statement()
    {
        sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr);
        // Concatenating the zeroblob with one more byte makes SQLite build the whole 4000001-byte
        // value in memory, so every step really allocates it.
        sqlite3_prepare_v2(m_db, "SELECT length(zeroblob(4000000) || x'00')", -1, &m_stmt, nullptr);
    }
    ~Statement()
    {
        sqlite3_finalize(m_stmt);
        sqlite3_close(m_db);
    }
    int step()
    {
        const int rc = sqlite3_step(m_stmt);
        // The reset after each step lets the next call run the statement from its start, and the
        // step's code is still returned.
        sqlite3_reset(m_stmt);
        return rc;
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace

TEST(SqliteMemoryGate, RefusesTheArmedThreadsWorkForWhatItHoldsItsTimeOrTheStop)
{
    ASSERT_TRUE(SqliteMemoryGate::Install());   // in place from the start
    ASSERT_TRUE(SqliteMemoryGate::Acts());
    bool stopAsked = false;
    const std::function<bool()> stop = [&stopAsked] { return stopAsked; };
    struct Case {
        const char* name;
        qint64 limit;
        int millis;
        bool stop;
        SqliteMemoryGate::Refusal refusal;
    };
    const Case cases[] = {
        {"within its bounds", 64 * 1024 * 1024, 60000, false, SqliteMemoryGate::Refusal::None},
        {"over what it may hold", 1024 * 1024, 60000, false, SqliteMemoryGate::Refusal::Held},
        {"its time up", 64 * 1024 * 1024, 0, false, SqliteMemoryGate::Refusal::Time},
        {"the stop asked", 64 * 1024 * 1024, 60000, true, SqliteMemoryGate::Refusal::Stop},
    };
    Statement statement;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stopAsked = c.stop;
        // A new gate is built for each case after stopAsked is set, so its stop function answers
        // for this case only.
        SqliteMemoryGate gate(c.limit, &stop);
        gate.begin(c.millis);
        const int rc = statement.step();
        gate.end();
        EXPECT_EQ(rc, c.refusal == SqliteMemoryGate::Refusal::None ? SQLITE_ROW : SQLITE_NOMEM);
        EXPECT_EQ(gate.refusal(), c.refusal);
        // Ended, it refuses nothing: the same statement runs.
        EXPECT_EQ(statement.step(), SQLITE_ROW);
    }
}

TEST(SqliteMemoryGate, OtherThreadsAllocateAsEver)
{
    // A 1024-byte limit and a time of 0 would refuse this thread at once, yet the statement on the
    // other thread still gives its row.
    SqliteMemoryGate gate(1024, nullptr);
    gate.begin(0);
    int rc = 0;
    std::thread other([&rc] {
        Statement statement;
        rc = statement.step();
    });
    other.join();
    gate.end();
    EXPECT_EQ(rc, SQLITE_ROW);
    EXPECT_EQ(gate.refusal(), SqliteMemoryGate::Refusal::None);
}

TEST(SqliteMemoryGate, ItsTimeIsTheWorkOfTheThreadNotTheTimeThatPassed)
{
    Statement statement;
    SqliteMemoryGate gate(64 * 1024 * 1024, nullptr);
    gate.begin(200);
    // Time passes while the thread does nothing (as when the machine keeps it from a processor): not its work.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(statement.step(), SQLITE_ROW);
    EXPECT_EQ(gate.refusal(), SqliteMemoryGate::Refusal::None);
    // Its own work past the bound.
    const long long start = ThreadCpuNs();
    // A busy loop that spends 250 ms of this thread's own CPU time, which is past the 200 ms
    // bound.
    while (ThreadCpuNs() - start < 250LL * 1000 * 1000) {
    }
    EXPECT_EQ(statement.step(), SQLITE_NOMEM);
    EXPECT_EQ(gate.refusal(), SqliteMemoryGate::Refusal::Time);
    gate.end();
}
