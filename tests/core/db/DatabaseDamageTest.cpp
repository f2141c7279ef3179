// Real database files damaged in the middle (a page of a table or of an
// index overwritten), a file another connection is writing, and a file
// opened read-only: what the connection layer and the start's check say
// and refuse.
#include "core/db/DataModule.h"
#include "core/db/Database.h"
#include "core/db/DatabaseDamage.h"
#include "core/settings/Settings.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace kt;
using namespace kt::test;

namespace {

// A file of two tables, t with enough rows (and an index on name) to span
// many pages, and u with one row; the reporter records what it is told.
class DatabaseDamageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("d.kdb"));
        Database db;
        db.open(path, Database::OpenMode::CreateIfMissing);
        db.exec(QStringLiteral("create table t (id integer primary key, name text);"
                               "create index t_name on t (name);"
                               "create table u (id integer primary key, note text);"
                               "insert into u values (1, 'first');"
                               "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                               "insert into t select i, 'name ' || i from n;"));
        db.close();
        m_previous = SetDamageReporter([this](const QString& file, const QString& why) { told << file + QStringLiteral(": ") + why; });
    }
    void TearDown() override
    {
        SetDamageReporter(m_previous);
        ForgetDatabaseDamage();
    }

    QTemporaryDir dir;
    QString path;
    QStringList told;

private:
    DamageReporter m_previous;
};

int Primary(const DbError& e)
{
    return e.code() & 0xff;
}

} // namespace

TEST_F(DatabaseDamageTest, DamageMetByAStatementIsToldOnceAndNothingMoreIsWritten)
{
    DamageRootPage(path, QStringLiteral("t_name"));
    const QByteArray bytes = FileBytes(path);
    Database db;
    db.open(path);
    Database other;   // another connection of the run, open before the damage shows
    other.open(path);
    // Nothing has read the damaged page yet: the file looks sound.
    EXPECT_EQ(db.scalar(QStringLiteral("select note from u")), QStringLiteral("first"));
    EXPECT_TRUE(told.isEmpty());

    const QString byName = QStringLiteral("select id from t where name = ?");
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            Query(db).open(byName, {QStringLiteral("name 500")});
            ADD_FAILURE() << "the damaged index was read without an error";
        } catch (const DbError& e) {
            EXPECT_EQ(Primary(e), SQLITE_CORRUPT) << e.what();
        }
    }
    ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
    EXPECT_EQ(told[0], path + QStringLiteral(": database disk image is malformed"));
    EXPECT_TRUE(DatabaseIsDamaged(path));

    // Every connection to the file refuses to write from now on, the one
    // that met the damage, one open before and one opened after; reading
    // what is sound still works.
    Database later;
    later.open(path);
    for (Database* c : {&db, &other, &later}) {
        try {
            c->exec(QStringLiteral("update u set note = 'changed'"));
            ADD_FAILURE() << "a write went through";
        } catch (const DbError& e) {
            EXPECT_EQ(Primary(e), SQLITE_READONLY) << e.what();
        }
        EXPECT_EQ(c->scalar(QStringLiteral("select note from u")), QStringLiteral("first"));
    }
    EXPECT_EQ(told.size(), 1);
    db.close();
    other.close();
    later.close();
    EXPECT_EQ(FileBytes(path), bytes);
}

TEST_F(DatabaseDamageTest, AnotherFileAndAnInMemoryDatabaseStayWritable)
{
    DamageRootPage(path, QStringLiteral("t"));
    Database db;
    db.open(path);
    EXPECT_THROW(db.scalar(QStringLiteral("select count(*) from t")), DbError);
    ASSERT_EQ(told.size(), 1);

    Database memory;
    memory.open(QStringLiteral(":memory:"), Database::OpenMode::CreateIfMissing);
    EXPECT_NO_THROW(memory.exec(QStringLiteral("create table x (a); insert into x values (1)")));
    Database sound;
    sound.open(dir.filePath(QStringLiteral("sound.kdb")), Database::OpenMode::CreateIfMissing);
    EXPECT_NO_THROW(sound.exec(QStringLiteral("create table x (a); insert into x values (1)")));
    EXPECT_EQ(told.size(), 1);
}

TEST_F(DatabaseDamageTest, TheStartsCheckFindsDamageNoStatementHasMet)
{
    struct Case {
        const char* name;
        const char* damaged;   // root page overwritten; null: none
        const char* says;      // in the message; null: no message
        const char* reads;     // a statement that reaches the damaged page
    };
    const Case cases[] = {
        {"sound", nullptr, nullptr, nullptr},
        {"a table page", "t", "The database file %1 is damaged: ", "select count(*) from t"},
        {"an index page", "t_name", "The database file %1 is damaged: ",
         "select id from t indexed by t_name where name = 'name 5'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetDatabaseDamage();
        TempProgramFolder folder(QString{});
        const QString file = folder.path(QStringLiteral("d.kdb"));
        ASSERT_TRUE(QFile::copy(path, file));
        // The program's own tables, so that the file is one of its databases.
        {
            Database db;
            db.open(file);
            db.exec(QStringLiteral("create table users (id integer primary key); create table def (name, value_);"
                                   "create table s_debris (id integer primary key)"));
        }
        if (c.damaged)
            DamageRootPage(file, QString::fromLatin1(c.damaged));
        Settings::Program().WriteIniValue(sk::DbPath, file);
        const QByteArray bytes = FileBytes(file);
        MessageRecorder messages;
        TDtModMain dm;
        ASSERT_TRUE(OpenDatabase(Settings::Program(), dm));
        if (!c.says) {
            EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
            EXPECT_NO_THROW(dm.DB1.exec(QStringLiteral("update u set note = 'changed'")));
            continue;
        }
        ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join('\n').toStdString();
        EXPECT_TRUE(messages.texts()[0].startsWith(QString::fromLatin1(c.says).arg(file))) << messages.texts()[0].toStdString();
        EXPECT_EQ(messages.messages()[0].type, MsgDlgType::Error);
        // Told at start, by the start: not a second time by the reporter.
        EXPECT_TRUE(told.isEmpty());
        EXPECT_THROW(dm.DB1.exec(QStringLiteral("update u set note = 'changed'")), DbError);
        EXPECT_THROW(dm.DB1.scalar(QString::fromLatin1(c.reads)), DbError);
        QCoreApplication::processEvents();
        EXPECT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(told.isEmpty());
        dm.DB1.close();
        EXPECT_EQ(FileBytes(file), bytes);
    }
}

TEST_F(DatabaseDamageTest, AFileWhoseWriteLockAnotherProgramHoldsIsToldAtStart)
{
    TempProgramFolder folder;
    // Another connection writes and keeps its transaction open.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(folder.dbPath().toUtf8().constData(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "begin immediate; update def set value_ = value_", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        MessageRecorder messages;
        TDtModMain dm;
        ASSERT_TRUE(OpenDatabase(Settings::Program(), dm));
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_EQ(messages.texts()[0],
                  QStringLiteral("The database file %1 is in use by another program, which is writing to it: changes "
                                 "cannot be saved while it holds the file.")
                      .arg(folder.dbPath()));
        EXPECT_EQ(messages.messages()[0].type, MsgDlgType::Warning);
    }
    sqlite3_exec(writer, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    // Once the other program lets go, the start says nothing.
    MessageRecorder messages;
    TDtModMain dm;
    ASSERT_TRUE(OpenDatabase(Settings::Program(), dm));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
}

TEST(DatabaseWriteAccess, AReadOnlyConnectionIsToldSo)
{
    TempProgramFolder folder;
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(folder.dbPath().toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    {
        Database db;
        db.adopt(handle);
        EXPECT_EQ(db.probeWriteAccess(0), Database::WriteAccess::ReadOnly);
        MessageRecorder messages;
        TellDatabaseState(db);
        EXPECT_EQ(messages.texts(),
                  QStringList{QStringLiteral("The database file %1 is read-only: changes made now cannot be saved.")
                                  .arg(folder.dbPath())});
    }
    sqlite3_close(handle);
}

TEST(DatabaseWriteAccess, AFileWhoseJournalCannotBeMadeIsToldAtStart)
{
    TempProgramFolder folder;
    // What a folder that cannot be written does to SQLite, whoever runs the
    // test: the journal's name leads nowhere it can be made.
    ASSERT_TRUE(QFile::link(folder.dbPath() + QStringLiteral(".missing/journal"),
                            folder.dbPath() + QStringLiteral("-journal")));
    const QByteArray before = FileBytes(folder.dbPath());
    Database db;
    db.open(folder.dbPath());
    MessageRecorder messages;
    TellDatabaseState(db);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(
        QStringLiteral("The database file %1 cannot be written: no journal can be made in the folder that holds it")
            .arg(folder.dbPath())))
        << messages.texts()[0].toStdString();
    EXPECT_TRUE(messages.texts()[0].endsWith(QStringLiteral("changes made now cannot be saved.")));
    EXPECT_EQ(messages.messages()[0].type, MsgDlgType::Warning);
    EXPECT_EQ(FileBytes(folder.dbPath()), before);
}
