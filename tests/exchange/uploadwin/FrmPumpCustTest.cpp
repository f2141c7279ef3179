#include "exchange/uploadwin/FrmPumpCust.h"

#include "core/widgets/ModalRunner.h"
#include "tests/support/TestSupport.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace kt {
namespace {

class FrmPumpCustTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = SetModalRunner([this](QDialog& d) { return modal(d); });
    }
    void TearDown() override { SetModalRunner(previous); }

    // The picker answers with this date (or Clear when it is null).
    void Pick(QDate date)
    {
        modal = [date](QDialog& d) {
            auto& picker = dynamic_cast<TCalendarFrm&>(d);
            if (date.isNull()) {
                picker.spSkinButton3->click();
                return 1;
            }
            picker.Calendar->setSelectedDate(date);
            return 1;
        };
    }

    test::TempProgramFolder folder;
    std::function<int(QDialog&)> modal = [](QDialog&) { return 2; };
    ModalRunner previous;
};

TEST_F(FrmPumpCustTest, MissingSettingsShowAllAdsWithTheTwoMonthPreset)
{
    TFrmPumpCust d;
    EXPECT_TRUE(d.SendAllCB->isChecked());
    EXPECT_FALSE(d.CustomCB->isChecked());
    EXPECT_EQ(d.DetCB->currentText(), QStringLiteral("for last 2 month"));
    EXPECT_EQ(d.GetDescription(), QStringLiteral("All ads"));
    EXPECT_FALSE(d.DetCB->isEnabled());
    EXPECT_FALSE(d.FromDateLbl->isEnabled());
}

TEST_F(FrmPumpCustTest, BoxesOfAGroupKeepOneChecked)
{
    TFrmPumpCust d;
    d.SendAllCB->setChecked(false);   // the last checked one unchecked: the other takes over
    EXPECT_TRUE(d.CustomCB->isChecked());
    EXPECT_TRUE(d.DetCB->isEnabled());
    QTest::keyClicks(d.DetCB, QStringLiteral("for last w"));   // typing picks no preset
    EXPECT_EQ(d.DetCB->currentText(), QStringLiteral("for last 2 month"));
    d.CustUnDet->setChecked(true);
    EXPECT_FALSE(d.CustDet->isChecked());
    EXPECT_FALSE(d.DetCB->isEnabled());
    EXPECT_TRUE(d.FromDateLbl->isEnabled());
    d.SendAllCB->setChecked(true);
    EXPECT_FALSE(d.CustomCB->isChecked());
    EXPECT_FALSE(d.FromDateLbl->isEnabled());
}

TEST_F(FrmPumpCustTest, PickedDatesAreOrderedAndClearingBothDisablesSave)
{
    TFrmPumpCust d;
    d.CustomCB->setChecked(true);
    d.CustUnDet->setChecked(true);
    EXPECT_EQ(d.GetDescription(), QStringLiteral("Date is not specified"));
    EXPECT_FALSE(d.BPumpWork->isEnabled());

    Pick(QDate(2009, 5, 1));
    d.PickToDate();   // a To date alone becomes the From date
    EXPECT_EQ(d.FromDateLbl->text(), QStringLiteral("01.05.09"));
    EXPECT_EQ(d.ToDateLbl->text(), QStringLiteral("date"));
    EXPECT_TRUE(d.BPumpWork->isEnabled());

    Pick(QDate(2009, 5, 10));
    d.PickFromDate();   // the later date as From: swapped
    Pick(QDate(2009, 5, 1));
    d.PickToDate();
    EXPECT_EQ(d.FromDateLbl->text(), QStringLiteral("01.05.09"));
    EXPECT_EQ(d.ToDateLbl->text(), QStringLiteral("10.05.09"));
    EXPECT_EQ(d.GetDescription(), QStringLiteral("ads created  01.05.09 ~ 10.05.09"));

    Pick(QDate());
    d.PickToDate();
    Pick(QDate());
    d.PickFromDate();
    EXPECT_EQ(d.FromDateLbl->text(), QStringLiteral("date"));
    EXPECT_EQ(d.GetDescription(), QStringLiteral("Date is not specified"));
    EXPECT_FALSE(d.BPumpWork->isEnabled());

    // Cancel in the picker changes nothing.
    modal = [](QDialog&) { return 2; };
    d.PickFromDate();
    EXPECT_EQ(d.FromDateLbl->text(), QStringLiteral("date"));
}

// The user picks a date, clicks "Add" and at once the other date: both
// clicks wait in the queue while the machine is busy, and the second
// reaches the options while the picker's run, its window gone, has not
// returned. The second click does nothing; the date picked is the one taken.
TEST_F(FrmPumpCustTest, AClickQueuedBehindAddKeepsThePickedDate)
{
    TFrmPumpCust d;
    d.show();
    d.CustomCB->setChecked(true);
    d.CustUnDet->setChecked(true);
    int runs = 0;
    modal = [&](QDialog& dialog) {
        auto& picker = dynamic_cast<TCalendarFrm&>(dialog);
        ++runs;
        QTimer::singleShot(0, &picker, [&] {
            picker.Calendar->setSelectedDate(QDate(2009, 5, 10));
            test::QueueClick(picker.View_1);
            test::QueueClick(d.ToDateLbl);
        });
        return picker.exec();
    };
    d.PickFromDate();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(d.FromDateLbl->text(), QStringLiteral("10.05.09"));
    EXPECT_EQ(d.ToDateLbl->text(), QStringLiteral("date"));
    EXPECT_FALSE(d.CalendarFrm->isVisible());
}

TEST_F(FrmPumpCustTest, CancelStoresNothingAndSaveStoresTheChoice)
{
    TFrmPumpCust d;
    const auto ini = [&] {
        QFile f(folder.iniPath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    const QByteArray before = ini();
    d.CustomCB->setChecked(true);
    d.DetCB->setCurrentIndex(0);
    d.Button1->click();
    EXPECT_EQ(d.result(), int(TFrmPumpCust::Cancelled));
    EXPECT_EQ(ini(), before);
    d.LoadOptions();
    EXPECT_TRUE(d.SendAllCB->isChecked());

    d.CustomCB->setChecked(true);
    d.DetCB->setCurrentIndex(0);
    EXPECT_EQ(d.GetDescription(), QStringLiteral("ads created for last week"));
    d.BPumpWork->click();
    EXPECT_EQ(d.result(), int(TFrmPumpCust::Saved));
    TFrmPumpCust again;
    EXPECT_TRUE(again.CustomCB->isChecked());
    EXPECT_EQ(again.GetDescription(), QStringLiteral("ads created for last week"));
}

// A restore keeps the choice being edited; a new opening shows the stored one.
TEST_F(FrmPumpCustTest, ARestoreKeepsTheChoiceBeingEdited)
{
    TFrmPumpCust d;
    d.show();
    d.CustomCB->setChecked(true);
    d.DetCB->setCurrentIndex(0);
    test::IconifyAndRestore(d);
    EXPECT_TRUE(d.CustomCB->isChecked());
    EXPECT_EQ(d.GetDescription(), QStringLiteral("ads created for last week"));
    d.hide();
    d.show();
    EXPECT_TRUE(d.SendAllCB->isChecked());
    EXPECT_EQ(d.GetDescription(), QStringLiteral("All ads"));
}

TEST(FrmAbortTest, EnterStopsAndEscapeContinues)
{
    struct Case {
        Qt::Key key;
        int result;
    } cases[] = {{Qt::Key_Return, TFrmAbort::Stop}, {Qt::Key_Escape, TFrmAbort::Continue}};
    for (const Case& c : cases) {
        TFrmAbort d;
        d.setResult(0);
        QTest::keyClick(&d, c.key);
        EXPECT_EQ(d.result(), c.result) << c.key;
    }
}

} // namespace
} // namespace kt
