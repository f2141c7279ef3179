// Real copies of the program on files it cannot use as they are: a
// settings file it may not write or that is damaged, a missing skin, a
// database file that is empty, damaged, read-only or locked by another
// program's write, a truncated plug-in.
#include "tests/app/ProgramCopy.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>

using namespace kt;
using namespace kt::test;

namespace {

// The superuser writes read-only files anyway; a copy started by it runs
// without that power, so that file permissions hold for it as for a user.
QStringList WithoutOverridePower()
{
    // Only a start as the superuser needs a launcher: for anyone else the empty list starts the
    // copy directly, and file permissions already hold for it.
    if (::geteuid() != 0)
        return {};
    // Without setpriv on the path the list stays empty even for the superuser; each caller then
    // checks geteuid() == 0 together with an empty list and skips what needs the lowered power.
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        return {};
    // The command and its arguments, passed to ProgramCopy::start as its launcher: dropping
    // dac_override and dac_read_search from the bounding set leaves the started copy without the
    // capabilities that let the superuser write and read past file permissions.
    return {setpriv, QStringLiteral("--bounding-set=-dac_override,-dac_read_search")};
}

int Count(const QString& text, const QString& part)
{
    // Occurrences of part in text, as an int, so that a message can be checked to appear exactly
    // once.
    return static_cast<int>(text.count(part));
}

} // namespace

TEST(ProgramUnusableFiles, ReadOnlySettingsAreReportedOnceAndTheProgramRuns)
{
    const QStringList launcher = WithoutOverridePower();
    if (::geteuid() == 0 && launcher.isEmpty())
        GTEST_SKIP() << "setpriv is needed to run a copy without the superuser's override";
    QTemporaryDir runtime;
    ProgramCopy copy(QStringLiteral("1"));
    const QString ini = copy.path(QStringLiteral("KtOffline.ini"));
    // Read-only for owner, group and others, so every write the start tries on the settings file
    // fails.
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    copy.start(runtime.path(), launcher);
    // The report the first copy must write on its error output, with the settings file's path as
    // the copy names it.
    const QString report = QStringLiteral("KtOffline message: Unable to write to %1: Permission denied. ").arg(ini);
    ASSERT_TRUE(copy.waitErrors(report)) << copy.errors().toStdString();

    // A second copy is answered by the first once its main window is up:
    // by then every write of the start has been tried.
    ProgramCopy second(QStringLiteral("1"));
    // Started without the launcher: it only has to reach the first copy and end.
    second.start(runtime.path());
    ASSERT_TRUE(second.waitEnded());
    EXPECT_FALSE(second.errors().contains(QStringLiteral("KtOffline message")));
    EXPECT_TRUE(copy.running());
    // Still one report after the second copy was answered: the failed writes of the start are not
    // reported again.
    EXPECT_EQ(Count(copy.errors(), QStringLiteral("KtOffline message")), 1) << copy.errors().toStdString();
    // The key the start writes under [CONNECT] is still absent, so the read-only file kept its
    // content.
    EXPECT_EQ(copy.ini("CONNECT", "Timeout"), QStringLiteral("<none>"));
}

TEST(ProgramUnusableFiles, EmptyDatabaseFileIsRefusedByNameAndLeftEmpty)
{
    QTemporaryDir runtime;
    ProgramCopy copy(QStringLiteral("1"));
    const QString empty = copy.path(QStringLiteral("empty.kdb"));
    {
        // Opening for writing makes a zero-length file; the block closes it before the copy
        // starts.
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    copy.set("COMMON", "DB_PATH", empty);
    copy.start(runtime.path());
    ASSERT_TRUE(copy.waitEnded());
    EXPECT_EQ(copy.exitCode(), 1);
    EXPECT_TRUE(copy.errors().contains(QStringLiteral("KtOffline message: The file %1 is not a database of this program").arg(empty)))
        << copy.errors().toStdString();
    // The refused file was not written: it stays at zero bytes and no SQLite rollback journal is
    // made beside it.
    EXPECT_EQ(QFileInfo(empty).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(empty + QStringLiteral("-journal")));
    EXPECT_EQ(copy.ini("CONNECT", "Timeout"), QStringLiteral("<none>"));
}

TEST(ProgramUnusableFiles, MissingSkinIsToldAndTheProgramEndsWithAFailureCode)
{
    QTemporaryDir runtime;
    ProgramCopy copy(QStringLiteral("1"));
    const QString skin = copy.path(QStringLiteral("Skins/first/skin.ini"));
    ASSERT_TRUE(QFile::remove(skin));
    copy.start(runtime.path());
    ASSERT_TRUE(copy.waitEnded());
    // Any failure code here; EveryFailedStartEndsWithAFailureCode pins the skin's code to 2.
    EXPECT_NE(copy.exitCode(), 0);
    // On the error output as well as in the plain message box.
    const QString text = QStringLiteral("The skin file %1 is not found. The program will be closed").arg(skin);
    EXPECT_TRUE(copy.errors().contains(QStringLiteral("KtOffline: ") + text)) << copy.errors().toStdString();
    EXPECT_TRUE(copy.errors().contains(QStringLiteral("KtOffline message: ") + text)) << copy.errors().toStdString();
}

TEST(ProgramUnusableFiles, DamagedSettingsFileIsNamedWithWhatIsWrongAndLeftAsItIs)
{
    // A fixed seed, so that every run writes the same garbage.
    std::mt19937 rng(40);
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += char(1 + rng() % 255);   // no NUL byte, but binary all the same
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* what;
    };
    // Each case pairs the bytes written with the words the message must use for them.
    const Case cases[] = {
        {"zero length", QByteArray(), "it is empty"},
        {"NUL bytes", QByteArray(4096, '\0'), "it holds NUL bytes, not text"},
        {"binary garbage", garbage, "it holds binary data, not text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh runtime folder and program copy for each case, so that no case's settings file
        // is seen by the next.
        QTemporaryDir runtime;
        ProgramCopy copy(QStringLiteral("1"));
        const QString ini = copy.path(QStringLiteral("KtOffline.ini"));
        {
            QFile f(ini);
            // Truncate drops the copy's own settings; the zero-length case writes nothing and
            // leaves the file empty.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.bytes);
        }
        copy.start(runtime.path());
        ASSERT_TRUE(copy.waitEnded());
        const QString text = QStringLiteral("KtOffline message: The settings file %1 is damaged: %2. It names no database "
                                            "([COMMON] DB_PATH). The program will be closed")
                                 .arg(ini, QLatin1String(c.what));
        EXPECT_TRUE(copy.errors().contains(text)) << copy.errors().toStdString();
        // A damaged settings file ends the start before any database is looked for.
        EXPECT_FALSE(copy.errors().contains(QStringLiteral("The database is not found")));
        // The damaged file keeps its bytes: the start did not rewrite it.
        EXPECT_EQ(FileBytes(ini), c.bytes);
    }
}

// A settings file the start cannot read, missing or unreadable, ends the
// start with the file named and what to do, and nothing is written there:
// a missing one stays missing, so that the next build makes it again.
TEST(ProgramUnusableFiles, ASettingsFileTheStartCannotReadIsToldAndNothingIsWrittenThere)
{
    const QStringList launcher = WithoutOverridePower();
    struct Case {
        const char* name;
        bool remove;   // else made unreadable (written by its owner only)
        const char* told;   // %1: the file
    };
    const Case cases[] = {
        {"missing", true,
         "The settings file %1 is missing. A build makes it again: build the program again (sh scripts/run.sh). "
         "Without the sources, copy KtOffline.ini from the program folder a build made into this folder, or write a "
         "file of two lines, [COMMON] and DB_PATH= followed by the database file's path. The program will be closed"},
        // Readable by its owner only, as every start writes it: another user
        // of the program folder is told that, not that the file is damaged.
        // Root gives the file to another user; anyone else can only make
        // it unreadable to its owner.
        {"unreadable", false,
         ::geteuid() == 0
             ? "The settings file %1 cannot be read by this user: it belongs to <owner>, and the program keeps it "
               "readable by its owner only. Start the program as <owner>, or give this user a program folder of "
               "its own. The program will be closed"
             : "The settings file %1 cannot be read: its permissions do not let this user, its owner, read it. "
               "Make it readable by its owner. The program will be closed"},
    };
    // A uid that may have no entry in the user database; then the message names it as "user
    // 47031".
    constexpr uid_t kOtherUser = 47031;
    bool skipped = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without setpriv the superuser would read the file anyway, so only the unreadable case is
        // passed over; the missing case still runs, and the test is marked skipped at the end.
        if (!c.remove && ::geteuid() == 0 && launcher.isEmpty()) {
            skipped = true;
            continue;
        }
        QTemporaryDir runtime;
        ProgramCopy copy(QStringLiteral("1"));
        const QString ini = copy.path(QStringLiteral("KtOffline.ini"));
        const QByteArray bytes = FileBytes(ini);
        if (c.remove)
            ASSERT_TRUE(QFile::remove(ini));
        else if (::geteuid() == 0)
            ASSERT_EQ(::chown(QFile::encodeName(ini).constData(), kOtherUser, 0), 0);
        else
            ASSERT_TRUE(QFile::setPermissions(ini, QFile::WriteOwner));
        // The missing case needs no launcher: there is no file whose permissions could be read
        // past.
        copy.start(runtime.path(), c.remove ? QStringList() : launcher);
        ASSERT_TRUE(copy.waitEnded());
        EXPECT_EQ(copy.exitCode(), 1);
        const passwd* other = ::getpwuid(kOtherUser);
        // The path goes in first; the missing case's text has no "<owner>", so the replace leaves
        // it as it is.
        const QString told = QString::fromLatin1(c.told).arg(ini).replace(
            QStringLiteral("<owner>"),
            other ? QString::fromLocal8Bit(other->pw_name) : QStringLiteral("user %1").arg(kOtherUser));
        EXPECT_TRUE(copy.errors().contains(QStringLiteral("KtOffline message: ") + told))
            << copy.errors().toStdString();
        EXPECT_FALSE(copy.errors().contains(QStringLiteral("The database is not found"))) << copy.errors().toStdString();
        if (c.remove) {
            // The missing file stays missing: the start did not write a new one.
            EXPECT_FALSE(QFileInfo::exists(ini));
        } else {
            if (::geteuid() == 0) {
                // Given back to the superuser and made readable by its owner before its bytes are
                // read here; otherwise this process, without read permission, could not compare
                // them.
                EXPECT_EQ(::chown(QFile::encodeName(ini).constData(), 0, 0), 0);
            }
            QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
            // The unreadable file keeps the bytes it had before the start.
            EXPECT_EQ(FileBytes(ini), bytes);
        }
    }
    // Skipped only after the loop, so that the missing case's results still count.
    if (skipped)
        GTEST_SKIP() << "setpriv is needed to run a copy without the superuser's override: the unreadable file was not tried";
}

TEST(ProgramUnusableFiles, ReadOnlyDatabaseIsToldAtStartAndTheProgramRuns)
{
    const QStringList launcher = WithoutOverridePower();
    if (::geteuid() == 0 && launcher.isEmpty())
        GTEST_SKIP() << "setpriv is needed to run a copy without the superuser's override";
    QTemporaryDir runtime;
    ProgramCopy copy(QStringLiteral("1"));
    const QString db = copy.path(QStringLiteral("test.kdb"));
    // Read-only for everyone, and the copy starts without the override, so it can open the
    // database for reading only.
    QFile::setPermissions(db, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // Taken after the permission change and before the start, to show afterwards that the copy
    // wrote nothing.
    const QByteArray bytes = FileBytes(db);
    copy.start(runtime.path(), launcher);
    EXPECT_TRUE(copy.waitErrors(
        QStringLiteral("KtOffline message: The database file %1 is read-only: changes made now cannot be saved.").arg(db)))
        << copy.errors().toStdString();
    // Told, yet the start goes on to its main window.
    EXPECT_TRUE(copy.waitShown()) << copy.errors().toStdString();
    EXPECT_EQ(Count(copy.errors(), QStringLiteral("is read-only")), 1);
    // Ended before the bytes are compared, as the copy keeps running otherwise.
    copy.kill();
    EXPECT_EQ(FileBytes(db), bytes);
}

TEST(ProgramUnusableFiles, DatabaseLockedByAnotherProgramsWriteIsToldAtStart)
{
    QTemporaryDir runtime;
    ProgramCopy copy(QStringLiteral("1"));
    const QString db = copy.path(QStringLiteral("test.kdb"));
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(db.toUtf8().constData(), &writer), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's reserved lock and holds it until the rollback: other
    // connections may still read but not write, so the copy meets a database that another program
    // is writing.
    ASSERT_EQ(sqlite3_exec(writer, "begin immediate; update def set value_ = value_", nullptr, nullptr, nullptr), SQLITE_OK);
    copy.start(runtime.path());
    EXPECT_TRUE(copy.waitErrors(QStringLiteral("KtOffline message: The database file %1 is in use by another program, "
                                               "which is writing to it")
                                    .arg(db)))
        << copy.errors().toStdString();
    // Rolling back and closing lets the lock go; only then is the copy's main window expected.
    sqlite3_exec(writer, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    EXPECT_TRUE(copy.waitShown()) << copy.errors().toStdString();
}

TEST(ProgramUnusableFiles, DatabaseHeldByAnotherProgramIsToldAsInUseAndTheStartEnds)
{
    // Another program holds the whole file (it is writing its changes out):
    // nothing can be read until it lets go.
    QTemporaryDir runtime;
    ProgramCopy copy(QStringLiteral("1"));
    const QString db = copy.path(QStringLiteral("test.kdb"));
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(db.toUtf8().constData(), &writer), SQLITE_OK);
    // BEGIN EXCLUSIVE takes the exclusive lock, so that no other connection can even read the file
    // while it is held.
    ASSERT_EQ(sqlite3_exec(writer, "begin exclusive; update def set value_ = value_", nullptr, nullptr, nullptr), SQLITE_OK);
    copy.start(runtime.path());
    // The copy ends while the lock is still held; the writer lets go only afterwards.
    ASSERT_TRUE(copy.waitEnded());
    sqlite3_exec(writer, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    EXPECT_TRUE(copy.errors().contains(
        QStringLiteral("KtOffline message: The database file %1 is in use by another program and cannot be read now. "
                       "The program will be closed")
            .arg(db)))
        << copy.errors().toStdString();
    // A held file is not told as missing.
    EXPECT_FALSE(copy.errors().contains(QStringLiteral("not found"))) << copy.errors().toStdString();
    EXPECT_EQ(copy.exitCode(), 1);
}

// A database the start cannot use is told with the path it looked for and
// what it found there: nothing, a folder, or a file that is no database.
TEST(ProgramUnusableFiles, AnUnusableDatabaseIsToldWithThePathLookedFor)
{
    // The heading of the not-found messages; only the case of a file that is no database checks
    // that it is absent.
    const QString notFound = QStringLiteral("KtOffline message: The database is not found. The program will be closed\n\n");
    struct Case {
        const char* name;
        const char* dbPath;     // DB_PATH as written in the settings
        const char* lookedFor;  // the path the start looks at, from the program folder
        QByteArray bytes;       // written there first, when not empty
        const char* told;       // %1: that path
        mode_t special = 0;     // made there first as a file of that kind (a named pipe, a socket)
    };
    const Case cases[] = {
        {"no file at an absolute path", "<folder>nowhere.kdb", "nowhere.kdb", {},
         "The database is not found. The program will be closed\n\nThere is no file %1 ([COMMON] DB_PATH)."},
        {"no file at a relative path", "gone.kdb", "gone.kdb", {},
         "The database is not found. The program will be closed\n\nThere is no file %1 ([COMMON] DB_PATH)."},
        {"a folder", "Skins", "Skins", {},
         "The database is not found. The program will be closed\n\nThe settings name %1 ([COMMON] DB_PATH), which "
         "is a folder, not a file."},
        {"no path", "", "", {},
         "The database is not found. The program will be closed\n\nThe settings name no database file "
         "([COMMON] DB_PATH is empty)."},
        {"a file that is no database", "notes.kdb", "notes.kdb", QByteArray(8192, 'x'),
         "The file %1 is not a database: SQLite cannot read it as one. The program will be closed"},
        {"a named pipe", "pipe.kdb", "pipe.kdb", {},
         "The database is not found. The program will be closed\n\nThe settings name %1 ([COMMON] DB_PATH), which "
         "cannot be used: it is a named pipe, not a regular file.",
         S_IFIFO},
        {"a socket", "socket.kdb", "socket.kdb", {},
         "The database is not found. The program will be closed\n\nThe settings name %1 ([COMMON] DB_PATH), which "
         "cannot be used: it is a socket, not a regular file.",
         S_IFSOCK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir runtime;
        ProgramCopy copy(QStringLiteral("1"));
        // The "no path" case leaves lookedFor empty: nothing is written there and its message gets
        // no path.
        const QString lookedFor = *c.lookedFor ? copy.path(QString::fromLatin1(c.lookedFor)) : QString();
        if (!c.bytes.isEmpty()) {
            QFile f(lookedFor);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        if (c.special) {
            // A named pipe or socket, with permissions 0644, at the path the start looks at.
            ASSERT_EQ(::mknod(QFile::encodeName(lookedFor).constData(), c.special | 0644, 0), 0);
        }
        // "<folder>" becomes the program folder's path, so that "<folder>nowhere.kdb" is the
        // absolute form of the same path lookedFor holds.
        copy.set("COMMON", "DB_PATH", QString::fromLatin1(c.dbPath).replace(QStringLiteral("<folder>"), copy.path(QString())));
        copy.start(runtime.path());
        ASSERT_TRUE(copy.waitEnded());
        EXPECT_EQ(copy.exitCode(), 1);
        QString told = QStringLiteral("KtOffline message: ") + QString::fromLatin1(c.told);
        // Only texts with a path take one: the "no path" text has no %1.
        if (!lookedFor.isEmpty())
            told = told.arg(lookedFor);
        EXPECT_TRUE(copy.errors().contains(told)) << copy.errors().toStdString();
        if (!c.bytes.isEmpty()) {
            // A file that is no database is named as such, not as missing, and keeps its 8192
            // bytes.
            EXPECT_FALSE(copy.errors().contains(notFound)) << copy.errors().toStdString();
            EXPECT_EQ(FileBytes(lookedFor), c.bytes);
        }
    }
}

// What each kind of failed start ends with: 1 for the settings and the
// database, 2 for the skin.
TEST(ProgramUnusableFiles, EveryFailedStartEndsWithAFailureCode)
{
    struct Case {
        const char* name;
        std::function<void(ProgramCopy&)> spoil;
        const char* message;
        int exitCode;
    };
    // Outside the cases, so that the locked case's connection stays open while the copy starts; it
    // is closed once the copy has ended.
    sqlite3* holder = nullptr;
    const Case cases[] = {
        {"settings damaged",
         [](ProgramCopy& c) { QFile::resize(c.path(QStringLiteral("KtOffline.ini")), 0); },
         "The settings file", 1},
        {"database missing", [](ProgramCopy& c) { QFile::remove(c.path(QStringLiteral("test.kdb"))); },
         "The database is not found", 1},
        {"database unreadable",
         [](ProgramCopy& c) {
             // 8192 bytes of 'x' carry no SQLite header, so SQLite cannot read the file as a
             // database.
             QFile f(c.path(QStringLiteral("test.kdb")));
             if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                 f.write(QByteArray(8192, 'x'));
         },
         "is not a database: SQLite cannot read it as one", 1},
        {"database not the program's",
         [](ProgramCopy& c) {
             // A real SQLite database with a single table of its own, in place of the program's
             // database.
             QFile::remove(c.path(QStringLiteral("test.kdb")));
             sqlite3* other = nullptr;
             sqlite3_open(c.path(QStringLiteral("test.kdb")).toUtf8().constData(), &other);
             sqlite3_exec(other, "create table notes (text)", nullptr, nullptr, nullptr);
             sqlite3_close(other);
         },
         "is not a database of this program", 1},
        {"database locked",
         [&holder](ProgramCopy& c) {
             sqlite3_open(c.path(QStringLiteral("test.kdb")).toUtf8().constData(), &holder);
             // In SQLite's default journal mode BEGIN EXCLUSIVE takes the exclusive lock at once,
             // with no statement after it, so that the copy cannot read the file.
             sqlite3_exec(holder, "begin exclusive", nullptr, nullptr, nullptr);
         },
         "is in use by another program", 1},
        {"skin missing", [](ProgramCopy& c) { QFile::remove(c.path(QStringLiteral("Skins/first/skin.ini"))); },
         "The skin file", 2},
        {"skin of no known kind",
         [](ProgramCopy& c) {
             // A skin file under an extension of no known kind; the settings name it with
             // backslashes, as the program's own skin path is written there.
             QFile::copy(c.path(QStringLiteral("Skins/first/skin.ini")), c.path(QStringLiteral("Skins/first/skin.bmp")));
             c.set("Path", "Skin", QStringLiteral("Skins\\first\\skin.bmp"));
         },
         "graphics shell is damaged", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir runtime;
        ProgramCopy copy(QStringLiteral("1"));
        c.spoil(copy);
        copy.start(runtime.path());
        ASSERT_TRUE(copy.waitEnded());
        // The held lock is let go only after the copy ended, and before the next case starts.
        if (holder) {
            sqlite3_close(holder);
            holder = nullptr;
        }
        EXPECT_TRUE(copy.errors().contains(QLatin1String(c.message))) << copy.errors().toStdString();
        EXPECT_EQ(copy.exitCode(), c.exitCode);
    }
}

TEST(ProgramUnusableFiles, DatabaseDamagedInTheMiddleIsToldAndNotWrittenAgain)
{
    for (const char* what : {"table", "index"}) {
        SCOPED_TRACE(what);
        QTemporaryDir runtime;
        ProgramCopy copy(QStringLiteral("1"));
        const QString db = copy.path(QStringLiteral("test.kdb"));
        // The table case damages s_marks; the index case takes the first index with SQL text,
        // which leaves out the indexes SQLite makes for itself (their sql is null).
        const QString name = QLatin1String(what) == QLatin1String("table")
                                 ? QStringLiteral("s_marks")
                                 : SecondConnection(db).scalar(QStringLiteral("select name from sqlite_master where "
                                                                              "type = 'index' and sql is not null limit 1"));
        ASSERT_FALSE(name.isEmpty());
        // The bytes are taken after the damage, so that the comparison at the end shows that the
        // copy wrote nothing.
        DamageRootPage(db, name);
        const QByteArray bytes = FileBytes(db);
        copy.start(runtime.path());
        EXPECT_TRUE(copy.waitErrors(QStringLiteral("KtOffline message: The database file %1 is damaged: ").arg(db)))
            << copy.errors().toStdString();
        // The program goes on, reading what it can; the file keeps its bytes.
        EXPECT_TRUE(copy.waitShown()) << copy.errors().toStdString();
        // Told once, though the program goes on reading from the damaged file.
        EXPECT_EQ(Count(copy.errors(), QStringLiteral("is damaged")), 1) << copy.errors().toStdString();
        copy.kill();
        EXPECT_EQ(FileBytes(db), bytes);
    }
}

TEST(ProgramUnusableFiles, TruncatedPlugInIsSkippedAndNamedAndTheProgramRuns)
{
    QTemporaryDir runtime;
    ProgramCopy copy(QStringLiteral("1"));
    const QString plugin = copy.path(QStringLiteral("Plug-ins/Restructor.ktp"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KT_RESTRUCTOR_FILE), plugin));
    // Cut to 100000 bytes, so that one of its segments ends past the end of the file.
    ASSERT_TRUE(QFile::resize(plugin, 100000));
    copy.start(runtime.path());
    EXPECT_TRUE(copy.waitErrors(
        QStringLiteral("KtOffline message: The plug-in file %1 was not loaded: it is truncated: a segment ends at byte ")
            .arg(QFileInfo(plugin).canonicalFilePath())))
        << copy.errors().toStdString();
    // The plug-in is passed over and the start reaches its main window.
    EXPECT_TRUE(copy.waitShown()) << copy.errors().toStdString();
    EXPECT_TRUE(copy.running());
}

// A named pipe under the name of a file the program keeps beside the
// database: the start never waits for a writer to it, and leaves it there.
// Under a leftover records file's name it is passed over without a word;
// under the records file's own, the start says what is there and runs on.
TEST(ProgramUnusableFiles, ANamedPipeBesideTheDatabaseDoesNotHoldTheStart)
{
    struct Case {
        const char* what;
        const char* suffix;
        const char* told;   // what the start says of it ("" nothing)
    } cases[] = {
        {"a records file left unfinished", "-accepted.new-1-1", ""},
        {"the records file", "-accepted", "cannot be read: it is a named pipe, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir runtime;
        ProgramCopy copy(QStringLiteral("1"));
        // The database's canonical path plus the suffix: the name the program gives a file it
        // keeps beside the database.
        const QString pipe = QFileInfo(copy.path(QStringLiteral("test.kdb"))).canonicalFilePath() + QLatin1String(c.suffix);
        // A named pipe with no writer: opening it for reading in blocking mode would wait.
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
        copy.start(runtime.path());
        // The main window appears, so the start did not wait on the pipe.
        EXPECT_TRUE(copy.waitShown()) << copy.errors().toStdString();
        if (*c.told) {
            EXPECT_TRUE(copy.waitErrors(QStringLiteral("KtOffline message: The file %1, which keeps the site's numbers "
                                                       "of the ads it accepted, %2")
                                            .arg(pipe, QLatin1String(c.told))))
                << copy.errors().toStdString();
        }
        copy.kill();
        if (!*c.told) {
            // The leftover file's name appears nowhere on the error output.
            EXPECT_FALSE(copy.errors().contains(pipe)) << copy.errors().toStdString();
        }
        struct stat left {};
        // lstat, so that the pipe itself is checked: it is still there and still a named pipe,
        // neither removed nor replaced by the start.
        EXPECT_EQ(::lstat(QFile::encodeName(pipe).constData(), &left), 0);
        EXPECT_TRUE(S_ISFIFO(left.st_mode));
    }
}
