// A later editor is a table: a small single add-or-edit form for the tuning
// section, declared here the way the section editors are, adds an ad, is
// switched to edit mode by the registry, loads the ad and saves a change
// with the upload-state rule, all through the frame.

#include "tests/editors/EditorFixture.h"

#include <functional>

namespace kt::test {
namespace {

// Builds the traits of section 7 that the probe's tables rely on: the price and currency names
// match fields of the probe, and singleForm makes one form serve both New and Edit, so the first
// test finds the same form for either mode. Tests copy the result and change single settings
// before constructing a probe.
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

// A section editor declared as tables: fields build the controls, Columns ties table columns to
// them, BuildRules sets what a save must pass, and the afterStore hook lets a test write extra
// rows inside the save.
class TuningProbe : public TAdEditor {
public:
    explicit TuningProbe(const EditorTraits& traits = TuningTraits())
        : TAdEditor(traits, nullptr)
    {
        // Static, so every probe shares one table. fScratch is in no column, which lets the
        // clearing test see whether a value from an earlier showing survives into edit mode.
        static const FieldSpec fields[] = {
            {.name = "fNAME", .caption = "Name:", .filter = KeyFilter::FreeText, .maxLength = 255},
            {.name = "CBTown", .kind = FieldKind::DictCombo, .caption = "Location:", .items = dict::Town},
            {.name = "fPricein", .caption = "Price:", .filter = KeyFilter::Decimal, .defaultText = "0", .width = 100},
            {.name = "fCurrType", .kind = FieldKind::DictCombo, .items = dict::Currency, .width = 84, .sameRow = true},
            {.name = "cb_use_new", .kind = FieldKind::Pair, .caption = "Condition:", .text = "new",
             .name2 = "cb_use_use", .text2 = "used"},
            {.name = "rb_present", .kind = FieldKind::Presence, .caption = "stock information",
             .label = "lbl_presence", .fullRow = true},
            {.name = "fScratch", .caption = "Scratch:", .filter = KeyFilter::FreeText},   // stored nowhere
        };
        BuildFields(fields);
    }

protected:
    // A column reads the control it names: use_ comes from cb_use_use, so clicking cb_use_new
    // stores 0, and id_s_presence stores 3 for rb_ontheway in the first test. pricein is written
    // as typed, so 99.9 stays 99.9 in the table.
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
    // The contact, condition, presence, name and photo rules all go into one box; FillProbe
    // supplies a name, a condition, a presence and two contacts, which is what a probe save needs
    // here.
    void BuildRules(TErrorBox& box) override
    {
        ContactRules(box);
        PairRules(box, "cb_use_new", "cb_use_use", "cb_use_new_lbl", 3, QStringLiteral("necessarily for filling"));
        PresenceRules(box, 4);
        Rules(box, "fNAME", "fNAME_lbl", 0, {{QStringLiteral("necessarily for filling"), QStringLiteral("null")}});
        PhotoRules(box);
    }
    // Called during the save with the new ad's id and hash; the rows test shows that a failing
    // statement here leaves neither the ad, its basetuning_res row nor the hook's own rows
    // written.
    void AfterStore(Database& db, qint64 adId, const QString& hash) override
    {
        if (afterStore)
            afterStore(db, adId, hash);
    }

public:
    // Empty by default, and then AfterStore does nothing.
    std::function<void(Database&, qint64, const QString&)> afterStore;
};

using FrameworkTest = EditorTest;

TEST_F(FrameworkTest, ASingleFormAddsAndEditsThroughTheFrame)
{
    // Constructing the probe is enough for the registry to return it for section 7 in both modes.
    TuningProbe form;
    EXPECT_EQ(FindEditor(7, false), &form);
    EXPECT_EQ(FindEditor(7, true), &form);

    ASSERT_TRUE(OpenNewAdEditor(7));
    EXPECT_EQ(form.SaveButton()->text(), QStringLiteral("Add"));
    Type(Edit(form, "fNAME"), QStringLiteral("Spoiler"));
    // A point is typed here; on load in edit mode the same value shows as 99,9.
    Replace(Edit(form, "fPricein"), QStringLiteral("99.9"));
    Box(form, "cb_use_new")->click();
    Box(form, "rb_ontheway")->click();
    Type(Edit(form, "fMAINCON"), QStringLiteral("+7"));
    Type(Edit(form, "fCON2"), QStringLiteral("a@b.c"));
    // Enter in the name field saves; in add mode the form stays open and is cleared for another
    // ad.
    Enter(Edit(form, "fNAME"));
    // The e-mail is the ad's e-mail; without a name there is no contact text.
    EXPECT_EQ(Row(QStringLiteral("select name, pricein, use_, id_s_presence, contact, contact_email, id_s_town, "
                                 "local_param from basetuning")),
              (QStringList{"Spoiler", "99.9", "0", "3", "", "a@b.c", "1", "add"}));
    EXPECT_EQ(Edit(form, "fNAME")->text(), QString());   // cleared for the next ad
    form.CancelClick();

    // Marks the stored ad so the edit has an upload state to change: after the edit local_param
    // reads update and local_value 0.
    TDtModMain::Instance().DB1.exec(QStringLiteral("update basetuning set local_value = '1'"));
    ASSERT_TRUE(OpenEditAdEditor(7));
    EXPECT_EQ(form.SaveButton()->text(), QStringLiteral("Save"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Edit ad \"Tuning\""));
    EXPECT_EQ(Edit(form, "fNAME")->text(), QStringLiteral("Spoiler"));
    EXPECT_EQ(Edit(form, "fPricein")->text(), QStringLiteral("99,9"));
    EXPECT_TRUE(Box(form, "rb_ontheway")->isChecked());
    Replace(Edit(form, "fNAME"), QStringLiteral("Rear spoiler"));
    Enter(Edit(form, "fNAME"));
    // Unlike an add, a saved edit closes the form.
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Row(QStringLiteral("select name, local_param, local_value from basetuning")),
              (QStringList{"Rear spoiler", "update", "0"}));
    // Each save logs one basetuning_res row, first add and then edit.
    EXPECT_EQ(db2.rows(QStringLiteral("select pr from basetuning_res order by id")),
              (std::vector<QStringList>{{"add"}, {"edit"}}));
}

} // namespace
} // namespace kt::test

namespace kt::test {
namespace {

// Fills the probe's required fields.
void FillProbe(TuningProbe& form)
{
    // Values are set directly, without typing, so no key handling of these fields runs while
    // filling.
    form.Edit(QStringLiteral("fNAME"))->setText(QStringLiteral("Hood"));
    form.Box(QStringLiteral("cb_use_new"))->click();
    form.Box(QStringLiteral("rb_present"))->click();
    form.Edit(QStringLiteral("fMAINCON"))->setText(QStringLiteral("+7"));
    form.Edit(QStringLiteral("fCON1"))->setText(QStringLiteral("Ann"));
}

TEST_F(FrameworkTest, KeysLimitedToNamedFieldsAndClearingAtEveryShowing)
{
    EditorTraits traits = TuningTraits();
    // Only these two fields answer Enter and Esc; in fNAME both keys do nothing, as the following
    // lines check.
    traits.formKeysIn = "fPricein|fCON3";
    traits.clearEveryShow = true;
    traits.townWithoutDefault = true;
    TuningProbe form(traits);
    ASSERT_TRUE(OpenNewAdEditor(7));
    // No last town and no default: the first town of the list.
    EXPECT_EQ(Combo(form, "CBTown")->currentText(), QStringLiteral("Khabarovsk"));
    FillProbe(form);
    Enter(Edit(form, "fNAME"));                       // not a named field: nothing happens
    EXPECT_EQ(Count(QStringLiteral("basetuning")), 0);
    QTest::keyClick(Edit(form, "fNAME"), Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    // fCON3 is a memo, so the key goes to its viewport, where the typing happens.
    Enter(Memo(form, "fCON3")->viewport());           // a named memo saves
    EXPECT_EQ(Count(QStringLiteral("basetuning")), 1);
    QTest::keyClick(Edit(form, "fPricein"), Qt::Key_Escape);
    // Esc in the price field may first close the price hint, so a second Esc may be needed to
    // close the form.
    if (form.isVisible())                             // the first Esc closed the price hint
        QTest::keyClick(Edit(form, "fPricein"), Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());

    // Edit mode clears before it loads: nothing of the last showing stays.
    ASSERT_TRUE(OpenNewAdEditor(7));
    // Typed in add mode and then cancelled; the edit opening right after must not show it, which
    // proves the form clears before it loads the ad.
    Type(Edit(form, "fScratch"), QStringLiteral("left over"));
    form.CancelClick();
    ASSERT_TRUE(OpenEditAdEditor(7));
    EXPECT_EQ(Edit(form, "fScratch")->text(), QString());
    EXPECT_EQ(Edit(form, "fNAME")->text(), QStringLiteral("Hood"));
}

TEST_F(FrameworkTest, RowsOfTheAdAreWrittenWithItOrNotAtAll)
{
    TDtModMain::Instance().DB1.exec(QStringLiteral("create table probe_rows (hash text, n integer)"));
    TuningProbe form;
    bool fail = false;
    // Writes two rows tagged with the ad's hash on every save, add or edit; with fail set, a
    // statement on a missing table makes the save fail after those rows.
    form.afterStore = [&](Database& db, qint64, const QString& hash) {
        for (int n : {1, 2})
            db.exec(QStringLiteral("insert into probe_rows (hash, n) values (?, ?)"), {hash, n});
        if (fail)
            db.exec(QStringLiteral("insert into no_such_table (x) values (1)"));
    };

    ASSERT_TRUE(OpenNewAdEditor(7));
    FillProbe(form);
    fail = true;
    Enter(Edit(form, "fNAME"));
    // A failed add keeps the form open with its input, and the second connection sees no ad, no
    // log row and no hook rows.
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Edit(form, "fNAME")->text(), QStringLiteral("Hood"));   // the input is kept
    EXPECT_EQ(Count(QStringLiteral("basetuning")), 0);
    EXPECT_EQ(Count(QStringLiteral("basetuning_res")), 0);
    EXPECT_EQ(db2.count(QStringLiteral("select n from probe_rows")), 0);

    fail = false;
    Enter(Edit(form, "fNAME"));
    // The join on hash proves the two rows belong to the ad just written.
    EXPECT_EQ(db2.rows(QStringLiteral("select p.n from probe_rows p join basetuning b on b.hash = p.hash order by p.n")),
              (std::vector<QStringList>{{"1"}, {"2"}}));
    form.CancelClick();

    // An edit whose rows fail keeps the ad as it was.
    messages.clear();
    ASSERT_TRUE(OpenEditAdEditor(7));
    Replace(Edit(form, "fNAME"), QStringLiteral("Bonnet"));
    fail = true;
    Enter(Edit(form, "fNAME"));
    EXPECT_TRUE(form.isVisible());
    // A failed edit reports exactly one message, and the ad, its log and the two rows of the add
    // stay as they were.
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(Row(QStringLiteral("select name from basetuning")), QStringList{"Hood"});
    EXPECT_EQ(Count(QStringLiteral("basetuning_res")), 1);
    EXPECT_EQ(db2.count(QStringLiteral("select n from probe_rows")), 2);
    fail = false;
    Enter(Edit(form, "fNAME"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Row(QStringLiteral("select name from basetuning")), QStringList{"Bonnet"});
    // The edit ran the hook again, so 2 rows from the add plus 2 from the edit make 4.
    EXPECT_EQ(db2.count(QStringLiteral("select n from probe_rows")), 4);
}

// The form saves the ad it was opened on, whatever row of the list is
// current when Save is pressed; an ad gone from the table is not written.
TEST_F(FrameworkTest, AnEditSavesTheAdItWasOpenedOn)
{
    TuningProbe form;
    for (const char* name : {"First", "Second"}) {
        ASSERT_TRUE(OpenNewAdEditor(7));
        FillProbe(form);
        Replace(Edit(form, "fNAME"), QString::fromLatin1(name));
        Enter(Edit(form, "fNAME"));
        form.CancelClick();
    }
    // The host's current row for section 7 picks the ad that OpenEditAdEditor loads; index 0 is
    // First.
    host.current[7] = 0;
    ASSERT_TRUE(OpenEditAdEditor(7));
    ASSERT_EQ(Edit(form, "fNAME")->text(), QStringLiteral("First"));
    // Changing the current row after the form opened must not change the ad the save writes to.
    host.current[7] = 1;   // a reload made another row current
    Replace(Edit(form, "fNAME"), QStringLiteral("First edited"));
    Enter(Edit(form, "fNAME"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(db2.rows(QStringLiteral("select name from basetuning order by id")),
              (std::vector<QStringList>{{"First edited"}, {"Second"}}));

    host.current[7] = 1;
    ASSERT_TRUE(OpenEditAdEditor(7));
    // The ad is deleted after the form loaded it, so the save finds no row to update, reports that
    // and does not write the ad back.
    TDtModMain::Instance().DB1.exec(QStringLiteral("delete from basetuning where name = 'Second'"));
    messages.clear();
    Replace(Edit(form, "fNAME"), QStringLiteral("Second edited"));
    Enter(Edit(form, "fNAME"));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(messages.texts(), QStringList{"Record is not updated"});
    EXPECT_EQ(db2.rows(QStringLiteral("select name from basetuning order by id")),
              (std::vector<QStringList>{{"First edited"}}));
    form.CancelClick();
}

// A save that finds the ad table gone says so, the file named, whether it
// adds an ad or saves an edit; the form stays open with its input.
TEST_F(FrameworkTest, ASaveWithoutTheAdTableNamesTheCause)
{
    TuningProbe form;
    ASSERT_TRUE(OpenNewAdEditor(7));
    FillProbe(form);
    // Stores Hood first, so the edit case has an ad to open.
    Enter(Edit(form, "fNAME"));
    form.CancelClick();
    struct Case {
        const char* name;
        bool edit;
        const char* told;
    };
    const Case cases[] = {{"a new ad", false, "Record is not added"}, {"an edit", true, "Record is not updated"}};
    Database& db = TDtModMain::Instance().DB1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.edit ? OpenEditAdEditor(7) : OpenNewAdEditor(7));
        // Edit mode loads the stored ad, whose fields are already filled; only a new ad needs
        // FillProbe.
        if (!c.edit)
            FillProbe(form);
        Replace(Edit(form, "fNAME"), QStringLiteral("Bonnet"));
        // The table is renamed just before the save and renamed back right after, so the next case
        // and the final check run against the real table.
        db.exec(QStringLiteral("alter table basetuning rename to basetuning_away"));
        messages.clear();
        Enter(Edit(form, "fNAME"));
        db.exec(QStringLiteral("alter table basetuning_away rename to basetuning"));
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(Edit(form, "fNAME")->text(), QStringLiteral("Bonnet"));
        // The message is the usual failure text, then a blank line and the database path from the
        // fixture's folder.
        EXPECT_EQ(messages.texts(), QStringList{QString::fromLatin1(c.told)
                                                + QStringLiteral("\n\nThe database file %1 has no table basetuning.")
                                                      .arg(folder.dbPath())});
        form.CancelClick();
    }
    // Neither save of Bonnet reached the table; only the first ad remains.
    EXPECT_EQ(db2.rows(QStringLiteral("select name from basetuning")), (std::vector<QStringList>{{"Hood"}}));
}

} // namespace
} // namespace kt::test
