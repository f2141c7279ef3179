// The real start-up sets the site exchange into the main window: "View
// messages" shows the messages window made at start-up, whose links go to
// the program's web-address opener, and "Update directories" (for the user
// who holds every right) the directories update window.

#include "exchange/handbook/FrmHandBook.h"
#include "exchange/messages/FrmNews.h"
#include "exchange/messages/Messeger.h"
#include "core/db/DataModule.h"
#include "mainwin/commands/LinkOpener.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QLabel>
#include <QTest>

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

// A message's source link that no web browser opens: the user is told the
// address, in the same words as for an ad's page.
TEST(ExchangeWiring, AMessageLinkWithoutABrowserIsTold)
{
    TempProgramFolder folder(QStringLiteral(KT_DEMO_DB));
    const MessageLinkOpener savedOpener = GetMessageLinkOpener();
    SetMessageLinkOpener({});
    QStringList asked;
    const UrlOpener savedUrlOpener = SetUrlOpener([&](const QUrl& url) {
        asked << url.toString();
        return false;
    });
    MessageRecorder messages(mrNo);
    QStringList told;
    ProgramRun run;
    run.modal = [&](QDialog& d) {
        if (d.objectName() != QLatin1String("FrmNews"))
            return int(mrCancel);
        d.show();
        auto* panel = d.findChild<TNewPanel*>(QStringLiteral("Message0"));
        if (!panel)
            return int(mrCancel);
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(60, 8));   // the caption: the message opens
        if (auto* source = panel->findChild<QLabel*>(QStringLiteral("Source"))) {
            messages.clear();
            QTest::mouseClick(source, Qt::LeftButton);
            told = messages.texts();
        }
        d.hide();
        return int(mrCancel);
    };
    run.enabled = false;
    run.onReady = [&] {
        Database& db = TDtModMain::Instance().DB1;
        db.exec(QStringLiteral("DELETE FROM news"));
        db.exec(QStringLiteral("INSERT INTO news (n_id, n_title, n_type, n_flag, n_source, n_source_type, note_type, "
                               "note, n_datein) VALUES (1, 'Linked', 'information', 'read', 'Desk', ?, 'palin', "
                               "'body', 40122.0)"),
                {QStringLiteral("http://example.invalid/news")});
        FrmMain->itmMessages->trigger();
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    SetUrlOpener(savedUrlOpener);
    SetMessageLinkOpener(savedOpener);

    EXPECT_TRUE(result.ready);
    EXPECT_EQ(asked, QStringList{QStringLiteral("http://example.invalid/news")});
    EXPECT_EQ(told, QStringList{QStringLiteral(
                        "No web browser could be started to show the page http://example.invalid/news")});
}

} // namespace
} // namespace kt::test
