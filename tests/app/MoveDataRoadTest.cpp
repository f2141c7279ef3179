// "Move data" given twice in the real main window, on a copy of the demo
// database: the user's constructor ads are the demo's one (never sent) and
// one sent without confirmation, which stays listed in the constructors
// section and so keeps the button enabled. The second move copies nothing:
// the car list and the cars table stay as the first move left them.

#include "core/db/Database.h"
#include "core/login/Login.h"
#include "mainwin/FormMain.h"
#include "mainwin/lists/ListEngine.h"
#include "sections/SectionRegistry.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace kt::test {
namespace {

constexpr int kCarsGroup = 0;

TEST(MoveDataRoad, ASecondMoveCopiesNoConstructorAdAgain)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MessageRecorder messages(mrNo);
    const int carsBefore = SecondConnection(folder.dbPath()).count(QStringLiteral("select id from autobase"));

    struct Step {
        bool enabled = false;
        int listedCars = 0;
        int listedConstructors = 0;
    };
    std::vector<Step> steps;
    ProgramRun run;
    run.waitForLists = true;
    run.onReady = [&] {
        {
            // The demo's constructor ad becomes the user's, and a second
            // one, sent without confirmation, joins it.
            Database db;
            db.open(folder.dbPath());
            db.exec(QStringLiteral("update constrbase set id_user = ?"), {GetProgramId()});
            QStringList columns = SecondConnection(folder.dbPath()).columns(QStringLiteral("constrbase"));
            columns.removeAll(QStringLiteral("id"));
            const QString list = columns.join(QLatin1Char(','));
            db.exec(QStringLiteral("insert into constrbase (%1) select %1 from constrbase order by id limit 1").arg(list));
            db.exec(QStringLiteral("update constrbase set local_value = '1', id_trv = '4711', "
                                   "hash = 'D0000000000000000000000000000999' where id = ?"),
                    {db.lastInsertRowId()});
        }
        for (int move = 0; move < 2; ++move) {
            ShowSection(kCarsGroup, Auto);
            ShowSection(kCarsGroup, Constr);
            Step step;
            step.enabled = FrmMain->TransferDataBtn->isEnabled();
            messages.setAnswer(mrYes);
            FrmMain->TransferDataBtn->click();
            messages.setAnswer(mrNo);
            FrmMain->Lists->WaitForLists();
            step.listedCars = static_cast<int>(FrmMain->States[Auto].rows.count());
            step.listedConstructors = static_cast<int>(FrmMain->States[Constr].rows.count());
            steps.push_back(step);
        }
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_TRUE(result.ready);
    ASSERT_EQ(steps.size(), 2u);

    // Both moves were given (the ad sent without confirmation keeps the
    // button enabled); the first copied both ads, the second none.
    EXPECT_TRUE(steps[0].enabled);
    EXPECT_TRUE(steps[1].enabled);
    EXPECT_EQ(steps[1].listedCars, steps[0].listedCars);
    EXPECT_EQ(steps[0].listedConstructors, 1);
    EXPECT_EQ(steps[1].listedConstructors, 1);
    SecondConnection db(folder.dbPath());
    EXPECT_EQ(db.rows(QStringLiteral("select hash, id_trv, local_param, local_value from autobase where hash in "
                                     "('D0000000000000000000000000000071', 'D0000000000000000000000000000999') order by id")),
              (std::vector<QStringList>{{"D0000000000000000000000000000071", "", "add", "0"},
                                        {"D0000000000000000000000000000999", "4711", "add", "0"}}));
    EXPECT_EQ(db.count(QStringLiteral("select id from autobase")), carsBefore + 2);
    EXPECT_EQ(db.rows(QStringLiteral("select local_param, local_value from constrbase order by id")),
              (std::vector<QStringList>{{"del", "1"}, {"add", "1"}}));
    EXPECT_EQ(messages.texts().filter(QStringLiteral("successfully translated")).size(), 1)
        << messages.texts().join('\n').toStdString();
}

} // namespace
} // namespace kt::test
