// Restructor.ktp as built, loaded by the real plug-in host on real database
// files: the upgrade of a first-shipped database, the post-update, the
// status reports, the single close notice and the unload; then the
// program's start on a first-shipped database, in this process and as a
// real copy of the program.
#include "app/ProgramMain.h"
#include "core/db/DataModule.h"
#include "core/plugins/PluginHost.h"
#include "mainwin/dialogs/Splash.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "platform/IniFile.h"
#include "platform/UserMessage.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <sqlite3.h>

using namespace kt;
using namespace kt::test;

namespace {

const QString kCheck = QStringLiteral("data structure check ...");
const QString kModifying = QStringLiteral("modifying tables ");
const QString kLoading = QStringLiteral("Loading ...");
const QString kProcessing = QStringLiteral("Processing data ...");

bool IsLoaded(const QString& path)
{
    void* h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

QStringList Tables(const QString& db)
{
    QStringList out;
    for (const QStringList& row : SecondConnection(db).rows(
             QStringLiteral("select name from sqlite_master where type = 'table' order by name")))
        out << row.at(0);
    return out;
}

// The structure as the program reads it: every table with its columns.
QStringList Structure(const QString& db)
{
    QStringList out;
    const SecondConnection c(db);
    for (const QString& table : Tables(db))
        out << table + QLatin1Char(':') + c.columns(table).join(QLatin1Char(','));
    return out;
}

// The main window, as far as the plug-in sees it: on "status changed" it
// asks the host for the text.
class MainWindowStandIn : public QObject {
public:
    TKTPlug* host = nullptr;
    QStringList statuses;
    int wrongIds = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != UserMessageEvent::EventType())
            return QObject::event(e);
        const auto& m = static_cast<const UserMessageEvent&>(*e);
        if (m.lParam() == KT_CODE_STATUS_CHANGED) {
            void* module = nullptr;
            if (!host->FindModule(QStringLiteral("DbWatcher"), &module) || reinterpret_cast<quintptr>(module) != m.wParam())
                ++wrongIds;
            QString text;
            if (host->RestructStatus(QStringLiteral("DbWatcher"), &text))
                statuses << text;
        }
        return true;
    }
};

class AppHook : public QObject {
public:
    TKTPlug* host = nullptr;
    int closedNotices = 0;

protected:
    bool eventFilter(QObject* target, QEvent* e) override
    {
        if (e->type() == UserMessageEvent::EventType()) {
            const auto& m = static_cast<const UserMessageEvent&>(*e);
            if (target == HostWindowObject(HostWindow::Application) && m.lParam() == KT_CODE_PLUGIN_CLOSED)
                ++closedNotices;
            host->AppMessage(target, m);
        }
        return false;
    }
};

// A program folder with the database given and the built plug-in in its
// Plug-ins/, the data module connected, the host loaded.
class RestructorRun : public ::testing::Test {
protected:
    explicit RestructorRun(const QString& db = QStringLiteral(KT_FIRST_SHIPPED_DB))
        : folder(db)
    {
    }
    void SetUp() override
    {
        m_savedPath = qgetenv("PATH");
        qputenv("PATH", "");
        ASSERT_TRUE(QFile::copy(QStringLiteral(KT_RESTRUCTOR_FILE), pluginPath()));
        dm().DB1.open(folder.dbPath());
        SetHostWindow(HostWindow::Main, &mainWindow);
        mainWindow.host = hook.host = &host;
        qApp->installEventFilter(&hook);
        host.AddMask(QStringLiteral("*.ktp"));
        host.Load({folder.path(QStringLiteral("Plug-ins"))});
    }
    void TearDown() override
    {
        QCoreApplication::processEvents();
        qApp->removeEventFilter(&hook);
        SetHostWindow(HostWindow::Main, nullptr);
        dm().DB1.close();
        qputenv("PATH", m_savedPath);
    }
    static TDtModMain& dm() { return TDtModMain::Instance(); }
    QString pluginPath() const { return folder.path(QStringLiteral("Plug-ins/Restructor.ktp")); }
    void AddTyres(const QStringList& sizes, const QStringList& categories = {})
    {
        for (int i = 0; i < sizes.size(); ++i) {
            if (categories.isEmpty())
                dm().DB1.exec(QStringLiteral("insert into basetyre (tr_size) values (?)"), {sizes[i]});
            else
                dm().DB1.exec(QStringLiteral("insert into basetyre (tr_size, id_s_typetyre_category) values (?, ?)"),
                              {sizes[i], categories[i]});
        }
    }
    QStringList Categories() const
    {
        QStringList out;
        for (const QStringList& row : SecondConnection(folder.dbPath())
                                          .rows(QStringLiteral("select id_s_typetyre_category from basetyre order by id")))
            out << row.at(0);
        return out;
    }
    // Runs "DbWatcher" as the start-up does and checks the close handshake:
    // one notice, handled once Run has returned.
    void RunAndClose()
    {
        EXPECT_TRUE(host.RunByName(QStringLiteral("DbWatcher"), PlugKind::Exec));
        EXPECT_EQ(host.Loaded.size(), 1u);
        EXPECT_TRUE(IsLoaded(pluginPath()));
        QCoreApplication::processEvents();
        EXPECT_EQ(hook.closedNotices, 1);
        EXPECT_TRUE(host.Loaded.empty());
        EXPECT_FALSE(IsLoaded(pluginPath()));
        EXPECT_EQ(mainWindow.wrongIds, 0);
    }

    TempProgramFolder folder;
    TKTPlug host;
    MainWindowStandIn mainWindow;
    AppHook hook;
    QByteArray m_savedPath;
};

class RestructorOnUpgradedDatabase : public RestructorRun {
protected:
    RestructorOnUpgradedDatabase()
        : RestructorRun(QStringLiteral(KT_STARTER_DB))
    {
    }
};

} // namespace

TEST(RestructorLibrary, DescribesItselfAndHasNoStatusBeforeItsFirstReport)
{
    void* h = dlopen(KT_RESTRUCTOR_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    const auto getInfo = reinterpret_cast<kt_GetInfo_fn>(dlsym(h, "GetInfo"));
    const auto status = reinterpret_cast<kt_get_restruct_status_fn>(dlsym(h, "get_restruct_status"));
    const auto initialize = reinterpret_cast<kt_Initalize_fn>(dlsym(h, "Initalize"));
    ASSERT_TRUE(getInfo && status && initialize);
    const kt_info_block* block = getInfo();
    const char* const expected[] = {"DbWatcher", "Executable", "3.0.0.0", "Exec", "lb01", "None", "None"};
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(block->slot[i], expected[i]) << i;
    for (int i = 7; i < KT_INFO_SLOTS; ++i)
        EXPECT_EQ(block->slot[i], nullptr) << i;
    EXPECT_STREQ(status(), "");

    // A data block without a connection is refused.
    void* dataSlots[KT_DATA_SLOTS] = {};
    void** var = dataSlots;
    EXPECT_EQ(initialize(&var), 0);
    EXPECT_STREQ(status(), "");
    dlclose(h);
}

TEST_F(RestructorRun, FirstStartUpgradesReportsEveryStepAndRunsThePostUpdate)
{
    const QStringList before = Tables(folder.dbPath());
    AddTyres({QStringLiteral("195/65 R15"), QStringLiteral("185 LT R14"), QStringLiteral("225/75 r16 lt"),
              QStringLiteral("LtX 7.50")});
    RunAndClose();

    // The structure is the one the build gives its upgraded starter database.
    EXPECT_EQ(Structure(folder.dbPath()), Structure(QStringLiteral(KT_STARTER_DB)));
    QStringList expected{kCheck};
    for (const QString& table : Tables(folder.dbPath()))
        if (!before.contains(table))
            expected << QStringLiteral("create new tables [table: %1]").arg(table);
    ASSERT_GT(expected.size(), 1);
    expected << kModifying << kLoading << kProcessing << kLoading;
    QStringList seen = mainWindow.statuses;
    ASSERT_EQ(seen.size(), expected.size()) << seen.join(QLatin1Char('|')).toStdString();
    // The new tables are reported in the upgrade's own order.
    std::sort(seen.begin() + 1, seen.begin() + expected.size() - 4);
    std::sort(expected.begin() + 1, expected.end() - 4);
    EXPECT_EQ(seen, expected);

    // No category "0" is left, and sizes marked LT in any case are light-truck tyres.
    EXPECT_EQ(Categories(), (QStringList{"1", "2", "2", "2"}));
}

TEST_F(RestructorOnUpgradedDatabase, OnlyThePostUpdateChangesAnUpgradedDatabase)
{
    AddTyres({QStringLiteral("195/65 R15"), QStringLiteral("185 lt"), QStringLiteral("215 R16"),
              QStringLiteral("7.50 LT")},
             {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("3")});
    const auto schema = [this] {
        return SecondConnection(folder.dbPath()).rows(QStringLiteral("select type, name, sql from sqlite_master order by name"));
    };
    const auto schemaBefore = schema();
    RunAndClose();
    EXPECT_EQ(mainWindow.statuses, (QStringList{kCheck, kModifying, kLoading, kProcessing, kLoading}));
    EXPECT_EQ(schema(), schemaBefore);
    EXPECT_EQ(Categories(), (QStringList{"1", "2", "3", "2"}));
}

TEST_F(RestructorOnUpgradedDatabase, AFailingPostUpdateStopsItButTheRunEndsNormally)
{
    AddTyres({QStringLiteral("185 lt")}, {QStringLiteral("0")});
    dm().DB1.exec(QStringLiteral(
        "create trigger keep_tyres before update on basetyre begin select raise(abort, 'refused'); end"));
    RunAndClose();
    // The second statement did not run, and the final status never came.
    EXPECT_EQ(mainWindow.statuses, (QStringList{kCheck, kModifying, kLoading, kProcessing}));
    EXPECT_EQ(Categories(), QStringList{"0"});
}

// Another program holds the file's write lock as the start runs the upgrade
// on a database that is as the target has it (its tyres' categories right):
// the run only reads, so it ends as on a free file without meeting the
// lock (which this connection does not wait for at all here).
TEST_F(RestructorOnUpgradedDatabase, AnUpgradedDatabaseIsOnlyReadWhileAnotherProgramWritesIt)
{
    AddTyres({QStringLiteral("195/65 R15"), QStringLiteral("185 lt")}, {QStringLiteral("1"), QStringLiteral("2")});
    const auto schema = [this] {
        return SecondConnection(folder.dbPath()).rows(QStringLiteral("select type, name, sql from sqlite_master order by name"));
    };
    const auto schemaBefore = schema();
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(folder.dbPath().toUtf8().constData(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    dm().DB1.setLockWaitMs(0);
    RunAndClose();
    sqlite3_exec(writer, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    EXPECT_EQ(mainWindow.statuses, (QStringList{kCheck, kModifying, kLoading, kProcessing, kLoading}));
    EXPECT_EQ(schema(), schemaBefore);
    EXPECT_EQ(Categories(), (QStringList{"1", "2"}));
}

// The program's start: the splash shows the statuses of the upgrade, the
// program then runs on the upgraded database, and the library is gone.
TEST(ProgramStart, FirstShippedDatabaseIsUpgradedDuringTheSplash)
{
    struct RecordingHost : TKTPlug {
        QStringList* statuses;
        bool* splashAlways;
        bool RestructStatus(const QString& name, QString* status) override
        {
            const bool ok = TKTPlug::RestructStatus(name, status);
            if (ok) {
                *statuses << *status;
                *splashAlways = *splashAlways && Splash != nullptr;
            }
            return ok;
        }
    };
    TempProgramFolder folder(QStringLiteral(KT_FIRST_SHIPPED_DB));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KT_RESTRUCTOR_FILE), folder.path(QStringLiteral("Plug-ins/Restructor.ktp"))));
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", "");
    const MainWindowHooks savedHooks = MainHooks();
    QStringList statuses;
    bool splashAlways = true;
    bool upgradedWhenShown = false;
    SetPlugHostFactory([&] {
        auto host = std::make_unique<RecordingHost>();
        host->statuses = &statuses;
        host->splashAlways = &splashAlways;
        return host;
    });
    MainHooks().formActivate = [&](TFrmMain& w) {
        upgradedWhenShown = Structure(folder.dbPath()) == Structure(QStringLiteral(KT_STARTER_DB));
        QTimer::singleShot(0, &w, &QWidget::close);
    };
    MessageRecorder messages;
    EXPECT_EQ(RunProgramBlock(), 0);
    SetPlugHostFactory({});
    MainHooks() = savedHooks;
    qputenv("PATH", savedPath);
    qApp->setStyleSheet(QString());

    ASSERT_GE(statuses.size(), 5);
    EXPECT_EQ(statuses.first(), kCheck);
    EXPECT_EQ(statuses.mid(statuses.size() - 4), (QStringList{kModifying, kLoading, kProcessing, kLoading}));
    EXPECT_TRUE(splashAlways);
    EXPECT_TRUE(upgradedWhenShown);
    EXPECT_FALSE(IsLoaded(folder.path(QStringLiteral("Plug-ins/Restructor.ktp"))));
}

// A real copy of the program, started from a program folder of its own.
TEST(ProgramStart, RealProgramUpgradesAndUnloadsThePlugIn)
{
    constexpr int kPatienceMs = 60000;
    TempProgramFolder folder(QStringLiteral(KT_FIRST_SHIPPED_DB));
    const QString program = folder.path(QStringLiteral("KtOffline"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KT_PROGRAM_FILE), program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(QFile::copy(QStringLiteral(KT_RESTRUCTOR_FILE), folder.path(QStringLiteral("Plug-ins/Restructor.ktp"))));

    QTemporaryDir runtime;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KT_TEST"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QStringLiteral("/"));
    process.start(program, {});
    ASSERT_TRUE(process.waitForStarted());

    // Up: the main window has been shown, the message loop then unloads the library.
    const auto mapsPlugIn = [&] {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("Restructor.ktp");
    };
    QElapsedTimer t;
    t.start();
    bool shown = false, unloaded = false;
    while (t.elapsed() < kPatienceMs && process.state() == QProcess::Running && !(shown && unloaded)) {
        shown = IniFile(folder.iniPath()).readString(QStringLiteral("CONNECT"), QStringLiteral("Timeout"), {})
                == QLatin1String("0");
        unloaded = shown && !mapsPlugIn();
        QThread::msleep(50);
    }
    EXPECT_TRUE(shown) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(unloaded);
    EXPECT_EQ(Structure(folder.dbPath()), Structure(QStringLiteral(KT_STARTER_DB)));
    process.kill();
    process.waitForFinished();
}
