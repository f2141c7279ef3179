/*
 * Checks, each on a connection of its own in memory, whether this SQLite honours the settings that
 * the directory bounds rely on, and names the first one that is missing. OptimizationSwitchActs
 * switches every optimization off and explains a query whose FROM subquery could be flattened.
 * TempStorageInMemoryActs runs a sort under a memory gate. Each keeps only a success in a static
 * atomic, so a failed try is made again on the next call. A try that cannot be made at all counts
 * as acting.
 */
#include "exchange/handbook/HandbookConnection.h"

#include "core/db/SqliteMemoryGate.h"

#include <atomic>

namespace kt::handbook {

bool OptimizationSwitchActs()
{
    static std::atomic<bool> acted{false};
    if (acted.load())
        return true;
    sqlite3* own = nullptr;
    bool explained = false;
    if (sqlite3_open_v2(":memory:", &own, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) == SQLITE_OK &&
        sqlite3_exec(own, "CREATE TABLE t(x)", nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, own, kAllOptimizations);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(own, "EXPLAIN SELECT a FROM (SELECT x AS a FROM t)", -1, &stmt, nullptr) == SQLITE_OK) {
            bool kept = false;
            int rc = SQLITE_ROW;
            while (!kept && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                const char* op = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
                // Column 1 of EXPLAIN is the opcode; either of these means the subquery was kept
                // apart rather than flattened into a plain read of t.
                kept = op && (qstrcmp(op, "InitCoroutine") == 0 || qstrcmp(op, "OpenEphemeral") == 0);
            }
            acted = kept;
            // False when preparing or stepping failed; then nothing is told against the switch.
            explained = kept || rc == SQLITE_DONE;
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(own);
    return acted.load() || !explained;
}

bool TempStorageInMemoryActs()
{
    static std::atomic<bool> acted{false};
    if (acted.load())
        return true;
    sqlite3* own = nullptr;
    bool sorted = false;
    if (sqlite3_open_v2(":memory:", &own, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) == SQLITE_OK &&
        sqlite3_exec(own, "PRAGMA temp_store = MEMORY; PRAGMA cache_size = -256", nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(own,
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                               "SELECT b FROM (SELECT randomblob(2000) AS b FROM n) ORDER BY b",
                               -1, &stmt, nullptr) == SQLITE_OK) {
            // The sort holds 2000 blobs of 2000 bytes, about 4 MB; kept in memory it must meet
            // this 3 MB gate (Held), while a sorter writing to files stays under it.
            SqliteMemoryGate gate(3 * 1024 * 1024, nullptr);
            gate.begin(60 * 1000);
            const int rc = sqlite3_step(stmt);
            gate.end();
            acted = gate.refusal() == SqliteMemoryGate::Refusal::Held;
            // When the gate did not hold and the step still failed, memory was short, so the
            // result counts as acting.
            sorted = rc == SQLITE_ROW;
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(own);
    return acted.load() || !sorted;
}

QString MissingSafeguard()
{
    // The gate is checked first because the temporary-storage check measures with it.
    if (!SqliteMemoryGate::Acts())
        return QStringLiteral("its allocations do not pass through the program, so what a statement holds and how long "
                              "it runs cannot be bounded");
    if (!OptimizationSwitchActs())
        return QStringLiteral("its query optimizations cannot be switched off (it was built with SQLITE_UNTESTABLE), "
                              "so compiling a statement cannot be bounded");
    if (!TempStorageInMemoryActs())
        return QStringLiteral("it keeps temporary storage in files whatever it is asked (it was built with "
                              "SQLITE_TEMP_STORE=0), so what a statement sorts or keeps aside cannot be bounded");
    return QString();
}

} // namespace kt::handbook
