// "Move data" on 60,000 constructor ads and 60,000 car ads of the demo's
// user's (in the proportions bench_lists makes them: about one in a
// hundred marked deleted and one in a hundred of another program ID, 9 in
// a hundred sent without confirmation, 7 in ten with two photos named, none
// of whose files exist), against its floor: the same rows written
// set-based through the SQLite C API in one transaction.
//
// - The first move: every live constructor ad of the user's copied, with
//   its record, and marked. Floor: the records (the base as a JSON object,
//   naming the car ads the copy then makes in the same order), the copy and
//   the mark, three statements.
// - The first move into many runs of free ids: the same, on a file whose
//   record table already names every other id above the car ads (60,000
//   records of constructor ads no longer in the file), so that each copy
//   takes a run of one id. Floor: the records (at every other id, as the
//   rule gives them), the copy at the ids they name and the mark, three
//   statements.
// - A move that carries edits: after the first move, every listed
//   constructor ad (sent without confirmation) was edited (its note, and
//   one in three its body too), about 5,300 ads. The move writes onto each
//   car copy what its ad changed, with a history row, renews the bases and
//   marks the ads. Floor: the changed pairs found by their base, the car
//   ads written (value by value against the base), their history rows, the
//   bases and the mark, five statements.
//
// Each run starts from a copy of the same file and times the program's
// whole command (the question answered at once, no lists to reload), then
// the floor's transaction, in turn, seven times. The summary lines give the
// best of the seven runs of each and their ratio.
//
//   bench_move                      the benchmark
//   bench_move --make-db FILE [N]   writes the database with N ads in each
//                                   of the two sections (default 60,000)
//   bench_move --move FILE          runs one move on FILE as the program does
//                                   (its messages printed, every question
//                                   answered Yes)

#include "bench/RawDatabase.h"
#include "core/db/DataModule.h"
#include "core/login/Login.h"
#include "core/widgets/SkinMessageDlg.h"
#include "platform/ProgramPaths.h"
#include "store/DataMaintenance.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <stdexcept>
#include <vector>

using namespace kt;
using Raw = kt::bench::RawDatabase;

namespace {

constexpr int kAds = 60000;

QString ProgramIdOf(const QString& path)
{
    Raw db(path);
    const auto rows = db.rows(QStringLiteral("select id, disk_ident || user_ident from users order by id limit 1"));
    if (rows.empty())
        throw std::runtime_error("the demo database has no user");
    return rows[0][1];
}

// A copy of the demo database without its constructor and car ads, and
// `ads` of each, made by the database itself.
void MakeDatabase(const QString& path, int ads)
{
    QFile::remove(path);
    if (!QFile::copy(QStringLiteral(KT_DEMO_DB), path))
        throw std::runtime_error("cannot copy the demo database to " + path.toStdString());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const QString owner = ProgramIdOf(path);
    Raw db(path);
    db.exec(QStringLiteral("begin"));
    for (const char* table : {"constrbase", "constrbase_res", "autobase", "autobase_res"})
        db.exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
    db.exec(QStringLiteral("drop table if exists constr_moved"));
    // Per ad: the dice its row state, owner, photos and texts are thrown with.
    const QString ads_ = QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < @ADS@), "
        "d as materialized (select i, abs(random()) % 100 as lv, abs(random()) % 100 as lp, abs(random()) % 100 as who, "
        "abs(random()) % 100 as ph from n) ")
                             .replace(QStringLiteral("@ADS@"), QString::number(ads));
    const QString text = QStringLiteral(
        "substr('Condition excellent, no rust, new tyres, serviced in a garage, kept by one owner, full history, "
        "documents in order, winter and summer set included, price negotiable, exchange possible, engine runs "
        "smoothly, body paint original. ', 1 + abs(random()) % 60, 40 + abs(random()) % 140)");
    const QString common = QStringLiteral(
        "printf('%d,%02d', 43000 + abs(random()) % 2600, abs(random()) % 100), 1985 + abs(random()) % 40, "
        "'E' || abs(random()) % 900, iif(ph < 70, printf('@PREFIX@_%06d.jpg;@PREFIX@_%06d.jpg', abs(random()) % 999999, "
        "abs(random()) % 999999), ''), @TEXT@, printf('+7 9%02d %03d-%02d-%02d', abs(random()) % 90 + 10, "
        "abs(random()) % 900 + 100, abs(random()) % 90 + 10, abs(random()) % 90 + 10), 1 + abs(random()) % 400, "
        "10 + abs(random()) % 140, 1 + abs(random()) % 1500, 1, abs(random()) % 3, 1 + abs(random()) % 150, "
        "iif(abs(random()) % 100 < 15, 1, 0), 'Savo Tel', "
        "iif(lp = 0, 'del', case abs(random()) % 4 when 0 then 'add' when 1 then 'update' when 2 then 'update_photo' "
        "else 'update_p' end), case when lv < 40 then '0' when lv < 49 then '1' else '2' end, "
        "iif(lv >= 49, cast(1000000 + abs(random()) % 9000000 as text), ''), iif(who = 0, '0B0B0B0B1a2_EN', ?1), "
        "'K' || (10000 + abs(random()) % 90000), hex(randomblob(16)), ''");
    const QString columns = QStringLiteral(
        "datein, ayear, engine, photo, note, contact, l_s_town, l_s_firms, l_s_marks, l_ktuser, transtype, "
        "l_firms, saled, maincontact, local_param, local_value, id_trv, id_user, origcode, hash, video_url");
    auto run = [&](const QString& sql) {
        sqlite3_stmt* st = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db.handle(), utf8.constData(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db.handle()));
        const QByteArray id = owner.toUtf8();
        sqlite3_bind_text(st, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db.handle()));
    };
    auto values = [&](const char* prefix) {
        return QString(common).replace(QStringLiteral("@TEXT@"), text).replace(QStringLiteral("@PREFIX@"),
                                                                                QLatin1String(prefix));
    };
    run(ads_ + QStringLiteral("insert into constrbase (body, ") + columns + QStringLiteral(") select 'Body ' || i, ")
        + values("constr") + QStringLiteral(" from d"));
    run(ads_
        + QStringLiteral("insert into autobase (model, pricein, priceout, run, status, volume, enginetype, helmtype, "
                         "l_s_type, amonth, l_autobase_driving_gear, l_autobase_color, id_s_typecurrency, "
                         "run_by_russia, pts_record, ")
        + columns
        + QStringLiteral(") select 'Model ' || i, 100 * (50 + abs(random()) % 50000), 0, 1000 * (abs(random()) % 400), "
                         "0, 100 * (6 + abs(random()) % 55), 1, 1, 1, 0, 1, 1, 1, 2, 0, ")
        + values("auto") + QStringLiteral(" from d"));
    db.exec(QStringLiteral("commit"));
}

// The program on a database: its folder, the demo's user logged in, every
// question answered Yes.
struct Program {
    QTemporaryDir dir;
    QString pristine;   // the file every first move starts from
    QString scattered;  // the same with records naming every other id above the car ads
    QString edited;     // the file every carrying move starts from
    QString work;        // the program's copy
    QString floorWork;   // the floor's
    int edits = 0;

    Program()
    {
        SetProgramFolder(dir.path());
        for (const char* folder : {"photo/constr", "photo/auto"})
            QDir(dir.path()).mkpath(QString::fromLatin1(folder));
        pristine = dir.filePath(QStringLiteral("pristine.kdb"));
        scattered = dir.filePath(QStringLiteral("scattered.kdb"));
        edited = dir.filePath(QStringLiteral("edited.kdb"));
        work = dir.filePath(QStringLiteral("work.kdb"));
        floorWork = dir.filePath(QStringLiteral("floor.kdb"));
        MakeDatabase(pristine, kAds);
        {
            Raw db(pristine);
            const auto user = db.rows(QStringLiteral("select id, disk_ident, user_ident from users order by id limit 1"));
            LoggedUserId = user[0][0];
            LoggedDiskIdent = user[0][1];
            LoggedUserIdent = user[0][2];
        }
        SetMessageHandler([](const MessageRecord&) { return int(mrYes); });
        QFile::remove(scattered);
        if (!QFile::copy(pristine, scattered))
            throw std::runtime_error("cannot copy the database");
        {
            Raw db(scattered);
            db.exec(QStringLiteral("create table constr_moved (constr_id integer primary key, car_id integer not null, "
                                   "base text not null)"));
            db.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                                   "insert into constr_moved select 1000000 + i, (select max(id) from autobase) + 2 * i, "
                                   "'{}' from n")
                        .arg(kAds));
        }
        // The carrying move's file: after a first move, every listed
        // constructor ad edited.
        Open(pristine, work);
        if (!MoveConstructorsToCars())
            throw std::runtime_error("the first move failed");
        TDtModMain::Instance().DB1.close();
        QFile::remove(edited);
        QFile::copy(work, edited);
        Raw db(edited);
        db.exec(QStringLiteral("update constrbase set note = note || ' Edited.', "
                               "body = iif(id % 3 = 0, body || ' mk2', body), local_param = 'update', "
                               "local_value = '0', datein = '45600,5' "
                               "where local_param <> 'del' and local_value = '1' and id_user = '%1'")
                    .arg(GetProgramId()));
        edits = sqlite3_changes(db.handle());
    }

    // Copies the file to the work file and opens the program's connection on it.
    void Open(const QString& from, const QString& to)
    {
        TDtModMain::Instance().DB1.close();
        QFile::remove(to);
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            QFile::remove(to + QLatin1String(suffix));
        if (!QFile::copy(from, to))
            throw std::runtime_error("cannot copy the database");
        TDtModMain::Instance().DB1.open(to);
    }
};

Program* g_program = nullptr;
// Per run: wall time and the process's CPU time, in ms.
struct Times {
    std::vector<double> wall, cpu;
};
Times g_first, g_firstFloor, g_runs, g_runsFloor, g_carry, g_carryFloor;

double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// One run of the program's move on a fresh copy of the file; its time.
double ProgramRun(const QString& from, Times& times)
{
    g_program->Open(from, g_program->work);
    const double cpu = CpuMs();
    const auto start = std::chrono::steady_clock::now();
    const bool moved = MoveConstructorsToCars();
    const double ms = Ms(std::chrono::steady_clock::now() - start);
    times.cpu.push_back(CpuMs() - cpu);
    times.wall.push_back(ms);
    TDtModMain::Instance().DB1.close();
    if (!moved)
        throw std::runtime_error("the move failed");
    return ms;
}

// One run of the floor's statements on a fresh copy of the file, in one
// transaction; its time.
void FloorRun(const QString& from, const QStringList& statements, Times& times)
{
    QFile::remove(g_program->floorWork);
    QFile::copy(from, g_program->floorWork);
    Raw db(g_program->floorWork);
    const QByteArray owner = GetProgramId().toUtf8();
    const double cpu = CpuMs();
    const auto start = std::chrono::steady_clock::now();
    db.exec(QStringLiteral("begin"));
    for (const QString& sql : statements) {
        sqlite3_stmt* st = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db.handle(), utf8.constData(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db.handle()));
        sqlite3_bind_text(st, 1, owner.constData(), int(owner.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
        }
        if (sqlite3_finalize(st) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db.handle()));
    }
    db.exec(QStringLiteral("commit"));
    times.wall.push_back(Ms(std::chrono::steady_clock::now() - start));
    times.cpu.push_back(CpuMs() - cpu);
}

// The program and its floor in turn, so that both meet the same load: the
// row's time is the program's, its floor_ms counter the floor's mean.
void TimeInTurn(benchmark::State& state, const QString& from, const QStringList& floor, Times& program,
                Times& floorTimes)
{
    for (auto _ : state) {
        state.PauseTiming();
        try {
            state.SetIterationTime(ProgramRun(from, program) / 1000.0);
            FloorRun(from, floor, floorTimes);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
        state.ResumeTiming();
    }
    double sum = 0;
    for (double ms : floorTimes.wall)
        sum += ms;
    state.counters["floor_ms"] = floorTimes.wall.empty() ? 0 : sum / double(floorTimes.wall.size());
}

// The content of a car copy and where it comes from: car column, constructor column.
const std::pair<const char*, const char*> kContent[] = {
    {"ayear", "ayear"}, {"model", "body"}, {"engine", "engine"}, {"photo", "photo"}, {"note", "note"},
    {"contact", "contact"}, {"l_s_town", "l_s_town"}, {"l_s_firms", "l_s_firms"}, {"l_s_marks", "l_s_marks"},
    {"transtype", "transtype"}, {"l_firms", "l_firms"}, {"saled", "saled"}, {"maincontact", "maincontact"},
    {"origcode", "origcode"}, {"video_url", "video_url"}, {"use_", "use_"}, {"id_s_presence", "id_s_presence"}};

QString BaseOfBs()
{
    QStringList items;
    for (const auto& [car, constr] : kContent)
        items << QStringLiteral("'%1', bs.%1").arg(QLatin1String(constr));
    return QStringLiteral("json_object(%1)").arg(items.join(QStringLiteral(", ")));
}

const QString kMark = QStringLiteral(
    "update constrbase set local_param = 'del', local_value = case when local_param = 'add' and local_value = '0' "
    "then '1' else '0' end where local_param <> 'del' and local_value <> '1' and id_user = ?1");

// The copy: a car ad for each live constructor ad of the user's, in the
// order of their ids; `id` its id (empty: the next one SQLite gives), `join`
// what it is read from beside constrbase bs.
QString CopyFloor(const QString& id, const QString& join)
{
    QStringList carColumns;
    QStringList values;
    for (const auto& [car, constr] : kContent) {
        carColumns << QLatin1String(car);
        values << QStringLiteral("bs.") + QLatin1String(constr);
    }
    return QStringLiteral("insert into autobase (%3datein, l_ktuser, id_trv, id_user, hash, local_param, local_value, "
                          "pricein, priceout, run, status, volume, enginetype, helmtype, l_s_type, amonth, "
                          "l_autobase_driving_gear, l_autobase_color, id_s_typecurrency, run_by_russia, pts_record, %1) "
                          "select %4bs.datein, bs.l_ktuser, bs.id_trv, bs.id_user, bs.hash, 'add', '0', '0', '0', '0', "
                          "'0', '0', '1', '1', '1', '0', '1', '1', '1', '2', '0', %2 from constrbase bs %5"
                          "where bs.local_param <> 'del' and bs.id_user = ?1 order by bs.id")
        .arg(carColumns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")),
             id.isEmpty() ? QString() : QStringLiteral("id, "), id.isEmpty() ? QString() : id + QStringLiteral(", "),
             join);
}

// The records first, naming the car ads the copy then makes in the same
// order (each new car ad takes the next id), then the copy and the mark.
QStringList FirstMoveFloor()
{
    return {QStringLiteral("create table constr_moved (constr_id integer primary key, car_id integer not null, "
                           "base text not null)"),
            QStringLiteral("insert into constr_moved select bs.id, (select max(id) from autobase) + "
                           "row_number() over (order by bs.id), %1 from constrbase bs "
                           "where bs.local_param <> 'del' and bs.id_user = ?1")
                .arg(BaseOfBs()),
            CopyFloor(QString(), QString()), kMark};
}

// On the file whose records name every other id above the car ads: the
// records at the ids between them, the copy at the ids its records name,
// the mark.
QStringList ManyRunsFloor()
{
    return {QStringLiteral("insert into constr_moved select bs.id, (select max(id) from autobase) + "
                           "2 * row_number() over (order by bs.id) - 1, %1 from constrbase bs "
                           "where bs.local_param <> 'del' and bs.id_user = ?1")
                .arg(BaseOfBs()),
            CopyFloor(QStringLiteral("m.car_id"), QStringLiteral("join constr_moved m on m.constr_id = bs.id ")),
            kMark};
}

QStringList CarryMoveFloor()
{
    QStringList sets;
    for (const auto& [car, constr] : kContent) {
        const QString path = QStringLiteral("'$.\"%1\"'").arg(QLatin1String(constr));
        sets << QStringLiteral("%1 = iif(bs.%2 is not (m.base ->> %3) and autobase.%1 is (m.base ->> %3), bs.%2, "
                               "autobase.%1)")
                    .arg(QLatin1String(car), QLatin1String(constr), path);
    }
    Raw db(g_program->edited);
    QStringList history;
    QStringList historyValues;
    for (const auto& [name, type] : db.columns(QStringLiteral("autobase_res"))) {
        if (name == QLatin1String("id"))
            continue;
        history << name;
        if (name == QLatin1String("par_id"))
            historyValues << QStringLiteral("id");
        else if (name == QLatin1String("pr"))
            historyValues << QStringLiteral("'edit'");
        else if (name == QLatin1String("dateres"))
            historyValues << QStringLiteral("'45600,5'");
        else if (name == QLatin1String("id_user"))
            historyValues << QStringLiteral("'1'");
        else
            historyValues << QStringLiteral("coalesce(%1, '')").arg(name);
    }
    return {QStringLiteral("create temp table changed as select m.constr_id, m.car_id from constr_moved m "
                           "join constrbase bs on bs.id = m.constr_id where bs.id_user = ?1 "
                           "and bs.local_param <> 'del' and m.base is not %1")
                .arg(BaseOfBs()),
            QStringLiteral("update autobase set %1, local_param = 'update', local_value = '0', datein = '45600,5', "
                           "l_ktuser = '1' from changed c join constr_moved m on m.constr_id = c.constr_id "
                           "join constrbase bs on bs.id = c.constr_id where autobase.id = c.car_id")
                .arg(sets.join(QStringLiteral(", "))),
            QStringLiteral("insert into autobase_res (%1) select %2 from autobase where id in "
                           "(select car_id from changed) order by id")
                .arg(history.join(QStringLiteral(", ")), historyValues.join(QStringLiteral(", "))),
            QStringLiteral("update constr_moved set base = %1 from constrbase bs where bs.id = constr_moved.constr_id "
                           "and constr_moved.constr_id in (select constr_id from changed)")
                .arg(BaseOfBs()),
            kMark, QStringLiteral("drop table changed")};
}

void BM_FirstMove(benchmark::State& state)
{
    TimeInTurn(state, g_program->pristine, FirstMoveFloor(), g_first, g_firstFloor);
    Raw db(g_program->work);
    state.counters["copied"] = db.rows(QStringLiteral("select count(*) from autobase where id > ")
                                       + QString::number(kAds))[0][0]
                                   .toDouble();
}

void BM_FirstMoveManyRuns(benchmark::State& state)
{
    TimeInTurn(state, g_program->scattered, ManyRunsFloor(), g_runs, g_runsFloor);
    Raw db(g_program->work);
    state.counters["copied"] =
        db.rows(QStringLiteral("select count(*) from autobase where id > ") + QString::number(kAds))[0][0].toDouble();
    // Each copy in a run of its own: the ids between the records' ones.
    state.counters["runs"] =
        db.rows(QStringLiteral("select count(*) from autobase where id > %1 and (id - %1) % 2 = 1").arg(kAds))[0][0]
            .toDouble();
}

void BM_CarryMove(benchmark::State& state)
{
    TimeInTurn(state, g_program->edited, CarryMoveFloor(), g_carry, g_carryFloor);
    state.counters["edits"] = g_program->edits;
}

double Best(const std::vector<double>& times)
{
    return times.empty() ? 0 : *std::min_element(times.begin(), times.end());
}

void Summary(const char* what, const Times& program, const Times& floor)
{
    if (program.wall.empty() || floor.wall.empty())
        return;
    std::printf("%s: program %.0f ms, floor %.0f ms, ratio %.2f (goal 2); CPU time %.0f ms against %.0f ms, ratio %.2f\n",
                what, Best(program.wall), Best(floor.wall), Best(program.wall) / Best(floor.wall), Best(program.cpu),
                Best(floor.cpu), Best(program.cpu) / Best(floor.cpu));
}

} // namespace

BENCHMARK(BM_FirstMove)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_FirstMoveManyRuns)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_CarryMove)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        if (argc >= 3 && QByteArray(argv[1]) == "--make-db") {
            const int ads = argc >= 4 ? std::atoi(argv[3]) : kAds;
            MakeDatabase(QString::fromLocal8Bit(argv[2]), ads);
            std::printf("%s: %d constructor ads and %d car ads, the demo's user's\n", argv[2], ads, ads);
            return 0;
        }
        if (argc >= 3 && QByteArray(argv[1]) == "--move") {
            const QString path = QString::fromLocal8Bit(argv[2]);
            SetProgramFolder(QFileInfo(path).absolutePath());
            {
                Raw db(path);
                const auto user = db.rows(QStringLiteral("select id, disk_ident, user_ident from users order by id limit 1"));
                LoggedUserId = user[0][0];
                LoggedDiskIdent = user[0][1];
                LoggedUserIdent = user[0][2];
            }
            SetMessageHandler([](const MessageRecord& message) {
                std::printf("%s\n", qPrintable(message.text.left(400)));
                return int(mrYes);
            });
            TDtModMain::Instance().DB1.open(path);
            const bool moved = MoveConstructorsToCars();
            TDtModMain::Instance().DB1.close();
            return moved ? 0 : 1;
        }
        Program program;
        g_program = &program;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        std::printf("\n");
        Summary(qPrintable(QStringLiteral("First move of %1 ads").arg(kAds)), g_first, g_firstFloor);
        Summary(qPrintable(QStringLiteral("First move of %1 ads into runs of one id").arg(kAds)), g_runs, g_runsFloor);
        Summary(qPrintable(QStringLiteral("Move carrying %1 edits").arg(program.edits)), g_carry, g_carryFloor);
        TDtModMain::Instance().DB1.close();
        g_program = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_move: %s\n", e.what());
        return 1;
    }
    return 0;
}
