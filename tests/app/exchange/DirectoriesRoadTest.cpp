// A new user on the starter database (every dictionary empty) with the site
// stand-in running: the start-up offers the directories update, "Update
// directories" fills every dictionary, "Exit" ends the program; at the next
// start a car ad can be created.

#include "editors/forms/FrmAuto.h"
#include "exchange/handbook/FrmHandBook.h"
#include "exchange/handbook/HandbookTables.h"
#include "mainwin/FormMain.h"
#include "sections/SiteAddress.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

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
        m_siteEnv = std::make_unique<ScopedEnv>(kSiteEnvVariable, site.hostPort().c_str());
    }

    TempProgramFolder folder;   // the starter database
    fakesite::FakeSite site;
    MessageRecorder messages{mrNo};

private:
    std::unique_ptr<ScopedEnv> m_siteEnv;
};

TEST_F(DirectoriesRoad, UpdateDirectoriesOnTheStarterDatabaseThenACarAd)
{
    // First start: the update window comes up by itself; the user updates and exits.
    QString finalCaption;
    bool noUploadOffer = false;
    ProgramRun first;
    first.modal = [&](QDialog& d) {
        if (&d != FrmHandBook)
            return int(mrNo);
        d.show();
        FrmHandBook->bsSkinButton1->click();
        finalCaption = FrmHandBook->bsSkinButton2->text();
        FrmHandBook->bsSkinButton2->click();
        noUploadOffer = FrmMain && FrmMain->SkipSendPrompt;
        return int(mrOk);
    };
    EXPECT_EQ(RunProgram(first).exitCode, 0);
    EXPECT_EQ(finalCaption, QStringLiteral("Exit"));
    EXPECT_TRUE(noUploadOffer);
    SecondConnection db(folder.dbPath());
    for (const RHandbookTable& t : HandbookTables)
        EXPECT_GT(db.count(QStringLiteral("select * from %1").arg(QLatin1String(t.Table.data()))), 0) << t.Table;

    // Second start: "Create new ad" in the cars section.
    ProgramRun second;
    second.modal = ShowEditorsOnly;
    int firms = 0;
    second.readyToo = [] { return FrmNewAuto != nullptr; };
    second.onReady = [&] {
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
    };
    messages.clear();
    const ProgramRunResult result = RunProgram(second);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.ready);
    EXPECT_EQ(firms, 2);   // the site's two makes of cars
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(SecondConnection(folder.dbPath()).rows(QStringLiteral("select origcode, volume, local_param from autobase")),
              (std::vector<QStringList>{{"NEW-1", "1500", "add"}}));
}

} // namespace
} // namespace kt::test
