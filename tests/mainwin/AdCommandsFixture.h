#pragma once
// The main window with its commands, activation and prompts attached, on a
// copy of a real database; dialogs are answered without a modal loop,
// messages recorded, addresses caught instead of opened.

#include "core/activation/SectionModel.h"
#include "core/db/DataModule.h"
#include "core/login/Login.h"
#include "core/settings/Settings.h"
#include "core/widgets/ModalRunner.h"
#include "mainwin/Activation.h"
#include "mainwin/commands/AdCommands.h"
#include "mainwin/commands/LinkOpener.h"
#include "mainwin/dialogs/FormMes.h"
#include "mainwin/lists/ListEngine.h"
#include "mainwin/lists/SectionPage.h"
#include "mainwin/MainWiring.h"
#include "mainwin/SectionGroups.h"
#include "sections/SqlTexts.h"
#include "store/AdStore.h"
#include "tests/mainwin/MainWindowFixture.h"

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kt::test {

class MainWorkTest : public ::testing::Test {
protected:
    explicit MainWorkTest(const QString& db = QStringLiteral(KT_STARTER_DB))
        : folder(db)
    {
    }

    void SetUp() override
    {
        SetPlugHostFactory([this] { return std::make_unique<RecordingPlugHost>(plugLog); });
        savedHooks = MainHooks();
        ASSERT_TRUE(OpenDatabase(Settings::Program(), TDtModMain::Instance()));
        savedRunner = SetModalRunner([this](QDialog& d) {
            dialogs << d.objectName();
            if (answer)
                return answer(d);
            return d.objectName() == QLatin1String("FrmMes") ? int(TFrmMes::Yes) : 2;
        });
        SetUrlOpener([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
        ClearLoggedUser();
        VolumGroups.clear();
        CurrentSection = CurrentGroup = PreviousGroup = 0;
    }

    void TearDown() override
    {
        window.reset();
        FrmMain = nullptr;
        MainHooks() = savedHooks;
        SetModalRunner(savedRunner);
        SetUrlOpener({});
        SetPlugHostFactory({});
        AdStore::Program().releaseRestoreRules();
        TDtModMain::Instance().ReleaseSlots();
        TDtModMain::Instance().DB1.close();
        ClearLoggedUser();
        VolumGroups.clear();
        CurrentSection = CurrentGroup = PreviousGroup = 0;
        qApp->setStyleSheet(QString());
    }

    Database& db() { return TDtModMain::Instance().DB1; }

    // The main window, shown, with its work attached; its own activation
    // does nothing unless `realActivation` (tests call it themselves).
    TFrmMain& makeWindow(bool realActivation = false)
    {
        if (!realActivation)
            MainHooks().formActivate = [](TFrmMain&) {};
        window = std::make_unique<TFrmMain>();
        FrmMain = window.get();
        work = AttachMainWindowWork(*window);
        window->show();
        QCoreApplication::processEvents();
        return *window;
    }
    // The main window after its first showing's own work (menus, section
    // tables), not shown: its activations are run by the test.
    TFrmMain& makeHiddenWindow()
    {
        window = std::make_unique<TFrmMain>();
        FrmMain = window.get();
        work = AttachMainWindowWork(*window);
        window->FormShow();
        return *window;
    }

    // Users: 1 "admin" (the lowest id: every right) and 2 "clerk" with the rights given.
    void addUsers(std::initializer_list<const char*> clerkRights)
    {
        db().exec("delete from users; delete from users_rule");
        db().exec("insert into users (id, login, pass, disk_ident, user_ident) values "
                  "(1, 'admin', '', 'DISK0001', '1a1_EN'), (2, 'clerk', '', 'DISK0001', '2a2_EN')");
        for (const char* right : clerkRights)
            db().exec("insert into users_rule (id_users, id_users_point, bit_read, bit_write) "
                      "select 2, id, 'y', 'y' from users_point where ident = ?",
                      {QString::fromLatin1(right)});
    }
    // The logged-in user, as a login would leave it.
    void loginAs(int id)
    {
        LoggedUserId = QString::number(id);
        LoggedDiskIdent = QStringLiteral("DISK0001");
        LoggedUserIdent = QStringLiteral("%1a%1_EN").arg(id);
        LoggedLogin = id == 1 ? QStringLiteral("admin") : QStringLiteral("clerk");
    }

    // An ad of the logged-in user in a section's table; its id.
    qint64 addAd(int section, const QString& siteNumber, const QString& saled, const QString& localParam,
                 const QString& localValue)
    {
        const QString table = ToQString(BaseTables[section]);
        QString extra;
        if (section >= Tyre && section <= TyreWheel)
            extra = QStringLiteral(", id_s_typetyre");
        db().exec(QStringLiteral("insert into %1 (id_trv, saled, local_param, local_value, id_user, hash%2) "
                                 "values (?, ?, ?, ?, ?, ?%3)")
                      .arg(table, extra, extra.isEmpty() ? QString() : QStringLiteral(", ?")),
                  extra.isEmpty() ? SqlParams{siteNumber, saled, localParam, localValue, GetProgramId(),
                                              QStringLiteral("ABCDEF")}
                                  : SqlParams{siteNumber, saled, localParam, localValue, GetProgramId(),
                                              QStringLiteral("ABCDEF"), QString::number(section - Tyre + 1)});
        return db().scalar(QStringLiteral("select max(id) from ") + table).toLongLong();
    }

    // The section's list loaded by the list engine, and a row of it made current.
    void loadList(int section) { ASSERT_TRUE(window->Lists->LoadSection(section)) << window->Lists->lastError().toStdString(); }
    void selectRow(int section, int row, int column = 0)
    {
        QTableView* grid = window->SectionGrid(section);
        grid->setCurrentIndex(grid->model()->index(row, column));
        ASSERT_EQ(window->Lists->currentRow(section), row);
    }
    int listRows(int section) { return static_cast<int>(window->States[section].rows.size()); }

    // The section model read from the database, as the first activation reads it.
    void buildSectionModel()
    {
        LoadSectionModel(TDtModMain::Instance(), *work.activation);
        messages.clear();
    }
    // Switches the window to a section through its group button and, for a
    // sub-section, the choice in the sub-section combo.
    void showSection(int section)
    {
        int group = -1;
        int sub = -1;
        SectionToVolum(section, group, sub);
        ASSERT_GE(group, 0) << section;
        QTest::mouseClick(window->GroupButtons()[static_cast<size_t>(group)], Qt::LeftButton);
        if (window->MainBox->isVisible() && window->MainBox->currentIndex() != sub) {
            window->MainBox->setCurrentIndex(sub);
            emit window->MainBox->activated(sub);
        }
        ASSERT_EQ(CurrentSection, section);
    }

    TempProgramFolder folder;
    PlugHostLog plugLog;
    MainWindowHooks savedHooks;
    ModalRunner savedRunner;
    MessageRecorder messages;
    QStringList dialogs;
    QStringList opened;
    std::function<int(QDialog&)> answer;
    std::unique_ptr<TFrmMain> window;
    MainWindowWork work;
};

} // namespace kt::test
