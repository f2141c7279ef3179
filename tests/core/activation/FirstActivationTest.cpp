/*
 * Drives FormActivate against a database opened through OpenDatabase and a FakeWindow that logs
 * every window call in order, so each test can compare the exact sequence of steps an activation
 * takes. The fixture empties the user, rights and section tables, sets the disk id and the
 * hb_update row, and clears the logged user before and after each test. ActivationState lives
 * across calls of activate(), which is how the tests tell a first start from later activations.
 * Tests that loop over cases reset the state, the log and the messages themselves.
 */
#include "core/activation/FirstActivation.h"
#include "core/db/DataModule.h"
#include "core/login/DiskIdentity.h"
#include "core/login/PasswordHash.h"
#include "core/settings/Settings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <stdexcept>

using namespace kt;
using namespace kt::test;

namespace {

// Exact text reported when a step such as LoadLists throws; it is compared whole, so any change to
// the wording must be made here too.
const QString kInternalError =
    QStringLiteral("There was an internal error in the program \"\" Ra Duduvez \"\". The program can work incorrectly.");
// Shown when the dictionary check reports missing dictionaries and the one-time hint has not yet
// been shown.
const QString kDictInfo = QStringLiteral("In structure of the data of your program changes have been made. It is "
                                         "recommended to update directories, for correct work of the program.");

// The main window as the activation sees it: every call is logged.
struct FakeWindow : ActivationWindow {
    // Names of window calls in the order they were made; tests compare the list whole or look for
    // single entries.
    QStringList log;
    // What ChooseLogin returns; tests that expect the dialog set it before activating.
    std::optional<LoginChoice> loginAnswer;
    // Counts how often the dialog is shown, so a test can tell that an activation after a failure
    // asked for the login again.
    int loginCalls = 0;
    bool dictionariesOk = true;
    bool dictionariesLocked = false;   // another program's lock keeps the check from reading
    // Makes LoadLists throw, to test how a failure during the first start is reported.
    bool failLoadLists = false;
    // The last rule sets passed to ReplaceRestoreRules, kept so they can be checked after the
    // activation.
    RestoreRuleLines restore, copy;

    void SetWindowEnabled(bool enabled) override { log << (enabled ? "enable" : "disable"); }
    bool DatabaseConnected() override { return true; }
    void ReapplyCaptionSkin() override { log << "skin"; }
    void ArrangeShownPage() override { log << "arrange"; }
    void ReplaceRestoreRules(const RestoreRuleLines& r, const RestoreRuleLines& c) override
    {
        log << "rules";
        restore = r;
        copy = c;
    }
    void CloseMainWindow() override { log << "close"; }
    bool CheckDictionaries() override
    {
        log << "check";
        // SQLITE_BUSY is the code SQLite uses when another connection holds a lock, so this path
        // exercises the activation's in-use handling.
        if (dictionariesLocked)
            throw DbError(QStringLiteral("database is locked"), SQLITE_BUSY);
        return dictionariesOk;
    }
    void OfferUnsentUpload() override { log << "offer"; }
    void ShowDirectoriesUpdate() override { log << "handbook"; }
    void SyncScrollBars() override { log << "scrollbars"; }
    void ApplyProxy(const QString& server, int port, const QString& user, const QString& password) override
    {
        // Logs the port as the activation converted it and masks a non-empty password as ***; an
        // empty password logs as -.
        log << QString("proxy %1:%2 %3 %4").arg(server).arg(port).arg(user, password.isEmpty() ? "-" : "***");
    }
    std::optional<LoginChoice> ChooseLogin(const QStringList&) override
    {
        ++loginCalls;
        log << "login dialog";
        return loginAnswer;
    }
    void RepaintMainPanel() override { log << "repaint panel"; }
    void LoadLists() override
    {
        log << "load lists";
        if (failLoadLists)
            throw std::runtime_error("list failed");
    }
    void ShowLists() override { log << "show lists"; }
    void ClearSectionCaption() override {}
    void PressGroupButton(int) override {}
    void SwitchSection() override { log << "switch"; }
    void ShowHiddenNotice(int, const QString&) override {}
    void ProcessMessages() override {}
};

class FirstActivationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops the test at once if the database cannot be opened, since every later step reads
        // it.
        ASSERT_TRUE(OpenDatabase(Settings::Program(), dm));
        // Starts with no users: with an empty users table the activation logs in without showing
        // the dialog.
        dm.DB1.exec("delete from users; delete from users_rule; delete from users_point; delete from s_debris;");
        // An hb_update row of '0' means the directories hint has not been shown yet; the
        // dictionaries test deletes the row to mean the opposite.
        dm.DB1.exec("insert into def (name, value_) values ('hb_update', '0')");
        // The disk id that addUser writes into disk_ident and that GetProgramId is expected to
        // start with.
        dm.DB1.exec("update def set value_ = 'DISK0001' where name = 'id_disk'");
        // The logged user is global, so it is cleared here and in TearDown to keep one test's
        // login out of the next.
        ClearLoggedUser();
    }
    void TearDown() override { ClearLoggedUser(); }

    void addUser(int id, const QString& login, const QString& pass)
    {
        // user_ident follows the pattern <id>a1_EN; for example, id 2 gives 2a1_EN.
        dm.DB1.exec("insert into users (id, login, pass, disk_ident, user_ident) values (?, ?, ?, 'DISK0001', ?)",
                    {id, login, pass, QString("%1a1_EN").arg(id)});
    }
    void grant(int user, const char* ident)
    {
        // Each call adds a new rights point, and the rule links the user to it through max(id), so
        // the newest point must be the one just inserted.
        dm.DB1.exec("insert into users_point (ident, descr) values (?, ?)", {QString(ident), QString(ident)});
        dm.DB1.exec("insert into users_rule (id_users, id_users_point, bit_read, bit_write) "
                    "values (?, (select max(id) from users_point), 'y', 'y')",
                    {user});
    }
    // Reuses the fixture's state, so a second call in the same test acts as a later activation.
    void activate() { FormActivate(dm, state, window); }

    // Declared first, so it is constructed before the data module and destroyed after it.
    TempProgramFolder folder;
    TDtModMain dm;
    MessageRecorder messages;
    ActivationState state;
    FakeWindow window;
};

} // namespace

TEST_F(FirstActivationTest, FirstStartLogsInLoadsAndOffersTheUpload)
{
    Settings::Program().WritePlain(sk::ProxyServer, "proxy.local");
    // A port that is not a whole number, such as 3128x, reaches the window as 0, as the expected
    // log shows.
    Settings::Program().WritePlain(sk::ProxyPort, "3128x");
    Settings::Program().WritePlain(sk::ProxyUsername, "me");
    Settings::Program().WritePlain(sk::ProxyPassword, "pw");
    activate();
    // First start: the window is disabled, then the one-time steps run (scroll bars, proxy,
    // section switch, lists), then the every-time steps ending with the dictionary check and the
    // upload offer.
    EXPECT_EQ(window.log, QStringList({"disable", "scrollbars", "proxy proxy.local:0 me ***", "switch",
                                       "repaint panel", "load lists", "show lists", "skin", "enable", "arrange",
                                       "rules", "check", "offer"}));
    EXPECT_TRUE(state.StartupDone);
    EXPECT_TRUE(state.WorkOk);
    EXPECT_TRUE(state.LoggedIn);
    EXPECT_FALSE(state.DictWarned);
    // With no users in the table the dialog is skipped and the recorded login is 1.
    EXPECT_EQ(LoggedLogin, "1");
    EXPECT_TRUE(messages.messages().empty());

    EXPECT_EQ(window.restore.Skipped, QStringList({"par_id", "id", "pr", "dateres"}));
    // The forced restore values carry the program id, which starts with the disk id set in SetUp.
    EXPECT_EQ(window.restore.Forced, QStringList({"id_user|" + GetProgramId(), "local_value|0", "local_param|update_p"}));
    EXPECT_TRUE(GetProgramId().startsWith("DISK0001"));
    EXPECT_EQ(window.copy.Renames, QStringList({"id|par_id"}));
    // The copy rule forces the logged user's id and an empty hash.
    EXPECT_EQ(window.copy.Forced, QStringList({"id_user|" + LoggedUserId, "hash|"}));

    // A later activation repeats only the every-time steps, the offer included.
    window.log.clear();
    activate();
    EXPECT_EQ(window.log, QStringList({"disable", "skin", "enable", "arrange", "rules", "check", "offer"}));
}

TEST_F(FirstActivationTest, RefusedLoginOrViewRightClosesTheProgram)
{
    struct Case {
        const char* name;
        bool secondUserLogsIn;   // else a wrong password
        QStringList messages;
    };
    const Case cases[] = {
        {"wrong password", false, {"Не правильный пароль. Попробуйте еще раз."}},
        {"no adv_view", true,
         {"You have no rights for this operation.\n\rThe identifier \"adv_view\" is absent in the table of the rights."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm.DB1.exec("delete from users");
        // Only clerk, whose password is empty, can pass. The first case answers with a wrong
        // password; the second logs clerk in, but clerk has no adv_view right.
        addUser(1, "admin", HashPassword("a", 1000));
        addUser(2, "clerk", "");
        // State carries over between activations, so each case starts from a fresh ActivationState
        // to be a first start again.
        state = ActivationState{};
        window.log.clear();
        messages.clear();
        window.loginAnswer = LoginChoice{1, "clerk", c.secondUserLogsIn ? "" : "nope"};
        activate();
        EXPECT_FALSE(state.WorkOk);
        // The startup still counts as done. The window is closed instead of enabled, and the
        // dictionary check never runs.
        EXPECT_TRUE(state.StartupDone);
        EXPECT_FALSE(window.log.contains("load lists"));
        EXPECT_FALSE(window.log.contains("show lists"));
        EXPECT_FALSE(window.log.contains("enable"));
        EXPECT_EQ(window.log.last(), "close");
        EXPECT_FALSE(window.log.contains("check"));
        EXPECT_EQ(messages.texts(), c.messages);
    }
}

TEST_F(FirstActivationTest, AnExceptionIsReportedAndTheNextActivationStartsOver)
{
    addUser(1, "admin", "");
    // With two users the activation shows the dialog, which is answered with admin and an empty
    // password.
    addUser(2, "clerk", "");
    window.loginAnswer = LoginChoice{0, "admin", ""};
    window.failLoadLists = true;
    activate();
    EXPECT_EQ(messages.texts(), QStringList{kInternalError});
    // StartupDone stays false after the failure, so the next activation repeats the whole first
    // start.
    EXPECT_FALSE(state.StartupDone);
    EXPECT_EQ(window.log.mid(0, 2), QStringList({"disable", "scrollbars"}));
    // The window is enabled again even though the start failed.
    EXPECT_TRUE(window.log.contains("enable"));
    EXPECT_EQ(window.loginCalls, 1);

    window.failLoadLists = false;
    messages.clear();
    activate();
    EXPECT_EQ(window.loginCalls, 2);   // the login dialog again
    EXPECT_TRUE(state.StartupDone);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(FirstActivationTest, MissingDictionariesOfferTheUpdateOnce)
{
    struct Case {
        const char* name;
        bool handbookPrompted;   // the one-time hint shown at this start
        bool lowestUser;         // holds every right, handbook_update included
        QStringList messages;
        // Whether the directories update is offered.
        bool handbook;
    };
    const Case cases[] = {
        {"hint not shown", false, true, {kDictInfo}, true},
        {"hint shown", true, true, {}, true},
        {"no right to update", false, false, {kDictInfo}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm.DB1.exec("delete from users; delete from users_rule; delete from users_point;");
        if (c.lowestUser) {
            addUser(1, "admin", "");
        } else {
            // admin gets a password so the dialog is used, and clerk holds only adv_view: enough
            // to work, but not to update directories.
            addUser(1, "admin", HashPassword("a", 1000));
            addUser(2, "clerk", "");
            grant(2, "adv_view");
            window.loginAnswer = LoginChoice{1, "clerk", ""};
        }
        // hb_update present as '0' means the hint is still to be shown; an absent row means it was
        // shown, and state.HandbookPrompted must follow.
        dm.DB1.exec("delete from def where name = 'hb_update'");
        if (!c.handbookPrompted)
            dm.DB1.exec("insert into def (name, value_) values ('hb_update', '0')");
        state = ActivationState{};
        // CheckDictionaries reports missing dictionaries on every call in this case.
        window.dictionariesOk = false;
        window.log.clear();
        messages.clear();
        activate();
        EXPECT_TRUE(state.DictWarned);
        EXPECT_EQ(state.HandbookPrompted, c.handbookPrompted);
        QStringList shown = messages.texts();
        // The directories hint depends on the hb_update row rather than on the case, so it is
        // dropped and only the remaining messages are compared.
        shown.removeAll(
            "After program loading, update directories. It can be made through the menu Service-> Updating of directories");
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(window.log.contains("handbook"), c.handbook);
        // No upload is offered while the dictionaries are missing.
        EXPECT_FALSE(window.log.contains("offer"));

        // Later activations neither check nor offer again.
        window.log.clear();
        activate();
        EXPECT_FALSE(window.log.contains("check"));
        EXPECT_FALSE(window.log.contains("handbook"));
    }
}

// The dictionary check meets another program's lock: nothing is known of the
// dictionaries, so neither the upload nor the update is offered, and none is
// called missing. At the start the file is held whole, and the start ends as
// at the open; at a later activation the file is named as in use, and the
// next activation checks again.
TEST_F(FirstActivationTest, ALockMetByTheDictionaryCheckIsToldAsInUse)
{
    addUser(1, "admin", "");
    const QString file = dm.DB1.path();
    window.dictionariesLocked = true;
    activate();
    // At the first start the message names the database file and says the program will close.
    EXPECT_EQ(messages.texts(), QStringList{QString("The database file %1 is in use by another program and cannot be "
                                                    "read now. The program will be closed")
                                                .arg(file)});
    EXPECT_FALSE(state.WorkOk);
    EXPECT_TRUE(state.StartRefused);
    EXPECT_EQ(window.log.last(), "close");
    EXPECT_FALSE(window.log.contains("offer"));
    EXPECT_FALSE(window.log.contains("handbook"));

    // A fresh state makes the next call a first start again, this time without the lock, so work
    // is running before the later-activation case.
    state = ActivationState{};
    window.dictionariesLocked = false;
    activate();
    ASSERT_TRUE(state.WorkOk);
    window.log.clear();
    messages.clear();
    window.dictionariesLocked = true;
    activate();
    // At a later activation the message only names the file as in use and work goes on. DictWarned
    // stays false because nothing was learned about the dictionaries.
    EXPECT_EQ(messages.texts(), QStringList{QString("The database file %1 is in use by another program.").arg(file)});
    EXPECT_TRUE(state.WorkOk);
    EXPECT_FALSE(state.StartRefused);
    EXPECT_FALSE(state.DictWarned);
    // The activation ends right after the failed check, without the upload offer.
    EXPECT_EQ(window.log.last(), "check");

    window.dictionariesLocked = false;
    window.log.clear();
    activate();
    // Once the lock is gone, the next activation checks again and offers the upload, so those are
    // the last two steps in the log.
    EXPECT_EQ(window.log.mid(window.log.size() - 2), QStringList({"check", "offer"}));
}
