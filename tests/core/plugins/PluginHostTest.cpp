// The plug-in host with the test plug-in (tests/plugins/testplugin): the
// scan and its order, duplicates by version, filing by kind, the menu, the
// data block a run receives, the messages both ways and the unload, also
// when "plug-in closed" is handled while Run is still on the stack.
#include "core/activation/SectionModel.h"
#include "core/db/DataModule.h"
#include "core/login/Login.h"
#include "core/plugins/PluginHost.h"
#include "platform/UserMessage.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

using namespace kt;
using namespace kt::test;

namespace {

// Builds the path of one prebuilt test plug-in: the build variant names the sub-folder and the
// file gets the .ktp ending. For example, Built("v1", "TestPlug") gives
// <KT_TEST_PLUGIN_DIR>/v1/TestPlug.ktp.
QString Built(const char* form, const char* file)
{
    return QStringLiteral(KT_TEST_PLUGIN_DIR "/%1/%2.ktp").arg(QLatin1String(form), QLatin1String(file));
}

// Whether the library at path is mapped in this process.
bool IsLoaded(const QString& path)
{
    // RTLD_NOLOAD makes dlopen answer with a handle only when the library is already mapped, and
    // never maps it itself.
    void* h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    // The handle just obtained raised the library's reference count, so it is closed again;
    // otherwise this check would keep the library mapped and later checks would see it loaded.
    if (h)
        dlclose(h);
    return h != nullptr;
}

// Stands in for the main window: records what reaches it. Code 8 is
// answered with 5; code 100 runs the event loop, as a modal window of a
// plug-in would, and notes what the host then holds.
class MainWindowStandIn : public QObject {
public:
    struct Seen {
        quintptr wParam;
        qintptr lParam;
        bool hourglass;   // the host's wait cursor was over the application
    };
    std::vector<Seen> seen;
    TKTPlug* host = nullptr;
    // Stays -1 unless a code-100 message arrives while host is set.
    int loadedInNestedLoop = -1;
    bool pendingInNestedLoop = false;
    // Runs only for code 100, after the posted events are delivered.
    // TheHostLivesUntilNoRunIsOnTheStack uses it to drop the host's owner in the middle of a run.
    std::function<void()> onNested;   // in the event loop of code 100

protected:
    // Only user messages are handled here; every other event goes to QObject so that normal object
    // behaviour is kept.
    bool event(QEvent* e) override
    {
        if (e->type() != UserMessageEvent::EventType())
            return QObject::event(e);
        auto& m = static_cast<UserMessageEvent&>(*e);
        // hourglass is read at delivery time, so it shows whether the host still had its override
        // cursor set while the plug-in's send was being handled.
        seen.push_back({m.wParam(), m.lParam(), QGuiApplication::overrideCursor() != nullptr});
        // The answer is written into the event, so the plug-in's send_message returns 5, which the
        // plug-in reports as restore_result.
        if (m.lParam() == KT_CODE_RESTORE_VERSION)
            m.result = 5;
        if (m.lParam() == 100 && host) {
            // Delivering the pending events here hands over the close notice that close_nested
            // posted just before it sent code 100. What is recorded next therefore shows whether
            // the host unloaded while Run was still on the stack.
            QCoreApplication::processEvents();
            loadedInNestedLoop = static_cast<int>(host->Loaded.size());
            pendingInNestedLoop = !host->Loaded.empty() && host->Loaded.front().second.UnloadPending;
        }
        if (m.lParam() == 100 && onNested) {
            QCoreApplication::processEvents();
            onNested();
        }
        // Every user message counts as handled, whatever its code.
        return true;
    }
};

// The program-wide message hook of the main window: every window message
// passes through the host first.
class AppHook : public QObject {
public:
    TKTPlug* host = nullptr;
    int closedNotices = 0;

protected:
    // Installed on qApp, this filter sees each event before its target does. It counts the close
    // notices aimed at the application object and passes every user message to the host. Returning
    // false lets the event still reach its target.
    bool eventFilter(QObject* target, QEvent* e) override
    {
        if (e->type() == UserMessageEvent::EventType() && host) {
            const auto& m = static_cast<const UserMessageEvent&>(*e);
            if (target == HostWindowObject(HostWindow::Application) && m.lParam() == KT_CODE_PLUGIN_CLOSED)
                ++closedNotices;
            host->AppMessage(target, m);
        }
        return false;
    }
};

class PluginHostTest : public ::testing::Test {
protected:
    // PATH is emptied so that the scan searches no PATH folders unless a test sets some. The hooks
    // are saved because tests replace them, and TearDown puts them back.
    void SetUp() override
    {
        m_savedPath = qgetenv("PATH");
        qputenv("PATH", "");
        m_savedHooks = PlugHooks();
        // The plug-in reads plug_script and writes plug_report through this same connection.
        dm().DB1.open(folder.dbPath());
        dm().DB1.exec(QStringLiteral("create table plug_script (action text);"
                                     "create table plug_report (key text, value text)"));
        SetHostWindow(HostWindow::Main, &mainWindow);
        hook.host = &host;
        mainWindow.host = &host;
        // Must be in place before any run, because close notices reach the host only through this
        // filter.
        qApp->installEventFilter(&hook);
        // Without a mask a scan matches no file, so it is added before any Load.
        host.AddMask(QStringLiteral("*.ktp"));
    }
    void TearDown() override
    {
        // What a test left posted reaches this test's host, not the next one's.
        QCoreApplication::processEvents();
        qApp->removeEventFilter(&hook);
        SetHostWindow(HostWindow::Main, nullptr);
        // Nothing of a test stays loaded for the next one.
        for (const auto& [key, loaded] : std::vector(host.Loaded))
            host.FreeModule(loaded.Module);
        dm().DB1.close();
        // The global state that the tests changed is reset so that it does not leak into the next
        // test.
        PlugHooks() = m_savedHooks;
        VolumGroups.clear();
        ClearLoggedUser();
        SharedUserId.clear();
        qputenv("PATH", m_savedPath);
    }
    static TDtModMain& dm() { return TDtModMain::Instance(); }

    QString pluginsFolder() const { return folder.path(QStringLiteral("Plug-ins")); }
    // Copies a build into folderPath, creating the folder first, and keeps the file name unless
    // another name is given. The ASSERT leaves only this helper, not the calling test.
    static void Put(const QString& from, const QString& folderPath, const QString& name = QString())
    {
        QDir().mkpath(folderPath);
        const QString to = folderPath + QLatin1Char('/') + (name.isEmpty() ? QFileInfo(from).fileName() : name);
        ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
    }
    // Each action becomes one row. The plug-in only asks whether a row exists, so the order and
    // any repeats make no difference.
    void Script(const QStringList& actions)
    {
        for (const QString& a : actions)
            dm().DB1.exec(QStringLiteral("insert into plug_script (action) values (?)"), {a});
    }
    // What the plug-in wrote, read through a connection of its own.
    QMap<QString, QStringList> Report() const
    {
        QMap<QString, QStringList> out;
        SecondConnection db(folder.dbPath());
        for (const QStringList& row : db.rows(QStringLiteral("select key, value from plug_report order by rowid")))
            out[row.at(0)] << row.at(1);
        return out;
    }
    // The plug-ins folder is handed over as the first folder of the search.
    void LoadHost() { host.Load({pluginsFolder()}); }
    // Runs the Exec plug-in of that name with the actions given.
    void RunWith(const QString& name, const QStringList& actions)
    {
        Script(actions);
        EXPECT_TRUE(host.RunByName(name, PlugKind::Exec));
    }

    // Declared before host, so it is destroyed after host and the host's files outlive it.
    TempProgramFolder folder;
    TKTPlug host;
    MainWindowStandIn mainWindow;
    AppHook hook;
    QByteArray m_savedPath;
    PlugHostHooks m_savedHooks;
};

// One "Name Version" string per entry, in list order.
QStringList Names(const TKTPlugList& list)
{
    QStringList out;
    for (const TKTPlugEntry& e : list)
        out << e.Info.Name + QLatin1Char(' ') + e.Info.Version;
    return out;
}

} // namespace

TEST(PlugVersions, CompareAndParse)
{
    // Only version and name vary; group and kind are fixed.
    const auto info = [](const char* version, const char* name = "P") {
        return TKTInfoObj{QLatin1String(version), QLatin1String(name), QStringLiteral("G"), QStringLiteral("Exec"),
                          {}, {}, {}};
    };
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    // The expectations show how versions compare. A missing part, or one that is not a number
    // ("x", "-1"), counts as 0. Parts compare as numbers: 10 beats 9, and 4294967295 beats 1.
    // Being lower in the first, second, third or fourth part gives 4, 2, 3 or 5, and being greater
    // in the fourth gives 6.
    const Case cases[] = {
        {"3.0.0.0", "3.0.0.0", 0}, {"2.9.0.0", "3.0.0.0", 4}, {"3.0.0.0", "3.1.0.0", 2}, {"3.0.0.0", "3.0.1.0", 3},
        {"3.0.0.0", "3.0.0.10", 5}, {"3.0.0.10", "3.0.0.9", 6}, {"3", "3.0.0.0", 0}, {"3.x.0.0", "3.0.0.0", 0},
        {"3.-1.0.0", "3.0.0.0", 0}, {"", "0.0.0.1", 5}, {"4294967295.0.0.0", "1.0.0.0", 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareInfo(info(c.a), info(c.b)), c.result) << c.a << " vs " << c.b;
    // Different names give 8 even when the versions are equal.
    EXPECT_EQ(CompareInfo(info("1.0.0.0", "P"), info("1.0.0.0", "Q")), 8);
    EXPECT_EQ(CompareInfo(info("1.0.0.0", "p"), info("2.0.0.0", "P")), 4);   // names match without regard to case
}

TEST(PlugVersions, DuplicatesKeepTheGreatestVersionAndOfEqualOnesTheFirstFound)
{
    const auto entry = [](const char* path, const char* name, const char* version) {
        return TKTPlugEntry{QLatin1String(path), {QLatin1String(version), QLatin1String(name), QStringLiteral("G"),
                                                  QStringLiteral("Exec"), {}, {}, {}}};
    };
    struct Case {
        TKTPlugList list;
        QStringList kept;
    };
    const Case cases[] = {
        {{entry("a", "P", "3.0.0.0"), entry("b", "P", "2.9.0.0")}, {"a"}},
        {{entry("a", "P", "2.9.0.0"), entry("b", "P", "3.0.0.0")}, {"b"}},
        {{entry("a", "P", "3.0.0.0"), entry("b", "P", "3.0.0.10")}, {"b"}},
        {{entry("a", "P", "1.0.0.0"), entry("b", "P", "1.0.0.0"), entry("c", "P", "1.0.0.0")}, {"a"}},
        {{entry("a", "P", "1.0.0.0"), entry("b", "Q", "0.1.0.0"), entry("c", "P", "2.0.0.0"),
          entry("d", "P", "2.0.0.0")},
         {"b", "c"}},
    };
    for (const Case& c : cases) {
        TKTPlugList list = c.list;
        RemoveDuplicates(list);
        QStringList kept;
        for (const TKTPlugEntry& e : list)
            kept << e.Path;
        EXPECT_EQ(kept, c.kept);
    }
}

TEST_F(PluginHostTest, ScanLooksInPluginsThenProgramFolderThenAbsolutePathFolders)
{
    QTemporaryDir onPath;
    const QString pathFolder = QFileInfo(onPath.path()).canonicalFilePath();
    // Empty and relative entries name the current folder: never searched.
    qputenv("PATH", QStringLiteral("::relative/bin:%1:%2:/no/such/folder").arg(pathFolder, folder.folder()).toUtf8());
    LoadHost();
    // Canonical paths, because the host reports resolved folders.
    const QString program = QFileInfo(folder.folder()).canonicalFilePath();
    EXPECT_EQ(host.ScannedFolders(),
              (QStringList{QFileInfo(pluginsFolder()).canonicalFilePath(), program, pathFolder}));
}

TEST_F(PluginHostTest, DuplicateFilesOfOnePlugInAreResolvedByVersionThenBySearchOrder)
{
    QTemporaryDir onPath;
    // The PATH holds only the temporary folder, the third place searched.
    qputenv("PATH", onPath.path().toUtf8());
    const QString v1 = Built("v1", "TestPlug"), v2 = Built("v2", "TestPlug");
    struct Case {
        QString plugins, program, path;   // which build lies in each folder ("" none)
        QString keptFolder;
        QString keptVersion;
    };
    const QString pl = QStringLiteral("plugins"), pr = QStringLiteral("program"), pa = QStringLiteral("path");
    const Case cases[] = {
        {v1, v2, {}, pr, QStringLiteral("3.0.0.10")},
        {v2, {}, v1, pl, QStringLiteral("3.0.0.10")},
        {v1, {}, v2, pa, QStringLiteral("3.0.0.10")},
        {v1, v1, {}, pl, QStringLiteral("3.0.0.0")},
        {{}, v1, v1, pr, QStringLiteral("3.0.0.0")},
    };
    for (const Case& c : cases) {
        const QString where[] = {pluginsFolder(), folder.path(QStringLiteral(".")), onPath.path()};
        const QString* files[] = {&c.plugins, &c.program, &c.path};
        for (int i = 0; i < 3; ++i) {
            // Clears each folder first so that a file from an earlier case cannot take part.
            QFile::remove(where[i] + QStringLiteral("/TestPlug.ktp"));
            if (!files[i]->isEmpty())
                Put(*files[i], where[i]);
        }
        // A fresh host for each case keeps earlier lists out of the way; it needs its own mask.
        TKTPlug scan;
        scan.AddMask(QStringLiteral("*.ktp"));
        scan.Load({pluginsFolder()});
        ASSERT_EQ(scan.Exec.size(), 1u);
        // The folder holding the kept file, made canonical so it compares with the expected
        // folder.
        const QString kept = QFileInfo(QFileInfo(scan.Exec[0].Path).path()).canonicalFilePath();
        const QString expected = QFileInfo(c.keptFolder == pl   ? where[0]
                                           : c.keptFolder == pr ? where[1]
                                                                : where[2])
                                     .canonicalFilePath();
        EXPECT_EQ(kept, expected) << c.keptFolder.toStdString();
        EXPECT_EQ(scan.Exec[0].Info.Version, c.keptVersion);
    }
}

TEST_F(PluginHostTest, LibrariesAreFiledByKindAndOthersAreSkipped)
{
    Put(Built("v1", "TestPlug"), pluginsFolder());
    Put(Built("menu", "Lister"), pluginsFolder());
    Put(Built("struct", "Shaper"), pluginsFolder());
    Put(Built("noinfo", "NoInfo"), pluginsFolder());
    // A second copy with the same name and version: only one TestPlug entry survives in Exec.
    Put(Built("v1", "TestPlug"), pluginsFolder(), QStringLiteral("Upper.KTP"));   // the pattern ignores case
    QFile junk(pluginsFolder() + QStringLiteral("/Junk.ktp"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();
    // The mask does not match the ".so" ending, so this file is neither listed nor named in a
    // message.
    Put(Built("menu", "Lister"), pluginsFolder(), QStringLiteral("Lister.so"));   // not a plug-in file name

    // Collects the messages the host shows while this object exists.
    MessageRecorder messages;
    LoadHost();
    // A file that is no library is skipped before the loader sees it, and named.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("The plug-in file %1/Junk.ktp was not loaded: it is not an "
                                                           "ELF shared library.")
                                                .arg(QFileInfo(pluginsFolder()).canonicalFilePath())});
    EXPECT_EQ(Names(host.Exec), QStringList{QStringLiteral("TestPlug 3.0.0.0")});
    EXPECT_EQ(Names(host.Other), QStringList{QStringLiteral("Lister 3.0.0.0")});
    EXPECT_EQ(Names(host.Struct), QStringList{QStringLiteral("Shaper 3.0.0.0")});
    EXPECT_TRUE(host.Info.empty());
    // Ident and Spare2 come from the plug-in's GetInfo slots.
    EXPECT_EQ(host.Exec[0].Info.Ident, QStringLiteral("lb01"));
    EXPECT_EQ(host.Exec[0].Info.Spare2, QStringLiteral("None"));
    // The scan leaves nothing loaded.
    EXPECT_FALSE(IsLoaded(pluginsFolder() + QStringLiteral("/TestPlug.ktp")));

    // A struct-kind plug-in is listed and never run; no kind list holds it.
    EXPECT_FALSE(host.RunByName(QStringLiteral("Shaper"), PlugKind::Exec));
    EXPECT_FALSE(host.RunByName(QStringLiteral("Shaper"), 1));
    EXPECT_FALSE(host.RunByName(QStringLiteral("Shaper"), 3));
    // No Initalize ran, because the plug-in writes "init" first thing.
    EXPECT_TRUE(Report().isEmpty());
}

TEST_F(PluginHostTest, ATruncatedFileIsNeverLoadedAtTheScanOrAtARunAndIsNamed)
{
    Put(Built("v1", "TestPlug"), pluginsFolder());
    Put(Built("menu", "Lister"), pluginsFolder());
    const QString lister = QFileInfo(pluginsFolder()).canonicalFilePath() + QStringLiteral("/Lister.ktp");
    // Cut inside its code segment, which starts at the second page.
    const qint64 cut = 5000;
    QFile::resize(lister, cut);
    MessageRecorder messages;
    // The truncated Lister is left out of Other at scan time, and the scan raises one message, a
    // warning.
    LoadHost();
    EXPECT_EQ(Names(host.Exec), QStringList{QStringLiteral("TestPlug 3.0.0.0")});
    EXPECT_TRUE(host.Other.empty());
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(
        QStringLiteral("The plug-in file %1 was not loaded: it is truncated: a segment ends at byte ").arg(lister)))
        << messages.texts()[0].toStdString();
    EXPECT_EQ(messages.messages()[0].type, MsgDlgType::Warning);
    EXPECT_FALSE(IsLoaded(lister));

    // Truncated after the scan: the run finds it so and loads nothing.
    const QString plug = host.Exec[0].Path;
    // The file is cut after it was listed, so only the run can find it truncated.
    QFile::resize(plug, cut);
    messages.clear();
    // RunWith still expects RunByName to answer true, even though nothing is loaded.
    RunWith(QStringLiteral("TestPlug"), {});
    EXPECT_TRUE(host.Loaded.empty());
    EXPECT_FALSE(IsLoaded(plug));
    EXPECT_TRUE(Report().isEmpty());
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("The plug-in file %1 was not loaded: it is truncated").arg(plug)))
        << messages.texts()[0].toStdString();
}

TEST_F(PluginHostTest, ExtensionsMenuHoldsTheOtherKindByGroupAndItsItemsRunThem)
{
    QWidget parent;
    {
        // Scoped so that the menu is deleted at once. Before any scan the menu has its title but
        // no items.
        std::unique_ptr<QMenu> empty(host.BuildMenu(QStringLiteral("Extensions"), &parent));
        EXPECT_EQ(empty->title(), QStringLiteral("Extensions"));
        EXPECT_TRUE(empty->actions().isEmpty());
    }
    Put(Built("menu", "Lister"), pluginsFolder());
    Put(Built("v1", "TestPlug"), pluginsFolder());
    LoadHost();
    // Only Lister, of the Other kind, appears, under a sub-menu named after its group. The Exec
    // plug-in TestPlug is left out.
    std::unique_ptr<QMenu> menu(host.BuildMenu(QStringLiteral("Extensions"), &parent));
    ASSERT_EQ(menu->actions().size(), 1);
    QMenu* tools = menu->actions().at(0)->menu();
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->title(), QStringLiteral("Tools"));
    ASSERT_EQ(tools->actions().size(), 1);
    EXPECT_EQ(tools->actions().at(0)->text(), QStringLiteral("Lister"));

    // With "close" the plug-in posts its close notice, so the run ends unloaded once the loop
    // delivers it.
    Script({QStringLiteral("close")});
    tools->actions().at(0)->trigger();
    // info0 is the name slot of the info block the plug-in was handed.
    EXPECT_EQ(Report().value(QStringLiteral("info0")), QStringList{QStringLiteral("Lister")});
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.Loaded.empty());

    // Once the host has shut down its menu's items do nothing.
    host.Shutdown();
    tools->actions().at(0)->trigger();
    EXPECT_EQ(Report().value(QStringLiteral("init")).size(), 1);
}

TEST_F(PluginHostTest, DataBlockCarriesTheRunsValuesBeforeAndAfterLogin)
{
    Put(Built("v1", "TestPlug"), pluginsFolder());
    Put(Built("history", "History"), pluginsFolder());
    LoadHost();
    const QString skin = folder.path(QStringLiteral("Skins/first/skin.ini"));
    // Clears the report so that each key holds exactly one value. The module is freed afterwards
    // so that the next check starts from nothing loaded.
    const auto check = [&](const QString& name, const QMap<QString, QString>& expected) {
        dm().DB1.exec(QStringLiteral("delete from plug_report"));
        ASSERT_TRUE(host.RunByName(name, PlugKind::Exec));
        ASSERT_EQ(host.Loaded.size(), 1u);
        const QMap<QString, QStringList> report = Report();
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            EXPECT_EQ(report.value(it.key()), QStringList{it.value()}) << name.toStdString() << " " << it.key().toStdString();
        // The key of the Loaded entry is the module handle as a decimal number, the same form in
        // which the plug-in reports it.
        EXPECT_EQ(report.value(QStringLiteral("module")), QStringList{host.Loaded.front().first});
        host.FreeModule(host.Loaded.front().second.Module);
    };
    // The connection's handle in decimal, as the plug-in's report_address writes it.
    const QString db = QString::number(reinterpret_cast<quintptr>(dm().DB1.handle()));

    // The start-up run: nobody has logged in, no section model yet.
    QMap<QString, QString> before{
        {"app", "1"}, {"main", "2"}, {"db", db}, {"info0", "TestPlug"}, {"info1", "Executable"},
        {"info2", "3.0.0.0"}, {"info3", "Exec"}, {"info4", skin}, {"info5", "None"}, {"info6", "None"},
        {"info7", ""}, {"info8", folder.folder()}, {"info9", "<null>"}, {"info1007", "<null>"}, {"slot4", "null"},
        {"slot9", "null"}, {"slot8", "0"}, {"ident0", ""}, {"ident1", ""}, {"ident2", ""}, {"row", "-1"},
        {"volume", "-1"}, {"api_size", "1"}, {"api_version", "1"}, {"skin_size", "1"}, {"skin_file", skin},
    };
    // The lower-case name still finds TestPlug, so RunByName matches names without regard to case.
    // An empty slot reads as "<null>", the plug-in's text for a null value.
    check(QStringLiteral("testplug"), before);

    // Logged in, a current ad, the cars' constructors sub-section chosen.
    LoggedUserIdent = QStringLiteral("u-ident");
    LoggedDiskIdent = QStringLiteral("0A1B2C3D");
    LoggedUserId = SharedUserId = QStringLiteral("7");
    PlugHooks().currentRowId = [] { return 17; };
    PlugHooks().currentGroup = [] { return 0; };
    RVolum own, constr;
    own.GroupCode = constr.GroupCode = QStringLiteral("auto");
    constr.SubCode = QStringLiteral("constr");
    constr.Selected = 1;
    // The second group entry is the selected sub-section, so the volume sent should be the id of
    // its s_debris row.
    VolumGroups = {{own, constr}};
    // Static so that the capture-less lambda can hand out its address.
    static const int grid = 0;
    PlugHooks().historyGrid = [] { return static_cast<const void*>(&grid); };
    const QString constrId = SecondConnection(folder.dbPath())
                                 .scalar(QStringLiteral("select id from s_debris where value_ = 'auto2constr'"));
    ASSERT_FALSE(constrId.isEmpty());
    QMap<QString, QString> after = before;
    after.insert({{"info7", "7"}, {"ident0", "u-ident"}, {"ident1", "0A1B2C3D"}, {"ident2", "7"}, {"row", "17"},
                  {"volume", constrId}});
    check(QStringLiteral("TestPlug"), after);

    // Only a plug-in whose name upper-cases to HISTORY gets the history grid.
    after.insert({{"info0", "history"}, {"slot8", QString::number(reinterpret_cast<quintptr>(&grid))}});
    // The History build runs here, and slot8 now carries the grid's address instead of 0.
    check(QStringLiteral("HISTORY"), after);
}

TEST_F(PluginHostTest, MessagesFromAPlugInReachTheirWindows)
{
    Put(Built("v1", "TestPlug"), pluginsFolder());
    LoadHost();
    int reloads = 0;
    // Counts the reloads that a posted refresh causes.
    PlugHooks().reloadLists = [&] { ++reloads; };
    // Run handles bad_message, then restore, then refresh, whatever the order of the rows.
    RunWith(QStringLiteral("TestPlug"), {QStringLiteral("restore"), QStringLiteral("refresh"),
                                         QStringLiteral("bad_message")});
    // Sent: handled before the send returned, with the handler's answer.
    ASSERT_EQ(mainWindow.seen.size(), 1u);
    // Only the send reaches the main window; the posts go to the application object.
    EXPECT_EQ(mainWindow.seen[0].wParam, 42u);
    EXPECT_EQ(mainWindow.seen[0].lParam, KT_CODE_RESTORE_VERSION);
    // Sent from Run: the hourglass of the start is gone once Initalize returned.
    EXPECT_FALSE(mainWindow.seen[0].hourglass);
    const QMap<QString, QStringList> report = Report();
    EXPECT_EQ(report.value(QStringLiteral("restore_result")), QStringList{QStringLiteral("5")});
    // A message that is not WM_USER is refused: post_message answers 0.
    EXPECT_EQ(report.value(QStringLiteral("bad_message")), QStringList{QStringLiteral("0")});
    // The refresh post was accepted, so it answers 1, but nothing has been delivered yet.
    EXPECT_EQ(report.value(QStringLiteral("refresh")), QStringList{QStringLiteral("1")});
    // Posted: the lists reload when the loop delivers it.
    EXPECT_EQ(reloads, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(reloads, 1);
}

TEST_F(PluginHostTest, ALoadedPlugInIsIdledNotRunAgainAndUnloadedOnlyByItsOwnCloseNotice)
{
    const QString path = pluginsFolder() + QStringLiteral("/TestPlug.ktp");
    Put(Built("v1", "TestPlug"), pluginsFolder());
    LoadHost();
    RunWith(QStringLiteral("TestPlug"), {});
    ASSERT_EQ(host.Loaded.size(), 1u);
    // The module handle doubles as the id the plug-in puts in wParam of its close notice.
    void* module = host.Loaded.front().second.Module;
    const quintptr id = reinterpret_cast<quintptr>(module);
    void* found = nullptr;
    EXPECT_TRUE(host.FindModule(QStringLiteral("testplug"), &found));
    EXPECT_EQ(found, module);
    // No status export: nothing to show.
    QString status;
    // A plug-in without get_restruct_status gives no status and answers false.
    EXPECT_FALSE(host.RestructStatus(QStringLiteral("TestPlug"), &status));

    EXPECT_TRUE(host.IsRunning(0, kPlugListExec));
    // A second run of a loaded plug-in answers true without calling Initalize again, so "init"
    // stays at one.
    EXPECT_TRUE(host.RunByName(QStringLiteral("TestPlug"), PlugKind::Exec));
    host.Idle();
    host.Idle();
    QMap<QString, QStringList> report = Report();
    EXPECT_EQ(report.value(QStringLiteral("init")).size(), 1);
    EXPECT_EQ(report.value(QStringLiteral("idle")).size(), 2);

    // Nothing but code 1 with its own id, to the application window, unloads it.
    QObject* app = HostWindowObject(HostWindow::Application);
    // A wrong id to the application object, the right id to the main window, and other codes with
    // the right id: none of these unload.
    PostUserMessage(app, id + 1, KT_CODE_PLUGIN_CLOSED);
    PostUserMessage(&mainWindow, id, KT_CODE_PLUGIN_CLOSED);
    for (qintptr code : {2, 3, 4, 5, 6, 8, 13})
        PostUserMessage(app, id, code);
    QCoreApplication::processEvents();
    EXPECT_EQ(host.Loaded.size(), 1u);
    EXPECT_TRUE(IsLoaded(path));

    // Code 1 with the module's own id, sent to the application object, is the only message that
    // unloads.
    PostUserMessage(app, id, KT_CODE_PLUGIN_CLOSED);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.Loaded.empty());
    EXPECT_FALSE(IsLoaded(path));
    EXPECT_FALSE(host.FindModule(QStringLiteral("TestPlug"), &found));
    // Once the plug-in is unloaded, Idle no longer reaches it and "idle" stays at two.
    host.Idle();
    EXPECT_EQ(Report().value(QStringLiteral("idle")).size(), 2);

    // It can run again.
    RunWith(QStringLiteral("TestPlug"), {QStringLiteral("close")});
    EXPECT_EQ(Report().value(QStringLiteral("init")).size(), 2);
}

TEST_F(PluginHostTest, CloseNoticeUnloadsAfterRunHasReturnedEvenWhenHandledInsideRun)
{
    const QString path = pluginsFolder() + QStringLiteral("/TestPlug.ktp");
    Put(Built("v1", "TestPlug"), pluginsFolder());
    LoadHost();

    // Posted at the end of Run: the library is there until the loop delivers it.
    RunWith(QStringLiteral("TestPlug"), {QStringLiteral("close")});
    // The close notice is only posted, so the library stays until the loop delivers it.
    EXPECT_EQ(host.Loaded.size(), 1u);
    EXPECT_TRUE(IsLoaded(path));
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.Loaded.empty());
    EXPECT_FALSE(IsLoaded(path));

    // Delivered by an event loop inside Run: the unload waits for Run's end,
    // and the plug-in's code after that loop still runs.
    dm().DB1.exec(QStringLiteral("delete from plug_script"));
    RunWith(QStringLiteral("TestPlug"), {QStringLiteral("close_nested")});
    // Inside the nested loop the notice was already handled: the plug-in is still listed and
    // marked UnloadPending, and the unload happens after Run returns.
    EXPECT_EQ(mainWindow.loadedInNestedLoop, 1);
    EXPECT_TRUE(mainWindow.pendingInNestedLoop);
    EXPECT_EQ(Report().value(QStringLiteral("after_nested")), QStringList{QStringLiteral("1")});
    EXPECT_TRUE(host.Loaded.empty());
    EXPECT_FALSE(IsLoaded(path));
    // One notice from each of the two runs passed the hook.
    EXPECT_EQ(hook.closedNotices, 2);
}

// The host's owner lets go of it while a plug-in's Run waits in an event
// loop (as the main window that closes there would): the host lives on
// until that run has ended, unloads the library then, and goes.
TEST_F(PluginHostTest, TheHostLivesUntilNoRunIsOnTheStack)
{
    const QString path = pluginsFolder() + QStringLiteral("/TestPlug.ktp");
    Put(Built("v1", "TestPlug"), pluginsFolder());
    // The raw pointer stays in use after the owner lets go, which is why the host has to outlive
    // that moment.
    auto* owned = new TKTPlug;
    std::shared_ptr<PlugHost> owner(owned);
    const std::weak_ptr<PlugHost> watch = owner;
    owned->AddMask(QStringLiteral("*.ktp"));
    owned->Load({pluginsFolder()});
    hook.host = owned;
    mainWindow.host = nullptr;
    bool runningInLoop = false;
    bool aliveAfterItsOwnerLetGo = false;
    mainWindow.onNested = [&] {
        runningInLoop = owned->Running();
        owner.reset();
        aliveAfterItsOwnerLetGo = !watch.expired();
    };
    // Both tables are reset so that only close_nested drives this run and only its report is read.
    dm().DB1.exec(QStringLiteral("delete from plug_script; delete from plug_report"));
    dm().DB1.exec(QStringLiteral("insert into plug_script (action) values ('close_nested')"));
    EXPECT_TRUE(owned->RunByName(QStringLiteral("TestPlug"), PlugKind::Exec));
    // The fixture's pointers are restored at once, so the hook no longer refers to the host that
    // has just gone.
    mainWindow.onNested = nullptr;
    hook.host = &host;
    mainWindow.host = &host;
    EXPECT_TRUE(runningInLoop);
    EXPECT_TRUE(aliveAfterItsOwnerLetGo);
    // The host was destroyed once the run ended, after it had unloaded the library.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(Report().value(QStringLiteral("after_nested")), QStringList{QStringLiteral("1")});
    EXPECT_FALSE(IsLoaded(path));
}

TEST_F(PluginHostTest, AFailedStartUnloadsTheLibraryWithoutRunningIt)
{
    const QString path = pluginsFolder() + QStringLiteral("/TestPlug.ktp");
    Put(Built("v1", "TestPlug"), pluginsFolder());
    LoadHost();
    struct Case {
        const char* what;
        bool refuse;        // Initalize answers 0
        bool noDataBlock;   // the host could not build the data block
        int inits;
    };
    // The refused case is first: the replaced OnGetInitData stays in place afterwards.
    const Case cases[] = {{"refused", true, false, 1}, {"no data block", false, true, 0}};
    for (const Case& c : cases) {
        dm().DB1.exec(QStringLiteral("delete from plug_script; delete from plug_report"));
        if (c.noDataBlock)
            host.OnGetInitData = [](int, const QString&, int, const TKTPlugList&, void*) -> void*** { return nullptr; };
        RunWith(QStringLiteral("TestPlug"), c.refuse ? QStringList{QStringLiteral("refuse")} : QStringList{});
        const QMap<QString, QStringList> report = Report();
        // "init" counts the Initalize calls: one when refused, none without a data block. In both
        // cases "run" stays empty.
        EXPECT_EQ(report.value(QStringLiteral("init")).size(), c.inits) << c.what;
        EXPECT_TRUE(report.value(QStringLiteral("run")).isEmpty()) << c.what;
        EXPECT_TRUE(host.Loaded.empty()) << c.what;
        EXPECT_FALSE(IsLoaded(path)) << c.what;
    }
    // A name that is not there, and an index outside the list, do nothing.
    EXPECT_FALSE(host.RunByName(QStringLiteral("Nobody"), PlugKind::Exec));
    // The Exec list holds a single entry, so indexes 1 and -1 are both outside it.
    EXPECT_FALSE(host.RunByIndex(1, kPlugListExec));
    EXPECT_FALSE(host.RunByIndex(-1, kPlugListExec));
}

TEST(PlugInExports, EachLibraryShowsExactlyTheInterface)
{
    // The exported names as the host resolves them, the spelling "Initalize" included.
    const std::set<std::string> common{"GetInfo", "Initalize", "Run", "MyIdle", "GetData", "PutData", "Release"};
    std::set<std::string> restructor = common;
    restructor.insert("get_restruct_status");
    struct Case {
        QString file;
        std::set<std::string> exports;
    };
    // The restructor library exports get_restruct_status on top of the common set.
    const Case cases[] = {{QStringLiteral(KT_RESTRUCTOR_FILE), restructor}, {Built("v1", "TestPlug"), common}};
    for (const Case& c : cases) {
        QProcess nm;
        // nm -D --defined-only lists the dynamic symbols that each library defines, one per line,
        // with the name in the third column.
        nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), c.file});
        ASSERT_TRUE(nm.waitForFinished()) << "nm could not run";
        ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
        std::set<std::string> names;
        for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            // Lines with fewer than three columns, such as the empty last one, carry no name and
            // are skipped.
            if (parts.size() >= 3)
                names.insert(parts.at(2).toStdString());
        }
        // The sets must match exactly: a missing export or an extra one both fail.
        EXPECT_EQ(names, c.exports) << c.file.toStdString();
    }
}
