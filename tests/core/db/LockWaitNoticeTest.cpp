// What a connection's wait for another connection's lock tells the program
// (SetLockWaitNotice): a wait that lasts is told once, with the file as it
// was opened, and so is one of a reader that shares the connection's wait;
// a short one and the statements that fail at once after a wait ran out
// tell nothing. A thread with a notice of its own has its waits told there.
#include "core/db/Database.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <thread>
#include <vector>

using namespace kt;

TEST(LockWaitNotice, AWaitThatLastsIsToldOnceNamingTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.kdb"));
    {
        Database make;
        make.open(path, Database::OpenMode::CreateIfMissing);
        make.exec(QStringLiteral("create table ads (id integer primary key, name text)"));
    }
    std::vector<QString> told;
    SetLockWaitNotice([&told](const QString& file) { told.push_back(file); });
    const auto noNotice = qScopeGuard([] { SetLockWaitNotice(nullptr); });

    Database db;
    db.open(path);
    db.setLockWaitMs(3 * kLockWaitNoticeAfterMs);
    Database brief;
    brief.open(path);
    brief.setLockWaitMs(kLockWaitNoticeAfterMs / 3);
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const LockWaitShare share = db.lockWaitShare();
    WaitForLocksAs(reader, share);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);

    const QString write = QStringLiteral("insert into ads (name) values ('x')");
    EXPECT_THROW(db.exec(write), DbError);
    EXPECT_EQ(told, std::vector<QString>{path});
    // Given up: the next fails at once.
    EXPECT_THROW(db.exec(write), DbError);
    EXPECT_EQ(told.size(), 1u);
    // A wait too short to be told.
    EXPECT_THROW(brief.exec(write), DbError);
    EXPECT_EQ(told.size(), 1u);
    // A reader that shares the wait waits as long, told as the connection's own.
    EXPECT_NE(sqlite3_exec(reader, "select count(*) from ads", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(told, (std::vector<QString>{path, path}));

    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    sqlite3_close(reader);
}

TEST(LockWaitNotice, AThreadWithANoticeOfItsOwnHasItsWaitsToldThere)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.kdb"));
    {
        Database make;
        make.open(path, Database::OpenMode::CreateIfMissing);
        make.exec(QStringLiteral("create table ads (id integer primary key, name text)"));
    }
    std::vector<QString> program;
    SetLockWaitNotice([&program](const QString& file) { program.push_back(file); });
    const auto noNotice = qScopeGuard([] { SetLockWaitNotice(nullptr); });
    Database db;
    db.open(path);
    db.setLockWaitMs(3 * kLockWaitNoticeAfterMs);
    Database own;   // the worker's
    own.open(path);
    own.setLockWaitMs(3 * kLockWaitNoticeAfterMs);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);

    // A worker's connection and a reader on the worker that shares its wait.
    std::vector<QString> worker;
    std::thread([&] {
        const LockWaitNoticeHere here([&worker](const QString& file) { worker.push_back(file); });
        EXPECT_THROW(own.exec(QStringLiteral("insert into ads (name) values ('x')")), DbError);
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        const LockWaitShare share = own.lockWaitShare();
        WaitForLocksAs(reader, share);
        EXPECT_NE(sqlite3_exec(reader, "select count(*) from ads", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(reader);
    }).join();
    EXPECT_EQ(worker, (std::vector<QString>{path, path}));
    EXPECT_TRUE(program.empty());
    // Back on a thread without one, the program's notice tells.
    EXPECT_THROW(db.exec(QStringLiteral("insert into ads (name) values ('x')")), DbError);
    EXPECT_EQ(program, std::vector<QString>{path});

    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}
