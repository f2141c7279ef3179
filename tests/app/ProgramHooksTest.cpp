// The hooks the running program must install, checked on the real start-up
// (the program block in this process, on the demo database): the editors'
// photo viewer, and the plug-ins' "refresh the lists" that reloads them.

#include "app/ProgramMain.h"
#include "core/db/DataModule.h"
#include "core/login/Login.h"
#include "core/photos/PhotoList.h"
#include "core/widgets/ModalRunner.h"
#include "core/plugins/PluginHost.h"
#include "mainwin/FormMain.h"
#include "mainwin/lists/ListEngine.h"
#include "mainwin/MainWindowHooks.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace kt::test {

TEST(ProgramHooks, TheStartInstallsThePhotoViewerAndTheListRefresh)
{
    TempProgramFolder folder(QStringLiteral(KT_DEMO_DB));
    QTemporaryDir runtime;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const MainWindowHooks savedHooks = MainHooks();
    MessageRecorder messages(mrNo);
    const ModalRunner previousModal = SetModalRunner([](QDialog&) { return int(mrNo); });
    // Nothing installed before the start.
    SetSinglePhotoViewer({});
    PlugHooks().reloadLists = {};

    bool viewerInstalled = false;
    int listedBefore = -1;
    int listedAfter = -1;
    bool done = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done || !FrmMain || !FrmMain->StartupDone || !FrmMain->isEnabled())
            return;
        done = true;
        const SinglePhotoViewer installed = SetSinglePhotoViewer({});
        viewerInstalled = static_cast<bool>(installed);
        SetSinglePhotoViewer(installed);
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
    });
    poll.start(50);
    QTimer::singleShot(60000, qApp, [] { QApplication::exit(1); });
    EXPECT_EQ(RunProgramBlock(), 0);
    SetModalRunner(previousModal);
    MainHooks() = savedHooks;
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qApp->setStyleSheet(QString());

    EXPECT_TRUE(done);
    EXPECT_TRUE(viewerInstalled);
    EXPECT_TRUE(static_cast<bool>(PlugHooks().reloadLists));
    EXPECT_GE(listedBefore, 0);
    EXPECT_EQ(listedAfter, listedBefore + 1) << messages.texts().join('\n').toStdString();
}

} // namespace kt::test
