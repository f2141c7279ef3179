// The wheel and tyre-on-wheel editors on the demo database: the rim width is
// written only as the user typed it, the radius and the tyre size are found
// again by an edit (decimal comma, "LT" suffix), remembered choices, and
// refusals that write nothing. Checks read the database through a second
// connection.

#include "tests/editors/EditorFixture.h"

#include "editors/forms/FrmTyreWheel.h"
#include "editors/forms/FrmWheel.h"

namespace kt::test {
namespace {

class FrmWheelTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // Adds two radius items before the dictionaries load: "16.5" in category 1, so a stored
        // "16,5" has an item to match, and "15 LT" in category 2, for the light-truck size test.
        TDtModMain::Instance().DB1.exec(QStringLiteral(
            "insert into s_typetyre_size03 (id, name, id_s_typetyre_category) values (8, '16.5', 1), (9, '15 LT', 2)"));
        // Both editors live for the whole test: section 9 is used with `wheel` and section 10 with
        // `both`, after `OpenNewAdEditor` or `OpenEditAdEditor` for that section.
        wheel = std::make_unique<TFrmWheel>();
        both = std::make_unique<TFrmTyreWheel>();
        LoadDictionaries();
    }
    void TearDown() override
    {
        // The forms are destroyed before the base fixture's teardown runs.
        wheel.reset();
        both.reset();
        EditorTest::TearDown();
    }

    // Fills the fields both editors share: condition "use", presence, phone and e-mail. It calls
    // `setText` directly, so it needs only the `TAdEditor` base and not the fixture's typing
    // helpers.
    static void FillCommon(TAdEditor& f)
    {
        f.Box(QStringLiteral("cb_use_use"))->click();
        f.Box(QStringLiteral("rb_present"))->click();
        f.Edit(QStringLiteral("fMAINCON"))->setText(QStringLiteral("+7 900"));
        f.Edit(QStringLiteral("fCON2"))->setText(QStringLiteral("w@x.ru"));
    }
    void FillWheel()
    {
        TFrmWheel& f = *wheel;
        Type(Edit(f, "fFlanec"), QStringLiteral("6.5"));   // "." becomes ","
        Choose(Combo(f, "CBRadius"), "16");
        Choose(Combo(f, "cbPCD"), "5x114.3");
        Type(Edit(f, "fMarka"), QStringLiteral("Rays"));
        // After the refused letter, the field holds "5", which is what the stored `wh_hole` shows.
        Type(Edit(f, "fHole"), QStringLiteral("5x"));     // the letter is refused
        // An offset of "-" is accepted and stored as it is.
        Type(Edit(f, "fOff"), QStringLiteral("-"));
        FillCommon(f);
    }
    void FillBoth()
    {
        TFrmTyreWheel& f = *both;
        // A whole-number width, with no decimal separator to convert.
        Type(Edit(f, "fFlanec"), QStringLiteral("7"));
        Choose(Combo(f, "CBSize1"), "205");
        Choose(Combo(f, "CBSize2"), "55");
        Choose(Combo(f, "CBSize3"), "16");
        Choose(Combo(f, "CBRadius"), "16");
        Choose(Combo(f, "cbPCD"), "4x100");
        Type(Edit(f, "fWheelMarka"), QStringLiteral("Enkei"));
        FillCommon(f);
    }

    std::unique_ptr<TFrmWheel> wheel;
    std::unique_ptr<TFrmTyreWheel> both;
};

TEST_F(FrmWheelTest, TheRimWidthIsWrittenOnlyAsTyped)
{
    ASSERT_TRUE(OpenNewAdEditor(9));
    TFrmWheel& f = *wheel;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("New ad \"Alloy rims\""));
    EXPECT_EQ(Edit(f, "fFlanec")->placeholderText(), QStringLiteral("Width:"));
    EXPECT_EQ(Combo(f, "CBRadius")->lineEdit()->placeholderText(), QStringLiteral("Radius"));
    // Without a remembered town, the list opens on index 0 rather than asking for one.
    EXPECT_EQ(Combo(f, "CBTown")->currentIndex(), 0);   // no last town: the first town
    FillWheel();
    EXPECT_EQ(Edit(f, "fFlanec")->text(), QStringLiteral("6,5"));
    Enter(Edit(f, "fMarka"));
    // `compl` comes out "-" because the wheel form fills no completeness list.
    EXPECT_EQ(db2.rows(QStringLiteral("select id_s_typetyre, wh_flanec, wh_size, wh_pcb, wh_hole, wh_off, wh_marka, "
                                      "compl from basetyre order by id")),
              (std::vector<QStringList>{{"2", "6,5", "16", "5x114.3", "5", "-", "Rays", "-"}}));
    // The bolt-pattern choice is remembered in the settings under this key.
    EXPECT_EQ(Ini("DEFAULT_DATA", "PCD_W"), QStringLiteral("2"));
    // Closes the new-ad form so the same object can reopen as the Edit form.
    f.CancelClick();

    // An edit loads the width without taking it for typed; a typed change is written.
    ASSERT_TRUE(OpenEditAdEditor(9));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Edit ad \"Alloy rims\""));
    EXPECT_EQ(Edit(f, "fFlanec")->text(), QStringLiteral("6,5"));
    EXPECT_EQ(Combo(f, "CBRadius")->currentText(), QStringLiteral("16"));
    EXPECT_EQ(Combo(f, "cbPCD")->currentText(), QStringLiteral("5x114.3"));
    // Only the model changes here, so the loaded width must come back unchanged as "6,5".
    Replace(Edit(f, "fModel"), QStringLiteral("TE37"));
    Enter(Edit(f, "fModel"));
    EXPECT_EQ(Row(QStringLiteral("select wh_flanec, wh_model from basetyre order by id desc")),
              (QStringList{"6,5", "TE37"}));
    ASSERT_TRUE(OpenEditAdEditor(9));
    // Replacing the text counts as typing, so the new width "7" is written.
    Replace(Edit(f, "fFlanec"), QStringLiteral("7"));
    Enter(Edit(f, "fModel"));
    EXPECT_EQ(Row(QStringLiteral("select wh_flanec from basetyre order by id desc")), QStringList{"7"});
    // An ad stored without a width ("-", as older saves left it) opens with
    // an empty width and saves unchanged.
    TDtModMain::Instance().DB1.exec(QStringLiteral("update basetyre set wh_flanec = '-'"));
    ASSERT_TRUE(OpenEditAdEditor(9));
    EXPECT_EQ(Edit(f, "fFlanec")->text(), QString());
    Enter(Edit(f, "fModel"));
    EXPECT_FALSE(f.isVisible());
    // The "-" survives because the empty loaded width was never typed.
    EXPECT_EQ(Row(QStringLiteral("select wh_flanec from basetyre order by id")), QStringList{"-"});
    // Four successful saves, four version rows: the direct update of the table adds none.
    EXPECT_EQ(Count(QStringLiteral("basetyre_res")), 4);
}

TEST_F(FrmWheelTest, StoredRadiusAndTyreSizeAreFoundAgain)
{
    ASSERT_TRUE(OpenNewAdEditor(9));
    FillWheel();
    Enter(Edit(*wheel, "fMarka"));
    wheel->CancelClick();
    // "16,5" uses a decimal comma that only the "16.5" item can match. "gone" is no bolt-pattern
    // item at all.
    TDtModMain::Instance().DB1.exec(QStringLiteral("update basetyre set wh_size = '16,5', wh_pcb = 'gone'"));
    ASSERT_TRUE(OpenEditAdEditor(9));
    EXPECT_EQ(Combo(*wheel, "CBRadius")->currentText(), QStringLiteral("16.5"));
    EXPECT_EQ(Combo(*wheel, "cbPCD")->currentIndex(), -1);   // asks for a bolt pattern again
    wheel->CancelClick();

    ASSERT_TRUE(OpenNewAdEditor(10));
    TFrmTyreWheel& f = *both;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("New ad \"Alloy rims with tires\""));
    FillBoth();
    Enter(Edit(f, "fWheelMarka"));
    EXPECT_EQ(Row(QStringLiteral("select id_s_typetyre, tr_size, wh_size, wh_pcb, use_, tr_year from basetyre "
                                 "where id_s_typetyre = 3")),
              (QStringList{"3", "205/55/16", "16", "4x100", "1", "-"}));
    // The condition is remembered for the next ad, the presence is not.
    EXPECT_EQ(Ini("DEFAULT_DATA", "COND_TW"), QStringLiteral("1"));
    // The condition box stays checked from the saved ad, while the presence is cleared for the
    // next one.
    EXPECT_TRUE(Box(f, "cb_use_use")->isChecked());
    EXPECT_FALSE(Box(f, "rb_present")->isChecked());
    f.CancelClick();

    // A light-truck size: the radius item carrying "LT" is chosen and the
    // size written back whole.
    TDtModMain::Instance().DB1.exec(QStringLiteral(
        "update basetyre set tr_size = '225/75/15 LT', id_s_typetyre_category = 2 where id_s_typetyre = 3"));
    // With a plain "15" also in category 2, the radius list has to prefer "15 LT" to keep the
    // stored suffix.
    TDtModMain::Instance().DB1.exec(QStringLiteral(
        "insert into s_typetyre_size03 (id, name, id_s_typetyre_category) values (10, '15', 2)"));
    ASSERT_TRUE(OpenEditAdEditor(10));
    // The Edit title of this section words its name differently from the New title.
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Edit ad \"Tires with alloy rims\""));
    EXPECT_EQ(Combo(f, "CBSize1")->currentText(), QStringLiteral("225"));
    EXPECT_EQ(Combo(f, "CBSize3")->currentText(), QStringLiteral("15 LT"));
    Enter(Edit(f, "fWheelMarka"));
    EXPECT_EQ(Row(QStringLiteral("select tr_size from basetyre where id_s_typetyre = 3")), QStringList{"225/75/15 LT"});
}

// A new ad whose width is left empty (its placeholder showing) or emptied
// is added without a width.
TEST_F(FrmWheelTest, ANewAdWithoutAWidthIsAddedWithoutOne)
{
    for (const int section : {9, 10}) {
        for (const bool typedFirst : {false, true}) {
            // Four rounds: each section, once with the width left empty and once emptied by
            // keystrokes.
            SCOPED_TRACE(testing::Message() << section << (typedFirst ? " emptied" : " left empty"));
            // Clears the previous round's ad so the count below is exactly 1. `basetyre_res` is
            // not cleared.
            TDtModMain::Instance().DB1.exec(QStringLiteral("delete from basetyre"));
            ASSERT_TRUE(OpenNewAdEditor(section));
            // Both editors share `TAdEditor`, which is all the steps below need.
            TAdEditor& f = section == 9 ? static_cast<TAdEditor&>(*wheel) : static_cast<TAdEditor&>(*both);
            if (section == 9)
                FillWheel();
            else
                FillBoth();
            QLineEdit* width = Edit(f, "fFlanec");
            if (typedFirst) {
                // Select all plus Backspace empties the field as a user would, so the width counts
                // as typed.
                width->selectAll();
                QTest::keyClick(width, Qt::Key_Backspace);
            } else {
                // `setText` is not taken as typing, as when the form opens with only its
                // placeholder.
                width->setText(QString());   // as the form shows it
            }
            // Enter in the price field starts the save.
            Enter(Edit(f, "fPricein"));
            // An empty width is no error, unlike "6,5,1" in the refusal cases.
            EXPECT_EQ(MessageUnder(f, "fFlanec"), QString());
            EXPECT_EQ(Count(QStringLiteral("basetyre")), 1);
            // Not written: the table's "no width".
            EXPECT_EQ(Row(QStringLiteral("select wh_flanec from basetyre")), QStringList{"-"});
            f.CancelClick();
        }
    }
}

TEST_F(FrmWheelTest, RefusalsWriteNothing)
{
    // A case spoils one field of an otherwise complete ad and names the control expected to show
    // the message.
    struct Case {
        int section;
        const char* what;
        // Each `spoil` lambda captures nothing, so it converts to this plain function pointer.
        void (*spoil)(TAdEditor&);
        const char* control;
        const char* message;
    };
    // For "no presence" the message appears under `rb_ontheway`, not under the box that was
    // unchecked.
    const Case cases[] = {
        {9, "no radius", [](TAdEditor& f) { f.Combo(QStringLiteral("CBRadius"))->setCurrentIndex(-1); }, "CBRadius",
         "field is not filled"},
        {9, "a width that is no number", [](TAdEditor& f) { f.Edit(QStringLiteral("fFlanec"))->setText("6,5,1"); },
         "fFlanec", "incorrect value"},
        {9, "holes that are no number", [](TAdEditor& f) { f.Edit(QStringLiteral("fHole"))->setText("5a"); }, "fHole",
         "incorrect value"},
        {9, "an offset that is no number", [](TAdEditor& f) { f.Edit(QStringLiteral("fOff"))->setText("x"); }, "fOff",
         "incorrect value"},
        {10, "no tyre height", [](TAdEditor& f) { f.Combo(QStringLiteral("CBSize2"))->setCurrentIndex(-1); },
         "CBSize2", "field is not filled"},
        {10, "no bolt pattern", [](TAdEditor& f) { f.Combo(QStringLiteral("cbPCD"))->setCurrentIndex(-1); }, "cbPCD",
         "field is not filled"},
        {10, "no presence", [](TAdEditor& f) { f.Box(QStringLiteral("rb_present"))->setChecked(false); },
         "rb_ontheway", "specify one of variants"},
    };
    // Each case starts a fresh new ad, so no earlier choice hides the spoiled field.
    for (const Case& c : cases) {
        ASSERT_TRUE(OpenNewAdEditor(c.section)) << c.what;
        TAdEditor& f = c.section == 9 ? static_cast<TAdEditor&>(*wheel) : static_cast<TAdEditor&>(*both);
        if (c.section == 9)
            FillWheel();
        else
            FillBoth();
        c.spoil(f);
        Enter(Edit(f, "fPricein"));
        EXPECT_EQ(MessageUnder(f, c.control), QString::fromUtf8(c.message)) << c.what;
        // A refused save keeps the form open.
        EXPECT_TRUE(f.isVisible()) << c.what;
        // Nothing was saved earlier in this test, so both the ad table and its versions must still
        // be empty.
        EXPECT_EQ(Count(QStringLiteral("basetyre")), 0) << c.what;
        EXPECT_EQ(Count(QStringLiteral("basetyre_res")), 0) << c.what;
        // Closes the form so the next case can open its section anew.
        f.CancelClick();
    }
}

} // namespace
} // namespace kt::test
