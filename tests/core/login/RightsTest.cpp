#include "core/db/DataModule.h"
#include "core/login/Login.h"
#include "core/login/Rights.h"
#include "core/settings/Settings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace kt;
using namespace kt::test;

namespace {

class RightsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenDatabase(Settings::Program(), dm));
        dm.DB1.exec("delete from users; delete from users_point; delete from users_rule;");
        // Ids 5 (the lowest), 7 and 9.
        for (int id : {7, 5, 9})
            dm.DB1.exec("insert into users (id, login, pass) values (?, ?, '')", {id, QString("u%1").arg(id)});
        dm.DB1.exec("insert into users_point (id, ident, descr) values (1, 'adv_add', 'Adding ads'), "
                    "(2, 'adv_del', '&#1059;&#1076;'), (3, 'adv_edit', 'Editing')");
        // User 7: adv_add granted, adv_del read only, adv_edit upper-case "Y".
        // User 9: two rows for adv_add, the first refusing.
        dm.DB1.exec("insert into users_rule (id, id_users, id_users_point, bit_read, bit_write) values "
                    "(1, 7, 1, 'y', 'y'), (2, 7, 2, 'y', 'n'), (3, 7, 3, 'Y', 'Y'), "
                    "(4, 9, 1, 'n', 'y'), (5, 9, 1, 'y', 'y')");
    }
    void TearDown() override { ClearLoggedUser(); }

    TempProgramFolder folder;
    TDtModMain dm;
    MessageRecorder messages;
};

} // namespace

TEST_F(RightsTest, Matrix)
{
    const QString noRights = QStringLiteral("You have no rights to for operation :\"");
    struct Case {
        const char* user;
        const char* ident;
        bool granted;
        QString message;   // with messages on
    };
    const Case cases[] = {
        {"5", "adv_add", true, ""},
        {"5", "no_such_right", true, ""},                  // the lowest id holds every right
        {"7", "adv_add", true, ""},
        {"7", "adv_del", false, noRights + "Уд\""},       // write bit "n"; description decoded
        {"7", "adv_edit", false, noRights + "Editing\""},  // "Y" is not "y"
        {"7", "hist_view", false,
         "You have no rights for this operation.\n\rThe identifier \"hist_view\" is absent in the table of the rights."},
        {"9", "adv_add", false, noRights + "Adding ads\""},   // the first row decides
        {"9", "x\" or \"1\"=\"1", false,
         "You have no rights for this operation.\n\rThe identifier \"x\" or \"1\"=\"1\" is absent in the table of the rights."},
        {"", "adv_add", false, ""},        // nobody logged in: refused silently
        {"abc", "adv_add", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.ident);
        LoggedUserId = c.user;
        messages.clear();
        EXPECT_EQ(HasRight(dm, c.ident, false), c.granted);
        EXPECT_TRUE(messages.messages().empty());
        EXPECT_EQ(HasRight(dm, c.ident, true), c.granted);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.messages().empty());
        } else {
            ASSERT_EQ(messages.messages().size(), 1u);
            EXPECT_EQ(messages.messages()[0].text, c.message);
            EXPECT_EQ(messages.messages()[0].type, MsgDlgType::Information);
            EXPECT_EQ(messages.messages()[0].buttons, mbOK);
        }
    }
}

TEST_F(RightsTest, EveryCheckReadsTheTablesAfresh)
{
    LoggedUserId = "7";
    EXPECT_FALSE(HasRight(dm, "adv_del", false));
    dm.DB1.exec("update users_rule set bit_write = 'y' where id = 2");
    EXPECT_TRUE(HasRight(dm, "adv_del", false));
    // Once the lower id is gone, 7 is the lowest and holds everything.
    dm.DB1.exec("delete from users where id = 5");
    EXPECT_TRUE(HasRight(dm, "hist_view", false));
}

TEST_F(RightsTest, UnreadableTablesRefuse)
{
    LoggedUserId = "7";
    dm.DB1.exec("drop table users_rule");
    EXPECT_FALSE(HasRight(dm, "adv_add", false));
    LoggedUserId = "5";
    dm.DB1.exec("drop table users");
    EXPECT_FALSE(HasRight(dm, "adv_add", false));
}

// A rules table without an id column: the rows still decide in the order
// they were written.
TEST_F(RightsTest, RulesTableWithoutIdColumn)
{
    dm.DB1.exec("drop table users_rule");
    dm.DB1.exec("create table users_rule (id_users integer, id_users_point integer, bit_read text, bit_write text)");
    dm.DB1.exec("insert into users_rule values (7, 1, 'y', 'y'), (9, 1, 'n', 'y'), (9, 1, 'y', 'y'), (9, 3, 'y', 'y')");
    const std::pair<const char*, const char*> granted[] = {{"7", "adv_add"}, {"9", "adv_edit"}};
    for (const auto& [user, ident] : granted) {
        LoggedUserId = user;
        EXPECT_TRUE(HasRight(dm, ident, false)) << user << " " << ident;
    }
    LoggedUserId = "9";
    EXPECT_FALSE(HasRight(dm, "adv_add", false));   // the first row refuses
}

// Another program holds the whole file: the check waits for it once and
// tells that the rights cannot be read because the file is in use, never
// that a right is missing.
TEST_F(RightsTest, ALockedFileIsToldAsInUseAfterOneWait)
{
    LoggedUserId = "7";
    const int savedTimeout = BusyTimeoutMs();
    SetBusyTimeoutMs(100);
    TDtModMain locked;
    locked.DB1.open(dm.DB1.path());
    SetBusyTimeoutMs(savedTimeout);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dm.DB1.path().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    const quint64 before = LockWaitsRunOut();
    EXPECT_FALSE(HasRight(locked, "adv_del", true));
    EXPECT_EQ(LockWaitsRunOut() - before, 1u);
    EXPECT_EQ(messages.texts(),
              QStringList{"The rights of the user cannot be read, so the operation is not done.\n\nThe database file "
                          + dm.DB1.path() + " is in use by another program."});
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_FALSE(HasRight(locked, "adv_del", false));   // refused, now that the tables can be read
    EXPECT_TRUE(HasRight(locked, "adv_add", false));
}

TEST_F(RightsTest, UnreadableTablesAreToldAsUnreadable)
{
    LoggedUserId = "7";
    dm.DB1.exec("drop table users_rule");
    EXPECT_FALSE(HasRight(dm, "adv_add", true));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith("The rights of the user cannot be read")) << messages.texts()[0].toStdString();
    EXPECT_TRUE(messages.texts()[0].contains("no such table: users_rule")) << messages.texts()[0].toStdString();
}
