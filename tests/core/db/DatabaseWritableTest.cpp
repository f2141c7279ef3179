// Whether a database file can take writes now, asked of real files: each
// way a write is refused (read-only, no journal possible, another
// connection's lock, a damage mark) and the probe's own traces (none).
#include "core/db/Database.h"
#include "core/db/DatabaseDamage.h"
#include "core/db/DatabaseWritable.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>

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
    enum class Make { Nothing, ReadOnlyConnection, NoJournal, LockedByAnother, ReadByAnother, MarkedDamaged };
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
        // A read keeps a commit out in rollback-journal mode: the marks could not be committed.
        {"another connection reads the file", Make::ReadByAnother, WriteRefusal::ReadLocked,
         " is in use by another program that is reading it."},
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
        case Make::ReadByAnother:
            ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "begin; select count(*) from t", nullptr, nullptr, nullptr), SQLITE_OK);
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
        if (c.make == Make::LockedByAnother || c.make == Make::ReadByAnother)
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

// A reader keeps no commit out of a file in WAL mode; a writer does, and
// is told as one whatever the mode.
TEST_F(DatabaseWritableTest, InWalModeAReaderStopsNothingAndAWriterIsToldAsOne)
{
    {
        Database wal;
        wal.open(path);
        ASSERT_EQ(wal.scalar(QStringLiteral("pragma journal_mode = wal")), "wal");
    }
    struct Case {
        const char* name;
        const char* hold;
        WriteRefusal refusal;
    };
    const Case cases[] = {
        {"a reader", "begin; select count(*) from t", WriteRefusal::None},
        {"a writer", "begin immediate", WriteRefusal::Locked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, c.hold, nullptr, nullptr, nullptr), SQLITE_OK);
        Database db;
        db.open(path);
        EXPECT_EQ(ProbeDatabaseWrites(db, 100).refusal, c.refusal);
        sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(other);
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
    // Held whole, the file cannot be opened: the stop ends the open's wait too.
    ASSERT_EQ(sqlite3_exec(other, "rollback; begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    const int savedTimeout = BusyTimeoutMs();
    SetBusyTimeoutMs(3600 * 1000);
    Database opening;
    asked = 0;
    const WriteProbe atOpen = OpenAndProbeDatabaseWrites(opening, path, 3600 * 1000, [&asked] { return ++asked > 3; });
    SetBusyTimeoutMs(savedTimeout);
    EXPECT_EQ(atOpen.refusal, WriteRefusal::Locked);
    EXPECT_GT(asked, 3);
    EXPECT_FALSE(opening.isOpen());
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Once the other connection lets go, the file takes writes.
    EXPECT_EQ(ProbeDatabaseWrites(db, 100).refusal, WriteRefusal::None);
    EXPECT_EQ(OpenAndProbeDatabaseWrites(opening, path, 100).refusal, WriteRefusal::None);
}

// The probe that opens the file first: another connection that holds the
// file whole keeps the open from reading it, which is the lock, told once
// after one wait as the probe tells it; an open that fails for any other
// reason is told in SQLite's words.
TEST_F(DatabaseWritableTest, AnOpenThatFailsIsToldAsTheProbeTellsIt)
{
    const QString notADatabase = dir.filePath(QStringLiteral("text.kdb"));
    QFile text(notADatabase);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(4096, 'x'));
    text.close();
    struct Case {
        const char* name;
        const char* lock;   // what another connection holds the file by ("": nothing)
        QString file;
        WriteRefusal refusal;
        const char* text;   // what the message says after the file's name
        quint64 waits;      // waits for a lock that ran out
    };
    const Case cases[] = {
        {"held whole by another connection", "begin exclusive", path, WriteRefusal::Locked,
         " is in use by another program", 1},
        {"held for writing by another connection", "begin immediate", path, WriteRefusal::Locked,
         " is in use by another program", 1},
        {"a file that is no database", "", notADatabase, WriteRefusal::Unwritable,
         " cannot be written: file is not a database", 0},
    };
    const int savedTimeout = BusyTimeoutMs();
    SetBusyTimeoutMs(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, c.lock, nullptr, nullptr, nullptr), SQLITE_OK);
        Database db;
        const quint64 before = LockWaitsRunOut();
        const WriteProbe probe = OpenAndProbeDatabaseWrites(db, c.file, 100);
        EXPECT_EQ(LockWaitsRunOut() - before, c.waits);
        sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_EQ(probe.refusal, c.refusal);
        const QString told = DatabaseWriteRefusalText(c.file, probe);
        EXPECT_TRUE(told.startsWith(QStringLiteral("The database file ") + QDir::toNativeSeparators(c.file) + QLatin1String(c.text)))
            << told.toStdString();
    }
    SetBusyTimeoutMs(savedTimeout);
}

} // namespace

namespace {

// The child's part of the next test: makes the file it is given unwritable
// and waits to be killed.
TEST(UnwritableChild, HoldsAFileUnwritableUntilKilled)
{
    const QString path = qEnvironmentVariable("KT_UNWRITABLE_CHILD_FILE");
    if (path.isEmpty())
        GTEST_SKIP() << "run by UnwritableLeftOver only";
    new Unwritable(path);   // never undone: the process is killed
    std::printf("unwritable\n");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

// A test program killed while it holds a file unwritable (as root: made
// immutable, which only root can undo) leaves it so; the next test program
// makes it writable again first, so that it can be removed.
TEST(UnwritableLeftOver, ATestKilledWhileItHoldsAFileUnwritableLeavesItForTheNextToClear)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("held.kdb"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KT_UNWRITABLE_CHILD_FILE"), path);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=UnwritableChild.*")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray out;
    while (!out.contains("unwritable\n") && child.state() == QProcess::Running) {
        child.waitForReadyRead(100);
        out += child.readAllStandardOutput();
    }
    child.kill();
    child.waitForFinished();
    ASSERT_TRUE(out.contains("unwritable\n")) << out.constData();
    if (access(QFile::encodeName(path).constData(), W_OK) == 0)
        GTEST_SKIP() << "this process writes the file anyway";
    EXPECT_GE(ClearLeftOverUnwritables(), 1);
    EXPECT_EQ(access(QFile::encodeName(path).constData(), W_OK), 0);
    EXPECT_TRUE(QFile::remove(path));
}

} // namespace
