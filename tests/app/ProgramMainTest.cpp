#include "app/ProgramMain.h"

#include "core/db/DataModule.h"
#include "core/activation/SectionModel.h"
#include "core/db/Database.h"
#include "core/plugins/PlugHost.h"
#include "core/plugins/PluginHost.h"
#include "core/settings/Settings.h"
#include "core/widgets/ApplicationTitle.h"
#include "exchange/upload/AcceptedAds.h"
#include "mainwin/dialogs/Splash.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "platform/IniFile.h"
#include "platform/SingleInstance.h"
#include "sections/SectionRegistry.h"
#include "sections/SqlTexts.h"
#include "tests/support/TestSupport.h"
#include "treegrid/TGridExt.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::test;

namespace {

// The program block in this process, in a program folder of its own and a
// runtime folder of its own (for the single-instance lock).
class ProgramBlockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        m_savedHooks = MainHooks();
        Settings::Program().WriteIniValue(sk::AloneInTheDark, QStringLiteral("1"));
    }
    void TearDown() override
    {
        MainHooks() = m_savedHooks;
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
        qApp->setStyleSheet(QString());
    }
    QString ini(const char* section, const char* key) const
    {
        return IniFile(folder.iniPath()).readString(QLatin1String(section), QLatin1String(key), QStringLiteral("<none>"));
    }
    // The lock of the program is free again.
    bool lockFree() const
    {
        SingleInstance probe{QLatin1String(kInstanceName)};
        return probe.acquire();
    }

    TempProgramFolder folder;
    QTemporaryDir m_runtime;
    QByteArray m_savedRuntime;
    MainWindowHooks m_savedHooks;
};

// The site's acceptance of the demo user's car ad 7 as number 912345.
AcceptedAd AcceptanceOfCarAd7()
{
    AcceptedAd ad;
    ad.section = 0;
    ad.id = 7;
    ad.user = QStringLiteral("DE30000010001a100_EN");
    ad.siteNumber = QStringLiteral("912345");
    return ad;
}

} // namespace

TEST_F(ProgramBlockTest, MissingSkinIsToldAndEndsAtOnceWithAFailureCode)
{
    QFile::remove(folder.path(QStringLiteral("Skins/first/skin.ini")));
    MessageRecorder messages;
    EXPECT_NE(RunProgramBlock(), 0);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("The skin file %1 is not found. The program will be closed")
                                                .arg(folder.path(QStringLiteral("Skins/first/skin.ini")))});
    EXPECT_EQ(messages.messages()[0].type, MsgDlgType::Error);
    EXPECT_EQ(FrmMain, nullptr);
    // Nothing of the main window ran.
    EXPECT_EQ(ini("COMMON", "DISPATHER_PATH"), QStringLiteral("<none>"));
    EXPECT_TRUE(lockFree());
}

TEST_F(ProgramBlockTest, MissingDatabaseIsReportedAndEndsTheStart)
{
    Settings::Program().WriteIniValue(sk::DbPath, folder.path(QStringLiteral("nowhere.kdb")));
    MessageRecorder messages;
    EXPECT_EQ(RunProgramBlock(), 1);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("The database is not found. The program will be closed\n\n"
                                                          "There is no file %1 ([COMMON] DB_PATH).")
                                                .arg(folder.path(QStringLiteral("nowhere.kdb")))});
    EXPECT_EQ(FrmMain, nullptr);
    EXPECT_EQ(Splash, nullptr);
    EXPECT_FALSE(QFile::exists(folder.path(QStringLiteral("nowhere.kdb"))));
    EXPECT_TRUE(lockFree());
}

TEST_F(ProgramBlockTest, NormalStartAndCloseLeaveWhatTheNextStartNeeds)
{
    MessageRecorder messages;
    int activations = 0;
    bool splashGoneWhenShown = false;
    // The user looks at the motorcycles and closes the program.
    MainHooks().formActivate = [&](TFrmMain& w) {
        ++activations;
        splashGoneWhenShown = Splash == nullptr && w.isVisible();
        CurrentSection = 2;
        ListsLoaded = true;   // the lists shown, as by the activation this hook stands for
        QTimer::singleShot(0, &w, &QWidget::close);
    };
    EXPECT_EQ(RunProgramBlock(), 0);
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(splashGoneWhenShown);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(FrmMain, nullptr);

    EXPECT_TRUE(ini("COMMON", "DISPATHER_PATH").endsWith(QStringLiteral("&type=plain_text")));
    EXPECT_EQ(ini("CONNECT", "Timeout"), QStringLiteral("0"));
    EXPECT_EQ(IniFile(folder.iniPath()).keys(QStringLiteral("Grid")).size(), kTotalCaptions);
    EXPECT_EQ(ini("Grid", "1").size(), 10);
    SecondConnection db(folder.dbPath());
    EXPECT_EQ(db.scalar(QStringLiteral("select value_ from def where name = 'active_vol'")), QStringLiteral("2"));
    EXPECT_TRUE(lockFree());
    CurrentSection = 0;
}

// An acceptance of the site that the last upload could not write into its
// row (the program ended first) is written at the start, before the lists
// are read: the ad shows as sent with the site's number.
TEST_F(ProgramBlockTest, TheStartMarksAnAdTheSiteAcceptedThatTheLastRunCouldNotMark)
{
    AcceptedAd ad = AcceptanceOfCarAd7();
    {
        Database before;
        before.open(folder.dbPath());
        before.exec(QStringLiteral("insert into autobase (id, id_user, local_param, local_value) values (?, ?, 'add', 0)"),
                    {ad.id, ad.user});
        // The row's state as the upload sent it.
        Query row(before);
        row.open(QStringLiteral("select hash, local_param, local_value, saled, datein from autobase where id = ?"), {ad.id});
        ad.hash = row.value(0, 0);
        ad.sent = {row.value(0, 1), row.value(0, 2), row.value(0, 3), row.value(0, 4)};
    }
    QString error;
    ASSERT_TRUE(AcceptedAdsFile(folder.dbPath()).add(ad, &error)) << error.toStdString();
    MainHooks().formActivate = [](TFrmMain& w) { QTimer::singleShot(0, &w, &QWidget::close); };
    EXPECT_EQ(RunProgramBlock(), 0);
    SecondConnection db(folder.dbPath());
    EXPECT_EQ(db.rows(QStringLiteral("select local_value, id_trv from autobase where id = 7")).at(0),
              QStringList({"2", "912345"}));
    EXPECT_FALSE(QFile::exists(AcceptedAdsFile(folder.dbPath()).path()));
}

// A kept record whose row holds another ad now is set aside at the start
// and told once, naming the ad in its section as the upload's log does, and
// what is known of its row (another ad's hash), nothing it cannot know.
TEST_F(ProgramBlockTest, TheStartTellsARecordSetAsideInTheAdsSectionAndWhatItsRowHolds)
{
    AcceptedAd ad = AcceptanceOfCarAd7();
    ad.hash = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");
    ad.sent = {QStringLiteral("add"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("45292,5")};
    {
        Database before;
        before.open(folder.dbPath());
        before.exec(QStringLiteral("insert into autobase (id, id_user, hash, local_param, local_value) "
                                   "values (?, ?, '0123456789ABCDEF0123456789ABCDEF', 'add', 2)"),
                    {ad.id, ad.user});
    }
    QString error;
    ASSERT_TRUE(AcceptedAdsFile(folder.dbPath()).add(ad, &error)) << error.toStdString();
    VolumGroups.clear();   // as in a program just started: the sections are read later
    MessageRecorder messages;
    MainHooks().formActivate = [](TFrmMain& w) { QTimer::singleShot(0, &w, &QWidget::close); };
    EXPECT_EQ(RunProgramBlock(), 0);
    const QStringList told = messages.texts().filter(QStringLiteral("912345"));
    ASSERT_EQ(told.size(), 1) << messages.texts().join('\n').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("ad №7 (Section \"Cars"))) << told[0].toStdString();
    EXPECT_FALSE(told[0].contains(QStringLiteral("not defined"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("hash"))) << told[0].toStdString();
    EXPECT_FALSE(told[0].contains(QStringLiteral("replaced"))) << told[0].toStdString();
    SecondConnection db(folder.dbPath());
    EXPECT_EQ(db.rows(QStringLiteral("select local_value, id_trv from autobase where id = 7")).at(0),
              QStringList({"2", ""}));
}

// A damaged file of kept acceptances is told at the start, with the ads
// it names and what the user can do; nothing of it is written into a row.
TEST_F(ProgramBlockTest, TheStartTellsADamagedFileOfKeptAcceptances)
{
    {
        Database before;
        before.open(folder.dbPath());
        before.exec(QStringLiteral("insert into autobase (id, id_user, local_param, local_value) values (7, ?, 'add', 0)"),
                    {QStringLiteral("DE30000010001a100_EN")});
    }
    const QString kept = AcceptedAdsFile(folder.dbPath()).path();
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("KtOffline accepted ads 2\n0\t7\tDE30000010001a100_EN\t91%012345\t-\t-\t-\t-\t-\n");
    }
    MessageRecorder messages;
    MainHooks().formActivate = [](TFrmMain& w) { QTimer::singleShot(0, &w, &QWidget::close); };
    EXPECT_EQ(RunProgramBlock(), 0);
    const QStringList told = messages.texts().filter(QStringLiteral("is damaged"));
    ASSERT_EQ(told.size(), 1) << messages.texts().join('\n').toStdString();
    EXPECT_TRUE(told[0].contains(QDir::toNativeSeparators(kept))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("ad №7"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("move the file out of the folder"))) << told[0].toStdString();
    SecondConnection db(folder.dbPath());
    EXPECT_EQ(db.rows(QStringLiteral("select local_value, id_trv from autobase where id = 7")).at(0),
              QStringList({"0", ""}));
    EXPECT_TRUE(QFile::exists(kept));
}

// A records file the last run left under the name of its making (it ended
// between the file's sync and its rename): the start takes a whole one,
// writing the site's number into the ad, and removes a cut one, telling it.
// No such file outlives the start.
TEST_F(ProgramBlockTest, TheStartTakesAWholeRecordsFileLeftUnfinishedAndRemovesACutOne)
{
    struct Case {
        qsizetype cut;   // bytes cut off its end
        QStringList row;
        bool told;
    };
    for (const Case& c : {Case{0, {"2", "912345"}, false}, Case{5, {"0", ""}, true}}) {
        SCOPED_TRACE(c.cut);
        AcceptedAd ad = AcceptanceOfCarAd7();
        {
            Database before;
            before.open(folder.dbPath());
            before.exec(QStringLiteral("delete from autobase where id = 7"));
            before.exec(QStringLiteral("insert into autobase (id, id_user, local_param, local_value) "
                                       "values (?, ?, 'add', 0)"),
                        {ad.id, ad.user});
            Query row(before);
            row.open(QStringLiteral("select hash, local_param, local_value, saled, datein from autobase where id = 7"));
            ad.hash = row.value(0, 0);
            ad.sent = {row.value(0, 1), row.value(0, 2), row.value(0, 3), row.value(0, 4)};
        }
        const QString kept = AcceptedAdsFile(folder.dbPath()).path();
        const QString leftover = kept + QStringLiteral(".new-4194305-3");
        QString error;
        ASSERT_TRUE(AcceptedAdsFile(folder.dbPath()).add(ad, &error)) << error.toStdString();
        ASSERT_TRUE(QFile::rename(kept, leftover));
        if (c.cut > 0) {
            ASSERT_TRUE(QFile::resize(leftover, QFileInfo(leftover).size() - c.cut));
        }
        MessageRecorder messages;
        MainHooks().formActivate = [](TFrmMain& w) { QTimer::singleShot(0, &w, &QWidget::close); };
        EXPECT_EQ(RunProgramBlock(), 0);
        const QStringList told = messages.texts().filter(QDir::toNativeSeparators(leftover));
        EXPECT_EQ(told.size(), c.told ? 1 : 0) << messages.texts().join('\n').toStdString();
        SecondConnection db(folder.dbPath());
        EXPECT_EQ(db.rows(QStringLiteral("select local_value, ifnull(id_trv, '') from autobase where id = 7")).at(0),
                  c.row);
        EXPECT_FALSE(QFile::exists(leftover));
        EXPECT_FALSE(QFile::exists(kept));
    }
}

// A site's number this run holds (an upload could neither keep it beside
// the database nor mark its ad) is written at the close once it can be;
// while it still cannot, the close says which ad goes to the site again and
// what to check there, before the program ends.
TEST_F(ProgramBlockTest, TheCloseWritesTheNumbersTheProgramHoldsOrSaysWhichAdsGoAgain)
{
    for (const bool stillBlocked : {false, true}) {
        SCOPED_TRACE(stillBlocked);
        const QString dbPath = folder.dbPath();
        AcceptedAd ad = AcceptanceOfCarAd7();
        {
            Database before;
            before.open(dbPath);
            before.exec(QStringLiteral("delete from autobase where id = 7"));
            before.exec(QStringLiteral("insert into autobase (id, id_user, hash, local_param, local_value) "
                                       "values (?, ?, '0123456789ABCDEF0123456789ABCDEF', 'add', 0)"),
                        {ad.id, ad.user});
        }
        ad.hash = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
        ad.sent = {QStringLiteral("add"), qint64(0), QVariant(), QVariant()};
        const QString kept = AcceptedAdsFile(dbPath).path();
        QFile::remove(kept);
        if (stillBlocked) {
            // A folder in the records' way, and a row that holds another ad now.
            ASSERT_TRUE(QDir().mkpath(kept + QStringLiteral("/in-the-way")));
            ad.hash = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");
        }
        HeldAcceptances::hold(dbPath, ad);
        MessageRecorder messages;
        MainHooks().formActivate = [](TFrmMain& w) { QTimer::singleShot(0, &w, &QWidget::close); };
        EXPECT_EQ(RunProgramBlock(), 0);
        const QStringList told = messages.texts().filter(QStringLiteral("912345"));
        if (stillBlocked) {
            ASSERT_EQ(told.size(), 1) << messages.texts().join('\n').toStdString();
            EXPECT_TRUE(told[0].contains(QStringLiteral("ad №7"))) << told[0].toStdString();
            EXPECT_TRUE(told[0].contains(QStringLiteral("again as new"))) << told[0].toStdString();
            EXPECT_TRUE(told[0].contains(QStringLiteral("check on the site"))) << told[0].toStdString();
            continue;
        }
        EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
        EXPECT_TRUE(HeldAcceptances::of(dbPath).isEmpty());
        // Written: into the ad's row (here by the offer to send, which writes
        // the numbers first), or else kept beside the database.
        QList<AcceptedAd> records;
        QString error;
        ASSERT_TRUE(AcceptedAdsFile(dbPath).read(&records, &error)) << error.toStdString();
        const bool keptBeside = records.size() == 1 && records[0].sameAcceptance(ad);
        const bool marked = SecondConnection(dbPath).scalar(QStringLiteral("select id_trv from autobase where id = 7"))
                            == QLatin1String("912345");
        EXPECT_TRUE(keptBeside || marked);
    }
}

TEST_F(ProgramBlockTest, WindowTitlesAreTheirCaptionsAlone)
{
    // The platform appends the application's display name to every window's
    // title once the program sets one: the program keeps its title apart,
    // and the display name stays what it is unset (the application's name).
    QString mainTitle;
    MainHooks().formActivate = [&](TFrmMain& w) {
        mainTitle = w.windowTitle();
        QTimer::singleShot(0, &w, &QWidget::close);
    };
    MessageRecorder messages;
    EXPECT_EQ(RunProgramBlock(), 0);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_EQ(mainTitle, QStringLiteral("Ra Duduvez 3.1"));
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("Ra Duduvez"));
}

TEST_F(ProgramBlockTest, StructureUpgradeRunsBetweenTheDatabaseAndTheLoop)
{
    struct Host : PlugHost {
        QStringList* calls;
        explicit Host(QStringList* c) : calls(c) {}
        void AddMask(const QString&) override {}
        void Load(const QStringList&) override {}
        bool RunByName(const QString& name, PlugKind kind) override
        {
            *calls << QStringLiteral("run %1 %2, splash %3").arg(name).arg(int(kind)).arg(Splash != nullptr);
            return true;
        }
        bool RestructStatus(const QString&, QString*) override { return false; }
        QMenu* BuildMenu(const QString& caption, QWidget* parent) override { return new QMenu(caption, parent); }
        void AppMessage(QObject*, const UserMessageEvent&) override {}
        void Idle() override {}
        void Shutdown() override { *calls << QStringLiteral("shutdown"); }
    };
    QStringList calls;
    SetPlugHostFactory([&] { return std::make_unique<Host>(&calls); });
    MainHooks().formActivate = [&](TFrmMain& w) {
        calls << QStringLiteral("activate");
        QTimer::singleShot(0, &w, &QWidget::close);
    };
    MessageRecorder messages;
    RunProgramBlock();
    SetPlugHostFactory({});
    EXPECT_EQ(calls, (QStringList{QStringLiteral("run DbWatcher 2, splash 1"), QStringLiteral("activate"),
                                  QStringLiteral("shutdown")}));
}

TEST_F(ProgramBlockTest, PlugHostGetsTheHistoryGridOfTheCurrentSection)
{
    const PlugHostHooks savedPlugHooks = PlugHooks();
    ConnectPlugHost();
    ASSERT_TRUE(PlugHooks().historyGrid);
    Database& db = TDtModMain::Instance().DB1;
    db.open(folder.dbPath());
    CurrentSection = Wheel;
    const auto* grid = static_cast<const TGridExt*>(PlugHooks().historyGrid());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->HistoryTable, QStringLiteral("basetyre_res"));
    EXPECT_EQ(grid->FixedCondition, WhereFragment(Wheel, kWhereAlone));
    ASSERT_NE(grid->SortImages, nullptr);
    EXPECT_EQ(grid->SortImages->size(), 2);
    // Asked again, the host gets the configuration it was given before.
    EXPECT_EQ(PlugHooks().historyGrid(), grid);
    db.close();
    CurrentSection = 0;
    SetPlugHostFactory({});
    PlugHooks() = savedPlugHooks;
}
