/*
 * Tests the start's checks. NeedHandbookUpdate says whether the handbook hint is due and records
 * in the def row 'hb_update' that it was shown. CheckDictionaries asks whether each listed table
 * exists and holds rows. Every test opens the program database in a temporary program folder
 * through the fixture and works on the instance from TDtModMain::Instance(). Results are read back
 * through a second connection, so what is checked is what reached the file. Failed writes are
 * staged with a raw SQLite handle that holds a lock, an adopted read-only handle, or a journal
 * path that leads into a missing folder.
 */
#include "core/activation/StartupChecks.h"
#include "core/db/DataModule.h"
#include "core/settings/Settings.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

using namespace kt;
using namespace kt::test;

namespace {

class StartupChecks : public ::testing::Test {
protected:
    // A failed open is a fatal failure here, so the test body is skipped rather than run against a
    // closed connection.
    void SetUp() override { ASSERT_TRUE(OpenDatabase(Settings::Program(), dm)); }
    // Members are built in declaration order, so the temporary folder exists before dm is bound
    // and before SetUp opens the database.
    TempProgramFolder folder;
    TDtModMain& dm = TDtModMain::Instance();
};

} // namespace

TEST_F(StartupChecks, HandbookHintOncePerDatabase)
{
    SecondConnection db(folder.dbPath());
    const QString rows = QStringLiteral("select value_ from def where name = 'hb_update'");
    // A fresh database has no hint row, so the first check must find the hint due.
    ASSERT_EQ(db.count(rows), 0);
    EXPECT_TRUE(NeedHandbookUpdate(dm));
    // Showing the hint inserts the row with the value "0"; the second call then finds it and
    // answers false.
    EXPECT_EQ(db.rows(rows), (std::vector<QStringList>{{QStringLiteral("0")}}));
    EXPECT_FALSE(NeedHandbookUpdate(dm));
    EXPECT_EQ(db.count(rows), 1);
}

TEST_F(StartupChecks, HandbookRowWithoutValueIsGivenOne)
{
    // A row whose value is one blank counts as not yet shown. The count of 1 below proves the
    // check writes this existing row and does not add a second one.
    dm.DB1.exec(QStringLiteral("INSERT INTO def (name, value_) VALUES ('hb_update', ' ')"));
    EXPECT_TRUE(NeedHandbookUpdate(dm));
    EXPECT_FALSE(NeedHandbookUpdate(dm));
    SecondConnection db(folder.dbPath());
    EXPECT_EQ(db.count(QStringLiteral("select 1 from def where name = 'hb_update'")), 1);
}

// The hint's row cannot be written: the hint says it shows again, and why,
// in the words every failed write of the program uses; the next start that
// can write shows it and records it.
TEST_F(StartupChecks, AHandbookHintThatCannotBeRecordedSaysSo)
{
    // Three ways the write can fail; each must still show the hint and append the reason it was
    // not stored.
    enum class Make { LockedByAnother, ReadOnlyConnection, NoJournal };
    struct Case {
        const char* name;
        Make make;
        QString why;
    };
    // A read-only handle and a journal that cannot be made are told in the same words.
    const QString readOnly = QStringLiteral("The database file %1 is read-only: the file, or the folder that holds "
                                            "it, cannot be written.")
                                 .arg(folder.dbPath());
    const Case cases[] = {
        {"another program holds the file for writing", Make::LockedByAnother,
         QStringLiteral("The database file %1 is in use by another program.").arg(folder.dbPath())},
        {"a read-only file", Make::ReadOnlyConnection, readOnly},
        {"a folder in which no journal can be made", Make::NoJournal, readOnly},
    };
    SecondConnection db(folder.dbPath());
    const QString rows = QStringLiteral("select value_ from def where name = 'hb_update'");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays null except in the lock case, so the rollback and close below run only there.
        sqlite3* other = nullptr;
        const QString journal = folder.dbPath() + QStringLiteral("-journal");
        switch (c.make) {
        case Make::LockedByAnother:
            // Shortens the wait for the lock so this case fails after about 100 ms.
            dm.DB1.setLockWaitMs(100);
            ASSERT_EQ(sqlite3_open(folder.dbPath().toUtf8().constData(), &other), SQLITE_OK);
            // begin immediate plus a write takes the write lock but still lets others read, so the
            // check can read def yet cannot record.
            ASSERT_EQ(sqlite3_exec(other, "begin immediate; update def set value_ = value_", nullptr, nullptr, nullptr),
                      SQLITE_OK);
            break;
        case Make::ReadOnlyConnection: {
            dm.DB1.close();
            sqlite3* readOnlyHandle = nullptr;
            ASSERT_EQ(sqlite3_open_v2(folder.dbPath().toUtf8().constData(), &readOnlyHandle, SQLITE_OPEN_READONLY,
                                      nullptr),
                      SQLITE_OK);
            // The read-only handle takes the place of the closed connection for this case only.
            dm.DB1.adopt(readOnlyHandle);
            break;
        }
        case Make::NoJournal:
            // What a folder that cannot be written does to SQLite, whoever
            // runs the test: the journal's name leads nowhere it can be made.
            ASSERT_TRUE(QFile::link(folder.path(QStringLiteral("missing/journal")), journal));
            break;
        }
        QString unrecorded;
        // The hint is due even though it cannot be stored.
        EXPECT_TRUE(NeedHandbookUpdate(dm, &unrecorded));
        EXPECT_EQ(unrecorded,
                  QStringLiteral("\n\nThis hint could not be recorded, so it is shown again at the next start.\n\n")
                      + c.why);
        EXPECT_EQ(db.count(rows), 0);
        if (other) {
            sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }
        // Reopens a writable connection so the next case and the final check do not run on the
        // read-only handle.
        if (c.make == Make::ReadOnlyConnection) {
            dm.DB1.close();
            ASSERT_TRUE(OpenDatabase(Settings::Program(), dm));
        }
        // Removes the link left by the journal case; in the other cases there is none to remove.
        QFile::remove(journal);
    }

    // With nothing blocking the write any more, the hint is shown, recorded with an empty note,
    // and not due again.
    QString unrecorded;
    EXPECT_TRUE(NeedHandbookUpdate(dm, &unrecorded));
    EXPECT_EQ(unrecorded, "");
    EXPECT_EQ(db.count(rows), 1);
    EXPECT_FALSE(NeedHandbookUpdate(dm));
}

TEST_F(StartupChecks, HandbookCheckWithoutDefTableRaises)
{
    // Without def the check throws instead of answering.
    dm.DB1.exec(QStringLiteral("DROP TABLE def"));
    EXPECT_ANY_THROW(NeedHandbookUpdate(dm));
}

TEST_F(StartupChecks, DictionaryCheck)
{
    dm.DB1.exec(QStringLiteral("CREATE TABLE s_full (id integer primary key, name varchar(50));"
                               "INSERT INTO s_full (name) VALUES ('a');"
                               "CREATE TABLE s_empty (id integer primary key, name varchar(50));"));
    const QString warning = QStringLiteral("Some directories are not found. It is recommended to update the program.");
    struct Case {
        QStringList tables;
        bool expected;
        bool warned;
    };
    // True only when every table exists and has a row. The list is read in order: an empty table
    // ends the check before a later missing table is reached, so {s_empty, s_missing} gives no
    // warning. A leading blank is ignored.
    const Case cases[] = {
        {{QStringLiteral("s_full")}, true, false},
        {{QStringLiteral("s_full"), QStringLiteral("s_empty")}, false, false},
        {{QStringLiteral("s_missing"), QStringLiteral("s_full")}, false, true},
        {{QStringLiteral("s_full"), QStringLiteral("s_missing")}, false, true},
        {{QStringLiteral("s_empty"), QStringLiteral("s_missing")}, false, false},
        {{QStringLiteral(" s_full")}, true, false},   // a name with a blank before it, as one of the list has
    };
    for (const Case& c : cases) {
        // A fresh recorder for each case keeps each case's messages apart.
        MessageRecorder messages;
        EXPECT_EQ(CheckDictionaries(dm, c.tables), c.expected) << c.tables.join(',').toStdString();
        EXPECT_EQ(messages.texts(), c.warned ? QStringList{warning} : QStringList()) << c.tables.join(',').toStdString();
        if (c.warned) {
            EXPECT_EQ(messages.messages().front().type, MsgDlgType::Warning);
        }
    }
}

// Another program holds the whole file: the start's checks cannot read, and
// hand the lock to their caller, which tells it as the open does; neither
// shows a word of its own (no directory is missing).
TEST_F(StartupChecks, ALockIsHandedToTheCaller)
{
    dm.DB1.exec(QStringLiteral("CREATE TABLE s_full (id integer primary key, name varchar(50));"
                               "INSERT INTO s_full (name) VALUES ('a');"));
    // Keeps each lock wait to about 100 ms.
    dm.DB1.setLockWaitMs(100);
    struct Case {
        const char* name;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"directories hint", [this] { NeedHandbookUpdate(dm); }},
        {"dictionaries", [this] { CheckDictionaries(dm, {QStringLiteral("s_full")}); }},
    };
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(folder.dbPath().toUtf8().constData(), &other), SQLITE_OK);
    // begin exclusive locks the whole file at once, so even the reads of both checks fail.
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder messages;
        int code = 0;
        try {
            c.check();
        } catch (const DbError& e) {
            code = e.code();
        }
        EXPECT_TRUE(IsLockCode(code)) << code;
        EXPECT_EQ(messages.texts(), QStringList());
    }
    // The lock is held across both cases and let go only after the loop.
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}
