// History.ktp as built: its exports, and the whole road in the real
// program on a copy of the demo database: an ad added and edited twice,
// the viewer opened from the menu item on it, a version restored (refused
// without the right to edit ads), checked through a second connection.
#include "app/ProgramMain.h"
#include "core/db/DataModule.h"
#include "core/login/Login.h"
#include "core/plugins/PluginHost.h"
#include "core/widgets/ModalRunner.h"
#include "mainwin/Activation.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/MainWiring.h"
#include "plugins/history/HistoryForm.h"
#include "sections/SectionRegistry.h"
#include "store/AdStore.h"
#include "tests/plugins/ProgramWithPlugIn.h"
#include "tests/support/PluginRunSupport.h"
#include "tests/support/TestSupport.h"
#include "treegrid/GridTableModel.h"
#include "treegrid/GridView.h"
#include "treegrid/TGridComplex.h"
#include "treegrid/TGridExt.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

using namespace kt;
using namespace kt::test;

namespace {

// The viewer acts once its grid is filled.
bool ViewerReady(QWidget& window)
{
    auto* form = dynamic_cast<history::TForm1*>(&window);
    return !form || form->Ready();
}

TEST(HistoryLibrary, ShowsExactlyTheInterfaceAndDescribesItself)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(KT_HISTORY_FILE)});
    ASSERT_TRUE(nm.waitForFinished());
    std::set<std::string> names;
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 3)
            names.insert(parts.at(2).toStdString());
    }
    EXPECT_EQ(names, (std::set<std::string>{"GetInfo", "Initalize", "Run", "MyIdle", "GetData", "PutData", "Release"}));

    void* module = dlopen(QFile::encodeName(QStringLiteral(KT_HISTORY_FILE)).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);
    const auto getInfo = reinterpret_cast<kt_GetInfo_fn>(dlsym(module, "GetInfo"));
    const QStringList expected = {"History", "Executable", "3.0.0.0", "Exec", "lb01", "None", "None"};
    for (int slot = 0; slot < 7; ++slot)
        EXPECT_EQ(QString::fromUtf8(getInfo()->slot[slot]), expected[slot]);
    // Without the history grid (a run under another name) it does not start.
    const auto init = reinterpret_cast<kt_Initalize_fn>(dlsym(module, "Initalize"));
    EXPECT_EQ(init(nullptr), 0);
    dlclose(module);
}

// The versions under the ad of a master row: their actions, in grid order.
QStringList VersionsOf(const TGridExt& grid, qint64 adId, int* masterRow = nullptr)
{
    QStringList actions;
    for (int r = 1; r < grid.RowCount(); ++r) {
        const TKRow* row = grid.Row(r);
        if (row->Kind == 0 && row->MasterId == adId && masterRow)
            *masterRow = r;
        if (row->Kind == 1 && row->MasterId == adId)
            actions << row->Extra1;
    }
    return actions;
}

void SelectRow(history::TForm1& form, int row)
{
    GridView* view = form.GridPanel()->View;
    view->setCurrentIndex(view->gridModel()->index(row - 1, 1));
}

TEST(HistoryProgram, TwoEditsThenTheFirstVersionRestoredFromTheViewer)
{
    ProgramWithPlugIn program(QStringLiteral(KT_HISTORY_FILE), QStringLiteral("History.ktp"));
    ASSERT_TRUE(program.copied);
    const QString& plugin = program.plugin;
    const PlugHostHooks savedPlugHooks = PlugHooks();
    ConnectPlugHost();   // as the program's start does
    MessageRecorder messages(mrNo);
    const ModalRunner savedRunner = SetModalRunner([](QDialog&) { return 0; });

    bool once = false;
    bool menuShown = false;
    bool loadedWhileOpen = false;
    qint64 adId = -1;
    QStringList versionsSeen, versionsAfterRefusal, versionsAfterRestore;
    bool enabledOnMaster = true, enabledOnFirst = false, enabledOnRestored = true;
    QString refusal;
    int restoreRows = -1;
    QString listPrice;
    SecondConnection* check = nullptr;
    SecondConnection second(program.folder.dbPath());
    check = &second;

    Operator op(ViewerReady);
    op.Then(QStringLiteral("Form1"), [&](QWidget& w) {
        auto& form = static_cast<history::TForm1&>(w);
        loadedWhileOpen = IsLoaded(plugin);
        TGridExt& grid = *form.Grid();
        int master = -1;
        versionsSeen = VersionsOf(grid, adId, &master);
        // The program's current ad is current and open.
        EXPECT_EQ(grid.CurrentRow(), master);
        enabledOnMaster = form.RestoreBtn->isEnabled();
        SelectRow(form, master + 1);
        enabledOnFirst = form.RestoreBtn->isEnabled();

        // Refused without the right to edit ads: nothing written, nothing shown.
        LoggedUserId = QStringLiteral("2");
        messages.clear();
        form.RestoreBtn->click();
        refusal = messages.texts().join(QLatin1Char('|'));
        versionsAfterRefusal = VersionsOf(grid, adId);
        restoreRows = check->count(QStringLiteral("select id from autobase_res where pr = 'update'"));

        LoggedUserId = QStringLiteral("1");
        form.RestoreBtn->click();
        versionsAfterRestore = VersionsOf(grid, adId, &master);
        SelectRow(form, master + int(versionsAfterRestore.size()));
        enabledOnRestored = form.RestoreBtn->isEnabled();
        form.spSkinButton2->click();
    });
    MainHooks().offerUnsentUpload = [](TFrmMain&) { return false; };
    MainHooks().formActivate = [&](TFrmMain& w) {
        if (std::exchange(once, true))
            return;
        if (TMainActivation* activation = MainWorkOf(w).activation)
            activation->Activate();   // the silent login of the only user
        {
            // A second user who may view the history but not edit ads.
            Database& db = TDtModMain::Instance().DB1;
            db.exec(QStringLiteral("insert into users (id, login, pass, name, lname, disk_ident, user_ident)"
                                   " values (2, 'viewer', '', 'V', 'W', 'DE3000001', '0002a200_EN')"));
            db.exec(QStringLiteral("insert into users_rule (id_users, id_users_point, bit_read, bit_write) select 2,"
                                   " id, 'y', 'y' from users_point where ident in ('hist_view', 'adv_view')"));
        }
        // A car ad added and edited twice through the store, as the editor saves.
        AdStore& store = AdStore::Program();
        QString hash;
        ASSERT_TRUE(store.AddAd(Auto, QStringLiteral("model|pricein|run"),
                                QStringLiteral("\"Road GT\"|\"100000\"|\"1000\""), hash))
            << store.lastError().toStdString();
        adId = second.scalar(QStringLiteral("select id from autobase where hash = '%1'").arg(hash)).toLongLong();
        QTableView* list = w.SectionGrid(Auto);
        ASSERT_NE(list, nullptr);
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (w.States[Auto].rows.cell(r, 1) == QString::number(adId))
                list->setCurrentIndex(list->model()->index(r, 1));
        ASSERT_TRUE(store.UpdateAd(Auto, QStringLiteral("pricein|run"), QStringLiteral("\"120000\"|\"2000\"")));
        ASSERT_TRUE(store.UpdateAd(Auto, QStringLiteral("pricein|run"), QStringLiteral("\"130000\"|\"3000\"")));
        menuShown = w.N6->isVisible() && w.N6->isEnabled();
        op.Start();
        w.N6->trigger();
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (w.States[Auto].rows.cell(r, 1) == QString::number(adId))
                for (int c = 0; c < w.States[Auto].rows.cellCount(r); ++c)
                    listPrice += w.States[Auto].rows.cell(r, c) + QLatin1Char(';');
        QTimer::singleShot(0, &w, &QWidget::close);
    };
    EXPECT_EQ(RunProgramBlock(), 0);
    PlugHooks() = savedPlugHooks;
    SetModalRunner(savedRunner);
    program.Restore();

    EXPECT_TRUE(menuShown);
    ASSERT_TRUE(op.Finished()) << op.seen.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(loadedWhileOpen);
    EXPECT_EQ(versionsSeen, (QStringList{"add", "edit", "edit"}));
    EXPECT_FALSE(enabledOnMaster);
    EXPECT_TRUE(enabledOnFirst);
    EXPECT_TRUE(refusal.contains(QStringLiteral("Edit ads"))) << refusal.toStdString();
    EXPECT_EQ(versionsAfterRefusal, versionsSeen);
    EXPECT_EQ(restoreRows, 0);
    EXPECT_EQ(versionsAfterRestore, (QStringList{"add", "edit", "edit", "update"}));
    EXPECT_FALSE(enabledOnRestored);
    // The ad holds the first version's values again, and its history the restore.
    EXPECT_EQ(second.rows(QStringLiteral("select pricein, run from autobase where id = %1").arg(adId)),
              (std::vector<QStringList>{{"100000.0", "1000"}}));
    EXPECT_EQ(second.rows(QStringLiteral("select pr, pricein, run from autobase_res where par_id = %1 order by id").arg(adId)),
              (std::vector<QStringList>{{"add", "100000.0", "1000"}, {"edit", "120000.0", "2000"},
                                        {"edit", "130000.0", "3000"}, {"update", "100000.0", "1000"}}));
    // The program's list shows the restored price; the viewer's layout was stored.
    EXPECT_TRUE(listPrice.contains(QStringLiteral("100")) && !listPrice.contains(QStringLiteral("130"))) << listPrice.toStdString();
    EXPECT_FALSE(second.scalar(QStringLiteral("select grid_res_info from s_debris where value_ = 'auto'")).isEmpty());
    EXPECT_FALSE(IsLoaded(plugin));
}

// The main window asked to close while the viewer is open (the close box,
// the window manager): the close is refused and nothing of it runs (no
// upload offered, the plug-in host kept), the viewer goes on; once the
// viewer has been closed, the main window closes as ever.
TEST(HistoryProgram, TheMainWindowDoesNotCloseUnderTheViewer)
{
    ProgramWithPlugIn program(QStringLiteral(KT_HISTORY_FILE), QStringLiteral("History.ktp"));
    ASSERT_TRUE(program.copied);
    const QString& plugin = program.plugin;
    const PlugHostHooks savedPlugHooks = PlugHooks();
    ConnectPlugHost();   // as the program's start does
    MessageRecorder messages(mrNo);
    const ModalRunner savedRunner = SetModalRunner([](QDialog&) { return int(mrCancel); });

    bool once = false;
    int offers = 0;
    bool openAfterTheClose = false, hostKept = false, loadedWhileOpen = false, viewerOpen = false;
    Operator op(ViewerReady);
    op.Then(QStringLiteral("Form1"), [&](QWidget& w) {
        auto& viewer = static_cast<history::TForm1&>(w);
        FrmMain->close();
        QCoreApplication::processEvents();
        openAfterTheClose = FrmMain->isVisible();
        hostKept = FrmMain->Plugs != nullptr;
        loadedWhileOpen = IsLoaded(plugin);
        viewerOpen = viewer.isVisible();
        viewer.spSkinButton2->click();
    });
    MainHooks().offerUnsentUpload = [&](TFrmMain&) {
        ++offers;
        return false;   // Cancel
    };
    MainHooks().formActivate = [&](TFrmMain& w) {
        if (std::exchange(once, true))
            return;
        if (TMainActivation* activation = MainWorkOf(w).activation)
            activation->Activate();
        op.Start();
        w.N6->trigger();
        QTimer::singleShot(0, &w, &QWidget::close);
    };
    EXPECT_EQ(RunProgramBlock(), 0);
    PlugHooks() = savedPlugHooks;
    SetModalRunner(savedRunner);
    program.Restore();

    ASSERT_TRUE(op.Finished()) << op.seen.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(openAfterTheClose);
    EXPECT_TRUE(hostKept);
    EXPECT_TRUE(loadedWhileOpen);
    EXPECT_TRUE(viewerOpen);
    EXPECT_EQ(offers, 1);   // at the close after the viewer, not under it
    EXPECT_FALSE(IsLoaded(plugin));
}

} // namespace
