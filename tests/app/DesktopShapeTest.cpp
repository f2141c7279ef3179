// The real program under openbox, icewm or no window manager: its questions
// and message boxes (the "Sold" and "Delete" confirmations, a message box,
// the offer to send the unsent ads, the upload's stop question), the
// directories update window, the upload window, the program ID window, the
// connection setup and the login's choice of user are fixed in size,
// with neither a minimise nor a maximise button: the window tells any
// window manager so (its size hints, its Motif hints), the window manager
// offers neither (its allowed actions; openbox keeps its minimise, see
// below), and a request to maximise leaves the window as it was.
#include "core/login/FrmSelectUser.h"
#include "core/widgets/SkinMessageDlg.h"
#include "exchange/uploadwin/FrmPumpCust.h"
#include "mainwin/commands/SendPrompts.h"
#include "mainwin/dialogs/FormMes.h"
#include "mainwin/FormMain.h"
#include "tests/app/DesktopScript.h"
#include "tests/app/DesktopSession.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kt::test {
namespace {

struct ShapedWindow {
    const char* name;
    const char* objectName;   // of the window, once it is up
    std::function<void()> open;
    // A window without a frame (the upload's stop question, without a
    // caption) has no border icons at all: Qt names no functions in its
    // Motif hints, and a window manager may offer to minimise it (icewm
    // from its task bar); it is fixed in size and never maximised all the same.
    bool framed = true;
};

const std::vector<ShapedWindow>& ShapedWindows()
{
    static const std::vector<ShapedWindow> windows = {
        {"the \"Sold\" confirmation", "FrmMes",
         [] {
             QTableView* list = FrmMain->SectionGrid(CurrentSection);
             list->setCurrentIndex(list->model()->index(0, 1));
             FrmMain->SeldNoticeBtn->click();
         }},
        {"a message box", "TMessageForm",
         [] { SkinMessageDlg(QStringLiteral("Ad is saved"), MsgDlgType::Information, mbOK); }},
        {"the directories update", "FrmHandBook", [] { FrmMain->N1->trigger(); }},
        {"the upload window", "Form1", [] { FrmMain->towwwBtn->click(); }},
        {"the upload's stop question", "FrmAbort", [] { FrmAbort->exec(); }, false},
        {"the offer to send the unsent ads", "frmUpdate", [] { frmUpdate->exec(); }},
        {"the program ID", "FrmProgramcode", [] { FrmMain->N8->trigger(); }},
        {"the \"Delete\" confirmation", "FrmMes",
         [] {
             QTableView* list = FrmMain->SectionGrid(CurrentSection);
             list->setCurrentIndex(list->model()->index(0, 1));
             FrmMain->DeleteNoticeBtn->click();
         }},
        {"the connection setup", "FrmParam", [] { FrmMain->N7->trigger(); }},
        // As the login shows it over the main window (at a start with more than one user).
        {"the user's choice at the login", "FrmSelectUser", [] {
             TFrmSelectUser dialog(FrmMain);
             dialog.exec();
         }},
    };
    return windows;
}

// The window's own hints and what the window manager allows it, checked.
// Openbox offers a minimise of every window of the dialog type whatever the
// window tells it (it reads a Motif hint's minimise as a wish it does not
// follow): there, only maximise is checked.
void ExpectFixedWithoutMinimiseOrMaximise(const QWidget* w, bool minimiseOffered, bool framed)
{
    const QRect place = ScreenRectOf(Id(w));
    const ClientHints hints = ClientHintsOf(Id(w));
    EXPECT_EQ(hints.minSize, place.size());
    EXPECT_EQ(hints.maxSize, place.size());
    minimiseOffered = minimiseOffered || !framed;
    if (framed) {
        EXPECT_FALSE(hints.minimizable);
        EXPECT_FALSE(hints.maximizable);
    }
    for (const QString& action : WmAllowedActions(Id(w)))
        EXPECT_TRUE(!action.startsWith(QLatin1String("MAXIMIZE"))
                    && (minimiseOffered || action != QLatin1String("MINIMIZE")))
            << "the window manager allows " << action.toStdString();
}

// Each window opened from the main window, checked, asked to maximise
// (where a window manager runs) and closed.
void TheQuestionsAndTheDirectoriesWindowAreFixed(bool minimiseOffered)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    const bool managed = WindowManagerRuns();
    const auto up = [](QWidget* w) { return w && w->isVisible() && Viewable(Id(w)); };
    QRect before;
    Script s;
    for (const ShapedWindow& window : ShapedWindows()) {
        const std::string name = window.name;
        const QString objectName = QString::fromLatin1(window.objectName);
        const auto shown = [objectName, up, managed] {
            QWidget* top = TopModal();
            return top && top->objectName() == objectName && up(top)
                   && (!managed || (WmWindowOf(Id(top)).managed && !FrameRectOf(Id(top)).isNull()));
        };
        s.Then(name + ": the main window", &NoModalRun,
               [open = window.open] { QTimer::singleShot(0, FrmMain, open); });
        s.Then(name + ": up", shown, [&before, managed, name, minimiseOffered, framed = window.framed] {
            SCOPED_TRACE(name);
            ExpectFixedWithoutMinimiseOrMaximise(TopModal(), minimiseOffered, framed);
            before = ScreenRectOf(Id(TopModal()));
            if (!managed)
                return;
            // Asked to maximise, then to keep it above the others: once it
            // is kept above, the window manager has dealt with the first
            // request too (it carries out a client's requests in order).
            // Not a move as the second: the program may still be placing
            // the window it opened (the window manager's word on its frame
            // read late on a busy machine), and a move of its own would
            // undo the test's.
            WmMaximize(Id(TopModal()));
            WmKeepAbove(Id(TopModal()));
        });
        s.Then(name + ": the requests dealt with", [managed] { return !managed || WmWindowOf(Id(TopModal())).above; },
               [&before, name] {
                   SCOPED_TRACE(name);
                   HandleWhatTheServerTold();
                   EXPECT_EQ(ScreenRectOf(Id(TopModal())).size(), before.size());
                   EXPECT_FALSE(TopModal()->isMaximized());
                   TopModal()->close();
               });
    }
    s.Then("back to the main window", &NoModalRun, &CloseTheProgram);
    EXPECT_EQ(RunAnsweringTheStart(s, up), 0);
    EXPECT_TRUE(s.Finished());
}

[[maybe_unused]] const bool g_registered = [] {
    RegisterDesktopScenario("TheQuestionsAndTheDirectoriesWindowAreFixed",
                            [] { TheQuestionsAndTheDirectoriesWindowAreFixed(false); });
    RegisterDesktopScenario("TheQuestionsAndTheDirectoriesWindowAreFixedUnderOpenbox",
                            [] { TheQuestionsAndTheDirectoriesWindowAreFixed(true); });
    return true;
}();

TEST(DesktopShape, QuestionsMessageBoxesAndTheDirectoriesWindowHaveNoMinimiseOrMaximiseAndKeepTheirSize)
{
    const struct {
        const char* name;
        DesktopManager manager;
        const char* scenario;
    } managers[] = {
        {"openbox", DesktopManager::Openbox, "TheQuestionsAndTheDirectoriesWindowAreFixedUnderOpenbox"},
        {"icewm", DesktopManager::Icewm, "TheQuestionsAndTheDirectoriesWindowAreFixed"},
        {"no window manager", DesktopManager::None, "TheQuestionsAndTheDirectoriesWindowAreFixed"},
    };
    for (const auto& m : managers) {
        SCOPED_TRACE(m.name);
        RunScenario(m.scenario, m.manager);
    }
}

} // namespace
} // namespace kt::test
