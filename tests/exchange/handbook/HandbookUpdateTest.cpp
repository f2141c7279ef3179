#include "exchange/handbook/HandbookUpdate.h"

#include "core/db/Database.h"
#include "exchange/handbook/HandbookTables.h"
#include "tests/exchange/handbook/StatementTimeBound.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::test;

namespace {

// Every table's rows and the schema, as text: what must stay byte for byte.
std::map<QString, std::vector<QStringList>> Dump(const QString& dbPath, const QString& except = QString())
{
    SecondConnection c(dbPath);
    std::map<QString, std::vector<QStringList>> out;
    out[QStringLiteral("<schema>")] = c.rows(QStringLiteral("select type, name, sql from sqlite_master order by name"));
    for (const QStringList& t : c.rows(QStringLiteral("select name from sqlite_master where type = 'table'")))
        if (t[0].compare(except, Qt::CaseInsensitive) != 0)
            out[t[0]] = c.rows(QStringLiteral("select * from \"%1\" order by rowid").arg(t[0]));
    return out;
}

class ApplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.open(folder.dbPath());
        db.exec(QStringLiteral("INSERT INTO users (login, pass) VALUES ('1', 'secret')"));
        db.exec(QStringLiteral("INSERT INTO s_town (id, name) VALUES (7, 'Old town')"));
        db.exec(QStringLiteral("INSERT INTO s_color (id, name) VALUES (1, 'white')"));
    }
    std::vector<QStringList> towns() { return SecondConnection(folder.dbPath()).rows(QStringLiteral("select id, name from s_town order by id")); }

    TempProgramFolder folder;
    Database db;
};

} // namespace

TEST(HandbookReply, TheBlockLiesBetweenTheLastMarkers)
{
    struct Case {
        const char* name;
        QStringList lines;
        bool block;
        QStringList statements;
    };
    const Case cases[] = {
        {"plain", {"junk", "@data_start", "A", "B", "@data_end", "tail"}, true, {"A", "B"}},
        {"start in capitals opens", {"@DATA_START", "A", "@data_end"}, true, {"A"}},
        {"end in capitals does not close", {"@data_start", "A", "@DATA_END"}, false, {}},
        {"the later start counts", {"@data_start", "A", "@data_start", "B", "@data_end"}, true, {"B"}},
        {"adjacent markers: an empty block", {"x", "@data_start", "@data_end"}, true, {}},
        {"end only: lines 1 to k-1", {"zero", "one", "two", "@data_end"}, true, {"one", "two"}},
        {"lines are not trimmed", {" @data_start", "A", "@data_end "}, false, {}},
        {"no markers (an error page)", {"<html>", "</html>"}, false, {}},
    };
    for (const Case& c : cases) {
        const HandbookBlock b = HandbookStatements(c.lines);
        EXPECT_EQ(b.block, c.block) << c.name;
        EXPECT_EQ(b.statements, c.statements) << c.name;
    }
    // base64 with line breaks and junk between; the text split at any line break.
    EXPECT_EQ(HandbookReplyLines(QByteArray("QQ0K\r\nQg1D\nCkQ=\r\n")), (QStringList{"A", "B", "C", "D"}));
}

TEST(HandbookRequest, TheAddressCarriesTheTableAndItsLocalColumns)
{
    TempProgramFolder folder;
    Database db;
    db.open(folder.dbPath());
    const QString fields = HandbookFieldPart(db, QStringLiteral("s_town"));
    EXPECT_EQ(fields, QStringLiteral("&fields[]=id&fields[]=name&fields[]=name_ru&fields[]=name_en&fields[]=name_jp"));
    EXPECT_EQ(HandbookFieldPart(db, QStringLiteral("s_missing")), QString());
    EXPECT_EQ(HandbookRequestUrl(QStringLiteral("http://h/kpoffline/gate.php?"), QStringLiteral("s_town"), fields),
              QStringLiteral("http://h/kpoffline/gate.php?ver_protocol=1.0.0&extended=full&act=data_get&answer_type=plain"
                             "&lang=EN&answer_data_type=insert&table_name=s_town&fields[]=id&fields[]=name"
                             "&fields[]=name_ru&fields[]=name_en&fields[]=name_jp&unknown_value=no"));
    EXPECT_EQ(HandbookCaption(QStringLiteral("S_POS_fr")), QStringLiteral("\"Position spare parts. Front / Rear\""));
    EXPECT_EQ(HandbookCaption(QStringLiteral("users")), QString());
}

TEST_F(ApplyTest, ANormalReplyReplacesTheTablesRows)
{
    const auto before = Dump(folder.dbPath(), QStringLiteral("s_town"));
    const HandbookResult r = ApplyHandbookStatements(
        db, QStringLiteral("s_town"),
        {"DELETE FROM s_town", "INSERT INTO s_town (id, name) VALUES (1, 'A')",
         "INSERT INTO S_TOWN (id, name) VALUES (2, 'B'); INSERT INTO s_town (id, name) SELECT 3, name FROM s_color",
         "", "-- a comment"});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(towns(), (std::vector<QStringList>{{"1", "A"}, {"2", "B"}, {"3", "white"}}));
    EXPECT_EQ(Dump(folder.dbPath(), QStringLiteral("s_town")), before);
    // The program's connection is itself again afterwards.
    db.exec(QStringLiteral("UPDATE users SET name = 'n'"));
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(ApplyTest, ARefusedOrFailingStatementRollsTheTableBackAndTouchesNothingElse)
{
    const char* const hostile[] = {
        "DROP TABLE users",
        "ATTACH DATABASE 'elsewhere.kdb' AS other",
        "PRAGMA writable_schema=1",
        "UPDATE users SET pass=''",
        "INSERT INTO autobase (origcode) VALUES ('x')",
        "INSERT INTO s_town (id, name) VALUES (2, 'B'); DELETE FROM users",
        "INSERT INTO s_town (id, name) SELECT id, pass FROM users",
        "CREATE TRIGGER t AFTER INSERT ON s_town BEGIN DELETE FROM users; END",
        "CREATE TABLE users2 (x)",
        "DROP TABLE s_color",
        "COMMIT",
        "SELECT load_extension('x')",
        "INSERT INTO s_town (id, name VALUES",
    };
    const auto before = Dump(folder.dbPath());
    for (const char* statement : hostile) {
        const HandbookResult r = ApplyHandbookStatements(
            db, QStringLiteral("s_town"),
            {"DELETE FROM s_town", "INSERT INTO s_town (id, name) VALUES (1, 'A')", QString::fromLatin1(statement)});
        EXPECT_FALSE(r.ok) << statement;
        EXPECT_TRUE(r.error.contains(QStringLiteral("line 3"))) << r.error.toStdString();
        EXPECT_FALSE(db.inTransaction()) << statement;
        EXPECT_EQ(Dump(folder.dbPath()), before) << statement;
    }
    EXPECT_FALSE(QFile::exists(folder.path(QStringLiteral("elsewhere.kdb"))));
    EXPECT_TRUE(ApplyHandbookStatements(db, QStringLiteral("s_town"), {"UPDATE users SET pass=''"})
                    .error.contains(QStringLiteral("writing table users")));
}

TEST_F(ApplyTest, TheTableMayBeMadeAgainOnlyWithTheStructureItHad)
{
    // s_town as the starter database makes it, column by column.
    const QString id = QStringLiteral("id integer primary key");
    const QString name = QStringLiteral("name varchar(255) not null default ''");
    const QString others = QStringLiteral("name_ru varchar(255) not null default '', name_en varchar(255) not null default '', "
                                          "name_jp varchar(255) not null default ''");
    auto remade = [](const QString& definition) {
        return QStringList{QStringLiteral("DROP TABLE s_town"), QStringLiteral("CREATE TABLE s_town (") + definition,
                           QStringLiteral("INSERT INTO s_town (id, name) VALUES (5, 'E')")};
    };

    // Anything of it changed, or a column added with a key, check, reference or computed value: refused,
    // the table as it was.
    struct Case {
        QStringList reply;
        const char* why;   // part of the error
    };
    const Case refused[] = {
        {remade("id text primary key, " + name + ", " + others + ")"), "structure"},
        {remade("id integer, " + name + ", " + others + ")"), "structure"},
        {remade(id + ", name varchar(255), " + others + ")"), "structure"},
        {remade(id + ", name varchar(255) not null default 'x', " + others + ")"), "structure"},
        {remade(id + ", name blob not null default '', " + others + ")"), "structure"},
        {remade(name + ", " + id + ", " + others + ")"), "structure"},
        {remade(id + ", " + name + ", " + others + ", unique (name))"), "structure"},
        {remade(id + ", " + name + ", " + others + ", check (length(name) < 300))"), "structure"},
        {remade(id + ", " + name + ", " + others + ") without rowid"), "structure"},
        {remade(id + ", " + name + ", " + others + ", name_kr varchar(255) unique)"), "name_kr"},
        {remade(id + ", " + name + ", " + others + ", name_kr default (upper('a')))"), "name_kr"},
        {remade(id + ", " + name + ", " + others + ", name_kr as (upper(name)))"), "name_kr"},
        {remade(id + ", " + name + ", " + others + ", name_kr references users(id))"), "name_kr"},
        // Without a column it held (the lists and the start-up read them).
        {{"DROP TABLE s_town", "CREATE TABLE s_town (zzz)"}, "lacks columns it held before: id, name, name_ru"},
        {{"DROP TABLE s_town"}, "lacks columns it held before: id, name, name_ru, name_en, name_jp"},
    };
    const auto before = Dump(folder.dbPath());
    HandbookResult r;
    for (const Case& c : refused) {
        r = ApplyHandbookStatements(db, QStringLiteral("s_town"), c.reply);
        EXPECT_FALSE(r.ok) << c.reply.join(';').toStdString();
        EXPECT_TRUE(r.error.contains(QLatin1String(c.why))) << r.error.toStdString();
        EXPECT_EQ(Dump(folder.dbPath()), before) << c.reply.join(';').toStdString();
    }

    // As it was, however written, and with plain columns added: accepted.
    r = ApplyHandbookStatements(db, QStringLiteral("s_town"), remade(id + ", " + name + ", " + others + ")"));
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    r = ApplyHandbookStatements(
        db, QStringLiteral("s_town"),
        {"DROP TABLE s_town",
         "CREATE TABLE \"S_TOWN\" ( \"ID\" INTEGER  PRIMARY KEY, [name] VARCHAR (255) NOT NULL DEFAULT '', /* ru */ "
         "name_ru varchar(255) not null default '', name_kr varchar(255) not null default '', name_en varchar(255) "
         "not null default '', `name_jp` varchar(255) not null default \"\", name_cn text collate nocase)",
         "INSERT INTO s_town (id, name) VALUES (6, 'F')"});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(towns(), (std::vector<QStringList>{{"6", "F"}}));
    // The starter database writes this one's defaults in double quotes (strings all the same).
    r = ApplyHandbookStatements(db, QStringLiteral("s_typemotoparts"),
                                {"DROP TABLE s_typemotoparts",
                                 "CREATE TABLE s_typemotoparts (id integer primary key, id_s_typemotoparts_category integer "
                                 "not null default '0', name varchar(255) not null default '0', name_ru varchar(255) not null "
                                 "default '0', name_en varchar(255) not null default '0', name_jp varchar(255) not null default '0')"});
    EXPECT_TRUE(r.ok) << r.error.toStdString();

    // A table that was missing may be made with its keys and constraints, but
    // with no expression for SQLite to run beside the statements.
    db.exec(QStringLiteral("DROP TABLE s_town"));
    r = ApplyHandbookStatements(db, QStringLiteral("s_town"),
                                {"CREATE TABLE s_town (" + id + ", name varchar(255) not null default (hex(zeroblob(9))))"});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("expression"))) << r.error.toStdString();
    EXPECT_FALSE(db.tableExists(QStringLiteral("s_town")));
    r = ApplyHandbookStatements(db, QStringLiteral("s_town"), remade(id + ", " + name + ", " + others + ")").mid(1));
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(towns(), (std::vector<QStringList>{{"5", "E"}}));
}

TEST_F(ApplyTest, OnlyTheKindsOfStatementADictionaryNeedsRun)
{
    struct Case {
        const char* statement;
        const char* why;   // part of the error
    };
    const Case refused[] = {
        // Ran without end before: the CTE names a dictionary, so the scope rule let it pass.
        {"WITH RECURSIVE s_firms(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM s_firms) SELECT count(*) FROM s_firms",
         "a recursive query"},
        {"INSERT INTO s_town (id) WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x FROM c",
         "a recursive query"},
        {"INSERT INTO s_town (id) WITH c(x) AS (SELECT 9) SELECT x FROM c", "WITH clause"},
        {"WITH c(x) AS (SELECT 9) INSERT INTO s_town (id) SELECT x FROM c", "of the kind WITH"},
        {"SELECT * FROM s_color", "of the kind SELECT"},
        {"/* a comment first */ select name FROM s_town", "of the kind SELECT"},
        {"VALUES (1)", "of the kind VALUES"},
        {"EXPLAIN DELETE FROM s_town", "of the kind EXPLAIN"},
    };
    const auto before = Dump(folder.dbPath());
    for (const Case& c : refused) {
        const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_town"),
                                                         {"DELETE FROM s_town", QString::fromLatin1(c.statement)});
        EXPECT_FALSE(r.ok) << c.statement;
        EXPECT_TRUE(r.error.contains(QLatin1String(c.why))) << r.error.toStdString();
        EXPECT_EQ(Dump(folder.dbPath()), before) << c.statement;
    }
    // The words count only outside literals, quoted names and comments.
    const HandbookResult r = ApplyHandbookStatements(
        db, QStringLiteral("s_town"),
        {"REPLACE INTO s_town (id, name) VALUES (1, 'with -- /* it''s')",
         "-- select\nINSERT INTO s_town (\"id\", [name]) SELECT 2, name FROM s_color WHERE name <> 'WITH'",
         "UPDATE s_town SET name = name || ' (with)' WHERE id = 2 /* with */"});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(towns(), (std::vector<QStringList>{{"1", "with -- /* it's"}, {"2", "white (with)"}, {"7", "Old town"}}));
}

TEST_F(ApplyTest, AStatementOverItsWorkOrLengthLimitIsInterruptedAndRolledBack)
{
    // 200 towns: a four-way join of them is 1.6 billion rows.
    db.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 100 UNION ALL SELECT x+1 FROM c WHERE x < 298) "
                           "INSERT INTO s_town (id, name) SELECT x, 'town' FROM c"));
    const auto before = Dump(folder.dbPath());
    const QString big = QString::number(kHandbookValueLimitBytes + 1);
    struct Case {
        QString statement;
        const char* why;
    };
    const Case cases[] = {
        {"DELETE FROM s_town WHERE (SELECT count(*) FROM s_town a, s_town b, s_town c, s_town d) > 0",
         "million steps"},
        {"INSERT INTO s_town (id, name) VALUES (1, zeroblob(" + big + "))", "too big"},
        {"UPDATE s_town SET name = hex(zeroblob(" + QString::number(kHandbookValueLimitBytes / 2 + 1) + ")) WHERE id = 100",
         "too big"},
        // Few steps, each slow: seconds of work far under the step bound.
        {"DELETE FROM s_town WHERE (SELECT count(*) FROM s_town a, s_town b "
         "WHERE a.id < 150 AND length(hex(zeroblob(450000 + a.id + b.id))) > 0) > 0",
         "longer than 1 second"},
    };
    for (const Case& c : cases) {
        const StatementTimeBound bound(TimeBoundFor(c.why));
        const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_town"), {"DELETE FROM s_town WHERE id = 7", c.statement});
        EXPECT_FALSE(r.ok) << c.statement.toStdString();
        EXPECT_TRUE(r.error.contains(QLatin1String(c.why))) << r.error.toStdString();
        EXPECT_EQ(Dump(folder.dbPath()), before) << c.statement.toStdString();
    }
    // The connection's own limit is back afterwards.
    EXPECT_EQ(db.scalar("SELECT length(zeroblob(" + big + "))"), big);
}

TEST_F(ApplyTest, ATableMayGrowTheDatabaseFileByAtMost64MB)
{
    const StatementTimeBound bound(StatementTimeBound::kUnbounded);
    db.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 100 UNION ALL SELECT x+1 FROM c WHERE x < 298) "
                           "INSERT INTO s_town (id, name) SELECT x, 'town' FROM c"));
    // The connection is shared with the plug-ins: a page limit of theirs stays.
    db.exec(QStringLiteral("PRAGMA max_page_count = 5000000"));
    const QString pageLimit = db.scalar(QStringLiteral("PRAGMA max_page_count"));
    auto fileSize = [this] { return QFileInfo(folder.dbPath()).size(); };
    auto colors = [this] { return SecondConnection(folder.dbPath()).count(QStringLiteral("select * from s_color")); };
    const qint64 start = fileSize();

    // About 50 MB: accepted.
    HandbookResult r = ApplyHandbookStatements(
        db, QStringLiteral("s_color"), {"INSERT INTO s_color (name) SELECT zeroblob(1000000) FROM s_town LIMIT 50"});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    const qint64 grown = fileSize();
    EXPECT_GT(grown, start + 50 * 1000 * 1000);
    EXPECT_LE(grown, start + kHandbookGrowthLimitBytes);
    EXPECT_EQ(colors(), 51);
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA max_page_count")), pageLimit);

    // About 70 MB more: refused, and the file is as it was.
    const auto before = Dump(folder.dbPath(), QStringLiteral("s_color"));
    r = ApplyHandbookStatements(db, QStringLiteral("s_color"),
                                {"DELETE FROM s_color WHERE id = 1",
                                 "INSERT INTO s_color (name) SELECT zeroblob(1000000) FROM s_town LIMIT 70"});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("line 2"))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QStringLiteral("at most 64 MB"))) << r.error.toStdString();
    EXPECT_EQ(fileSize(), grown);
    EXPECT_EQ(colors(), 51);
    EXPECT_EQ(Dump(folder.dbPath(), QStringLiteral("s_color")), before);
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA max_page_count")), pageLimit);
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(ApplyTest, WhatTheFunctionsOfAStatementMayCostIsBounded)
{
    // A line of many cases: SQLite's progress checks do not fall inside it.
    QString longLine = QStringLiteral("UPDATE s_town SET name = CASE id");
    for (int i = 0; i < 3000; ++i)
        longLine += QStringLiteral(" WHEN %1 THEN 'n%1'").arg(i);
    longLine += QStringLiteral(" END");
    struct Case {
        QString statement;
        const char* why;   // part of the error
    };
    const Case refused[] = {
        // Work that grows with the product of two operands.
        {"INSERT INTO s_town (id, name) VALUES (1, instr('abc', 'c'))", "function: instr"},
        {"UPDATE s_town SET name = replace(name, 'O', 'o')", "function: replace"},
        {"UPDATE s_town SET name = trim(name, 'x')", "function: trim"},
        {"UPDATE s_town SET name = json_patch('{}', name)", "function: json_patch"},
        // A width or precision makes a text of its size one character at a
        // time, whatever the length limit: seconds in one call.
        {"INSERT INTO s_town (id, name) VALUES (1, printf('%.*c', 1000000000, 'x'))", "function: printf"},
        {"INSERT INTO s_town (id, name) VALUES (1, format('%.*c', 1000000000, 'x'))", "function: format"},
        {"INSERT INTO s_town (id, name) SELECT 1, 'x' WHERE 'x' LIKE '%0123456789012345678901234567890123456789'",
         "LIKE or GLOB pattern"},
        {"INSERT INTO s_town (id, name) SELECT 1, 'x' WHERE 'x' GLOB '*0123456789012345678901234567890123456789'",
         "LIKE or GLOB pattern"},
        // Calls one after another, none of them between SQLite's progress checks.
        {"INSERT INTO s_town (id, name) VALUES (1, upper(lower(upper(lower(upper(lower(upper(lower(upper('a'))))))))))",
         "function calls"},
        {longLine, "instructions"},
    };
    const auto before = Dump(folder.dbPath());
    for (const Case& c : refused) {
        const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_town"), {"DELETE FROM s_town", c.statement});
        EXPECT_FALSE(r.ok) << c.statement.left(200).toStdString();
        EXPECT_TRUE(r.error.contains(QLatin1String(c.why))) << r.error.toStdString();
        EXPECT_EQ(Dump(folder.dbPath()), before) << c.statement.left(200).toStdString();
    }
    // Functions whose work follows their input, a short pattern: as ever.
    const HandbookResult r = ApplyHandbookStatements(
        db, QStringLiteral("s_town"),
        {"UPDATE s_town SET name = upper(substr(name, 1, 3)) || '-' || id WHERE name LIKE 'Old%' AND length(name) > 0",
         "INSERT INTO s_town (id, name) SELECT max(id) + 1, lower(hex('A')) || coalesce(NULL, '') FROM s_town"});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(towns(), (std::vector<QStringList>{{"7", "OLD-7"}, {"8", "41"}}));
}

