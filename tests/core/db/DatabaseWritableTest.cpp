// Whether a database file can take writes now, asked of real files: each
// way a write is refused (read-only, no journal possible, another
// connection's lock, a damage mark) and the probe's own traces (none).
#include "core/db/Database.h"
#include "core/db/DatabaseDamage.h"
#include "core/db/DatabaseWritable.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace kt;
using namespace kt::test;

namespace {

class DatabaseWritableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("w.kdb"));
        Database db;
        db.open(path, Database::OpenMode::CreateIfMissing);
        db.exec(QStringLiteral("create table t (id integer primary key, name text); insert into t values (1, 'one');"));
    }
    void TearDown() override { ForgetDatabaseDamage(); }

    QTemporaryDir dir;
    QString path;
};

TEST_F(DatabaseWritableTest, EachWayAWriteIsRefusedIsToldAndTheFileStaysAsItWas)
{
    enum class Make { Nothing, ReadOnlyConnection, NoJournal, LockedByAnother, MarkedDamaged };
    struct Case {
        const char* name;
        Make make;
        WriteRefusal refusal;
        const char* text;   // what the message says after the file's name
    };
    const Case cases[] = {
        {"a file that takes writes", Make::Nothing, WriteRefusal::None, ""},
        {"a connection opened read-only", Make::ReadOnlyConnection, WriteRefusal::ReadOnly, " is read-only"},
        {"no journal can be made beside the file", Make::NoJournal, WriteRefusal::Unwritable,
         " cannot be written: no journal can be made in the folder that holds it"},
        {"another connection holds the write lock", Make::LockedByAnother, WriteRefusal::Locked,
         " is in use by another program"},
        {"the file marked damaged in this run", Make::MarkedDamaged, WriteRefusal::Damaged, " is damaged"},
    };
    const QByteArray before = FileBytes(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Database db;
        sqlite3* other = nullptr;
        switch (c.make) {
        case Make::ReadOnlyConnection:
            ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
            db.adopt(other);
            break;
        case Make::NoJournal:
            // What a folder that cannot be written does to SQLite, whoever
            // runs the test: the journal's name leads nowhere it can be made.
            ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("missing/journal")), path + QStringLiteral("-journal")));
            db.open(path);
            break;
        case Make::LockedByAnother:
            ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
            db.open(path);
            break;
        case Make::MarkedDamaged:
            db.open(path);
            MarkDatabaseDamaged(db.handle(), QStringLiteral("database disk image is malformed"), false);
            break;
        case Make::Nothing:
            db.open(path);
            break;
        }
        const WriteProbe probe = ProbeDatabaseWrites(db, 100);
        EXPECT_EQ(probe.refusal, c.refusal);
        const QString text = DatabaseWriteRefusalText(path, probe);
        if (c.refusal == WriteRefusal::None)
            EXPECT_TRUE(text.isEmpty()) << text.toStdString();
        else
            EXPECT_TRUE(text.startsWith(QStringLiteral("The database file ") + QDir::toNativeSeparators(path) + QLatin1String(c.text)))
                << text.toStdString();
        // The probe leaves no transaction open and nothing written.
        EXPECT_NE(sqlite3_get_autocommit(db.handle()), 0);
        if (c.make == Make::LockedByAnother)
            sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
        if (c.make == Make::ReadOnlyConnection)
            db.close();
        if (other)
            sqlite3_close(other);
        QFile::remove(path + QStringLiteral("-journal"));
        ForgetDatabaseDamage();
        EXPECT_EQ(FileBytes(path), before);
    }
}

TEST_F(DatabaseWritableTest, AStopEndsTheWaitForAnotherConnectionsLock)
{
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    Database db;
    db.open(path);
    // The wait would last an hour: the stop, asked while it waits, ends it.
    int asked = 0;
    const WriteProbe probe = ProbeDatabaseWrites(db, 3600 * 1000, [&asked] { return ++asked > 3; });
    EXPECT_EQ(probe.refusal, WriteRefusal::Locked);
    EXPECT_GT(asked, 3);
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Once the other connection lets go, the file takes writes.
    EXPECT_EQ(ProbeDatabaseWrites(db, 100).refusal, WriteRefusal::None);
}

} // namespace
