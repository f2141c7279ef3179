#include "core/db/Database.h"
#include "core/db/NumberText.h"
#include "core/db/RowReader.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <optional>
#include <thread>

using namespace kt;
using kt::test::SecondConnection;

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.filePath("t.kdb");
        db.open(path, Database::OpenMode::CreateIfMissing);
        db.exec("create table ads (id integer primary key, name varchar(50), note text, price float, datein double)");
    }
    QTemporaryDir dir;
    QString path;
    Database db;
};

TEST(Database, OpensExistingFilesOnly)
{
    QTemporaryDir dir;
    Database db;
    EXPECT_THROW(db.open(dir.filePath("missing.kdb")), DbError);
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.kdb")));   // nothing created
    // A file that is not a database is refused at open.
    QFile junk(dir.filePath("junk.kdb"));
    junk.open(QIODevice::WriteOnly);
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_THROW(db.open(junk.fileName()), DbError);
    EXPECT_FALSE(db.isOpen());
}

TEST_F(DatabaseTest, ValuesAreStoredVerbatim)
{
    const QStringList values = {
        "name",                          // equal to a column name
        "say \"hello\"", "it's", "100% _sure_", "a:b 12:30", "Владивосток", "&#1042;&#1083;", "",
    };
    Query q(db);
    for (const QString& v : values)
        q.exec("insert into ads (name, note) values (?, ?)", {v, v});
    // Double-quoted literals in constant texts still work (DQS on).
    q.exec("insert into ads (name) values (\"dq\")");
    SecondConnection check(path);
    const auto rows = check.rows("select name, note from ads order by id");
    ASSERT_EQ(rows.size(), static_cast<size_t>(values.size() + 1));
    for (int i = 0; i < values.size(); ++i) {
        EXPECT_EQ(rows[i][0], values[i]);
        EXPECT_EQ(rows[i][1], values[i]);
    }
    EXPECT_EQ(rows.back()[0], "dq");
    // A bound value equal to a column name compares as text, not as that column.
    q.open("select count(*) as cnt from ads where note = ?", {QString("name")});
    EXPECT_EQ(q.fieldAsText("CNT"), "1");
}

TEST_F(DatabaseTest, NumberText)
{
    db.exec("insert into ads (id, price, datein) values (1, 0, 45000.25)");
    db.exec("insert into ads (id, price) values (2, 1500)");
    db.exec("insert into ads (id, price) values (3, 1500.5)");
    db.exec("insert into ads (id, price) values (4, NULL)");
    db.exec("insert into ads (id, price) values (5, 0.1)");
    db.exec("insert into ads (id, price) values (6, 123456789012.5)");
    Query q(db);
    q.open("select id, price, datein from ads order by id");
    const QStringList expected = {"0", "1500", "1500,5", "", "0,1", "123456789012,5"};
    for (int r = 0; r < expected.size(); ++r, q.next())
        EXPECT_EQ(q.fieldAsText("Price"), expected[r]) << r;
    EXPECT_TRUE(q.eof());
    q.first();
    EXPECT_EQ(q.fieldAsText("datein"), "45000,25");
    EXPECT_EQ(q.fieldAsText("id"), "1");
    EXPECT_EQ(RealToText(1.0 / 3), "0,333333333333333");
    double v = 0;
    EXPECT_TRUE(TextToReal(" 1500,5 ", &v));
    EXPECT_EQ(v, 1500.5);
    EXPECT_FALSE(TextToReal("15x", &v));
    EXPECT_FALSE(TextToReal("", &v));
}

TEST_F(DatabaseTest, QueryReadsAllRowsAndFindsFieldsWithoutCase)
{
    for (int i = 1; i <= 3; ++i)
        db.exec("insert into ads (name) values (?)", {QStringLiteral("n%1").arg(i)});
    Query q(db);
    q.open("select id, name as Name from ads order by id");
    EXPECT_EQ(q.recordCount(), 3);
    // Rows stay readable while other statements run on the connection.
    db.exec("delete from ads");
    QStringList names;
    for (q.first(); !q.eof(); q.next())
        names << q.fieldAsText("NAME");
    EXPECT_EQ(names, QStringList({"n1", "n2", "n3"}));
    EXPECT_THROW(q.fieldAsText("nope"), DbError);
}

TEST_F(DatabaseTest, FailedStatementIsReportedAndLeavesQueryClosed)
{
    Query q(db);
    EXPECT_THROW(q.open("select * from missing_table"), DbError);
    EXPECT_FALSE(q.isActive());
    EXPECT_THROW(q.recordCount(), DbError);
    q.open("select * from ads");   // the next statement works
    EXPECT_EQ(q.recordCount(), 0);
    try {
        db.exec("insert into nothing values (1)");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("nothing"));
    }
}

TEST_F(DatabaseTest, TransactionRollsBackUnlessCommitted)
{
    {
        Transaction t(db);
        db.exec("insert into ads (name) values ('kept')");
        t.commit();
    }
    try {
        Transaction t(db);
        db.exec("insert into ads (name) values ('lost')");
        db.exec("insert into ads (id, name) values (1, 'duplicate key')");   // fails
        t.commit();
        FAIL();
    } catch (const DbError&) {
    }
    EXPECT_FALSE(db.inTransaction());
    SecondConnection check(path);
    EXPECT_EQ(check.rows("select name from ads").size(), 1u);
    EXPECT_EQ(check.scalar("select name from ads"), "kept");
}

TEST_F(DatabaseTest, Cp1251TextFromOldFilesIsDecoded)
{
    // A text stored by the original platform in its code page.
    db.exec("insert into ads (name) values (cast(x'C2EBE0E4E8E2EEF1F2EEEA' as text))");
    EXPECT_EQ(db.scalar("select name from ads"), QStringLiteral("Владивосток"));
}

// ReadEachRow hands over every row with its cells as Query reads them, one
// row at a time; a failure of the statement or of the reader ends it, and
// nothing of it is left running on the connection.
TEST_F(DatabaseTest, ReadEachRowHandsOverTheRowsAsQueryReadsThem)
{
    db.exec("insert into ads (id, name, note, price) values (1, 'Ussuriysk', NULL, 1500.5)");
    db.exec("insert into ads (id, name, note, price) values (2, cast(x'C2EBE0E4' as text), '&#1042;', 7)");
    db.exec("insert into ads (id, name, note, price) values (3, '', x'41', '12')");
    const QString sql = QStringLiteral("select id, name, note, price from ads where id >= ? order by id");
    Query q(db);
    q.open(sql, {1});
    std::vector<QStringList> read;
    ReadEachRow(db, sql, {1}, [&](const std::vector<QString>& cells) {
        read.push_back(QStringList(cells.begin(), cells.end()));
    });
    ASSERT_EQ(static_cast<int>(read.size()), q.recordCount());
    for (int r = 0; r < q.recordCount(); ++r)
        for (int c = 0; c < q.fieldCount(); ++c)
            EXPECT_EQ(read[static_cast<size_t>(r)][c], q.text(r, c)) << r << " " << c;
    EXPECT_EQ(read[1][1], QStringLiteral("Влад"));

    EXPECT_THROW(ReadEachRow(db, "select * from missing_table", {}, [](const std::vector<QString>&) {}), DbError);
    int seen = 0;
    EXPECT_THROW(ReadEachRow(db, sql, {1},
                             [&](const std::vector<QString>&) {
                                 if (++seen == 2)
                                     throw DbError(QStringLiteral("enough"), SQLITE_TOOBIG);
                             }),
                 DbError);
    EXPECT_EQ(seen, 2);
    db.exec("drop table ads");   // no statement of the reader holds the table
}

// Another connection holds the file. The first statement that meets the
// lock waits the busy timeout and fails as a lock; the statements after it
// that meet the lock fail at once, until one of their kind completes. Held
// whole, the file can be neither read nor written; held for writing, it is
// read as before. The probe of write access waits as long as it is told.
TEST_F(DatabaseTest, ALockIsWaitedForOnceUntilAStatementOfItsKindCompletes)
{
    const int savedTimeout = BusyTimeoutMs();
    SetBusyTimeoutMs(100);
    Database conn;
    conn.open(path);
    SetBusyTimeoutMs(savedTimeout);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    const auto hold = [&](const char* how) { ASSERT_EQ(sqlite3_exec(other, how, nullptr, nullptr, nullptr), SQLITE_OK); };
    const auto lockedOut = [&](const char* sql) {
        try {
            conn.exec(QString::fromLatin1(sql));
        } catch (const DbError& e) {
            return IsLockCode(e.code());
        }
        return false;
    };
    const quint64 before = LockWaitsRunOut();
    const auto waits = [&] { return LockWaitsRunOut() - before; };
    const char* read = "select count(*) from ads";
    const char* write = "insert into ads (name) values ('x')";

    hold("begin exclusive");
    EXPECT_TRUE(lockedOut(read));
    EXPECT_TRUE(lockedOut(read));
    EXPECT_TRUE(lockedOut(write));
    EXPECT_EQ(waits(), 1u);
    EXPECT_EQ(conn.probeWriteAccess(0), Database::WriteAccess::Locked);
    EXPECT_EQ(waits(), 2u);   // the probe's own
    hold("rollback");
    EXPECT_FALSE(lockedOut(read));
    hold("begin exclusive");
    EXPECT_TRUE(lockedOut(read));
    EXPECT_EQ(waits(), 3u);
    hold("rollback");
    EXPECT_FALSE(lockedOut(write));

    hold("begin immediate; update ads set name = name");
    EXPECT_FALSE(lockedOut(read));
    EXPECT_TRUE(lockedOut(write));
    EXPECT_EQ(waits(), 4u);
    EXPECT_FALSE(lockedOut(read));
    EXPECT_TRUE(lockedOut(write));
    EXPECT_TRUE(lockedOut("begin immediate transaction"));
    EXPECT_EQ(waits(), 4u);
    hold("rollback");
    EXPECT_FALSE(lockedOut(write));
    hold("begin immediate; update ads set name = name");
    EXPECT_TRUE(lockedOut(write));
    EXPECT_EQ(waits(), 5u);
    hold("rollback");
    sqlite3_close(other);
}

// A wait that ran out gives up on that lock only. Once the other program has
// let the file go, a statement that meets a new lock waits for it again,
// although the connection has run nothing in between.
TEST_F(DatabaseTest, AWaitThatRanOutEndsWhenTheFileIsFreeAgain)
{
    const char* whole = "begin exclusive";
    const char* forWriting = "begin immediate; update ads set name = name";
    const char* read = "select count(*) from ads";
    const char* write = "insert into ads (name) values ('x')";
    struct Case {
        const char* name;
        const char* firstLock;
        const char* gaveUp;       // the statement whose wait runs out
        const char* secondLock;   // held 100 ms
        const char* then;         // must wait for it and succeed
    };
    const Case cases[] = {
        {"a write gave up, then a write", forWriting, write, forWriting, write},
        {"a read gave up, then a write", whole, read, forWriting, write},
        {"a read gave up, then a read", whole, read, whole, read},
    };
    const int savedTimeout = BusyTimeoutMs();
    SetBusyTimeoutMs(100);
    Database conn;
    conn.open(path);
    SetBusyTimeoutMs(savedTimeout);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    const auto hold = [&](const char* how) { ASSERT_EQ(sqlite3_exec(other, how, nullptr, nullptr, nullptr), SQLITE_OK); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn.setLockWaitMs(100);
        hold(c.firstLock);
        const quint64 before = LockWaitsRunOut();
        EXPECT_THROW(conn.exec(QString::fromLatin1(c.gaveUp)), DbError);
        EXPECT_EQ(LockWaitsRunOut() - before, 1u);
        EXPECT_TRUE(conn.lockWaitGivenUp());
        hold("rollback");
        // The file is free: the connection learns so without running anything.
        QElapsedTimer seen;
        seen.start();
        while (conn.lockWaitGivenUp() && seen.elapsed() < test::kPatienceMs)
            QThread::msleep(10);
        EXPECT_FALSE(conn.lockWaitGivenUp());

        conn.setLockWaitMs(test::kPatienceMs);
        hold(c.secondLock);
        std::thread release([&] {
            QThread::msleep(100);
            sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
        });
        EXPECT_NO_THROW(conn.exec(QString::fromLatin1(c.then)));
        release.join();
        EXPECT_EQ(LockWaitsRunOut() - before, 1u);
    }
    sqlite3_close(other);
}

// Within one wait (OneLockWait), the waits of many statements together take
// the lock-wait time once: another program that lets the file go and takes
// it again, which would start a new wait, starts none; the next piece of
// work waits again.
TEST_F(DatabaseTest, OneWaitIsSharedByEveryStatementOfAPieceOfWork)
{
    const char* write = "insert into ads (name) values ('x')";
    db.setLockWaitMs(200);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    const auto hold = [&](const char* how) { ASSERT_EQ(sqlite3_exec(other, how, nullptr, nullptr, nullptr), SQLITE_OK); };
    const auto lockedOut = [&] {
        try {
            db.exec(QString::fromLatin1(write));
        } catch (const DbError& e) {
            return IsLockCode(e.code());
        }
        return false;
    };
    const quint64 before = LockWaitsRunOut();
    {
        const OneLockWait one(db);
        hold("begin immediate; update ads set name = name");
        EXPECT_TRUE(lockedOut());
        hold("rollback");
        // Seen free by the connection: outside one wait, a new lock would be waited for again.
        QElapsedTimer seen;
        seen.start();
        while (db.lockWaitGivenUp() && seen.elapsed() < test::kPatienceMs)
            QThread::msleep(10);
        hold("begin immediate; update ads set name = name");
        // Refused at once: the wait is not begun again (its run-out is counted once).
        const test::ThreadTime took;
        EXPECT_TRUE(lockedOut());
        EXPECT_LT(took.ownMs(), 200) << took.wallMs() << " ms on the clock";
        EXPECT_EQ(LockWaitsRunOut() - before, 1u);
    }
    EXPECT_TRUE(lockedOut());   // a new piece of work, a new wait
    EXPECT_EQ(LockWaitsRunOut() - before, 2u);
    hold("rollback");
    EXPECT_FALSE(lockedOut());
    sqlite3_close(other);
}

// A reader on a thread of its own that shares a connection's wait waits as
// long as that connection does, whatever that connection's thread chose for
// its own statements meanwhile: a write that waits for nothing (as the kept
// site's numbers are written before a list is read) or a piece of work whose
// one wait ran out. The lock the reader meets may be no more than that
// connection's own commit under way, which goes at once.
TEST_F(DatabaseTest, AReaderSharingAWaitWaitsTheConnectionsTimeWhateverItsOwnStatementsWait)
{
    const char* write = "insert into ads (name) values ('x')";
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    const auto hold = [&](const char* how) { ASSERT_EQ(sqlite3_exec(other, how, nullptr, nullptr, nullptr), SQLITE_OK); };
    struct Case {
        const char* name;
        bool oneWaitRanOut;   // else its own statements wait for nothing
    };
    for (const Case& c : {Case{"its own statements wait for nothing", false}, Case{"its one wait ran out", true}}) {
        SCOPED_TRACE(c.name);
        db.setLockWaitMs(test::kPatienceMs);
        const LockWaitFor own(db, c.oneWaitRanOut ? 100 : 0);
        std::optional<OneLockWait> one;
        if (c.oneWaitRanOut) {
            one.emplace(db);
            hold("begin exclusive");
            EXPECT_THROW(db.exec(QString::fromLatin1(write)), DbError);
            hold("rollback");
        }
        const quint64 before = LockWaitsRunOut();
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        const LockWaitShare share = db.lockWaitShare();
        WaitForLocksAs(reader, share);
        hold("begin exclusive");
        int rc = SQLITE_ERROR;
        std::thread read([&] { rc = sqlite3_exec(reader, "select count(*) from ads", nullptr, nullptr, nullptr); });
        QThread::msleep(100);
        hold("rollback");
        read.join();
        EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(reader);
        EXPECT_EQ(LockWaitsRunOut() - before, 0u);
        sqlite3_close(reader);
    }
    sqlite3_close(other);
}

// A file in WAL mode keeps its writers apart by a lock of its own: while
// another connection, of this process or of another program (the sqlite3
// shell), holds it, a write waits for it once and the writes after it fail
// at once, however long the lock lasts; reads go on. Once the lock is let
// go, a write that meets a new lock waits for it again.
namespace {
// What Qt warns of while a test runs.
QStringList g_qtWarnings;
void RecordQtWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_qtWarnings << text;
}
} // namespace

TEST_F(DatabaseTest, InWalModeALockIsWaitedForOnceWhileItIsHeld)
{
    db.exec("pragma journal_mode = wal");
    const char* write = "insert into ads (name) values ('x')";
    const char* take = "begin immediate; update ads set name = name;";
    struct Holder {
        const char* name;
        std::function<void(const char*)> run;   // runs SQL in the holder, returns once it ran
        // Lets the lock go about 100 ms from now without this thread, which
        // meanwhile waits for it; finish() returns once it has gone.
        std::function<void()> releaseSoon;
        std::function<void()> finish;
        std::function<void()> end;
    };
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    std::thread release;
    // The shell is driven from this thread only, the thread that owns it:
    // it is told to wait before its rollback, and its answer read here.
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {path});
    ASSERT_TRUE(shell.waitForStarted());
    g_qtWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(RecordQtWarning);
    const auto shellSays = [&](const QByteArray& commands) {
        shell.write(commands + "\n.print done\n");
        ASSERT_TRUE(shell.waitForBytesWritten(5000));
    };
    const auto shellDone = [&] {
        QByteArray said;
        while (!said.contains("done") && shell.waitForReadyRead(test::kPatienceMs))
            said += shell.readAllStandardOutput();
        ASSERT_TRUE(said.contains("done")) << shell.readAllStandardError().toStdString();
    };
    const Holder holders[] = {
        {"another connection", [&](const char* sql) { ASSERT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK); },
         [&] {
             release = std::thread([&] {
                 QThread::msleep(100);
                 sqlite3_exec(other, "rollback;", nullptr, nullptr, nullptr);
             });
         },
         [&] { release.join(); },
         [&] { sqlite3_close(other); }},
        {"another program",
         [&](const char* sql) {
             shellSays(sql);
             shellDone();
         },
         [&] { shellSays(".shell sleep 0.1\nrollback;"); },
         [&] { shellDone(); },
         [&] {
             shell.closeWriteChannel();
             shell.waitForFinished();
         }},
    };
    const auto lockedOut = [&](const char* sql) {
        try {
            db.exec(QString::fromLatin1(sql));
        } catch (const DbError& e) {
            return IsLockCode(e.code());
        }
        return false;
    };
    db.setLockWaitMs(100);
    for (const Holder& h : holders) {
        SCOPED_TRACE(h.name);
        const quint64 before = LockWaitsRunOut();
        h.run(take);
        EXPECT_TRUE(lockedOut(write));
        EXPECT_EQ(LockWaitsRunOut() - before, 1u);
        QThread::msleep(300);   // the connection's watcher looks at the file meanwhile
        EXPECT_TRUE(db.lockWaitGivenUp());
        EXPECT_TRUE(lockedOut(write));
        EXPECT_FALSE(lockedOut("select count(*) from ads"));
        EXPECT_TRUE(lockedOut(write));
        EXPECT_EQ(LockWaitsRunOut() - before, 1u);
        h.run("rollback;");
        QElapsedTimer seen;
        seen.start();
        while (db.lockWaitGivenUp() && seen.elapsed() < test::kPatienceMs)
            QThread::msleep(10);
        EXPECT_FALSE(db.lockWaitGivenUp());

        db.setLockWaitMs(test::kPatienceMs);
        h.run(take);
        h.releaseSoon();
        EXPECT_NO_THROW(db.exec(QString::fromLatin1(write)));
        h.finish();
        EXPECT_EQ(LockWaitsRunOut() - before, 1u);
        db.setLockWaitMs(100);
        h.end();
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_qtWarnings.isEmpty()) << g_qtWarnings.join(QLatin1Char('\n')).toStdString();
}

TEST(Database, ALockIsToldAsTheFileInUse)
{
    EXPECT_TRUE(IsLockCode(5));          // SQLITE_BUSY
    EXPECT_TRUE(IsLockCode(6 | 1 << 8)); // SQLITE_LOCKED_SHAREDCACHE
    EXPECT_FALSE(IsLockCode(11));        // SQLITE_CORRUPT
    EXPECT_EQ(LockFailureNote(DbError("database is locked", 5), "/tmp/a.kdb"),
              "\n\nThe database file /tmp/a.kdb is in use by another program.");
    EXPECT_EQ(LockFailureNote(DbError("disk I/O error", 10), "/tmp/a.kdb"), "");
    EXPECT_EQ(LockFailureNote(std::runtime_error("other"), "/tmp/a.kdb"), "");
}
