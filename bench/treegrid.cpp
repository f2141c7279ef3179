// The history grid of a section of 100,000 car ads with 300,000 saved
// versions: building its configuration and refreshing it (every master row
// with its child count), against the floor of stepping the same master
// query (every column read as text) and the grouped child-count query
// through the C API; then opening 1,000 masters; then opening the
// change-history viewer on one ad (its configuration built, the window
// made and filled, the stored layout applied, the ad opened and current).
//
// The database is a copy of the build's starter database (at the target
// structure, so every history table has its par_id index), filled by SQL:
// dictionaries of realistic sizes, 100,000 ads referring to them, and
// zero to six versions per ad, 300,000 in all.
//
// Peak memory is the process's maximum resident size after the run.

#include "bench/RawDatabase.h"
#include "core/db/Database.h"
#include "core/Section.h"
#include "plugins/history/HistoryForm.h"
#include "treegrid/HistoryGrid.h"
#include "treegrid/TGridExt.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace kt;

namespace {

// Builds one filled copy of the starter database before any timing and runs four timed stages
// against it: the raw SQLite floor, building and refreshing the history grid, opening masters, and
// opening the viewer. main creates the Fixture and points g_fixture at it, then each benchmark
// reads the database through that pointer. Each benchmark times its own work with steady_clock and
// leaves its average in a global, and main prints these together after the run. BM_Expand1000
// subtracts g_rows, which BM_BuildAndRefresh sets, so it relies on the registration order.
constexpr int kAds = 100000;
constexpr int kVersions = 300000;

// QString::arg fills %1 with kAds and %2 with kVersions. The dictionary inserts use OR IGNORE, so
// ids already in the starter database keep their rows. Each ad gets the versions k below (id * 5)
// % 7, which is between 0 and 6: ad 1 gets five, ad 7 none. Because 5 and 7 are coprime, every
// seven ads add 21 versions, so 100,000 ads yield 300,004 and LIMIT trims that to 300,000.
const char* const kFillSql = R"sql(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500)
INSERT OR IGNORE INTO s_marks (id, name) SELECT i, 'Model ' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150)
INSERT OR IGNORE INTO s_firms (id, name) SELECT i, 'Make ' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)
INSERT OR IGNORE INTO s_town (id, name) SELECT i, 'Town ' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 25)
INSERT OR IGNORE INTO s_color (id, name) SELECT i, 'Colour ' || i FROM n;
INSERT OR IGNORE INTO users (id, login, pass, name, lname) VALUES (1, 'seller', '', 'Ivan', 'Petrov');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)
INSERT INTO autobase (run, photo, volume, enginetype, transtype, helmtype, saled, model, l_s_firms, l_s_marks,
    l_s_town, contact, engine, l_s_type, amonth, ayear, l_ktuser, origcode, maincontact, local_param, local_value,
    id_trv, id_user, l_autobase_driving_gear, l_autobase_color, id_s_typecurrency, hash, pricein, note, datein)
SELECT (i * 7919) % 400000, 'auto_' || i || '.jpg;', 600 + (i % 55) * 100, 1 + i % 5, 1 + i % 4, 1 + i % 2, i % 7 = 0,
    'Body ' || (i % 900), 1 + i % 150, 1 + (i * 31) % 1500, 1 + (i * 17) % 400, '+7 912 ' || (100000 + i),
    'E' || (i % 97), 1 + i % 9, 1 + i % 12, 1985 + i % 40, 1, 'K' || (10000 + i), 'Seller ' || (i % 3000),
    CASE i % 4 WHEN 0 THEN 'add' WHEN 1 THEN 'update' WHEN 2 THEN 'update_photo' ELSE 'update_p' END,
    CASE WHEN i % 5 = 0 THEN '0' ELSE '2' END, CASE WHEN i % 5 = 0 THEN '' ELSE 1000000 + i END,
    '5E1F0A2248213a512_EN', 1 + i % 6, 1 + i % 25, 1 + i % 4, upper(hex(randomblob(16))),
    CASE WHEN i % 20 = 0 THEN 0 ELSE (i % 500) * 100 + 0.5 END,
    'Kept in a garage, one owner, full history of ' || i || '.', (43000 + i % 2600) || ',' || (i % 100)
FROM n;
WITH RECURSIVE v(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM v WHERE k < 5)
INSERT INTO autobase_res (par_id, pr, dateres, run, volume, model, l_s_firms, l_s_marks, l_s_town, l_ktuser,
    origcode, local_param, id_user, pricein, datein, note)
SELECT a.id, CASE v.k WHEN 0 THEN 'add' WHEN 1 THEN 'edit' WHEN 2 THEN 'saled' ELSE 'update' END,
    (42000 + a.id % 2600 + v.k) || ',5', a.run, a.volume, a.model, a.l_s_firms, a.l_s_marks, a.l_s_town, 1,
    a.origcode, a.local_param, 1, a.pricein - v.k * 100, a.datein, a.note
FROM autobase a JOIN v ON v.k < (a.id * 5) % 7
LIMIT %2;
COMMIT;
)sql";

struct Fixture {
    QTemporaryDir dir;
    QString path;
    Database db;
    Fixture()
    {
        path = dir.filePath(QStringLiteral("treegrid.kdb"));
        if (!QFile::copy(QStringLiteral(KT_STARTER_DB), path))
            throw std::runtime_error("cannot copy the starter database");
        // This makes the copied file writable for the owner, whatever permissions came with the
        // starter file.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        {
            // The raw connection lives in its own scope, so it is closed before db opens the same
            // file.
            bench::RawDatabase raw(path);
            raw.exec(QString::fromLatin1(kFillSql).arg(kAds).arg(kVersions));
            // ANALYZE gives the query planner statistics for the freshly filled tables.
            raw.exec(QStringLiteral("ANALYZE"));
        }
        db.open(path);
    }
};

// This points at main's stack Fixture only while the benchmarks run, and is null otherwise.
Fixture* g_fixture = nullptr;
// Each benchmark writes its average milliseconds per iteration here for main's summary line.
double g_floorMs = 0, g_refreshMs = 0, g_expandMs = 0, g_viewerMs = 0;
std::size_t g_gridBytes = 0;
int g_rows = 0, g_versions = 0;

double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Steps a statement to its end, reading every column as text.
int StepAll(sqlite3* db, const QString& sql)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    // The explicit byte length lets SQLite skip scanning for a terminator. A prepare failure
    // throws with SQLite's message and ends the run through main's catch.
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    int rows = 0;
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

void BM_Floor(benchmark::State& state)
{
    // The grid is built once, outside the loop, and only its two SQL texts are stepped.
    const auto grid = BuildHistoryGrid(Auto, g_fixture->db);
    sqlite3* db = g_fixture->db.handle();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int masters = StepAll(db, grid->MasterSelectText());
        const int counts = StepAll(db, grid->ChildCountText());
        total += Ms(std::chrono::steady_clock::now() - start);
        // These counters are overwritten on each iteration, so the last one's counts are reported.
        state.counters["masters"] = masters;
        state.counters["counted"] = counts;
    }
    g_floorMs = total / double(state.iterations());
}

void BM_BuildAndRefresh(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Building the configuration is inside the timed span, unlike in BM_Floor.
        auto grid = BuildHistoryGrid(Auto, g_fixture->db);
        // The connection has to be set before Refresh reads from it.
        grid->Connection = &g_fixture->db;
        grid->Refresh(true);
        total += Ms(std::chrono::steady_clock::now() - start);
        // One is subtracted from RowCount, and BM_Expand1000 treats the result as the number of
        // master rows when counting the rows added.
        g_rows = grid->RowCount() - 1;
        g_gridBytes = grid->memoryUsage();
    }
    g_refreshMs = total / double(state.iterations());
    state.counters["rows"] = g_rows;
    state.counters["grid_MB"] = double(g_gridBytes) / (1024.0 * 1024.0);
}

// Opens 1,000 masters with versions, spread over the grid, from the last up.
void BM_Expand1000(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        // The rebuild and refresh are paused so that only the expansions are measured.
        state.PauseTiming();
        auto grid = BuildHistoryGrid(Auto, g_fixture->db);
        grid->Connection = &g_fixture->db;
        grid->Refresh(true);
        std::vector<int> rows;
        // A step of 97 visits about 1,031 rows out of 100,000. Rows without versions are skipped,
        // so the list can hold fewer than 1,000 entries.
        for (int r = grid->RowCount() - 1; r >= 1 && rows.size() < 1000; r -= 97)
            if (grid->Row(r)->ChildCount > 0)
                rows.push_back(r);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (int r : rows)
            grid->Expand(r);
        total += Ms(std::chrono::steady_clock::now() - start);
        // This is the number of rows the expansions added over the masters counted by
        // BM_BuildAndRefresh.
        g_versions = grid->RowCount() - 1 - g_rows;
    }
    g_expandMs = total / double(state.iterations());
    state.counters["child_rows"] = g_versions;
}

// The viewer as the plug-in opens it, on an ad in the middle of the section.
void BM_OpenViewer(benchmark::State& state)
{
    // This picks an ad that has at least one saved version, with an id at or past the middle of
    // the section.
    const qint64 ad = g_fixture->db.scalar(QStringLiteral("select par_id from autobase_res where par_id >= ? limit 1"),
                                           {kAds / 2}).toLongLong();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto config = BuildHistoryGrid(Auto, g_fixture->db);
        history::HistoryRun run;
        run.Connection = g_fixture->db.handle();
        run.Config = config.get();
        run.CurrentAdId = ad;
        // The run is moved into the form. The form is destroyed after the end time is taken, so
        // its teardown is not timed.
        history::TForm1 form(std::move(run), SkinData(), nullptr);
        // A failed start throws, which aborts every remaining benchmark through main's catch.
        if (!form.Start())
            throw std::runtime_error("the viewer did not start");
        total += Ms(std::chrono::steady_clock::now() - start);
        state.counters["rows"] = form.Grid()->RowCount() - 1;
        state.counters["current"] = form.Grid()->CurrentRow();
    }
    g_viewerMs = total / double(state.iterations());
}

} // namespace

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BuildAndRefresh)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// The iteration count is fixed because each iteration performs a full refresh in its untimed
// setup.
BENCHMARK(BM_Expand1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenViewer)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    // An offscreen platform lets QApplication start without a display, while still respecting a
    // platform chosen by the caller.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        // The fixture is filled before benchmark::Initialize, so the SQL fill is never timed, and
        // any error in it reaches the catch below.
        Fixture fixture;
        g_fixture = &fixture;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        rusage usage{};
        // ru_maxrss is in kilobytes on Linux, which is why the summary divides it by 1024 to print
        // megabytes. The ratio falls back to 0 when the floor did not run.
        getrusage(RUSAGE_SELF, &usage);
        std::printf("\nHistory grid of %d ads: build and refresh %.1f ms; floor (master query stepped, every column "
                    "as text, and the grouped count query): %.1f ms; ratio %.2f (goal <= 1.5)\n"
                    "Opening 1,000 masters (%d version rows): %.1f ms\n"
                    "Opening the change-history viewer on one ad: %.1f ms\n"
                    "Grid rows and records held: %.1f MB; peak resident memory of the run: %.1f MB\n",
                    g_rows, g_refreshMs, g_floorMs, g_floorMs > 0 ? g_refreshMs / g_floorMs : 0.0, g_versions,
                    g_expandMs, g_viewerMs, double(g_gridBytes) / (1024.0 * 1024.0), double(usage.ru_maxrss) / 1024.0);
        // The pointer is cleared before the fixture goes out of scope, so it is never left
        // dangling.
        g_fixture = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_treegrid: %s\n", e.what());
        return 1;
    }
    return 0;
}
