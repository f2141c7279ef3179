// The upgrade on real database files, each reopened after the run through
// a second connection.

#include "tests/plugins/restructor/upgrade/UpgradeFixture.h"

#include "core/db/Database.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::restructure;
using namespace kt::test;
using Outcome = TChanger::Outcome;

namespace {

const QString kCheck = QString::fromLatin1(kStatusCheck);
const QString kModifying = QString::fromLatin1(kStatusModifying);
const QString kLoading = QString::fromLatin1(kStatusLoading);

// The target tables as the delivered structure describes them.
std::vector<TTableInfo> TargetTables()
{
    // The changer gets a Database that was never opened. CurrentStructure then Parse only fill its
    // table list from the delivered structure text, and this helper calls nothing that reaches the
    // file.
    Database none;
    TChanger changer(FillStructures(), none);
    TDatabaseStructure current;
    changer.CurrentStructure(current);
    changer.Parse();
    return changer.Tables();
}

// Every table and column of the target is in the file, declared with the
// target's type, not-null flag, default and key.
void ExpectAtTarget(const QString& path)
{
    SecondConnection db(path);
    for (const TTableInfo& t : TargetTables()) {
        const auto live = db.rows(
            QStringLiteral("select name, type, \"notnull\", dflt_value, pk from pragma_table_info('%1')").arg(t.Name));
        ASSERT_FALSE(live.empty()) << "missing table " << t.Name.toStdString();
        for (const TTableStruct& c : t.Columns) {
            // A column the target renames is looked up under its new name.
            const QString name = c.NewName.isEmpty() ? c.Name : c.NewName;
            const auto row = std::find_if(live.begin(), live.end(), [&](const QStringList& r) {
                return r[0].compare(name, Qt::CaseInsensitive) == 0;
            });
            ASSERT_NE(row, live.end()) << "missing column " << t.Name.toStdString() << "." << name.toStdString();
            const std::string where = (t.Name + "." + name).toStdString();
            // The engine reports the standard type names (integer, real,
            // text, ...) in capitals; others exactly as declared.
            EXPECT_EQ((*row)[1].compare(c.Type, Qt::CaseInsensitive), 0) << where;
            EXPECT_EQ((*row)[2], c.NotNull ? "1" : "0") << where;
            // Defaults are compared only for not-null columns, and only after DefaultValue
            // normalises the declared text. A nullable target column must have no declared default
            // at all.
            if (c.NotNull)
                EXPECT_EQ(DefaultValue((*row)[3]), c.Default) << where << " declared " << (*row)[3].toStdString();
            else
                EXPECT_EQ((*row)[3], "<NULL>") << where;
            // pk is 0 for columns outside the key and the column's position in the key otherwise.
            // Any non-zero value therefore means "part of the key".
            EXPECT_EQ((*row)[4] != "0", c.PK) << where;
        }
    }
}

using AllRows = std::map<QString, std::vector<std::map<QString, QString>>>;

AllRows ReadAllRows(const QString& path)
{
    AllRows out;
    // Table names come from Dump, which lists only objects of type 'table', so views are not read
    // as tables.
    for (const auto& [table, rows] : Dump(path).rows)
        out[table] = RowsByName(path, table);
    return out;
}

// Every row of every table of before is in the file with every value (a
// renamed column under its new name).
void ExpectRowsKept(const AllRows& before, const QString& path)
{
    // Only before's tables and columns are checked, so new tables and columns in the file are
    // ignored. Rows are matched by position in rowid order, so the upgrade must copy rows in their
    // old order.
    const AllRows after = ReadAllRows(path);
    for (const auto& [table, rows] : before) {
        ASSERT_TRUE(after.count(table)) << table.toStdString();
        const auto& now = after.at(table);
        ASSERT_EQ(now.size(), rows.size()) << table.toStdString();
        for (size_t r = 0; r < rows.size(); ++r)
            for (const auto& [column, value] : rows[r]) {
                QString name = column;
                // In every table whose name starts with basetyre, use_of_tyre is looked for as
                // use_. For example, basetyre row 1 must hold "2" in use_.
                if (table.startsWith("basetyre", Qt::CaseInsensitive) && column == "use_of_tyre")
                    name = "use_";
                ASSERT_TRUE(now[r].count(name)) << table.toStdString() << "." << name.toStdString();
                EXPECT_EQ(now[r].at(name), value) << table.toStdString() << " row " << r << " " << name.toStdString();
            }
    }
}

QStringList StatusesOfCreating(const QStringList& tables)
{
    QStringList out;
    for (const QString& t : tables)
        out << CreateTableStatus(t);
    return out;
}

class UpgradeTest : public ::testing::Test {
protected:
    // Each call gets a new numbered name from m_files, which is shared with copyOf. A test that
    // makes several files, such as db1 then copy2, never reuses one.
    QString fresh(const QString& extraSql = {})
    {
        const QString path = m_dir.filePath(QStringLiteral("db%1.kdb").arg(++m_files));
        MakeDatabase(path, QString::fromUtf8(kFirstReleaseSql) + extraSql);
        return path;
    }
    QString copyOf(const QString& source)
    {
        const QString path = m_dir.filePath(QStringLiteral("copy%1.kdb").arg(++m_files));
        EXPECT_TRUE(QFile::copy(source, path));
        // QFile::copy keeps the source's permissions. If the source is read-only, the upgrade
        // could not write the copy, so the owner is given read and write.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    QTemporaryDir m_dir;
    int m_files = 0;
};

} // namespace

TEST_F(UpgradeTest, FirstReleaseReachesTheTargetWithEveryRow)
{
    const QString path = fresh();
    const AllRows before = ReadAllRows(path);
    // These checks confirm that the quoted text and the decimal-comma date are really in the file
    // before the run. Only then does ExpectRowsKept prove they survived.
    ASSERT_EQ(before.at("autobase")[0].at("model"), R"(Toyota "Crown" 2.5)");
    ASSERT_EQ(before.at("specbase_res")[0].at("dateres"), "45000,75");

    const UpgradeRun run = RunUpgrade(path);
    ASSERT_EQ(run.outcome, Outcome::Done) << run.failure.toStdString();
    EXPECT_FALSE(run.threw);

    ExpectAtTarget(path);
    ExpectRowsKept(before, path);

    // Statuses: the check, one per created table in target order, the
    // rebuild, the end. Only the tables the file lacked were created.
    QStringList created;
    // The expected created list keeps target order and leaves out every table the file already
    // had.
    for (const TTableInfo& t : TargetTables())
        if (!before.count(t.Name))
            created << t.Name;
    EXPECT_EQ(run.created, created);
    const QStringList statuses = QStringList{kCheck} + StatusesOfCreating(created) + QStringList{kModifying, kLoading};
    EXPECT_EQ(run.statuses, statuses);
    QStringList rebuilt = run.rebuilt;
    rebuilt.sort();
    // These are the five first-release tables that the target names. def, basetyre_log and
    // stockauto's other data are not rebuilt.
    EXPECT_EQ(rebuilt, (QStringList{"autobase", "basetyre", "s_typetuning", "specbase_res", "stockauto_stock"}));

    SecondConnection db(path);
    // No table beyond the old and the created ones (no temporary copy left).
    EXPECT_EQ(db.count("select name from sqlite_master where type = 'table'"), int(before.size() + created.size()));
    // New columns hold their defaults in the copied rows.
    EXPECT_EQ(db.rows("select pricein, priceout, note, datein, run_by_russia, pts_record, use_ "
                      "from autobase where id = 2"),
              (std::vector<QStringList>{{"0.0", "0.0", "", "", "2", "1", "1"}}));
    // The copied basetyre row 1 gets the new column's value 1.
    EXPECT_EQ(db.scalar("select id_s_typetyre_category from basetyre where id = 1"), "1");
    // Defaults are declared as text between double quotes.
    EXPECT_EQ(db.scalar("select dflt_value from pragma_table_info('news') where name = 'n_flag'"), R"("not read")");
    EXPECT_EQ(db.scalar("select dflt_value from pragma_table_info('basetyre_res') where name = 'tr_size'"), R"("-")");
    EXPECT_EQ(db.scalar("select dflt_value from pragma_table_info('autobase') where name = 'note'"), R"("")");
    // A new nullable column with no default stays NULL in copied rows.
    EXPECT_EQ(db.scalar("select id_s_typetuning_category from s_typetuning where id = 2"), "<NULL>");
    // Indexes, the trigger and the view are there and follow the rename.
    EXPECT_EQ(db.count("select name from sqlite_master where name = 'autobase_model'"), 1);
    const QString tyreIndex = db.scalar("select sql from sqlite_master where name = 'basetyre_use'");
    // The index is rebuilt on the renamed column, so its SQL must name use_ and no longer
    // use_of_tyre.
    EXPECT_TRUE(tyreIndex.contains("use_") && !tyreIndex.contains("use_of_tyre")) << tyreIndex.toStdString();
    // The view still reads the rebuilt autobase and sees both rows.
    EXPECT_EQ(db.scalar("select count(*) from auto_models"), "2");
    EXPECT_EQ(db.scalar("select count(*) from sqlite_master where type = 'trigger' and name = 'basetyre_logged'"), "1");
}

TEST_F(UpgradeTest, RebuiltTablesKeepTheirKeysDefaultsAndTriggers)
{
    const QString path = fresh();
    ASSERT_EQ(RunUpgrade(path).outcome, Outcome::Done);
    Database db;
    db.open(path);
    // "id integer not null primary key" stays the key that numbers new rows.
    db.exec("insert into basetyre (tr_size) values ('175/65 R14')");
    // The highest id before was 2. Getting 3 shows the rebuilt id is still the rowid key that
    // numbers new rows.
    EXPECT_EQ(db.scalar("select id from basetyre where tr_size = '175/65 R14'"), "3");
    // Id 1 is taken, so a second row with it must be refused.
    EXPECT_THROW(db.exec("insert into basetyre (id, tr_size) values (1, 'x')"), DbError);
    // A nullable column's default stays.
    db.exec("insert into s_typetuning (id) values (3)");
    EXPECT_EQ(db.scalar("select name from s_typetuning where id = 3"), "unnamed");
    // The trigger writes the renamed column.
    db.exec("update basetyre set tr_size = tr_size where id = 1");
    // Updating row 1 fires the trigger, which now reads new.use_. Row 1 had use_of_tyre 2, so the
    // log gets 2.
    EXPECT_EQ(db.scalar("select use_value from basetyre_log where tyre = 1"), "2");
}

TEST_F(UpgradeTest, SecondRunChangesNothing)
{
    const QString path = fresh();
    ASSERT_EQ(RunUpgrade(path).outcome, Outcome::Done);
    // A byte-for-byte comparison catches any commit. Even an empty write transaction would change
    // SQLite's header change counter.
    const QByteArray bytes = FileBytes(path);

    const UpgradeRun again = RunUpgrade(path);
    EXPECT_EQ(again.outcome, Outcome::Done);
    EXPECT_EQ(again.statuses, (QStringList{kCheck, kModifying, kLoading}));
    EXPECT_TRUE(again.created.isEmpty());
    EXPECT_TRUE(again.rebuilt.isEmpty());
    EXPECT_EQ(FileBytes(path), bytes);
}

TEST_F(UpgradeTest, DatabasesAtTheTargetAreLeftAlone)
{
    for (const char* source : {KT_STARTER_DB, KT_DEMO_DB}) {
        const QString path = copyOf(QString::fromUtf8(source));
        // The shipped files are first checked against the target. A stale file then fails here
        // instead of being reported as "left alone".
        ExpectAtTarget(path);
        const QByteArray bytes = FileBytes(path);
        const UpgradeRun run = RunUpgrade(path);
        EXPECT_EQ(run.outcome, Outcome::Done) << source;
        EXPECT_EQ(run.statuses, (QStringList{kCheck, kModifying, kLoading})) << source;
        EXPECT_EQ(FileBytes(path), bytes) << source;
    }
}

TEST_F(UpgradeTest, AnyFailureLeavesTheFileAsItWas)
{
    // Appends one more entry to the first structure's text.
    auto withEntry = [](const QString& entry) {
        auto s = FillStructures();
        s[0].Text += entry;
        return s;
    };
    auto withBadCheck = [] {
        auto s = FillStructures();
        QStringList entries = SplitEntries(s[0].Text);
        // Changes the text of entry 300 so that its check value no longer matches.
        entries[300].replace("/99/", "/98/");
        // The text is rebuilt with a '|' after every entry, the last one included.
        s[0].Text = entries.join('|') + '|';
        return s;
    };
    struct Case {
        const char* name;
        QString extraSql;
        std::vector<TDatabaseStructure> structures;
        Outcome outcome;
        bool threw;
        // Says whether the run got as far as the rebuild, which shows as the Modifying status.
        bool reachesRebuild;
    } cases[] = {
        {"one entry with a wrong check value", {}, withBadCheck(), Outcome::BadStructure, false, false},
        // The last new table cannot be created: the tables made before it go too.
        {"a failing create", {}, withEntry(ComposeEntry(QString("zz_broken@/id@/varchar((/0//1").split('/'), 3)),
         Outcome::Failed, true, false},
        // A column the target makes not null holds a NULL: the copy fails.
        {"a failing rebuild", "ALTER TABLE autobase ADD COLUMN note varchar(4096);", FillStructures(),
         Outcome::RolledBack, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own new file, so one failure cannot leave traces for the next
        // case.
        const QString path = fresh(c.extraSql);
        const DatabaseDump before = Dump(path);
        const QByteArray bytes = FileBytes(path);

        const UpgradeRun run = RunUpgrade(path, c.structures);
        EXPECT_EQ(run.outcome, c.outcome);
        EXPECT_EQ(run.threw, c.threw);
        // The failure text is empty only for a structure rejected by its check. Every other
        // failure must explain itself.
        EXPECT_EQ(run.failure.isEmpty(), c.outcome == Outcome::BadStructure) << run.failure.toStdString();
        // Tables made before the failure were dropped again, so neither list reports them.
        EXPECT_TRUE(run.created.isEmpty());
        EXPECT_TRUE(run.rebuilt.isEmpty());
        // Whatever fails, the statuses start with the check and end with Loading.
        EXPECT_EQ(run.statuses.first(), kCheck);
        EXPECT_EQ(run.statuses.last(), kLoading);
        EXPECT_EQ(run.statuses.contains(kModifying), c.reachesRebuild);

        // Both the logical content and the raw bytes must match the file before the run.
        EXPECT_TRUE(Dump(path) == before);
        EXPECT_EQ(FileBytes(path), bytes);
    }
}

TEST_F(UpgradeTest, TemporaryNamesNeverTouchOtherTables)
{
    const QString path = fresh("CREATE TABLE t105 (x); INSERT INTO t105 VALUES ('keep me');");
    Database db;
    db.open(path);
    // The temp table lives only on this connection, so only a changer that uses this same Database
    // could collide with it.
    db.exec("create temp table t106 (y); insert into t106 values ('mine')");
    TChanger changer(FillStructures(), db);
    // Every draw names a table that exists already, or one drawn before.
    int draws = 0;
    // The names cycle through t105 (a table in the file), t106 (this connection's temp table) and
    // T107, which differs only in case from an earlier draw.
    changer.TempNameSource = [&] { return QStringList{"t105", "t106", "T107"}[draws++ % 3]; };
    changer.Execute();
    ASSERT_EQ(changer.Result(), Outcome::Done) << changer.Failure().toStdString();
    // A Done result with all five rebuilds shows the changer went past every name already in use.
    EXPECT_EQ(changer.RebuiltTables().size(), 5);
    EXPECT_EQ(db.scalar("select y from temp.t106"), "mine");
    // The connection is closed before the second connection reads the file.
    db.close();

    SecondConnection check(path);
    EXPECT_EQ(check.rows("select x from t105"), (std::vector<QStringList>{{"keep me"}}));
    // No table named t107, in any case, may be left behind.
    EXPECT_EQ(check.count("select name from sqlite_master where name = 't107' collate nocase"), 0);
}

TEST_F(UpgradeTest, OddNamesDefaultsAndKeysSurvive)
{
    // An older dictionary as a user's file might hold it: names and defaults
    // with quotes, "/" and "|", expression defaults, a key of two columns
    // and a unique column.
    const QString path = m_dir.filePath("odd.kdb");
    MakeDatabase(path, R"sql(
        CREATE TABLE s_typetyre_size01 (
          a integer not null, b integer not null,
          "we""ird" text default 'it''s "x"',
          "a/b|c" varchar(20) not null default "01/01/2000",
          sum_ integer default (1 + 2),
          stamp text default CURRENT_TIMESTAMP,
          code varchar(8) unique,
          primary key (a, b));
        INSERT INTO s_typetyre_size01 (a, b, "we""ird", code) VALUES (1, 1, 'v"1''', 'A');
    )sql");
    const auto columnsBefore = SecondConnection(path).rows("select * from pragma_table_info('s_typetyre_size01')");
    const AllRows before = ReadAllRows(path);

    const UpgradeRun run = RunUpgrade(path);
    ASSERT_EQ(run.outcome, Outcome::Done) << run.failure.toStdString();
    EXPECT_TRUE(run.rebuilt.contains("s_typetyre_size01"));
    ExpectRowsKept(before, path);

    const auto columnsAfter = SecondConnection(path).rows("select * from pragma_table_info('s_typetyre_size01')");
    // The target adds exactly one column to this table, after the old ones.
    ASSERT_EQ(columnsAfter.size(), columnsBefore.size() + 1);
    for (size_t i = 0; i < columnsBefore.size(); ++i) {
        const QStringList& was = columnsBefore[i];
        const QStringList& is = columnsAfter[i];
        EXPECT_EQ(is[1], was[1]);   // name
        EXPECT_EQ(is[2], was[2]);   // type
        EXPECT_EQ(is[3], was[3]);   // not null
        EXPECT_EQ(DefaultValue(is[4]), DefaultValue(was[4])) << was[1].toStdString();
        EXPECT_EQ(is[5], was[5]);   // position in the key
    }

    Database db;
    db.open(path);
    db.exec("insert into s_typetyre_size01 (a, b, code) values (2, 2, 'B')");
    // The inserted row takes every default: the quoted text, the date-like text, and 1 + 2 = 3 for
    // sum_.
    EXPECT_EQ(db.scalar(R"(select "we""ird" || '|' || "a/b|c" || '|' || sum_ from s_typetyre_size01 where a = 2)"),
              R"(it's "x"|01/01/2000|3)");
    EXPECT_FALSE(db.scalar("select stamp from s_typetyre_size01 where a = 2").isEmpty());
    // 'A' is already used by row 1, so the unique constraint must refuse it.
    EXPECT_THROW(db.exec("insert into s_typetyre_size01 (a, b, code) values (3, 3, 'A')"), DbError);
    // (1, 1) is the existing two-column key, so this insert must be refused.
    EXPECT_THROW(db.exec("insert into s_typetyre_size01 (a, b, code) values (1, 1, 'C')"), DbError);
}

TEST_F(UpgradeTest, FirstShippedDatabaseReachesTheTarget)
{
    const QString path = copyOf(QString::fromUtf8(KT_FIRST_SHIPPED_DB));
    // Ads in every table the upgrade will rebuild: quoted texts,
    // decimal-comma dates and numbers, real numbers.
    {
        Database db;
        db.open(path);
        int tables = 0;
        for (const TTableInfo& t : TargetTables()) {
            if (!db.tableExists(t.Name))
                continue;
            ++tables;
            Query columns(db);
            // Key columns are left out so that the database numbers the new rows itself.
            columns.open("select name, type from pragma_table_info(?1) where pk = 0", {t.Name});
            QStringList names, marks;
            SqlParams values;
            for (int c = 0; c < columns.recordCount(); ++c) {
                const QString type = columns.text(c, 1).toLower();
                names << QuoteName(columns.text(c, 0));
                marks << "?";
                // Values depend on the column type. The column at index 2 with an integer type
                // gets 7 + 2 = 9, and real or float columns get 1500.5. Any other column gets text
                // with quotes, a comma number and its index.
                if (type.contains("int"))
                    values.push_back(7 + c);
                else if (type.contains("real") || type.contains("float"))
                    values.push_back(1500.5);
                else
                    values.push_back(QStringLiteral(R"(say "hi", it's 45000,75 #%1)").arg(c));
            }
            // Two equal rows per table show that copying works for more than one row.
            for (int r = 0; r < 2; ++r)
                db.exec(QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(QuoteName(t.Name), names.join(","), marks.join(",")),
                        values);
        }
        // At least one target table must exist in the shipped file, or the rows check would prove
        // nothing.
        ASSERT_GT(tables, 0);
    }
    const AllRows before = ReadAllRows(path);
    const UpgradeRun run = RunUpgrade(path);
    ASSERT_EQ(run.outcome, Outcome::Done) << run.failure.toStdString();
    ExpectAtTarget(path);
    ExpectRowsKept(before, path);

    const QByteArray bytes = FileBytes(path);
    // The second run must find nothing left to do and write nothing.
    EXPECT_EQ(RunUpgrade(path).statuses, (QStringList{kCheck, kModifying, kLoading}));
    EXPECT_EQ(FileBytes(path), bytes);
}

TEST_F(UpgradeTest, HistoryTablesGetAnIndexOnParId)
{
    const QString path = copyOf(QString::fromUtf8(KT_FIRST_SHIPPED_DB));
    ASSERT_EQ(RunUpgrade(path).outcome, Outcome::Done);
    // The underscore is escaped so that like matches a literal "_res" ending. The query keeps
    // every such table that has an index including par_id.
    const QString indexed = QStringLiteral(
        "select m.name from sqlite_master m where m.type = 'table' and m.name like '%\\_res' escape '\\' and exists"
        " (select 1 from pragma_index_list(m.name) il join pragma_index_info(il.name) ii where ii.name = 'par_id')");
    const QString all = QStringLiteral("select name from sqlite_master where type = 'table' and name like '%\\_res' escape '\\'");
    {
        SecondConnection db(path);
        EXPECT_GE(db.count(all), 12);
        // Equal lists mean every _res table has such an index.
        EXPECT_EQ(db.rows(indexed), db.rows(all));
    }
    // One lost is made again at the next run.
    {
        Database db;
        db.open(path);
        // One index is dropped, and the next run must make it again.
        db.exec(QStringLiteral("drop index autobase_res_par_id"));
    }
    ASSERT_EQ(RunUpgrade(path).outcome, Outcome::Done);
    SecondConnection db(path);
    EXPECT_EQ(db.rows(indexed), db.rows(all));
}
