/*
 * Builds small SQLite files in the first-release layout and runs the upgrade on them, and gives
 * the tests a way to read back the results. MakeDatabase writes a new file from SQL text.
 * RunUpgrade opens its own connection, collects the statuses the changer reports, lets the caller
 * adjust the changer before Execute, and copies out its outcome, the created and rebuilt tables,
 * and the failure text. Dump and RowsByName read the file through a SecondConnection, so they see
 * only what reached the file.
 */
#include "tests/plugins/restructor/upgrade/UpgradeFixture.h"

#include "core/db/Database.h"

#include <QFile>

namespace kt::test {

// The row texts hold doubled single quotes, double quotes, and a ';' and '--' inside a literal. A
// copy that builds SQL from values or splits statements on ';' would show up as a changed or lost
// row.
const char* const kFirstReleaseSql = R"sql(
CREATE TABLE def (id integer primary key, name varchar(50), value_ varchar(255));
INSERT INTO def (name, value_) VALUES ('counter_photo', '17');

CREATE TABLE autobase (
  id integer primary key,
  id_trv varchar(256) not null default "",
  model varchar(256) not null default "",
  run integer not null default "0",
  contact varchar(256),
  local_param varchar(256) not null default "",
  status integer default 0,
  price_old real,
  hash varchar(32));
CREATE INDEX autobase_model ON autobase (model);
INSERT INTO autobase VALUES (1, '', 'Toyota "Crown" 2.5', 150000, 'Ivan''s phone: +7 "900"', 'add', 1, 1500.5, 'A1B2');
INSERT INTO autobase VALUES (2, '77', 'O''Brien''s car; drop table def; --', 0, NULL, 'update', NULL, 0.25, NULL);
CREATE VIEW auto_models AS SELECT id, model FROM autobase;

CREATE TABLE basetyre (
  id integer not null primary key,
  tr_size varchar(255) not null default "-",
  use_of_tyre integer not null default "1",
  id_s_typetyre integer,
  local_param varchar(256) not null default "");
CREATE INDEX basetyre_use ON basetyre (use_of_tyre, id_s_typetyre);
INSERT INTO basetyre VALUES (1, '185/70R14 LT', 2, 1, 'add');
INSERT INTO basetyre VALUES (2, '205/55 R16', 1, 3, '');
CREATE TABLE basetyre_log (id integer primary key, tyre integer, use_value integer);
CREATE TRIGGER basetyre_logged AFTER UPDATE ON basetyre
BEGIN INSERT INTO basetyre_log (tyre, use_value) VALUES (new.id, new.use_of_tyre); END;

CREATE TABLE specbase_res (id integer primary key, par_id integer not null default "0",
  dateres varchar(1024) not null default "", pr varchar(32), note varchar(4096));
INSERT INTO specbase_res VALUES (1, 5, '45000,75', 'add', 'Двигатель "ЯМЗ"');
INSERT INTO specbase_res VALUES (2, 5, '45001,125', 'update', NULL);

CREATE TABLE stockauto_stock (id integer primary key, id_baseauto integer, stock_param varchar(1024));
INSERT INTO stockauto_stock VALUES (1, 1, 'Winter tyres');

CREATE TABLE s_typetuning (id integer primary key, name varchar(255) default 'unnamed');
INSERT INTO s_typetuning VALUES (1, 'Body kit');
INSERT INTO s_typetuning VALUES (2, 'Спойлер');
)sql";

void MakeDatabase(const QString& path, const QString& sql)
{
    // Removing the file first means no table from an earlier run survives into the new database.
    QFile::remove(path);
    Database db;
    db.open(path, Database::OpenMode::CreateIfMissing);
    db.exec(sql);
}

// The prepare callback runs after the status hook is installed and before Execute. This lets a
// test set hooks on the changer or change the database first.
UpgradeRun RunUpgrade(const QString& path, std::vector<restructure::TDatabaseStructure> structures,
                      const std::function<void(restructure::TChanger&, Database&)>& prepare)
{
    UpgradeRun run;
    Database db;
    db.open(path);
    restructure::TChanger changer(std::move(structures), db);
    changer.OnStatus = [&](const QString& text) { run.statuses << text; };
    if (prepare)
        prepare(changer, db);
    // A DbError from Execute is recorded in threw instead of failing the test. The changer's
    // results are still read afterwards, so a failed run can be checked like a successful one.
    try {
        changer.Execute();
    } catch (const DbError&) {
        run.threw = true;
    }
    run.outcome = changer.Result();
    run.created = changer.CreatedTables();
    run.rebuilt = changer.RebuiltTables();
    run.failure = changer.Failure();
    return run;
}

DatabaseDump Dump(const QString& path)
{
    SecondConnection db(path);
    DatabaseDump dump;
    // Sorting by type and name makes two equal databases compare equal whatever order their
    // objects were made in. Including sql means a changed declaration counts as a difference.
    dump.schema = db.rows(QStringLiteral("select type, name, tbl_name, sql from sqlite_master order by type, name"));
    for (const QStringList& table : db.rows(QStringLiteral("select name from sqlite_master where type = 'table'")))
        dump.rows[table[0]] = db.rows(QStringLiteral("select * from \"%1\" order by rowid").arg(table[0]));
    return dump;
}


// Pairs each value of a row with the name at the same position in columns(table). For example,
// autobase row 1 becomes a map with "id" set to "1", "run" set to "150000", and so on.
std::vector<std::map<QString, QString>> RowsByName(const QString& path, const QString& table)
{
    SecondConnection db(path);
    const QStringList names = db.columns(table);
    std::vector<std::map<QString, QString>> out;
    for (const QStringList& row : db.rows(QStringLiteral("select * from \"%1\" order by rowid").arg(table))) {
        std::map<QString, QString> r;
        for (int c = 0; c < names.size(); ++c)
            r[names[c]] = row[c];
        out.push_back(r);
    }
    return out;
}

} // namespace kt::test
