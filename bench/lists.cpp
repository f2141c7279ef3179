// Loading and showing a list of 100,000 ads, against its floor: the same
// list query stepped through the C API with every column read as text; and
// the full reload of the fourteen lists (the section on screen first, the
// others in the background): the time until the section on screen shows and
// until all fourteen are loaded, against the floors of the single lists.
//
// The database is made from the build's demo database by the generator
// below: its user (whose program ID the ads carry) and dictionaries, grown
// to realistic sizes with invented names (every make of every kind, each
// model under a make), and 100,000 ads in every section with real-looking
// texts and dictionary references (plus a few ads marked for deletion or of
// another program ID, which the lists leave out). The summary lines give
// the ratios and the memory the rows take.
//
//   bench_lists                          the benchmark
//   bench_lists --make-db FILE [ADS]     writes a database with ADS ads in
//                                        every section (default 40) that the
//                                        program opens and works in as the
//                                        demo's user
//
// Peak memory is the process's maximum resident size after the run.

#include "bench/RawDatabase.h"
#include "core/db/DataModule.h"
#include "core/login/Login.h"
#include "mainwin/FormMain.h"
#include "mainwin/lists/ListEngine.h"
#include "mainwin/lists/SectionListModel.h"
#include "platform/ProgramPaths.h"
#include "sections/SectionRegistry.h"
#include "sections/SqlTexts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <stdexcept>

using namespace kt;

namespace {

constexpr int kBenchAds = 100000;
// Every generated make is of every kind, so that each section's make list has them all.
const QString kMakeTypes = QStringLiteral("_auto_power_moto_water_");

// --- Generator -----------------------------------------------------------------------

using Raw = kt::bench::RawDatabase;

class Texts {
public:
    explicit Texts(unsigned seed) : m_rng(seed) {}

    int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N]) { return items[number(0, int(N) - 1)]; }

    // An invented word of two to four syllables, capitalised.
    QString word(int minSyllables = 2, int maxSyllables = 3)
    {
        static const char* syllables[] = {"ka", "ro", "vel", "dan", "mi", "sor", "ta", "lin", "gra", "vo", "ne",
                                          "bar", "zu", "ket", "ri", "mon", "sa", "tel", "ora", "vik"};
        QString w;
        const int n = number(minSyllables, maxSyllables);
        for (int i = 0; i < n; ++i)
            w += QLatin1String(pick(syllables));
        w[0] = w[0].toUpper();
        return w;
    }
    QString sentence()
    {
        static const char* words[] = {"condition", "excellent", "no", "rust", "new", "tyres", "serviced", "garage",
                                      "kept", "one", "owner", "full", "history", "documents", "in", "order",
                                      "winter", "summer", "set", "included", "price", "negotiable", "exchange",
                                      "possible", "engine", "runs", "smoothly", "body", "paint", "original"};
        QString s;
        const int n = number(5, 12);
        for (int i = 0; i < n; ++i) {
            if (i)
                s += u' ';
            s += QLatin1String(pick(words));
        }
        s[0] = s[0].toUpper();
        return s + u'.';
    }
    QString note()
    {
        QString s;
        const int n = number(1, 4);
        for (int i = 0; i < n; ++i)
            s += (i ? QStringLiteral(" ") : QString()) + sentence();
        return s;
    }
    QString phone() { return QStringLiteral("+7 9%1 %2-%3-%4").arg(number(10, 99)).arg(number(100, 999)).arg(number(10, 99)).arg(number(10, 99)); }
    QString hash()
    {
        QString h;
        for (int i = 0; i < 32; ++i)
            h += QLatin1Char("0123456789ABCDEF"[number(0, 15)]);
        return h;
    }
    // A text as the site sends texts outside its code page: decimal references.
    static QString charRefs(const QString& text)
    {
        QString out;
        for (QChar c : text)
            out += QStringLiteral("&#%1;").arg(c.unicode());
        return out;
    }

private:
    std::mt19937 m_rng;
};

// The dictionaries a section's list query joins: ad column -> dictionary table.
std::map<QString, QString> DictionaryColumns(int section)
{
    std::map<QString, QString> out;
    static const QRegularExpression join(
        QStringLiteral(R"(LEFT\s+JOIN\s+(\w+)\s+(\w+)\s+ON\s+(\w+)\.(\w+)\s*=\s*(\w+)\.(\w+))"),
        QRegularExpression::CaseInsensitiveOption);
    auto it = join.globalMatch(SqlText(section, kListQuery));
    while (it.hasNext()) {
        const auto m = it.next();
        const QString table = m.captured(1);
        const QString alias = m.captured(2);
        if (m.captured(3) == QLatin1String("bs") && m.captured(5) == alias)
            out[m.captured(4).toLower()] = table;
        else if (m.captured(5) == QLatin1String("bs") && m.captured(3) == alias)
            out[m.captured(6).toLower()] = table;
    }
    return out;
}

// The dictionaries that grow to realistic sizes (the others are the fixed
// lists of the demo database, which the editors show as they are).
int DictionarySize(const QString& table)
{
    const QString t = table.toLower();
    if (t == QLatin1String("s_marks"))
        return 1500;
    if (t == QLatin1String("s_firms"))
        return 150;
    if (t == QLatin1String("s_town"))
        return 400;
    if (t == QLatin1String("s_color") || t == QLatin1String("s_typeauto"))
        return 25;
    return 0;
}

// The ids the ads choose from, per dictionary (lower-case name).
std::map<QString, std::vector<int>> g_dictionaryIds;

const std::vector<int>& DictionaryIds(Raw& db, const QString& table)
{
    std::vector<int>& ids = g_dictionaryIds[table.toLower()];
    if (!ids.empty())
        return ids;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.handle(), QStringLiteral("select id from %1 order by id").arg(table).toUtf8().constData(),
                           -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    return ids;
}

// The make of a generated model: the models go round the makes.
int MakeOfModel(int model)
{
    return (model - 1) % DictionarySize(QStringLiteral("s_firms")) + 1;
}

// A model of the make that is not one of the first few (the base database's
// own models keep their makes).
int ModelOfMake(Texts& texts, int make)
{
    const int makes = DictionarySize(QStringLiteral("s_firms"));
    return make + makes * texts.number(1, DictionarySize(QStringLiteral("s_marks")) / makes - 1);
}

// Fills a dictionary up to its size; the rows it has keep their names.
void FillDictionary(Raw& db, Texts& texts, const QString& table)
{
    const auto columns = db.columns(table);
    bool hasRu = false;
    for (const auto& c : columns)
        hasRu = hasRu || c.first == QLatin1String("name_ru");
    const int n = DictionarySize(table);
    sqlite3_stmt* st = nullptr;
    const QString lower = table.toLower();
    QString extra;
    if (lower == QLatin1String("s_firms"))
        extra = QStringLiteral("type_of_firm");
    else if (lower == QLatin1String("s_marks"))
        extra = QStringLiteral("id_s_firms");
    const QString names = QStringLiteral("id, name") + (hasRu ? QStringLiteral(", name_ru") : QString())
                          + (extra.isEmpty() ? QString() : QStringLiteral(", ") + extra);
    const QString marks = QStringLiteral("?, ?") + (hasRu ? QStringLiteral(", ?") : QString())
                          + (extra.isEmpty() ? QString() : QStringLiteral(", ?"));
    const QString sql = QStringLiteral("insert or ignore into %1 (%2) values (%3)").arg(table, names, marks);
    if (sqlite3_prepare_v2(db.handle(), sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.handle()));
    for (int id = 1; id <= n; ++id) {
        QString name = texts.word(2, 4);
        if (table.toLower() == QLatin1String("s_town") && id % 50 == 0)
            name = Texts::charRefs(QString::fromUtf8("Городок ") + QString::number(id));
        const QByteArray utf8 = name.toUtf8();
        sqlite3_bind_int(st, 1, id);
        sqlite3_bind_text(st, 2, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        if (hasRu)
            sqlite3_bind_text(st, 3, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        const int extraAt = hasRu ? 4 : 3;
        if (lower == QLatin1String("s_firms")) {
            const QByteArray types = kMakeTypes.toUtf8();
            sqlite3_bind_text(st, extraAt, types.constData(), int(types.size()), SQLITE_TRANSIENT);
        } else if (lower == QLatin1String("s_marks")) {
            sqlite3_bind_int(st, extraAt, MakeOfModel(id));
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

// Adds `count` ads to a section: most of them the program ID's, live, in
// every upload state; about one in a hundred marked for deletion and one in
// a hundred of another program ID.
void AddAds(Raw& db, Texts& texts, int section, int count, const QString& programId)
{
    const QString table = ToQString(BaseTables[section]);
    const auto dictionaries = DictionaryColumns(section);
    const auto columns = db.columns(table);
    QStringList names;
    QStringList marks;
    for (const auto& c : columns)
        if (c.first != QLatin1String("id")) {
            names << QStringLiteral("\"%1\"").arg(c.first);
            marks << QStringLiteral("?");
        }
    sqlite3_stmt* st = nullptr;
    const QString sql = QStringLiteral("insert into %1 (%2) values (%3)").arg(table, names.join(','), marks.join(','));
    if (sqlite3_prepare_v2(db.handle(), sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.handle()));
    static const char* params[] = {"add", "update", "update_photo", "update_p"};
    static const char* sizes[] = {"175/70/13 ", "185/65/14 ", "195/65/15 ", "205/55/16 ", "215/60/16 LT ", "225/45/17 "};
    for (int i = 0; i < count; ++i) {
        const QString localValue = texts.chance(0.4) ? QStringLiteral("0") : (texts.chance(0.15) ? QStringLiteral("1") : QStringLiteral("2"));
        // A generated make (one of every kind: the base database's own are of
        // one kind each), and a model of it.
        const int make = texts.number(10, DictionarySize(QStringLiteral("s_firms")));
        int k = 1;
        for (const auto& [name, type] : columns) {
            if (name == QLatin1String("id"))
                continue;
            QVariant v;
            const QString n = name.toLower();
            if (auto d = dictionaries.find(n); d != dictionaries.end() && d->second.toLower() == QLatin1String("s_firms"))
                v = make;
            else if (d != dictionaries.end() && d->second.toLower() == QLatin1String("s_marks"))
                v = ModelOfMake(texts, make);
            else if (d != dictionaries.end()) {
                const std::vector<int>& ids = DictionaryIds(db, d->second);
                v = ids.empty() ? 0 : ids[static_cast<std::size_t>(texts.number(0, int(ids.size()) - 1))];
            }
            else if (n == QLatin1String("id_user"))
                v = texts.chance(0.01) ? QStringLiteral("0B0B0B0B1a2_EN") : programId;
            else if (n == QLatin1String("local_param"))
                v = texts.chance(0.01) ? QStringLiteral("del") : QLatin1String(texts.pick(params));
            else if (n == QLatin1String("local_value"))
                v = localValue;
            else if (n == QLatin1String("id_trv"))
                v = localValue == QLatin1String("2") ? QString::number(texts.number(1000000, 9999999)) : QString();
            else if (n == QLatin1String("saled"))
                v = texts.chance(0.15) ? 1 : 0;
            else if (n == QLatin1String("photo"))
                v = texts.chance(0.7) ? QStringLiteral("%1_%2.jpg;%1_%3.jpg").arg(ToQString(PhotoPrefixes[section]))
                                            .arg(texts.number(1, 999999), 6, 10, QChar(u'0'))
                                            .arg(texts.number(1, 999999), 6, 10, QChar(u'0'))
                                      : QString();
            else if (n == QLatin1String("pricein") || n == QLatin1String("price") || n == QLatin1String("priceout"))
                v = texts.chance(0.05) ? 0.0 : double(texts.number(50, 50000)) * 100;
            else if (n == QLatin1String("id_s_typetyre"))
                v = section >= Tyre && section <= TyreWheel ? section - Tyre + 1 : 1;
            else if (n == QLatin1String("tr_size") || n == QLatin1String("wh_size"))
                v = QLatin1String(texts.pick(sizes));
            else if (n == QLatin1String("note"))
                v = texts.note();
            else if (n == QLatin1String("contact"))
                v = texts.phone();
            else if (n == QLatin1String("maincontact"))
                v = texts.word() + QStringLiteral(" ") + texts.word();
            else if (n == QLatin1String("contact_email"))
                v = texts.word().toLower() + QStringLiteral("@mail.example");
            else if (n == QLatin1String("model") || n == QLatin1String("mark") || n.startsWith(QLatin1String("tr_m"))
                     || n.startsWith(QLatin1String("wh_m")) || n == QLatin1String("name") || n == QLatin1String("body"))
                v = texts.chance(0.01) ? Texts::charRefs(QString::fromUtf8("Модель ") + texts.word())
                                       : texts.word() + QStringLiteral(" ") + QString::number(texts.number(1, 900));
            else if (n == QLatin1String("origcode"))
                v = QStringLiteral("K%1").arg(texts.number(10000, 99999));
            else if (n == QLatin1String("ayear") || n == QLatin1String("tr_year"))
                v = texts.number(1985, 2024);
            else if (n == QLatin1String("volume"))
                v = texts.number(6, 60) * 100;
            else if (n == QLatin1String("run"))
                v = texts.number(0, 400) * 1000;
            else if (n == QLatin1String("datein"))
                v = QStringLiteral("%1,%2").arg(texts.number(43000, 45600)).arg(texts.number(0, 99));
            else if (n == QLatin1String("hash"))
                v = texts.hash();
            else if (n == QLatin1String("compl"))
                v = texts.chance(0.5) ? QStringLiteral("4") : QStringLiteral(" - ");
            else if (n == QLatin1String("use_"))
                v = texts.chance(0.5) ? 1 : 0;
            else if (n == QLatin1String("video_url"))
                v = QString();
            else if (type.contains(QLatin1String("int")))
                v = texts.number(0, 3);
            else if (type.contains(QLatin1String("real")))
                v = 0.0;
            else
                v = QString();

            if (v.typeId() == QMetaType::Int)
                sqlite3_bind_int(st, k, v.toInt());
            else if (v.typeId() == QMetaType::Double)
                sqlite3_bind_double(st, k, v.toDouble());
            else {
                const QByteArray utf8 = v.toString().toUtf8();
                sqlite3_bind_text(st, k, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            }
            ++k;
        }
        if (sqlite3_step(st) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db.handle()));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

// The demo's user: its disk and user idents, whose joined text is the
// program ID of the ads.
struct DemoUser {
    QString disk;
    QString user;
};

// A copy of the demo database without its ads, its user and dictionaries
// kept and grown, and `ads` ads of that user in each of `sections`.
DemoUser MakeDatabase(const QString& path, const std::vector<int>& sections, int ads)
{
    QFile::remove(path);
    if (!QFile::copy(QStringLiteral(KT_DEMO_DB), path))
        throw std::runtime_error("cannot copy the demo database to " + path.toStdString());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    DemoUser user;
    {
        sqlite3* h = nullptr;
        if (sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(h, "select disk_ident, user_ident from users order by id limit 1", -1, &st,
                                   nullptr) == SQLITE_OK
                && sqlite3_step(st) == SQLITE_ROW) {
                user.disk = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                user.user = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(h);
    }
    if (user.disk.isEmpty())
        throw std::runtime_error("the demo database has no user");
    Raw db(path);
    Texts texts(20240607);
    db.exec(QStringLiteral("begin"));
    std::map<QString, bool> cleared;
    for (int s = 0; s < kSectionCount; ++s) {
        const QString table = ToQString(BaseTables[s]);
        if (cleared[table])
            continue;
        cleared[table] = true;
        db.exec(QStringLiteral("delete from %1").arg(table));
        db.exec(QStringLiteral("delete from %1_res").arg(table));
    }
    std::map<QString, bool> filled;
    for (const QString& table : {QStringLiteral("s_firms"), QStringLiteral("s_marks")}) {
        FillDictionary(db, texts, table);
        filled[table] = true;
    }
    for (int s : sections)
        for (const auto& [column, table] : DictionaryColumns(s))
            if (!filled[table.toLower()]) {
                FillDictionary(db, texts, table);
                filled[table.toLower()] = true;
            }
    g_dictionaryIds.clear();
    for (int s : sections)
        AddAds(db, texts, s, ads, user.disk + user.user);
    db.exec(QStringLiteral("commit"));
    return user;
}

// --- The measured program -------------------------------------------------------------

struct Fixture {
    QTemporaryDir dir;
    QString dbPath;
    std::unique_ptr<TFrmMain> window;

    Fixture()
    {
        const QString program = QStringLiteral(KT_PROGRAM_DIR) + QLatin1Char('/');
        QDir().mkpath(dir.filePath(QStringLiteral("Skins/first")));
        QFile::copy(program + QStringLiteral("Skins/first/skin.ini"), dir.filePath(QStringLiteral("Skins/first/skin.ini")));
        dbPath = dir.filePath(QStringLiteral("lists.kdb"));
        QFile ini(dir.filePath(QStringLiteral("KtOffline.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write("[COMMON]\nDB_PATH=lists.kdb\n[Path]\nSkin=Skins\\first\\skin.ini\n");
        ini.close();
        SetProgramFolder(dir.path());
        std::vector<int> all;
        for (int s = 0; s < kSectionCount; ++s)
            all.push_back(s);
        const DemoUser user = MakeDatabase(dbPath, all, kBenchAds);
        TDtModMain::Instance().DB1.open(dbPath);
        LoggedDiskIdent = user.disk;
        LoggedUserIdent = user.user;

        window = std::make_unique<TFrmMain>();
        FrmMain = window.get();
        window->resize(1000, 700);
        window->show();
        QCoreApplication::processEvents();
        ListsLoaded = true;
    }
    ~Fixture()
    {
        window.reset();
        TDtModMain::Instance().DB1.close();
        SetProgramFolder(QString());
    }
};

Fixture* g_fixture = nullptr;
double g_floorMs = 0;
double g_loadMs = 0;
std::size_t g_rowsBytes = 0;
int g_rows = 0;

double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The floor of a list: its query stepped through the C API, every column
// read as text; milliseconds.
double QueryFloorMs(sqlite3* db, const ListQuery& q, int* rowsOut = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = q.sql.toUtf8();
    sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
    BindParams(db, st, q.params);
    std::size_t bytes = 0;
    int rows = 0;
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            bytes += std::size_t(sqlite3_column_bytes(st, c));
        }
        ++rows;
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(bytes);
    if (rowsOut)
        *rowsOut = rows;
    return Ms(std::chrono::steady_clock::now() - start);
}

// The floor of the car list.
void BM_QueryFloor(benchmark::State& state)
{
    const ListQuery q = ComposeListQuery(Auto, g_fixture->window->States[Auto], GetProgramId());
    sqlite3* db = TDtModMain::Instance().DB1.handle();
    double total = 0;
    for (auto _ : state) {
        int rows = 0;
        total += QueryFloorMs(db, q, &rows);
        state.counters["rows"] = rows;
    }
    g_floorMs = total / double(state.iterations());
}

// The floor of every list, one after the other: the best of three runs each.
std::array<double, kSectionCount> g_sectionFloorMs{};

void BM_SectionFloors(benchmark::State& state)
{
    sqlite3* db = TDtModMain::Instance().DB1.handle();
    for (auto _ : state) {
        for (int s = 0; s < kSectionCount; ++s) {
            const ListQuery q = ComposeListQuery(s, g_fixture->window->States[s], GetProgramId());
            double best = 0;
            for (int run = 0; run < 3; ++run) {
                const double ms = QueryFloorMs(db, q);
                best = run == 0 ? ms : std::min(best, ms);
            }
            g_sectionFloorMs[static_cast<std::size_t>(s)] = best;
        }
    }
    state.counters["slowest_ms"] = *std::max_element(g_sectionFloorMs.begin(), g_sectionFloorMs.end());
}

// The full reload as the program starts it, the cars on screen: until the
// cars show, and until all fourteen lists are loaded and shown.
double g_reloadCurrentMs = 0;
double g_reloadAllMs = 0;
double g_rowsMbPer100k = 0;

void BM_ReloadAllSections(benchmark::State& state)
{
    TFrmMain& w = *g_fixture->window;
    CurrentSection = Auto;
    QTableView* grid = w.SectionGrid(Auto);
    double current = 0;
    double all = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!w.Lists->ReloadSections(QStringLiteral("1")))
            state.SkipWithError(w.Lists->lastError().toStdString().c_str());
        grid->viewport()->repaint();
        current += Ms(std::chrono::steady_clock::now() - start);
        if (!w.Lists->WaitForLists())
            state.SkipWithError(w.Lists->lastError().toStdString().c_str());
        all += Ms(std::chrono::steady_clock::now() - start);
    }
    g_reloadCurrentMs = current / double(state.iterations());
    g_reloadAllMs = all / double(state.iterations());
    std::size_t bytes = 0;
    long long rows = 0;
    for (int s = 0; s < kSectionCount; ++s) {
        bytes += w.States[s].rows.memoryUsage();
        rows += w.States[s].rows.count();
    }
    g_rowsMbPer100k = rows > 0 ? double(bytes) / (1024.0 * 1024.0) * 100000.0 / double(rows) : 0;
    state.counters["listed"] = double(rows);
    state.counters["MB_per_100k"] = g_rowsMbPer100k;
}

// Loading the section and showing it: query, rows, model, current row, the
// view refresh and the painting of the visible cells.
void BM_LoadAndShowSection(benchmark::State& state)
{
    TFrmMain& w = *g_fixture->window;
    QTableView* grid = w.SectionGrid(Auto);
    // The user at the list's end: a reload looks through every row for
    // the current ad before it shows it current again.
    if (!w.Lists->LoadSection(Auto))
        state.SkipWithError(w.Lists->lastError().toStdString().c_str());
    w.Lists->setCurrentRow(Auto, w.States[Auto].rows.count() - 1);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!w.Lists->LoadSection(Auto))
            state.SkipWithError(w.Lists->lastError().toStdString().c_str());
        grid->viewport()->repaint();
        total += Ms(std::chrono::steady_clock::now() - start);
    }
    g_loadMs = total / double(state.iterations());
    g_rows = w.States[Auto].rows.count();
    g_rowsBytes = w.States[Auto].rows.memoryUsage();
    state.counters["rows"] = g_rows;
    state.counters["rows_MB"] = double(g_rowsBytes) / (1024.0 * 1024.0);
}

// Scrolling through the list: a page of rows made and painted.
void BM_ScrollPage(benchmark::State& state)
{
    QTableView* grid = g_fixture->window->SectionGrid(Auto);
    int value = 0;
    for (auto _ : state) {
        value = (value + 997) % std::max(1, grid->verticalScrollBar()->maximum());
        grid->verticalScrollBar()->setValue(value);
        grid->viewport()->repaint();
    }
}

} // namespace

BENCHMARK(BM_QueryFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadAndShowSection)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ScrollPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectionFloors)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReloadAllSections)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        if (argc >= 3 && QByteArray(argv[1]) == "--make-db") {
            const int ads = argc >= 4 ? std::atoi(argv[3]) : 40;
            std::vector<int> all;
            for (int s = 0; s < kSectionCount; ++s)
                all.push_back(s);
            const DemoUser user = MakeDatabase(QString::fromLocal8Bit(argv[2]), all, ads);
            std::printf("%s: %d ads in each section, the demo's user (program ID %s)\n", argv[2], ads,
                        qPrintable(user.disk + user.user));
            return 0;
        }
        Fixture fixture;
        g_fixture = &fixture;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("\nLoad and show %d ads: %.1f ms; floor (query stepped, every column as text): %.1f ms; "
                    "ratio %.2f (goal <= 1.5)\nRows held: %.1f MB; peak resident memory of the run: %.1f MB\n",
                    g_rows, g_loadMs, g_floorMs, g_floorMs > 0 ? g_loadMs / g_floorMs : 0.0,
                    double(g_rowsBytes) / (1024.0 * 1024.0), double(usage.ru_maxrss) / 1024.0);
        const double slowest = *std::max_element(g_sectionFloorMs.begin(), g_sectionFloorMs.end());
        const double carsFloor = g_sectionFloorMs[Auto];
        std::printf("Full reload, cars on screen: cars shown after %.1f ms (their floor %.1f ms, ratio %.2f, goal <= 1.5); "
                    "all fourteen after %.1f ms (slowest single floor %.1f ms, ratio %.2f, goal <= 2.0)\n"
                    "Rows held per 100,000 listed ads: %.1f MB\n",
                    g_reloadCurrentMs, carsFloor, carsFloor > 0 ? g_reloadCurrentMs / carsFloor : 0.0, g_reloadAllMs,
                    slowest, slowest > 0 ? g_reloadAllMs / slowest : 0.0, g_rowsMbPer100k);
        g_fixture = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_lists: %s\n", e.what());
        return 1;
    }
    return 0;
}
