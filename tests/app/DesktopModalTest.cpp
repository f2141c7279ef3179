// The real program on a desktop without a window manager, where the server
// stacks the windows exactly as the program raises them: when the program
// brings its main window forward (a second copy started; the upload meeting
// a connection error), its modal window stays in front of it, where the
// user's clicks reach it. The stacking is read from the server: the root's
// children, bottom to top.
#include "app/ProgramMain.h"
#include "exchange/uploadwin/FrmPump.h"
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
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <xcb/xcb.h>

namespace kt::test {
namespace {

unsigned long long Id(const QWidget* w)
{
    return w ? static_cast<unsigned long long>(w->winId()) : 0;
}

bool Up(const QWidget* w)
{
    return w && w->isVisible() && Viewable(Id(w));
}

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
    fakesite::FakeSite site;
    fakesite::InstallAllServices(site);
    site.route("POST", fakesite::kUploadPath, [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("unavailable", "text/plain");
    });
    ASSERT_GT(site.start(), 0);
    const ScopedEnv siteEnv(kSiteEnvVariable, site.hostPort().c_str());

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

[[maybe_unused]] const bool g_registered = [] {
    RegisterDesktopScenario("TheQuestionStaysInFrontWhenASecondCopyStarts", &TheQuestionStaysInFrontWhenASecondCopyStarts);
    RegisterDesktopScenario("TheUploadWindowStaysInFrontAtAConnectionError", &TheUploadWindowStaysInFrontAtAConnectionError);
    return true;
}();

void RunWithoutAWindowManager(const char* name)
{
    const DesktopSession desktop(DesktopManager::None);
    ASSERT_TRUE(desktop.ready()) << desktop.problem().toStdString();
    QString output;
    EXPECT_TRUE(RunDesktopScenario(desktop, QString::fromLatin1(name), &output)) << output.toStdString();
}

TEST(DesktopModal, AQuestionStaysInFrontOfTheMainWindowThatASecondCopyShows)
{
    RunWithoutAWindowManager("TheQuestionStaysInFrontWhenASecondCopyStarts");
}

TEST(DesktopModal, TheUploadWindowStaysInFrontOfTheMainWindowAtAConnectionError)
{
    RunWithoutAWindowManager("TheUploadWindowStaysInFrontAtAConnectionError");
}

} // namespace
} // namespace kt::test
