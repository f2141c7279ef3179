/*
 * Drives the main window's activation on copies of two databases through the MainWorkTest fixture.
 * Each test builds a hidden window and calls its activation directly. The fixture's modal runner
 * records each dialog's object name and answers it through `answer`, and `messages` records every
 * shown message. The checks cover logging in with no password, with a chosen user, with refused
 * rights, with a wrong password and with a cancel, as well as the send prompt for unsent ads, the
 * directories hint and the stored section to open on. Looped cases reset the window, the logged
 * user and VolumGroups at the end of each pass, so the next pass starts a fresh activation.
 */
#include "tests/mainwin/AdCommandsFixture.h"

#include "core/login/FrmSelectUser.h"
#include "mainwin/commands/SendPrompts.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace kt;
using namespace kt::test;

namespace {

// The exact first message expected when the dictionaries are empty; it is compared whole, so a
// change to the program's wording must be copied here.
const QString kDictInfo = QStringLiteral("In structure of the data of your program changes have been made. It is "
                                         "recommended to update directories, for correct work of the program.");

// Recognizes the directories-update prompt by its first line only, so the rest of its text may
// change without breaking the checks.
bool IsDirectoriesPlace(const QString& text)
{
    return text.startsWith(QStringLiteral("Updating directories\n"));
}
// Recognizes the upload prompt by its first line only.
bool IsUploadPlace(const QString& text)
{
    return text.startsWith(QStringLiteral("Sending ads to Torvane\n"));
}

// Counts the close events a window receives.
struct CloseCounter : QObject {
    int closes = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Close)
            ++closes;
        // Returns false so the close still reaches the window; the filter only counts.
        return false;
    }
};

// The program's demo database: its user "1" without password and a few unsent ads.
class DemoActivationTest : public MainWorkTest {
protected:
    DemoActivationTest() : MainWorkTest(QStringLiteral(KT_PROGRAM_DEMO_DB)) {}
};

// The starter database with users of our own.
class ActivationTest : public MainWorkTest {
protected:
    ActivationTest() : MainWorkTest(QStringLiteral(KT_DEMO_DB)) {}
    // The login dialog chooses `login` and types `password`.
    void answerLogin(const QString& login, const QString& password)
    {
        // Any dialog other than the login gets 2, and the login dialog's enabled state is sampled
        // each time it is answered.
        answer = [this, login, password](QDialog& d) {
            auto* select = dynamic_cast<TFrmSelectUser*>(&d);
            if (!select)
                return 2;
            // The main window is disabled while it starts; its dialogs are not.
            loginUsable = select->isEnabled() && select->Login->isEnabled();
            const auto items = select->Login->findItems(login, Qt::MatchExactly);
            // An empty or unknown login is not in the list, so the dialog is cancelled; the Cancel
            // cases pass "" to reach this branch.
            if (items.isEmpty())
                return int(TFrmSelectUser::CancelResult);
            select->Login->setCurrentItem(items.front());
            select->Pass->setText(password);
            return int(TFrmSelectUser::SelectResult);
        };
    }
    CloseCounter closes;
    // Stays false if the login dialog never shows.
    bool loginUsable = false;
};

} // namespace

TEST_F(DemoActivationTest, FirstActivationLogsInShowsTheCarsAndOffersTheUnsentAds)
{
    TFrmMain& w = makeHiddenWindow();
    w.installEventFilter(new CloseCounter);
    work.activation->Activate();

    // The only user has no password: no dialog but the send prompt; the
    // dictionaries are filled, so no hint to update them.
    EXPECT_TRUE(w.LoggedInFlag);
    EXPECT_TRUE(w.StartupDone);
    EXPECT_EQ(GetProgramId(), QStringLiteral("DE30000010001a100_EN"));
    // With `answer` unset, the fixture's runner returns 2 for the send prompt, which the test
    // treats as Cancel, so no message follows it.
    EXPECT_EQ(dialogs, QStringList{"frmUpdate"});
    EXPECT_EQ(messages.texts(), QStringList());
    EXPECT_TRUE(w.isEnabled());
    // The first activation opens the Auto section, whose sub-section combo holds four entries.
    EXPECT_EQ(CurrentSection, int(Auto));
    EXPECT_TRUE(w.AutoButton->isChecked());
    EXPECT_EQ(w.MainLabel->text(), QStringLiteral("Cars /"));
    EXPECT_EQ(w.MainBox->count(), 4);

    // "Cancel": nothing is sent, and the next activation asks again
    // without logging in again.
    messages.clear();
    // Send is chosen this time: the upload message proves the prompt is offered again while ads
    // stay unsent, and no login dialog joins the list.
    answer = [](QDialog& d) { return d.objectName() == QLatin1String("frmUpdate") ? int(TfrmUpdate::Send) : 2; };
    work.activation->Activate();
    EXPECT_EQ(dialogs, (QStringList{"frmUpdate", "frmUpdate"}));
    // ASSERT rather than EXPECT, so front() is never called on an empty list.
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(IsUploadPlace(messages.texts().front()));
}

TEST_F(DemoActivationTest, ClosingWithUnsentAdsAsksOnceMore)
{
    TFrmMain& w = makeHiddenWindow();
    work.activation->Activate();
    // Drops the prompt of the activation, so that only the one shown on closing is counted.
    dialogs.clear();
    w.close();
    EXPECT_EQ(dialogs, QStringList{"frmUpdate"});
    // A separate connection reads the value that the close left in the file.
    SecondConnection second(folder.dbPath());
    EXPECT_EQ(second.scalar(QStringLiteral("select value_ from def where name = 'active_vol'")), QStringLiteral("0"));
}

TEST_F(DemoActivationTest, NoOfferWithoutTheRightToSend)
{
    // A second user makes the login ask; he may view but not send.
    db().exec("insert into users (id, login, pass, disk_ident, user_ident) "
              "values (2, 'clerk', '', 'DE300000', '10001a100_EN')");
    db().exec("insert into users_rule (id_users, id_users_point, bit_read, bit_write) "
              "select 2, id, 'y', 'y' from users_point where ident = 'adv_view'");
    // Picks clerk with no password; front() relies on the insert above having added him.
    answer = [](QDialog& d) {
        if (auto* select = dynamic_cast<TFrmSelectUser*>(&d)) {
            select->Login->setCurrentItem(select->Login->findItems(QStringLiteral("clerk"), Qt::MatchExactly).front());
            return int(TFrmSelectUser::SelectResult);
        }
        return 2;
    };
    makeHiddenWindow();
    work.activation->Activate();
    EXPECT_EQ(LoggedLogin, QStringLiteral("clerk"));
    // Only the login dialog ran: the send prompt is withheld from a user without the right to
    // send.
    EXPECT_EQ(dialogs, QStringList{"FrmSelectUser"});
}

TEST_F(ActivationTest, RefusedViewOrWrongPasswordClosesTheProgramWithoutLists)
{
    struct Case {
        const char* login;
        const char* password;
        QString message;
    };
    const Case cases[] = {
        {"clerk", "", QStringLiteral("You have no rights to for operation :\"View ads\"")},
        {"admin", "wrong", QStringLiteral("Не правильный пароль. Попробуйте еще раз.")},
    };
    for (const Case& c : cases) {
        // Each pass rebuilds the users; clerk gets only adv_add, so he lacks the right to view
        // ads.
        addUsers({"adv_add"});
        // Admin gets a password, so the login must check the typed one.
        db().exec("update users set pass = 'secret' where id = 1");
        db().exec("delete from def where name = 'hb_update'");
        // A hb_update of "0" marks the first-start hint as given, so the only message left is the
        // refusal.
        db().exec("insert into def (name, value_) values ('hb_update', '0')");
        answerLogin(QLatin1String(c.login), QLatin1String(c.password));
        messages.clear();
        dialogs.clear();
        TFrmMain& w = makeHiddenWindow();
        CloseCounter counter;
        w.installEventFilter(&counter);
        work.activation->Activate();
        EXPECT_EQ(dialogs, QStringList{"FrmSelectUser"}) << c.login;
        // The login dialog was usable even though the main window is disabled while it starts.
        EXPECT_TRUE(loginUsable);
        EXPECT_EQ(messages.texts(), QStringList{c.message}) << c.login;
        EXPECT_EQ(counter.closes, 1) << c.login;
        // Either startup never finished or the work was not marked OK; neither may leave lists
        // shown.
        EXPECT_FALSE(w.StartupDone && work.activation->state().WorkOk);
        w.removeEventFilter(&counter);
        // The window, the logged user and the section groups are cleared, so the next case logs in
        // from scratch.
        window.reset();
        ClearLoggedUser();
        VolumGroups.clear();
    }
}

// A start whose login was refused or cancelled showed no section: the one
// to open on stays the one the last run with its lists shown stored.
TEST_F(ActivationTest, ARefusedOrCancelledLoginKeepsTheSectionToOpenOn)
{
    struct Case {
        const char* name;
        const char* login;   // "": Cancel
        const char* password;
    };
    const Case cases[] = {{"a wrong password", "admin", "wrong"}, {"Cancel", "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addUsers({"adv_view"});
        db().exec("update users set pass = 'secret' where id = 1");
        // A stored section of "5" must survive a start that showed no lists.
        db().exec("update def set value_ = '5' where name = 'active_vol'");
        // The Cancel case passes an empty login, which the login dialog cannot find, so it
        // cancels.
        answerLogin(QLatin1String(c.login), QLatin1String(c.password));
        TFrmMain& w = makeHiddenWindow();
        CloseCounter counter;
        w.installEventFilter(&counter);
        work.activation->Activate();
        EXPECT_FALSE(w.LoggedInFlag);
        EXPECT_EQ(counter.closes, 1);
        EXPECT_EQ(db().scalar("select value_ from def where name = 'active_vol'"), QStringLiteral("5"));
        w.removeEventFilter(&counter);
        window.reset();
        ClearLoggedUser();
        VolumGroups.clear();
    }
}

TEST_F(ActivationTest, APasswordTypedAsSoonAsTheLoginShowsLogsIn)
{
    addUsers({"adv_view"});
    // The password starts with "c", so typing it into the user list would select clerk instead.
    db().exec("update users set pass = 'cl0ver' where id = 1");
    db().exec("delete from def where name = 'hb_update'");
    db().exec("insert into def (name, value_) values ('hb_update', '0')");
    // The user types at once, into whatever has the focus, and presses
    // Enter. In the list the "c" would pick "clerk" and the password would
    // stay empty.
    QString focused;
    // The dialog is really shown and activated so that the focus lands where the dialog puts it;
    // d.result() reports what Enter did.
    answer = [&focused](QDialog& d) {
        if (!dynamic_cast<TFrmSelectUser*>(&d))
            return 2;
        d.show();
        d.activateWindow();
        // Without an active window or a focus widget the login is cancelled, which then fails the
        // admin check below.
        if (!QTest::qWaitForWindowActive(&d) || !QApplication::focusWidget())
            return int(TFrmSelectUser::CancelResult);
        focused = QApplication::focusWidget()->objectName();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("cl0ver"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        return d.result();
    };
    TFrmMain& w = makeHiddenWindow();
    work.activation->Activate();
    // Pass had the focus on show, so all of the text went into the password and admin stayed
    // selected.
    EXPECT_EQ(focused, QStringLiteral("Pass"));
    EXPECT_EQ(LoggedLogin, QStringLiteral("admin"));
    EXPECT_TRUE(w.StartupDone);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ActivationTest, MissingDictionariesOfferTheDirectoriesUpdateOnceToWhoMayUpdate)
{
    struct Case {
        const char* login;
        bool updateShown;   // needs "handbook_update"
    };
    const Case cases[] = {{"admin", true}, {"clerk", false}};
    for (const Case& c : cases) {
        addUsers({"adv_view"});
        // With s_color emptied, the dictionaries count as missing.
        db().exec("delete from s_color");
        // The one-time hint of the first start was given long ago.
        db().exec("delete from def where name = 'hb_update'");
        db().exec("insert into def (name, value_) values ('hb_update', '0')");
        // Both users have the empty password that addUsers gives them.
        answerLogin(QLatin1String(c.login), QString());
        messages.clear();
        dialogs.clear();
        makeHiddenWindow();
        work.activation->Activate();
        // value(0) yields an empty string when nothing was recorded, so the check fails without
        // crashing.
        EXPECT_EQ(messages.texts().value(0), kDictInfo) << c.login;
        // Admin sees the hint and the update prompt; clerk, lacking the update right, sees only
        // the hint.
        EXPECT_EQ(messages.texts().size(), c.updateShown ? 2 : 1) << c.login;
        if (c.updateShown) {
            EXPECT_TRUE(IsDirectoriesPlace(messages.texts().value(1)));
        }
        EXPECT_EQ(dialogs, QStringList{"FrmSelectUser"});

        // Once per run: the next activation neither asks nor offers.
        messages.clear();
        work.activation->Activate();
        EXPECT_TRUE(messages.texts().isEmpty());
        // dialogs is not cleared before the second activation, so an unchanged list proves no new
        // dialog was shown.
        EXPECT_EQ(dialogs, QStringList{"FrmSelectUser"});
        window.reset();
        ClearLoggedUser();
        VolumGroups.clear();
    }
}
