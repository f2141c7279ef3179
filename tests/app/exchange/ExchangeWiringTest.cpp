// The real start-up sets the site exchange into the main window: "View
// messages" shows the messages window made at start-up, whose links go to
// the program's web-address opener, and "Update directories" (for the user
// who holds every right) the directories update window.

#include "app/ProgramMain.h"
#include "core/widgets/ModalRunner.h"
#include "exchange/handbook/FrmHandBook.h"
#include "exchange/messages/FrmNews.h"
#include "exchange/messages/Messeger.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace kt::test {
namespace {

TEST(ExchangeWiring, TheStartUpSetsTheExchangeWindowsBehindTheirCommands)
{
    TempProgramFolder folder(QStringLiteral(KT_DEMO_DB));
    QTemporaryDir runtime;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const MainWindowHooks savedHooks = MainHooks();
    const MessageLinkOpener savedOpener = GetMessageLinkOpener();
    SetMessageLinkOpener({});
    MessageRecorder messages(mrNo);
    QStringList shown;
    const ModalRunner previousModal = SetModalRunner([&](QDialog& d) {
        shown << d.objectName();
        return int(mrCancel);
    });

    bool done = false;
    bool wired = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done || !FrmMain || !FrmMain->StartupDone)
            return;
        done = true;
        wired = MainHooks().showMessages && GetMessageLinkOpener() && FrmNews;
        shown.clear();
        FrmMain->itmMessages->trigger();
        FrmMain->N1->trigger();
        FrmMain->close();
    });
    poll.start(20);
    QTimer::singleShot(60000, qApp, [] { QApplication::exit(1); });
    EXPECT_EQ(RunProgramBlock(), 0);

    SetModalRunner(previousModal);
    SetMessageLinkOpener(savedOpener);
    MainHooks() = savedHooks;
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qApp->setStyleSheet(QString());

    EXPECT_TRUE(done);
    EXPECT_TRUE(wired);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("FrmNews"), QStringLiteral("FrmHandBook")}));
    // Both are freed with the program's windows.
    EXPECT_EQ(FrmNews, nullptr);
    EXPECT_EQ(FrmHandBook, nullptr);
}

} // namespace
} // namespace kt::test
