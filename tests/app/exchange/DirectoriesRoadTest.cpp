// A new user on the starter database (every dictionary empty) with the site
// stand-in running: the start-up offers the directories update, "Update
// directories" fills every dictionary, "Exit" ends the program; at the next
// start a car ad can be created.

#include "app/ProgramMain.h"
#include "core/widgets/ModalRunner.h"
#include "editors/forms/FrmAuto.h"
#include "exchange/handbook/FrmHandBook.h"
#include "exchange/handbook/HandbookTables.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "sections/SiteAddress.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace kt::test {
namespace {

void Type(QWidget* w, const QString& text)
{
    for (const QChar ch : text)
        QTest::keyClick(w, ch.toLatin1());
}

class DirectoriesRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakesite::InstallAllServices(site);
        ASSERT_GT(site.start(), 0);
        m_savedSite = qgetenv(kSiteEnvVariable);
        qputenv(kSiteEnvVariable, QByteArray::fromStdString(site.hostPort()));
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        m_savedHooks = MainHooks();
    }
    void TearDown() override
    {
        SetModalRunner(m_previousModal);
        MainHooks() = m_savedHooks;
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
        if (m_savedSite.isNull())
            qunsetenv(kSiteEnvVariable);
        else
            qputenv(kSiteEnvVariable, m_savedSite);
        qApp->setStyleSheet(QString());
    }
    void modal(ModalRunner runner) { m_previousModal = SetModalRunner(std::move(runner)); }

    TempProgramFolder folder;   // the starter database
    fakesite::FakeSite site;
    MessageRecorder messages{mrNo};

private:
    QTemporaryDir m_runtime;
    QByteArray m_savedSite, m_savedRuntime;
    MainWindowHooks m_savedHooks;
    ModalRunner m_previousModal;
};

TEST_F(DirectoriesRoad, UpdateDirectoriesOnTheStarterDatabaseThenACarAd)
{
    // First start: the update window comes up by itself; the user updates and exits.
    QString finalCaption;
    bool noUploadOffer = false;
    modal([&](QDialog& d) {
        if (&d != FrmHandBook)
            return int(mrNo);
        d.show();
        FrmHandBook->bsSkinButton1->click();
        finalCaption = FrmHandBook->bsSkinButton2->text();
        FrmHandBook->bsSkinButton2->click();
        noUploadOffer = FrmMain && FrmMain->SkipSendPrompt;
        return int(mrOk);
    });
    QTimer::singleShot(60000, qApp, [] { QApplication::exit(1); });
    EXPECT_EQ(RunProgramBlock(), 0);
    EXPECT_EQ(finalCaption, QStringLiteral("Exit"));
    EXPECT_TRUE(noUploadOffer);
    SecondConnection db(folder.dbPath());
    for (const RHandbookTable& t : HandbookTables)
        EXPECT_GT(db.count(QStringLiteral("select * from %1").arg(QLatin1String(t.Table.data()))), 0) << t.Table;

    // Second start: "Create new ad" in the cars section.
    modal([](QDialog& d) {
        if (!qobject_cast<TAdEditor*>(&d))
            return int(mrNo);
        d.show();
        return 0;
    });
    bool done = false;
    int firms = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done || !FrmMain || !FrmMain->StartupDone || !FrmMain->isEnabled() || !FrmNewAuto)
            return;
        done = true;
        FrmMain->AddNoticeBtn->click();
        TFrmNewAuto& add = *FrmNewAuto;
        // The lists show the site's rows.
        firms = add.Combo(QStringLiteral("CBFirms"))->count();
        if (add.isVisible()) {
            Type(add.Edit(QStringLiteral("fORIGCODE")), QStringLiteral("NEW-1"));
            QTest::keyClick(add.Combo(QStringLiteral("fAYEAR")), '2');
            Type(add.Edit(QStringLiteral("fVOLUME")), QStringLiteral("1500"));
            add.Box(QStringLiteral("cb_use_new"))->click();
            add.Box(QStringLiteral("cb_run_yes"))->click();
            add.Box(QStringLiteral("rb_present"))->click();
            Type(add.Edit(QStringLiteral("fMAINCON")), QStringLiteral("+7 423"));
            Type(add.Edit(QStringLiteral("fCON1")), QStringLiteral("Road"));
            QTest::keyClick(add.Edit(QStringLiteral("fORIGCODE")), Qt::Key_Return);
            add.CancelClick();
        }
        FrmMain->close();
    });
    poll.start(50);
    messages.clear();
    EXPECT_EQ(RunProgramBlock(), 0);
    EXPECT_TRUE(done);
    EXPECT_EQ(firms, 2);   // the site's two makes of cars
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(SecondConnection(folder.dbPath()).rows(QStringLiteral("select origcode, volume, local_param from autobase")),
              (std::vector<QStringList>{{"NEW-1", "1500", "add"}}));
}

} // namespace
} // namespace kt::test
