/*
 * Checks the main window's section groups. Each group button switches the page to its section and
 * shows a caption, and a combo box chooses among sub-sections in groups that have more than one.
 * SetUp logs in, builds the window and then the section model. Tests press buttons with real mouse
 * clicks and pick sub-sections by setting the combo and emitting activated, as a user's choice
 * would. The checks cover the sub-section each group remembers, the section restored from the
 * stored setting, and a hidden section showing a notice instead of its list.
 */
#include "tests/mainwin/AdCommandsFixture.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using namespace kt;
using namespace kt::test;

namespace {

class SectionGroupsTest : public MainWorkTest {
protected:
    void SetUp() override
    {
        MainWorkTest::SetUp();
        addUsers({});
        loginAs(1);
        makeWindow();
        // The model is built after the window exists; StoredSectionIsShownAtTheNextStart rebuilds
        // it the same way into the same window.
        buildSectionModel();
    }
    QStringList comboItems()
    {
        QStringList items;
        for (int i = 0; i < window->MainBox->count(); ++i)
            items << window->MainBox->itemText(i);
        return items;
    }
    void clickGroup(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    void choose(int index)
    {
        window->MainBox->setCurrentIndex(index);
        // setCurrentIndex alone does not emit QComboBox::activated, which Qt raises only for user
        // choices, so the signal is emitted by hand.
        emit window->MainBox->activated(index);
    }
};

} // namespace

TEST_F(SectionGroupsTest, GroupButtonsShowTheirSectionCaptionAndSubSections)
{
    struct Case {
        // A pointer to member lets one table cover all six buttons; w.*c.button picks the button
        // from the window.
        QPushButton* TFrmMain::*button;
        int section;
        const char* caption;
        int subSections;   // 1: no combo
    };
    const Case cases[] = {
        {&TFrmMain::TyreButton, Tyre, "Tires /", 3},
        {&TFrmMain::WaterButton, Water, "Boats", 1},
        {&TFrmMain::SpecButton, Spec, "Machinery /", 2},
        {&TFrmMain::MotoButton, Moto, "Motorcycles /", 2},
        {&TFrmMain::TuningButton, Tuning, "Tuning /", 2},
        {&TFrmMain::AutoButton, Auto, "Cars /", 4},
    };
    TFrmMain& w = *window;
    for (const Case& c : cases) {
        clickGroup(w.*c.button);
        EXPECT_EQ(CurrentSection, c.section) << c.caption;
        EXPECT_EQ(w.PageControl->currentIndex(), c.section);
        EXPECT_EQ(w.MainLabel->text(), QLatin1String(c.caption));
        // Only groups with more than one sub-section show the combo; Boats, with 1, hides it.
        EXPECT_EQ(w.MainBox->isVisible(), c.subSections > 1) << c.caption;
        if (c.subSections > 1) {
            EXPECT_EQ(w.MainBox->count(), c.subSections);
            // The combo follows the caption and shows its widest item whole.
            EXPECT_EQ(w.MainBox->x(), w.MainLabel->x() + w.MainLabel->width() + 5);
            for (const QString& item : comboItems())
                EXPECT_GT(w.MainBox->width(), w.MainBox->fontMetrics().horizontalAdvance(item));
        }
    }
    // Auto was the last group clicked in the loop, so the combo now lists its four sub-sections.
    EXPECT_EQ(comboItems(), (QStringList{" cars", " constructors", " half of car", " cars by parts"}));
}

TEST_F(SectionGroupsTest, SubSectionChoiceIsRememberedPerGroup)
{
    TFrmMain& w = *window;
    clickGroup(w.TyreButton);
    // In the tyre group, index 1 is the Wheel section.
    choose(1);
    EXPECT_EQ(CurrentSection, Wheel);
    EXPECT_EQ(w.PageControl->currentIndex(), Wheel);

    clickGroup(w.AutoButton);
    EXPECT_EQ(CurrentSection, Auto);
    choose(3);
    EXPECT_EQ(CurrentSection, Hlam);

    // Back in the tyres the wheels come back, and in the cars the parts.
    clickGroup(w.TyreButton);
    EXPECT_EQ(CurrentSection, Wheel);
    EXPECT_EQ(w.MainBox->currentIndex(), 1);
    clickGroup(w.AutoButton);
    EXPECT_EQ(CurrentSection, Hlam);
    EXPECT_EQ(PreviousGroup, 0);

    // Pressing the pressed button switches again, to the same place.
    clickGroup(w.AutoButton);
    EXPECT_EQ(CurrentSection, Hlam);
    EXPECT_TRUE(w.MainBox->isVisible());
}

TEST_F(SectionGroupsTest, SubSectionComboTakesNoKeys)
{
    TFrmMain& w = *window;
    clickGroup(w.AutoButton);
    w.MainBox->setFocus();
    // Down and End would move an ordinary combo; here the index stays 0 and the section stays
    // Auto.
    QTest::keyClick(w.MainBox, Qt::Key_Down);
    QTest::keyClick(w.MainBox, Qt::Key_End);
    EXPECT_EQ(w.MainBox->currentIndex(), 0);
    EXPECT_EQ(CurrentSection, Auto);
}

TEST_F(SectionGroupsTest, StoredSectionIsShownAtTheNextStart)
{
    // The program was closed in the alloy rims.
    db().exec("update def set value_ = '9' where name = 'active_vol'");
    // VolumGroups is emptied so that buildSectionModel reads the groups and the stored active_vol
    // again instead of keeping the old ones.
    VolumGroups.clear();
    buildSectionModel();
    EXPECT_EQ(CurrentSection, Wheel);
    EXPECT_TRUE(window->TyreButton->isChecked());
    EXPECT_EQ(window->MainBox->currentText(), QStringLiteral(" alloy rims"));
    // The other groups keep their first sub-section.
    clickGroup(window->AutoButton);
    EXPECT_EQ(CurrentSection, Auto);
}

TEST_F(SectionGroupsTest, HiddenSectionShowsItsNoticeInPlaceOfTheList)
{
    // A bshow of '0' on the water row marks that section hidden when the model is rebuilt.
    db().exec("update s_debris set bshow = '0' where value_ = 'water'");
    VolumGroups.clear();
    buildSectionModel();
    clickGroup(window->WaterButton);
    const TSectionPage* page = window->Page(Water);
    EXPECT_TRUE(page->Grid->isHidden());
    EXPECT_FALSE(page->Panel->isEnabled());
    ASSERT_TRUE(page->StdLabel->isVisibleTo(window.get()));
    int group = -1;
    int sub = -1;
    // SectionToVolum writes the group and sub-section indexes through its out-parameters; the text
    // checked below comes from that entry.
    SectionToVolum(Water, group, sub);
    EXPECT_EQ(page->StdLabel->text(), VolumGroups[size_t(group)][size_t(sub)].AdvText);
    // The notice is inset by a tenth of the page width on each side: a page 400 wide gives x 40
    // and width 320.
    EXPECT_EQ(page->StdLabel->x(), page->width() / 10);
    EXPECT_EQ(page->StdLabel->width(), page->width() - 2 * (page->width() / 10));
    // The others keep their lists.
    EXPECT_FALSE(window->Page(Auto)->Grid->isHidden());
    EXPECT_TRUE(window->Page(Auto)->StdLabel->isHidden());
}
