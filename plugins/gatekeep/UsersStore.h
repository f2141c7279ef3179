#pragma once
// The statements of user management on the program's connection: users,
// rules (users_point) and rights (users_rule). Every value is bound; a row
// is named by its id, so a login or a description that happens to read as
// SQL (a column name, a quote, a "%") touches its own row only. Each
// change is one transaction. Passwords are stored hashed.
//
// Texts (logins, names, rules) are given as they read and taken as the user
// typed them, by the program's one reading (core/text/StoredText.h): a text
// stored as character references reads decoded, a typed text is stored so
// that it reads back as typed, and a text an edit left as it read is written
// back as it was stored. Two texts are the same when they read the same.

#include "core/db/Database.h"

#include <QString>

#include <optional>
#include <vector>

namespace kt::gatekeep {

// The text with every run of blanks inside shortened to one blank and the
// characters of code 32 or below at both ends removed (other characters
// inside, tabs too, stay).
QString CollapseBlanks(const QString& text);

// What a change came to.
enum class GateResult {
    Done,
    NoName,             // empty login or description
    NameTaken,          // another user has the login, another rule the description
    PasswordMismatch,   // the two password edits differ
    NotDeletable,       // the first user, or the one logged in
    RuleInUse,          // some user has a rights row for the rule
    Failed              // a statement failed: FailedSql names it (placeholders, never values)
};
struct GateOutcome {
    GateResult result = GateResult::Done;
    QString failedSql;
    // Failed by another program's lock: the file named as in use by it, a
    // paragraph of its own ("" otherwise).
    QString why;
};

// A row of a list: its id and the text shown.
struct ListedRow {
    qint64 id = 0;
    QString text;
};

// What the user dialog hands over. In an edit, both passwords empty keep
// the stored one.
struct UserInput {
    QString login, pass, pass2, name, lname;
};
struct UserFields {
    QString login, name, lname;
};
struct RuleFields {
    QString descr, ident;
};
// One user's boxes in the rights window.
struct RightRow {
    qint64 userId = 0;
    QString login;
    bool read = false;
    bool write = false;
};

class UsersStore {
public:
    explicit UsersStore(Database& db) : m_db(db) {}

    // Reads throw DbError.
    // The id of the first user (the lowest), if there is one.
    std::optional<qint64> FirstUserId();
    // Whether the id (decimal text) names a users row: the logged-in user
    // whose commands are carried out.
    std::optional<qint64> ValidUserId(const QString& idText);
    // The logins the current user sees: every one for the first user, every
    // one but the first user's for any other. In id order.
    std::vector<ListedRow> Users(qint64 currentId, qint64 firstId);
    QString LoginOf(qint64 id);
    std::optional<UserFields> User(qint64 id);
    // The rules by description.
    std::vector<ListedRow> Rules();
    std::optional<RuleFields> Rule(qint64 id);
    // Every user with the boxes of the rule: a box is checked only when its
    // bit is "y", as the program's rights check reads it.
    std::vector<RightRow> Rights(qint64 ruleId);
    bool RuleInUse(qint64 ruleId);

    // Changes; the login or description is collapsed in place first.
    // A new user takes the program identity of the first user.
    GateOutcome AddUser(UserInput& input);
    GateOutcome EditUser(qint64 id, UserInput& input);
    // The user and all his rights rows; never the first user or the current one.
    GateOutcome DeleteUser(qint64 id, qint64 firstId, qint64 currentId);
    GateOutcome AddRule(QString& descr, const QString& ident);
    GateOutcome EditRule(qint64 id, QString& descr, const QString& ident);
    // Refused while any user has a rights row for the rule.
    GateOutcome DeleteRule(qint64 id);
    // Writes the boxes: per user, no row and a box set inserts one, a row
    // and a box set updates it, a row and both clear deletes it; nothing
    // is written unless every row is.
    GateOutcome ApplyRights(qint64 ruleId, const std::vector<RightRow>& rows);

private:
    // Whether a row other than `except` has a column that reads exactly text.
    bool Taken(const char* sql, const QString& text, qint64 except);
    // The row's texts as stored.
    std::optional<UserFields> StoredUser(qint64 id);
    std::optional<RuleFields> StoredRule(qint64 id);

    Database& m_db;
};

// "Ошибка в SQL запросе:" and the statement in double quotes.
QString SqlErrorText(const QString& sql);
// What a failed change tells: SqlErrorText of its statement, then why.
QString FailureText(const GateOutcome& outcome);

} // namespace kt::gatekeep
