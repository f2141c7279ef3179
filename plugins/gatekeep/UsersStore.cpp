/*
 * Carries out user management on one Database. Reads build lists and records through Query. Each
 * change runs inside RunChange, which opens an immediate Transaction through Change, lets a lambda
 * run its statements, then commits, and turns any DbError into a Failed outcome naming the
 * statement that was running. The change methods check their input first (collapsed name not
 * empty, not taken, passwords equal), then hash, then write; those checks read outside the
 * transaction. Stored texts pass through ReadStoredText on the way out and through
 * StoredFormOfTyped or ToStore on the way in, so lists, records and comparisons all work on texts
 * as they read.
 */
#include "plugins/gatekeep/UsersStore.h"

#include "core/login/PasswordHash.h"
#include "core/text/StoredText.h"

#include <algorithm>

namespace kt::gatekeep {

namespace {

// min(id) yields one row even on an empty table, with its column NULL, and FirstUserId checks for
// that.
const char* const kSelectFirstUser = "select min(id) as minid from users";
const char* const kSelectUserById = "select login, name, lname from users where id = ?";
const char* const kSelectAllLogins = "select id, login from users order by id";
// Hides one id, the first user's, from the list; kSelectAllLogins above shows every row.
const char* const kSelectOtherLogins = "select id, login from users where id <> ? order by id";
// Unordered, with the excepted id bound, for Taken; a new row passes -1, so only a row with id -1
// would be skipped.
const char* const kSelectLoginsExcept = "select id, login from users where id <> ?";
// The first row by id supplies the two identity columns copied into each new user.
const char* const kSelectIdentity = "select disk_ident, user_ident from users order by id limit 1";
const char* const kInsertUser =
    "INSERT INTO users (pass, name, lname, login, disk_ident, user_ident) VALUES (?, ?, ?, ?, ?, ?)";
const char* const kUpdateUser = "update users set name = ?, lname = ?, login = ? where id = ?";
const char* const kUpdatePass = "update users set pass = ? where id = ?";
const char* const kDeleteUser = "delete from users where id = ?";
const char* const kDeleteUserRights = "delete from users_rule where id_users = ?";

const char* const kSelectRules = "select id, descr from users_point order by descr, id";
const char* const kSelectRule = "select descr, ident from users_point where id = ?";
const char* const kSelectDescrsExcept = "select id, descr from users_point where id <> ?";
const char* const kInsertRule = "INSERT INTO users_point (descr, ident) VALUES (?, ?)";
const char* const kUpdateRule = "update users_point set descr = ?, ident = ? where id = ?";
// One rights row is enough to refuse a delete, hence limit 1.
const char* const kRuleInUse = "select 1 from users_rule where id_users_point = ? limit 1";
const char* const kDeleteRule = "delete from users_point where id = ?";
const char* const kDeleteRuleRights = "delete from users_rule where id_users_point = ?";

const char* const kSelectUsersForRights = "select id, login from users order by id";
// When a user has more than one rights row for the rule, the earliest by rowid alone decides the
// boxes.
const char* const kSelectRightBits =
    "select bit_read, bit_write from users_rule where id_users = ? and id_users_point = ? order by rowid limit 1";
// Only whether a row exists matters here; ApplyRights uses it to choose between insert and update
// or delete.
const char* const kCountRights = "select count(*) from users_rule where id_users = ? and id_users_point = ?";
const char* const kInsertRight =
    "INSERT INTO users_rule (id_users, id_users_point, bit_read, bit_write) VALUES (?, ?, ?, ?)";
const char* const kUpdateRight =
    "UPDATE users_rule SET bit_read = ?, bit_write = ? WHERE id_users = ? AND id_users_point = ?";
const char* const kDeleteRight = "DELETE FROM users_rule WHERE id_users = ? AND id_users_point = ?";

// The statements are ASCII, so Latin-1 reads them unchanged; the same text becomes FailedSql on a
// failure.
QString Sql(const char* text)
{
    return QString::fromLatin1(text);
}

// The values written for the boxes; Rights checks a box only for "y", so "n" reads as clear.
QString Bit(bool set)
{
    return set ? QStringLiteral("y") : QStringLiteral("n");
}

// Runs the statements of one change in one transaction; the first failing
// statement is named in the outcome and nothing of the change stays.
class Change {
public:
    // Opening the transaction may throw; RunChange then has no Change and names BEGIN itself.
    explicit Change(Database& db) : m_db(db), m_tx(db, Transaction::Mode::Immediate) {}

    void exec(const char* sql, const SqlParams& params)
    {
        // Recorded before the statement runs, so a throw leaves this statement's text for
        // failed().
        m_current = sql;
        Query(m_db).exec(Sql(sql), params);
    }
    QString scalar(const char* sql, const SqlParams& params)
    {
        m_current = sql;
        return m_db.scalar(Sql(sql), params);
    }
    // The first row's leading columns ("" each when there is no row).
    QStringList firstRow(const char* sql, int columns)
    {
        // Opened without parameters, so it suits only statements with no placeholders.
        m_current = sql;
        Query q(m_db);
        q.open(Sql(sql));
        QStringList out;
        for (int c = 0; c < columns; ++c)
            out << (q.isEmpty() ? QString() : q.text(c));
        return out;
    }
    GateOutcome commit()
    {
        // Set before committing, so a failing commit reports COMMIT rather than the last
        // statement.
        m_current = "COMMIT";
        m_tx.commit();
        return {};
    }
    GateOutcome failed(const DbError& e) const
    {
        return {GateResult::Failed, Sql(m_current), LockFailureNote(e, m_db.path())};
    }

private:
    Database& m_db;
    Transaction m_tx;
    // Stays BEGIN until a statement runs; failed() reports whatever was recorded last.
    const char* m_current = "BEGIN";
};

template <typename Work>
GateOutcome RunChange(Database& db, Work work)
{
    // Optional so that a throw from the constructor can be told apart from a throw inside work.
    std::optional<Change> change;
    try {
        change.emplace(db);
        work(*change);
        // commit() returns a default GateOutcome: Done, with no statement.
        return change->commit();
    } catch (const DbError& e) {
        return change ? change->failed(e)
                      : GateOutcome{GateResult::Failed, QStringLiteral("BEGIN"), LockFailureNote(e, db.path())};
    }
}

// The rows' ids and texts, each text as it reads (a text stored as
// character references decoded, as the program shows it).
std::vector<ListedRow> ListOf(Database& db, const char* sql, const SqlParams& params = {})
{
    Query q(db);
    q.open(Sql(sql), params);
    std::vector<ListedRow> rows;
    for (; !q.eof(); q.next())
        rows.push_back({q.text(0).toLongLong(), ReadStoredText(q.text(1))});
    return rows;
}

// What to store for a text shown in a dialog: the stored text itself when
// the user left it as it read, else the text as typed, in the form that
// reads back as typed.
QString ToStore(const QString& shown, const QString& stored)
{
    // Example: when the stored text reads "Ann" and the dialog still shows "Ann", the stored text
    // is written back untouched; typing "Anna" writes StoredFormOfTyped("Anna").
    return shown == ReadStoredText(stored) ? stored : StoredFormOfTyped(shown);
}

} // namespace

QString CollapseBlanks(const QString& text)
{
    QString out = text;
    // Searching again from the same position catches longer runs: in "a   b" one blank goes, the
    // next search finds two blanks at the same place and removes one more, giving "a b".
    for (qsizetype at = out.indexOf(QLatin1String("  ")); at >= 0; at = out.indexOf(QLatin1String("  "), at))
        out.remove(at, 1);
    qsizetype begin = 0;
    qsizetype end = out.size();
    // Codes 32 and below include tab and newline, so a tab, a blank, "a", two blanks, "b" and a
    // newline become "a b".
    while (begin < end && out.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && out.at(end - 1).unicode() <= 32)
        --end;
    return out.mid(begin, end - begin);
}

QString SqlErrorText(const QString& sql)
{
    return QStringLiteral("Ошибка в SQL запросе:\"") + sql + QLatin1Char('"');
}

QString FailureText(const GateOutcome& outcome)
{
    return SqlErrorText(outcome.failedSql) + outcome.why;
}

std::optional<qint64> UsersStore::FirstUserId()
{
    Query q(m_db);
    q.open(Sql(kSelectFirstUser));
    // An empty table gives a NULL minimum, which means no first user.
    if (q.isEmpty() || q.isNull(QStringLiteral("minid")))
        return std::nullopt;
    return q.fieldAsText(QStringLiteral("minid")).toLongLong();
}

std::optional<qint64> UsersStore::ValidUserId(const QString& idText)
{
    // A whole number of 0 or more, written in digits only.
    if (idText.isEmpty() || !std::all_of(idText.begin(), idText.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
        return std::nullopt;
    bool ok = false;
    const qint64 id = idText.toLongLong(&ok);
    // The check below 128 above keeps out digits of other scripts that QChar::isDigit accepts;
    // toLongLong still fails on overflow, e.g. twenty nines, which is refused here.
    if (!ok)
        return std::nullopt;
    Query q(m_db);
    // A number alone is not enough: it must name an existing row, so a deleted user's id yields
    // nullopt.
    q.open(Sql(kSelectUserById), {id});
    if (q.isEmpty())
        return std::nullopt;
    return id;
}

std::vector<ListedRow> UsersStore::Users(qint64 currentId, qint64 firstId)
{
    // The first user sees every login, his own included; any other user never sees the first
    // user's.
    if (currentId == firstId)
        return ListOf(m_db, kSelectAllLogins);
    return ListOf(m_db, kSelectOtherLogins, {firstId});
}

QString UsersStore::LoginOf(qint64 id)
{
    const std::optional<UserFields> user = User(id);
    return user ? user->login : QString();
}

std::optional<UserFields> UsersStore::User(qint64 id)
{
    std::optional<UserFields> user = StoredUser(id);
    if (user)
        *user = {ReadStoredText(user->login), ReadStoredText(user->name), ReadStoredText(user->lname)};
    return user;
}

std::optional<UserFields> UsersStore::StoredUser(qint64 id)
{
    Query q(m_db);
    q.open(Sql(kSelectUserById), {id});
    if (q.isEmpty())
        return std::nullopt;
    // Raw stored texts, which EditUser and ToStore need to tell an untouched field from an edited
    // one.
    return UserFields{q.fieldAsText(QStringLiteral("login")), q.fieldAsText(QStringLiteral("name")),
                      q.fieldAsText(QStringLiteral("lname"))};
}

std::vector<ListedRow> UsersStore::Rules()
{
    // In the order of the descriptions as they read.
    std::vector<ListedRow> rules = ListOf(m_db, kSelectRules);
    // The SQL orders by stored descr, then id; stable_sort by decoded text keeps that order among
    // rows whose texts read the same. QString's < compares code units, so letter case counts.
    std::stable_sort(rules.begin(), rules.end(),
                     [](const ListedRow& a, const ListedRow& b) { return a.text < b.text; });
    return rules;
}

std::optional<RuleFields> UsersStore::Rule(qint64 id)
{
    std::optional<RuleFields> rule = StoredRule(id);
    if (rule)
        *rule = {ReadStoredText(rule->descr), ReadStoredText(rule->ident)};
    return rule;
}

std::optional<RuleFields> UsersStore::StoredRule(qint64 id)
{
    Query q(m_db);
    q.open(Sql(kSelectRule), {id});
    if (q.isEmpty())
        return std::nullopt;
    return RuleFields{q.fieldAsText(QStringLiteral("descr")), q.fieldAsText(QStringLiteral("ident"))};
}

std::vector<RightRow> UsersStore::Rights(qint64 ruleId)
{
    std::vector<RightRow> rows;
    for (const ListedRow& user : ListOf(m_db, kSelectUsersForRights)) {
        // Boxes start clear, so a user with no rights row keeps both unchecked.
        RightRow row{user.id, user.text, false, false};
        Query q(m_db);
        // One query per user, bound to that user and the rule.
        q.open(Sql(kSelectRightBits), {user.id, ruleId});
        if (!q.isEmpty()) {
            // Only exactly "y" checks a box; "Y" or any other value reads as clear.
            row.read = q.text(0) == QLatin1String("y");
            row.write = q.text(1) == QLatin1String("y");
        }
        rows.push_back(row);
    }
    return rows;
}

bool UsersStore::RuleInUse(qint64 ruleId)
{
    Query q(m_db);
    q.open(Sql(kRuleInUse), {ruleId});
    return !q.isEmpty();
}

bool UsersStore::Taken(const char* sql, const QString& text, qint64 except)
{
    // Compared here, exactly: letter case counts whatever the column's collation.
    for (const ListedRow& row : ListOf(m_db, sql, {except}))
        if (row.text == text)
            return true;
    return false;
}

GateOutcome UsersStore::AddUser(UserInput& input)
{
    // Collapsed in place, so the caller sees the login exactly as it will be stored.
    input.login = CollapseBlanks(input.login);
    if (input.login.isEmpty())
        return {GateResult::NoName, {}};
    try {
        if (Taken(kSelectLoginsExcept, input.login, -1))
            return {GateResult::NameTaken, {}};
    } catch (const DbError& e) {
        return {GateResult::Failed, Sql(kSelectLoginsExcept), LockFailureNote(e, m_db.path())};
    }
    // Checked after the login, so an empty or taken login is reported before a password mismatch.
    if (input.pass != input.pass2)
        return {GateResult::PasswordMismatch, {}};
    // Hashed before RunChange opens the transaction, so its lock is not held while hashing.
    const QString hash = HashPassword(input.pass);
    return RunChange(m_db, [&](Change& change) {
        // Every user of one installation carries the first user's identity.
        const QStringList identity = change.firstRow(kSelectIdentity, 2);
        // Name and last name are stored as typed, the login in its collapsed form.
        change.exec(kInsertUser, {hash, StoredFormOfTyped(input.name), StoredFormOfTyped(input.lname),
                                  StoredFormOfTyped(input.login), identity.at(0), identity.at(1)});
    });
}

GateOutcome UsersStore::EditUser(qint64 id, UserInput& input)
{
    input.login = CollapseBlanks(input.login);
    if (input.login.isEmpty())
        return {GateResult::NoName, {}};
    try {
        // The user's own id is excluded, so keeping one's own login is no clash.
        if (Taken(kSelectLoginsExcept, input.login, id))
            return {GateResult::NameTaken, {}};
    } catch (const DbError& e) {
        return {GateResult::Failed, Sql(kSelectLoginsExcept), LockFailureNote(e, m_db.path())};
    }
    if (input.pass != input.pass2)
        return {GateResult::PasswordMismatch, {}};
    // Two empty edits keep the password; anything typed replaces it.
    const bool newPassword = !input.pass.isEmpty();
    const QString hash = newPassword ? HashPassword(input.pass) : QString();
    return RunChange(m_db, [&](Change& change) {
        // Read inside the transaction; a missing row gives empty fields, and the update then
        // matches no row.
        const UserFields stored = StoredUser(id).value_or(UserFields{});
        change.exec(kUpdateUser, {ToStore(input.name, stored.name), ToStore(input.lname, stored.lname),
                                  ToStore(input.login, stored.login), id});
        if (newPassword)
            change.exec(kUpdatePass, {hash, id});
    });
}

GateOutcome UsersStore::DeleteUser(qint64 id, qint64 firstId, qint64 currentId)
{
    // Checked before any statement, so a refused delete writes nothing.
    if (id == firstId || id == currentId)
        return {GateResult::NotDeletable, {}};
    return RunChange(m_db, [&](Change& change) {
        change.exec(kDeleteUser, {id});
        // The rights rows go with the user, so no users_rule row keeps the deleted id.
        change.exec(kDeleteUserRights, {id});
    });
}

GateOutcome UsersStore::AddRule(QString& descr, const QString& ident)
{
    // Only the description is collapsed; ident is stored as typed.
    descr = CollapseBlanks(descr);
    if (descr.isEmpty())
        return {GateResult::NoName, {}};
    try {
        if (Taken(kSelectDescrsExcept, descr, -1))
            return {GateResult::NameTaken, {}};
    } catch (const DbError& e) {
        return {GateResult::Failed, Sql(kSelectDescrsExcept), LockFailureNote(e, m_db.path())};
    }
    return RunChange(m_db,
                     [&](Change& change) { change.exec(kInsertRule, {StoredFormOfTyped(descr), StoredFormOfTyped(ident)}); });
}

GateOutcome UsersStore::EditRule(qint64 id, QString& descr, const QString& ident)
{
    descr = CollapseBlanks(descr);
    if (descr.isEmpty())
        return {GateResult::NoName, {}};
    try {
        if (Taken(kSelectDescrsExcept, descr, id))
            return {GateResult::NameTaken, {}};
    } catch (const DbError& e) {
        return {GateResult::Failed, Sql(kSelectDescrsExcept), LockFailureNote(e, m_db.path())};
    }
    return RunChange(m_db, [&](Change& change) {
        // Read inside the transaction, as in EditUser, so ToStore compares against the row being
        // updated.
        const RuleFields stored = StoredRule(id).value_or(RuleFields{});
        change.exec(kUpdateRule, {ToStore(descr, stored.descr), ToStore(ident, stored.ident), id});
    });
}

GateOutcome UsersStore::DeleteRule(qint64 id)
{
    try {
        // The in-use check reads before the transaction opens.
        if (RuleInUse(id))
            return {GateResult::RuleInUse, {}};
    } catch (const DbError& e) {
        return {GateResult::Failed, Sql(kRuleInUse), LockFailureNote(e, m_db.path())};
    }
    return RunChange(m_db, [&](Change& change) {
        change.exec(kDeleteRule, {id});
        // Removes every rights row of the rule in the same change.
        change.exec(kDeleteRuleRights, {id});
    });
}

GateOutcome UsersStore::ApplyRights(qint64 ruleId, const std::vector<RightRow>& rows)
{
    return RunChange(m_db, [&](Change& change) {
        for (const RightRow& row : rows) {
            // Counted per user inside the transaction, so the choice below sees rows written
            // earlier in this loop.
            const bool hasRow = change.scalar(kCountRights, {row.userId, ruleId}).toLongLong() > 0;
            if (!hasRow) {
                // Example: no row and read only inserts "y", "n"; no row and both clear writes
                // nothing; an existing row with both clear is deleted below.
                if (row.read || row.write)
                    change.exec(kInsertRight, {row.userId, ruleId, Bit(row.read), Bit(row.write)});
            } else if (row.read || row.write) {
                // Updates every row of the pair, duplicates included, to the same bits.
                change.exec(kUpdateRight, {Bit(row.read), Bit(row.write), row.userId, ruleId});
            } else {
                change.exec(kDeleteRight, {row.userId, ruleId});
            }
        }
    });
}

} // namespace kt::gatekeep
