#include "exchange/handbook/HandbookReply.h"
#include "exchange/handbook/HandbookUpdate.h"

#include "exchange/handbook/HandbookScope.h"

#include "core/db/Database.h"
#include "exchange/handbook/HandbookTables.h"
#include "tests/exchange/handbook/OwnTime.h"
#include "tests/exchange/handbook/PeakMemory.h"
#include "tests/exchange/handbook/SharedProcessor.h"
#include "tests/exchange/handbook/SqliteTempFolder.h"
#include "tests/exchange/handbook/StatementTimeBound.h"
#include "tests/support/TestSupport.h"
#include "tests/support/fakesite/HandbookService.h"
#include "tests/support/LikeWork.h"
#include "tests/support/TimeAllowance.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

#include <sqlite3.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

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

    // Where the kernel counts what is written (the tests of what a table writes read it).
    TempProgramFolder folder{QStringLiteral(KT_STARTER_DB), WriteCountingTempBase()};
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
    // The lines as the site may break them, in base64 broken into lines with junk between.
    const char* const breaks[] = {"\r\n", "\n", "\r"};
    for (const Case& c : cases) {
        QByteArray text;
        for (qsizetype i = 0; i < c.lines.size(); ++i)
            text += c.lines[i].toUtf8() + breaks[i % 3];
        QByteArray reply;
        const QByteArray encoded = text.toBase64();
        for (qsizetype at = 0; at < encoded.size(); at += 7)
            reply += encoded.mid(at, 7) + "\r\n*";
        const HandbookBlock b = ReadHandbookReply(reply);
        EXPECT_EQ(b.block, c.block) << c.name;
        EXPECT_EQ(HandbookBlockLines(b), c.statements) << c.name;
        EXPECT_EQ(b.lines, c.statements.size()) << c.name;
    }
    // Text that is not UTF-8 is windows-1251; a final line break starts no line, one more does.
    EXPECT_EQ(HandbookBlockLines(ReadHandbookReply(QByteArray("@data_start\n\xcc\xee\xf1\xea\xe2\xe0\n\n@data_end\n").toBase64())),
              (QStringList{QString::fromUtf8("Москва"), QString()}));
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
         "name_ru varchar(255) not null default '', name_en varchar(255) not null default '', `name_jp` varchar(255) "
         "not null default \"\", name_kr varchar(255) not null default '', name_cn text collate nocase)",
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

// A creation "if not exists" of the dictionary the file holds makes nothing and changes nothing: the program's
// own look at the table's structure after it is its own, not one of the reply's statements (before, the look met
// the rule that keeps the reply from SQLite's schema table, and the dictionary was refused).
TEST_F(ApplyTest, ACreationIfNotExistsOfTheDictionaryTheFileHoldsIsApplied)
{
    const QString made = SecondConnection(folder.dbPath()).scalar(QStringLiteral("select sql from sqlite_master where name = 's_color'"));
    struct Case {
        QStringList reply;
        std::vector<QStringList> colors;   // the dictionary after it
    };
    const Case cases[] = {
        {{QString(made).replace(QStringLiteral("CREATE TABLE"), QStringLiteral("CREATE TABLE IF NOT EXISTS")),
          "INSERT OR REPLACE INTO s_color (id, name, name_ru) VALUES (7, 'green', 'зелёный')"},
         {{"1", "white", ""}, {"7", "green", "зелёный"}}},
        // Another structure, which is not made: nothing changes.
        {{"CREATE TABLE IF NOT EXISTS s_color (id integer)"}, {{"1", "white", ""}, {"7", "green", "зелёный"}}},
    };
    for (const Case& c : cases) {
        const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_color"), c.reply);
        EXPECT_TRUE(r.ok) << c.reply.join(';').toStdString() << ": " << r.error.toStdString();
        EXPECT_EQ(SecondConnection(folder.dbPath()).rows(QStringLiteral("select id, name, name_ru from s_color order by id")),
                  c.colors);
        EXPECT_EQ(SecondConnection(folder.dbPath()).scalar(QStringLiteral("select sql from sqlite_master where name = 's_color'")),
                  made);
    }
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
        {"WITH c(x) AS (SELECT 9) SELECT x FROM c", "of the kind WITH"},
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
         "1 second of processor time"},
    };
    // The step bound at 10 million, met in a fraction of a second.
    HandbookBounds steps = HandbookBoundsInForce();
    steps.statementSteps = 10'000'000;
    const BoundsInForce fewSteps(steps);
    for (const Case& c : cases) {
        const StatementTimeBound bound(TimeBoundFor(c.why));
        const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_town"), {"DELETE FROM s_town WHERE id = 7", c.statement});
        EXPECT_FALSE(r.ok) << c.statement.toStdString();
        EXPECT_TRUE(r.error.contains(QLatin1String(c.why))) << r.error.toStdString();
        // A bound's own words, whichever way SQLite ended the statement.
        EXPECT_FALSE(r.error.contains(QStringLiteral("interrupted"))) << r.error.toStdString();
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


TEST_F(ApplyTest, AMultiRowInsertOfAThousandDictionaryRowsIsApplied)
{
    // As a site may send a dictionary: one INSERT of many rows, texts as character references.
    QString parts = QStringLiteral("INSERT INTO s_typemotoparts (id, id_s_typemotoparts_category, name, name_ru, name_en, "
                                   "name_jp) VALUES ");
    QString towns = QStringLiteral("INSERT INTO s_town (id, name, name_ru, name_en, name_jp) VALUES ");
    for (int i = 1; i <= 1000; ++i) {
        parts += QStringLiteral("%1(%2, %3, 'ignition coil %2', '&#1050;&#1072;&#1090;&#1091;&#1096;&#1082;&#1072; %2', "
                                "'ignition coil %2', '&#12452;&#12464;&#12491;&#12483;&#12471;&#12519;&#12531; %2')")
                     .arg(i > 1 ? QStringLiteral(", ") : QString())
                     .arg(i)
                     .arg(i % 7);
        towns += QStringLiteral("%1(%2, 'Town %2', '&#1043;&#1086;&#1088;&#1086;&#1076; %2', 'Town %2', '')")
                     .arg(i > 1 ? QStringLiteral(", ") : QString())
                     .arg(i);
    }
    HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_typemotoparts"), {"DELETE FROM s_typemotoparts", parts});
    EXPECT_TRUE(r.ok) << r.error.left(300).toStdString();
    EXPECT_EQ(SecondConnection(folder.dbPath()).count(QStringLiteral("select * from s_typemotoparts")), 1000);
    r = ApplyHandbookStatements(db, QStringLiteral("s_town"), {"DELETE FROM s_town", towns});
    EXPECT_TRUE(r.ok) << r.error.left(300).toStdString();
    EXPECT_EQ(SecondConnection(folder.dbPath()).count(QStringLiteral("select * from s_town")), 1000);
}

TEST_F(ApplyTest, ADictionaryMayHoldAtMost64MBAfterItsUpdate)
{
    const StatementTimeBound bound(StatementTimeBound::kUnbounded);
    db.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 100 UNION ALL SELECT x+1 FROM c WHERE x < 298) "
                           "INSERT INTO s_town (id, name) SELECT x, 'town' FROM c"));
    auto colors = [this] { return SecondConnection(folder.dbPath()).count(QStringLiteral("select * from s_color")); };

    // Over two runs, each within the file's growth bound: the second would leave 80 MB.
    HandbookResult r = ApplyHandbookStatements(
        db, QStringLiteral("s_color"), {"INSERT INTO s_color (name) SELECT zeroblob(1000000) FROM s_town LIMIT 40"});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(colors(), 41);
    r = ApplyHandbookStatements(db, QStringLiteral("s_color"),
                                {"INSERT INTO s_color (name) SELECT zeroblob(1000000) FROM s_town LIMIT 40"});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("may hold at most 64 MB"))) << r.error.toStdString();
    EXPECT_EQ(colors(), 41);

    // Made larger beforehand (by another program, or by updates before this bound): it may still be emptied
    // or shrunk (before, every update of it was refused), as long as it is left no larger than 64 MB.
    const QString made = SecondConnection(folder.dbPath()).rows(QStringLiteral("select sql from sqlite_master where name = 's_color'"))[0][0];
    auto grownElsewhere = [this](int rows) {
        db.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                               "INSERT INTO s_color (name) SELECT zeroblob(1000000) FROM c")
                    .arg(rows));
    };
    grownElsewhere(40);
    const auto before = Dump(folder.dbPath(), QStringLiteral("s_color"));
    r = ApplyHandbookStatements(db, QStringLiteral("s_color"), {"INSERT INTO s_color (id, name) VALUES (999, 'x')"});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("may hold at most 64 MB"))) << r.error.toStdString();
    EXPECT_EQ(colors(), 81);
    struct Case {
        QStringList reply;
        int rows;   // the table's rows after it
    };
    const Case accepted[] = {
        {{"DELETE FROM s_color WHERE id > 40"}, 40},
        {{"DELETE FROM s_color", "INSERT INTO s_color (id, name) VALUES (1, 'white')"}, 1},
        {{"DROP TABLE s_color", made, "INSERT INTO s_color (id, name) VALUES (1, 'white')"}, 1},
    };
    ASSERT_EQ(WritesUnseenIn(folder.folder()), QString());
    // The time allowed for emptying the dictionary, or for the count of its pages that refuses it: the work of
    // reading every page of it once, as another connection counts them here (this thread's processor time, the
    // measure of the checks), a few times over.
    const auto readingItsPages = [this] {
        const SecondConnection other(folder.dbPath());
        const qint64 cpu = ThreadCpuMs();
        other.scalar(QStringLiteral("select count(*) from dbstat where name = 's_color'"));
        return ThreadCpuMs() - cpu;
    };
    for (const Case& c : accepted) {
        if (colors() < 81)
            grownElsewhere(81 - colors());
        EXPECT_EQ(Dump(folder.dbPath(), QStringLiteral("s_color")), before);
        TimeAllowance allowed(500, 4, readingItsPages);
        const qint64 cpu = ThreadCpuMs();
        const qint64 written = ThreadWriteBytes();
        r = ApplyHandbookStatements(db, QStringLiteral("s_color"), c.reply);
        const qint64 took = ThreadCpuMs() - cpu;
        // Emptying 80 MB takes a fraction of a second of this thread (a Close waits for no more), and its
        // freed pages are not overwritten: with each of them written over with zeros (and kept in the
        // journal first) it wrote some 100 MB and took ten times as long, in one step nothing ends.
        EXPECT_TRUE(allowed.admits(took)) << c.reply.join(';').toStdString() << ": " << took << " ms, " << allowed.describe();
        EXPECT_LT(ThreadWriteBytes() - written, 8 * 1024 * 1024) << c.reply.join(';').toStdString();
        EXPECT_TRUE(r.ok) << c.reply.join(';').toStdString() << ": " << r.error.toStdString();
        EXPECT_EQ(colors(), c.rows) << c.reply.join(';').toStdString();
    }

    // Larger than 256 MB: emptying it would keep the program busy for about a second or more; nothing of
    // the reply runs.
    grownElsewhere(270);
    const auto huge = Dump(folder.dbPath());
    for (const QStringList& reply : {QStringList{"DELETE FROM s_color", "INSERT INTO s_color (id, name) VALUES (1, 'white')"},
                                     QStringList{"DROP TABLE s_color"}}) {
        TimeAllowance allowed(500, 4, readingItsPages);
        const qint64 cpu = ThreadCpuMs();
        r = ApplyHandbookStatements(db, QStringLiteral("s_color"), reply);
        const qint64 took = ThreadCpuMs() - cpu;
        EXPECT_TRUE(allowed.admits(took)) << took << " ms, " << allowed.describe();
        EXPECT_FALSE(r.ok) << reply.join(';').toStdString();
        EXPECT_TRUE(r.error.contains(QStringLiteral("more than 256 MB"))) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QStringLiteral("nothing of the reply was run"))) << r.error.toStdString();
        EXPECT_EQ(Dump(folder.dbPath()), huge) << reply.join(';').toStdString();
    }
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(ApplyTest, TheDictionariesTogetherMayHoldAtMost128MB)
{
    const StatementTimeBound bound(StatementTimeBound::kUnbounded);
    db.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 100 UNION ALL SELECT x+1 FROM c WHERE x < 298) "
                           "INSERT INTO s_town (id, name) SELECT x, 'town' FROM c"));
    auto rows = [this](const char* table) {
        return SecondConnection(folder.dbPath()).count(QStringLiteral("select * from %1").arg(QLatin1String(table)));
    };
    auto fill = [&](const char* table) {
        return ApplyHandbookStatements(
            db, QLatin1String(table),
            {QStringLiteral("INSERT INTO %1 (name) SELECT zeroblob(1000000) FROM s_town LIMIT 50").arg(QLatin1String(table))});
    };
    // Two dictionaries of 50 MB: 100 MB together.
    HandbookResult r = fill("s_color");
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    r = fill("s_month");
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    // A third would leave 150 MB (before, every dictionary could take 64 MB).
    const auto before = Dump(folder.dbPath());
    r = fill("s_presence");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("the directories may hold at most 128 MB together"))) << r.error.toStdString();
    EXPECT_EQ(Dump(folder.dbPath()), before);
    EXPECT_EQ(rows("s_presence"), 0);

    // Over the bound already (made so elsewhere): a dictionary that grows is refused, one that shrinks is updated.
    db.exec(QStringLiteral("INSERT INTO s_month (name) SELECT zeroblob(1000000) FROM s_town LIMIT 40"));
    const QStringList longName{"INSERT INTO s_typeauto (id, name) VALUES (1, hex(zeroblob(5000)))"};
    r = ApplyHandbookStatements(db, QStringLiteral("s_typeauto"), longName);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("128 MB together"))) << r.error.toStdString();
    r = ApplyHandbookStatements(db, QStringLiteral("s_month"), {"DELETE FROM s_month WHERE id > 10"});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    r = ApplyHandbookStatements(db, QStringLiteral("s_typeauto"), longName);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(rows("s_typeauto"), 1);
}

TEST_F(ApplyTest, ARefusalSaysWhatHappened)
{
    // None of these is about time: each meets its own bound first, on a slow machine too.
    const StatementTimeBound bound(StatementTimeBound::kUnbounded);
    const QString id = QStringLiteral("id integer primary key");
    const QString own = QStringLiteral("name varchar(255) not null default '', name_ru varchar(255) not null default '', "
                                       "name_en varchar(255) not null default '', name_jp varchar(255) not null default ''");
    const QString longText = QString(200 * 1024, QLatin1Char('x'));
    QString manyRows = QStringLiteral("INSERT INTO s_town (id) VALUES (1)");
    for (int i = 2; i <= 20000; ++i)
        manyRows += QStringLiteral(",(%1)").arg(i);
    struct Case {
        const char* name;
        QStringList reply;
        const char* says;      // part of the error
        const char* saysNot;   // what it must not claim ("" for nothing)
        std::function<void()> around = {};   // set up before the run (and undone after it)
    };
    const Case cases[] = {
        {"memory running short while compiling is not the instruction limit",
         {"INSERT INTO s_town (id, name) VALUES (1, '" + longText + "')"}, "out of memory", "instructions",
         [] {
             // The heap of the whole process: only a little more than it holds now.
             sqlite3_hard_heap_limit64(sqlite3_memory_used() + 150 * 1024);
         }},
        {"too many instructions", {manyRows}, "instructions", ""},
        {"a failure whose words name a pattern is no pattern refusal",
         {"DROP TABLE s_town",
          "CREATE TABLE s_town (" + id + ", " + own + ", \"LIKE or GLOB pattern too complex\" varchar(255) not null default '')",
          "INSERT INTO s_town (id, \"LIKE or GLOB pattern too complex\") VALUES (1, NULL)"},
         "NOT NULL constraint failed", "32 bytes"},
        {"a column added before the table's own",
         {"DROP TABLE s_town", "CREATE TABLE s_town (name_kr varchar(255), " + id + ", " + own + ")"}, "name_kr", ""},
        {"a column added among the table's own",
         {"DROP TABLE s_town", "CREATE TABLE s_town (" + id + ", name varchar(255) not null default '', name_kr varchar(255), "
          "name_ru varchar(255) not null default '', name_en varchar(255) not null default '', name_jp varchar(255) not null "
          "default '')"},
         "name_kr", ""},
    };
    const auto before = Dump(folder.dbPath());
    for (const Case& c : cases) {
        const qint64 heapLimit = sqlite3_hard_heap_limit64(-1);
        if (c.around)
            c.around();
        const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_town"), c.reply);
        sqlite3_hard_heap_limit64(heapLimit);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.error.contains(QLatin1String(c.says))) << c.name << ": " << r.error.left(300).toStdString();
        if (*c.saysNot) {
            EXPECT_FALSE(r.error.contains(QLatin1String(c.saysNot))) << c.name << ": " << r.error.left(300).toStdString();
        }
        EXPECT_EQ(Dump(folder.dbPath()), before) << c.name;
    }
}

namespace {

// n copies of piece, joined by separator.
QString Joined(const QString& piece, int n, const QString& separator)
{
    QStringList pieces;
    for (int i = 0; i < n; ++i)
        pieces << piece;
    return pieces.join(separator);
}

QStringList HostileLines(const char* kind)
{
    QStringList lines;
    for (const std::string& s : fakesite::HostileStatements(kind, "s_color"))
        lines << QString::fromStdString(s);
    return lines;
}

// Whether text holds one of the parts of says ("a|b": a or b).
bool SaysOneOf(const QString& text, const char* says)
{
    const QStringList parts = QString::fromLatin1(says).split(QLatin1Char('|'));
    return std::any_of(parts.begin(), parts.end(), [&text](const QString& part) { return text.contains(part); });
}

QString HostileLine(const char* kind)
{
    return HostileLines(kind).front();
}

} // namespace

TEST_F(ApplyTest, CompilingALineIsBoundedWhateverItsShape)
{
    // Subqueries in FROM nested ten deep, each naming the one below four times, the innermost reading a table.
    QString nestedOnTable = QStringLiteral("SELECT name AS a FROM s_town");
    for (int level = 0; level < 10; ++level)
        nestedOnTable = QStringLiteral("SELECT a||a||a||a AS a FROM (%1)").arg(nestedOnTable);
    // Subqueries in WHERE, each naming the alias of the one around it four times.
    QString aliasesNested = QStringLiteral("1");
    for (int level = 10; level > 0; --level)
        aliasesNested = QStringLiteral("(SELECT a%1||a%1||a%1||a%1 AS a%2 WHERE %3)").arg(level - 1).arg(level).arg(aliasesNested);
    // Common table expressions, each naming the one before four times.
    QString tables = QStringLiteral("c0(a) AS (VALUES (1))");
    for (int level = 1; level <= 10; ++level)
        tables += QStringLiteral(", c%1(a) AS (SELECT 1 FROM c%2 AS p, c%2 AS q, c%2 AS r, c%2 AS s)").arg(level).arg(level - 1);
    const QString longValue = QStringLiteral("'") + QString(128 * 1000, QLatin1Char('x')) + QStringLiteral("'");
    // A 1 MB value copied into a register of its own by each sort key: a stretch of SQLite's work without a
    // jump, where it looks at nothing else (9-17 s and 700 MB before what it holds was bounded).
    const QString megabyteRow = QStringLiteral("INSERT INTO s_color (id, name) VALUES (990001, hex(zeroblob(524000)))");
    struct Case {
        const char* name;
        QStringList lines;   // after "DELETE FROM s_color"; the last one is refused
        const char* says;    // part of the refusal ("a|b": either)
    };
    // What the gate ends at: what these hold, long before any time bound.
    const char* const held = "held at once";
    const Case cases[] = {
        // 47 s and 1.3 GB in SQLite's compiler before any bound acted.
        {"subqueries in FROM nested 11 deep", {HostileLine("nested")}, "too big"},
        // 13-34 s in 1.9 GB.
        {"a 100 KB value in FROM named 20,000 times", {HostileLine("named")}, "instructions"},
        // One compile of 10 levels took 9.7 s.
        {"subqueries nested 10 deep on a table", {"INSERT INTO s_color (name) " + nestedOnTable}, "too big"},
        // Seconds, most of them a compile without any bound made only to word the refusal.
        {"a balanced AND and OR tree of 229 KB", {HostileLine("andor")}, "instructions"},
        {"a 100 KB value's alias named 20,000 times", {HostileLine("aliased")}, held},
        {"a 100 KB value of VALUES in FROM named 20,000 times", {HostileLine("valuesfrom")}, "instructions"},
        {"a 128 KB value ordered by its number 1,999 times",
         {"INSERT INTO s_color (name) SELECT " + longValue + " FROM s_town ORDER BY " + Joined("1", 1999, ",")}, held},
        {"a 250 KB value named 200 times by its alias",
         {"INSERT INTO s_color (name) SELECT '" + QString(250 * 1000, QLatin1Char('x')) + "' AS a WHERE a IN (" +
          Joined("a", 200, ",") + ")"},
         held},
        {"aliases of subqueries nested 10 deep", {"INSERT INTO s_color (name) SELECT 'xxxxxxxxxxxxxxxx' AS a0 WHERE " + aliasesNested},
         held},
        {"common table expressions naming each other", {"INSERT INTO s_color (name) WITH " + tables + " SELECT 1 FROM c10"},
         held},
        {"a 1 MB value deleted through 600 sort keys", HostileLines("sortkeys"), held},
        {"a 1 MB value updated through 600 sort keys",
         {megabyteRow, "UPDATE s_color SET name = 'y' WHERE id = 990001 ORDER BY name" + Joined(",name", 599, "") + " LIMIT 1"},
         held},
        {"a 1 MB value selected through 245 sort keys",
         {megabyteRow, "INSERT INTO s_color (name) SELECT name FROM s_color ORDER BY name" + Joined(",name", 244, "")},
         held},
    };
    // What a statement holds bounded at 32 MB: every shape meets it within a fraction of a second here, about the
    // time taking 32 MB of fresh memory takes.
    constexpr qint64 kHeld = 32 * 1024 * 1024;
    const BoundsInForce heldBound(HeldBoundOf(kHeld));
    TimeAllowance allowed(1000, 8, [] { return FreshMemoryMs(kHeld); });
    const auto before = Dump(folder.dbPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines{QStringLiteral("DELETE FROM s_color")};
        for (const QString& line : c.lines) {
            ASSERT_LE(line.toUtf8().size(), kHandbookLineBytes);
            lines << line;
        }
        PeakMemory peak;
        peak.start();
        const qint64 cpu = ThreadCpuMs();
        const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_color"), lines);
        // The thread's own work: what SQLite did, whatever the machine's load (at most about a tenth of a second
        // here).
        const qint64 took = ThreadCpuMs() - cpu;
        EXPECT_TRUE(allowed.admits(took)) << took << " ms of processor time, " << allowed.describe();
        if (peak.growth() >= 0) {
            EXPECT_LT(peak.growth(), kPeakPerLineBytes) << peak.growth() / (1024 * 1024) << " MB";
        }
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QStringLiteral("line %1").arg(lines.size()))) << r.error.left(300).toStdString();
        EXPECT_TRUE(SaysOneOf(r.error, c.says)) << r.error.left(300).toStdString();
        EXPECT_EQ(Dump(folder.dbPath()), before);
    }
    // What the words of a statement count outside literals, quoted names and comments.
    const HandbookResult r = ApplyHandbookStatements(
        db, QStringLiteral("s_town"),
        {"INSERT INTO s_town (id, name) SELECT 1, 'with recursive' FROM s_color WHERE \"name\" <> 'WITH' "
         "/* WITH RECURSIVE */ -- WITH",
         "UPDATE s_town SET name = name || (VALUES ('x')) WHERE id IN (VALUES (1), (2))"});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(towns(), (std::vector<QStringList>{{"1", "with recursivex"}, {"7", "Old town"}}));
}

TEST_F(ApplyTest, EveryStatementThatChangesOnlyItsDictionaryAndReadsOnlyDictionariesIsApplied)
{
    db.exec(QStringLiteral("INSERT INTO s_firms (id, name) VALUES (1, 'Firm one'), (2, 'Firm two')"));
    db.exec(QStringLiteral("INSERT INTO s_color (id, name) VALUES (2, 'black')"));
    // As a site may send its rows: an insert-if-missing, a compound INSERT of SQLite's 500 arms, an UPDATE and a
    // DELETE with subqueries, an INSERT of 600 rows from a subquery of VALUES (each refused before, and with it the
    // whole dictionary); then a common table expression and a window function inside an INSERT, and subqueries
    // that change what they name.
    QStringList lines = HostileLines("subqueries");
    lines << "INSERT INTO s_color (id, name) WITH f AS (SELECT id, name FROM s_firms) SELECT id + 992000, name FROM f"
          << "WITH f AS (SELECT id, name FROM s_firms WHERE id = 1) INSERT INTO s_color (id, name) SELECT 994000, name FROM f"
          << "INSERT INTO s_color (id, name) SELECT 993000 + row_number() OVER (ORDER BY id DESC), name FROM s_firms"
          << "UPDATE s_color SET name = (SELECT upper(name) FROM s_firms WHERE s_firms.id = s_color.id) "
             "WHERE id IN (SELECT id FROM s_firms) AND EXISTS (SELECT 1 FROM s_firms WHERE id = 2)"
          << "DELETE FROM s_color WHERE id IN (SELECT id + 992000 FROM s_firms WHERE name LIKE '%two') "
             "AND NOT EXISTS (SELECT 1 FROM s_firms WHERE id = 99)";
    const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_color"), lines);
    ASSERT_TRUE(r.ok) << r.error.left(300).toStdString();
    SecondConnection c(folder.dbPath());
    EXPECT_EQ(c.count(QStringLiteral("select * from s_color where id between 990100 and 990599 and name = 'arm'")), 500);
    EXPECT_EQ(c.count(QStringLiteral("select * from s_color where id between 990700 and 991299 and name = 'row'")), 600);
    EXPECT_EQ(c.rows(QStringLiteral("select id, name from s_color where id < 990100 or id >= 992000 order by id")),
              (std::vector<QStringList>{{"1", "FIRM ONE"},
                                        {"2", "FIRM TWO"},
                                        {"990090", "x"},
                                        {"992001", "Firm one"},
                                        {"993001", "Firm two"},
                                        {"993002", "Firm one"},
                                        {"994000", "Firm one"}}));
    // Run again, the insert-if-missing inserts nothing (and the rows of the others meet their keys).
    const HandbookResult again = ApplyHandbookStatements(db, QStringLiteral("s_color"), {lines[0]});
    EXPECT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_EQ(c.count(QStringLiteral("select * from s_color where id = 990090")), 1);
}

TEST_F(ApplyTest, AStatementMeetsItsTimeBoundAfterTheSameWorkWhateverTheMachinesLoad)
{
    // A dictionary copied with a window function. The case is made from the statement's work as measured here
    // alone: rows enough for about a tenth of the bound, then busy loops sharing the thread's processor, enough
    // for the time that passes to come to about three times the bound.
    constexpr int kBound = StatementTimeBound::kForTime;
    const StatementTimeBound bound(kBound);
    const QStringList lines{"INSERT INTO s_town (id, name, name_ru) SELECT id + 1000000, name, "
                            "row_number() OVER (ORDER BY name_ru DESC) FROM s_marks"};
    const auto fill = [&](int rows) {
        db.exec(QStringLiteral("DELETE FROM s_marks"));
        db.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                               "INSERT INTO s_marks (id, name, name_ru) SELECT x, 'Mark ' || x, 'Make ' || (%1 - x) FROM c")
                    .arg(rows));
    };
    const auto clear = [&] { db.exec(QStringLiteral("DELETE FROM s_town WHERE id > 1000000")); };
    // The less of two runs: the first statement of a process also pays for what is done once (the first use of
    // its memory, the checks of the library).
    const auto workAlone = [&] {
        qint64 least = -1;
        for (int run = 0; run < 2; ++run) {
            const qint64 cpu = ThreadCpuMs();
            const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_town"), lines);
            const qint64 work = ThreadCpuMs() - cpu;
            EXPECT_TRUE(r.ok) << r.error.toStdString();
            clear();
            least = least < 0 ? work : std::min(least, work);
        }
        return std::max<qint64>(least, 1);
    };
    const qint64 aim = kBound / 10;
    int rows = 25000;
    fill(rows);
    qint64 alone = workAlone();
    if (alone < aim / 2 || alone > 2 * aim) {
        // The rows in proportion; what the statement holds grows with them, no more than its bound allows with
        // room to spare.
        rows = int(std::clamp<qint64>(qint64(rows) * aim / alone, 1000, 200000));
        fill(rows);
        alone = workAlone();
    }
    if (alone > kBound / 4)
        GTEST_SKIP() << "the statement alone takes " << alone << " ms of work here over " << rows
                     << " rows, too close to the bound of " << kBound << " ms for the case";

    // This thread shares one processor with the loops: the bound passes on the wall clock long before the work
    // is done. Where it did not pass (the loops got less of the processor than their share), once more with
    // twice as many.
    int loops = int(std::clamp<qint64>(3 * kBound / alone, 3, 300));
    for (int attempt = 0;; ++attempt) {
        SharedProcessor shared(loops);
        ASSERT_TRUE(shared.pinned());
        const qint64 cpu = ThreadCpuMs();
        QElapsedTimer wall;
        wall.start();
        const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_town"), lines);
        const qint64 work = ThreadCpuMs() - cpu;
        const qint64 passed = wall.elapsed();
        shared.end();
        // What the case is about: the work far under the bound, the time that passed over it. Sharing a
        // processor costs the same statement more work (caches, a busy machine's own load): where it came near
        // the bound, the case is made again over half the rows, and only a statement far under it is judged.
        const bool farUnder = work < kBound / 2;
        if (farUnder) {
            // Before, the bound was read on the wall clock, and the statement was refused "longer than 1 second".
            EXPECT_TRUE(r.ok) << r.error.toStdString() << " (" << rows << " rows, " << loops << " loops, work alone "
                              << alone << " ms, shared " << work << " ms, " << passed << " ms passed)";
            EXPECT_EQ(SecondConnection(folder.dbPath()).count(QStringLiteral("select * from s_town where id > 1000000")),
                      rows);
            if (passed > kBound || HasFailure())
                return;
        }
        if (attempt == 2)
            GTEST_SKIP() << "the shared processor did not make the case here (" << passed << " ms passed, " << work
                         << " ms of work over " << rows << " rows, " << loops << " loops); it shows nothing";
        clear();
        if (farUnder) {
            loops *= 2;
        } else {
            rows = std::max(rows / 2, 1000);
            fill(rows);
        }
    }
}

TEST_F(ApplyTest, WhatAStatementKeepsInTemporaryStorageIsBoundedAsWhatItHolds)
{
    // What SQLite would spill to temporary files is written where the kernel counts it.
    ASSERT_EQ(WritesUnseenIn(folder.folder()), QString());
    const SqliteTempFolder temp(folder.folder());
    // 1,000 rows of 30 KB (within every bound), then a line that sorts 2,000 copies of them: 60 MB. Before, the
    // sorter kept 2 MB in memory and wrote the rest to a temporary file the gate does not see: each such line
    // wrote 150-540 MB before its time ended it.
    QStringList lines{QStringLiteral("DELETE FROM s_color")};
    for (int i = 1; i <= 1000; ++i)
        lines << QStringLiteral("INSERT INTO s_color (id, name) VALUES (%1, hex(zeroblob(15000)))").arg(990000 + i);
    for (int i = 0; i < 10; ++i)
        lines << QStringLiteral("DELETE FROM s_color WHERE id = -1 - (SELECT count(*) FROM (SELECT a.name FROM s_color a, "
                                "s_color b WHERE a.id > 990000 AND b.id BETWEEN 990001 AND 990002 ORDER BY a.name))");
    const BoundsInForce held(HeldBoundOf(32 * 1024 * 1024));
    const auto before = Dump(folder.dbPath());
    PeakMemory peak;
    peak.start();
    const qint64 written = ThreadWriteBytes();
    const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_color"), lines);
    const qint64 wrote = ThreadWriteBytes() - written;
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("line 1002"))) << r.error.left(300).toStdString();
    EXPECT_TRUE(r.error.contains(QStringLiteral("held at once"))) << r.error.left(300).toStdString();
    // The rows' pages the cache wrote out before the refusal, and nothing of the sort.
    EXPECT_LT(wrote, kHandbookGrowthLimitBytes) << wrote / (1024 * 1024) << " MB";
    // What the sort kept in memory instead stayed within the statement's bound (beside what a sanitizer
    // build holds back of freed blocks, the first time it does).
    if (peak.growth() >= 0) {
        EXPECT_LT(peak.growth(), kPeakPerLineBytes + kPeakBesideReplyBytes) << peak.growth() / (1024 * 1024) << " MB";
    }
    EXPECT_TRUE(Dump(folder.dbPath()) == before);
}

TEST_F(ApplyTest, ARefusalOfTheGateFailsItsStatementWhateverAFunctionMadeOfIt)
{
    // LIKE runs SQLite's own like() on a connection of its own: when the gate refused the copy of its value,
    // the refusal was dropped, the pattern saw NULL, and "miss" was committed as the run's success. Whatever
    // the value's length, the statement either matches or fails with the bound's words.
    QString copies;
    for (int i = 0; i < 17; ++i)
        copies += QStringLiteral("(SELECT name FROM s_color WHERE id = 990001) AS a%1, ").arg(i);
    const QString compare = QStringLiteral("INSERT INTO s_color (id, name) SELECT 5, CASE WHEN t LIKE '0%' THEN 'hit' "
                                           "ELSE 'miss' END FROM (SELECT ") +
                            copies + QStringLiteral("(SELECT name FROM s_color WHERE id = 990001) AS t)");
    const BoundsInForce held(HeldBoundOf(32 * 1024 * 1024));
    const auto before = Dump(folder.dbPath());
    int refused = 0;
    for (int length = 400000; length <= 470000; length += 5000) {
        SCOPED_TRACE(length);
        const HandbookResult r = ApplyHandbookStatements(
            db, QStringLiteral("s_color"),
            {"DELETE FROM s_color", QStringLiteral("INSERT INTO s_color (id, name) VALUES (990001, hex(zeroblob(%1)))").arg(length),
             compare});
        const QString made = SecondConnection(folder.dbPath()).scalar(QStringLiteral("select name from s_color where id = 5"));
        if (r.ok) {
            EXPECT_EQ(made, QStringLiteral("hit"));
            db.exec(QStringLiteral("DELETE FROM s_color"));
            db.exec(QStringLiteral("INSERT INTO s_color (id, name) VALUES (1, 'white')"));
        } else {
            ++refused;
            EXPECT_TRUE(r.error.contains(QStringLiteral("line 3"))) << r.error.toStdString();
            EXPECT_TRUE(r.error.contains(QStringLiteral("held at once"))) << r.error.toStdString();
            EXPECT_EQ(Dump(folder.dbPath()), before);
        }
    }
    EXPECT_GT(refused, 0) << "no length met the bound; the case shows nothing";
}

TEST_F(ApplyTest, ACommonTableExpressionWhoseRowsAreOnlyCountedIsApplied)
{
    db.exec(QStringLiteral("INSERT INTO s_firms (id, name) VALUES (1, 'Firm one'), (2, 'Firm two')"));
    // SQLite names the expression itself to the authorizer for such a read: before, each was refused
    // "reading table n" and stopped the run.
    const HandbookResult r = ApplyHandbookStatements(
        db, QStringLiteral("s_color"),
        {"WITH n AS (SELECT id FROM s_firms) INSERT INTO s_color (id, name) SELECT 99, 'x' WHERE EXISTS (SELECT 1 FROM n)",
         "WITH n AS MATERIALIZED (SELECT id FROM s_firms) INSERT INTO s_color (id, name) SELECT 98, 'n' || count(*) FROM n",
         "WITH n AS (SELECT id FROM s_firms) UPDATE s_color SET name = name || (SELECT count(*) FROM n) WHERE id = 98",
         "WITH n AS NOT MATERIALIZED (SELECT id FROM s_firms) DELETE FROM s_color WHERE id = 99 AND EXISTS (SELECT 1 FROM n)"});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(SecondConnection(folder.dbPath()).rows(QStringLiteral("select id, name from s_color order by id")),
              (std::vector<QStringList>{{"1", "white"}, {"98", "n22"}}));
    // A table of the file that is no dictionary stays unread, also when only its rows are counted, and so does
    // what SQLite itself offers as tables.
    const auto before = Dump(folder.dbPath());
    struct Refused {
        const char* line;
        const char* table;
    };
    const Refused refused[] = {
        {"INSERT INTO s_color (id, name) SELECT 97, count(*) FROM users", "users"},
        {"INSERT INTO s_color (id, name) SELECT 97, 'x' WHERE EXISTS (SELECT 1 FROM main.users)", "users"},
        {"WITH n AS (SELECT 1 FROM users) INSERT INTO s_color (id, name) SELECT 97, count(*) FROM n", "users"},
        {"INSERT INTO s_color (id, name) SELECT 97, count(*) FROM dbstat", "dbstat"},
        {"WITH dbstat AS (SELECT 1) INSERT INTO s_color (id, name) SELECT 97, count(*) FROM main.dbstat", "dbstat"},
        {"INSERT INTO s_color (id, name) SELECT 97, count(*) FROM pragma_table_list", "pragma_table_list"},
    };
    for (const Refused& c : refused) {
        const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_color"), {QString::fromLatin1(c.line)});
        EXPECT_FALSE(r.ok) << c.line;
        EXPECT_TRUE(r.error.contains(QStringLiteral("reading table ") + QLatin1String(c.table))) << r.error.toStdString();
        EXPECT_EQ(Dump(folder.dbPath()), before) << c.line;
    }
}

TEST_F(ApplyTest, ALineHoldingANulByteIsRefusedNamingIt)
{
    db.exec(QStringLiteral("INSERT INTO s_firms (id, name) VALUES (1, 'kept')"));
    const auto before = Dump(folder.dbPath());
    // Before, SQLite read the line up to the NUL: the DELETE after it was dropped unsaid and the table committed.
    static const char kLine[] = "INSERT INTO s_firms (id, name) VALUES (990201, 'n')\0; DELETE FROM s_firms WHERE id=1";
    const QString line = QString::fromUtf8(QByteArray(kLine, sizeof(kLine) - 1));
    ASSERT_TRUE(line.contains(QChar(0)));
    HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_firms"), {"UPDATE s_firms SET name = 'x'", line});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("line 2"))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QStringLiteral("NUL byte"))) << r.error.toStdString();
    EXPECT_EQ(Dump(folder.dbPath()), before);
    // The same as the site sends it.
    const QByteArray text = "@data_start\r\nUPDATE s_firms SET name = 'x'\r\n" + line.toUtf8() + "\r\n@data_end\r\n";
    r = ApplyHandbookReply(db, QStringLiteral("s_firms"), text.toBase64());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("line 2"))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QStringLiteral("NUL byte"))) << r.error.toStdString();
    EXPECT_EQ(Dump(folder.dbPath()), before);
}

TEST_F(ApplyTest, EachLineIsReadInItsOwnEncoding)
{
    // One line in UTF-8, one in windows-1251 ("Модель 1251"), in one block.
    const QByteArray text = "@data_start\r\nDELETE FROM s_marks\r\n"
                            "INSERT INTO s_marks (id, name) VALUES (1, '" + QStringLiteral("Модель утф").toUtf8() + "')\r\n"
                            "INSERT INTO s_marks (id, name) VALUES (2, '\xcc\xee\xe4\xe5\xeb\xfc 1251')\r\n@data_end\r\n";
    const HandbookResult r = ApplyHandbookReply(db, QStringLiteral("s_marks"), text.toBase64());
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(SecondConnection(folder.dbPath()).rows(QStringLiteral("select id, name from s_marks order by id")),
              (std::vector<QStringList>{{"1", QStringLiteral("Модель утф")}, {"2", QStringLiteral("Модель 1251")}}));
}

TEST_F(ApplyTest, AByteOrderMarkIsPassedOverWhereSqliteReadsItAsABlank)
{
    // Before, the mark was read as part of the first word and the line refused as "of the kind INSERT"; at a
    // line's start first, then also before a line's second statement, after a blank, and twice.
    const QByteArray text = "@data_start\r\n\xEF\xBB\xBF" "DELETE FROM s_marks\r\n"
                            "\xEF\xBB\xBFINSERT INTO s_marks (id, name) VALUES (1, 'marked')\r\n"
                            "INSERT INTO s_marks (id, name) VALUES (2, 'a'); \xEF\xBB\xBFINSERT INTO s_marks (id, name) VALUES (3, 'b')\r\n"
                            " \xEF\xBB\xBFINSERT INTO s_marks (id, name) VALUES (4, 'c')\r\n"
                            "\xEF\xBB\xBF\xEF\xBB\xBFINSERT INTO s_marks (id, name) VALUES (5, 'd')\r\n@data_end\r\n";
    const HandbookResult r = ApplyHandbookReply(db, QStringLiteral("s_marks"), text.toBase64());
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(SecondConnection(folder.dbPath()).rows(QStringLiteral("select id, name from s_marks order by id")),
              (std::vector<QStringList>{{"1", "marked"}, {"2", "a"}, {"3", "b"}, {"4", "c"}, {"5", "d"}}));
    // Where SQLite reads it as part of a name, it is no blank: the statement is refused for its kind.
    const HandbookResult named = ApplyHandbookStatements(db, QStringLiteral("s_marks"),
                                                         {QString::fromUtf8("SELECT\xEF\xBB\xBF 1")});
    EXPECT_FALSE(named.ok);
}

TEST_F(ApplyTest, ALineIsHeldToTheLineBoundAsTheSiteSendsIt)
{
    // 200,000 bytes in windows-1251, 400,000 in UTF-8: before, refused as "has 400... bytes".
    const QByteArray head = "INSERT INTO s_marks (id, name) VALUES (1, '";
    const QByteArray cyrillic = head + QByteArray(200000 - head.size() - 2, '\xcc') + "')";
    // One byte over the bound, as sent.
    const QByteArray over = head + QByteArray(kHandbookLineBytes + 1 - head.size() - 2, '\xcc') + "')";
    HandbookResult r = ApplyHandbookReply(db, QStringLiteral("s_marks"), ("@data_start\r\n" + cyrillic + "\r\n@data_end\r\n").toBase64());
    EXPECT_TRUE(r.ok) << r.error.left(300).toStdString();
    EXPECT_EQ(SecondConnection(folder.dbPath()).scalar(QStringLiteral("select length(name) from s_marks where id = 1")),
              QString::number(200000 - head.size() - 2));
    r = ApplyHandbookReply(db, QStringLiteral("s_marks"), ("@data_start\r\n" + over + "\r\n@data_end\r\n").toBase64());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("this one has %1 bytes").arg(kHandbookLineBytes + 1))) << r.error.left(300).toStdString();
}

TEST_F(ApplyTest, ATableWhoseLinesChangeNothingEndsWithoutWaitingForReaders)
{
    // Another program reads the file, in a transaction it keeps open.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(folder.dbPath()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT count(*) FROM s_color", nullptr, nullptr, nullptr), SQLITE_OK);
    const int waitBefore = BusyTimeoutMs();
    SetBusyTimeoutMs(500);
    // Before, each waited for the reader at its commit and failed as the file in use.
    for (const QByteArray& block : {QByteArray("@data_start\r\n@data_end\r\n"),
                                    QByteArray("@data_start\r\nDELETE FROM s_color WHERE id = -5\r\n@data_end\r\n")}) {
        const HandbookResult r = ApplyHandbookReply(db, QStringLiteral("s_color"), block.toBase64());
        EXPECT_TRUE(r.ok) << block.toStdString() << ": " << r.error.toStdString();
    }
    SetBusyTimeoutMs(waitBefore);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

TEST_F(ApplyTest, AnotherProgramsLockIsWaitedForOnceWhicheverStatementSpillOrCommitMeetsIt)
{
    // 30,000 rows of 1 KB: a statement that changes every one of them leaves more pages changed than the page
    // cache keeps between statements, which are written out as it ends; that write needs the file whole, which a
    // reader keeps from it.
    db.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 30000) "
                           "INSERT INTO s_color (id, name) SELECT x + 10, hex(zeroblob(500)) FROM c"));
    constexpr int kWaitMs = 1000;   // the program's 5 s, shortened for the test's time
    db.setLockWaitMs(kWaitMs);
    // The time allowed: the one wait, and the same work without the lock (every row changed and written), measured
    // here, with room.
    TimeAllowance allowed(kWaitMs + 250, 2, [this] {
        const ThreadTime alone;
        const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_color"), {"UPDATE s_color SET name_en = 'w'"});
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        return alone.ownMs();
    });
    const auto before = Dump(folder.dbPath());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(folder.dbPath()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT count(*) FROM s_color", nullptr, nullptr, nullptr), SQLITE_OK);
    const quint64 waits = LockWaitsRunOut();
    const ThreadTime took;
    // Before, the spill, the statements after it and the commit each waited: three waits.
    const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_color"), {"UPDATE s_color SET name_en = 'x'"});
    const qint64 ownMs = took.ownMs();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(DatabaseInUseText(folder.dbPath()))) << r.error.toStdString();
    EXPECT_EQ(LockWaitsRunOut() - waits, 1u);
    EXPECT_EQ(Dump(folder.dbPath()), before);
    // One wait, and the statement's own work (a fraction of a second here).
    EXPECT_TRUE(allowed.admits(ownMs)) << ownMs << " ms (" << took.wallMs() << " ms on the clock), " << allowed.describe();
    // The next table waits again.
    EXPECT_TRUE(ApplyHandbookStatements(db, QStringLiteral("s_color"), {"UPDATE s_color SET name_en = 'y'"}).ok);
}

// Once the table's one wait for another program's lock has run out, none of its writes can reach the file:
// SQLite would keep every page the statements change in memory and run them all before the commit is refused.
// The table ends at once instead, rolled back, told as the file in use by another program.
TEST_F(ApplyTest, ATableEndsOnceItsLockWaitHasRunOut)
{
    db.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 30000) "
                           "INSERT INTO s_color (id, name) SELECT x + 10, hex(zeroblob(500)) FROM c"));
    db.setLockWaitMs(500);
    const QString rewrite = QStringLiteral("UPDATE s_color SET name_en = name_en || ''");
    const auto before = Dump(folder.dbPath());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(folder.dbPath()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT count(*) FROM s_color", nullptr, nullptr, nullptr), SQLITE_OK);
    // The first statement's pages must be written out as it ends (more of them than the page cache keeps between
    // statements), and the reader keeps them from the file.
    // Before, the twenty after it ran too, and the last line's refusal was what the table was told for. Where the
    // table ends is told exactly by the line the refusal names; no time is judged: the statements after the first
    // cost little each with their pages kept in memory, and the processor time of the fault (402 ms) could not be
    // told from the mend's.
    const QStringList reply = QStringList{QStringLiteral("UPDATE s_color SET name_en = 'x'")} + QStringList(20, rewrite) +
                              QStringList{QStringLiteral("DROP TABLE users")};
    const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_color"), reply);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("line 1 of the reply's block"))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(DatabaseInUseText(folder.dbPath()))) << r.error.toStdString();
    EXPECT_EQ(Dump(folder.dbPath()), before);
}

// What the table's statements changed is given back however the table ends: SQLite's count, and the process's
// resident memory, the table run on a thread of its own as the program runs it. Before, 16-40 MB of the changed
// pages stayed resident after each of these endings (freed, but kept by the allocator for a later table).
TEST_F(ApplyTest, ThePagesAStatementChangedAreGivenBackHoweverTheTableEnds)
{
    db.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 40000) "
                           "INSERT INTO s_color (id, name) SELECT x + 10, hex(zeroblob(500)) FROM c"));
    db.setLockWaitMs(300);
    struct Case {
        const char* name;
        QStringList statements;
        bool locked;   // another program reads the file from the start
        bool ok;
    };
    const QStringList update{QStringLiteral("UPDATE s_color SET name_en = 'x' || id")};
    const Case cases[] = {
        {"another program's lock at the write-out", update, true, false},
        {"a later statement refused", update + QStringList{QStringLiteral("UPDATE s_color SET nosuch = 1")}, false, false},
        {"committed", update, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sqlite3* other = nullptr;
        if (c.locked) {
            ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(folder.dbPath()).constData(), &other, SQLITE_OPEN_READWRITE,
                                      nullptr),
                      SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT count(*) FROM s_color", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        PeakMemory memory;
        memory.start();
        const sqlite3_int64 before = sqlite3_memory_used();
        HandbookResult r;
        std::thread([&] { r = ApplyHandbookStatements(db, QStringLiteral("s_color"), c.statements); }).join();
        // The connection's page cache (2 MB) and what else it keeps.
        const sqlite3_int64 held = sqlite3_memory_used() - before;
        const qint64 resident = memory.held();
        if (other) {
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
            EXPECT_TRUE(r.error.contains(DatabaseInUseText(folder.dbPath()))) << r.error.toStdString();
        }
        EXPECT_EQ(r.ok, c.ok) << r.error.toStdString();
        EXPECT_GT(memory.growth(), 30 * 1024 * 1024) << "the statement's pages were kept while it ran";
        EXPECT_LT(held, 6 * 1024 * 1024) << held / 1024 << " KB";
        EXPECT_LT(resident, 8 * 1024 * 1024 + kFreedHeldBackBytes) << resident / 1024 << " KB still resident";
    }
}

TEST_F(ApplyTest, WhatARefusalQuotesOfALineIsBoundedWhateverSqliteQuotes)
{
    // SQLite's words quote the token they stop at whole: before, the refusal carried 250,174 characters of it.
    const QString letters(250000, QLatin1Char('x'));
    const QStringList lines{"INSERT INTO s_color(id, name) VALUES(990001, 2) " + letters,
                            "INSERT INTO \"" + letters + "\" (id) VALUES (1)"};
    for (const QString& line : lines) {
        const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_color"), {line});
        EXPECT_FALSE(r.ok);
        EXPECT_LT(r.error.size(), 1000) << r.error.left(300).toStdString();
        EXPECT_TRUE(r.error.startsWith(QStringLiteral("line 1 of the reply's block"))) << r.error.left(300).toStdString();
    }
    const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_color"), {lines[0]});
    EXPECT_TRUE(r.error.endsWith(QStringLiteral("syntax error"))) << r.error.right(300).toStdString();
}

namespace {

// What SQLite holds at its most while the run goes (its allocations less what it freed, as it counts them), above
// what it held before.
class SqlitePeak {
public:
    SqlitePeak()
    {
        sqlite3_int64 current = 0;
        sqlite3_int64 peak = 0;
        sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &peak, 1);
        m_before = current;
    }
    qint64 growth() const
    {
        sqlite3_int64 current = 0;
        sqlite3_int64 peak = 0;
        sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &peak, 0);
        return peak - m_before;
    }

private:
    qint64 m_before = 0;
};

// A dictionary of some 57 MB, near the most one may hold: 1.3 million makes in s_marks (ids 1 up, of 500 firms),
// and 250 firms in s_firms.
constexpr int kMakes = 1300000;
void FillMakes(Database& db, int makes = kMakes)
{
    db.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                           "INSERT INTO s_marks (id, id_s_firms, name, name_ru, name_en) SELECT x, x %% 500, 'Mark ' || x, "
                           "'Make ' || (%1 - x), 'Model ' || (x * 7 %% 100000) FROM c")
                .arg(makes)
                .replace(QStringLiteral("%%"), QStringLiteral("%")));
    db.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 250) "
                           "INSERT INTO s_firms (id, name) SELECT x, 'Firm ' || x FROM c"));
}

// The bytes of the pages a table fills in the file.
qint64 TablePagesBytes(const QString& dbPath, const char* table)
{
    SecondConnection c(dbPath);
    return c.count(QStringLiteral("select * from dbstat where name = '%1'").arg(QLatin1String(table))) *
           c.scalar(QStringLiteral("pragma page_size")).toLongLong();
}

} // namespace

TEST_F(ApplyTest, LegitimateStatementsOverTheLargestDictionariesAreApplied)
{
    // Before, grouping, sorting or numbering the rows of the largest dictionary was refused for its time or for
    // what it held, and much smaller ones were on a slower machine.
    constexpr int kRows = kMakes;
    FillMakes(db);
    ASSERT_GT(SecondConnection(folder.dbPath()).count(QStringLiteral("select * from dbstat where name = 's_marks'")) * 4096,
              56LL * 1024 * 1024);
    // What they take of the time bound is measured apart (bench/handbook.cpp): a test does not time the machine.
    const StatementTimeBound bound(StatementTimeBound::kUnbounded);
    const int kept = SecondConnection(folder.dbPath()).count(QStringLiteral("select * from s_marks where id_s_firms between 1 and 250"));
    struct Case {
        const char* table;
        QStringList reply;
        int rows;   // the table's rows after it
    };
    const Case cases[] = {
        // Copies grouped, sorted and numbered, each cleared again, in one reply.
        {"s_town",
         {"INSERT INTO s_town (id, name, name_ru) SELECT min(id) + 1000000, name, count(*) FROM s_marks GROUP BY name",
          "DELETE FROM s_town WHERE id > 1000000",
          "INSERT INTO s_town (id, name, name_ru) SELECT id + 1000000, upper(name), name_ru FROM s_marks ORDER BY name",
          "DELETE FROM s_town WHERE id > 1000000",
          "INSERT INTO s_town (id, name, name_ru) SELECT id + 1000000, name, row_number() OVER (ORDER BY name_ru DESC) "
          "FROM s_marks"},
         kRows + 1},
        // Changed through a subquery, changed whole twice, deleted through a subquery: in one reply.
        {"s_marks",
         {"UPDATE s_marks SET name_jp = 'a' WHERE id IN (SELECT id FROM s_marks WHERE id_s_firms < 250)",
          "UPDATE s_marks SET name_en = 'b'", "UPDATE s_marks SET name_en = 'c'",
          "DELETE FROM s_marks WHERE NOT EXISTS (SELECT 1 FROM s_firms WHERE s_firms.id = s_marks.id_s_firms)"},
         kept},
        // Deleted and copied back.
        {"s_town", {"DELETE FROM s_town", "INSERT INTO s_town (id, name, name_ru) SELECT id, name, name_ru FROM s_marks"}, kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.join(QStringLiteral("; ")).left(120).toStdString());
        const SqlitePeak peak;
        const HandbookResult r = ApplyHandbookStatements(db, QLatin1String(c.table), c.reply);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(SecondConnection(folder.dbPath()).count(QStringLiteral("select * from %1").arg(QLatin1String(c.table))), c.rows);
        // What the statements held: at most about half of what one may hold (the page cache beside it).
        EXPECT_LT(peak.growth(), kHandbookStatementHeldBytes / 2 + 16 * 1024 * 1024) << peak.growth() / (1024 * 1024) << " MB";
    }
}

// A copy of a dictionary is applied whatever the order its rows come in, and writes each page it changes about once
// through the file system (the file's pages, and the rollback journal's copy of those the file had). Before, the page
// cache (2 MB) wrote the same pages out and read them back again and again for rows that came away from the key's
// order: the copies in no order and in a random order of the largest dictionary were refused as over the gigabyte.
// The case needs a copy many times the page cache, not the largest dictionary: what the copies of that one take of
// each bound is measured apart (bench/handbook_bounds.cpp), and a scattered insert into it is the next test's.
TEST_F(ApplyTest, ACopyOfTheLargestDictionaryIsAppliedWhateverTheOrderOfItsRows)
{
    // 325,000 makes: some 14 MB, seven times the page cache.
    constexpr int kCopied = kMakes / 4;
    FillMakes(db, kCopied);
    const StatementTimeBound bound(StatementTimeBound::kUnbounded);
    struct Case {
        const char* order;
        const char* statement;
        int rows;   // copied
    };
    const Case cases[] = {
        {"in the key's order", "INSERT INTO s_town (id, name, name_ru) SELECT id + 10000000, name, name_en FROM s_marks", kCopied},
        {"against it", "INSERT INTO s_town (id, name, name_ru) SELECT 20000000 - id, name, name_en FROM s_marks", kCopied},
        {"in no order", "INSERT INTO s_town (id, name) SELECT id_s_firms * 10000000 + id, name FROM s_marks", kCopied},
        {"sorted by other columns",
         "INSERT INTO s_town (id, name, name_ru) SELECT id + 10000000, name, name_en FROM s_marks ORDER BY name_en, name",
         kCopied},
        {"in a random order",
         "INSERT INTO s_town (id, name, name_ru) SELECT id + 10000000, name, name_en FROM s_marks ORDER BY random()", kCopied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        const SqlitePeak peak;
        const qint64 written = ThreadWrittenThroughFiles();
        const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_town"), {QLatin1String(c.statement)});
        const qint64 wrote = ThreadWrittenThroughFiles() - written;
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(SecondConnection(folder.dbPath()).count(QStringLiteral("select * from s_town")), c.rows + 1);
        // The pages the copy filled, as the file holds them now.
        const qint64 pages = TablePagesBytes(folder.dbPath(), "s_town");
        // What reached the file system: each of those pages once (the rollback journal keeps no copy of a page the
        // file had free), with room for the file's own pages and the journal's few.
        ASSERT_GE(written, 0) << "the kernel's count of what this thread writes cannot be read";
        EXPECT_GE(wrote, pages) << wrote / 1024 << " KB for " << pages / 1024 << " KB of pages";
        EXPECT_LE(wrote, pages * 3 / 2 + 1024 * 1024) << wrote / 1024 << " KB for " << pages / 1024 << " KB of pages";
        // What it held, the pages it changed among it: at most about half of what one may hold.
        EXPECT_LT(peak.growth(), kHandbookStatementHeldBytes / 2 + 16 * 1024 * 1024) << peak.growth() / (1024 * 1024) << " MB";
        db.exec(QStringLiteral("DELETE FROM s_town WHERE id <> 7"));
    }
}

// The largest dictionary a scattered insert may meet: s_town grown to 1.6 million towns (ids 1,000,000 up, even), near
// the 64 MB a dictionary may hold, and one line of 170 bytes that inserts 1.2 million towns between them in a scattered
// order (no sort, no function). Before, the page cache spilled its changed pages at 64 MB while the statement ran,
// writing the same pages out and reading them back again and again, and a statement was charged at most the pages it
// could change: the line wrote 3.7 GB through the file system, and was refused only at the end, for the size.
TEST_F(ApplyTest, AScatteredInsertIntoTheLargestDictionaryIsRefusedWithinWhatATableMayWrite)
{
    db.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < 1599999) "
                           "INSERT INTO s_town (id, name) SELECT 1000000 + 2 * x, 'Town ' || x || ' on the riverbank' FROM c"));
    const QString sums = QStringLiteral("select count(*) || ' ' || sum(id) || ' ' || total(length(name)) from s_town");
    const QString before = SecondConnection(folder.dbPath()).scalar(sums);
    const qint64 size = TablePagesBytes(folder.dbPath(), "s_town");
    ASSERT_GT(size, 60LL * 1024 * 1024);
    ASSERT_LE(size, kHandbookTableLimitBytes);
    const StatementTimeBound bound(StatementTimeBound::kUnbounded);
    const QString scattered = QStringLiteral("INSERT INTO s_town (id, name) SELECT 1000001 + 2 * (((id - 1000000) / 2 * "
                                             "988877) % 1600033), name FROM s_town WHERE id BETWEEN 1000000 AND 3399998");
    const qint64 written = ThreadWrittenThroughFiles();
    const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_town"), {scattered});
    const qint64 wrote = ThreadWrittenThroughFiles() - written;
    EXPECT_FALSE(r.ok);
    // For what it would make (the dictionary too large), or for what its changed pages would hold: not for what it
    // wrote, each page once.
    EXPECT_TRUE(SaysOneOf(r.error, "larger than 64 MB|held at once")) << r.error.toStdString();
    ASSERT_GE(written, 0) << "the kernel's count of what this thread writes cannot be read";
    EXPECT_LE(wrote, kHandbookTableWrittenBytes) << wrote / (1024 * 1024) << " MB";
    EXPECT_EQ(SecondConnection(folder.dbPath()).scalar(sums), before);
}

// A statement keeps every page it changes until it ends, and they count in what it holds: one whose changed pages
// would pass that is refused for it, and the table rolled back (a page cache that spilled would have written them out
// and back again instead).
TEST_F(ApplyTest, AStatementWhoseChangedPagesWouldPassWhatItMayHoldIsRefusedForIt)
{
    // 30,000 rows of 1 KB: 30 MB of pages changed by one statement, under a bound of 16 MB.
    db.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 30000) "
                           "INSERT INTO s_color (id, name) SELECT x + 10, hex(zeroblob(500)) FROM c"));
    const BoundsInForce held(HeldBoundOf(16 * 1024 * 1024));
    const auto before = Dump(folder.dbPath());
    const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_color"), {"UPDATE s_color SET name_en = 'x'"});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("more than 16 MB held at once"))) << r.error.toStdString();
    EXPECT_EQ(Dump(folder.dbPath()), before);
}

TEST_F(ApplyTest, WhatATablesStatementsWriteTogetherIsBounded)
{
    // 30,000 rows of 1 KB: each statement that changes every row writes the 30 MB out of the page cache again.
    db.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 30000) "
                           "INSERT INTO s_color (id, name) SELECT x + 10, hex(zeroblob(500)) FROM c"));
    const auto before = Dump(folder.dbPath());
    // 3,000 lines of 73 bytes, each far within every bound of a statement. Before, they ran for two minutes and
    // wrote some 90 GB through the file system.
    const QStringList lines(3000, QStringLiteral("UPDATE s_color SET name_en = CASE WHEN name_en = 'a' THEN 'b' ELSE 'a' END"));
    const qint64 written = ThreadWrittenThroughFiles();
    const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_color"), lines);
    const qint64 wrote = ThreadWrittenThroughFiles() - written;
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("written to the database file"))) << r.error.toStdString();
    // What reached the file system in all, the rollback's writes included: within the bound (before, the journal's
    // writes were not counted, and the gigabyte was passed).
    ASSERT_GE(written, 0) << "the kernel's count of what this thread writes cannot be read";
    EXPECT_LE(wrote, kHandbookTableWrittenBytes) << wrote / (1024 * 1024) << " MB";
    // Taken back whole: no rollback journal left behind for whoever reads the file next.
    EXPECT_FALSE(QFile::exists(folder.dbPath() + QStringLiteral("-journal")));
    EXPECT_EQ(Dump(folder.dbPath()), before);
}

TEST_F(ApplyTest, WhatATablesStatementsTakeTogetherIsBounded)
{
    // Statements of a tenth of a second or so each, under a bound of a second for them all (the program's is two
    // minutes).
    HandbookBounds bounds = HandbookBoundsInForce();
    bounds.tableMillis = 1000;
    const BoundsInForce tight(bounds);
    db.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 12) "
                           "INSERT INTO s_month (id, name) SELECT x, 'Month ' || x FROM c"));
    const QString slowish = QStringLiteral("DELETE FROM s_color WHERE (SELECT count(*) FROM s_month a, s_month b "
                                           "WHERE length(hex(zeroblob(400000 + a.id + b.id))) > 0) < 0");
    const auto before = Dump(folder.dbPath());
    // The bound, and what one statement may run on past it before it is looked at: a few times one of them
    // alone, measured here.
    TimeAllowance allowed(bounds.tableMillis + 500, 3, [&] {
        HandbookBounds unbounded = HandbookBoundsInForce();
        unbounded.tableMillis = StatementTimeBound::kUnbounded;
        const BoundsInForce alone(unbounded);
        const qint64 cpu = ThreadCpuMs();
        EXPECT_TRUE(ApplyHandbookStatements(db, QStringLiteral("s_color"), {slowish}).ok);
        return ThreadCpuMs() - cpu;
    });
    const qint64 cpu = ThreadCpuMs();
    const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_color"), QStringList(200, slowish));
    const qint64 took = ThreadCpuMs() - cpu;
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("of processor time in all"))) << r.error.toStdString();
    EXPECT_TRUE(allowed.admits(took)) << "the bound came late: " << took << " ms, " << allowed.describe();
    EXPECT_EQ(Dump(folder.dbPath()), before);
}

// The stand-in's statement of few but slow steps (over the seven firms it sends, ten minutes or more of work) meets
// the time bound: a second, set by the test, where the program's own 40 s would keep it waiting that long. Before,
// the test waited for the program's own bound, 40 s of work in each run of it.
TEST_F(ApplyTest, TheStandInsSlowStatementMeetsTheProgramsOwnTimeBound)
{
    // The program's own bound, and the words it is refused with.
    EXPECT_EQ(kHandbookStatementMillis, 40 * 1000);
    EXPECT_EQ(HandbookBoundsInForce().statementMillis, kHandbookStatementMillis);
    EXPECT_EQ(handbook::TimeRefusal(kHandbookStatementMillis),
              QStringLiteral("more than 40 seconds of processor time, the most a statement of a directory may use"));
    db.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 7) "
                           "INSERT INTO s_firms (id, name) SELECT x, 'Firm ' || x FROM c"));
    const StatementTimeBound second(StatementTimeBound::kForTime);
    const auto before = Dump(folder.dbPath());
    const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_color"), HostileLines("slow"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(handbook::TimeRefusal(StatementTimeBound::kForTime))) << r.error.toStdString();
    EXPECT_EQ(Dump(folder.dbPath()), before);
}

TEST_F(ApplyTest, ALookAtANameThatMeetsTheGateIsToldInTheGatesWords)
{
    // A common table expression whose rows are only counted: the authorizer asks a connection of its own whether
    // SQLite itself offers the name as a table, which allocates as the statement does. Where that meets what the
    // statement may hold, the refusal is the bound's (before, "reading table c").
    const QString line = QStringLiteral("INSERT INTO s_color (id, name) WITH c(x) AS (SELECT 1) SELECT 5, 'a' "
                                        "WHERE EXISTS (SELECT 1 FROM c)");
    int refused = 0;
    for (qint64 bytes = 16 * 1024; bytes <= 1024 * 1024; bytes += 16 * 1024) {
        SCOPED_TRACE(bytes);
        const BoundsInForce held(HeldBoundOf(bytes));
        const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_color"), {line});
        if (r.ok) {
            db.exec(QStringLiteral("DELETE FROM s_color WHERE id = 5"));
            continue;
        }
        ++refused;
        EXPECT_TRUE(r.error.contains(QStringLiteral("held at once"))) << r.error.toStdString();
    }
    EXPECT_GT(refused, 0) << "no bound was met; the case shows nothing";
}

TEST_F(ApplyTest, SqlitesSchemaTableIsReadLikeNoDictionary)
{
    // Before, each copied the CREATE TABLE texts of the file's tables (users, rights, ads) into the dictionary.
    const QStringList reads{
        "INSERT INTO s_color(id, name) SELECT 990001, sql FROM sqlite_master WHERE name = 'users'",
        "INSERT INTO s_color(id, name) SELECT 990001, sql FROM sqlite_schema WHERE name = 'users'",
        "INSERT INTO s_color(id, name) SELECT 990001, sql FROM main.sqlite_master WHERE name = 'users'",
        "INSERT INTO s_color(id, name) SELECT 990001, sql FROM \"SQLITE_MASTER\" WHERE name = 'users'",
        "UPDATE s_color SET name = (SELECT group_concat(name) FROM sqlite_master)",
        "INSERT INTO s_color(id, name) SELECT 990001, count(*) FROM sqlite_schema",
        "DROP TABLE s_color;CREATE TABLE s_color AS SELECT sql AS name FROM sqlite_master",
    };
    const auto before = Dump(folder.dbPath());
    for (const QString& line : reads) {
        const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_color"), {line});
        EXPECT_FALSE(r.ok) << line.toStdString();
        EXPECT_TRUE(r.error.contains(QStringLiteral("reading table sqlite_"), Qt::CaseInsensitive)) << r.error.toStdString();
        EXPECT_EQ(Dump(folder.dbPath()), before) << line.toStdString();
    }
    // What SQLite reads of it itself to drop and make the table stays allowed.
    const QString made = SecondConnection(folder.dbPath()).scalar(QStringLiteral("select sql from sqlite_master where name = 's_color'"));
    const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_color"),
                                                     {"DROP TABLE s_color", made, "INSERT INTO s_color (id, name) VALUES (2, 'black')"});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(SecondConnection(folder.dbPath()).rows(QStringLiteral("select id, name from s_color")),
              (std::vector<QStringList>{{"2", "black"}}));
}

TEST_F(ApplyTest, ALineWithAByteNeitherUtf8NorWindows1251DefinesIsRefusedNamingIt)
{
    db.exec(QStringLiteral("INSERT INTO s_marks (id, name) VALUES (5, 'kept')"));
    const auto before = Dump(folder.dbPath());
    // 0x98 is no character of windows-1251: before, it was stored as U+FFFD and the run told as complete.
    const QByteArray text = "@data_start\r\nDELETE FROM s_marks\r\n"
                            "INSERT INTO s_marks (id, name) VALUES (1, '\xcc\xee\x98')\r\n@data_end\r\n";
    const HandbookResult r = ApplyHandbookReply(db, QStringLiteral("s_marks"), text.toBase64());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("line 2"))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QStringLiteral("byte 0x98 at byte 46"))) << r.error.toStdString();
    EXPECT_EQ(Dump(folder.dbPath()), before);
}

namespace {

// SQLite's allocations with nothing between: as with a library the program could not put its gate into.
void* PlainMalloc(int n)
{
    auto* p = static_cast<sqlite3_int64*>(std::malloc(static_cast<size_t>(n) + 8));
    if (!p)
        return nullptr;
    p[0] = n;
    return p + 1;
}
void PlainFree(void* p)
{
    if (p)
        std::free(static_cast<sqlite3_int64*>(p) - 1);
}
void* PlainRealloc(void* p, int n)
{
    auto* q = static_cast<sqlite3_int64*>(std::realloc(static_cast<sqlite3_int64*>(p) - 1, static_cast<size_t>(n) + 8));
    if (!q)
        return nullptr;
    q[0] = n;
    return q + 1;
}
int PlainSize(void* p)
{
    return p ? static_cast<int>(static_cast<sqlite3_int64*>(p)[-1]) : 0;
}
int PlainRoundup(int n)
{
    return (n + 7) & ~7;
}
int PlainInit(void*)
{
    return SQLITE_OK;
}
void PlainShutdown(void*) {}

// Starts SQLite again without the gate, applies a reply, and ends the process: 0 when the update was refused
// and the table kept.
[[noreturn]] void ApplyWithoutTheGate()
{
    sqlite3_shutdown();
    static const sqlite3_mem_methods plain{&PlainMalloc, &PlainFree,  &PlainRealloc, &PlainSize,
                                           &PlainRoundup, &PlainInit, &PlainShutdown, nullptr};
    sqlite3_config(SQLITE_CONFIG_MALLOC, &plain);
    sqlite3_initialize();
    TempProgramFolder folder;
    Database db;
    db.open(folder.dbPath());
    db.exec(QStringLiteral("INSERT INTO s_color (id, name) VALUES (1, 'white')"));
    const HandbookResult r = ApplyHandbookStatements(db, QStringLiteral("s_color"), {"DELETE FROM s_color"});
    std::fprintf(stderr, "%s\n", qPrintable(r.error));
    const bool kept = SecondConnection(folder.dbPath()).count(QStringLiteral("select * from s_color")) == 1;
    std::fflush(stderr);
    std::_Exit(!r.ok && kept ? 0 : 1);
}

} // namespace

namespace {

// Mounts a file system of 2 MB kept in memory at folder, in a mount
// namespace of this process's own (as root); false when it cannot be made.
bool MountSmallDisk(const QByteArray& folder, const char* size = "size=2m")
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", folder.constData(), "tmpfs", 0, size) == 0;
}

// Whether a process may make such a disk here: tried in a child of its own.
bool SmallDiskCanBeMade()
{
    QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/kt-disk-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return false;
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(MountSmallDisk(folder) ? 0 : 1);
    int status = 1;
    ::waitpid(child, &status, 0);
    ::rmdir(folder.constData());
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Applies rows of 50 KB, after a DELETE of those the dictionary holds, to a new copy of the starter database on a
// disk of 2 MB or 4 MB (1.5 MB or 3.5 MB left beside the database), and ends the process: 0 when every reply was
// either applied or refused as the disk full, naming the file, with the table kept, and some were refused. Rows
// that the page cache (2 MB) holds meet the full disk only at the commit; more of them meet it as the cache writes
// them out, and SQLite may then roll the table back, giving the disk its space again, before it says so.
[[noreturn]] void ApplyOnAFullDisk()
{
    struct Case {
        const char* size;
        int held;   // rows of 50 KB the dictionary holds before
        int rows;   // rows of 50 KB the reply inserts
    };
    const Case cases[] = {{"size=2m", 0, 20}, {"size=2m", 0, 40}, {"size=2m", 10, 60}, {"size=4m", 20, 60},
                          {"size=4m", 40, 50}, {"size=4m", 40, 80}, {"size=4m", 0, 110}};
    bool sound = true;
    int refused = 0;
    for (const char* size : {"size=2m", "size=4m"}) {
        QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/kt-disk-XXXXXX";
        if (!::mkdtemp(folder.data()) || !MountSmallDisk(folder, size)) {
            std::fprintf(stderr, "the disk cannot be made\n");
            std::_Exit(2);
        }
        const QString path = QFile::decodeName(folder) + QStringLiteral("/full.kdb");
        for (const Case& c : cases) {
            if (qstrcmp(c.size, size) != 0)
                continue;
            QFile::remove(path);
            QFile::copy(QStringLiteral(KT_STARTER_DB), path);
            HandbookResult r;
            {
                Database db;
                db.open(path);
                db.exec(QStringLiteral("INSERT INTO s_color (id, name) VALUES (1, 'white')"));
                db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                       "INSERT INTO s_color (id, name) SELECT 1000 + i, hex(zeroblob(25000)) FROM n WHERE %1 > 0")
                            .arg(c.held));
                QStringList lines{QStringLiteral("DELETE FROM s_color WHERE id >= 1000")};
                for (int i = 0; i < c.rows; ++i)
                    lines << QStringLiteral("INSERT INTO s_color (id, name) VALUES (%1, hex(zeroblob(25000)))").arg(100 + i);
                r = ApplyHandbookStatements(db, QStringLiteral("s_color"), lines);
            }
            const int held = SecondConnection(path).count(QStringLiteral("select * from s_color"));
            std::fprintf(stderr, "%s, %d rows, then %d: %s\n", size, c.held, c.rows, r.ok ? "applied" : qPrintable(r.error.left(300)));
            if (r.ok) {
                sound = sound && held == c.rows + 1;
                continue;
            }
            ++refused;
            sound = sound && held == c.held + 1 && r.error.contains(QStringLiteral("the disk that holds the database file ") + path) &&
                    !r.error.contains(QStringLiteral("64 MB")) && !r.error.contains(QStringLiteral("not an error"));
        }
        // The dictionary made again reply by reply, each larger than the last, on the same file: the file keeps
        // what it grew by (before, a reply that filled the disk was told as the bound on the file's growth).
        QFile::remove(path);
        QFile::copy(QStringLiteral(KT_STARTER_DB), path);
        int kept = 0;
        Database db;
        db.open(path);
        for (int rows = 20; rows <= 70; rows += 10) {
            HandbookResult r;
            {
                QStringList lines{QStringLiteral("DELETE FROM s_color")};
                for (int i = 0; i < rows; ++i)
                    lines << QStringLiteral("INSERT INTO s_color (id, name) VALUES (%1, hex(zeroblob(25000)))").arg(100 + i);
                r = ApplyHandbookStatements(db, QStringLiteral("s_color"), lines);
            }
            const int held = SecondConnection(path).count(QStringLiteral("select * from s_color"));
            std::fprintf(stderr, "%s, made again with %d rows: %s\n", size, rows, r.ok ? "applied" : qPrintable(r.error.left(300)));
            if (r.ok) {
                sound = sound && held == rows;
                kept = held;
                continue;
            }
            ++refused;
            sound = sound && held == kept && r.error.contains(QStringLiteral("the disk that holds the database file ") + path) &&
                    !r.error.contains(QStringLiteral("64 MB")) && !r.error.contains(QStringLiteral("not an error"));
        }
        db.close();
        ::umount2(folder.constData(), MNT_DETACH);
        ::rmdir(folder.constData());
    }
    std::fflush(stderr);
    std::_Exit(sound && refused > 0 ? 0 : 1);
}

} // namespace

TEST(HandbookFullDisk, AFullDiskIsToldAsAFullDiskNamingTheFile)
{
    if (!SmallDiskCanBeMade())
        GTEST_SKIP() << "a small disk cannot be mounted here (it takes a mount namespace of the test's own, as root)";
    // In a process of its own. Before, a full disk was told as the bound on the file's growth.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ApplyOnAFullDisk(), ::testing::ExitedWithCode(0), "is full");
}

TEST_F(ApplyTest, AConnectionWhoseWritesDoNotPassTheProgramsFileSystemIsNotUpdated)
{
    // Opened through SQLite's own file system, not the program's that counts what a table writes.
    sqlite3* plain = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(folder.dbPath()).constData(), &plain, SQLITE_OPEN_READWRITE, "unix"), SQLITE_OK);
    Database unmetered;
    unmetered.adopt(plain);
    const HandbookResult r = ApplyHandbookStatements(unmetered, QStringLiteral("s_color"), {"DELETE FROM s_color"});
    unmetered.close();
    sqlite3_close(plain);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("what a directory writes cannot be bounded"))) << r.error.toStdString();
    EXPECT_EQ(SecondConnection(folder.dbPath()).count(QStringLiteral("select * from s_color")), 1);
    // The program's own connection writes through it.
    EXPECT_TRUE(ApplyHandbookStatements(db, QStringLiteral("s_color"), {"DELETE FROM s_color"}).ok);
}

TEST(HandbookSafeguards, WhenSqlitesAllocationsDoNotPassTheGateTheUpdateIsRefused)
{
    // In a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ApplyWithoutTheGate(), ::testing::ExitedWithCode(0),
                "cannot be updated with this SQLite library: its allocations do not pass through");
}
