// The real start-up sets the site exchange into the main window: "View
// messages" shows the messages window made at start-up, whose links go to
// the program's web-address opener, and "Update directories" (for the user
// who holds every right) the directories update window.

#include "exchange/handbook/FrmHandBook.h"
#include "exchange/messages/FrmNews.h"
#include "exchange/messages/Messeger.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QAction>

#include <gtest/gtest.h>

namespace kt::test {
namespace {

TEST(ExchangeWiring, TheStartUpSetsTheExchangeWindowsBehindTheirCommands)
{
    TempProgramFolder folder(QStringLiteral(KT_DEMO_DB));
    const MessageLinkOpener savedOpener = GetMessageLinkOpener();
    SetMessageLinkOpener({});
    MessageRecorder messages(mrNo);
    QStringList shown;
    ProgramRun run;
    run.modal = [&](QDialog& d) {
        shown << d.objectName();
        return int(mrCancel);
    };

    bool wired = false;
    run.enabled = false;
    run.onReady = [&] {
        wired = MainHooks().showMessages && GetMessageLinkOpener() && FrmNews;
        shown.clear();
        FrmMain->itmMessages->trigger();
        FrmMain->N1->trigger();
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 0);

    SetMessageLinkOpener(savedOpener);

    EXPECT_TRUE(result.ready);
    EXPECT_TRUE(wired);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("FrmNews"), QStringLiteral("FrmHandBook")}));
    // Both are freed with the program's windows.
    EXPECT_EQ(FrmNews, nullptr);
    EXPECT_EQ(FrmHandBook, nullptr);
}

} // namespace
} // namespace kt::test
