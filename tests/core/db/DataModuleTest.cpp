/*
 * Tests TDtModMain's numbered query slots and its quiet failure reporting, and OpenDatabase's
 * handling of paths and files it cannot use. The fixture opens the program database into an
 * instance of its own and adds table t, whose unique column v lets a duplicate insert fail. The
 * OpenDatabase tests set DB_PATH through Settings for each case, then check that exactly one error
 * message is shown and that the connection stays closed.
 */
#include "core/db/DataModule.h"
#include "core/settings/Settings.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::test;

class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenDatabase(Settings::Program(), dm));
        dm.DB1.exec("create table t (id integer primary key, v text unique)");
    }
    TempProgramFolder folder;
    TDtModMain dm;
};

TEST_F(DataModuleTest, SlotsShareQueriesAsSpecified)
{
    ASSERT_TRUE(dm.ExecSqlTrans("insert into t (v) values (?)", {QString("a")}));
    ASSERT_TRUE(dm.OpenSql1("select * from t"));
    // Keeps what slot 1 held so the test can show later that ExecSqlTrans replaced it.
    auto first = dm.SQ1;
    EXPECT_EQ(dm.SQ1->recordCount(), 1);
    ASSERT_TRUE(dm.OpenSql2("select * from t"));
    // Slot 1 and the transactional helper share a slot: the rows of the open are gone.
    ASSERT_TRUE(dm.ExecSqlTrans("insert into t (v) values ('b')"));
    EXPECT_NE(dm.SQ1, first);
    EXPECT_EQ(dm.SQ2->recordCount(), 1);   // slot 2 untouched
    ASSERT_TRUE(dm.OpenSql3("select * from t"));
    ASSERT_TRUE(dm.ExecSql3("insert into t (v) values ('c')"));
    // The slot now holds the insert, which returns no rows, so its earlier select is gone.
    EXPECT_EQ(dm.SQ3->recordCount(), 0);   // slot 3 now names the executed statement
    EXPECT_TRUE(dm.TableExists("no_such_table"));
}

// A failing statement returns false and sets lastError, and no message is shown; the next success
// clears lastError.
TEST_F(DataModuleTest, FailuresAreSilentButTold)
{
    MessageRecorder messages;
    EXPECT_FALSE(dm.OpenSql1("select * from missing"));
    EXPECT_FALSE(dm.lastError().isEmpty());
    // After a failed open, slot 1 throws instead of giving a count.
    EXPECT_THROW(dm.SQ1->recordCount(), DbError);
    EXPECT_TRUE(dm.OpenSql1("select * from t"));
    EXPECT_TRUE(dm.lastError().isEmpty());
    // A constraint violation stores nothing and leaves no transaction open.
    ASSERT_TRUE(dm.ExecSqlTrans("insert into t (v) values ('x')"));
    // The unique column rejects the second 'x'.
    EXPECT_FALSE(dm.ExecSqlTrans("insert into t (v) values ('x')"));
    EXPECT_FALSE(dm.DB1.inTransaction());
    ASSERT_TRUE(dm.ExecSqlTrans("insert into t (v) values ('y')"));
    // Only 'x' and 'y' reached the file: the rejected insert stored nothing.
    EXPECT_EQ(SecondConnection(folder.dbPath()).count("select * from t"), 2);
    EXPECT_TRUE(messages.messages().empty());
}

TEST(OpenDatabase, MissingOrEmptyPathShowsTheMessage)
{
    const std::pair<QString, QString> cases[] = {
        {QString(), "The settings name no database file ([COMMON] DB_PATH is empty)."},
        {"/nonexistent/x.kdb", "There is no file /nonexistent/x.kdb ([COMMON] DB_PATH)."},
    };
    // Each case shows the fixed text followed by a line saying what is wrong with DB_PATH.
    for (const auto& [dbPath, where] : cases) {
        TempProgramFolder folder(QString{});
        Settings::Program().WriteIniValue(sk::DbPath, dbPath);
        MessageRecorder messages;
        TDtModMain dm;
        EXPECT_FALSE(OpenDatabase(Settings::Program(), dm));
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0].text, "The database is not found. The program will be closed\n\n" + where);
        EXPECT_EQ(messages.messages()[0].type, MsgDlgType::Error);
        EXPECT_FALSE(dm.DB1.isOpen());
    }
}

TEST(OpenDatabase, AnyNameAndARelativePathFromTheProgramFolder)
{
    TempProgramFolder folder;
    QFile::rename(folder.dbPath(), folder.path("base.data"));
    // A relative DB_PATH is resolved against the program folder, and the file's name is not
    // checked.
    Settings::Program().WriteIniValue(sk::DbPath, "base.data");
    TDtModMain dm;
    ASSERT_TRUE(OpenDatabase(Settings::Program(), dm));
    EXPECT_EQ(dm.DB1.path(), folder.path("base.data"));
}

// A file that is there but is no database of this program is refused with
// its name, and nothing is written to it.
TEST(OpenDatabase, UnusableFileIsRefusedByNameAndLeftUnchanged)
{
    // The bytes of a real SQLite file that holds only the users table.
    QByteArray partial;
    {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("p.kdb"));
        Database db;
        db.open(p, Database::OpenMode::CreateIfMissing);
        db.exec("create table users (id integer, name text)");
        db.close();
        QFile f(p);
        f.open(QIODevice::ReadOnly);
        partial = f.readAll();
    }
    QByteArray damaged = partial;
    // Overwriting the 16-byte header string leaves the file unreadable to SQLite.
    damaged.replace(0, 16, QByteArray(16, 'x'));
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* says;
    };
    // Readable files are told which of users, def and s_debris they lack; an empty file lacks all
    // three. Unreadable bytes get the other message.
    const Case cases[] = {
        {"empty", QByteArray(), "is not a database of this program: it lacks the tables users, def, s_debris"},
        {"only users", partial, "is not a database of this program: it lacks the tables def, s_debris"},
        {"garbage", QByteArray(3000, '\x5a'), "is not a database: SQLite cannot read it as one. The program will be closed"},
        {"damaged header", damaged, "is not a database: SQLite cannot read it as one. The program will be closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramFolder folder(QString{});
        const QString path = folder.path(QStringLiteral("broken.kdb"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        Settings::Program().WriteIniValue(sk::DbPath, path);
        MessageRecorder messages;
        TDtModMain dm;
        EXPECT_FALSE(OpenDatabase(Settings::Program(), dm));
        EXPECT_FALSE(dm.DB1.isOpen());
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_TRUE(messages.messages()[0].text.contains(path)) << messages.messages()[0].text.toStdString();
        EXPECT_TRUE(messages.messages()[0].text.contains(QString::fromUtf8(c.says))) << messages.messages()[0].text.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Opening wrote nothing, not even to the empty file.
        EXPECT_EQ(f.readAll(), c.bytes);
        // Exactly one broken.kdb* file is left, so no journal or WAL file was created beside it.
        EXPECT_EQ(QDir(folder.path(QString())).entryList({QStringLiteral("broken.kdb*")}, QDir::Files).size(), 1);
    }
}
