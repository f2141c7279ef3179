/*
 * Tests the main window's ad commands: selling and unselling, deleting, adding and editing, moving
 * constructor ads into the cars, restoring a version, and double-clicking a list cell. Each test
 * builds the window and section model, adds ads with addAd, loads a list and selects a row, then
 * clicks buttons. Confirmations are answered through answer or messages.setAnswers. Logged in as
 * user 1, every command here goes through; loginAs(2) switches to a user who is refused. adState
 * and history read through a separate database connection, so they report what the window stored,
 * not its cached lists.
 */
#include "tests/mainwin/AdCommandsFixture.h"

#include "core/login/Rights.h"
#include "core/settings/Settings.h"

#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace kt;
using namespace kt::test;

namespace {

// %1 takes the operation's description, for example "Edit ads"; the expected text must match the
// program's message exactly.
const QString kNoRight = QStringLiteral("You have no rights to for operation :\"%1\"");

class AdCommandsTest : public MainWorkTest {
protected:
    void SetUp() override
    {
        MainWorkTest::SetUp();
        addUsers({"adv_view"});
        loginAs(1);
    }
    // Returns saled, local_param and local_value of one row, or an empty list when the id is not
    // in the table. Constructor ads live in constrbase.
    QStringList adState(qint64 id, const char* table = "autobase")
    {
        // A new connection on each call sees only what the window has already written to the file.
        SecondConnection second(folder.dbPath());
        const auto rows = second.rows(QStringLiteral("select saled, local_param, local_value from %1 where id = %2")
                                          .arg(QLatin1String(table))
                                          .arg(id));
        return rows.empty() ? QStringList() : rows.front();
    }
    // Returns the pr value of each history row of the ad, in id order, that is, in the order the
    // rows were written.
    QStringList history(qint64 id, const char* table = "autobase_res")
    {
        SecondConnection second(folder.dbPath());
        QStringList prs;
        for (const QStringList& r : second.rows(
                 QStringLiteral("select pr from %1 where par_id = %2 order by id").arg(QLatin1String(table)).arg(id)))
            prs << r.front();
        return prs;
    }
};

} // namespace

TEST_F(AdCommandsTest, SoldAndUnsoldAskFirstThenWriteStateAndHistory)
{
    TFrmMain& w = makeWindow();
    buildSectionModel();
    // The last three arguments become saled, local_param and local_value, as adState reads them
    // back: here "0", "add", "2".
    const qint64 id = addAd(Auto, "5001", "0", "add", "2");
    loadList(Auto);
    selectRow(Auto, 0);

    // "No" leaves the ad as it was.
    answer = [](QDialog&) { return int(TFrmMes::No); };
    QTest::mouseClick(w.SeldNoticeBtn, Qt::LeftButton);
    EXPECT_EQ(ConfirmMode, QStringLiteral("seld"));
    EXPECT_EQ(ConfirmAdNumber, QString::number(id));
    EXPECT_EQ(adState(id), (QStringList{"0", "add", "2"}));
    EXPECT_TRUE(history(id).isEmpty());

    // A sent ad marked sold waits to be sent again as changed.
    answer = {};
    QTest::mouseClick(w.SeldNoticeBtn, Qt::LeftButton);
    EXPECT_EQ(adState(id), (QStringList{"1", "update", "0"}));
    // The window's cached row changes too, without reloading the list, and the button caption
    // switches to unselling.
    EXPECT_EQ(w.States[Auto].rows[0][SaledCols[Auto]], QStringLiteral("1"));
    EXPECT_EQ(w.SeldNoticeBtn->text(), QStringLiteral("Unsell"));

    // Sold once, it is offered to be unsold.
    QTest::mouseClick(w.SeldNoticeBtn, Qt::LeftButton);
    EXPECT_EQ(ConfirmMode, QStringLiteral("unseld"));
    // The ad was already waiting as "update" with value 0, so unselling only clears saled; history
    // now holds both steps in order.
    EXPECT_EQ(adState(id), (QStringList{"0", "update", "0"}));
    EXPECT_EQ(history(id), (QStringList{"saled", "unsaled"}));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
}

TEST_F(AdCommandsTest, DeleteMarksTheAdDeletedLogsItAndTakesItOffTheList)
{
    struct Case {
        const char* localParam;
        const char* localValue;
        const char* storedValue;   // what the upload must (0) or must not (1) send
    };
    const Case cases[] = {
        {"add", "0", "1"},      // never sent: nothing to tell the site
        {"update", "0", "0"},   // changed, waiting: the site is told of the deletion
        {"add", "2", "0"},      // sent
    };
    TFrmMain& w = makeWindow();
    buildSectionModel();
    for (const Case& c : cases) {
        // A second ad added each round must stay as it was, so only the selected row is deleted.
        const qint64 keep = addAd(Auto, "1", "0", "add", "0");
        const qint64 id = addAd(Auto, "7007", "0", c.localParam, c.localValue);
        loadList(Auto);
        // The new ad is the last row, so that row is selected; the count before the click is taken
        // after the selection.
        selectRow(Auto, listRows(Auto) - 1);
        const int before = listRows(Auto);

        QTest::mouseClick(w.DeleteNoticeBtn, Qt::LeftButton);
        EXPECT_EQ(ConfirmMode, QStringLiteral("delete"));
        EXPECT_EQ(ConfirmAdNumber, QString::number(id));
        // Only the never-sent ad is stored with local_value 1; the other two cases store 0.
        EXPECT_EQ(adState(id), (QStringList{"0", "del", c.storedValue})) << c.localParam << c.localValue;
        EXPECT_EQ(history(id), QStringList{"delete"});
        EXPECT_EQ(listRows(Auto), before - 1);
        // Both the cached list and the grid's model lose exactly one row.
        EXPECT_EQ(w.SectionGrid(Auto)->model()->rowCount(), before - 1);
        EXPECT_EQ(adState(keep), (QStringList{"0", "add", "0"}));
    }

    // Answered "No": nothing changes.
    const qint64 id = addAd(Auto, "8008", "0", "add", "2");
    loadList(Auto);
    selectRow(Auto, listRows(Auto) - 1);
    answer = [](QDialog&) { return int(TFrmMes::No); };
    QTest::mouseClick(w.DeleteNoticeBtn, Qt::LeftButton);
    EXPECT_EQ(adState(id), (QStringList{"0", "add", "2"}));
    EXPECT_TRUE(history(id).isEmpty());
}

TEST_F(AdCommandsTest, UserWithoutTheRightIsToldAndNothingChanges)
{
    struct Case {
        const char* button;
        const char* right;
        const char* descr;
    };
    const Case cases[] = {
        {"SeldNoticeBtn", "adv_edit", "Edit ads"},
        {"DeleteNoticeBtn", "adv_del", "Delete ads"},
        {"AddNoticeBtn", "adv_add", "Create ads"},
    };
    TFrmMain& w = makeWindow();
    buildSectionModel();
    const qint64 id = addAd(Auto, "5001", "0", "add", "2");
    loadList(Auto);
    selectRow(Auto, 0);
    // The user changes after the row is selected, so the refusal happens with a valid ad selected.
    loginAs(2);
    for (const Case& c : cases) {
        messages.clear();
        dialogs.clear();
        // The buttons are found by object name, which is why the table gives them as strings.
        QTest::mouseClick(w.findChild<QPushButton*>(QLatin1String(c.button)), Qt::LeftButton);
        EXPECT_EQ(messages.texts(), QStringList{kNoRight.arg(QLatin1String(c.descr))}) << c.button;
        // No confirmation dialog appears: the right is checked before anything is asked.
        EXPECT_TRUE(dialogs.isEmpty()) << c.button;
    }
    EXPECT_EQ(adState(id), (QStringList{"0", "add", "2"}));
    EXPECT_TRUE(history(id).isEmpty());
    EXPECT_EQ(listRows(Auto), 1);
}

TEST_F(AdCommandsTest, EmptyListCommandsDoNothing)
{
    TFrmMain& w = makeWindow();
    buildSectionModel();
    loadList(Auto);
    // With no row to act on, the commands show neither a dialog nor a message.
    for (QPushButton* b : {w.SeldNoticeBtn, w.DeleteNoticeBtn, w.EditNoticeBtn})
        QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(AdCommandsTest, EditorsOpenOrSayTheyAreMissing)
{
    TFrmMain& w = makeWindow();
    buildSectionModel();

    // No editor yet: said plainly, with the section's name.
    showSection(Spec);
    QTest::mouseClick(w.AddNoticeBtn, Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("The ad editor of the section \"Machinery / machinery\" "
                                                           "is not part of this version of the program yet.")});

    QList<int> news;
    int edits = 0;
    for (int s : {int(Auto), int(Spec)})
        SetSectionEditor(s, SectionEditor{[&news, s](TFrmMain&) { news << s; }, [&edits](TFrmMain&) { ++edits; }});
    QTest::mouseClick(w.AddNoticeBtn, Qt::LeftButton);
    showSection(Auto);
    QTest::mouseClick(w.AddNoticeBtn, Qt::LeftButton);
    EXPECT_EQ(news, (QList<int>{Spec, Auto}));

    // Editing needs no right, but an ad.
    QTest::mouseClick(w.EditNoticeBtn, Qt::LeftButton);
    EXPECT_EQ(edits, 0);
    addAd(Auto, "1", "0", "add", "0");
    loadList(Auto);
    selectRow(Auto, 0);
    // User 2, refused elsewhere in these tests, can still open the editor.
    loginAs(2);
    QTest::mouseClick(w.EditNoticeBtn, Qt::LeftButton);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(news.size(), 2);
    // The editors are registered globally, so they are removed to keep other tests unaffected.
    SetSectionEditor(Auto, {});
    SetSectionEditor(Spec, {});
}

TEST_F(AdCommandsTest, ConstructorsShowMoveDataWhichMovesThemIntoTheCars)
{
    TFrmMain& w = makeWindow();
    buildSectionModel();
    showSection(Constr);
    // In the constructors only the move button is shown, and it stays disabled while the list is
    // empty.
    for (QPushButton* b : {w.AddNoticeBtn, w.EditNoticeBtn, w.SeldNoticeBtn, w.DeleteNoticeBtn})
        EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();
    EXPECT_FALSE(w.TransferDataBtn->isHidden());
    EXPECT_FALSE(w.TransferDataBtn->isEnabled());

    const qint64 id = addAd(Constr, "", "0", "add", "0");
    showSection(Auto);
    EXPECT_TRUE(w.TransferDataBtn->isHidden());
    EXPECT_FALSE(w.AddNoticeBtn->isHidden());
    showSection(Constr);
    // The button is enabled only after the section is shown again with the new ad present; the
    // rest of the test depends on that.
    ASSERT_TRUE(w.TransferDataBtn->isEnabled());

    // Needs the user's yes: "No" moves nothing.
    messages.setAnswers({mrNo});
    QTest::mouseClick(w.TransferDataBtn, Qt::LeftButton);
    EXPECT_EQ(adState(id, "constrbase"), (QStringList{"0", "add", "0"}));

    // mrYes accepts the move, and mrOk answers the message box that follows it.
    messages.setAnswers({mrYes, mrOk});
    QTest::mouseClick(w.TransferDataBtn, Qt::LeftButton);
    SecondConnection second(folder.dbPath());
    // The move leaves one new autobase row waiting as "add" under the program id, and marks the
    // constructor row "del".
    EXPECT_EQ(second.count(QStringLiteral("select id from autobase where local_param = 'add' and id_user = '"
                                          "DISK00011a1_EN'")),
              1);
    EXPECT_EQ(adState(id, "constrbase")[1], QStringLiteral("del"));
    EXPECT_FALSE(w.TransferDataBtn->isEnabled());
}

TEST_F(AdCommandsTest, MoveDataNeedsAddingAndDeletingRights)
{
    TFrmMain& w = makeWindow();
    buildSectionModel();
    const qint64 id = addAd(Constr, "", "0", "add", "0");
    showSection(Constr);
    loginAs(2);
    QTest::mouseClick(w.TransferDataBtn, Qt::LeftButton);
    // Only "Create ads" is named, and the ad stays unchanged.
    EXPECT_EQ(messages.texts(), QStringList{kNoRight.arg(QStringLiteral("Create ads"))});
    EXPECT_EQ(adState(id, "constrbase"), (QStringList{"0", "add", "0"}));
}

TEST_F(AdCommandsTest, VersionRestoreMessageRestoresThroughTheStore)
{
    TFrmMain& w = makeWindow();
    buildSectionModel();
    const qint64 id = addAd(Auto, "5001", "0", "add", "2");
    loadList(Auto);
    selectRow(Auto, 0);
    QTest::mouseClick(w.SeldNoticeBtn, Qt::LeftButton);
    ASSERT_EQ(adState(id)[0], QStringLiteral("1"));
    SecondConnection second(folder.dbPath());
    // The id of the "saled" history row is the version passed to the restore below.
    const qint64 version = second.scalar(QStringLiteral("select id from autobase_res where pr = 'saled'")).toLongLong();
    // The sold version is restored over the unsold ad.
    QTest::mouseClick(w.SeldNoticeBtn, Qt::LeftButton);
    ASSERT_EQ(adState(id)[0], QStringLiteral("0"));

    // Without "adv_edit" the restore is refused.
    loginAs(2);
    messages.clear();
    // The restore is called through the hook table directly, as the window would on that message.
    MainHooks().restoreAdVersion(w, Auto, version);
    EXPECT_EQ(adState(id)[0], QStringLiteral("0"));
    EXPECT_EQ(messages.texts(), QStringList{kNoRight.arg(QStringLiteral("Edit ads"))});

    loginAs(1);
    MainHooks().restoreAdVersion(w, Auto, version);
    // The restore brings saled back to 1 and sets local_param to "update_p".
    EXPECT_EQ(adState(id), (QStringList{"1", "update_p", "0"}));
}

TEST_F(AdCommandsTest, DoubleClickOpensTheAdsPageOnItsSiteNumberAndElseItsEditor)
{
    TFrmMain& w = makeWindow();
    buildSectionModel();
    addAd(Auto, "731001", "0", "update", "2");
    loadList(Auto);
    int edits = 0;
    SetSectionEditor(Auto, SectionEditor{{}, [&edits](TFrmMain&) { ++edits; }});
    QTableView* grid = w.SectionGrid(Auto);
    // A single click first makes the cell current, then the double-click lands at the same cell
    // centre.
    const auto doubleClick = [&](int column) {
        const QRect cell = grid->visualRect(grid->model()->index(0, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    };
    // On the site-number column the ad's page address is recorded in opened, and the editor is not
    // called.
    doubleClick(SiteNumberCols[Auto]);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.front().startsWith(QStringLiteral("http://auto.")));
    EXPECT_TRUE(opened.front().endsWith(QStringLiteral("&val=A731001")));
    EXPECT_EQ(edits, 0);
    // On column 2 the editor runs and no further address is opened.
    doubleClick(2);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(opened.size(), 1);
    SetSectionEditor(Auto, {});
}
