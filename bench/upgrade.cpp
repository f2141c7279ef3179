// The structure upgrade of a first-shipped database that holds 100,000 ads
// in every table the upgrade rebuilds, against its floor: the same end
// state reached by plain SQL statements run straight through the C API
// (create the new tables; per changed table create the new definition,
// copy the rows, drop the old table, rename, make its indexes again; one
// transaction), with nothing read, compared or checked.
//
// The database is the build's first-shipped database. While that still
// lacks the older ad tables, they are made as the first release had them:
// the columns of their history twins without the history's own columns and
// without the columns the upgrade adds.

#include "bench/RawDatabase.h"
#include "core/db/Database.h"
#include "plugins/restructor/upgrade/Changer.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdexcept>

using namespace kt;
using namespace kt::restructure;

namespace {

constexpr int kRowsPerTable = 100000;

using Raw = kt::bench::RawDatabase;

std::vector<TTableInfo> TargetTables()
{
    Database none;
    TChanger changer(FillStructures(), none);
    TDatabaseStructure current;
    changer.CurrentStructure(current);
    changer.Parse();
    return changer.Tables();
}

QStringList LiveTables(Raw& db)
{
    QStringList out;
    for (const QStringList& r : db.rows("select name from sqlite_master where type = 'table'"))
        out << r[0];
    return out;
}

// Older ad and stock tables as the first release had them, made from their
// history twins, for a first-shipped database that does not hold them.
void AddFirstReleaseTables(Raw& db)
{
    const std::vector<TTableInfo> target = TargetTables();
    const QStringList live = LiveTables(db);
    for (const TTableInfo& t : target) {
        const auto twin = std::find_if(target.begin(), target.end(),
                                       [&](const TTableInfo& o) { return o.Name == t.Name + "_res"; });
        // Only tables the target lists in part (no key of their own) came with the first release.
        const bool partial = TChanger::FindColumn("id", t) < 0;
        if (twin == target.end() || !partial || live.contains(t.Name, Qt::CaseInsensitive))
            continue;
        QSet<QString> added;
        for (const TTableStruct& c : t.Columns)
            if (c.NewName.isEmpty())
                added.insert(c.Name.toLower());
        QStringList lines{"id integer primary key"};
        for (const TTableStruct& c : twin->Columns) {
            const QString n = c.Name.toLower();
            if (n == "id" || n == "par_id" || n == "pr" || n == "dateres" || n == "user_act" || added.contains(n))
                continue;
            lines << QuoteName(c.Name) + " " + c.Type + (c.NotNull ? " not null default " + QuoteName(c.Default) : "");
        }
        db.exec("create table " + QuoteName(t.Name) + " (" + lines.join(", ") + ")");
    }
}

// kRowsPerTable rows in every table that the upgrade will rebuild.
void Fill(Raw& db)
{
    const QStringList live = LiveTables(db);
    db.exec("begin");
    for (const TTableInfo& t : TargetTables()) {
        if (!live.contains(t.Name, Qt::CaseInsensitive))
            continue;
        const auto columns = db.rows(QStringLiteral("select name, type, pk from pragma_table_info('%1')").arg(t.Name));
        QStringList names, marks;
        for (const QStringList& c : columns)
            if (c[2] == "0") {
                names << QuoteName(c[0]);
                marks << "?";
            }
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = QStringLiteral("insert into %1 (%2) values (%3)")
                                   .arg(QuoteName(t.Name), names.join(","), marks.join(","))
                                   .toUtf8();
        sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &st, nullptr);
        for (int i = 0; i < kRowsPerTable; ++i) {
            int p = 1;
            for (const QStringList& c : columns) {
                if (c[2] != "0")
                    continue;
                const QString type = c[1].toLower();
                if (type.contains("int"))
                    sqlite3_bind_int(st, p++, i % 1000);
                else if (type.contains("real") || type.contains("float"))
                    sqlite3_bind_double(st, p++, i * 1.25);
                else {
                    const QByteArray text = QStringLiteral("ad \"%1\" it's %2,5").arg(c[0]).arg(i).toUtf8();
                    sqlite3_bind_text(st, p++, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
                }
            }
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
    db.exec("commit");
}

struct Setup {
    QTemporaryDir dir;
    QString templatePath;
    QString workPath;
    QStringList floorStatements;
    int rebuiltTables = 0;
};

Setup& TheSetup()
{
    static Setup* setup = [] {
        auto* s = new Setup;
        s->templatePath = s->dir.filePath("first_shipped.kdb");
        s->workPath = s->dir.filePath("work.kdb");
        QFile::copy(QStringLiteral(KT_FIRST_SHIPPED_DB), s->templatePath);
        QFile::setPermissions(s->templatePath, QFile::ReadOwner | QFile::WriteOwner);
        {
            Raw db(s->templatePath);
            AddFirstReleaseTables(db);
            Fill(db);
        }
        // The target state, once, to write the floor's statements from.
        const QString reference = s->dir.filePath("reference.kdb");
        QFile::copy(s->templatePath, reference);
        QStringList created, rebuilt;
        {
            Database db;
            db.open(reference);
            TChanger changer(FillStructures(), db);
            changer.Execute();
            created = changer.CreatedTables();
            rebuilt = changer.RebuiltTables();
        }
        s->rebuiltTables = static_cast<int>(rebuilt.size());
        Raw before(s->templatePath);
        Raw after(reference);
        auto sqlOf = [&](const QString& table) {
            return after.rows(
                QStringLiteral("select sql from sqlite_master where type = 'table' and name = '%1'").arg(table))[0][0];
        };
        QStringList& out = s->floorStatements;
        out << "begin immediate";
        for (const QString& t : created)
            out << sqlOf(t);
        out << "pragma legacy_alter_table = on";
        for (const QString& t : rebuilt) {
            const QString sql = sqlOf(t);
            out << "create table floor_copy " + sql.mid(sql.indexOf('('));
            QStringList from, to;
            const auto columns = before.rows(QStringLiteral("select name from pragma_table_info('%1')").arg(t));
            for (const QStringList& c : columns) {
                from << QuoteName(c[0]);
                to << QuoteName(c[0] == "use_of_tyre" ? QStringLiteral("use_") : c[0]);
            }
            out << QStringLiteral("insert into floor_copy (%1) select %2 from %3")
                       .arg(to.join(","), from.join(","), QuoteName(t));
            out << "drop table " + QuoteName(t);
            out << "alter table floor_copy rename to " + QuoteName(t);
            const auto dependents =
                after.rows(QStringLiteral("select sql from sqlite_master where type in ('index', 'trigger') "
                                          "and tbl_name = '%1' and sql is not null")
                               .arg(t));
            for (const QStringList& i : dependents)
                out << i[0];
        }
        out << "pragma legacy_alter_table = off" << "commit";
        return s;
    }();
    return *setup;
}

void FreshCopy(benchmark::State& state, const Setup& s)
{
    state.PauseTiming();
    QFile::remove(s.workPath);
    QFile::copy(s.templatePath, s.workPath);
    QFile::setPermissions(s.workPath, QFile::ReadOwner | QFile::WriteOwner);
    state.ResumeTiming();
}

void BM_Upgrade(benchmark::State& state)
{
    Setup& s = TheSetup();
    for (auto _ : state) {
        FreshCopy(state, s);
        Database db;
        db.open(s.workPath);
        TChanger changer(FillStructures(), db);
        changer.Execute();
        if (changer.Result() != TChanger::Outcome::Done)
            state.SkipWithError(changer.Failure().toUtf8().constData());
    }
    state.counters["rebuilt_tables"] = s.rebuiltTables;
    state.counters["rows_per_table"] = kRowsPerTable;
}

void BM_UpgradeFloor(benchmark::State& state)
{
    Setup& s = TheSetup();
    for (auto _ : state) {
        FreshCopy(state, s);
        Raw db(s.workPath);
        for (const QString& sql : s.floorStatements)
            db.exec(sql);
    }
    state.counters["rebuilt_tables"] = s.rebuiltTables;
    state.counters["rows_per_table"] = kRowsPerTable;
}

} // namespace

BENCHMARK(BM_Upgrade)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UpgradeFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
