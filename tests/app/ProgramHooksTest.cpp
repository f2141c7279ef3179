// The hooks the running program must install, checked on the real start-up
// (the program block in this process, on the demo database): the editors'
// photo viewer, the plug-ins' "refresh the lists" that reloads them, and
// what "Move data" writes before it changes anything (the site's numbers
// an upload kept beside the database).

#include "core/db/DataModule.h"
#include "core/login/Login.h"
#include "core/photos/PhotoList.h"
#include "core/plugins/PluginHost.h"
#include "mainwin/FormMain.h"
#include "mainwin/lists/ListEngine.h"
#include "store/DataMaintenance.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace kt::test {

TEST(ProgramHooks, TheStartInstallsThePhotoViewerAndTheListRefresh)
{
    TempProgramFolder folder(QStringLiteral(KT_DEMO_DB));
    MessageRecorder messages(mrNo);
    // Nothing installed before the start.
    SetSinglePhotoViewer({});
    PlugHooks().reloadLists = {};
    SetBeforeMove({});

    bool viewerInstalled = false;
    bool beforeMoveInstalled = false;
    int listedBefore = -1;
    int listedAfter = -1;
    ProgramRun run;   // every dialog answers "No"
    run.waitForLists = true;   // the count before is the whole list's
    run.onReady = [&] {
        const SinglePhotoViewer installed = SetSinglePhotoViewer({});
        viewerInstalled = static_cast<bool>(installed);
        SetSinglePhotoViewer(installed);
        const BeforeMove beforeMove = SetBeforeMove({});
        beforeMoveInstalled = static_cast<bool>(beforeMove);
        SetBeforeMove(beforeMove);
        listedBefore = FrmMain->States[Spec].rows.count();
        // An ad written behind the program's back, as a plug-in would.
        TDtModMain::Instance().DB1.exec(QStringLiteral("insert into specbase (note, id_user, local_param, local_value, "
                                                       "saled) values ('from a plug-in', ?, 'add', '0', '0')"),
                                        {GetProgramId()});
        if (PlugHooks().reloadLists)
            PlugHooks().reloadLists();
        FrmMain->Lists->WaitForLists();   // the lists not on screen load in the background
        listedAfter = FrmMain->States[Spec].rows.count();
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 0);

    EXPECT_TRUE(result.ready);
    EXPECT_TRUE(viewerInstalled);
    EXPECT_TRUE(beforeMoveInstalled);
    EXPECT_TRUE(static_cast<bool>(PlugHooks().reloadLists));
    EXPECT_GE(listedBefore, 0);
    EXPECT_EQ(listedAfter, listedBefore + 1) << messages.texts().join('\n').toStdString();
}

} // namespace kt::test
