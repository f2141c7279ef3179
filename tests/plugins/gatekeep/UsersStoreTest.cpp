// The statements of user management on real database files: every change
// touches exactly its own row whatever the typed text, passwords are
// stored hashed, the rights rows follow the boxes.
#include "core/db/Database.h"
#include "core/login/PasswordHash.h"
#include "core/text/StoredText.h"
#include "plugins/gatekeep/UsersStore.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kt;
using namespace kt::gatekeep;
using namespace kt::test;

namespace {

// Texts that a spliced statement would read as SQL, a column name, a
// wildcard or a character reference.
const QStringList kHostile = {QStringLiteral("login"),        QStringLiteral("pass"),
                              QStringLiteral("descr"),        QStringLiteral("ident"),
                              QStringLiteral("a\"b"),         QStringLiteral("x\" or \"1\"=\"1"),
                              QStringLiteral("' or 1=1 --"),  QStringLiteral("%"),
                              QStringLiteral("Иван Петров"),  QStringLiteral("&#1080;&#1074;")};

// gtest builds a new fixture for each test, so each test works on its own TempProgramFolder made
// from the demo database. The store writes through db, and check reads the results back through a
// second connection to the same file.
class Store : public ::testing::Test {
protected:
    // The database is opened here rather than in the constructor, so store is built around a
    // Database that is not yet open. No test body runs before this point.
    void SetUp() override { db.open(folder.dbPath()); }

    // Adds a user through the store and returns the new row's id, or -1 if no row with that login
    // reads back. The same pass is given as both password and confirmation, so a mismatch can
    // never be the cause of a failure here.
    qint64 Add(const QString& login, const QString& pass = QString())
    {
        UserInput in{login, pass, pass, QStringLiteral("N"), QStringLiteral("L")};
        // A failure is recorded but the test goes on, and the lookup below then yields -1. Callers
        // that need the row assert that the id is greater than 0.
        EXPECT_EQ(store.AddUser(in).result, GateResult::Done) << login.toStdString();
        // Uses in.login as typed. The lookup compares decoded text, so a login stored as character
        // references is still found.
        return IdOf(QStringLiteral("users"), QStringLiteral("login"), in.login);
    }
    // Adds a rule and returns its id, or -1 if no row's description reads as the text.
    qint64 AddRule(const QString& descr, const QString& ident)
    {
        // AddRule takes the description by non-const reference, so a copy is handed over. The
        // lookup then uses that copy as it stands after the call, following any change AddRule
        // made to it.
        QString d = descr;
        EXPECT_EQ(store.AddRule(d, ident).result, GateResult::Done) << descr.toStdString();
        return IdOf(QStringLiteral("users_point"), QStringLiteral("descr"), d);
    }
    // The row whose column reads as text (as the program reads it).
    qint64 IdOf(const QString& table, const QString& column, const QString& text) const
    {
        // Table and column names are spliced into the statement, so only the fixed names the tests
        // pass belong here. Every row is scanned and decoded with ReadStoredText. The first row
        // whose text matches wins.
        for (const QStringList& row : check.rows(QStringLiteral("select id, %1 from %2").arg(column, table)))
            if (ReadStoredText(row.at(1)) == text)
                return row.at(0).toLongLong();
        // -1 is never a row id, so it marks "not found" in the assertions.
        return -1;
    }
    // Rows come ordered by id, so a before and an after snapshot taken around an edit can be
    // compared index by index.
    std::vector<QStringList> Users() const
    {
        return check.rows(QStringLiteral("select id, login, pass, name, lname, disk_ident, user_ident from users order by id"));
    }
    std::vector<QStringList> Rules() const
    {
        return check.rows(QStringLiteral("select id, descr, ident from users_point order by id"));
    }
    // Ordered by rowid, which is the order of insertion. Only emptiness is checked by the tests.
    std::vector<QStringList> RightsRows() const
    {
        return check.rows(QStringLiteral("select id_users, id_users_point, bit_read, bit_write from users_rule order by rowid"));
    }
    // Writes a rights row directly, bypassing the store, to set up states the store must then read
    // or change. Values are bound, so r and w land exactly as given, including empty and upper
    // case.
    void SetRight(qint64 user, qint64 rule, const QString& r, const QString& w)
    {
        Query(db).exec(QStringLiteral("insert into users_rule (id_users, id_users_point, bit_read, bit_write) values (?, ?, ?, ?)"),
                       {user, rule, r, w});
    }

    // Declared before check, so the folder and its database path exist when the second connection
    // is made. Members are built in declaration order.
    TempProgramFolder folder{QStringLiteral(KT_PROGRAM_DEMO_DB)};
    Database db;
    // Holds the db member above, which must outlive it. Declaration order guarantees this.
    UsersStore store{db};
    // Sees only what the store's connection has written to the file. A rolled-back change
    // therefore shows up here as no change.
    SecondConnection check{folder.dbPath()};
};

// CollapseBlanks trims control characters at both ends and shortens inner runs of spaces to one.
// Inner tabs are kept.
TEST(CollapseBlanks, ShortensInnerRunsAndTrimsControlCharacters)
{
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("  ab   cd  "), QStringLiteral("ab cd")},
        {QStringLiteral("    "), QString()},
        {QStringLiteral("a\tb"), QStringLiteral("a\tb")},
        {QStringLiteral("\t\r\n x  y\x01"), QStringLiteral("x y")},
        {QStringLiteral("Иван    Петров"), QStringLiteral("Иван Петров")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CollapseBlanks(c.in), c.out) << c.in.toStdString();
}

// Each hostile login gets its own user and right, is edited, and is then deleted. The row of plain
// and the demo's first user must come through every round unchanged.
TEST_F(Store, HostileLoginsTouchOnlyTheirOwnRow)
{
    // The id of the demo rule whose ident is adv_add. Every user in this test gets a right on it,
    // so that deletion can be checked against a bystander's right.
    const qint64 rule = IdOf(QStringLiteral("users_point"), QStringLiteral("ident"), QStringLiteral("adv_add"));
    const qint64 plain = Add(QStringLiteral("plain"), QStringLiteral("p1"));
    SetRight(plain, rule, QStringLiteral("y"), QStringLiteral("y"));
    for (const QString& login : kHostile) {
        SCOPED_TRACE(login.toStdString());
        const qint64 id = Add(login, QStringLiteral("secret"));
        ASSERT_GT(id, 0);
        SetRight(id, rule, QStringLiteral("y"), QStringLiteral("y"));
        std::vector<QStringList> before = Users();

        // Both password fields are empty, the name is set to the login itself, and lname is set to
        // "changed".
        UserInput edit{login, QString(), QString(), login, QStringLiteral("changed")};
        ASSERT_EQ(store.EditUser(id, edit).result, GateResult::Done);
        std::vector<QStringList> after = Users();
        ASSERT_EQ(after.size(), before.size());
        // Rows are matched by position because the edit must neither add nor remove users. Every
        // row but the edited one must equal its snapshot exactly.
        for (size_t i = 0; i < after.size(); ++i) {
            if (after[i].at(0).toLongLong() == id) {
                EXPECT_EQ(ReadStoredText(after[i].at(1)), login);
                EXPECT_EQ(after[i].at(2), before[i].at(2));   // empty edits keep the password
                EXPECT_EQ(ReadStoredText(after[i].at(3)), login);
                // lname is compared raw: plain letters are stored as typed.
                EXPECT_EQ(after[i].at(4), QStringLiteral("changed"));
            } else {
                EXPECT_EQ(after[i], before[i]);
            }
        }

        // The second and third arguments are both 1, which is not id for any hostile user. The
        // first-and-current test shows that a target equal to either one is refused.
        ASSERT_EQ(store.DeleteUser(id, 1, 1).result, GateResult::Done);
        EXPECT_EQ(Users().size(), before.size() - 1);
        EXPECT_EQ(IdOf(QStringLiteral("users"), QStringLiteral("login"), login), -1);
        // Deleting the user also removes its rights rows, while plain keeps its single right.
        EXPECT_EQ(check.count(QStringLiteral("select 1 from users_rule where id_users = %1").arg(id)), 0);
        EXPECT_EQ(check.count(QStringLiteral("select 1 from users_rule where id_users = %1").arg(plain)), 1);
    }
    // After the loop, only the demo's first user and plain remain. The failing-insert test shows
    // that the demo file holds one user.
    EXPECT_EQ(check.count(QStringLiteral("select 1 from users")), 2);
}

// The same checks are made for rules, with the text used as both description and ident.
TEST_F(Store, HostileRulesTouchOnlyTheirOwnRow)
{
    for (const QString& text : kHostile) {
        SCOPED_TRACE(text.toStdString());
        const qint64 id = AddRule(text, text);
        ASSERT_GT(id, 0);
        const std::vector<QStringList> before = Rules();
        // EditRule may change descr through its reference. The expected row below therefore uses
        // descr as it stands after the call.
        QString descr = text + QStringLiteral(" 2");
        ASSERT_EQ(store.EditRule(id, descr, QStringLiteral("id_") + text).result, GateResult::Done);
        const std::vector<QStringList> after = Rules();
        for (size_t i = 0; i < after.size(); ++i) {
            if (after[i].at(0).toLongLong() == id)
                EXPECT_EQ((QStringList{after[i].at(0), ReadStoredText(after[i].at(1)), ReadStoredText(after[i].at(2))}),
                          (QStringList{QString::number(id), descr, QStringLiteral("id_") + text}));
            else
                EXPECT_EQ(after[i], before[i]);
        }
        ASSERT_EQ(store.DeleteRule(id).result, GateResult::Done);
        EXPECT_EQ(Rules().size(), before.size() - 1);
    }
    // Every rule added in the loop was deleted, so the count falls back to the demo file's own
    // rules. The rule-in-use test shows 9 there.
    EXPECT_EQ(check.count(QStringLiteral("select 1 from users_point")), 9);
}

// A text stored as character references (the older files' spelling) reads
// decoded, as the program's login and lists read it; a typed text that reads
// like one is stored so that it reads back as typed; a text an edit leaves
// as it read is written back as it was stored; and two logins or rules that
// read the same are the same.
TEST_F(Store, TextsAreGivenAsTheyReadAndKeptAsTyped)
{
    const QString bob = QStringLiteral("&#1041;&#1086;&#1073;");   // "Боб"
    // Inserted directly so that login and name are stored in the character-reference spelling the
    // store itself would not write.
    Query(db).exec(QStringLiteral("insert into users (id, login, name, lname) values (40, ?, ?, 'L')"),
                   {bob, QStringLiteral("&#1048;")});
    Query(db).exec(QStringLiteral("insert into users_point (descr, ident) values (?, 'x_old')"), {bob});
    EXPECT_EQ(store.LoginOf(40), QStringLiteral("Боб"));
    EXPECT_EQ(store.User(40)->name, QStringLiteral("И"));
    QStringList rules;
    for (const ListedRow& r : store.Rules())
        rules << r.text;
    EXPECT_TRUE(rules.contains(QStringLiteral("Боб")));
    // The list is compared in its decoded form, so sorting happens on the text as read, not as
    // stored.
    EXPECT_TRUE(std::is_sorted(rules.begin(), rules.end()));

    UserInput same{QStringLiteral("Боб"), QString(), QString(), QString(), QString()};
    // The typed "Боб" reads the same as the stored references, so it counts as the same login.
    // Adding it as a rule description gives the same refusal.
    EXPECT_EQ(store.AddUser(same).result, GateResult::NameTaken);
    QString sameRule = QStringLiteral("Боб");
    EXPECT_EQ(store.AddRule(sameRule, QStringLiteral("y")).result, GateResult::NameTaken);

    UserInput edit{QStringLiteral("Боб"), QString(), QString(), QStringLiteral("И"), QStringLiteral("new")};
    // The login and name are given exactly as they read, so they are written back in the old
    // spelling. Only lname, which changed, is written as "new".
    ASSERT_EQ(store.EditUser(40, edit).result, GateResult::Done);
    EXPECT_EQ(check.rows(QStringLiteral("select login, name, lname from users where id = 40")),
              (std::vector<QStringList>{{bob, QStringLiteral("&#1048;"), QStringLiteral("new")}}));

    // A typed text that looks like a character reference must not be decoded. The stored form
    // reads back through both LoginOf and ReadStoredText as the literal "&#1041;".
    const qint64 typed = Add(QStringLiteral("&#1041;"));
    ASSERT_GT(typed, 0);
    EXPECT_EQ(store.LoginOf(typed), QStringLiteral("&#1041;"));
    EXPECT_EQ(ReadStoredText(check.scalar(QStringLiteral("select login from users where id = %1").arg(typed))),
              QStringLiteral("&#1041;"));
}

TEST_F(Store, UserChecksRefuseEmptyTakenAndUnconfirmed)
{
    // Anna exists before the cases run. Cases are evaluated in order, and the last case adds a
    // user.
    Add(QStringLiteral("Anna"));
    const struct {
        QString login, pass, pass2;
        GateResult result;
    } cases[] = {
        {QStringLiteral("   "), QString(), QString(), GateResult::NoName},
        {QStringLiteral(" Anna "), QString(), QString(), GateResult::NameTaken},
        {QStringLiteral("anna"), QStringLiteral("a"), QStringLiteral("b"), GateResult::PasswordMismatch},
        {QStringLiteral("anna"), QStringLiteral("a"), QStringLiteral("A"), GateResult::PasswordMismatch},
        {QStringLiteral("  an   na "), QStringLiteral("x"), QStringLiteral("x"), GateResult::Done},
    };
    for (const auto& c : cases) {
        UserInput in{c.login, c.pass, c.pass2, QString(), QString()};
        EXPECT_EQ(store.AddUser(in).result, c.result) << c.login.toStdString();
    }
    // Letter case makes another login; blanks are collapsed.
    EXPECT_GT(IdOf(QStringLiteral("users"), QStringLiteral("login"), QStringLiteral("an na")), 0);
    // An edit is refused when the new login belongs to another row.
    UserInput taken{QStringLiteral("Anna"), QString(), QString(), QString(), QString()};
    EXPECT_EQ(store.EditUser(IdOf(QStringLiteral("users"), QStringLiteral("login"), QStringLiteral("an na")), taken).result,
              GateResult::NameTaken);
}

TEST_F(Store, PasswordsAreStoredHashedAndAnEditCanReplaceOrKeepThem)
{
    // The password is stored hashed: the stored value is recognised as a hash, never contains the
    // plain text, and still verifies against it.
    const qint64 id = Add(QStringLiteral("seller"), QStringLiteral("s3cret"));
    const QString stored = check.scalar(QStringLiteral("select pass from users where id = %1").arg(id));
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(VerifyPassword(QStringLiteral("s3cret"), stored));

    UserInput keep{QStringLiteral("seller"), QString(), QString(), QStringLiteral("I"), QStringLiteral("P")};
    // With both password fields empty, the stored hash is kept byte for byte, not re-hashed.
    ASSERT_EQ(store.EditUser(id, keep).result, GateResult::Done);
    EXPECT_EQ(check.scalar(QStringLiteral("select pass from users where id = %1").arg(id)), stored);

    UserInput change{QStringLiteral("seller"), QStringLiteral("n3w"), QStringLiteral("n3w"), QString(), QString()};
    // A new matching pair replaces the hash. Afterwards only the new password verifies.
    ASSERT_EQ(store.EditUser(id, change).result, GateResult::Done);
    const QString changed = check.scalar(QStringLiteral("select pass from users where id = %1").arg(id));
    EXPECT_TRUE(VerifyPassword(QStringLiteral("n3w"), changed));
    EXPECT_FALSE(VerifyPassword(QStringLiteral("s3cret"), changed));
}

TEST_F(Store, ANewUserTakesTheFirstUsersIdentity)
{
    // A second user with identities of its own. The new user must not copy these.
    Query(db).exec(QStringLiteral("insert into users (id, login, disk_ident, user_ident) values (50, 'other', 'FFFF0000', '9a9_EN')"));
    // A later user listed first by login must not lend his identity.
    const qint64 id = Add(QStringLiteral("0-first-by-login"));
    // The cross join returns one row only when both the new user and user 1 exist. Columns 0–1
    // belong to the new user and columns 2–3 to user 1.
    const std::vector<QStringList> rows = check.rows(
        QStringLiteral("select u.disk_ident, u.user_ident, f.disk_ident, f.user_ident from users u, users f "
                       "where u.id = %1 and f.id = 1").arg(id));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mid(0, 2), rows[0].mid(2, 2));
    // Also pins user 1's disk_ident in the demo file, so the copied pair is known to come from
    // that row.
    EXPECT_EQ(rows[0].at(0), QStringLiteral("DE300000"));
}

TEST_F(Store, TheFirstUserAndTheCurrentOneCannotBeDeleted)
{
    const qint64 a = Add(QStringLiteral("a"));
    const qint64 b = Add(QStringLiteral("b"));
    // The target is refused when it is user 1 or equal to the third argument, the user passed as
    // current.
    EXPECT_EQ(store.DeleteUser(1, 1, a).result, GateResult::NotDeletable);
    EXPECT_EQ(store.DeleteUser(a, 1, a).result, GateResult::NotDeletable);
    EXPECT_EQ(store.DeleteUser(b, 1, a).result, GateResult::Done);
    // User 1 and a remain.
    EXPECT_EQ(check.count(QStringLiteral("select 1 from users")), 2);
}

TEST_F(Store, AFailingInsertIsReportedWithItsStatementButNoValue)
{
    // The trigger aborts every insert into users, so AddUser's statement must fail.
    Query(db).exec(QStringLiteral("create trigger no_users before insert on users begin select raise(abort, 'refused'); end"));
    UserInput in{QStringLiteral("seller"), QStringLiteral("s3cret"), QStringLiteral("s3cret"), QStringLiteral("Ivan"), QString()};
    const GateOutcome outcome = store.AddUser(in);
    ASSERT_EQ(outcome.result, GateResult::Failed);
    // SqlErrorText turns the failed statement into the message shown to the user. The message must
    // contain placeholders but none of the bound login, password or name.
    const QString text = SqlErrorText(outcome.failedSql);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Ошибка в SQL запросе:\"INSERT INTO users")));
    EXPECT_TRUE(text.contains(QLatin1Char('?')));
    for (const QString& value : {QStringLiteral("seller"), QStringLiteral("s3cret"), QStringLiteral("Ivan")})
        EXPECT_FALSE(text.contains(value));
    // Only the demo file's own user remains, so nothing was written.
    EXPECT_EQ(check.count(QStringLiteral("select 1 from users")), 1);
}

TEST_F(Store, ARuleInUseCannotBeDeletedUntilItsRightsAreCleared)
{
    const qint64 rule = AddRule(QStringLiteral("Print"), QStringLiteral("print"));
    const qint64 user = Add(QStringLiteral("u"));
    // A rights row with both boxes off still counts as a use. The row's existence, not its boxes,
    // blocks the delete.
    SetRight(user, rule, QStringLiteral("n"), QStringLiteral("n"));
    EXPECT_EQ(store.DeleteRule(rule).result, GateResult::RuleInUse);
    // The 9 demo rules plus Print.
    EXPECT_EQ(Rules().size(), 10u);
    std::vector<RightRow> rows = store.Rights(rule);
    for (RightRow& row : rows)
        row.read = row.write = false;
    // Clearing both boxes removes each row, as the case-by-case test shows, which frees the rule
    // for deletion.
    ASSERT_EQ(store.ApplyRights(rule, rows).result, GateResult::Done);
    EXPECT_EQ(store.DeleteRule(rule).result, GateResult::Done);
    EXPECT_EQ(Rules().size(), 9u);
}

TEST_F(Store, RuleChecksRefuseEmptyAndTakenDescriptions)
{
    const qint64 id = AddRule(QStringLiteral("Print"), QStringLiteral("print"));
    QString empty = QStringLiteral("  ");
    // A description of only blanks trims to nothing.
    EXPECT_EQ(store.AddRule(empty, QString()).result, GateResult::NoName);
    QString taken = QStringLiteral("View ads");
    // "View ads" is a description already in the demo file.
    EXPECT_EQ(store.AddRule(taken, QString()).result, GateResult::NameTaken);
    EXPECT_EQ(store.EditRule(id, taken, QString()).result, GateResult::NameTaken);
    QString own = QStringLiteral(" Print ");
    // " Print " trims to the rule's own description, which does not count as taken by another
    // rule.
    EXPECT_EQ(store.EditRule(id, own, QStringLiteral("print2")).result, GateResult::Done);
    // The list is ordered by description.
    QStringList descrs;
    for (const ListedRow& row : store.Rules())
        descrs << row.text;
    QStringList sorted = descrs;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(descrs, sorted);
}

// Only the exact lowercase "y" ticks a box. "Y", "n" and the empty text all read as unticked.
TEST_F(Store, BoxesAreCheckedOnlyForY)
{
    const qint64 rule = AddRule(QStringLiteral("Print"), QStringLiteral("print"));
    const struct {
        QString r, w;
        bool read, write;
    } cases[] = {
        {QStringLiteral("y"), QString(), true, false},
        {QStringLiteral("n"), QStringLiteral("n"), false, false},
        {QStringLiteral("Y"), QStringLiteral("y"), false, true},
        {QString(), QString(), false, false},
    };
    for (const auto& c : cases) {
        // The login is built from the case's texts, so each case gets a distinct user, for example
        // "uY_y".
        const qint64 user = Add(QStringLiteral("u") + c.r + QLatin1Char('_') + c.w);
        SetRight(user, rule, c.r, c.w);
        bool found = false;
        // Rights may list other users too. Only the row for this user is checked, and found proves
        // that the row is listed.
        for (const RightRow& row : store.Rights(rule)) {
            if (row.userId != user)
                continue;
            found = true;
            EXPECT_EQ(row.read, c.read) << c.r.toStdString();
            EXPECT_EQ(row.write, c.write) << c.w.toStdString();
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(Store, ApplyRightsWritesTheBoxesCaseByCase)
{
    const qint64 rule = AddRule(QStringLiteral("Print"), QStringLiteral("print"));
    const qint64 other = AddRule(QStringLiteral("Other"), QStringLiteral("other"));
    const struct {
        bool hasRow, read, write;
        // For example, hasRow true with both boxes false must leave no row at all, so the expected
        // text is "".
        const char* expected;   // the user's row for the rule afterwards, "" = none
    } cases[] = {
        {false, true, true, "y,y"},  {false, true, false, "y,n"}, {false, false, true, "n,y"},
        {false, false, false, ""},   {true, true, true, "y,y"},   {true, true, false, "y,n"},
        {true, false, true, "n,y"},  {true, false, false, ""},
    };
    std::vector<RightRow> rows;
    std::vector<QString> expected;
    int n = 0;
    for (const auto& c : cases) {
        const qint64 user = Add(QStringLiteral("case") + QString::number(n++));
        if (c.hasRow)
            SetRight(user, rule, QStringLiteral("n"), QStringLiteral("n"));
        // A right on a second rule for every user. ApplyRights for rule must leave it in place.
        SetRight(user, other, QStringLiteral("y"), QStringLiteral("y"));   // never touched
        // The QString member is left empty: ApplyRights is given only user id and boxes here.
        rows.push_back({user, QString(), c.read, c.write});
        expected.push_back(QString::fromLatin1(c.expected));
    }
    ASSERT_EQ(store.ApplyRights(rule, rows).result, GateResult::Done);
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::vector<QStringList> got = check.rows(
            QStringLiteral("select bit_read || ',' || bit_write from users_rule where id_users = %1 and id_users_point = %2")
                .arg(rows[i].userId)
                .arg(rule));
        EXPECT_EQ(got.empty() ? QString() : got[0].at(0), expected[i]) << "case " << i;
        // Updating an existing row must not add a second one for the same user and rule.
        EXPECT_LE(got.size(), 1u);
        EXPECT_EQ(check.count(QStringLiteral("select 1 from users_rule where id_users = %1 and id_users_point = %2")
                                  .arg(rows[i].userId)
                                  .arg(other)),
                  1);
    }
}

TEST_F(Store, AFailingRightsSaveWritesNothing)
{
    const qint64 rule = AddRule(QStringLiteral("Print"), QStringLiteral("print"));
    const qint64 a = Add(QStringLiteral("a"));
    const qint64 b = Add(QStringLiteral("b"));
    // Rejects only b's insert. a comes first in the list, so its write is attempted before the
    // failure.
    Query(db).exec(QStringLiteral("create trigger no_b before insert on users_rule when new.id_users = %1 "
                                  "begin select raise(abort, 'refused'); end").arg(b));
    const GateOutcome outcome = store.ApplyRights(rule, {{a, QString(), true, true}, {b, QString(), true, true}});
    EXPECT_EQ(outcome.result, GateResult::Failed);
    // failedSql holds the raw statement, here the insert that the trigger stopped.
    EXPECT_TRUE(outcome.failedSql.startsWith(QStringLiteral("INSERT INTO users_rule")));
    // a's row is gone as well, so the save is applied as a whole or not at all. The demo file has
    // no rights rows, so the table is expected to be empty.
    EXPECT_TRUE(RightsRows().empty());
}

} // namespace
