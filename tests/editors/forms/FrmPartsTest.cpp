// The machinery-parts and motorcycle-parts editors on the demo database:
// the new-name row of the machinery parts, the category-to-type lists of the
// motorcycle parts, proper saves (every column written, empty ones
// included, no history), the refusals writing nothing, and the keys of the
// form that acts on Enter and Esc only in two fields. The database is read
// through a second connection.

#include "tests/editors/EditorFixture.h"

#include "editors/forms/FrmPartsMoto.h"
#include "editors/forms/FrmPartsSpec.h"

namespace kt::test {
namespace {

// Each test builds fresh machinery and motorcycle editors. Section 12 opens the machinery form
// (spec) and section 13 opens the motorcycle form (moto), as the mapping in RefusalsWriteNothing
// shows.
class FrmPartsTest : public EditorTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before either form is created, and the dictionaries are
        // loaded only once both forms exist.
        EditorTest::SetUp();
        spec = std::make_unique<TFrmPartsSpec>();
        moto = std::make_unique<TFrmPartsMoto>();
        LoadDictionaries();
    }
    void TearDown() override
    {
        // The forms are destroyed before EditorTest::TearDown runs, the reverse of the order in
        // SetUp.
        spec.reset();
        moto.reset();
        EditorTest::TearDown();
    }

    // The common part of a complete ad: condition, presence, contacts.
    static void FillCommon(TAdEditor& f, const char* used)
    {
        // `used` names the condition box to tick: cb_use_use for machinery, cb_use_old for
        // motorcycle. Presence is always "by order". The main contact and name are set with
        // setText instead of being typed.
        f.Box(QString::fromLatin1(used))->click();
        f.Box(QStringLiteral("rb_byorder"))->click();
        f.Edit(QStringLiteral("fMAINCON"))->setText(QStringLiteral("+7 900"));
        f.Edit(QStringLiteral("fCON1"))->setText(QStringLiteral("Oleg"));
    }
    void FillSpec(const char* newName)
    {
        TFrmPartsSpec& f = *spec;
        // A null newName leaves fPartName untouched. The empty-name refusal and the list-mode save
        // both rely on this.
        if (newName)
            Type(Edit(f, "fPartName"), QString::fromUtf8(newName));
        Choose(Combo(f, "cbProducer"), "Example Heavy Machines");
        Type(Edit(f, "fMarka"), QStringLiteral("EX-200"));
        Type(Edit(f, "fOEM"), QStringLiteral("OEM 1"));
        Replace(Edit(f, "fPricein"), QStringLiteral("1200"));
        FillCommon(f, "cb_use_use");
    }
    void FillMoto()
    {
        TFrmPartsMoto& f = *moto;
        // The category is chosen before the type because a category change reloads the type list
        // and selects its first item.
        Choose(Combo(f, "cbPartCat"), "frame");
        Choose(Combo(f, "cbPartType"), "fuel tank");
        Type(Edit(f, "fPartName"), QStringLiteral("Tank 12 l"));
        Choose(Combo(f, "cbYear"), "2005");
        Choose(Combo(f, "CBTown"), "Nakhodka");
        Replace(Edit(f, "fPricein"), QStringLiteral("150"));
        FillCommon(f, "cb_use_old");
    }

    // Owned by the fixture and reset in TearDown, so no form state carries over between tests.
    std::unique_ptr<TFrmPartsSpec> spec;
    std::unique_ptr<TFrmPartsMoto> moto;
};

TEST_F(FrmPartsTest, TheNewNameRowComesWithTheFirstItemOfTheNameList)
{
    // On a new ad the name list holds only "<absent in the list>", so the form starts in new-name
    // mode with fPartName shown.
    ASSERT_TRUE(OpenNewAdEditor(12));
    TFrmPartsSpec& f = *spec;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("New ad \"Spare parts for machinery\""));
    QComboBox* names = Combo(f, "cbPartName");
    EXPECT_EQ(Items(names), QStringList{"<absent in the list>"});
    // The reference height is taken in new-name mode. In list mode the producer row is expected to
    // stand 36 pixels higher.
    const int producerInNewNameMode = Combo(f, "cbProducer")->y();
    // The label-to-box offset of the condition row must not change when the mode switches.
    const int conditionLabelAbove = f.Label(QStringLiteral("cb_use_new_lbl"))->y() - Box(f, "cb_use_new")->y();
    EXPECT_TRUE(f.NewNameMode());
    EXPECT_FALSE(Edit(f, "fPartName")->isHidden());

    // An empty new name is refused; a typed one is stored and becomes the
    // list's choice for the next ad.
    FillSpec(nullptr);
    // Enter in fMarka submits the ad.
    Enter(Edit(f, "fMarka"));
    EXPECT_EQ(MessageUnder(f, "fPartName"), QStringLiteral("necessarily for filling"));
    // The refusal wrote no row.
    EXPECT_EQ(Count(QStringLiteral("basepowerparts")), 0);
    Type(Edit(f, "fPartName"), QStringLiteral("Gear pump"));
    Enter(Edit(f, "fMarka"));
    EXPECT_EQ(Count(QStringLiteral("basepowerparts")), 1);
    // After a save, the typed name is appended to the list, selected, and remembered under
    // DEFAULT_DATA/PwP_PartName for the next ad.
    EXPECT_EQ(Items(names), (QStringList{"<absent in the list>", "Gear pump"}));
    EXPECT_EQ(names->currentText(), QStringLiteral("Gear pump"));
    EXPECT_EQ(Ini("DEFAULT_DATA", "PwP_PartName"), QStringLiteral("Gear pump"));

    // The layout follows the list, as often as it changes.
    struct Step {
        int index;
        bool newName;
    };
    // Index 1 repeats to check that a change into the mode already shown does not shift the layout
    // again. After two {1, false} steps the producer is still at producerInNewNameMode - 36, not -
    // 72, and {0, true} brings it back to producerInNewNameMode.
    for (const Step step : {Step{0, true}, Step{1, false}, Step{1, false}, Step{0, true}, Step{1, false}}) {
        names->setCurrentIndex(step.index);
        EXPECT_EQ(f.NewNameMode(), step.newName) << step.index;
        EXPECT_EQ(Edit(f, "fPartName")->isHidden(), !step.newName) << step.index;
        EXPECT_EQ(Combo(f, "cbProducer")->y(), producerInNewNameMode - (step.newName ? 0 : 36)) << step.index;
        EXPECT_EQ(f.Label(QStringLiteral("cb_use_new_lbl"))->y() - Box(f, "cb_use_new")->y(), conditionLabelAbove);
    }
    // In list mode the hidden name is not asked for: the chosen name is stored.
    FillSpec(nullptr);
    // The name field stays hidden and empty, so the chosen "Gear pump" is stored and the table
    // holds two rows of that name.
    Enter(Edit(f, "fMarka"));
    EXPECT_EQ(db2.rows(QStringLiteral("select name from basepowerparts order by id")),
              (std::vector<QStringList>{{"Gear pump"}, {"Gear pump"}}));
}

TEST_F(FrmPartsTest, MachineryPartIsStoredAndEditedWithEmptyValuesWritten)
{
    ASSERT_TRUE(OpenNewAdEditor(12));
    TFrmPartsSpec& f = *spec;
    // The quotes in the name check that it reaches the table unchanged.
    FillSpec("Valve \"A\"");
    Choose(Combo(f, "cbYear"), "1999");
    Type(Memo(f, "fNOTE"), QStringLiteral("boxed"));
    Enter(Edit(f, "fMarka"));
    // For the values filled in, the expected row has id_s_firms 3 for the chosen producer, use_ 1
    // for cb_use_use, id_s_presence 2 for "by order", the price as "1200.0", contact taken from
    // fCON1, local_param "add" and saled 0.
    EXPECT_EQ(Row(QStringLiteral("select name, id_s_firms, mark, use_, id_s_presence, ayear, OEM, pricein, note, "
                                 "contact, local_param, saled from basepowerparts")),
              (QStringList{"Valve \"A\"", "3", "EX-200", "1", "2", "1999", "OEM 1", "1200.0", "boxed", "Oleg",
                           "add", "0"}));
    // The add form is closed so that the edit form can be opened on the stored ad.
    f.CancelClick();

    // Through DB1 the ad gets local_value '2' and the year 1950, which the year list does not
    // offer. The edit save is expected to set local_value back to "0".
    TDtModMain::Instance().DB1.exec(QStringLiteral("update basepowerparts set local_value = '2', ayear = '1950'"));
    ASSERT_TRUE(OpenEditAdEditor(12));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Edit ad \"Spare parts for machinery\""));
    EXPECT_FALSE(f.NewNameMode());   // the stored name is one of the list
    EXPECT_EQ(Combo(f, "cbPartName")->currentText(), QStringLiteral("Valve \"A\""));
    EXPECT_EQ(Combo(f, "cbProducer")->currentText(), QStringLiteral("Example Heavy Machines"));
    EXPECT_EQ(Combo(f, "cbYear")->currentText(), QStringLiteral("1950"));   // kept although not listed
    EXPECT_TRUE(Box(f, "cb_use_use")->isChecked());
    EXPECT_EQ(Memo(f, "fCON3")->toPlainText(), QStringLiteral("Oleg"));
    Edit(f, "fMarka")->clear();
    Memo(f, "fNOTE")->clear();
    Edit(f, "fPricein")->clear();   // an empty price passes
    // Enter in fOEM also submits, and the edit form closes after a successful save.
    Enter(Edit(f, "fOEM"));
    EXPECT_FALSE(f.isVisible());
    // Cleared fields are written as empty strings rather than kept. The unlisted year 1950
    // survives, and local_param becomes "update".
    EXPECT_EQ(Row(QStringLiteral("select mark, note, pricein, ayear, local_param, local_value from basepowerparts")),
              (QStringList{"", "", "", "1950", "update", "0"}));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(FrmPartsTest, RefusalsWriteNothing)
{
    // Each case fills a complete ad, spoils one field and presses Enter. The expected message
    // differs by form: "1,2,3" as a price is "incorrect value" on machinery but "necessarily for
    // filling" on motorcycle.
    struct Case {
        int section;
        const char* what;
        // A captureless lambda converts to this function pointer. Taking the base TAdEditor lets
        // one table drive both forms.
        void (*spoil)(TAdEditor&);
        const char* control;
        const char* message;
    };
    const Case cases[] = {
        {12, "price 0", [](TAdEditor& f) { f.Edit(QStringLiteral("fPricein"))->setText("0"); }, "fPricein",
         "necessarily for filling"},
        {12, "a price that is no number", [](TAdEditor& f) { f.Edit(QStringLiteral("fPricein"))->setText("1,2,3"); },
         "fPricein", "incorrect value"},
        {12, "no condition", [](TAdEditor& f) { f.Box(QStringLiteral("cb_use_use"))->setChecked(false); },
         "cb_use_new", "necessarily for filling"},
        {12, "a \"|\" in the model", [](TAdEditor& f) { f.Edit(QStringLiteral("fMarka"))->setText("a|b"); }, "fMarka",
         "incorrect value"},
        {13, "price 0", [](TAdEditor& f) { f.Edit(QStringLiteral("fPricein"))->setText("0"); }, "fPricein",
         "necessarily for filling"},
        {13, "no price", [](TAdEditor& f) { f.Edit(QStringLiteral("fPricein"))->clear(); }, "fPricein",
         "necessarily for filling"},
        {13, "a price with two commas", [](TAdEditor& f) { f.Edit(QStringLiteral("fPricein"))->setText("1,2,3"); },
         "fPricein", "necessarily for filling"},
        {13, "no condition", [](TAdEditor& f) { f.Box(QStringLiteral("cb_use_old"))->setChecked(false); },
         "cb_use_new", "specify one of variants"},
        {13, "no presence", [](TAdEditor& f) { f.Box(QStringLiteral("rb_byorder"))->setChecked(false); },
         "rb_ontheway", "specify one of variants"},
        {13, "no main contact", [](TAdEditor& f) { f.Edit(QStringLiteral("fMAINCON"))->clear(); }, "fMAINCON",
         "necessarily for filling"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(OpenNewAdEditor(c.section)) << c.what;
        // Section 12 maps to spec and section 13 to moto, both used through their common TAdEditor
        // base.
        TAdEditor& f = c.section == 12 ? static_cast<TAdEditor&>(*spec) : static_cast<TAdEditor&>(*moto);
        if (c.section == 12)
            FillSpec("Pump");
        else
            FillMoto();
        c.spoil(f);
        // Enter in fPricein submits on both forms; on the motorcycle form the price is one of the
        // two fields that act on Enter.
        Enter(Edit(f, "fPricein"));
        EXPECT_EQ(MessageUnder(f, c.control), QString::fromUtf8(c.message)) << c.section << " " << c.what;
        EXPECT_TRUE(f.isVisible()) << c.what;
        // The sum covers both tables, so a row written to either one fails the case.
        EXPECT_EQ(Count(QStringLiteral("basepowerparts")) + Count(QStringLiteral("basemotoparts")), 0) << c.what;
        EXPECT_EQ(Ini("DEFAULT_DATA", c.section == 12 ? "PwP_CURR" : "MtP_CURR"), QStringLiteral("<none>")) << c.what;
        // Each case is cancelled so that the next one opens a fresh new-ad form.
        f.CancelClick();
    }
}

TEST_F(FrmPartsTest, MotorcyclePartTypesFollowTheCategory)
{
    ASSERT_TRUE(OpenNewAdEditor(13));
    TFrmPartsMoto& f = *moto;
    QComboBox* categories = Combo(f, "cbPartCat");
    QComboBox* types = Combo(f, "cbPartType");
    // "engine" comes back last to check that the list is rebuilt after other categories, not kept
    // from the first visit.
    const std::pair<const char*, QStringList> cases[] = {
        {"engine", {"carburettor", "piston"}},
        {"frame", {"fork", "fuel tank"}},
        {"electrics", {"headlight"}},
        {"engine", {"carburettor", "piston"}},
    };
    for (const auto& [category, expected] : cases) {
        Choose(categories, category);
        EXPECT_EQ(Items(types), expected) << category;
        EXPECT_EQ(types->currentIndex(), 0) << category;
    }
    // Choosing the category already shown must not reload the type list, so "piston" stays
    // selected.
    types->setCurrentIndex(1);
    Choose(categories, "engine");   // the shown category again: nothing changes
    EXPECT_EQ(types->currentText(), QStringLiteral("piston"));
}

TEST_F(FrmPartsTest, MotorcyclePartIsStoredAndEditedFromItsType)
{
    ASSERT_TRUE(OpenNewAdEditor(13));
    TFrmPartsMoto& f = *moto;
    // The year count taken before the save shows that clearing the form for the next ad does not
    // add years to the list a second time.
    const int years = Combo(f, "cbYear")->count();
    FillMoto();
    Choose(Combo(f, "cbType"), "scooter");
    Enter(Edit(f, "fPricein"));
    // With the values FillMoto enters, id_s_typemotoparts is 3 for "fuel tank", use_ is 1 for
    // cb_use_old and id_s_town is 2 for Nakhodka. The mark and frame columns, left empty by the
    // form, are written as empty strings.
    EXPECT_EQ(Row(QStringLiteral("select id_s_typemotoparts, name, ayear, use_, id_s_presence, id_s_town, pricein, "
                                 "mark, frame, local_param from basemotoparts")),
              (QStringList{"3", "Tank 12 l", "2005", "1", "2", "2", "150.0", "", "", "add"}));
    // MtP_TYPE holds the position of "scooter" in cbType, not an id from the table.
    const QString typeIndex = QString::number(Combo(f, "cbType")->findText(QStringLiteral("scooter")));
    EXPECT_EQ(Ini("DEFAULT_DATA", "MtP_TYPE"), typeIndex);
    // Cleared for the next ad: the first category and type, the town just
    // used, the motorcycle type kept, the years listed once.
    EXPECT_EQ(Combo(f, "cbPartCat")->currentIndex(), 0);
    EXPECT_EQ(Combo(f, "cbPartType")->currentIndex(), 0);
    EXPECT_EQ(Combo(f, "CBTown")->currentText(), QStringLiteral("Nakhodka"));
    EXPECT_EQ(Combo(f, "cbType")->currentText(), QStringLiteral("scooter"));
    EXPECT_EQ(Combo(f, "cbYear")->count(), years);
    EXPECT_FALSE(Box(f, "cb_use_old")->isChecked());
    f.CancelClick();

    // Edit: the category is found from the stored type; a condition that is
    // neither new nor used must be chosen.
    TDtModMain::Instance().DB1.exec(QStringLiteral("update basemotoparts set use_ = '5'"));
    ASSERT_TRUE(OpenEditAdEditor(13));
    EXPECT_EQ(Combo(f, "cbPartCat")->currentText(), QStringLiteral("frame"));
    EXPECT_EQ(Combo(f, "cbPartType")->currentText(), QStringLiteral("fuel tank"));
    EXPECT_FALSE(Box(f, "cb_use_new")->isChecked());
    EXPECT_FALSE(Box(f, "cb_use_old")->isChecked());
    // The emptied name is stored as an empty string.
    Edit(f, "fPartName")->clear();
    Enter(Edit(f, "fPricein"));
    EXPECT_EQ(MessageUnder(f, "cb_use_new"), QStringLiteral("specify one of variants"));
    Box(f, "cb_use_new")->click();
    Enter(Edit(f, "fPricein"));
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(Row(QStringLiteral("select name, use_ from basemotoparts")), (QStringList{"", "0"}));

    // A type no longer in the dictionary: the first category and its first type.
    TDtModMain::Instance().DB1.exec(QStringLiteral("update basemotoparts set id_s_typemotoparts = 99"));
    ASSERT_TRUE(OpenEditAdEditor(13));
    EXPECT_EQ(Combo(f, "cbPartCat")->currentIndex(), 0);
    EXPECT_EQ(Combo(f, "cbPartType")->currentIndex(), 0);
}

TEST_F(FrmPartsTest, MotorcyclePartsActOnEnterAndEscOnlyInPhotoAndPrice)
{
    ASSERT_TRUE(OpenNewAdEditor(13));
    TFrmPartsMoto& f = *moto;
    FillMoto();
    // Enter in the name edit and in the note must not save; in the memo it only inserts its line
    // break, which leaves "\n" since FillMoto writes no note.
    Enter(Edit(f, "fPartName"));
    Enter(Memo(f, "fNOTE"));
    EXPECT_EQ(Count(QStringLiteral("basemotoparts")), 0);
    EXPECT_EQ(Memo(f, "fNOTE")->toPlainText(), QStringLiteral("\n"));   // the memo's own line break
    // Esc in fPartName does not close the form. Enter in the photo field, by contrast, saves.
    QTest::keyClick(Edit(f, "fPartName"), Qt::Key_Escape);
    EXPECT_TRUE(f.isVisible());
    Enter(Edit(f, "fPHOTO_1"));
    EXPECT_EQ(Count(QStringLiteral("basemotoparts")), 1);

    // The condition pair: a click on the checked box clears it.
    Box(f, "cb_use_new")->click();
    EXPECT_TRUE(Box(f, "cb_use_new")->isChecked());
    Box(f, "cb_use_new")->click();
    EXPECT_FALSE(Box(f, "cb_use_new")->isChecked());
}

} // namespace
} // namespace kt::test
