// Gatekeep.ktp as built, run by the real plug-in host on a copy of the demo
// database and driven through its windows like an operator; what it wrote
// is then checked by the program's own login and rights check.
#include "app/ProgramMain.h"
#include "core/db/DataModule.h"
#include "core/login/Login.h"
#include "core/login/Rights.h"
#include "core/plugins/PluginHost.h"
#include "core/widgets/ModalRunner.h"
#include "mainwin/Activation.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/MainWiring.h"
#include "platform/RegularFile.h"
#include "platform/UserMessage.h"
#include "tests/plugins/ProgramWithPlugIn.h"
#include "tests/support/PluginRunSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <utility>
#include <vector>

using namespace kt;
using namespace kt::test;

namespace {

// The program's application-message hook, as far as plug-ins need it.
class AppHook : public QObject {
public:
    TKTPlug* host = nullptr;
    std::vector<quintptr> closedIds;

protected:
    bool eventFilter(QObject* target, QEvent* e) override
    {
        if (e->type() == UserMessageEvent::EventType() && target == HostWindowObject(HostWindow::Application)) {
            const auto& m = static_cast<const UserMessageEvent&>(*e);
            if (m.lParam() == KT_CODE_PLUGIN_CLOSED)
                closedIds.push_back(m.wParam());
            host->AppMessage(target, m);
        }
        return false;
    }
};

template <typename T>
T* Find(QWidget& window, const char* name)
{
    T* child = window.findChild<T*>(QLatin1String(name));
    if (!child)
        ADD_FAILURE() << "no " << name << " in " << window.objectName().toStdString();
    return child;
}

void Click(QWidget& window, const char* button)
{
    if (auto* b = Find<QPushButton>(window, button))
        b->click();
}

int RowOf(QTableWidget* grid, const QString& text)
{
    for (int i = 0; grid && i < grid->rowCount(); ++i)
        if (grid->item(i, 0) && grid->item(i, 0)->text() == text)
            return i;
    ADD_FAILURE() << "no row " << text.toStdString();
    return -1;
}

// Opens the rights window of a rule from the users window.
void OpenRights(QWidget& users, const QString& rule)
{
    Find<QTabWidget>(users, "PageControl")->setCurrentIndex(1);
    auto* rules = Find<QTableWidget>(users, "GridRights");
    rules->setCurrentCell(RowOf(rules, rule), 0);
    Click(users, "BUpply");
}

// Sets both boxes of a user in the rights window and applies.
void GrantBoth(QWidget& rights, const QString& login)
{
    auto* grid = Find<QTableWidget>(rights, "GridRule");
    const int row = RowOf(grid, login);
    if (row < 0)
        return;
    for (int column : {1, 2}) {
        auto* box = grid->cellWidget(row, column)->findChild<QCheckBox*>();
        EXPECT_FALSE(box->isChecked());
        box->click();
    }
    Click(rights, "spSkinButton1");
}

class GatekeepRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedPath = qgetenv("PATH");
        qputenv("PATH", "");
        ASSERT_TRUE(QFile::copy(QStringLiteral(KT_GATEKEEP_FILE), pluginPath()));
        dm().DB1.open(folder.dbPath());
        hook.host = &host;
        qApp->installEventFilter(&hook);
        host.AddMask(QStringLiteral("*.ktp"));
        host.Load({folder.path(QStringLiteral("Plug-ins"))});
        ClearLoggedUser();
    }
    void TearDown() override
    {
        QCoreApplication::processEvents();
        qApp->removeEventFilter(&hook);
        ClearLoggedUser();
        dm().DB1.close();
        qputenv("PATH", m_savedPath);
    }
    static TDtModMain& dm() { return TDtModMain::Instance(); }
    QString pluginPath() const { return folder.path(QStringLiteral("Plug-ins/Gatekeep.ktp")); }
    void LogInAsFirstUser()
    {
        ASSERT_TRUE(Login(dm(), [](const QStringList&) { return std::optional<LoginChoice>(); }));
        ASSERT_EQ(LoggedUserId, QStringLiteral("1"));
    }
    // Runs "users" as the menu item does and lets the closing notice arrive.
    void RunUsers()
    {
        host.RunByName(QStringLiteral("users"), PlugKind::Exec);
        QCoreApplication::processEvents();
    }

    TempProgramFolder folder{QStringLiteral(KT_PROGRAM_DEMO_DB)};
    TKTPlug host;
    AppHook hook;

private:
    QByteArray m_savedPath;
};

TEST_F(GatekeepRun, TheLibraryDescribesItselfBeforeAnyRun)
{
    void* module = dlopen(QFile::encodeName(QStringLiteral(KT_GATEKEEP_FILE)).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);
    const auto getInfo = reinterpret_cast<kt_GetInfo_fn>(dlsym(module, "GetInfo"));
    ASSERT_NE(getInfo, nullptr);
    const kt_info_block* first = getInfo();
    const QStringList expected = {QStringLiteral("Users"), QStringLiteral("Executable"), QStringLiteral("3.0.0.0"),
                                  QStringLiteral("Exec"),  QStringLiteral("lb01"),       QStringLiteral("None"),
                                  QStringLiteral("None")};
    for (int slot = 0; slot < 7; ++slot) {
        EXPECT_EQ(QString::fromUtf8(first->slot[slot]), expected[slot]);
        EXPECT_EQ(QString::fromUtf8(getInfo()->slot[slot]), expected[slot]);
    }
    EXPECT_EQ(first->slot[7], nullptr);
    dlclose(module);
    // The host files it where the menu item finds it.
    ASSERT_EQ(host.Exec.size(), 1u);
    EXPECT_EQ(host.Exec[0].Info.Name, QStringLiteral("Users"));
}

TEST_F(GatekeepRun, WithoutAUsersTableTheRunEndsAtOnce)
{
    dm().DB1.exec(QStringLiteral("drop table users"));
    SharedUserId = QStringLiteral("1");
    Operator op;
    op.Then(QStringLiteral("FrmUsers"), [](QWidget& w) { w.close(); });
    op.Start();
    RunUsers();
    EXPECT_TRUE(op.seen.isEmpty());
    EXPECT_TRUE(hook.closedIds.empty());
    EXPECT_FALSE(IsLoaded(pluginPath()));
    EXPECT_TRUE(host.Loaded.empty());
}

// A named pipe put under the name of SQLite's journal while the plug-in
// runs: the plug-in's next read fails at once, and its error names the file
// and says what it is, as the program's own commands do.
TEST_F(GatekeepRun, AFileOfAnotherKindBesideTheDatabaseIsNamedInThePlugInsError)
{
    LogInAsFirstUser();
    const QString db = QFileInfo(folder.dbPath()).canonicalFilePath();
    const QString journal = db + QStringLiteral("-journal");
    QString told;
    Operator op;
    op.Then(QStringLiteral("FrmUsers"), [&](QWidget& w) {
        Find<QTabWidget>(w, "PageControl")->setCurrentIndex(1);
        auto* rules = Find<QTableWidget>(w, "GridRights");
        rules->setCurrentCell(RowOf(rules, QStringLiteral("View ads")), 0);
        ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0644), 0);
        Click(w, "BUpply");
    });
    op.Then(QStringLiteral("StdError"), [&](QWidget& w) {
        const auto& box = static_cast<QMessageBox&>(w);
        told = box.text() + QLatin1Char('\n') + box.detailedText();
        ::unlink(QFile::encodeName(journal).constData());
        w.close();
    });
    op.Then(QStringLiteral("FrmRights"), [](QWidget& w) { w.close(); });
    op.Then(QStringLiteral("FrmUsers"), [](QWidget& w) { Click(w, "BClose1"); });
    op.Start();
    RunUsers();
    ASSERT_TRUE(op.Finished()) << op.seen.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(told.contains(SqliteSideFileWords(journal, db, QStringLiteral("it is a named pipe, not a regular file"))))
        << told.toStdString();
    EXPECT_FALSE(IsLoaded(pluginPath()));
}

// The whole road: the first user adds a seller with a password and two
// rights and closes; the seller then logs in with the program's login and
// holds exactly those rights.
TEST_F(GatekeepRun, AUserMadeInGatekeepLogsInWithExactlyTheRightsGiven)
{
    LogInAsFirstUser();
    Operator op;
    op.Then(QStringLiteral("FrmUsers"), [](QWidget& w) { Click(w, "BCreate"); });
    op.Then(QStringLiteral("FrmNew"), [](QWidget& w) {
        Find<QLineEdit>(w, "EdLogin")->setText(QStringLiteral("  seller  "));
        Find<QLineEdit>(w, "EdPass")->setText(QStringLiteral("s3cret"));
        Find<QLineEdit>(w, "EdPass2")->setText(QStringLiteral("s3cret"));
        Find<QLineEdit>(w, "EdName")->setText(QStringLiteral("Ivan"));
        Click(w, "BAddUser");
    });
    op.Then(QStringLiteral("FrmUsers"), [](QWidget& w) {
        auto* grid = Find<QTableWidget>(w, "Grid");
        EXPECT_GE(RowOf(grid, QStringLiteral("seller")), 0);
        OpenRights(w, QStringLiteral("View ads"));
    });
    op.Then(QStringLiteral("FrmRights"), [](QWidget& w) { GrantBoth(w, QStringLiteral("seller")); });
    op.Then(QStringLiteral("FrmUsers"), [](QWidget& w) { OpenRights(w, QStringLiteral("Create ads")); });
    op.Then(QStringLiteral("FrmRights"), [](QWidget& w) { GrantBoth(w, QStringLiteral("seller")); });
    op.Then(QStringLiteral("FrmUsers"), [](QWidget& w) { Click(w, "BClose1"); });
    op.Start();
    RunUsers();
    ASSERT_TRUE(op.Finished()) << op.seen.join(QLatin1Char(' ')).toStdString();

    // One closing notice carrying the run's module id, and the library gone.
    ASSERT_EQ(hook.closedIds.size(), 1u);
    EXPECT_NE(hook.closedIds[0], 0u);
    EXPECT_FALSE(IsLoaded(pluginPath()));
    EXPECT_TRUE(host.Loaded.empty());
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()
                || std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                                [](QWidget* w) { return w->objectName() == QLatin1String("FrmUsers"); }));

    // The next start: the seller logs in; a wrong password is refused.
    const auto as = [](const QString& password) {
        return [password](const QStringList& logins) {
            return std::optional<LoginChoice>(
                LoginChoice{static_cast<int>(logins.indexOf(QStringLiteral("seller"))), QStringLiteral("seller"), password});
        };
    };
    MessageRecorder messages;
    ClearLoggedUser();
    EXPECT_FALSE(Login(dm(), as(QStringLiteral("S3cret"))));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не правильный пароль. Попробуйте еще раз.")});
    ClearLoggedUser();
    ASSERT_TRUE(Login(dm(), as(QStringLiteral("s3cret"))));
    EXPECT_EQ(LoggedLogin, QStringLiteral("seller"));
    EXPECT_EQ(LoggedName, QStringLiteral("Ivan"));
    EXPECT_EQ(GetProgramId(), QStringLiteral("DE30000010001a100_EN"));

    const struct {
        const char* right;
        bool granted;
    } rights[] = {{right::AdvView, true},          {right::AdvAdd, true},      {right::AdvEdit, false},
                  {right::AdvDel, false},          {right::ManagUsers, false}, {right::HistView, false},
                  {right::AdvSendToTorvane, false}, {right::ProgTuning, false}, {right::HandbookUpdate, false}};
    for (const auto& r : rights)
        EXPECT_EQ(HasRight(dm(), QLatin1String(r.right), false), r.granted) << r.right;
}

// The program itself: after the real login of the demo database's first
// user, its menu item "User management" is there to see and opens the
// plug-in from the program folder; closing it unloads the library.
TEST(ProgramMenu, UserManagementOpensThePlugIn)
{
    ProgramWithPlugIn program(QStringLiteral(KT_GATEKEEP_FILE), QStringLiteral("Gatekeep.ktp"));
    ASSERT_TRUE(program.copied);
    const QString& plugin = program.plugin;
    MessageRecorder messages(mrNo);
    // The program's own dialogs (the offer to send the demo's unsent ads) are declined.
    const ModalRunner savedRunner = SetModalRunner([](QDialog&) { return 0; });

    bool once = false;
    bool menuShown = false;
    bool loadedWhileOpen = false;
    QStringList listed;
    Operator op;
    op.Then(QStringLiteral("FrmUsers"), [&](QWidget& w) {
        loadedWhileOpen = IsLoaded(plugin);
        for (int i = 0; i < Find<QTableWidget>(w, "Grid")->rowCount(); ++i)
            listed << Find<QTableWidget>(w, "Grid")->item(i, 0)->text();
        Click(w, "BClose1");
    });
    MainHooks().offerUnsentUpload = [](TFrmMain&) { return false; };
    MainHooks().formActivate = [&](TFrmMain& w) {
        if (std::exchange(once, true))
            return;
        if (TMainActivation* activation = MainWorkOf(w).activation)
            activation->Activate();   // the first activation: the login of the only user
        menuShown = w.N5->isVisible() && w.N5->isEnabled();
        op.Start();
        w.N5->trigger();
        QTimer::singleShot(0, &w, &QWidget::close);
    };
    EXPECT_EQ(RunProgramBlock(), 0);
    SetModalRunner(savedRunner);
    program.Restore();

    EXPECT_TRUE(menuShown);
    EXPECT_TRUE(op.Finished()) << op.seen.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(loadedWhileOpen);
    EXPECT_EQ(listed, QStringList{QStringLiteral("1")});
    EXPECT_FALSE(IsLoaded(plugin));
}

} // namespace
