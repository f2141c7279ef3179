// The real program on a desktop without a window manager, where the server
// stacks the windows exactly as the program raises them: when the program
// brings its main window forward (a second copy started; the upload meeting
// a connection error), its modal window stays in front of it, where the
// user's clicks reach it. The stacking is read from the server: the root's
// children, bottom to top.
// And with openbox, icewm or none, what the user does through the server
// while a modal run stands: the stop's question answered in one batch with
// the window manager's close of its upload window leaves that window on
// screen until its run ends, and the main window takes the user's input
// afterwards; so does the upload window closed twice in one batch (a quick
// second close, "Stop" or Escape with the close), which asks once; the
// upload window minimised with the main window comes back at a click on the
// main window; a question minimised, or put behind the main window, comes
// back in front at a click on the main window or its close, and, minimised
// with icewm, at a second copy's hand-over and at the task bar's restore of
// the main window; a click on the main window that brings the focus back to
// it from another window of the program reaches its target, and a close
// that comes with that click asks once.
#include "app/ProgramMain.h"
#include "exchange/uploadwin/FrmPump.h"
#include "exchange/uploadwin/FrmPumpCust.h"
#include "exchange/upload/UploadWorker.h"
#include "mainwin/dialogs/FormMes.h"
#include "mainwin/FormMain.h"
#include "platform/IniFile.h"
#include "platform/UserMessage.h"
#include "plugin_api/kt_plugin.h"
#include "sections/SiteAddress.h"
#include "tests/app/DesktopScript.h"
#include "tests/app/DesktopSession.h"
#include "tests/app/ProgramCopy.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/ProgramSite.h"
#include "tests/app/ReplyGate.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QThread>
#include <QWindow>

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

namespace kt::test {
namespace {

// The server's stacking of the program's windows, bottom to top, once it
// has carried out everything the program asked of it.
std::vector<unsigned long long> Stacking()
{
    std::vector<unsigned long long> order;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return order;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree)
        return order;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        order.push_back(children[i]);
    std::free(tree);
    return order;
}

// Whether the server stacks `upper` above `lower`; what it has, told on failure.
::testing::AssertionResult Above(const QWidget* upper, const QWidget* lower)
{
    const std::vector<unsigned long long> order = Stacking();
    const auto at = [&order](const QWidget* w) {
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i] == Id(w))
                return int(i);
        return -1;
    };
    const int u = at(upper);
    const int l = at(lower);
    if (u >= 0 && l >= 0 && u > l)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << upper->objectName().toStdString() << " at " << u << ", below "
                                         << lower->objectName().toStdString() << " at " << l << " of "
                                         << order.size() << " (bottom to top)";
}

// The program on a copy of the demo database, its start answered, then the
// steps, the last of which closes the program.
void RunOnDesktop(Script& steps)
{
    EXPECT_EQ(RunAnsweringTheStart(steps, Up), 0);
    EXPECT_TRUE(steps.Finished());
}

// How many times the main window was asked to show itself (a later copy's
// request); each is carried out as it is handed to the window.
class ShowRequests : public QObject {
public:
    void watch(QWidget* window) { window->installEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == UserMessageEvent::EventType()
            && static_cast<const UserMessageEvent*>(e)->lParam() == KT_CODE_SHOW_MAIN)
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

// "Sold" on an ad, and while its confirmation stands a second copy of the
// program is started: the running copy shows its main window, and the
// confirmation stays in front of it.
void TheQuestionStaysInFrontWhenASecondCopyStarts()
{
    // The second copy's folder first: the program folder is the last one made.
    ProgramCopy second(QStringLiteral("1"));
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    // This copy keeps other copies out, and shows itself when one starts.
    IniFile(folder.iniPath()).writeString(QStringLiteral("COMMON"), QStringLiteral("ALONE_IN_THE_DARK"), QStringLiteral("1"));
    ShowRequests shows;
    Script s;
    s.Then("the main window", [] { return !TopModal(); }, [&shows] {
        shows.watch(FrmMain);
        QTableView* list = FrmMain->SectionGrid(CurrentSection);
        list->setCurrentIndex(list->model()->index(0, 1));
        QTimer::singleShot(0, FrmMain, [] { FrmMain->SeldNoticeBtn->click(); });   // "Sold"
    });
    s.Then("the \"Sold\" confirmation", [] { return FrmMes && TopModal() == FrmMes && Up(FrmMes); }, [&second] {
        EXPECT_TRUE(Above(FrmMes, FrmMain));
        // Started as the user starts it, in this session (the program run's runtime folder).
        second.start(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    });
    s.Then("the second copy handed over", [&second] { return !second.running(); }, [&second] {
        EXPECT_EQ(second.exitCode(), 0);
    });
    s.Then("the main window shown", [&shows] { return shows.count() > 0; }, [] {
        EXPECT_TRUE(Above(FrmMes, FrmMain));
        EXPECT_EQ(TopModal(), FrmMes);
        FrmMes->spSkinButton1->click();   // "No"
    });
    s.Then("back to the main window", [] { return !TopModal(); }, &CloseTheProgram);
    RunOnDesktop(s);
}

// "Upload", and the site refuses the first ad (a server error): the upload
// shows the main window, tells the error and asks whether to stop; the
// upload window stays in front of the main window throughout.
void TheUploadWindowStaysInFrontAtAConnectionError()
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    const ProgramSite site([](fakesite::FakeSite& s) {
        s.route("POST", fakesite::kUploadPath, [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("unavailable", "text/plain");
        });
    });
    ASSERT_TRUE(site.running());

    Script s;
    s.Then("the main window", [] { return !TopModal(); },
           [] { QTimer::singleShot(0, FrmMain, [] { FrmMain->towwwBtn->click(); }); });   // "Upload ads to Torvane"
    s.Then("the upload window counted",
           [] { return Form1 && Up(Form1) && Form1->CountsDone() > 0 && Form1->BPumpWork->isEnabled(); },
           [] { Form1->BPumpWork->click(); });   // "Upload"
    s.Then("the error told",
           [] { return TopModal() && TopModal()->objectName() == QLatin1String("TMessageForm") && Up(TopModal()); },
           [] {
               EXPECT_TRUE(Above(Form1, FrmMain));
               EXPECT_TRUE(Above(TopModal(), Form1));
               TopModal()->findChild<QPushButton*>(QStringLiteral("OK"))->click();
           });
    s.Then("asked whether to stop",
           [] { return TopModal() && TopModal()->findChild<QPushButton*>(QStringLiteral("Yes")) && Up(TopModal()); },
           [] {
               EXPECT_TRUE(Above(Form1, FrmMain));
               EXPECT_TRUE(Above(TopModal(), Form1));
               TopModal()->findChild<QPushButton*>(QStringLiteral("Yes"))->click();
           });
    s.Then("the upload ended", [] { return TopModal() == Form1 && !Form1->UploadRunning() && !Form1->Stopping(); },
           [] {
               EXPECT_TRUE(Above(Form1, FrmMain));
               Form1->Button1->click();   // "Close"
           });
    s.Then("back to the main window", [] { return !TopModal(); }, &CloseTheProgram);
    RunOnDesktop(s);
}

// From the main window, "Upload ads to Torvane", and once the upload
// window has counted the ads, "Upload".
void StartTheUpload(Script& s)
{
    s.Then("the main window", [] { return NoModalRun(); },
           [] { QTimer::singleShot(0, FrmMain, [] { FrmMain->towwwBtn->click(); }); });   // "Upload ads to Torvane"
    s.Then("the upload window counted",
           [] { return Form1 && Up(Form1) && Form1->CountsDone() > 0 && Form1->BPumpWork->isEnabled(); },
           [] { Form1->BPumpWork->click(); });   // "Upload"
}

// The site has the first ad's body whole and holds its reply (the gate
// closed).
bool TheSiteHasTheFirstAdsBody()
{
    return Form1->Worker() && Form1->Worker()->awaitingReply();
}

// The stop's question on top, on screen, with the focus.
bool TheStopsQuestionWithTheFocus()
{
    return FrmAbort && TopModal() == FrmAbort && Up(FrmAbort) && QApplication::activeWindow() == FrmAbort;
}

// The upload run to its end, not stopped, its window on top.
bool TheUploadAtItsEnd()
{
    return !Form1->UploadRunning() && !Form1->Stopping() && TopModal() == Form1;
}

// The upload under way with the site holding the first ad's reply (the
// gate closed), Stop clicked: the steps up to the stop's question, on
// screen with the focus.
void UploadToTheStopsQuestion(Script& s)
{
    StartTheUpload(s);
    s.Then("the site has the first ad's body", &TheSiteHasTheFirstAdsBody,
           [] { Form1->Button1->click(); });   // "Stop"
    s.Then("the stop's question, with the focus", &TheStopsQuestionWithTheFocus);
}

// Once `ready` holds, the user clicks a group button of the main window
// other than the one pressed; once the click is taken, the window manager's
// close of the main window (its offer to send what is left answered "Not
// now") ends the program.
void TheMainWindowTakesAClickThenCloses(Script& s, std::string what, std::function<bool()> ready)
{
    auto group = std::make_shared<QPushButton*>(nullptr);
    auto offers = std::make_shared<std::unique_ptr<OfferWatch>>();
    s.Then(std::move(what), std::move(ready), [group] {
        *group = FrmMain->GroupButtons()[FrmMain->GroupButtons()[1]->isChecked() ? 0 : 1];
        UserClick(Id(FrmMain), (*group)->mapTo(FrmMain, (*group)->rect().center()));
    });
    s.Then("the click taken", [group] { return (*group)->isChecked(); }, [offers] {
        *offers = std::make_unique<OfferWatch>();
        WmClose(Id(FrmMain));
    });
}

// Whether a window's native window is there: not destroyed under its run.
bool Whole(QWidget* w)
{
    return w->windowHandle() && w->windowHandle()->handle();
}

// The stop's question answered at the keyboard ("Cancel": Enter, or
// "Continue": Escape) and, in the same batch, the window manager's close of
// the upload window (its title bar's close button): the close comes as the
// answer ends the question's run, and does nothing. The upload window stays
// on screen, whole, until its run ends: behind "Continue" the upload goes
// on to its end and the user closes the window; behind "Cancel" the upload
// stops, and the window closes by itself as its run ends.
// Then the main window takes the user's click, and closes at the user's
// close (its offer to send what is left answered "Not now").
void TheStopsQuestionAnsweredWithTheUploadWindowsClose(bool stop)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    GatedSite site;
    ASSERT_TRUE(site.running());
    ReplyGate& gate = site.gate();

    unsigned long long upload = 0;
    Script s;
    UploadToTheStopsQuestion(s);
    s.Then("the stop's question answered", [] { return true; }, [&gate, &upload, stop] {
        upload = Id(Form1);
        gate.open();   // the reply comes while the question stands; the upload waits for the answer
        // Both reach the server before the program reads either.
        UserKey(stop ? QStringLiteral("Return") : QStringLiteral("Escape"));
        WmClose(upload);
    });
    s.Then("the answer carried out", [] { return !ModalRunUnderWay(FrmAbort); }, [&upload, stop] {
        HandleWhatTheServerTold();
        if (stop)
            return;   // the upload stops, and its window closes as its run ends (below)
        EXPECT_TRUE(ModalRunUnderWay(Form1));
        EXPECT_TRUE(Form1->isVisible());
        EXPECT_TRUE(Whole(Form1)) << "the upload window's window destroyed under its run";
        EXPECT_TRUE(Viewable(upload));
    });
    if (stop) {
        s.Then("the upload window closed once the upload stopped", [] { return !Form1->isVisible() && NoModalRun(); });
    } else {
        s.Then("the upload at its end", &TheUploadAtItsEnd,
               [&upload] {
                   EXPECT_TRUE(Whole(Form1));
                   EXPECT_TRUE(Viewable(upload));
                   Form1->Button1->click();   // "Close"
               });
        s.Then("the upload window closed", [] { return !Form1->isVisible() && NoModalRun(); });
    }
    TheMainWindowTakesAClickThenCloses(s, "back to the main window", &NoModalRun);
    RunOnDesktop(s);
}

// A place of the main window, in its own coordinates, outside what covers it
// on the screen (the frames of the windows over it).
QPoint FreePlaceOfTheMainWindow(const QRect& covered)
{
    for (const QPoint p : {QPoint(8, FrmMain->height() - 8), QPoint(FrmMain->width() - 8, FrmMain->height() - 8),
                           QPoint(8, 8), QPoint(FrmMain->width() - 8, 8)})
        if (!covered.contains(FrmMain->mapToGlobal(p)))
            return p;
    ADD_FAILURE() << "no place of the main window left free";
    return QPoint(8, 8);
}

// How many times the stop's question came on screen since the count was made.
class QuestionShowings : public QObject {
public:
    QuestionShowings() { qApp->installEventFilter(this); }
    ~QuestionShowings() override { qApp->removeEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Show && !e->spontaneous() && FrmAbort && watched == FrmAbort)
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

// The upload under way (the site holding the first ad's reply), the user
// closes its window twice in one batch in other ways: the title bar's close
// twice (a quick double click), the title bar's close and "Stop", "Stop" and
// the title bar's close, Escape and the title bar's close. The stop's
// question comes once, with the focus, over the upload window still whole;
// "Continue" lets the upload run to its end with no second question, the
// window then closes at "Close", and the main window takes the user's click
// and closes.
void TheUploadWindowClosedTwiceInOneBatch(int way)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    GatedSite site;
    ASSERT_TRUE(site.running());
    ReplyGate& gate = site.gate();

    std::unique_ptr<QuestionShowings> questions;
    unsigned long long upload = 0;
    const auto stopAt = [] { return Form1->Button1->mapTo(Form1, Form1->Button1->rect().center()); };
    Script s;
    StartTheUpload(s);
    s.Then("the site has the first ad's body, the upload window with the focus",
           [] { return TheSiteHasTheFirstAdsBody() && QApplication::activeWindow() == Form1; },
           [&upload, &questions, way, stopAt] {
               upload = Id(Form1);
               questions = std::make_unique<QuestionShowings>();
               // Both reach the server before the program reads either.
               switch (way) {
               case 0: WmClose(upload); WmClose(upload); break;
               case 1: WmClose(upload); UserClick(upload, stopAt()); break;
               case 2: UserClick(upload, stopAt()); WmClose(upload); break;
               default: UserKey(QStringLiteral("Escape")); WmClose(upload); break;
               }
           });
    s.Then("the stop's question, with the focus", &TheStopsQuestionWithTheFocus,
           [&upload, &gate] {
               HandleWhatTheServerTold();
               EXPECT_TRUE(Whole(Form1)) << "the upload window's window destroyed under its run";
               EXPECT_TRUE(Viewable(upload));
               EXPECT_TRUE(ModalRunUnderWay(Form1));
               gate.open();
               FrmAbort->ContBtn->click();   // "Continue"
           });
    s.Then("the upload at its end", &TheUploadAtItsEnd,
           [&upload, &questions] {
               HandleWhatTheServerTold();
               EXPECT_EQ(questions->count(), 1) << "the stop's question came more than once";
               EXPECT_TRUE(Whole(Form1));
               EXPECT_TRUE(Viewable(upload));
               Form1->Button1->click();   // "Close"
           });
    TheMainWindowTakesAClickThenCloses(s, "the upload window closed", [] { return !Form1->isVisible() && NoModalRun(); });
    RunOnDesktop(s);
}

// The upload under way, the user clicks the upload window's "Minimize",
// which minimises the main window (and, with a window manager, the upload
// window with it); the main window brought back (from the task bar, where a
// window manager runs) and clicked brings the upload window back in front,
// not minimised, with the focus; the upload then runs to its end.
void TheMinimisedUploadComesBackAtAClickOnTheMainWindow()
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    GatedSite site;
    ASSERT_TRUE(site.running());
    ReplyGate& gate = site.gate();

    const bool managed = WindowManagerRuns();
    QElapsedTimer asked;
    Script s;
    StartTheUpload(s);
    s.Then("the site has the first ad's body", &TheSiteHasTheFirstAdsBody,
           [] {
               UserClick(Id(Form1), Form1->spSkinButton1->mapTo(Form1, Form1->spSkinButton1->rect().center()));
           });
    s.Then("the main window minimised", [managed, &asked] {
        HandleWhatTheServerTold();
        if (!FrmMain->isMinimized() || (managed && !WmWindowOf(Id(FrmMain)).iconic))
            return false;
        asked.start();
        return true;
    }, [managed] {
        if (managed)
            WmActivate(Id(FrmMain));   // the task bar's button
    });
    s.Then("the main window back", [managed, &asked] {
        if (managed && WmWindowOf(Id(FrmMain)).iconic) {
            if (asked.elapsed() > 3000) {   // a request the window manager let go by
                WmActivate(Id(FrmMain));
                asked.restart();
            }
            return false;
        }
        return Viewable(Id(FrmMain));
    }, [] { UserClick(Id(FrmMain), FreePlaceOfTheMainWindow(Form1->frameGeometry())); });
    s.Then("the upload window in front with the focus", [managed] {
        return Up(Form1) && !Form1->isMinimized() && QApplication::activeWindow() == Form1
               && (!managed || (!WmWindowOf(Id(Form1)).iconic && WmActiveWindow() == Id(Form1)));
    }, [&gate] { gate.open(); });
    s.Then("the upload at its end", &TheUploadAtItsEnd,
           [] { Form1->Button1->click(); });   // "Close"
    s.Then("back to the main window", [] { return NoModalRun(); }, &CloseTheProgram);
    RunOnDesktop(s);
}

// The stop's question put out of sight, its main window on screen:
// minimised from icewm's task bar (icewm minimises the question alone), or,
// where no window manager runs, the main window raised over it by another
// client; then the user clicks the main window, and (put out of sight
// again) closes it: each time the question comes back in front with the
// focus, and the click or close does nothing else. "Continue" then lets the
// upload run to its end. (Openbox minimises a question with every window it
// belongs to, the main window among them, and keeps it above them: it
// cannot be out of sight with its main window on screen.)
void AQuestionOutOfSightComesBackAtAClickOrClose()
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    GatedSite site;
    ASSERT_TRUE(site.running());
    ReplyGate& gate = site.gate();

    const bool managed = WindowManagerRuns();
    const auto outOfSight = [managed] {
        if (managed)
            WmIconify(Id(FrmAbort));
        else
            RaiseOnTop(Id(FrmMain));
    };
    // Out of sight, the main window on screen to be clicked.
    const auto isOutOfSight = [managed] {
        return managed ? WmWindowOf(Id(FrmAbort)).iconic && !WmWindowOf(Id(FrmMain)).iconic
                       : bool(Above(FrmMain, FrmAbort));
    };
    const auto backInFront = [managed] {
        if (!FrmAbort->isVisible() || FrmAbort->isMinimized() || QApplication::activeWindow() != FrmAbort)
            return false;
        return managed ? !WmWindowOf(Id(FrmAbort)).iconic && WmActiveWindow() == Id(FrmAbort)
                       : Viewable(Id(FrmAbort)) && bool(Above(FrmAbort, FrmMain)) && bool(Above(FrmAbort, Form1));
    };
    // A place of the main window that neither the upload window nor the question covers.
    const auto freePlace = [] { return FreePlaceOfTheMainWindow(Form1->frameGeometry().united(FrmAbort->frameGeometry())); };
    struct Way {
        const char* name;
        std::function<void()> act;
    };
    const std::vector<Way> ways = {
        {"a click on the main window", [freePlace] { UserClick(Id(FrmMain), freePlace()); }},
        {"the main window's close", [] { WmClose(Id(FrmMain)); }},
    };
    QElapsedTimer asked;
    Script s;
    UploadToTheStopsQuestion(s);
    for (const Way& way : ways) {
        const std::string name = way.name;
        s.Then(name + ": the question", [backInFront] { return backInFront(); }, [outOfSight, &asked] {
            outOfSight();
            asked.start();
        });
        s.Then(name + ": the question out of sight", [isOutOfSight, outOfSight, &asked] {
            if (isOutOfSight())
                return true;
            if (asked.elapsed() > 3000) {   // a request the window manager let go by
                outOfSight();
                asked.restart();
            }
            return false;
        }, way.act);
        s.Then(name + ": the question back in front", [backInFront] { return backInFront(); });
    }
    s.Then("the question answered \"Continue\"", [] { return Up(FrmMain) && FrmMain->isVisible(); }, [&gate] {
        FrmAbort->ContBtn->click();
        gate.open();
    });
    s.Then("the upload at its end", &TheUploadAtItsEnd,
           [] { Form1->Button1->click(); });   // "Close"
    s.Then("back to the main window", [] { return NoModalRun(); }, &CloseTheProgram);
    RunOnDesktop(s);
}

// A window of the program that blocks none (as a plug-in may show: the
// History viewer's progress window is one), clear of the main window's
// group buttons, shown from the main window and given the focus; then `act`.
void FocusAWindowThatBlocksNone(Script& s, QWidget& other, std::function<void()> act)
{
    other.setWindowTitle(QStringLiteral("A window that blocks none"));
    other.setGeometry(20, 40, 240, 120);
    s.Then("the main window", [] { return NoModalRun(); }, [&other] {
        other.show();
        other.activateWindow();
    });
    s.Then("the other window with the focus", [&other] {
        if (Up(&other) && QApplication::activeWindow() != &other && WindowManagerRuns())
            WmActivate(Id(&other));
        return Up(&other) && QApplication::activeWindow() == &other;
    }, std::move(act));
}

// A window of the program that blocks none (as a plug-in may show: the
// History viewer's progress window is one) has the focus, and the user
// clicks a group button of the main window: the click that brings the
// focus back to the main window, and so starts its activation, reaches the
// button (before, that activation counted as a modal run, and the main
// window dropped the click that the activation's first events handed on).
void AClickThatBringsTheFocusBackReachesItsTarget()
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    QWidget other;
    QPushButton* group = nullptr;
    std::unique_ptr<OfferWatch> offers;
    Script s;
    FocusAWindowThatBlocksNone(s, other, [&group, &offers] {
        // The activation offers the unsent ads; "Not now".
        offers = std::make_unique<OfferWatch>();
        group = FrmMain->GroupButtons()[FrmMain->GroupButtons()[1]->isChecked() ? 0 : 1];
        UserClick(Id(FrmMain), group->mapTo(FrmMain, group->rect().center()));
    });
    s.Then("the focus back on the main window", [] { return QApplication::activeWindow() == FrmMain && NoModalRun(); });
    s.Then("the click taken", [&group] { return group->isChecked(); }, [&other] {
        other.close();
        CloseTheProgram();
    });
    RunOnDesktop(s);
}

// The upload under way (the site holding the first ad's reply), the stop's
// question minimised from the task bar: icewm minimises it alone. Then a
// second copy of the program hands over to this one; or the main window is
// minimised too and the user restores it from the task bar; or the user
// clicks the main window's button on the task bar while the main window is
// on the screen, which activates it. The question comes back restored, in
// front, with the focus (before, the main window came forward and took no
// key). "Continue" then lets the upload run to its end.
enum class BringBack { HandOver, TaskBarRestore, TaskBarActivation };

void AMinimisedQuestionComesBack(BringBack way)
{
    // The second copy's folder first: the program folder is the last one made.
    ProgramCopy second(QStringLiteral("1"));
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    // This copy keeps other copies out, and shows itself when one starts.
    IniFile(folder.iniPath()).writeString(QStringLiteral("COMMON"), QStringLiteral("ALONE_IN_THE_DARK"), QStringLiteral("1"));
    GatedSite site;
    ASSERT_TRUE(site.running());
    ReplyGate& gate = site.gate();

    const bool restore = way == BringBack::TaskBarRestore;
    QElapsedTimer asked;
    const auto putAway = [restore, &asked] {
        WmIconify(Id(FrmAbort));
        if (restore)
            WmIconify(Id(FrmMain));   // then the main window, to be restored from the task bar
        asked.start();
    };
    const auto minimised = [restore, putAway, &asked] {
        if (WmWindowOf(Id(FrmAbort)).iconic && (!restore || WmWindowOf(Id(FrmMain)).iconic))
            return true;
        if (asked.elapsed() > 3000)   // a request the window manager let go by
            putAway();
        return false;
    };
    const auto bringBack = [way, &second, &asked] {
        if (way == BringBack::HandOver)
            second.start(qEnvironmentVariable("XDG_RUNTIME_DIR"));   // as the user starts it, in this session
        else
            WmActivate(Id(FrmMain));   // the main window's task bar button
        asked.start();
    };
    Script s;
    UploadToTheStopsQuestion(s);
    s.Then("the question with the focus", [] { return true; }, putAway);
    s.Then("minimised", minimised, bringBack);
    s.Then("the question back in front with the focus", [restore, way, &second, &asked] {
        if (restore && WmWindowOf(Id(FrmMain)).iconic && asked.elapsed() > 3000) {
            WmActivate(Id(FrmMain));   // a request the window manager let go by
            asked.restart();
        }
        return (way != BringBack::HandOver || !second.running()) && Up(FrmAbort) && !FrmAbort->isMinimized()
               && !WmWindowOf(Id(FrmAbort)).iconic && QApplication::activeWindow() == FrmAbort
               && WmActiveWindow() == Id(FrmAbort);
    }, [&gate, way, &second] {
        if (way == BringBack::HandOver) {
            EXPECT_EQ(second.exitCode(), 0);
        }
        FrmAbort->ContBtn->click();   // "Continue"
        gate.open();
    });
    s.Then("the upload at its end", &TheUploadAtItsEnd,
           [] { Form1->Button1->click(); });   // "Close"
    s.Then("back to the main window", [] { return NoModalRun(); }, &CloseTheProgram);
    RunOnDesktop(s);
}

// "Sold" on an ad, and while its confirmation stands the user gives the
// focus to another program's window, shows another desktop and comes back:
// the window manager gives the focus back to the other program, and the
// program's windows, back on the screen, take none of it (before, their
// return brought the confirmation forward with the focus, and the user's
// Enter meant for the other program answered it).
void ADesktopShownAgainLeavesTheFocusWithAnotherProgram()
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    std::unique_ptr<OtherProgramWindow> other;
    QRect before;
    QElapsedTimer asked;
    Script s;
    s.Then("the main window", [] { return NoModalRun(); }, [] {
        QTableView* list = FrmMain->SectionGrid(CurrentSection);
        list->setCurrentIndex(list->model()->index(0, 1));
        QTimer::singleShot(0, FrmMain, [] { FrmMain->SeldNoticeBtn->click(); });   // "Sold"
    });
    s.Then("the confirmation with the focus",
           [] { return FrmMes && TopModal() == FrmMes && Up(FrmMes) && WmActiveWindow() == Id(FrmMes); },
           [&other] { other = std::make_unique<OtherProgramWindow>(); });
    s.Then("the other program's window on the screen",
           [&other] { return Viewable(other->id()) && WmWindowOf(other->id()).managed; }, [&other, &asked] {
               WmActivate(other->id());
               asked.start();
           });
    s.Then("the other program with the focus", [&other, &asked] {
        if (WmActiveWindow() == other->id())
            return true;
        if (asked.elapsed() > 3000) {   // a request the window manager let go by
            WmActivate(other->id());
            asked.restart();
        }
        return false;
    }, [] { WmShowDesktop(1); });
    s.Then("another desktop shown", [&other] {
        return !Viewable(Id(FrmMain)) && !Viewable(Id(FrmMes)) && !Viewable(other->id());
    }, [] { WmShowDesktop(0); });
    s.Then("the first desktop shown again", [&other] {
        return Viewable(Id(FrmMain)) && Viewable(Id(FrmMes)) && Viewable(other->id());
    }, [&other, &before] {
        // What the program makes of its windows' return, asked of the
        // window manager before the test's own request, which the window
        // manager then carries out after it.
        HandleWhatTheServerTold();
        HandleWhatTheServerTold();
        before = ScreenRectOf(other->id());
        WmMove(other->id(), before.topLeft() + QPoint(-40, -30));
    });
    s.Then("the window manager past the program's requests", [&other, &before] {
        return ScreenRectOf(other->id()).topLeft() != before.topLeft();
    }, [&other] {
        // The focus the user sees: the window manager's active window, and
        // the window the X server hands the keys to.
        EXPECT_EQ(WmActiveWindow(), other->id()) << "the focus taken from the other program";
        EXPECT_EQ(InputFocusWindow(), other->id()) << "the keys taken from the other program";
        FrmMes->spSkinButton1->click();   // "No"
    });
    s.Then("back to the main window", [] { return NoModalRun(); }, &CloseTheProgram);
    RunOnDesktop(s);
}

// How many times the offer to send the unsent ads ("Send ads on Torvane?")
// came on screen since the count was made, and whether the main window was
// on screen each time; each answered "Not now".
class OfferShowings : public QObject {
public:
    OfferShowings() { qApp->installEventFilter(this); }
    ~OfferShowings() override { qApp->removeEventFilter(this); }
    int count() const { return m_count; }
    bool withoutMainWindow() const { return m_withoutMain; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Show && !e->spontaneous() && watched->objectName() == QLatin1String("frmUpdate")) {
            ++m_count;
            if (!FrmMain || !FrmMain->isVisible())
                m_withoutMain = true;
            auto* offer = static_cast<QDialog*>(watched);
            QTimer::singleShot(0, offer, [offer] { offer->done(2); });
        }
        return false;
    }

private:
    int m_count = 0;
    bool m_withoutMain = false;
};

// A window of the program that blocks none has the focus, and the user
// clicks the main window and, before the program has read the click, closes
// it from its title bar: the click's activation offers the unsent ads once,
// over its main window, and the close is carried out after it without a
// second offer (before, the close was carried out inside the activation,
// which then asked a second time with no main window).
void ACloseWithTheClickThatBringsTheFocusBackAsksOnce()
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    QWidget other;
    std::unique_ptr<OfferShowings> offers;
    Script s;
    FocusAWindowThatBlocksNone(s, other, [&offers, &other] {
        offers = std::make_unique<OfferShowings>();
        UserClick(Id(FrmMain), FreePlaceOfTheMainWindow(other.frameGeometry()));
        // The window manager gives the main window the focus at the click;
        // the close follows it, both read by the program in one batch.
        QElapsedTimer t;
        t.start();
        while (WindowManagerRuns() && WmActiveWindow() != Id(FrmMain) && t.elapsed() < kPatienceMs)
            QThread::msleep(20);
        WmClose(Id(FrmMain));
    });
    EXPECT_EQ(RunAnsweringTheStart(s, Up), 0);
    EXPECT_TRUE(s.Finished());
    ASSERT_TRUE(offers);
    EXPECT_EQ(offers->count(), 1);
    EXPECT_FALSE(offers->withoutMainWindow());
}

// The stop's question answered "Cancel" while the site holds the first
// ad's reply: while the upload stops, the user closes the main window from
// its title bar (through the window manager, where one runs). The upload
// window stays until the upload has ended, then goes, and the program ends
// with it, asking nothing more (the stop answered the offer to send). Before,
// the title bar's close of the main window under the upload window did
// nothing, and the program ran on.
void TheMainWindowsCloseWhileTheUploadStopsEndsTheProgram()
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    GatedSite site;
    ASSERT_TRUE(site.running());
    ReplyGate& gate = site.gate();
    std::unique_ptr<OfferShowings> offers;
    Script s;
    UploadToTheStopsQuestion(s);
    s.Then("the stop's question answered", [] { return true; }, [] { FrmAbort->AbortBtn->click(); });   // "Cancel"
    s.Then("the upload stopping, waiting for the site's reply",
           [] { return !ModalRunUnderWay(FrmAbort) && TopModal() == Form1 && Form1->Stopping(); }, [&offers] {
               offers = std::make_unique<OfferShowings>();
               if (WindowManagerRuns())
                   WmAskClose(Id(FrmMain));
               else
                   WmClose(Id(FrmMain));
           });
    s.Then("the close read", [] {
        HandleWhatTheServerTold();
        HandleWhatTheServerTold();
        return true;
    }, [&gate] { gate.open(); });
    s.Then("the program ended with the upload", [] { return false; });
    EXPECT_EQ(RunAnsweringTheStart(s, Up), 0);
    ASSERT_TRUE(offers);
    EXPECT_EQ(offers->count(), 0);
}

[[maybe_unused]] const bool g_registered = [] {
    RegisterDesktopScenario("TheQuestionStaysInFrontWhenASecondCopyStarts", &TheQuestionStaysInFrontWhenASecondCopyStarts);
    RegisterDesktopScenario("TheUploadWindowStaysInFrontAtAConnectionError", &TheUploadWindowStaysInFrontAtAConnectionError);
    RegisterDesktopScenario("TheStopsQuestionAnsweredContinueWithTheUploadWindowsClose",
                            [] { TheStopsQuestionAnsweredWithTheUploadWindowsClose(false); });
    RegisterDesktopScenario("TheStopsQuestionAnsweredCancelWithTheUploadWindowsClose",
                            [] { TheStopsQuestionAnsweredWithTheUploadWindowsClose(true); });
    RegisterDesktopScenario("AQuestionOutOfSightComesBackAtAClickOrClose", &AQuestionOutOfSightComesBackAtAClickOrClose);
    RegisterDesktopScenario("AClickThatBringsTheFocusBackReachesItsTarget", &AClickThatBringsTheFocusBackReachesItsTarget);
    RegisterDesktopScenario("TheMinimisedUploadComesBackAtAClickOnTheMainWindow",
                            &TheMinimisedUploadComesBackAtAClickOnTheMainWindow);
    RegisterDesktopScenario("AMinimisedQuestionComesBackAtTheHandOver",
                            [] { AMinimisedQuestionComesBack(BringBack::HandOver); });
    RegisterDesktopScenario("AMinimisedQuestionComesBackFromTheTaskBar",
                            [] { AMinimisedQuestionComesBack(BringBack::TaskBarRestore); });
    RegisterDesktopScenario("AMinimisedQuestionComesBackAtTheMainWindowsActivation",
                            [] { AMinimisedQuestionComesBack(BringBack::TaskBarActivation); });
    RegisterDesktopScenario("ADesktopShownAgainLeavesTheFocusWithAnotherProgram",
                            &ADesktopShownAgainLeavesTheFocusWithAnotherProgram);
    RegisterDesktopScenario("ACloseWithTheClickThatBringsTheFocusBackAsksOnce",
                            &ACloseWithTheClickThatBringsTheFocusBackAsksOnce);
    RegisterDesktopScenario("TheMainWindowsCloseWhileTheUploadStopsEndsTheProgram",
                            &TheMainWindowsCloseWhileTheUploadStopsEndsTheProgram);
    for (int way = 0; way < 4; ++way)
        RegisterDesktopScenario(("TheUploadWindowClosedTwiceInOneBatch" + std::to_string(way)).c_str(),
                                [way] { TheUploadWindowClosedTwiceInOneBatch(way); });
    return true;
}();

const std::vector<std::pair<const char*, DesktopManager>> kManagers = {
    {"openbox", DesktopManager::Openbox},
    {"icewm", DesktopManager::Icewm},
    {"no window manager", DesktopManager::None},
};

TEST(DesktopModal, AQuestionStaysInFrontOfTheMainWindowThatASecondCopyShows)
{
    RunScenario("TheQuestionStaysInFrontWhenASecondCopyStarts", DesktopManager::None);
}

TEST(DesktopModal, TheUploadWindowStaysInFrontOfTheMainWindowAtAConnectionError)
{
    RunScenario("TheUploadWindowStaysInFrontAtAConnectionError", DesktopManager::None);
}

TEST(DesktopModal, TheUploadWindowStaysUntilItsRunEndsWhenItsCloseComesWithTheStopsAnswer)
{
    for (const auto& [name, manager] : kManagers) {
        SCOPED_TRACE(name);
        RunScenario("TheStopsQuestionAnsweredContinueWithTheUploadWindowsClose", manager);
        RunScenario("TheStopsQuestionAnsweredCancelWithTheUploadWindowsClose", manager);
    }
}

TEST(DesktopModal, TheUploadWindowClosedTwiceInOneBatchAsksOnceAndStaysUntilItsRunEnds)
{
    const char* const ways[] = {"the title bar's close twice", "the close and Stop", "Stop and the close",
                                "Escape and the close"};
    for (const auto& [name, manager] : kManagers)
        for (int way = 0; way < 4; ++way) {
            SCOPED_TRACE(std::string(name) + ": " + ways[way]);
            RunScenario(("TheUploadWindowClosedTwiceInOneBatch" + std::to_string(way)).c_str(), manager);
        }
}

TEST(DesktopModal, TheUploadWindowMinimisedWithTheMainWindowComesBackAtAClickOnIt)
{
    for (const auto& [name, manager] : kManagers) {
        // Not with openbox: there the first click after the task bar's
        // restore at times leaves no window with the focus (a second click
        // gives it to the upload window), which this scenario does not allow.
        if (manager == DesktopManager::Openbox)
            continue;
        SCOPED_TRACE(name);
        RunScenario("TheMinimisedUploadComesBackAtAClickOnTheMainWindow", manager);
    }
}

TEST(DesktopModal, AQuestionOutOfSightComesBackAtAClickOnTheMainWindowOrItsClose)
{
    for (const auto& [name, manager] : kManagers) {
        if (manager == DesktopManager::Openbox)
            continue;   // see the scenario
        SCOPED_TRACE(name);
        RunScenario("AQuestionOutOfSightComesBackAtAClickOrClose", manager);
    }
}

TEST(DesktopModal, AClickThatBringsTheFocusBackFromAnotherWindowReachesItsTarget)
{
    for (const auto& [name, manager] : kManagers) {
        SCOPED_TRACE(name);
        RunScenario("AClickThatBringsTheFocusBackReachesItsTarget", manager);
    }
}

TEST(DesktopModal, AMinimisedQuestionComesBackAtTheHandOverAndAtATaskBarRestoreOfTheMainWindow)
{
    // With icewm, which minimises a question alone. (Openbox minimises it
    // with every window it belongs to, and brings them back together.)
    RunScenario("AMinimisedQuestionComesBackAtTheHandOver", DesktopManager::Icewm);
    RunScenario("AMinimisedQuestionComesBackFromTheTaskBar", DesktopManager::Icewm);
}

TEST(DesktopModal, AMinimisedQuestionComesBackWhenTheTaskBarActivatesItsMainWindowOnTheScreen)
{
    RunScenario("AMinimisedQuestionComesBackAtTheMainWindowsActivation", DesktopManager::Icewm);
}

TEST(DesktopModal, TheProgramsWindowsBackWithTheirDesktopTakeNoFocusFromAnotherProgram)
{
    for (const auto& [name, manager] : kManagers) {
        if (manager == DesktopManager::None)
            continue;   // no desktops without a window manager
        SCOPED_TRACE(name);
        RunScenario("ADesktopShownAgainLeavesTheFocusWithAnotherProgram", manager);
    }
}

TEST(DesktopModal, TheMainWindowsTitleBarCloseWhileTheUploadStopsEndsTheProgramOnceTheUploadHasEnded)
{
    for (const auto& [name, manager] : kManagers) {
        SCOPED_TRACE(name);
        RunScenario("TheMainWindowsCloseWhileTheUploadStopsEndsTheProgram", manager);
    }
}

TEST(DesktopModal, ACloseThatComesWithTheClickBringingTheFocusBackAsksOnce)
{
    for (const auto& [name, manager] : kManagers) {
        SCOPED_TRACE(name);
        RunScenario("ACloseWithTheClickThatBringsTheFocusBackAsksOnce", manager);
    }
}

} // namespace
} // namespace kt::test
