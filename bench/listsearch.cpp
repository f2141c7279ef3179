// Sorting, the quick search and a column filter on a list of 100,000
// Tuning ads, each against its floor: the same list query written by hand
// and run straight through the C API with SQLite's own lower(). The
// program's side builds its ORDER BY or condition with the list code,
// binds the typed text with the database layer and folds text with
// kt_lower. Both sides step through every row and read every cell as text
// the same way (what the list engine then does with the rows is measured
// by the list loading benchmark). The typed text is ASCII ("MIRROR"), so
// both sides find the same rows.
//
// Half of the ads' names are Cyrillic, stored as character references as
// the site writes names outside its code page ("&#1079;&#1080;..."); the
// "Refs" cases search them ("ЗИМНИЕ"). Their floor runs the hand-written
// query on a copy of the table that holds the same names decoded
// (basetuning_plain), with the text typed as stored: the cost of the search
// had the names never been references.

#include "core/db/Database.h"
#include "mainwin/lists/ListSort.h"
#include "mainwin/lists/QuickSearch.h"
#include "sections/ListColumns.h"
#include "sections/SqlTexts.h"
#include "store/FilterRow.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdexcept>

using namespace kt;

namespace {

constexpr int kAds = 100000;
constexpr int kTuning = int(Section::Tuning);

QString ListSql(const QString& condition, const QString& order = QStringLiteral("bs.id Asc"))
{
    return QString::fromUtf8(SqlLists[kTuning][kListQuery].data()) + QStringLiteral(" WHERE ") +
           QString::fromUtf8(WhereLists[kTuning][kWhereHead].data()) + QStringLiteral(" 1=1 ") + condition +
           QStringLiteral(" order by ") + order;
}

// The same list read from the copy whose names are stored decoded.
QString PlainListSql(const QString& condition)
{
    return ListSql(condition).replace(QStringLiteral("FROM basetuning bs"), QStringLiteral("FROM basetuning_plain bs"));
}

// Every character as a decimal character reference.
QString CharRefs(const QString& text)
{
    QString out;
    for (QChar ch : text)
        out += QStringLiteral("&#%1;").arg(ch.unicode());
    return out;
}

struct Fixture {
    Fixture()
    {
        path = dir.filePath(QStringLiteral("bench.kdb"));
        if (!QFile::copy(QStringLiteral(KT_DEMO_DB), path))
            throw std::runtime_error("cannot copy the demo database");
        db.open(path);
        RegisterTextFunctions(db);
        Transaction t(db);
        db.exec(QStringLiteral("delete from basetuning"));   // the demo ads make way for the generated ones
        db.exec(QStringLiteral("create table basetuning_plain as select * from basetuning"));
        const QStringList words{QStringLiteral("Rim"), QStringLiteral("Spoiler"), QStringLiteral("Шины"),
                                QStringLiteral("зимние"), QStringLiteral("Mirror"), QStringLiteral("Ёлка")};
        const QString insert = QStringLiteral("insert into %1 (id, name, note, body, id_s_firms, id_s_town, saled, "
                                              "photo, local_value, id_user, pricein) values (?, ?, ?, ?, ?, ?, ?, ?, "
                                              "'0', 1, ?)");
        for (int i = 1; i <= kAds; ++i) {
            const QString name = words[i % 6] + QLatin1Char(' ') + QString::number(i % 977);
            const bool cyrillic = name.front().unicode() > 0x7F;
            SqlParams values{i, cyrillic ? CharRefs(name) : name, words[(i / 6) % 6],
                             QStringLiteral("body %1").arg(i % 31), 1 + i % 5, 1 + i % 3, QString::number(i % 2),
                             i % 4 ? QStringLiteral("a.jpg;") : QString(), i % 1000 * 100};
            db.exec(insert.arg(QStringLiteral("basetuning")), values);
            values[1] = name;
            db.exec(insert.arg(QStringLiteral("basetuning_plain")), values);
        }
        t.commit();
    }
    QTemporaryDir dir;
    QString path;
    Database db;
};

Fixture& Data()
{
    static Fixture f;
    return f;
}

int StepAll(sqlite3_stmt* stmt);

sqlite3_stmt* Prepare(const QString& sql)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(Data().db.handle(), text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(Data().db.handle()));
    return stmt;
}

// The program's side: its condition, bound by the database layer.
int ProgramRows(const QString& sql, const SqlParams& params)
{
    sqlite3_stmt* stmt = Prepare(sql);
    BindParams(Data().db.handle(), stmt, params);
    return StepAll(stmt);
}

// The floor: the hand-written statement, its texts bound directly.
int FloorRows(const QString& sql, const QList<QByteArray>& params)
{
    sqlite3_stmt* stmt = Prepare(sql);
    for (int i = 0; i < params.size(); ++i)
        sqlite3_bind_text(stmt, i + 1, params[i].constData(), int(params[i].size()), SQLITE_STATIC);
    return StepAll(stmt);
}

// Steps through every row reading every cell as text; finalizes.
int StepAll(sqlite3_stmt* stmt)
{
    int rows = 0;
    const int columns = sqlite3_column_count(stmt);
    std::size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            sqlite3_column_text(stmt, c);
            bytes += std::size_t(sqlite3_column_bytes(stmt, c));
        }
        ++rows;
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(bytes);
    return rows;
}

void BM_Sort_Program(benchmark::State& state)
{
    QStringList sortList;
    ClickSortColumn(sortList, 7, false);    // Name, ascending
    ClickSortColumn(sortList, 5, true);     // then Body
    for (auto _ : state)
        benchmark::DoNotOptimize(ProgramRows(ListSql(QString(), BuildOrderText(kTuning, sortList)), {}));
}

void BM_Sort_Floor(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(FloorRows(ListSql(QString(), QStringLiteral("bs.name Asc ,body Asc, bs.id Asc")), {}));
}

void BM_QuickSearch_Program(benchmark::State& state)
{
    for (auto _ : state) {
        const SqlCondition c = BuildQuickSearchCondition(kTuning, QStringLiteral("MIRROR"));
        benchmark::DoNotOptimize(ProgramRows(ListSql(c.text), c.params));
    }
}

// The quick search's condition written by hand: every searched column
// lowered and matched against one pattern.
QString FloorSearchCondition(const QByteArray& pattern, QList<QByteArray>* params)
{
    QStringList terms;
    for (const QString& column : QuickSearchColumns(kTuning)) {
        terms << QStringLiteral("( lower (") + column + QStringLiteral(") like ?)");
        *params << pattern;
    }
    return QStringLiteral(" and (") + terms.join(QStringLiteral(" or ")) + QStringLiteral(") ");
}

void BM_QuickSearch_Floor(benchmark::State& state)
{
    QList<QByteArray> params;
    const QString condition = FloorSearchCondition("%mirror%", &params);
    for (auto _ : state)
        benchmark::DoNotOptimize(FloorRows(ListSql(condition), params));
}

void BM_ColumnFilter_Program(benchmark::State& state)
{
    QStringList criteria(ColumnCaptions(kTuning).size());
    criteria[7] = QStringLiteral("MIRROR");
    for (auto _ : state) {
        const auto c = BuildFilterCondition(kTuning, criteria);
        benchmark::DoNotOptimize(ProgramRows(ListSql(c->text), c->params));
    }
}

void BM_ColumnFilter_Floor(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(FloorRows(ListSql(QStringLiteral(" and lower(bs.name) like ?")), {QByteArray("%mirror%")}));
}

void BM_QuickSearchRefs_Program(benchmark::State& state)
{
    for (auto _ : state) {
        const SqlCondition c = BuildQuickSearchCondition(kTuning, QStringLiteral("ЗИМНИЕ"));
        benchmark::DoNotOptimize(ProgramRows(ListSql(c.text), c.params));
    }
}

void BM_QuickSearchRefs_Floor(benchmark::State& state)
{
    QList<QByteArray> params;
    const QString condition = FloorSearchCondition(QStringLiteral("%зимние%").toUtf8(), &params);
    for (auto _ : state)
        benchmark::DoNotOptimize(FloorRows(PlainListSql(condition), params));
}

void BM_ColumnFilterRefs_Program(benchmark::State& state)
{
    QStringList criteria(ColumnCaptions(kTuning).size());
    criteria[7] = QStringLiteral("ЗИМНИЕ");
    for (auto _ : state) {
        const auto c = BuildFilterCondition(kTuning, criteria);
        benchmark::DoNotOptimize(ProgramRows(ListSql(c->text), c->params));
    }
}

void BM_ColumnFilterRefs_Floor(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(FloorRows(PlainListSql(QStringLiteral(" and lower(bs.name) like ?")),
                                           {QStringLiteral("%зимние%").toUtf8()}));
}

} // namespace

BENCHMARK(BM_Sort_Program)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_Program)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnFilter_Program)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnFilter_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearchRefs_Program)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearchRefs_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnFilterRefs_Program)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnFilterRefs_Floor)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Data();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
