// The tuning editor on the demo database: one form adds and then edits an
// ad (caption, buttons and contacts tab follow the mode), the "Any" make and
// model, the category-to-type lists, a stored type that no longer exists,
// and the refusals, which write nothing. Every check of the database reads
// it through a second connection.

#include "tests/editors/EditorFixture.h"

#include "editors/forms/FrmTuning.h"

#include <QFileInfo>

namespace kt::test {
namespace {

// Each test gets a fresh tuning editor, opened through section 7.
class FrmTuningTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        form = std::make_unique<TFrmTuning>();
        LoadDictionaries();
    }
    void TearDown() override
    {
        form.reset();
        EditorTest::TearDown();
    }

    // A complete new ad on the open form (not yet saved).
    void FillAd()
    {
        TFrmTuning& f = *form;
        // The category is chosen before the type because the type list follows the category.
        Type(Edit(f, "fORIGCODE"), QStringLiteral("T-1"));
        Type(Edit(f, "fModel"), QStringLiteral("GT"));
        Type(Edit(f, "fName"), QStringLiteral("Spoiler \"Wing\""));
        Choose(Combo(f, "fcattuning"), "engine");
        Choose(Combo(f, "ftypetuning"), "exhaust");
        Choose(Combo(f, "CBTown"), "Nakhodka");
        // The form shows "1.5" as "1,5" (checked in OneFormAddsThenEditsTheAd), while the stored
        // price is expected as 1.5.
        Replace(Edit(f, "fPricein"), QStringLiteral("1.5"));
        // cb_use_use stores use_ 1, and rb_byorder stores id_s_presence 2 (also saved as PRES_Tu).
        Box(f, "cb_use_use")->click();
        Box(f, "rb_byorder")->click();
        Type(Edit(f, "fMAINCON"), QStringLiteral("+7 900"));
        // On save the name and the information memo are joined with a space into contact ("Ivan
        // after 18"), and the name is remembered as CL_NAME.
        Type(Edit(f, "fCON1"), QStringLiteral("Ivan"));
        Type(Edit(f, "fCON2"), QStringLiteral("i@x.ru"));
        Type(Memo(f, "fCON3"), QStringLiteral("after 18"));
    }

    std::unique_ptr<TFrmTuning> form;
};

TEST_F(FrmTuningTest, NewAdStartsFromTheDefaultsAndListsFollowTheirParents)
{
    ASSERT_TRUE(OpenNewAdEditor(7));
    TFrmTuning& f = *form;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("New ad \"Tuning\""));
    EXPECT_FALSE(f.ClearButton()->isHidden());
    // With the make "Any", the model list holds only "Any".
    EXPECT_EQ(Combo(f, "CBFirms")->currentText(), QStringLiteral("Any"));
    EXPECT_EQ(Combo(f, "CBMarks")->count(), 1);
    EXPECT_EQ(Combo(f, "CBMarks")->currentText(), QStringLiteral("Any"));
    EXPECT_EQ(Combo(f, "fcattuning")->currentText(), QStringLiteral("body"));
    EXPECT_EQ(Combo(f, "ftypetuning")->currentText(), QStringLiteral("body kit"));
    EXPECT_TRUE(Box(f, "rb_present")->isChecked());   // "now in a stock" on first use
    EXPECT_FALSE(Box(f, "cb_use_new")->isChecked());
    EXPECT_FALSE(Box(f, "cb_use_use")->isChecked());
    // A new ad starts with price "0".
    EXPECT_EQ(Edit(f, "fPricein")->text(), QStringLiteral("0"));

    // Another make: its models, "Any" first and chosen.
    Choose(Combo(f, "CBFirms"), "Sample Autoworks");
    QComboBox* models = Combo(f, "CBMarks");
    // The three models are "Any" plus the make's own models, with "Any" placed first.
    ASSERT_EQ(models->count(), 3);
    EXPECT_EQ(models->itemText(0), QStringLiteral("Any"));
    EXPECT_EQ(models->itemText(1), QStringLiteral("Sample City"));
    EXPECT_EQ(models->currentIndex(), 0);

    // Another category: its types, the first chosen.
    Choose(Combo(f, "fcattuning"), "interior");
    // A category with one type leaves the list enabled, unlike a category without types.
    EXPECT_EQ(Combo(f, "ftypetuning")->count(), 1);
    EXPECT_EQ(Combo(f, "ftypetuning")->currentText(), QStringLiteral("seat covers"));
    EXPECT_TRUE(Combo(f, "ftypetuning")->isEnabled());
}

TEST_F(FrmTuningTest, OneFormAddsThenEditsTheAd)
{
    ASSERT_TRUE(OpenNewAdEditor(7));
    TFrmTuning& f = *form;
    FillAd();
    EXPECT_EQ(Edit(f, "fPricein")->text(), QStringLiteral("1,5"));
    // The photo picked through ReView_1 is expected to be stored as tuning000000000000000.jpg and
    // copied under photo/tuning in the fixture's folder.
    chosenPhotos = {MakeJpeg(QStringLiteral("wing.jpg"))};
    Box(f, "ReView_1")->click();
    Enter(Edit(f, "fName"));

    // "Any" make and model both store 0, and "exhaust" stores id_s_typetuning 4. contact joins
    // fCON1 and fCON3 while maincontact keeps fCON2's neighbour fMAINCON.
    EXPECT_EQ(Row(QStringLiteral("select id_s_firms, id_s_marks, id_s_typetuning, origcode, model, name, pricein, use_, "
                                 "id_s_presence, id_s_town, contact, contact_email, maincontact, photo, local_param, "
                                 "local_value from basetuning")),
              (QStringList{"0", "0", "4", "T-1", "GT", "Spoiler \"Wing\"", "1.5", "1", "2", "2", "Ivan after 18",
                           "i@x.ru", "+7 900", "tuning000000000000000.jpg", "add", "0"}));
    EXPECT_TRUE(QFileInfo::exists(folder.path(QStringLiteral("photo/tuning/tuning000000000000000.jpg"))));
    // A successful add saves the category, type and presence defaults, plus the last town and the
    // client name.
    EXPECT_EQ(Ini("DEFAULT_DATA", "CAT_Tu"), QStringLiteral("1"));
    EXPECT_EQ(Ini("DEFAULT_DATA", "TYPE_Tu"), QStringLiteral("1"));
    EXPECT_EQ(Ini("DEFAULT_DATA", "PRES_Tu"), QStringLiteral("2"));
    EXPECT_EQ(Ini("COMMON", "LAST_TOWN"), QStringLiteral("Nakhodka"));
    EXPECT_EQ(Ini("COMMON", "CL_NAME"), QStringLiteral("Ivan"));
    // Cleared for the next ad, from the choices just made.
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(Edit(f, "fName")->text(), QString());
    EXPECT_EQ(Combo(f, "ftypetuning")->currentText(), QStringLiteral("exhaust"));
    EXPECT_TRUE(Box(f, "rb_byorder")->isChecked());
    EXPECT_EQ(Edit(f, "fCON1")->text(), QStringLiteral("Ivan"));
    f.CancelClick();

    // The same form in edit mode, on the ad sent meanwhile.
    TDtModMain::Instance().DB1.exec(QStringLiteral("update basetuning set local_value = '2'"));
    ASSERT_TRUE(OpenEditAdEditor(7));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Edit ad \"Tuning\""));
    EXPECT_EQ(f.SaveButton()->text(), QStringLiteral("Save"));
    // In edit mode the Clear button and fCON1 are hidden. fCON1's label reads "Contacts" on the
    // row of fCON3, which shows the joined contact.
    EXPECT_TRUE(f.ClearButton()->isHidden());
    EXPECT_TRUE(Edit(f, "fCON1")->isHidden());
    EXPECT_EQ(f.Label(QStringLiteral("fCON1_lbl"))->text(), QStringLiteral("Contacts"));
    EXPECT_EQ(f.Label(QStringLiteral("fCON1_lbl"))->y(), f.Label(QStringLiteral("fCON3_lbl"))->y());
    EXPECT_LT(Edit(f, "fCON2")->y(), Memo(f, "fCON3")->y());
    EXPECT_EQ(Memo(f, "fCON3")->toPlainText(), QStringLiteral("Ivan after 18"));
    EXPECT_EQ(Edit(f, "fCON2")->text(), QStringLiteral("i@x.ru"));
    EXPECT_EQ(Combo(f, "fcattuning")->currentText(), QStringLiteral("engine"));
    EXPECT_EQ(Combo(f, "ftypetuning")->currentText(), QStringLiteral("exhaust"));
    EXPECT_EQ(Combo(f, "CBMarks")->currentText(), QStringLiteral("Any"));
    EXPECT_EQ(Combo(f, "CBTown")->currentText(), QStringLiteral("Nakhodka"));
    EXPECT_EQ(Edit(f, "fName")->text(), QStringLiteral("Spoiler \"Wing\""));
    EXPECT_TRUE(Box(f, "cb_use_use")->isChecked());
    EXPECT_TRUE(Box(f, "rb_byorder")->isChecked());

    Edit(f, "fModel")->clear();                                   // an emptied field is written empty
    Choose(Combo(f, "ftypetuning"), "air filter");
    // The make is chosen before the model, since a make change reloads the model list.
    Choose(Combo(f, "CBFirms"), "Demo Motors");
    Choose(Combo(f, "CBMarks"), "Demo Beta");
    Enter(Edit(f, "fORIGCODE"));
    EXPECT_FALSE(f.isVisible());
    // "Demo Motors"/"Demo Beta" store 1/2 and "air filter" stores 3. The contact is written back
    // unchanged.
    EXPECT_EQ(Row(QStringLiteral("select model, id_s_typetuning, id_s_firms, id_s_marks, contact, local_param, "
                                 "local_value from basetuning")),
              (QStringList{"", "3", "1", "2", "Ivan after 18", "update", "0"}));
    // Each save adds one history row recording its kind and the type at that time.
    EXPECT_EQ(db2.rows(QStringLiteral("select pr, id_s_typetuning from basetuning_res order by id")),
              (std::vector<QStringList>{{"add", "4"}, {"edit", "3"}}));

    // Back in add mode, the add layout again.
    ASSERT_TRUE(OpenNewAdEditor(7));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("New ad \"Tuning\""));
    EXPECT_FALSE(Edit(f, "fCON1")->isHidden());
    EXPECT_EQ(f.Label(QStringLiteral("fCON1_lbl"))->text(), QStringLiteral("Name"));
    EXPECT_LT(Edit(f, "fCON1")->y(), Edit(f, "fCON2")->y());
    // The add, the edit and the switch back raised no message.
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(FrmTuningTest, RefusalsWriteNothing)
{
    // A category with no types is added and the dictionaries reloaded, for the empty-type case.
    TDtModMain::Instance().DB1.exec(QStringLiteral("insert into s_typetuning_category (id, name) values (9, 'lights')"));
    LoadDictionaries();
    struct Case {
        const char* what;
        void (*spoil)(TFrmTuning&);
        const char* control;
        const char* message;
    };
    const Case cases[] = {
        {"no main contact", [](TFrmTuning& f) { f.Edit(QStringLiteral("fMAINCON"))->clear(); }, "fMAINCON",
         "necessarily for filling"},
        {"no name, e-mail or information",
         [](TFrmTuning& f) {
             // With the name, e-mail and information all cleared, the message appears under fCON1.
             f.Edit(QStringLiteral("fCON1"))->clear();
             f.Edit(QStringLiteral("fCON2"))->clear();
             f.Control<QPlainTextEdit>(QStringLiteral("fCON3"))->clear();
         },
         "fCON1", "necessarily for filling"},
        {"no condition", [](TFrmTuning& f) { f.Box(QStringLiteral("cb_use_use"))->setChecked(false); }, "cb_use_new",
         "necessarily for filling"},
        {"no presence", [](TFrmTuning& f) { f.Box(QStringLiteral("rb_byorder"))->setChecked(false); }, "rb_ontheway",
         "specify one of variants"},
        {"a price that is no number", [](TFrmTuning& f) { f.Edit(QStringLiteral("fPricein"))->setText("1,2,3"); },
         "fPricein", "incorrect value"},
        {"a category without types",
         [](TFrmTuning& f) {
             QComboBox* c = f.Combo(QStringLiteral("fcattuning"));
             // Choosing "lights" empties the type list, so the refusal is reported under
             // ftypetuning.
             c->setCurrentIndex(c->findText(QStringLiteral("lights")));
         },
         "ftypetuning", "field is not filled"},
        {"a \"|\" pasted into a field", [](TFrmTuning& f) { f.Edit(QStringLiteral("fBody"))->setText("a|b"); },
         "fBody", "incorrect value"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(OpenNewAdEditor(7)) << c.what;
        FillAd();
        c.spoil(*form);
        // Enter in fORIGCODE submits the ad.
        Enter(Edit(*form, "fORIGCODE"));
        EXPECT_EQ(MessageUnder(*form, c.control), QString::fromUtf8(c.message)) << c.what;
        EXPECT_TRUE(form->isVisible()) << c.what;
        EXPECT_EQ(Count(QStringLiteral("basetuning")), 0) << c.what;
        EXPECT_EQ(Count(QStringLiteral("basetuning_res")), 0) << c.what;
        EXPECT_EQ(Ini("DEFAULT_DATA", "PRES_Tu"), QStringLiteral("<none>")) << c.what;
        form->CancelClick();
    }
    // The category without types leaves the type list empty and disabled.
    ASSERT_TRUE(OpenNewAdEditor(7));
    QComboBox* categories = Combo(*form, "fcattuning");
    categories->setCurrentIndex(categories->findText(QStringLiteral("lights")));
    // An empty type list is also disabled.
    EXPECT_EQ(Combo(*form, "ftypetuning")->count(), 0);
    EXPECT_FALSE(Combo(*form, "ftypetuning")->isEnabled());
}

TEST_F(FrmTuningTest, AStoredTypeThatNoLongerExistsMustBeChosenAgain)
{
    ASSERT_TRUE(OpenNewAdEditor(7));
    FillAd();
    Enter(Edit(*form, "fName"));
    form->CancelClick();
    // Id 99 is missing from the type dictionary.
    TDtModMain::Instance().DB1.exec(QStringLiteral("update basetuning set id_s_typetuning = 99"));

    ASSERT_TRUE(OpenEditAdEditor(7));
    TFrmTuning& f = *form;
    // Opening the ad reports the lost type, and both lists are left with no selection, showing
    // their placeholders.
    EXPECT_EQ(messages.texts(),
              QStringList{"Current type of tuning:\"\r\nThe given type does not exist any more. Choose other type of "
                          "tuning."});
    EXPECT_EQ(Combo(f, "fcattuning")->currentIndex(), -1);
    EXPECT_EQ(Combo(f, "fcattuning")->placeholderText(), QStringLiteral("not specified"));
    EXPECT_EQ(Combo(f, "ftypetuning")->placeholderText(), QStringLiteral("don't know"));
    // Saving with neither list set is refused under both, and the history still holds only the add
    // row.
    Enter(Edit(f, "fName"));
    EXPECT_EQ(MessageUnder(f, "fcattuning"), QStringLiteral("field is not filled"));
    EXPECT_EQ(MessageUnder(f, "ftypetuning"), QStringLiteral("field is not filled"));
    EXPECT_EQ(Count(QStringLiteral("basetuning_res")), 1);

    // Choosing "body"/"spoiler" stores id_s_typetuning 1.
    Choose(Combo(f, "fcattuning"), "body");
    Choose(Combo(f, "ftypetuning"), "spoiler");
    Enter(Edit(f, "fName"));
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(Row(QStringLiteral("select id_s_typetuning from basetuning")), QStringList{"1"});

    // Without the right "adv_edit" the form opens but does not save.
    GrantClerk({QStringLiteral("adv_view"), QStringLiteral("adv_add")});
    LogIn(2);
    messages.clear();
    ASSERT_TRUE(OpenEditAdEditor(7));
    Replace(Edit(f, "fName"), QStringLiteral("Wing"));
    Enter(Edit(f, "fName"));
    // The refusal shows one message, keeps the form open, leaves the name unchanged and adds no
    // history beyond the two earlier saves.
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(Row(QStringLiteral("select name from basetuning")), QStringList{"Spoiler \"Wing\""});
    EXPECT_EQ(Count(QStringLiteral("basetuning_res")), 2);
}

} // namespace
} // namespace kt::test
