// How a start that ends at the login ends: the whole program in this
// process, on a copy of the demo database whose user ("1") has a password
// and beside whom stands a clerk without the right to view ads. A cancel
// is the user's choice and ends with 0; a wrong password, or a user without
// the right to view ads, ends the start as a failure.

#include "core/db/Database.h"
#include "core/login/FrmSelectUser.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

namespace kt::test {
namespace {

TEST(ProgramLoginEnd, ACancelEndsWithZeroARefusedLoginOrRightWithAFailureCode)
{
    struct Case {
        const char* name;
        const char* login;      // "" for a cancel
        const char* password;
        int exitCode;
        const char* message;    // a part of the message that tells why, "" for no message at all
    };
    const Case cases[] = {
        {"cancel", "", "", 0, ""},
        {"wrong password", "1", "wrong", 1, "Не правильный пароль"},
        {"no right to view ads", "clerk", "", 1, "You have no rights"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
        {
            Database db;
            db.open(folder.dbPath());
            db.exec(QStringLiteral("update users set pass = 'secret'"));
            db.exec(QStringLiteral("insert into users (login, pass, disk_ident, user_ident) "
                                   "select 'clerk', '', disk_ident, user_ident from users"));
        }
        MessageRecorder messages;
        bool asked = false;
        ProgramRun run;
        run.modal = [&](QDialog& d) {
            auto* dialog = dynamic_cast<TFrmSelectUser*>(&d);
            if (!dialog)
                return int(mrNo);
            asked = true;
            if (QLatin1String(c.login).isEmpty())
                return TFrmSelectUser::CancelResult;
            const QList<QListWidgetItem*> found = dialog->Login->findItems(QLatin1String(c.login), Qt::MatchExactly);
            if (found.isEmpty())
                return TFrmSelectUser::CancelResult;
            dialog->Login->setCurrentItem(found.front());
            dialog->Pass->setText(QLatin1String(c.password));
            return TFrmSelectUser::SelectResult;
        };
        run.safetyExitMs = kPatienceMs;
        const ProgramRunResult result = RunProgram(run);
        EXPECT_TRUE(asked);
        EXPECT_EQ(result.exitCode, c.exitCode);
        if (QLatin1String(c.message).isEmpty()) {
            EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
        } else {
            EXPECT_EQ(messages.texts().filter(QString::fromUtf8(c.message)).size(), 1)
                << messages.texts().join('\n').toStdString();
        }
    }
}

} // namespace
} // namespace kt::test
