// What the largest legitimate statements of a directories update take of
// the bounds of a statement and of a table: a dictionary as large as the
// bounds allow (60 MB, just under the 64 MB a dictionary may hold), in two
// shapes of row (makes of about 45 bytes; short ones of about 25, more of
// them), its rows copied grouped, sorted and numbered, copied in no order
// of the new key, sorted by other columns and in a random order, changed through a
// subquery, changed whole twice in one reply, deleted through a subquery,
// deleted and copied back; and the dictionary deleted and filled again by
// single-row INSERTs (a reply of about 80 MB, more than a reply may be:
// what a table may take together is measured against the most the lines
// of a reply could ask). Each runs once through the
// program's path (the gate, the authorizer, the bounds) with every bound in
// force, on a copy of the starter database; its thread's processor time,
// what SQLite held at its most and what its thread handed to the file
// system to write (the kernel's count: the database file and its journal)
// are shown against the bound on each (and what the statements were charged
// of the written bound), with the steps of SQLite's virtual machine the
// same statements take run directly (optimizations off, as the update has
// them). A row of the table is one benchmark; the summary after it gives
// the largest share of each bound.

#include "bench/RawDatabase.h"
#include "core/db/Database.h"
#include "core/db/SqliteMemoryGate.h"
#include "exchange/handbook/HandbookUpdate.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

using namespace kt;

namespace {

constexpr qint64 kMB = 1024 * 1024;

long long ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

struct Shape {
    const char* name;
    int rows;
    const char* values;   // of x, for (id_s_firms, name, name_ru, name_en)
};
// Both near 60 MB of the dictionary's pages.
const Shape kShapes[] = {
    {"makes", 1300000, "x % 500, 'Mark ' || x, 'Make ' || (%1 - x), 'Model ' || (x * 7 % 100000)"},
    {"short", 2300000, "x % 500, 'M' || x, '', ''"},
};

struct Form {
    const char* name;
    const char* table;
    QStringList reply;
};
const Form kForms[] = {
    {"grouped", "s_town", {"INSERT INTO s_town (id, name, name_ru) SELECT min(id) + 10000000, name, count(*) FROM s_marks GROUP BY name"}},
    {"sorted", "s_town", {"INSERT INTO s_town (id, name, name_ru) SELECT id + 10000000, upper(name), name_ru FROM s_marks ORDER BY name"}},
    {"numbered", "s_town",
     {"INSERT INTO s_town (id, name, name_ru) SELECT id + 10000000, name, row_number() OVER (ORDER BY name_ru DESC) FROM s_marks"}},
    // Copies whose rows come away from the new key's order.
    {"copied in no order", "s_town",
     {"INSERT INTO s_town (id, name) SELECT (id_s_firms + 1) * 10000000 + id, name FROM s_marks"}},
    {"copied sorted by other columns", "s_town",
     {"INSERT INTO s_town (id, name, name_ru) SELECT id + 10000000, name, name_en FROM s_marks ORDER BY name_en, name"}},
    {"copied in a random order", "s_town",
     {"INSERT INTO s_town (id, name, name_ru) SELECT id + 10000000, name, name_en FROM s_marks ORDER BY random()"}},
    {"through IN (SELECT ...)", "s_marks",
     {"UPDATE s_marks SET name = upper(name) WHERE id IN (SELECT id FROM s_marks WHERE id_s_firms < 250)"}},
    {"changed whole twice", "s_marks", {"UPDATE s_marks SET name = upper(name)", "UPDATE s_marks SET name = lower(name)"}},
    {"through NOT EXISTS", "s_marks",
     {"DELETE FROM s_marks WHERE NOT EXISTS (SELECT 1 FROM s_firms WHERE s_firms.id = s_marks.id_s_firms)"}},
    {"deleted, copied back", "s_marks",
     {"DELETE FROM s_marks WHERE id % 2 = 0", "INSERT INTO s_marks (id, id_s_firms, name, name_ru, name_en) SELECT id + 1, "
                                              "id_s_firms, name, name_ru, name_en FROM s_marks"}},
};

struct Measured {
    long long cpuMs = 0;
    qint64 heldBytes = 0;
    qint64 writtenBytes = 0;   // what reached the file system, as the kernel counts it
    qint64 chargedBytes = 0;   // what the table's statements were charged of the written bound
    long long steps = 0;   // of the longest statement, run directly
    bool ok = false;
};
std::map<std::string, Measured> g_measured;

// A copy of the starter database whose s_marks holds the shape's rows (and a
// copy of them beside it, which puts them back after each form).
QString MakeDatabase(const QTemporaryDir& dir, const Shape& shape)
{
    const QString path = dir.filePath(QStringLiteral("%1.kdb").arg(QLatin1String(shape.name)));
    QFile::remove(path);
    QFile::copy(QStringLiteral(KT_STARTER_DB), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    kt::bench::RawDatabase db(path);
    db.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                           "INSERT INTO s_marks (id, id_s_firms, name, name_ru, name_en) SELECT x, %2 FROM c")
                .arg(shape.rows)
                .arg(QString::fromLatin1(shape.values).replace(QStringLiteral("%1"), QString::number(shape.rows))));
    db.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 250) "
                           "INSERT INTO s_firms (id, name) SELECT x, 'Firm ' || x FROM c"));
    db.exec(QStringLiteral("CREATE TABLE temp_marks AS SELECT * FROM s_marks"));
    return path;
}

// The bytes this thread has handed to the file system to write ("wchar"),
// -1 when the kernel's count cannot be read.
qint64 ThreadWrittenThroughFiles()
{
    std::FILE* io = std::fopen("/proc/thread-self/io", "r");
    if (!io)
        return -1;
    char line[128];
    long long wchar = -1;
    while (std::fgets(line, sizeof line, io))
        if (std::sscanf(line, "wchar: %lld", &wchar) == 1)
            break;
    std::fclose(io);
    return wchar;
}

int CountSteps(void* steps)
{
    *static_cast<long long*>(steps) += 16;
    return 0;
}

// The steps of the longest statement of the reply, run directly on a copy
// of the file, rolled back.
long long StepsOf(const QString& path, const QStringList& reply)
{
    kt::bench::RawDatabase db(path);
    sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db.handle(), 0xffffffffu);
    db.exec(QStringLiteral("PRAGMA temp_store = MEMORY; BEGIN"));
    long long longest = 0;
    for (const QString& sql : reply) {
        long long steps = 0;
        sqlite3_progress_handler(db.handle(), 16, &CountSteps, &steps);
        db.exec(sql);
        sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
        longest = std::max(longest, steps);
    }
    db.exec(QStringLiteral("ROLLBACK"));
    return longest;
}

Measured RunReply(const QString& path, const char* table, const QStringList& reply)
{
    Measured m;
    m.steps = StepsOf(path, reply);
    Database db;
    db.open(path);
    sqlite3_int64 current = 0;
    sqlite3_int64 peak = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &peak, 1);
    const qint64 before = current;
    const qint64 written = ThreadWrittenThroughFiles();
    const long long cpu = ThreadCpuMs();
    const HandbookResult r = ApplyHandbookStatements(db, QLatin1String(table), reply);
    m.cpuMs = ThreadCpuMs() - cpu;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &peak, 0);
    m.heldBytes = peak - before;
    m.writtenBytes = ThreadWrittenThroughFiles() - written;
    m.chargedBytes = r.writtenBytes;
    m.ok = r.ok;
    if (!r.ok)
        std::fprintf(stderr, "refused: %s\n", qPrintable(r.error.left(300)));
    // Each form from the same dictionary: what it changed is taken back.
    db.exec(QStringLiteral("DELETE FROM s_town WHERE id > 10000000"));
    if (QLatin1String(table) == QLatin1String("s_marks")) {
        db.exec(QStringLiteral("DELETE FROM s_marks"));
        db.exec(QStringLiteral("INSERT INTO s_marks SELECT * FROM temp_marks"));
    }
    return m;
}

void Report(benchmark::State& state, const std::string& key, const Measured& m)
{
    g_measured[key] = m;
    state.counters["cpu_ms"] = double(m.cpuMs);
    state.counters["held_MB"] = double(m.heldBytes) / kMB;
    state.counters["written_MB"] = double(m.writtenBytes) / kMB;
    state.counters["charged_MB"] = double(m.chargedBytes) / kMB;
    state.counters["steps_M"] = double(m.steps) / 1e6;
    if (!m.ok)
        state.SkipWithError("refused");
}

void BM_LegitimateStatement(benchmark::State& state)
{
    static QTemporaryDir dir;
    static std::map<int, QString> paths;
    const Shape& shape = kShapes[state.range(0)];
    const Form& form = kForms[state.range(1)];
    if (!paths.count(int(state.range(0))))
        paths[int(state.range(0))] = MakeDatabase(dir, shape);
    for (auto _ : state)
        Report(state, std::string(shape.name) + ", " + form.name, RunReply(paths[int(state.range(0))], form.table, form.reply));
    state.SetLabel(std::string(shape.name) + ": " + form.name);
}

void BM_LegitimateRefill(benchmark::State& state)
{
    // The dictionary deleted and filled again by single-row INSERTs: about 60 MB of lines of makes.
    static QTemporaryDir dir;
    const QString path = MakeDatabase(dir, kShapes[0]);
    QStringList reply{QStringLiteral("DELETE FROM s_marks")};
    for (int x = 1; x <= kShapes[0].rows; ++x)
        reply << QStringLiteral("INSERT INTO s_marks (id, id_s_firms, name, name_ru, name_en) VALUES (%1, %2, 'Mark %1', 'Make %3', "
                                "'Model %4')")
                     .arg(x)
                     .arg(x % 500)
                     .arg(kShapes[0].rows - x)
                     .arg(qint64(x) * 7 % 100000);
    for (auto _ : state)
        Report(state, "refilled by single-row INSERTs", RunReply(path, "s_marks", reply));
}

} // namespace

BENCHMARK(BM_LegitimateStatement)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LegitimateRefill)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    kt::SqliteMemoryGate::Install();   // as the program does first
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    long long cpu = 0;
    qint64 held = 0;
    qint64 written = 0;
    qint64 charged = 0;
    long long steps = 0;
    std::string cpuOf, heldOf, stepsOf, writtenOf, chargedOf;
    for (const auto& [name, m] : g_measured) {
        if (name.rfind("refilled", 0) == 0)
            continue;
        if (m.cpuMs > cpu)
            cpu = m.cpuMs, cpuOf = name;
        if (m.heldBytes > held)
            held = m.heldBytes, heldOf = name;
        if (m.steps > steps)
            steps = m.steps, stepsOf = name;
        if (m.writtenBytes > written)
            written = m.writtenBytes, writtenOf = name;
        if (m.chargedBytes > charged)
            charged = m.chargedBytes, chargedOf = name;
    }
    std::printf("largest legitimate statement: processor time %lld ms (%.0f%% of %d s; %s), held %.0f MB (%.0f%% of %lld MB; "
                "%s), steps %.0f million (%.0f%% of %d million; %s)\n",
                cpu, 100.0 * cpu / kHandbookStatementMillis, kHandbookStatementMillis / 1000, cpuOf.c_str(), double(held) / kMB,
                100.0 * held / kHandbookStatementHeldBytes, kHandbookStatementHeldBytes / kMB, heldOf.c_str(), steps / 1e6,
                100.0 * steps / kHandbookStatementSteps, kHandbookStatementSteps / 1000000, stepsOf.c_str());
    std::printf("largest legitimate reply's writes: %.0f MB reached the file system (%.0f%% of %lld MB; %s), the "
                "statements were charged %.0f MB (%s)\n",
                double(written) / kMB, 100.0 * written / kHandbookTableWrittenBytes, kHandbookTableWrittenBytes / kMB,
                writtenOf.c_str(), double(charged) / kMB, chargedOf.c_str());
    if (const auto refill = g_measured.find("refilled by single-row INSERTs"); refill != g_measured.end())
        std::printf("largest legitimate reply, refilled by single-row INSERTs: processor time %lld ms (%.0f%% of %d s), "
                    "charged %.0f MB written (%.0f%% of %lld MB)\n",
                    refill->second.cpuMs, 100.0 * refill->second.cpuMs / kHandbookTableMillis, kHandbookTableMillis / 1000,
                    double(refill->second.chargedBytes) / kMB, 100.0 * refill->second.chargedBytes / kHandbookTableWrittenBytes,
                    kHandbookTableWrittenBytes / kMB);
    return 0;
}
