// Applying a directories-update reply of 100,000 insert lines for one
// dictionary, through the program's path (base64 decoding, the block
// between the markers, the lines read one by one, one transaction taken
// with the write lock, every statement under the authorizer and the
// bounds, the dictionary's size before and after, the window's throttled
// progress), against its floor: the same statements prepared and stepped
// through the SQLite C API in one transaction. Both run on a copy of the starter database; the summary
// line gives the ratio of the best runs.

#include "bench/RawDatabase.h"
#include "core/db/Database.h"
#include "core/db/SqliteMemoryGate.h"
#include "exchange/handbook/HandbookUpdate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace kt;

namespace {

constexpr int kLines = 100000;

struct Setup {
    QTemporaryDir dir;
    QString path;
    QByteArray reply;                  // as the site sends it
    std::vector<std::string> floorSql; // the same statements, for the floor
};

Setup& TheSetup()
{
    static Setup* setup = [] {
        auto* s = new Setup;
        s->path = s->dir.filePath(QStringLiteral("bench.kdb"));
        QFile::copy(QStringLiteral(KT_STARTER_DB), s->path);
        QFile::setPermissions(s->path, QFile::ReadOwner | QFile::WriteOwner);
        std::string text = "@data_start\r\n";
        s->floorSql.push_back("DELETE FROM s_town");
        for (int i = 1; i <= kLines; ++i)
            s->floorSql.push_back("INSERT INTO s_town (id, name, name_ru, name_en, name_jp) VALUES (" + std::to_string(i) +
                                  ", 'Town " + std::to_string(i) + "', '&#1043;&#1086;&#1088;&#1086;&#1076; " +
                                  std::to_string(i) + "', 'Town " + std::to_string(i) + "', '')");
        for (const std::string& sql : s->floorSql)
            text += sql + "\r\n";
        text += "@data_end\r\n";
        // base64 in lines of 76 characters, as a MIME encoder writes it.
        const QByteArray b64 = QByteArray::fromStdString(text).toBase64();
        for (qsizetype at = 0; at < b64.size(); at += 76)
            s->reply += b64.mid(at, 76) + "\r\n";
        return s;
    }();
    return *setup;
}

std::vector<double> g_program, g_floor;

void BM_HandbookApply(benchmark::State& state)
{
    Setup& s = TheSetup();
    Database db;
    db.open(s.path);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QElapsedTimer shown;
        shown.start();
        int steps = 0;
        const HandbookResult r = ApplyHandbookReply(db, QStringLiteral("s_town"), s.reply, [&](int, int) {
            if (shown.elapsed() >= 50) {
                ++steps;
                QCoreApplication::processEvents();
                shown.restart();
            }
        });
        g_program.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!r.ok)
            state.SkipWithError(r.error.toUtf8().constData());
        benchmark::DoNotOptimize(steps);
    }
    state.counters["statements"] = kLines + 1;
}

void BM_HandbookFloor(benchmark::State& state)
{
    Setup& s = TheSetup();
    kt::bench::RawDatabase db(s.path);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        db.exec(QStringLiteral("BEGIN"));
        for (const std::string& sql : s.floorSql) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db.handle(), sql.c_str(), static_cast<int>(sql.size()), &st, nullptr);
            if (sqlite3_step(st) != SQLITE_DONE)
                state.SkipWithError(sqlite3_errmsg(db.handle()));
            sqlite3_finalize(st);
        }
        db.exec(QStringLiteral("COMMIT"));
        g_floor.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["statements"] = kLines + 1;
}

} // namespace

BENCHMARK(BM_HandbookApply)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HandbookFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    kt::SqliteMemoryGate::Install();   // as the program does first
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_program.empty() && !g_floor.empty()) {
        const double program = *std::min_element(g_program.begin(), g_program.end());
        const double floor = *std::min_element(g_floor.begin(), g_floor.end());
        std::printf("directories update, %d insert lines: program %.1f ms, floor %.1f ms, ratio %.2f (goal 1.3)\n", kLines,
                    program, floor, program / floor);
    }
    return 0;
}
