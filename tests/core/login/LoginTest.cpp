/*
 * Tests the login path: password hashing and checking, the disk identity taken from a machine-id
 * file, filling the id_disk setting, creating the first user, choosing among users through a
 * chooser function, rewriting clear-text passwords as hashes, and the two login dialogs. LoginTest
 * opens the program database in a temporary program folder and empties users. It writes a fixed
 * machine id, points the machine-id lookup at it, and clears the logged user before and after each
 * test. FakeChooser stands in for the user selection dialog: it records the logins offered and the
 * number of calls, then returns a preset answer, where an empty answer means cancel. Results are
 * read back through a second connection, so they are checked as stored in the file.
 */
#include "core/db/DataModule.h"
#include "core/login/DiskIdentity.h"
#include "core/login/FrmNewUser.h"
#include "core/login/FrmSelectUser.h"
#include "core/login/Login.h"
#include "core/login/PasswordHash.h"
#include "core/settings/Settings.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace kt;
using namespace kt::test;

namespace {

// The exact error text Login shows when the typed password does not match; DialogCases expects it
// once for each refused choice.
const QString kWrongPassword = QStringLiteral("Не правильный пароль. Попробуйте еще раз.");

// A chooser that records what it was shown and answers as told.
struct FakeChooser {
    // When empty, this stands for the dialog being cancelled; each chooser call returns it as it
    // is at that moment.
    std::optional<LoginChoice> answer;
    int calls = 0;
    QStringList shown;
    // The returned function captures this, so the FakeChooser must outlive every Login call it is
    // given. Each call counts itself, keeps the list shown and returns the current answer.
    LoginChooser fn()
    {
        return [this](const QStringList& logins) {
            ++calls;
            shown = logins;
            return answer;
        };
    }
    void choose(int index, const QString& password) { answer = LoginChoice{index, shown.value(index), password}; }
};

class LoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Emptying users makes each test start from the no-users path unless it adds rows of its
        // own.
        ASSERT_TRUE(OpenDatabase(Settings::Program(), dm));
        dm.DB1.exec("delete from users");
        QFile id(machineIdDir.filePath("machine-id"));
        ASSERT_TRUE(id.open(QIODevice::WriteOnly));
        // 32 hex digits and a newline, as in a machine-id file; the trailing whitespace does not
        // change the identity derived from it.
        id.write("0123456789abcdef0123456789abcdef\n");
        id.close();
        // Points the machine-id lookup at this one file only, so the identity does not depend on
        // the host; TearDown passes an empty list to undo it.
        SetMachineIdFiles({machineIdDir.filePath("machine-id")});
        ClearLoggedUser();
    }
    void TearDown() override
    {
        SetMachineIdFiles({});
        ClearLoggedUser();
    }
    void addUser(const QString& login, const QString& pass, const QString& ident = QStringLiteral("7a7_EN"))
    {
        // disk_ident is always DISK0001 and user_ident defaults to 7a7_EN, so a user added here
        // has the program id DISK00017a7_EN, the two joined.
        dm.DB1.exec("insert into users (login, pass, name, lname, disk_ident, user_ident) values (?, ?, ?, ?, ?, ?)",
                    {login, pass, login + "-name", login + "-lname", QStringLiteral("DISK0001"), ident});
    }
    QString storedPass(const QString& login)
    {
        // The login is spliced into the SQL text, so callers pass only logins without a single
        // quote; at(0) requires that the row exists.
        return SecondConnection(folder.dbPath()).rows("select pass from users where login = '" + login + "'").at(0).at(0);
    }

    // Declared before dm, so the temporary program folder exists when SetUp opens the database,
    // and dm is destroyed before the folder goes.
    TempProgramFolder folder;
    TDtModMain dm;
    QTemporaryDir machineIdDir;
    // Collects the messages shown during the test, which the tests compare by text, type and
    // buttons.
    MessageRecorder messages;
    FakeChooser chooser;
};

} // namespace

TEST(PasswordHash, StoredFormAndCheck)
{
    // 1000 iterations keeps the test fast. The stored form is the algorithm, the iteration count
    // and two base64 fields, separated by $.
    const QString stored = HashPassword(QStringLiteral("Secret пароль"), 1000);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^pbkdf2-sha256\\$1000\\$[A-Za-z0-9+/=]+\\$[A-Za-z0-9+/=]+$"))
                    .match(stored)
                    .hasMatch());
    EXPECT_TRUE(IsPasswordHash(stored));
    // Two hashes of the same password differ, so stored values can be checked only through
    // VerifyPassword.
    EXPECT_NE(stored, HashPassword(QStringLiteral("Secret пароль"), 1000));   // salted
    // An empty password is stored as an empty string rather than hashed; only an empty typed
    // password then matches it.
    EXPECT_TRUE(HashPassword(QString()).isEmpty());

    struct Case {
        const char* typed;
        QString stored;
        bool ok;
    };
    // A stored value not in the pbkdf2 form is compared as legacy text, also after decoding
    // numeric character references (&#49;&#50; matches 12). A malformed hash string, or an
    // iteration count of zero or one too large, refuses every password.
    const Case cases[] = {
        {"Secret пароль", stored, true},
        {"secret пароль", stored, false},             // letter case counts
        {"Secret пароль ", stored, false},            // nothing trimmed
        {"", QString(), true},                        // no password
        {"x", QString(), false},
        {"plain", QStringLiteral("plain"), true},     // legacy clear text
        {"Plain", QStringLiteral("plain"), false},
        {"12", QStringLiteral("&#49;&#50;"), true},   // legacy, as character references
        {"x", QStringLiteral("pbkdf2-sha256$1000$AAAA"), false},         // malformed
        {"x", QStringLiteral("pbkdf2-sha256$0$AAAA$AAAA"), false},
        {"x", QStringLiteral("pbkdf2-sha256$99999999999$AAAA$AAAA"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VerifyPassword(QString::fromUtf8(c.typed), c.stored), c.ok) << c.typed << " vs " << c.stored.toStdString();
}

TEST(DiskIdentity, EightUpperHexDigitsStablePerMachine)
{
    // Eight upper-case hex digits derived from the machine id: surrounding whitespace does not
    // change them, while one changed digit does.
    const QString a = DiskIdentityOf(QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}$")).match(a).hasMatch()) << a.toStdString();
    EXPECT_EQ(a, DiskIdentityOf(QStringLiteral("  0123456789abcdef0123456789abcdef\n")));
    EXPECT_NE(a, DiskIdentityOf(QStringLiteral("0123456789abcdef0123456789abcdee")));
    EXPECT_FALSE(QStringLiteral("0123456789abcdef").contains(a.left(8).toLower()));   // not the id itself
    // An id made only of whitespace gives an empty identity.
    EXPECT_TRUE(DiskIdentityOf(QStringLiteral(" \n")).isEmpty());

    QTemporaryDir dir;
    QFile second(dir.filePath("second"));
    ASSERT_TRUE(second.open(QIODevice::WriteOnly));
    second.write("0123456789abcdef0123456789abcdef");
    second.close();
    // The first file that exists and holds an id counts.
    SetMachineIdFiles({dir.filePath("missing"), dir.filePath("second")});
    EXPECT_EQ(VolumeSerialText(), a);
    SetMachineIdFiles({dir.filePath("missing")});
    // A missing file alone gives empty text rather than an error.
    EXPECT_TRUE(VolumeSerialText().isEmpty());
    // Resets the lookup so no later test reads these files, which go with dir.
    SetMachineIdFiles({});
}

TEST_F(LoginTest, EnsureDiskIdFillsOnceAndNeverChangesIt)
{
    SecondConnection db(folder.dbPath());
    // id_disk is emptied first, because EnsureDiskId fills only an empty value; here it uses the
    // identity of the machine id written in SetUp.
    dm.DB1.exec("update def set value_ = '' where name = 'id_disk'");
    EnsureDiskId(dm);
    const QString id = db.scalar("select value_ from def where name = 'id_disk'");
    EXPECT_EQ(id, DiskIdentityOf(QStringLiteral("0123456789abcdef0123456789abcdef")));

    // A filled value is kept even when it differs from this machine's identity.
    dm.DB1.exec("update def set value_ = 'ABCD0123' where name = 'id_disk'");
    EnsureDiskId(dm);
    EXPECT_EQ(db.scalar("select value_ from def where name = 'id_disk'"), "ABCD0123");

    // No machine id: the row stays empty; no row: nothing is created.
    SetMachineIdFiles({machineIdDir.filePath("none")});
    dm.DB1.exec("update def set value_ = '' where name = 'id_disk'");
    EnsureDiskId(dm);
    EXPECT_EQ(db.scalar("select value_ from def where name = 'id_disk'"), "");
    dm.DB1.exec("delete from def where name = 'id_disk'");
    EnsureDiskId(dm);
    EXPECT_EQ(db.count("select * from def where name = 'id_disk'"), 0);

    // Without the def table the failure reaches the caller as a DbError.
    dm.DB1.exec("drop table def");
    EXPECT_THROW(EnsureDiskId(dm), DbError);
}

TEST_F(LoginTest, EmptyTableCreatesUserOneAndLogsInSilently)
{
    // With an empty users table, Login creates user 1 with no password, without the chooser and
    // without any message; its disk_ident is taken from id_disk.
    dm.DB1.exec("update def set value_ = 'DISK1234' where name = 'id_disk'");
    ASSERT_TRUE(Login(dm, chooser.fn()));
    EXPECT_EQ(chooser.calls, 0);
    EXPECT_TRUE(messages.messages().empty());

    const auto rows = SecondConnection(folder.dbPath()).rows("select id, login, pass, disk_ident, user_ident, all_ident from users");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], "1");
    EXPECT_EQ(rows[0][2], "");
    EXPECT_EQ(rows[0][3], "DISK1234");
    // user_ident is 1 to 5 digits, a, 1 to 3 digits and _EN (as in 7a7_EN). all_ident is
    // disk_ident followed by it, and GetProgramId gives the same join.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{1,5}a[0-9]{1,3}_EN$")).match(rows[0][4]).hasMatch())
        << rows[0][4].toStdString();
    EXPECT_EQ(rows[0][5], "DISK1234" + rows[0][4]);

    // Login fills the logged-user globals, and SharedUserId is set to the same id as LoggedUserId.
    EXPECT_EQ(LoggedLogin, "1");
    EXPECT_EQ(LoggedUserId, rows[0][0]);
    EXPECT_EQ(SharedUserId, LoggedUserId);
    EXPECT_EQ(GetProgramId(), "DISK1234" + rows[0][4]);
}

TEST_F(LoginTest, AnotherUserTakesTheIdentifierOfTheLowestId)
{
    // b is inserted first and gets the lower id, so c takes b's 111a1_EN: the identifier of the
    // lowest id, not of the lowest login.
    addUser("b", "", "111a1_EN");
    addUser("a", "", "222a2_EN");
    CreateFirstUser(dm, "c", "pw");
    const auto rows = SecondConnection(folder.dbPath()).rows("select user_ident, pass from users where login = 'c'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "111a1_EN");
    EXPECT_TRUE(VerifyPassword("pw", rows[0][1]));
    EXPECT_TRUE(IsPasswordHash(rows[0][1]));
}

TEST_F(LoginTest, OnePasswordlessUserLogsInWithoutDialog)
{
    // A single user with an empty password logs in without the chooser; LoggedName and LoggedLName
    // come from name and lname.
    addUser("solo", "");
    ASSERT_TRUE(Login(dm, chooser.fn()));
    EXPECT_EQ(chooser.calls, 0);
    EXPECT_EQ(LoggedLogin, "solo");
    EXPECT_EQ(LoggedName, "solo-name");
    EXPECT_EQ(LoggedLName, "solo-lname");
    EXPECT_EQ(GetProgramId(), "DISK00017a7_EN");
}

TEST_F(LoginTest, DialogCases)
{
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QString>> users;   // login, stored pass
        QStringList listed;
        int choose;                                       // -2 = cancel
        QString typed;
        bool ok;
        QString logged;
    };
    const QString hashed = HashPassword("Pw1", 1000);
    // The chooser is shown the logins sorted by login and decoded from numeric character
    // references, and choose indexes that order. Typing a password for the passwordless zed is
    // refused.
    const std::vector<Case> cases = {
        {"one user with a password", {{"solo", hashed}}, {"solo"}, 0, "Pw1", true, "solo"},
        {"wrong password", {{"solo", hashed}}, {"solo"}, 0, "pw1", false, ""},
        {"cancel", {{"solo", hashed}}, {"solo"}, -2, "", false, ""},
        {"several, in login order", {{"zed", ""}, {"amy", hashed}}, {"amy", "zed"}, 0, "Pw1", true, "amy"},
        {"several, passwordless one", {{"zed", ""}, {"amy", hashed}}, {"amy", "zed"}, 1, "", true, "zed"},
        {"several, passwordless one typed", {{"zed", ""}, {"amy", hashed}}, {"amy", "zed"}, 1, "x", false, ""},
        {"login in character references", {{"&#1048;&#1074;", hashed}, {"b", ""}}, {"Ив", "b"}, 0, "Pw1", true, "Ив"},
        {"login with a double quote", {{"a\"b", hashed}}, {"a\"b"}, 0, "Pw1", true, "a\"b"},
        {"no entry selected", {{"solo", hashed}}, {"solo"}, -1, "", false, ""},
    };
    // Each case starts from its own users, a cleared login and message list, and a new chooser, so
    // calls count from zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm.DB1.exec("delete from users");
        for (const auto& [login, pass] : c.users)
            addUser(login, pass);
        ClearLoggedUser();
        messages.clear();
        FakeChooser ch;
        // For a cancel the answer stays empty; for index -1, value() gives an empty login.
        if (c.choose != -2)
            ch.answer = LoginChoice{c.choose, c.listed.value(c.choose), c.typed};
        EXPECT_EQ(Login(dm, ch.fn()), c.ok);
        EXPECT_EQ(ch.calls, 1);
        EXPECT_EQ(ch.shown, c.listed);
        EXPECT_EQ(LoggedLogin, c.logged);
        // Any refusal after a choice, including index -1, shows the wrong-password error once as
        // an Error and leaves LoggedUserId empty; a cancel shows nothing.
        const bool wrong = !c.ok && c.choose != -2;
        EXPECT_EQ(messages.texts(), wrong ? QStringList{kWrongPassword} : QStringList{});
        if (wrong) {
            EXPECT_EQ(messages.messages()[0].type, MsgDlgType::Error);
            EXPECT_TRUE(LoggedUserId.isEmpty());
        }
    }
}

TEST_F(LoginTest, ClearTextPasswordIsAcceptedOnceAndRewrittenHashed)
{
    // A matching clear-text password is replaced with a hash on login, and the clear text no
    // longer appears in the row.
    addUser("old", "legacy");
    chooser.answer = LoginChoice{0, "old", "legacy"};
    ASSERT_TRUE(Login(dm, chooser.fn()));
    const QString stored = storedPass("old");
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_FALSE(stored.contains("legacy"));
    EXPECT_TRUE(VerifyPassword("legacy", stored));

    // The hash now decides: the same password still logs in, another does not.
    ClearLoggedUser();
    ASSERT_TRUE(Login(dm, chooser.fn()));
    EXPECT_EQ(storedPass("old"), stored);
    chooser.answer->password = "Legacy";
    EXPECT_FALSE(Login(dm, chooser.fn()));

    // A wrong clear-text password rewrites nothing.
    addUser("older", "&#49;&#50;");
    // Sorted by login, old comes before older, so older is index 1; 13 does not match the stored
    // references for 12, so the row is left as it was.
    chooser.answer = LoginChoice{1, "older", "13"};
    EXPECT_FALSE(Login(dm, chooser.fn()));
    EXPECT_EQ(storedPass("older"), "&#49;&#50;");
    chooser.answer->password = "12";
    EXPECT_TRUE(Login(dm, chooser.fn()));
    EXPECT_TRUE(VerifyPassword("12", storedPass("older")));
}

// A password in clear that cannot be rewritten hashed (another program holds
// the file for writing): the login stands, the diagnostics log says why,
// and the next login rewrites it.
TEST_F(LoginTest, AClearTextPasswordThatCannotBeRewrittenIsLogged)
{
    addUser("old", "legacy");
    // Turns diagnostic logging on, so the failed rewrite leaves an entry in the program folder's
    // log.txt.
    Settings::Program().WritePlain("TRACE", "WRITE_LOG", "yes");
    dm.DB1.setLockWaitMs(100);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(folder.dbPath().toUtf8().constData(), &other), SQLITE_OK);
    // Another connection holds a write transaction, so within Login's 100 ms lock wait the
    // password cannot be rewritten; the login still succeeds and the clear text stays.
    ASSERT_EQ(sqlite3_exec(other, "begin immediate; update users set name = name", nullptr, nullptr, nullptr), SQLITE_OK);
    chooser.answer = LoginChoice{0, "old", "legacy"};
    EXPECT_TRUE(Login(dm, chooser.fn()));
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(storedPass("old"), "legacy");
    QFile log(folder.path("log.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString entry = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(entry.contains("The password of user old (id ")) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("is in use by another program. The next login tries again.")))
        << entry.toStdString();
    // The entry names the user and the id, never the password.
    EXPECT_FALSE(entry.contains("legacy")) << entry.toStdString();

    // With the other connection gone, the next login rewrites the password as a hash.
    ClearLoggedUser();
    EXPECT_TRUE(Login(dm, chooser.fn()));
    EXPECT_TRUE(VerifyPassword("legacy", storedPass("old")));
}

// The same with log.txt a folder: the entry cannot be written, and the user
// is told so once, naming the file and what it is, however many entries
// it refuses; the login stands.
TEST_F(LoginTest, ALogFileThatIsNoRegularFileIsToldOnce)
{
    addUser("old", "legacy");
    Settings::Program().WritePlain("TRACE", "WRITE_LOG", "yes");
    const QString logFile = folder.path("log.txt");
    // log.txt is made a directory, so every log entry fails while the other connection below
    // blocks the rewrite.
    ASSERT_TRUE(QDir().mkdir(logFile));
    dm.DB1.setLockWaitMs(100);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(folder.dbPath().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin immediate; update users set name = name", nullptr, nullptr, nullptr), SQLITE_OK);
    chooser.answer = LoginChoice{0, "old", "legacy"};
    messages.clear();
    // Two logins each try to log the failed rewrite, yet only one warning about log.txt is
    // expected.
    for (int i = 0; i < 2; ++i) {
        ClearLoggedUser();
        EXPECT_TRUE(Login(dm, chooser.fn()));
    }
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    const QString told =
        QStringLiteral("The log file %1 cannot be written: it is a directory, not a regular file.").arg(logFile);
    int tellings = 0;
    for (const MessageRecord& m : messages.messages())
        if (m.text.contains(QStringLiteral("log.txt"))) {
            ++tellings;
            EXPECT_EQ(m.text, told);
            EXPECT_EQ(m.type, MsgDlgType::Warning);
        }
    EXPECT_EQ(tellings, 1) << messages.texts().join(QStringLiteral("\n")).toStdString();
    // The directory is left in place and not replaced with a file.
    EXPECT_TRUE(QFileInfo(logFile).isDir());
}

TEST_F(LoginTest, UnreadableUsersTableThrows)
{
    dm.DB1.exec("drop table users");
    // The missing users table surfaces as a DbError before the chooser is ever asked.
    EXPECT_THROW(Login(dm, chooser.fn()), DbError);
    EXPECT_EQ(chooser.calls, 0);
}

TEST(FrmSelectUser, KeysAndChoice)
{
    TFrmSelectUser dialog;
    // SetLogins fills the list and selects the first row; the password field masks input and
    // starts empty, and spSkinStdLabel1 is hidden and disabled.
    dialog.SetLogins({"amy", "zed"});
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Select user");
    EXPECT_EQ(dialog.Login->currentRow(), 0);
    EXPECT_EQ(dialog.Pass->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog.Pass->text().isEmpty());
    EXPECT_FALSE(dialog.spSkinStdLabel1->isVisible());
    EXPECT_FALSE(dialog.spSkinStdLabel1->isEnabled());

    dialog.Login->setCurrentRow(1);
    QTest::keyClicks(dialog.Pass, "s3cret");
    // Return in the password field accepts with SelectResult; Choice reports the row index, its
    // login and the typed text.
    QTest::keyClick(dialog.Pass, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), TFrmSelectUser::SelectResult);
    const LoginChoice c = dialog.Choice();
    EXPECT_EQ(c.index, 1);
    EXPECT_EQ(c.login, "zed");
    EXPECT_EQ(c.password, "s3cret");

    // Enter in the list selects as well; Esc anywhere cancels.
    dialog.SetLogins({"amy"});
    dialog.show();
    // After SetLogins the earlier password is gone, so Choice gives an empty one.
    QTest::keyClick(dialog.Login, Qt::Key_Enter);
    EXPECT_EQ(dialog.result(), TFrmSelectUser::SelectResult);
    EXPECT_TRUE(dialog.Choice().password.isEmpty());
    dialog.show();
    QTest::keyClick(dialog.Pass, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), TFrmSelectUser::CancelResult);
    dialog.show();
    // bsSkinButton2 cancels and bsSkinButton1 selects.
    QTest::mouseClick(dialog.bsSkinButton2, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), TFrmSelectUser::CancelResult);
    dialog.show();
    QTest::mouseClick(dialog.bsSkinButton1, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), TFrmSelectUser::SelectResult);
}

TEST(FrmNewUser, AddNeedsAName)
{
    TFrmNewUser dialog;
    dialog.show();
    EXPECT_EQ(dialog.edPass->echoMode(), QLineEdit::Password);
    // The login is limited to 25 characters, and Add stays disabled until it holds text: Return on
    // an empty login closes with CloseResult, while Enter in the password field after typing a
    // login gives AddResult.
    EXPECT_EQ(dialog.edLogin->maxLength(), 25);
    EXPECT_FALSE(dialog.bsSkinButton1->isEnabled());
    QTest::keyClick(dialog.edLogin, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), TFrmNewUser::CloseResult);

    dialog.show();
    QTest::keyClicks(dialog.edLogin, "boss");
    EXPECT_TRUE(dialog.bsSkinButton1->isEnabled());
    QTest::keyClick(dialog.edPass, Qt::Key_Enter);
    EXPECT_EQ(dialog.result(), TFrmNewUser::AddResult);

    dialog.show();
    QTest::keyClick(dialog.edLogin, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), TFrmNewUser::CloseResult);
}

// A users table whose ids are not numbers (a database of another make): the
// login is refused with a word, whether it needs the dialog or not.
TEST_F(LoginTest, UserIdThatIsNoNumberIsRefusedWithAWord)
{
    // users is rebuilt with a text id column so that a non-numeric id such as abc can be stored.
    dm.DB1.exec("drop table users");
    dm.DB1.exec("create table users (id varchar(10), login text, pass text, name text, lname text, disk_ident text, "
                "user_ident text, all_ident text)");
    dm.DB1.exec("insert into users values ('abc', 'solo', '', '', '', '', '', '')");
    // A lone passwordless user would log in silently, but the id abc is not a number, so Login
    // refuses, leaves LoggedUserId empty and shows one message naming the login and the id.
    EXPECT_FALSE(Login(dm, chooser.fn()));
    EXPECT_EQ(LoggedUserId, QString());
    EXPECT_EQ(messages.texts(), QStringList{"The user \"solo\" has the id \"abc\", which is not a number: the users "
                                            "table of the database is damaged. The program will be closed"});
    dm.DB1.exec("insert into users values ('12', 'other', '', '', '', '', '', '')");
    messages.clear();
    chooser.answer = LoginChoice{1, QStringLiteral("solo"), QString()};   // listed by login: other, solo
    // With two users the chooser is asked, and choosing solo is refused the same way, with one
    // message.
    EXPECT_FALSE(Login(dm, chooser.fn()));
    EXPECT_EQ(chooser.calls, 1);
    EXPECT_EQ(messages.texts().size(), 1);
}
