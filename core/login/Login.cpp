#include "core/login/Login.h"

#include "core/activation/SectionModel.h"
#include "core/db/DataModule.h"
#include "core/login/DiskIdentity.h"
#include "core/login/PasswordHash.h"
#include "core/settings/DiagnosticsLog.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"
#include "core/widgets/SkinMessageDlg.h"

#include <QRandomGenerator>

namespace kt {

QString LoggedDiskIdent;
QString LoggedUserIdent;
QString LoggedLogin;
QString LoggedName;
QString LoggedLName;
QString LoggedUserId;
QString SharedUserId;

namespace {

// A failed helper call leaves its slot closed; the caller cannot go on.
void Require(bool ok, const TDtModMain& dm)
{
    if (!ok)
        throw DbError(dm.lastError(), 0);
}

QString Field(const Query& q, const char* name)
{
    const QString n = QLatin1String(name);
    return q.hasField(n) ? DecodeCharRefs(q.fieldAsText(n)) : QString();
}

void TakeLoggedUser(const Query& q)
{
    LoggedDiskIdent = Field(q, "disk_ident");
    LoggedUserIdent = Field(q, "user_ident");
    LoggedLogin = Field(q, "login");
    LoggedName = Field(q, "name");
    LoggedLName = Field(q, "lname");
    LoggedUserId = q.fieldAsText(QStringLiteral("id"));
    SharedUserId = LoggedUserId;
}

// The first row of "SELECT * FROM users" becomes the logged-in user.
bool TakeFirstUser(TDtModMain& dm)
{
    Require(dm.OpenSql2(QStringLiteral("SELECT * FROM users ORDER BY id")), dm);
    if (dm.SQ2->isEmpty())
        throw DbError(QStringLiteral("The users table holds no user"), 0);
    TakeLoggedUser(*dm.SQ2);
    return true;
}

void WrongPassword()
{
    SkinMessageDlg(Tr("Не правильный пароль. Попробуйте еще раз."),
                   MsgDlgType::Error, mbOK);
}

} // namespace

void ClearLoggedUser()
{
    LoggedDiskIdent.clear();
    LoggedUserIdent.clear();
    LoggedLogin.clear();
    LoggedName.clear();
    LoggedLName.clear();
    LoggedUserId.clear();
    SharedUserId.clear();
}

QString GetProgramId()
{
    return LoggedDiskIdent + LoggedUserIdent;
}

namespace {

bool ChooseAndCheckUser(TDtModMain& dm, const LoginChooser& chooser);

} // namespace

bool Login(TDtModMain& dm, const LoginChooser& chooser)
{
    if (!ChooseAndCheckUser(dm, chooser))
        return false;
    // Rights and history rows take the user by a number: a user whose id is
    // not one could do nothing, so the login ends here with a word.
    bool isNumber = false;
    LoggedUserId.toLongLong(&isNumber);
    if (!isNumber) {
        const QString text = Tr("The user \"%1\" has the id \"%2\", which is not a number: the users table of the "
                                "database is damaged. The program will be closed")
                                 .arg(LoggedLogin, LoggedUserId);
        ClearLoggedUser();
        SkinMessageDlg(text, MsgDlgType::Error, mbOK);
        return false;
    }
    return true;
}

namespace {

bool ChooseAndCheckUser(TDtModMain& dm, const LoginChooser& chooser)
{
    Require(dm.OpenSql1(QStringLiteral("SELECT count(*) as cnt from users")), dm);
    int n = dm.SQ1->fieldAsText(QStringLiteral("cnt")).toInt();

    if (n == 0) {
        try {
            CreateFirstUser(dm, QStringLiteral("1"), QString());
        } catch (const DbError& e) {
            // Another program holds the file for writing (the users table
            // could be read): the file can be read, but the program cannot
            // go on without a user.
            if (!IsLockCode(e.code()))
                throw;
            SkinMessageDlg(DatabaseInUseText(dm.DB1.path())
                               + QStringLiteral(", which is writing to it: the first user cannot be written while it "
                                                "holds the file. The program will be closed"),
                           MsgDlgType::Error, mbOK);
            return false;
        }
        return TakeFirstUser(dm);
    }

    Require(dm.OpenSql1(QStringLiteral("SELECT * from users order by login, id")), dm);
    const Query& users = *dm.SQ1;
    if (!users.fieldAsText(QStringLiteral("pass")).isEmpty())
        n = 2;
    if (n == 1)
        return TakeFirstUser(dm);

    QStringList logins;
    std::vector<QString> ids;
    for (int r = 0; r < users.recordCount(); ++r) {
        logins << DecodeCharRefs(users.text(r, users.fieldIndex(QStringLiteral("login"))));
        ids.push_back(users.text(r, users.fieldIndex(QStringLiteral("id"))));
    }

    const std::optional<LoginChoice> choice = chooser(logins);
    if (!choice)
        return false;

    // The user is the row that was listed under the chosen entry, so that a
    // login stored as character references or shared by two rows still
    // finds its own row. An entry that names no row is a wrong password.
    if (choice->index < 0 || choice->index >= static_cast<int>(ids.size())) {
        WrongPassword();
        return false;
    }
    const QString id = ids[static_cast<size_t>(choice->index)];
    Require(dm.OpenSql1(QStringLiteral("SELECT * from users WHERE id = ?"), {id}), dm);
    if (dm.SQ1->isEmpty()) {
        WrongPassword();
        return false;
    }
    const QString stored = dm.SQ1->fieldAsText(QStringLiteral("pass"));
    if (!VerifyPassword(choice->password, stored)) {
        WrongPassword();
        return false;
    }
    TakeLoggedUser(*dm.SQ1);
    if (!stored.isEmpty() && !IsPasswordHash(stored)) {
        // A password kept in clear by an older version: store its hash now.
        // Should that fail, the login stands, the diagnostics log says why,
        // and the next login tries again.
        if (!dm.ExecSqlTrans(QStringLiteral("UPDATE users SET pass = ? WHERE id = ?"),
                             {HashPassword(choice->password), id})) {
            const QString why = IsLockCode(dm.lastErrorCode()) ? DatabaseInUseText(dm.DB1.path()) : dm.lastError();
            LogDiagnostics(QStringLiteral("DbError"),
                           QStringLiteral("The password of user %1 (id %2) is still stored in clear: it could not be "
                                          "stored hashed: %3. The next login tries again.")
                               .arg(LoggedLogin, id, why));
        }
    }
    return true;
}

} // namespace

QString NewUserIdent()
{
    const int first = static_cast<int>(QRandomGenerator::global()->bounded(99999));
    const int second = static_cast<int>(QRandomGenerator::global()->bounded(999));
    return QStringLiteral("%1a%2_%3").arg(first).arg(second).arg(QLatin1String(kStringTableLanguage));
}

void CreateFirstUser(TDtModMain& dm, const QString& login, const QString& pass)
{
    Require(dm.OpenSql1(QStringLiteral("SELECT * FROM def WHERE name = ?"), {QStringLiteral("id_disk")}), dm);
    const QString disk = dm.SQ1->isEmpty() ? QString() : dm.SQ1->fieldAsText(QStringLiteral("value_"));

    Require(dm.OpenSql3(QStringLiteral("SELECT user_ident FROM users ORDER BY id")), dm);
    const QString ident =
        dm.SQ3->isEmpty() ? NewUserIdent() : dm.SQ3->fieldAsText(QStringLiteral("user_ident"));

    // The write's failure keeps SQLite's code, so that a lock is told as one.
    if (!dm.ExecSqlTrans(QStringLiteral("INSERT INTO users(login,pass,disk_ident,user_ident, all_ident) "
                                        "VALUES(?, ?, ?, ?, ?)"),
                         {login, HashPassword(pass), disk, ident, disk + ident}))
        throw DbError(dm.lastError(), dm.lastErrorCode());
}

void EnsureDiskId(TDtModMain& dm)
{
    Require(dm.OpenSql1(QStringLiteral("SELECT value_ FROM def WHERE name = ?"), {QStringLiteral("id_disk")}), dm);
    if (!dm.SQ1->isEmpty() && !dm.SQ1->fieldAsText(QStringLiteral("value_")).isEmpty())
        return;
    const QString text = VolumeSerialText();
    if (text.isEmpty())
        return;
    dm.ExecSqlTrans(QStringLiteral("UPDATE def SET value_ = ? WHERE name = ?"), {text, QStringLiteral("id_disk")});
}

} // namespace kt
