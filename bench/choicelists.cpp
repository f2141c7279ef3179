// Opening the lists of a large dictionary in the running program: the cars'
// New editor's Location drop-down, the Extended search window with its
// Location list open, and the Location filter under the cars list's header
// with its list open, each with the demo's own four towns and with 1.6
// million (about 62 MB of the file, within the 64 MB a dictionary may hold);
// and the Extended search with its Mark list open and the Mark filter under
// the header with its list open, with the demo's own makes and with 1.6
// million makes of every kind (a list's filter shows the makes of every
// kind, a table no editor's list shows whole); and the New editor's Model
// list read, filled and opened as its make is chosen, with the demo's
// models and with 1.6 million models of one make; and keys typed into the
// New editor's closed Location list (its type-ahead), with the demo's towns
// and with 1.6 million; and the cars' New and Edit editors opened (each
// finding its town), with the demo's towns and with 1.6 million. A row is
// the time from the user's click until the list is painted open (for the
// Extended search and the header filter, the click that opens the window or
// the filter and the click on its list), the window's thread held all along.
// Each opening is a first one: the lists are laid out anew, as after the
// dictionaries' load (the editor's list is the one made at start-up; the
// Extended search's and the filter's are made as they open).
//
// And the first opening of a list after the start, which reads it: the
// cars' New editor with the grown table's lists unread (the towns, the cars'
// makes, the models of the make it shows), and the Mark filter under the
// header with the makes of every kind unread; each beside its floor in the
// same run, in turn with it: the statement the program reads the list with,
// its rows stepped to the end through SQLite's C API and their names
// copied out, and the names sorted in memory (std::sort), where the list
// shows them sorted. Their `cpu_ms` counter is the process's processor time
// of the opening, `floor_ms` the floor's time, `ratio` the row's time over it.
//
// And the program's start itself, until its main window is ready, with the
// demo's models, with 1.6 million models of the first make and with 1.6
// million makes of every kind.
//
// --rows=N grows the tables by N rows instead of 1.6 million; --table=NAME
// grows that table alone (s_town, s_firms or s_marks) and runs its rows
// and its start alone.
//
// The program runs in this process on a copy of the demo database whose
// s_town, s_firms or s_marks is grown by one statement, once per size; the summary
// line after each table gives the size of the grown table in the file.

#include "app/ProgramMain.h"
#include "bench/RawDatabase.h"
#include "core/db/DataModule.h"
#include "core/db/SqliteMemoryGate.h"
#include "core/widgets/ModalRunner.h"
#include "core/widgets/SkinMessageDlg.h"
#include "editors/frame/AdEditor.h"
#include "editors/frame/EditorRegistry.h"
#include "mainwin/FormMain.h"
#include "mainwin/lists/FrmExSearch.h"
#include "mainwin/lists/SectionPage.h"
#include "mainwin/MainWindowHooks.h"
#include "platform/ProgramPaths.h"
#include "sections/ListColumns.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace kt;

namespace {

constexpr int kCars = 0;
// The rows a grown table is given: 1.6 million, or --rows=N.
int g_manyRows = 1600000;

// The cars list's column whose filter lists the table's names (s_town:
// Location; s_firms: Mark).
int FilterColumn(std::string_view table)
{
    for (int c = 0; c < static_cast<int>(ListColumns(kCars).size()); ++c)
        if (ColumnConvert(kCars, c).FilterEditor == FilterKind::Combo && ColumnConvert(kCars, c).LookupSource == table)
            return c;
    throw std::runtime_error("the cars list has no filter of that table");
}

// Town names of real lengths (5 to 30 characters), in an order of their
// own: one of a few stems and a number; the Russian names' column holds the
// row's number. 1.6 million of them take about 62 MB of the file.
const char* const kGrowTowns =
    "WITH RECURSIVE n(x) AS (SELECT 5 UNION ALL SELECT x + 1 FROM n WHERE x < %1), "
    "s(k, stem) AS (VALUES (0, 'Bor'), (1, 'Novoselovo'), (2, 'Ust-Kamenogorsk'), (3, 'Lesnoy'), "
    "(4, 'Petropavlovsk-Kamchatsky'), (5, 'Ivanovka'), (6, 'Yuzhno-Sakhalinsk'), (7, 'Mirny')) "
    "INSERT INTO s_town (id, name, name_ru) SELECT x, stem || ' ' || (x * 7919 % 1000003), x "
    "FROM n JOIN s ON s.k = x % 8";

// Makes of short names, a fifth of each kind (1.6 million take about 45 MB
// of the file), after the demo's own.
const char* const kGrowMakes =
    "WITH RECURSIVE n(x) AS (SELECT 1000 UNION ALL SELECT x + 1 FROM n WHERE x < 999 + %1), "
    "k(i, kind) AS (VALUES (0, '_auto_'), (1, '_power_'), (2, '_moto_'), (3, '_water_'), (4, '_sound_')) "
    "INSERT INTO s_firms (id, name, type_of_firm) SELECT x, 'Make ' || (x * 7919 % 1000003), kind "
    "FROM n JOIN k ON k.i = x % 5";

// Models of one make, Demo Motors (1.6 million take about 40 MB of the
// file), after the demo's own.
const char* const kGrowModels =
    "WITH RECURSIVE n(x) AS (SELECT 1000 UNION ALL SELECT x + 1 FROM n WHERE x < 999 + %1) "
    "INSERT INTO s_marks (id, id_s_firms, name) SELECT x, 1, 'Model ' || (x * 7919 % 1000003) FROM n";

double Seconds(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

// The process's processor time so far, in seconds.
double ProcessorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The program's database file.
QString DatabasePath()
{
    return TDtModMain::Instance().DB1.path();
}

// The lists painted: what the window's thread does before the user sees them.
void Paint()
{
    QCoreApplication::processEvents();
}

// The cars' New editor opened, shown and painted, and `measure` run inside
// its run; the editor then cancelled.
void InTheCarsNewEditor(const std::function<void(QDialog&)>& measure)
{
    const ModalRunner previous = SetModalRunner([&measure](QDialog& editor) {
        editor.show();
        Paint();
        measure(editor);
        editor.hide();
        return int(mrCancel);
    });
    MainHooks().openAdEditor(*FrmMain, kCars, false);
    SetModalRunner(previous);
}

// The cars' New editor's Location list, opened again and again inside the
// editor's run.
void OpenLocationList(benchmark::State& state)
{
    InTheCarsNewEditor([&state](QDialog& editor) {
        auto* town = editor.findChild<QComboBox*>(QStringLiteral("CBTown"));
        if (!town) {
            state.SkipWithError("the editor has no Location list");
            return;
        }
        for (auto _ : state) {
            town->view()->reset();   // laid out anew, as after a load
            QElapsedTimer t;
            t.start();
            town->showPopup();
            Paint();
            state.SetIterationTime(Seconds(t));
            town->hidePopup();
        }
    });
}

// The cars' New editor's Model list: the make chosen (another one, then
// Demo Motors again), its models read into the list (each time: the
// dictionaries are loaded again first, as at the start, which gives up the
// models read before), and the list opened.
void OpenModelList(benchmark::State& state)
{
    InTheCarsNewEditor([&state](QDialog& editor) {
        auto* makes = editor.findChild<QComboBox*>(QStringLiteral("CBFirms"));
        auto* models = editor.findChild<QComboBox*>(QStringLiteral("CBMarks"));
        if (!makes || !models || makes->count() < 2) {
            state.SkipWithError("the editor has no Mark and Model lists");
            return;
        }
        for (auto _ : state) {
            // As after the start: the models read before are given up.
            LoadDictionaries();
            static_cast<TAdEditor&>(editor).ShowDictionaries();
            makes->setCurrentIndex(1);
            Paint();
            QElapsedTimer t;
            t.start();
            makes->setCurrentIndex(0);
            models->showPopup();
            Paint();
            state.SetIterationTime(Seconds(t));
            models->hidePopup();
        }
    });
}

// The Extended search window of the cars list with the list of the table's
// column open.
void OpenExtendedSearch(benchmark::State& state, std::string_view table)
{
    QElapsedTimer t;
    const ModalRunner previous = SetModalRunner([&state, &t, table](QDialog& window) {
        window.show();
        Paint();
        auto* search = qobject_cast<TFrmExSearch*>(&window);
        const std::string_view column = ColumnConvert(kCars, FilterColumn(table)).Column;
        QComboBox* town = search ? search->rowCombo(QString::fromLatin1(column.data(), column.size())) : nullptr;
        if (!town) {
            state.SkipWithError("the Extended search window has no row of that table");
            return int(QDialog::Rejected);
        }
        town->showPopup();
        Paint();
        state.SetIterationTime(Seconds(t));
        town->hidePopup();
        window.hide();
        return int(QDialog::Rejected);
    });
    for (auto _ : state) {
        t.start();
        emit FrmMain->Page(kCars)->FindEx->clicked();
    }
    SetModalRunner(previous);
}

// Clicks at x in the middle of the header's height.
void ClickHeader(QHeaderView* header, int x)
{
    const QPointF at(x, header->height() / 2);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &e);
    }
}

// The cars list's filter of the table's column opened by a click on its
// button in the header, its list opened by a click.
void OpenHeaderFilter(benchmark::State& state, std::string_view table)
{
    const int location = FilterColumn(table);
    QTableView* grid = FrmMain->SectionGrid(kCars);
    QHeaderView* header = grid->horizontalHeader();
    grid->scrollTo(grid->model()->index(0, location));
    Paint();
    const auto click = [header](int x) { ClickHeader(header, x); };
    for (auto _ : state) {
        const int right = header->sectionViewportPosition(location) + header->sectionSize(location);
        QElapsedTimer t;
        t.start();
        click(right - 10);
        Paint();
        QComboBox* filter = grid->findChild<QComboBox*>(QStringLiteral("PP1"));
        if (!filter) {
            state.SkipWithError("no filter opened under the column's header");
            break;
        }
        filter->showPopup();
        Paint();
        state.SetIterationTime(Seconds(t));
        filter->hidePopup();
        click(right - 10);   // its second click closes it
        Paint();
    }
}

// The cars' editor of the mode opened by its command (Edit: on the list's
// first ad, whose stored town is the town of the largest id), until it is
// shown and painted; then cancelled. The New editor looks for the
// remembered town, which the settings leave none. A first opening, not
// counted, reads the towns (and, for Edit, keeps their ids' order).
void OpenCarsEditor(benchmark::State& state, bool edit)
{
    TDtModMain::Instance().DB1.exec(QStringLiteral("UPDATE autobase SET l_s_town = (SELECT max(id) FROM s_town)"));
    QTableView* grid = FrmMain->SectionGrid(kCars);
    if (grid->model()->rowCount() == 0) {
        state.SkipWithError("the cars list has no ad");
        return;
    }
    grid->setCurrentIndex(grid->model()->index(0, 1));
    QElapsedTimer t;
    bool timed = false;
    const ModalRunner previous = SetModalRunner([&state, &t, &timed](QDialog& editor) {
        editor.show();
        Paint();
        if (timed)
            state.SetIterationTime(Seconds(t));
        editor.hide();
        return int(mrCancel);
    });
    MainHooks().openAdEditor(*FrmMain, kCars, edit);
    timed = true;
    for (auto _ : state) {
        t.start();
        MainHooks().openAdEditor(*FrmMain, kCars, edit);
    }
    SetModalRunner(previous);
}

// The floor of a list's first reading: the statement's rows stepped to the
// end through SQLite's C API on a connection of its own (opened before),
// each name copied out, and the names sorted in memory. In seconds.
double ReadFloor(const char* sql)
{
    bench::RawDatabase raw(DatabasePath());
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(raw.handle(), sql, -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(raw.handle()));
    const int nameColumn = sqlite3_column_count(st) - 1;
    std::vector<std::string> names;
    while (sqlite3_step(st) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, nameColumn)),
                           static_cast<std::size_t>(sqlite3_column_bytes(st, nameColumn)));
    sqlite3_finalize(st);
    std::sort(names.begin(), names.end());
    const double seconds = Seconds(t);
    benchmark::DoNotOptimize(names.data());
    return seconds;
}

// A first opening's row: each iteration the dictionaries are loaded again
// as at the start (the large lists left unread), the floor is measured,
// then open() opens the list and gives the seconds from the user's command
// until it is painted; the processor time is taken around it.
void FirstOpening(benchmark::State& state, const char* floorSql, const std::function<double()>& open)
{
    double floor = 0;
    double processor = 0;
    double time = 0;
    for (auto _ : state) {
        LoadDictionaries();
        floor += ReadFloor(floorSql);
        const double before = ProcessorSeconds();
        const double seconds = open();
        processor += ProcessorSeconds() - before;
        time += seconds;
        state.SetIterationTime(seconds);
    }
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["cpu_ms"] = 1000 * processor / n;
    state.counters["floor_ms"] = 1000 * floor / n;
    state.counters["ratio"] = floor > 0 ? time / floor : 0;
}

// The cars' New editor opened by its command as the first after the start,
// until it is shown and painted; then cancelled.
void FirstCarsEditor(benchmark::State& state, const char* floorSql)
{
    FirstOpening(state, floorSql, [] {
        QElapsedTimer t;
        double seconds = 0;
        const ModalRunner previous = SetModalRunner([&](QDialog& editor) {
            editor.show();
            Paint();
            seconds = Seconds(t);
            editor.hide();
            return int(mrCancel);
        });
        t.start();
        MainHooks().openAdEditor(*FrmMain, kCars, false);
        SetModalRunner(previous);
        return seconds;
    });
}

// The cars list's Mark filter opened from its button in the header as the
// first after the start (the makes of every kind unread), its list opened;
// then closed.
void FirstMakesHeaderFilter(benchmark::State& state)
{
    const int column = FilterColumn("s_firms");
    QTableView* grid = FrmMain->SectionGrid(kCars);
    QHeaderView* header = grid->horizontalHeader();
    grid->scrollTo(grid->model()->index(0, column));
    Paint();
    const int button = header->sectionViewportPosition(column) + header->sectionSize(column) - 10;
    FirstOpening(state, "SELECT name FROM s_firms", [&] {
        QElapsedTimer t;
        t.start();
        ClickHeader(header, button);
        Paint();
        double seconds = 0;
        if (QComboBox* filter = grid->findChild<QComboBox*>(QStringLiteral("PP1"))) {
            filter->showPopup();
            Paint();
            seconds = Seconds(t);
            filter->hidePopup();
        } else {
            state.SkipWithError("no filter opened under the column's header");
        }
        ClickHeader(header, button);   // its second click closes it
        Paint();
        return seconds;
    });
}

struct Opening {
    const char* name;
    std::function<void(benchmark::State&)> run;
    const char* table;   // the table whose growth the row shows
};
const Opening kOpenings[] = {
    {"BM_OpenLocationList", &OpenLocationList, "s_town"},
    {"BM_OpenExtendedSearch", [](benchmark::State& s) { OpenExtendedSearch(s, "s_town"); }, "s_town"},
    {"BM_OpenHeaderFilter", [](benchmark::State& s) { OpenHeaderFilter(s, "s_town"); }, "s_town"},
    {"BM_OpenMakesExtendedSearch", [](benchmark::State& s) { OpenExtendedSearch(s, "s_firms"); }, "s_firms"},
    {"BM_OpenMakesHeaderFilter", [](benchmark::State& s) { OpenHeaderFilter(s, "s_firms"); }, "s_firms"},
    {"BM_OpenModelList", &OpenModelList, "s_marks"},
    {"BM_OpenCarsNewEditor", [](benchmark::State& s) { OpenCarsEditor(s, false); }, "s_town"},
    {"BM_OpenCarsEditEditor", [](benchmark::State& s) { OpenCarsEditor(s, true); }, "s_town"},
    {"BM_FirstEditorTowns", [](benchmark::State& s) { FirstCarsEditor(s, "SELECT id, name FROM s_town"); }, "s_town"},
    {"BM_FirstEditorMakes",
     [](benchmark::State& s) { FirstCarsEditor(s, "SELECT id, name FROM s_firms WHERE type_of_firm LIKE '%_auto_%'"); },
     "s_firms"},
    {"BM_FirstMakesHeaderFilter", &FirstMakesHeaderFilter, "s_firms"},
    {"BM_FirstEditorModels", [](benchmark::State& s) { FirstCarsEditor(s, "SELECT id, name FROM s_marks WHERE id_s_firms = 1"); },
     "s_marks"},
};

// Keys typed one at a time into the cars' New editor's closed Location
// list (its first-letter type-ahead): a row is the time from the key until
// the list shows the item it chose, painted.
void TypeIntoLocationList(benchmark::State& state)
{
    InTheCarsNewEditor([&state](QDialog& editor) {
        auto* town = editor.findChild<QComboBox*>(QStringLiteral("CBTown"));
        if (!town) {
            state.SkipWithError("the editor has no Location list");
            return;
        }
        town->setFocus();
        const QString keys = QStringLiteral("mirnybulpi");
        qsizetype k = 0;
        for (auto _ : state) {
            const QChar key = keys.at(k++ % keys.size());
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (key.unicode() - 'a'), Qt::NoModifier, QString(key));
            QElapsedTimer t;
            t.start();
            QApplication::sendEvent(town, &press);
            Paint();
            state.SetIterationTime(Seconds(t));
        }
    });
}

// The type-ahead's rows: with the demo's towns and with the towns grown.
void RegisterTypeAhead(const char* grownTable, int rows)
{
    if (*grownTable && std::string_view(grownTable) != "s_town")
        return;
    benchmark::RegisterBenchmark(
        QStringLiteral("BM_TypeAheadLocationList/%1").arg(*grownTable ? QString::number(rows) : QStringLiteral("4"))
            .toUtf8()
            .constData(),
        &TypeIntoLocationList)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(30);
}

// The runs: the demo's own dictionaries (every row, named by the demo's
// four towns, or "demo" for its makes), then one table grown at a time.
struct Grown {
    const char* table;   // "" for none
    int rows;
};

// A program folder of its own with the demo database, the table grown by
// `rows` (the demo's own rows stay); returns the table's growth in the file.
qint64 MakeProgramFolder(const QString& folder, const Grown& grown)
{
    const QString program = QStringLiteral(KT_PROGRAM_DIR) + QLatin1Char('/');
    QDir root(folder);
    root.mkpath(QStringLiteral("Skins/first"));
    root.mkpath(QStringLiteral("Plug-ins"));
    QFile::copy(program + QStringLiteral("Skins/first/skin.ini"), root.filePath(QStringLiteral("Skins/first/skin.ini")));
    const QString db = root.filePath(QStringLiteral("towns.kdb"));
    if (!QFile::copy(QStringLiteral(KT_DEMO_DB), db))
        throw std::runtime_error("cannot copy the demo database");
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    const qint64 before = QFileInfo(db).size();
    if (*grown.table) {
        bench::RawDatabase raw(db);
        const std::string_view table(grown.table);
        raw.exec(QString::fromLatin1(table == "s_town" ? kGrowTowns : table == "s_firms" ? kGrowMakes : kGrowModels)
                     .arg(grown.rows));
    }
    QFile ini(root.filePath(QStringLiteral("KtOffline.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the settings file");
    ini.write(QStringLiteral("[COMMON]\nDB_PATH=%1\n\n[Path]\nSkin=Skins\\first\\skin.ini\n").arg(db).toUtf8());
    return QFileInfo(db).size() - before;
}

// Runs the program on the demo database with a table grown and the
// benchmarks of that table's lists (all of them on the demo's own) on its
// main window once its start is done.
int RunGrown(const Grown& grown)
{
    QTemporaryDir folder;
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const qint64 bytes = MakeProgramFolder(folder.path(), grown);
    SetProgramFolder(folder.path() + QLatin1Char('/'));
    for (const Opening& o : kOpenings)
        if (!*grown.table || std::string_view(o.table) == grown.table)
            benchmark::RegisterBenchmark(
                QStringLiteral("%1/%2")
                    .arg(QLatin1String(o.name),
                         *grown.table ? QString::number(grown.rows)
                                      : QLatin1String(std::string_view(o.table) == "s_town" ? "4" : "demo"))
                    .toUtf8()
                    .constData(),
                o.run)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    RegisterTypeAhead(grown.table, grown.rows);
    bool done = false;
    SetModalRunner([](QDialog&) { return int(mrNo); });
    const MessageHandler previous = SetMessageHandler([](const MessageRecord&) { return int(mrNo); });
    const int rc = RunProgramBlockThen([&done] {
        done = true;
        // One reporter for both runs: Google Benchmark's own lasts one.
        static benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        FrmMain->close();
    });
    SetMessageHandler(previous);
    SetModalRunner({});
    qApp->setStyleSheet(QString());
    benchmark::ClearRegisteredBenchmarks();
    if (*grown.table)
        std::printf("%s grown by %d rows, %.1f MB of the file\n\n", grown.table, grown.rows,
                    static_cast<double>(bytes) / (1024.0 * 1024.0));
    if (!done)
        throw std::runtime_error("the program ended before its main window was ready");
    return rc;
}

// The program's start on the demo database, on it with s_marks grown by
// 1.6 million models of its first make (the make every editor with a make
// list chooses first), and with s_firms grown by 1.6 million makes of
// every kind: from the program block's start until the main window's start
// is done and it takes input, and its `cpu_ms` counter the process's
// processor time of a start. Each iteration is a start of its own on the
// one folder of its size. --table=s_town --rows=6900000 starts on 6.9
// million towns.
void RunStarts(const std::vector<Grown>& sizes)
{
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    for (const Grown& grown : sizes) {
        folders.push_back(std::make_unique<QTemporaryDir>());
        const QString folder = folders.back()->path();
        const qint64 bytes = MakeProgramFolder(folder, grown);
        if (*grown.table)
            std::printf("%s grown by %d rows, %.1f MB of the file\n", grown.table, grown.rows,
                        static_cast<double>(bytes) / (1024.0 * 1024.0));
        benchmark::RegisterBenchmark(
            QStringLiteral("BM_StartUntilReady/%1")
                .arg(*grown.table ? QStringLiteral("%1_%2").arg(QLatin1String(grown.table)).arg(grown.rows)
                                  : QStringLiteral("demo"))
                .toUtf8()
                .constData(),
            [folder](benchmark::State& state) {
                QTemporaryDir runtime;
                qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
                SetProgramFolder(folder + QLatin1Char('/'));
                double processor = 0;
                for (auto _ : state) {
                    bool ready = false;
                    QElapsedTimer t;
                    t.start();
                    const double processorBefore = ProcessorSeconds();
                    const int rc = RunProgramBlockThen([&] {
                        state.SetIterationTime(Seconds(t));
                        processor += ProcessorSeconds() - processorBefore;
                        ready = true;
                        FrmMain->close();
                    });
                    qApp->setStyleSheet(QString());
                    if (rc != 0 || !ready) {
                        state.SkipWithError("the program's start failed");
                        break;
                    }
                }
                // The process's processor time of a start, every thread's.
                state.counters["cpu_ms"] =
                    benchmark::Counter(processor * 1000.0 / static_cast<double>(std::max<benchmark::IterationCount>(
                                                                  state.iterations(), 1)));
            })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    SetModalRunner([](QDialog&) { return int(mrNo); });
    const MessageHandler previous = SetMessageHandler([](const MessageRecord&) { return int(mrNo); });
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    SetMessageHandler(previous);
    SetModalRunner({});
    benchmark::ClearRegisteredBenchmarks();
}

void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (!text.startsWith(QLatin1String("This plugin does not support")))
        std::fprintf(stderr, "%s%s\n", type == QtWarningMsg ? "warning: " : "", qPrintable(text));
}

} // namespace

int main(int argc, char** argv)
{
    SqliteMemoryGate::Install();   // as the program does first
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(&QuietMessages);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // --rows=N grows the tables by N rows; --table=NAME grows that one alone
    // (s_town, s_firms or s_marks), and runs no row of the demo's.
    static std::string table;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--rows=", 0) == 0)
            g_manyRows = std::stoi(arg.substr(7));
        else if (arg.rfind("--table=", 0) == 0)
            table = arg.substr(8);
    }
    try {
        std::vector<Grown> runs{{"", 0}, {"s_town", g_manyRows}, {"s_firms", g_manyRows}, {"s_marks", g_manyRows}};
        std::vector<Grown> starts{{"", 0}, {"s_marks", g_manyRows}, {"s_firms", g_manyRows}};
        if (!table.empty()) {
            runs = {{table.c_str(), g_manyRows}};
            starts = runs;
        }
        for (const Grown& grown : runs)
            if (RunGrown(grown) != 0)
                throw std::runtime_error("the program's run failed");
        RunStarts(starts);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_choicelists: %s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
