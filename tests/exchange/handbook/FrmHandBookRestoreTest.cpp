// The directories update window restored from the taskbar keeps the run it
// showed: after a complete run its button still reads "Exit" and ends the
// program; a new opening starts afresh.

#include "exchange/handbook/FrmHandBook.h"

#include "core/db/DataModule.h"
#include "core/settings/Settings.h"
#include "tests/support/fakesite/DispatcherService.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kt {
namespace {

TEST(HandbookWindowRestore, ARestoreAfterACompleteRunKeepsExit)
{
    test::TempProgramFolder folder(QStringLiteral(KT_STARTER_DB));
    fakesite::FakeSite site;
    fakesite::InstallAllServices(site);
    ASSERT_GT(site.start(), 0);
    Settings::Program().WritePlain(sk::DispatherPath,
                                   QString::fromStdString("http://" + site.hostPort() + fakesite::kDispatcherPath));
    TDtModMain::Instance().DB1.open(folder.dbPath());
    test::MessageRecorder messages;
    int programEnds = 0;
    {
        TFrmHandBook window;
        window.OnProgramEnd = [&] { ++programEnds; };
        window.show();
        window.bsSkinButton1->click();
        ASSERT_EQ(window.bsSkinButton2->text(), QStringLiteral("Exit"));

        test::IconifyAndRestore(window);
        EXPECT_EQ(window.UpdProc->text(), QStringLiteral("Updating directories completed"));
        EXPECT_EQ(window.bsSkinButton2->text(), QStringLiteral("Exit"));
        EXPECT_TRUE(window.UpdateFinished());
        window.bsSkinButton2->click();
        EXPECT_EQ(programEnds, 1);

        window.show();
        EXPECT_EQ(window.UpdProc->text(), QStringLiteral("not started"));
        EXPECT_EQ(window.bsSkinButton2->text(), QStringLiteral("Close"));
        EXPECT_FALSE(window.UpdateFinished());
    }
    TDtModMain::Instance().DB1.close();
}

} // namespace
} // namespace kt
