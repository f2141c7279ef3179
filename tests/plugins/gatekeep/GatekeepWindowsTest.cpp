// The windows of user management on real database files, driven without
// modal loops: what each user sees, what the commands refuse, the user
// dialog after a failed insert, the rights window, the message window and
// the skin choice.
#include "core/db/Database.h"
#include "core/text/StoredText.h"
#include "core/widgets/ModalRunner.h"
#include "plugins/common/PlugMessages.h"
#include "plugins/common/PlugSkin.h"
#include "plugins/gatekeep/FrmNew.h"
#include "plugins/gatekeep/FrmNewRule.h"
#include "plugins/gatekeep/FrmRights.h"
#include "plugins/gatekeep/FrmUsers.h"
#include "tests/support/EntryWays.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <deque>
#include <functional>

using namespace kt;
using namespace kt::gatekeep;
using namespace kt::test;

namespace {

// Column 0 of each row in grid order; the tests compare this list both for its members and for
// their order.
QStringList Texts(const QTableWidget* grid)
{
    QStringList out;
    for (int i = 0; i < grid->rowCount(); ++i)
        out << grid->item(i, 0)->text();
    return out;
}

// Finds the row by its text in column 0. When the text is missing, the ASSERT ends only this
// helper and the caller goes on with the current cell unchanged.
void Select(QTableWidget* grid, const QString& text)
{
    const int row = static_cast<int>(Texts(grid).indexOf(text));
    ASSERT_GE(row, 0) << text.toStdString();
    grid->setCurrentCell(row, 0);
}

// "WxH at X,Y", used in failure messages about geometry.
std::string Describe(const QRect& r)
{
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()).toStdString();
}

// What a message window shows of its text, without the places it may break.
QString Unbroken(QString text)
{
    // Removes the zero-width spaces (U+200B) that a message window may put in as break points, so
    // that the text can be compared with what was passed in.
    return text.remove(QChar(0x200B));
}

// A message window as the operator sees it is held within the screen: its
// frame inside the screen's free area, the buttons shown on it clear of the
// text, and all of the text within reach, in the window or by scrolling.
// The standard error dialog may show the beginning of a long text, the
// whole text then a click away in its details.
void ExpectHeldWithinTheScreen(QDialog& box, const QString& text)
{
    // The available geometry leaves out the panels the desktop reserves, so a window is checked
    // against the room it can really have.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame geometry includes the window frame, which must lie inside the screen as well.
    const auto expectFits = [&] {
        EXPECT_TRUE(screen.contains(box.frameGeometry()))
            << Describe(box.frameGeometry()) << " on " << Describe(screen);
    };
    // Maps a child's origin into the box's own coordinates, so that its rectangle can be compared
    // with box.rect() and with the other children.
    const auto placed = [&](const QWidget* w) { return QRect(w->mapTo(&box, QPoint(0, 0)), w->size()); };
    // The texts carry "\r\n" line breaks; what shows them breaks at "\n".
    const QString lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    expectFits();
    QRect textArea;
    // The plug-in's own message window shows the text in a label, with line breaks already
    // converted to "\n".
    if (auto* mes = dynamic_cast<plug::TFrmMes*>(&box)) {
        QLabel* label = mes->LbText;
        EXPECT_EQ(Unbroken(label->text()), lines);
        // The room the text takes wrapped at the label's width: a word that
        // cannot be broken runs out of it.
        const QSize needed = label->fontMetrics()
                                 .boundingRect(QRect(0, 0, label->width(), 0),
                                               Qt::AlignLeft | Qt::TextWordWrap | Qt::TextExpandTabs, label->text())
                                 .size();
        // The rectangle the wrapped text needs at the label's current width must fit the label; a
        // word too long to wrap makes it wider than the label and fails here.
        EXPECT_LE(needed.width(), label->width());
        EXPECT_LE(needed.height(), label->height());
        const QScrollArea* scroll = mes->findChild<QScrollArea*>();
        // When the label lies inside a scroll area, it must be no wider than the viewport so that
        // nothing needs scrolling sideways, and the vertical range must cover whatever part of the
        // label the viewport does not show.
        if (scroll && scroll->widget() == label) {
            EXPECT_LE(label->width(), scroll->viewport()->width());
            EXPECT_GE(scroll->verticalScrollBar()->maximum(), label->height() - scroll->viewport()->height());
            textArea = placed(scroll);
        } else {
            textArea = placed(label);
        }
        EXPECT_TRUE(box.rect().contains(textArea)) << Describe(textArea);
    } else {
        // Any other box must be a QMessageBox. The ASSERT ends the helper when it is not, and the
        // button checks below are then skipped.
        auto* message = qobject_cast<QMessageBox*>(&box);
        ASSERT_NE(message, nullptr);
        // Without details the whole text is in the box as it was given. With details, the details
        // hold the text with its breaks converted, and the action-role buttons are pressed to show
        // them.
        if (message->detailedText().isEmpty()) {
            EXPECT_EQ(Unbroken(message->text()), text);
        } else {
            EXPECT_EQ(message->detailedText(), lines);
            for (QAbstractButton* button : message->buttons())
                if (message->buttonRole(button) == QMessageBox::ActionRole)
                    button->click();
            const QTextEdit* details = message->findChild<QTextEdit*>();
            ASSERT_NE(details, nullptr);
            // After the details open they must be visible and inside the box, and the box, which
            // grows as they open, must still fit the screen.
            EXPECT_TRUE(details->isVisible());
            EXPECT_TRUE(box.rect().contains(placed(details))) << Describe(placed(details));
            expectFits();
        }
    }
    // For a QMessageBox the text area stays a null rectangle, which intersects nothing, so there
    // the overlap check passes on its own and only placement is tested.
    int buttons = 0;
    for (const QPushButton* button : box.findChildren<QPushButton*>()) {
        if (!button->isVisible())
            continue;
        ++buttons;
        EXPECT_TRUE(box.rect().contains(placed(button))) << Describe(placed(button));
        EXPECT_FALSE(textArea.intersects(placed(button))) << Describe(placed(button));
    }
    // A box with no button shown could not be answered, so at least one button must be visible.
    EXPECT_GT(buttons, 0);
}

// Fixture for the user-management windows on a fresh copy of the demo database. folder is declared
// before db and check, so the copy exists before either of them opens it. A second connection,
// check, reads what the windows committed.
class Windows : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.open(folder.dbPath());
        // Each dialog shown counts in shown and runs the next queued action, then the dialog's own
        // result is returned. With no action queued the dialog is untouched and reported as
        // Rejected.
        m_runner = SetModalRunner([this](QDialog& d) {
            ++shown;
            if (dialogs.empty())
                return static_cast<int>(QDialog::Rejected);
            auto act = std::move(dialogs.front());
            dialogs.pop_front();
            act(d);
            return d.result();
        });
        // Every plug-in message is recorded and answered with answer, which is 1 unless a test
        // changes it; a test sets it to 0 to take the Cancel path of a confirmation.
        m_handler = plug::SetPlugMessageHandler([this](const plug::PlugMessage& m) {
            messages.push_back(m);
            return answer;
        });
    }
    // Puts back the runner and the handler that were there before, so that other tests get the
    // real windows again.
    void TearDown() override
    {
        SetModalRunner(m_runner);
        plug::SetPlugMessageHandler(m_handler);
    }
    // Adds the user through the store the windows use, with the same text in both password fields,
    // and returns max(id) as the new user's id.
    qint64 AddUser(const QString& login, const QString& pass = QString())
    {
        UsersStore store(db);
        UserInput in{login, pass, pass, QString(), QString()};
        EXPECT_EQ(store.AddUser(in).result, GateResult::Done);
        return check.scalar(QStringLiteral("select max(id) from users")).toLongLong();
    }
    // Opens the users window as the user with this id. Start must succeed even for ids that belong
    // to no user.
    std::unique_ptr<TFrmUsers> Open(const QString& currentId)
    {
        auto w = std::make_unique<TFrmUsers>(db.handle(), currentId, nullptr);
        EXPECT_TRUE(w->Start());
        return w;
    }
    QStringList MessageTexts() const
    {
        QStringList out;
        for (const plug::PlugMessage& m : messages)
            out << m.text;
        return out;
    }

    TempProgramFolder folder{QStringLiteral(KT_PROGRAM_DEMO_DB)};
    Database db;
    SecondConnection check{folder.dbPath()};
    // Consumed front to back, one action per dialog shown.
    std::deque<std::function<void(QDialog&)>> dialogs;   // what the operator does in each dialog shown
    int shown = 0;
    std::vector<plug::PlugMessage> messages;
    int answer = 1;

private:
    ModalRunner m_runner;
    plug::PlugMessageHandler m_handler;
};

// The first user, whose login reads "1", lists every user, while any other user's list leaves the
// first user out. The label shows the login, not the id.
TEST_F(Windows, TheFirstUserSeesEveryoneAnyOtherUserAllButTheFirst)
{
    const qint64 a = AddUser(QStringLiteral("a"));
    AddUser(QStringLiteral("b"));
    auto first = Open(QStringLiteral("1"));
    EXPECT_EQ(Texts(first->Grid), (QStringList{QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(first->LCurrent_user->text(), QStringLiteral("1"));
    auto other = Open(QString::number(a));
    EXPECT_EQ(Texts(other->Grid), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(other->LCurrent_user->text(), QStringLiteral("a"));
}

// Ids that are not a plain existing user id: empty, letters, negative, unknown, fractional, and
// with a leading blank. Each leaves both grids empty, and every command then shows no dialog and
// no message.
TEST_F(Windows, WithoutAValidLoggedInUserTheCommandsDoNothing)
{
    AddUser(QStringLiteral("a"));
    for (const QString& id : {QString(), QStringLiteral("abc"), QStringLiteral("-1"), QStringLiteral("999"),
                              QStringLiteral("1.5"), QStringLiteral(" 1")}) {
        SCOPED_TRACE(id.toStdString());
        auto w = Open(id);
        EXPECT_EQ(w->Grid->rowCount(), 0);
        EXPECT_TRUE(w->LCurrent_user->text().isEmpty());
        w->PageControl->setCurrentIndex(1);
        EXPECT_EQ(w->GridRights->rowCount(), 0);
        w->NewUser();
        w->NewRule();
        w->DeleteUser();
        w->AssignRights();
        EXPECT_EQ(shown, 0);
        EXPECT_TRUE(messages.empty());
    }
    // Still only the demo's first user and "a": no command wrote anything.
    EXPECT_EQ(check.count(QStringLiteral("select 1 from users")), 2);
}

TEST_F(Windows, AFailedInsertKeepsTheDialogOpenAndNamesNoValue)
{
    // A trigger makes every insert into users fail, so the add fails inside the database after the
    // dialog's own checks have passed.
    db.exec(QStringLiteral("create trigger no_users before insert on users begin select raise(abort, 'refused'); end"));
    auto w = Open(QStringLiteral("1"));
    bool finished = false;
    dialogs.push_back([&](QDialog& d) {
        auto& dialog = static_cast<TFrmNew&>(d);
        QObject::connect(&dialog, &QDialog::finished, [&] { finished = true; });
        dialog.EdLogin->setText(QStringLiteral("seller"));
        dialog.EdPass->setText(QStringLiteral("s3cret"));
        dialog.EdPass2->setText(QStringLiteral("s3cret"));
        dialog.BAddUser->click();
    });
    w->BCreate->click();
    EXPECT_EQ(shown, 1);
    // The dialog stays open after the failure, so what was typed is kept. The one error shows the
    // SQL error prefix and neither the password nor the login.
    EXPECT_FALSE(finished);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, plug::PlugMessageKind::Error);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Ошибка в SQL запросе:\"")));
    EXPECT_FALSE(messages[0].text.contains(QStringLiteral("s3cret")));
    EXPECT_FALSE(messages[0].text.contains(QStringLiteral("seller")));
}

// Another program holds the file for writing while a command changes the
// users or the rules: after the wait, the error names the statement and,
// below it, the file in use by another program; nothing is written.
TEST_F(Windows, AChangeKeptOutByAnotherProgramNamesTheFileInUse)
{
    // Counts taken before the other program takes hold, to show at the end that none of the four
    // commands wrote anything.
    const qint64 a = AddUser(QStringLiteral("a"));
    const int users = check.count(QStringLiteral("select 1 from users"));
    const int rules = check.count(QStringLiteral("select 1 from users_point"));
    const int rights = check.count(QStringLiteral("select 1 from users_rule"));
    struct Case {
        const char* name;
        std::function<void(TFrmUsers&)> act;
    };
    // One case per command that writes: add a user, delete one, add a rule and apply rights. Each
    // is driven through its window or dialog as an operator would.
    const Case cases[] = {
        {"a new user", [this](TFrmUsers& w) {
             dialogs.push_back([](QDialog& d) {
                 auto& dialog = static_cast<TFrmNew&>(d);
                 dialog.EdLogin->setText(QStringLiteral("seller"));
                 dialog.BAddUser->click();
             });
             w.BCreate->click();
         }},
        {"a user deleted", [](TFrmUsers& w) {
             Select(w.Grid, QStringLiteral("a"));
             w.DeleteUser();
         }},
        {"a new rule", [this](TFrmUsers& w) {
             w.PageControl->setCurrentIndex(1);
             dialogs.push_back([](QDialog& d) {
                 auto& dialog = static_cast<TFrmNewRule&>(d);
                 dialog.EdRule->setText(QStringLiteral("Print ads"));
                 dialog.BRuleUser->click();
             });
             w.NewRule();
         }},
        {"the rights applied", [this](TFrmUsers& w) {
             w.PageControl->setCurrentIndex(1);
             Select(w.GridRights, QStringLiteral("Create ads"));
             dialogs.push_back([](QDialog& d) {
                 auto& rights = static_cast<TFrmRights&>(d);
                 rights.WriteBoxes[1]->click();
                 rights.spSkinButton1->click();   // "Применить"
             });
             w.AssignRights();
         }},
    };
    // Lowers the time the program waits for a lock, so each case fails after 200 ms instead of
    // after the full wait.
    db.setLockWaitMs(200);   // the program's wait, shortened for the test
    auto w = Open(QStringLiteral("1"));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(folder.dbPath().toUtf8().constData(), &other), SQLITE_OK);
    // Closes the other connection however the test ends, even when an ASSERT returns early.
    const auto closeOther = qScopeGuard([&] { sqlite3_close(other); });
    // "begin immediate" takes the write lock at once and keeps it until the rollback, so every
    // write the windows try must wait for it and then fail.
    ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        c.act(*w);
        QStringList errors;
        for (const plug::PlugMessage& m : messages)
            if (m.kind == plug::PlugMessageKind::Error)
                errors << m.text;
        // The statement that failed is the BEGIN of the command's transaction, and the line below
        // it names the file in use. No other error may come with it.
        EXPECT_EQ(errors, QStringList{QStringLiteral("Ошибка в SQL запросе:\"BEGIN\"\n\nThe database file %1 is in use "
                                                     "by another program.")
                                          .arg(folder.dbPath())});
    }
    // Releases the lock before the counts are read. User "a" is still there, so the delete was
    // kept out too.
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    EXPECT_EQ(check.count(QStringLiteral("select 1 from users")), users);
    EXPECT_EQ(check.count(QStringLiteral("select 1 from users where id = %1").arg(a)), 1);
    EXPECT_EQ(check.count(QStringLiteral("select 1 from users_point")), rules);
    EXPECT_EQ(check.count(QStringLiteral("select 1 from users_rule")), rights);
}

// Three refusals, then one save. A blank login, a login that already exists and passwords that
// differ each show one notice and keep the dialog open. "  new   one " is trimmed with its inner
// blanks made one, so it is shown and saved as "new one" and the dialog closes.
TEST_F(Windows, TheUserDialogRefusesAndStaysOpenOrSavesAndCloses)
{
    AddUser(QStringLiteral("taken"));
    auto w = Open(QStringLiteral("1"));
    const struct {
        QString login, pass, pass2, notice;
        bool closes;
    } cases[] = {
        {QStringLiteral("  "), QString(), QString(), QStringLiteral("Не введён логин"), false},
        {QStringLiteral("taken"), QString(), QString(), QStringLiteral("Такой логин уже существует"), false},
        {QStringLiteral("new"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Проверка пароля не подтвердилась"), false},
        {QStringLiteral("  new   one "), QStringLiteral("a"), QStringLiteral("a"), QString(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login.toStdString());
        messages.clear();
        bool finished = false;
        QString shownLogin;
        // shownLogin is read after the click, so it holds what the dialog made of the login field,
        // not what was put into it.
        dialogs.push_back([&](QDialog& d) {
            auto& dialog = static_cast<TFrmNew&>(d);
            QObject::connect(&dialog, &QDialog::finished, [&] { finished = true; });
            dialog.EdLogin->setText(c.login);
            dialog.EdPass->setText(c.pass);
            dialog.EdPass2->setText(c.pass2);
            dialog.BAddUser->click();
            shownLogin = dialog.EdLogin->text();
        });
        w->NewUser();
        EXPECT_EQ(finished, c.closes);
        EXPECT_EQ(MessageTexts(), c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
        if (c.closes) {
            EXPECT_EQ(shownLogin, QStringLiteral("new one"));
        }
    }
    EXPECT_TRUE(Texts(w->Grid).contains(QStringLiteral("new one")));
}

// The edit dialog fills in the login but never the passwords, keeps both masked, and shows the
// edit button instead of the add button. Saving only the last name writes it with no message.
TEST_F(Windows, TheEditDialogMasksThePasswordsAndNeverFillsThem)
{
    AddUser(QStringLiteral("seller"), QStringLiteral("s3cret"));
    auto w = Open(QStringLiteral("1"));
    Select(w->Grid, QStringLiteral("seller"));
    dialogs.push_back([&](QDialog& d) {
        auto& dialog = static_cast<TFrmNew&>(d);
        EXPECT_EQ(dialog.EdLogin->text(), QStringLiteral("seller"));
        for (QLineEdit* edit : {dialog.EdPass, dialog.EdPass2}) {
            EXPECT_TRUE(edit->text().isEmpty());
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        }
        EXPECT_TRUE(dialog.BEditUser->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.BAddUser->isVisibleTo(&dialog));
        dialog.EdLName->setText(QStringLiteral("Petrov"));
        dialog.BEditUser->click();
    });
    w->EditUser();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(check.scalar(QStringLiteral("select lname from users where login = 'seller'")), QStringLiteral("Petrov"));
}

TEST_F(Windows, DeletingRefusesTheFirstUserAndOneselfAndAsksForOthers)
{
    const qint64 a = AddUser(QStringLiteral("a"));
    const qint64 b = AddUser(QStringLiteral("b"));
    // User b holds a right, so that deleting b can be shown to remove b's rights as well.
    db.exec(QStringLiteral("insert into users_rule (id_users, id_users_point, bit_read, bit_write) values (?, 1, 'y', 'y')"), {b});
    auto first = Open(QStringLiteral("1"));
    // Deleting the first user and deleting oneself are both refused with the same notice, before
    // any question is asked.
    Select(first->Grid, QStringLiteral("1"));
    first->DeleteUser();
    auto self = Open(QString::number(a));
    Select(self->Grid, QStringLiteral("a"));
    self->DeleteUser();
    EXPECT_EQ(MessageTexts(), QStringList(2, QStringLiteral("Данный пользователь не может быть удалён")));

    messages.clear();
    Select(self->Grid, QStringLiteral("b"));
    // The confirmation is answered 0, which is also what a closed window gives, so nothing is
    // deleted and all three users remain.
    answer = 0;   // Cancel, or the window closed
    self->DeleteUser();
    EXPECT_EQ(check.count(QStringLiteral("select 1 from users")), 3);
    answer = 1;
    self->DeleteUser();
    // Two questions were asked, one for each attempt, and only the second, answered 1, deleted b
    // together with b's rights. The list seen by "a" now holds only "a".
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].kind, plug::PlugMessageKind::Confirmation);
    EXPECT_EQ(messages[0].caption, QStringLiteral("Удаление пользователя"));
    EXPECT_EQ(messages[0].text, QStringLiteral("Пользователь b будет удален.\r\nПродолжить?"));
    EXPECT_EQ(check.count(QStringLiteral("select 1 from users")), 2);
    EXPECT_EQ(check.count(QStringLiteral("select 1 from users_rule where id_users = %1").arg(b)), 0);
    EXPECT_EQ(Texts(self->Grid), QStringList{QStringLiteral("a")});
}

// Adding "View ads", which already exists, and renaming "Create ads" to it both show the same
// refusal. Only the add's dialog closes, while the refused edit keeps its dialog open.
TEST_F(Windows, RuleDialogClosesAfterAnAddButStaysOpenAfterARefusedEdit)
{
    auto w = Open(QStringLiteral("1"));
    w->PageControl->setCurrentIndex(1);
    EXPECT_TRUE(w->BUpply->isEnabled());
    bool finished = false;
    // descr and add are copied into the action because it runs later, when the dialog is shown.
    const auto typeAndPress = [&](const QString& descr, bool add) {
        dialogs.push_back([&finished, descr, add](QDialog& d) {
            auto& dialog = static_cast<TFrmNewRule&>(d);
            QObject::connect(&dialog, &QDialog::finished, [&finished] { finished = true; });
            dialog.EdRule->setText(descr);
            (add ? dialog.BRuleUser : dialog.BEditRule)->click();
        });
    };
    typeAndPress(QStringLiteral("View ads"), true);
    w->NewRule();
    EXPECT_TRUE(finished);
    Select(w->GridRights, QStringLiteral("Create ads"));
    finished = false;
    typeAndPress(QStringLiteral("View ads"), false);
    w->EditRule();
    EXPECT_FALSE(finished);
    EXPECT_EQ(MessageTexts(), QStringList(2, QStringLiteral("Такое правило уже существует")));
    EXPECT_EQ(check.count(QStringLiteral("select 1 from users_point")), 9);
}

// "Zz ads" sorts last, so the renamed rule moves to the end of the list, and the selection follows
// its id there rather than keeping the row it had.
TEST_F(Windows, ARenamedRuleStaysSelectedWhereverTheOrderPutsIt)
{
    auto w = Open(QStringLiteral("1"));
    w->PageControl->setCurrentIndex(1);
    Select(w->GridRights, QStringLiteral("Create ads"));
    const std::optional<qint64> id = w->SelectedRule();
    dialogs.push_back([](QDialog& d) {
        auto& dialog = static_cast<TFrmNewRule&>(d);
        dialog.EdRule->setText(QStringLiteral("Zz ads"));
        dialog.BEditRule->click();
    });
    w->EditRule();
    EXPECT_EQ(w->SelectedRule(), id);
    EXPECT_EQ(w->GridRights->item(w->GridRights->currentRow(), 0)->text(), QStringLiteral("Zz ads"));
    EXPECT_EQ(Texts(w->GridRights).last(), QStringLiteral("Zz ads"));
}

// The question before a user is deleted quotes the login, whose field takes
// 32,767 characters.
TEST_F(Windows, TheDeleteQuestionOfTheLongestLoginIsHeldWithinTheScreen)
{
    // The longest login the field takes. The handler is cleared so that the real message window
    // appears, and the action checks its geometry before pressing No.
    const QString login(32767, QLatin1Char('x'));
    AddUser(login);
    auto w = Open(QStringLiteral("1"));
    Select(w->Grid, login);
    plug::SetPlugMessageHandler({});   // the window itself
    dialogs.push_back([&](QDialog& d) {
        d.show();
        ExpectHeldWithinTheScreen(d, QStringLiteral("Пользователь ") + login
                                         + QStringLiteral(" будет удален.\r\nПродолжить?"));
        static_cast<plug::TFrmMes&>(d).BtnNo->click();
    });
    w->DeleteUser();
    EXPECT_EQ(shown, 1);
    // No was pressed, so the user is still listed.
    EXPECT_TRUE(Texts(w->Grid).contains(login));
}

TEST_F(Windows, TheRightsWindowShowsEveryUserAndWritesItsBoxes)
{
    // User "a" gets read 'y' and write '' on rule 2; the window must show the empty write flag as
    // unchecked.
    const qint64 a = AddUser(QStringLiteral("a"));
    db.exec(QStringLiteral("insert into users_rule (id_users, id_users_point, bit_read, bit_write) values (?, 2, 'y', '')"), {a});
    GateContext context(db.handle());
    // Opens the rights window directly on rule 2, with the first user both logged in and first. It
    // lists every user, and selection is off because the check boxes are the only input.
    context.currentId = context.firstId = 1;
    TFrmRights rights(context, 2, nullptr);
    ASSERT_EQ(Texts(rights.GridRule), (QStringList{QStringLiteral("1"), QStringLiteral("a")}));
    EXPECT_TRUE(rights.ReadBoxes[1]->isChecked());
    EXPECT_FALSE(rights.WriteBoxes[1]->isChecked());
    EXPECT_EQ(rights.GridRule->selectionMode(), QAbstractItemView::NoSelection);
    // Write is checked for "a" and read for the first user, then the changes are applied. Every
    // listed user gets a row with 'y' or 'n', so the empty flag comes back as 'n'.
    rights.WriteBoxes[1]->click();
    rights.ReadBoxes[0]->click();
    rights.spSkinButton1->click();
    EXPECT_EQ(rights.result(), QDialog::Accepted);
    EXPECT_EQ(check.rows(QStringLiteral("select id_users, bit_read, bit_write from users_rule where id_users_point = 2 order by id_users")),
              (std::vector<QStringList>{{QStringLiteral("1"), QStringLiteral("y"), QStringLiteral("n")},
                                        {QString::number(a), QStringLiteral("y"), QStringLiteral("y")}}));
}

// Every field of user management takes one line of text whatever way it
// comes in: a tab or a line break is one blank, another control character
// is left out, and so is a "|" in a name (it parts the values of a row where
// the name is sent), and no more than the column holds is taken. A typed
// text that reads like a character reference is stored so that the program
// reads it back as typed. The row stored is what the dialog showed, and the
// lists show it so.
TEST_F(Windows, EveryFieldIsOneLineOfTextWhateverWayItComesIn)
{
    // The escape character, a control character that is neither a tab nor a line break.
    const QString esc(QChar(0x1B));
    // One entry per input field. room is the most characters its column takes, barKept says
    // whether a "|" survives, and listed says whether a grid shows this field's text.
    struct Door {
        const char* name;
        bool rule;                                   // the rule dialog, else the user dialog
        QLineEdit* (*field)(QDialog&);
        const char* select;                          // the column, read from the row made
        int room;
        bool barKept;
        bool listed;                                 // its text is what the window lists
    };
    const Door doors[] = {
        {"login", false, [](QDialog& d) { return static_cast<TFrmNew&>(d).EdLogin; }, "select login from users", 255, true, true},
        {"name", false, [](QDialog& d) { return static_cast<TFrmNew&>(d).EdName; }, "select name from users", 255, false, false},
        {"last name", false, [](QDialog& d) { return static_cast<TFrmNew&>(d).EdLName; }, "select lname from users", 255,
         false, false},
        {"rule", true, [](QDialog& d) { return static_cast<TFrmNewRule&>(d).EdRule; }, "select descr from users_point",
         1024, true, true},
        {"identifier", true, [](QDialog& d) { return static_cast<TFrmNewRule&>(d).EdIdent; },
         "select ident from users_point", 255, true, false},
    };
    struct Text {
        QString put;
        QString taken;   // pasted
        QString typed;   // by keys, which bring no control character (null: as taken)
    };
    // Four texts per field. The mixed text becomes "Ivan Petrovich Jr" when pasted: the tab and
    // the "\r\n" each become one blank and the escape is dropped; typed by keys it has no control
    // characters at all. The bar is kept only where barKept is set, room + 45 characters are cut
    // to room, and a text that looks like a reference stays as typed.
    const auto texts = [&](const Door& door) {
        return std::vector<Text>{
            {QStringLiteral("Ivan\tPetro") + esc + QStringLiteral("vich\r\nJr"), QStringLiteral("Ivan Petrovich Jr"),
             QStringLiteral("IvanPetrovichJr")},
            {QStringLiteral("I|van"), door.barKept ? QStringLiteral("I|van") : QStringLiteral("Ivan"), QString()},
            {QString(door.room + 45, QLatin1Char('n')), QString(door.room, QLatin1Char('n')), QString()},
            {QStringLiteral("&#1041;"), QStringLiteral("&#1041;"), QString()},
        };
    };
    auto w = Open(QStringLiteral("1"));
    // The highest ids before the rounds. Any row above them was made by the current round, and
    // each round deletes those rows again so the next one starts from the same data.
    const QString lastUser = check.scalar(QStringLiteral("select max(id) from users"));
    const QString lastRule = check.scalar(QStringLiteral("select max(id) from users_point"));
    for (const Door& door : doors) {
        for (const EntryWay& way : EntryWays()) {
            for (const Text& text : texts(door)) {
                SCOPED_TRACE(testing::Message() << door.name << " " << way.name << " " << text.put.left(20).toStdString());
                // Keys bring no control characters, so typing has its own expected text where one
                // is given; a null typed text means the pasted result holds for typing too.
                const QString expected = way.keys && !text.typed.isNull() ? text.typed : text.taken;
                QString shown;
                // The other required field gets "other", so that the dialog can make the row, and
                // the field under test is focused and filled in the way this round uses.
                dialogs.push_back([&](QDialog& d) {
                    d.show();
                    // The dialog's other field, so that the row is made.
                    if (door.rule)
                        (door.field(d) == static_cast<TFrmNewRule&>(d).EdRule ? static_cast<TFrmNewRule&>(d).EdIdent
                                                                             : static_cast<TFrmNewRule&>(d).EdRule)
                            ->setText(QStringLiteral("other"));
                    else if (door.field(d) != static_cast<TFrmNew&>(d).EdLogin)
                        static_cast<TFrmNew&>(d).EdLogin->setText(QStringLiteral("other"));
                    QLineEdit* field = door.field(d);
                    field->setFocus();
                    way.put(field, text.put);
                    shown = field->text();
                    if (door.rule)
                        static_cast<TFrmNewRule&>(d).BRuleUser->click();
                    else
                        static_cast<TFrmNew&>(d).BAddUser->click();
                });
                if (door.rule)
                    w->NewRule();
                else
                    w->NewUser();
                // What the field showed must already be the cleaned text, before anything is
                // stored.
                EXPECT_EQ(shown, expected);
                // The row made, as the program reads it (its login, the names
                // it sends, the rule's words in a refusal).
                const QString made = door.rule ? QStringLiteral(" where id > %1").arg(lastRule)
                                               : QStringLiteral(" where id > %1").arg(lastUser);
                const std::vector<QStringList> rows = check.rows(QLatin1String(door.select) + made);
                ASSERT_EQ(rows.size(), 1u);
                // ReadStoredText reads the stored column as the program does, so a typed "&#1041;"
                // must come back as those seven characters and not as the character they name.
                EXPECT_EQ(ReadStoredText(rows[0][0]), expected);
                // And as the window lists it.
                const QString listed = door.listed ? expected : QStringLiteral("other");
                EXPECT_TRUE(Texts(door.rule ? w->GridRights : w->Grid).contains(listed));
                db.exec(QStringLiteral("delete from users where id > %1").arg(lastUser));
                db.exec(QStringLiteral("delete from users_point where id > %1").arg(lastRule));
                // Refills both grids after the rows are deleted, so the next round's contains
                // check cannot match a row left over from this one.
                w->FillUsersGrid();
                w->FillRulesGrid();
            }
        }
    }
}

// Pressing OK gives 1, and closing the window, which is reject here, gives 0. Only OK and No are
// shown on a confirmation, and after either answer no button stays visible.
TEST(MessageWindow, AConfirmationClosedByTheWindowCountsAsCancel)
{
    std::deque<std::function<void(QDialog&)>> presses = {
        [](QDialog& d) { static_cast<plug::TFrmMes&>(d).BtnOk->click(); },
        [](QDialog& d) { d.reject(); },   // the window's close command
    };
    std::vector<bool> buttonsShown;
    const ModalRunner saved = SetModalRunner([&](QDialog& d) {
        auto& mes = static_cast<plug::TFrmMes&>(d);
        buttonsShown = {mes.BtnOk->isVisibleTo(&mes), mes.BtnBtn->isVisibleTo(&mes), mes.BtnNo->isVisibleTo(&mes)};
        presses.front()(d);
        presses.pop_front();
        EXPECT_FALSE(mes.BtnOk->isVisibleTo(&mes) || mes.BtnBtn->isVisibleTo(&mes) || mes.BtnNo->isVisibleTo(&mes));
        return d.result();
    });
    // On the first call the runner presses OK, on the second it rejects; each press is taken from
    // the front of presses.
    EXPECT_EQ(plug::AskConfirmation(nullptr, QStringLiteral("Удаление"), QStringLiteral("Продолжить?")), 1);
    EXPECT_EQ(buttonsShown, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(plug::AskConfirmation(nullptr, QString(), QStringLiteral("Продолжить?")), 0);
    SetModalRunner(saved);
}

// The notice, the question and the standard error dialog, each with a
// short text, one word as long as the longest login, 5,000 short lines, and
// both.
TEST(MessageWindow, EveryBoxIsHeldWithinTheScreenWhateverItsText)
{
    // 5,000 short lines plus a word of 32,767 characters, so each box gets a short text, a word
    // too long to wrap, a text too tall to show at once, and both together.
    const QString word(32767, QLatin1Char('x'));
    QString lines;
    for (int i = 0; i < 5000; ++i)
        lines += QStringLiteral("line %1\r\n").arg(i);
    const QString texts[] = {QStringLiteral("Продолжить?"), word, lines, word + QStringLiteral("\r\n") + lines};
    const struct {
        const char* name;
        std::function<void(const QString&)> show;
    } boxes[] = {
        {"notice", [](const QString& text) { plug::ShowNotice(nullptr, QString(), text); }},
        {"question", [](const QString& text) { plug::AskConfirmation(nullptr, QString(), text); }},
        {"error", [](const QString& text) { plug::ShowStdError(nullptr, text); }},
    };
    for (const auto& box : boxes) {
        for (const QString& text : texts) {
            SCOPED_TRACE(std::string(box.name) + ", " + std::to_string(text.size()) + " characters");
            bool seen = false;
            // No runner is replaced here, so each box runs its own modal loop. The zero timer
            // fires inside that loop and checks whatever modal dialog is active. The scope guard
            // ends the dialog even when a check returns early, and seen stays false when no dialog
            // was there.
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                const auto close = qScopeGuard([dialog] { dialog->done(QDialog::Rejected); });
                seen = true;
                ExpectHeldWithinTheScreen(*dialog, text);
            });
            box.show(text);
            EXPECT_TRUE(seen);
        }
    }
}

// Ignoring case, ".INI" and ".SKN" load; with exact case they count as another extension. An
// extension after ".skn" is another extension either way. A ".skn" that is not packed fails. A
// missing "gone.INI" fails only when case is ignored, because with exact case its extension is
// turned down first.
TEST(PlugSkin, TheExtensionChoosesHowTheFileIsRead)
{
    using plug::SkinLoad;
    QTemporaryDir dir;
    QFile source(QStringLiteral(KT_PROGRAM_DIR "/Skins/first/skin.ini"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray text = source.readAll();
    enum Content { Text, Packed, Garbage, Missing };
    const struct {
        const char* name;
        Content content;
        SkinLoad ignoringCase, exactCase;
    } cases[] = {
        {"s.ini", Text, SkinLoad::Loaded, SkinLoad::Loaded},
        {"s.INI", Text, SkinLoad::Loaded, SkinLoad::OtherExtension},
        {"s.Ini", Text, SkinLoad::Loaded, SkinLoad::OtherExtension},
        {"s.skn", Packed, SkinLoad::Loaded, SkinLoad::Loaded},
        {"s.SKN", Packed, SkinLoad::Loaded, SkinLoad::OtherExtension},
        {"s.txt", Text, SkinLoad::OtherExtension, SkinLoad::OtherExtension},
        {"s.skn.bak", Packed, SkinLoad::OtherExtension, SkinLoad::OtherExtension},
        {"bad.skn", Garbage, SkinLoad::Failed, SkinLoad::Failed},
        {"gone.INI", Missing, SkinLoad::Failed, SkinLoad::OtherExtension},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QLatin1String(c.name));
        if (c.content != Missing) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content == Packed    ? SkinData::Compress(QString::fromUtf8(text))
                    : c.content == Garbage ? QByteArray("not a packed skin")
                                           : text);
        }
        // a receives the case-ignoring load and must be loaded exactly when that load reports
        // Loaded.
        SkinData a, b;
        EXPECT_EQ(plug::LoadPlugSkin(path, plug::SkinExtMatch::IgnoreCase, a), c.ignoringCase) << c.name;
        EXPECT_EQ(plug::LoadPlugSkin(path, plug::SkinExtMatch::ExactCase, b), c.exactCase) << c.name;
        EXPECT_EQ(a.isLoaded(), c.ignoringCase == SkinLoad::Loaded) << c.name;
    }
}

} // namespace
