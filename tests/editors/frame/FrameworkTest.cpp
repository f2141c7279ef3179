// A later editor is a table: a small single add-or-edit form for the tuning
// section, declared here the way the section editors are, adds an ad, is
// switched to edit mode by the registry, loads the ad and saves a change
// with the upload-state rule, all through the frame.

#include "tests/editors/EditorFixture.h"

namespace kt::test {
namespace {

EditorTraits TuningTraits()
{
    EditorTraits t;
    t.section = 7;
    t.objectName = "FrmTuningProbe";
    t.caption = "New ad \"Tuning\"";
    t.editCaption = "Edit ad \"Tuning\"";
    t.pageControl = "TuningPC";
    t.saveButton = "SaveBtn";
    t.cancelButton = "CancelBtn";
    t.clearButton = "ClearFormBtn";
    t.priceField = "fPricein";
    t.currencyField = "fCurrType";
    t.singleForm = true;
    return t;
}

class TuningProbe : public TAdEditor {
public:
    TuningProbe()
        : TAdEditor(TuningTraits(), nullptr)
    {
        static const FieldSpec fields[] = {
            {.name = "fNAME", .caption = "Name:", .filter = KeyFilter::FreeText, .maxLength = 255},
            {.name = "CBTown", .kind = FieldKind::DictCombo, .caption = "Location:", .items = dict::Town},
            {.name = "fPricein", .caption = "Price:", .filter = KeyFilter::Decimal, .defaultText = "0", .width = 100},
            {.name = "fCurrType", .kind = FieldKind::DictCombo, .items = dict::Currency, .width = 84, .sameRow = true},
            {.name = "cb_use_new", .kind = FieldKind::Pair, .caption = "Condition:", .text = "new",
             .name2 = "cb_use_use", .text2 = "used"},
            {.name = "rb_present", .kind = FieldKind::Presence, .caption = "stock information",
             .label = "lbl_presence", .fullRow = true},
        };
        BuildFields(fields);
    }

protected:
    std::span<const ColumnSpec> Columns() const override
    {
        static constexpr ColumnSpec columns[] = {
            {"name", "fNAME", ColumnKind::Text, When::NotEmpty, When::NotEmpty},
            {"id_s_town", "CBTown", ColumnKind::DictId},
            {"pricein", "fPricein", ColumnKind::Text, When::ZeroWhenEmpty, When::ZeroWhenEmpty},
            {"id_s_typecurrency", "fCurrType", ColumnKind::DictId},
            {"use_", "cb_use_use", ColumnKind::Condition},
            {"id_s_presence", "rb_present", ColumnKind::Presence},
        };
        return columns;
    }
    void BuildRules(TErrorBox& box) override
    {
        ContactRules(box);
        PairRules(box, "cb_use_new", "cb_use_use", "cb_use_new_lbl", 3, QStringLiteral("necessarily for filling"));
        PresenceRules(box, 4);
        Rules(box, "fNAME", "fNAME_lbl", 0, {{QStringLiteral("necessarily for filling"), QStringLiteral("null")}});
        PhotoRules(box);
    }
};

using FrameworkTest = EditorTest;

TEST_F(FrameworkTest, ASingleFormAddsAndEditsThroughTheFrame)
{
    TuningProbe form;
    EXPECT_EQ(FindEditor(7, false), &form);
    EXPECT_EQ(FindEditor(7, true), &form);

    ASSERT_TRUE(OpenNewAdEditor(7));
    EXPECT_EQ(form.SaveButton()->text(), QStringLiteral("Add"));
    Type(Edit(form, "fNAME"), QStringLiteral("Spoiler"));
    Replace(Edit(form, "fPricein"), QStringLiteral("99.9"));
    Box(form, "cb_use_new")->click();
    Box(form, "rb_ontheway")->click();
    Type(Edit(form, "fMAINCON"), QStringLiteral("+7"));
    Type(Edit(form, "fCON2"), QStringLiteral("a@b.c"));
    Enter(Edit(form, "fNAME"));
    // The e-mail is the ad's e-mail; without a name there is no contact text.
    EXPECT_EQ(Row(QStringLiteral("select name, pricein, use_, id_s_presence, contact, contact_email, id_s_town, "
                                 "local_param from basetuning")),
              (QStringList{"Spoiler", "99.9", "0", "3", "", "a@b.c", "1", "add"}));
    EXPECT_EQ(Edit(form, "fNAME")->text(), QString());   // cleared for the next ad
    form.CancelClick();

    TDtModMain::Instance().DB1.exec(QStringLiteral("update basetuning set local_value = '1'"));
    ASSERT_TRUE(OpenEditAdEditor(7));
    EXPECT_EQ(form.SaveButton()->text(), QStringLiteral("Save"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Edit ad \"Tuning\""));
    EXPECT_EQ(Edit(form, "fNAME")->text(), QStringLiteral("Spoiler"));
    EXPECT_EQ(Edit(form, "fPricein")->text(), QStringLiteral("99,9"));
    EXPECT_TRUE(Box(form, "rb_ontheway")->isChecked());
    Replace(Edit(form, "fNAME"), QStringLiteral("Rear spoiler"));
    Enter(Edit(form, "fNAME"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Row(QStringLiteral("select name, local_param, local_value from basetuning")),
              (QStringList{"Rear spoiler", "update", "0"}));
    EXPECT_EQ(db2.rows(QStringLiteral("select pr from basetuning_res order by id")),
              (std::vector<QStringList>{{"add"}, {"edit"}}));
}

} // namespace
} // namespace kt::test
