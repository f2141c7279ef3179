#pragma once
// The login at start, the first user of an empty database, the disk
// identity kept in def "id_disk", and the logged-in user with the program ID
// built from it.
//
// The logged-in user's values are set once by Login and read by everything
// that stamps or sends the user's identity. The password is never kept:
// only the check at login sees it.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace kt {

class TDtModMain;

// The logged-in user (empty until Login succeeds).
extern QString LoggedDiskIdent;   // users.disk_ident
extern QString LoggedUserIdent;   // users.user_ident
extern QString LoggedLogin;       // users.login
extern QString LoggedName;        // users.name
extern QString LoggedLName;       // users.lname
extern QString LoggedUserId;      // users.id as text
// The plug-in host's copy of LoggedUserId (the information block's CurrentUserId).
extern QString SharedUserId;

// Forgets the logged-in user (tests, and a first activation that starts over).
void ClearLoggedUser();

// The program ID: LoggedDiskIdent followed by LoggedUserIdent. Every ad of
// the user carries it, and the site knows the user by it.
QString GetProgramId();

// What the user chose in the login dialog: the entry of the list (its index
// in the list given, and its text) and the password typed.
struct LoginChoice {
    int index = -1;
    QString login;
    QString password;
};
// Shows the logins (in this order, the first selected) and returns the
// choice, or nothing when the user cancelled.
using LoginChooser = std::function<std::optional<LoginChoice>(const QStringList& logins)>;

// Logs a user in; true when one is logged in. An empty users table gets a
// first user "1" without password, who is logged in silently, as is the
// only user of a table when that user has no password; when another
// program's lock keeps that first user from being written, the user is
// told so (the program will be closed) and false is returned. Otherwise the
// chooser asks: a cancel gives false; a wrong password (or a choice that
// names no user) shows "Не правильный пароль. Попробуйте еще раз." and gives
// false. A password still stored in clear is rewritten hashed once it has
// been typed right. A table that cannot be read throws DbError.
bool Login(TDtModMain& dm, const LoginChooser& chooser);

// Inserts a user with this login and password (hashed), the disk identity
// of def "id_disk" and the user identifier of the user with the lowest id,
// or a new one (NewUserIdent) when there is no user. Throws DbError when
// the row cannot be written (with SQLite's code).
void CreateFirstUser(TDtModMain& dm, const QString& login, const QString& pass);

// A new installation's user identifier: 0..99998, "a", 0..998, "_" and the
// string table's language code ("51234a77_EN").
QString NewUserIdent();

// Fills def "id_disk" with this machine's disk identity when it is empty
// (an identity once stored is never changed; the row is never created).
// Throws DbError when def cannot be read.
void EnsureDiskId(TDtModMain& dm);

} // namespace kt
