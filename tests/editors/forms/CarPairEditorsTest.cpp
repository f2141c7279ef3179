// The half-car, car-by-parts and constructor editors, run for each of the
// three sections: the New form's defaults, a save refused by each kind of
// rule, a proper save with its history row and photo, the Edit form filled
// from the stored values and the upload state an edit leaves, and the
// models following the make. Every check of the database reads the
// committed file through a second connection.

#include "editors/forms/FrmCarPair.h"
#include "tests/editors/EditorFixture.h"

#include <QClipboard>
#include <QFileInfo>

#include <functional>

namespace kt::test {
namespace {

// One section's parameters: its index for the editors and the store, its ad table (whose history
// table adds "_res"), its photo folder, and the expected object name of the New form's save button
// and caption of the Edit form's cancel button.
struct PairCase {
    int section;
    const char* table;
    const char* photoDir;
    const char* saveButton;
    const char* editCancelCaption;
};

// gtest prints a parameter with this in failure messages; only the table name is printed, so a
// failing case reads as, for example, "halfbase".
void PrintTo(const PairCase& c, std::ostream* os)
{
    *os << c.table;
}

// The three sections 4, 5 and 6; only the constructors (6) have no condition or presence controls
// and a save button of their own name.
const PairCase kPairs[] = {
    {4, "halfbase", "half", "bsSkinButton1", "Cancel"},
    {5, "hlambase", "hlam", "bsSkinButton1", "Close"},
    {6, "constrbase", "constr", "BAddConstr", "Cancel"},
};

// The shared editor fixture, run once for each PairCase, plus the New and Edit forms of the three
// pair sections.
class CarPairEditors : public EditorTest, public ::testing::WithParamInterface<PairCase> {
protected:
    // The forms are built after the base has opened the database, logged in and set up the store,
    // the runners and the dictionaries.
    void SetUp() override
    {
        EditorTest::SetUp();
        // A fatal failure in the base SetUp, such as the database not opening, stops here so no
        // forms are built on a broken fixture.
        if (HasFatalFailure())
            return;
        // All six forms are made whatever the parameter; the tests reach the pair for their own
        // section through FindEditor.
        forms.push_back(std::make_unique<TFrmNewHalf>());
        forms.push_back(std::make_unique<TFrmEditHalf>());
        forms.push_back(std::make_unique<TFrmNewHlam>());
        forms.push_back(std::make_unique<TFrmEditHlam>());
        forms.push_back(std::make_unique<TFrmNewConstr>());
        forms.push_back(std::make_unique<TFrmEditConstr>());
        // Loaded a second time because the base loaded the dictionaries before these forms
        // existed; the default-value test expects the make list filled.
        LoadDictionaries();
    }
    void TearDown() override
    {
        // The forms go before the base closes the database and restores the runners, the same
        // order the base uses for its own car forms.
        forms.clear();
        EditorTest::TearDown();
    }

    int S() const { return GetParam().section; }
    QString Table() const { return QString::fromLatin1(GetParam().table); }
    // Only section 6, the constructors, lacks the condition and presence boxes, as the defaults
    // test checks through cb_use_new.
    bool HasCondition() const { return S() != 6; }
    TAdEditor& NewForm() { return *FindEditor(S(), false); }
    TAdEditor& EditForm() { return *FindEditor(S(), true); }

    // Opens the New form and types a complete ad with one photo.
    TAdEditor& FillNew()
    {
        // EXPECT rather than ASSERT because the helper returns a form reference; a failure is
        // reported and the test goes on.
        EXPECT_TRUE(OpenNewAdEditor(S()));
        TAdEditor& f = NewForm();
        Type(Edit(f, "fORIGCODE"), QStringLiteral("P-1"));
        Type(Edit(f, "fENGINE"), QStringLiteral("QR20"));
        Type(Edit(f, "fMODEL"), QStringLiteral("GX100"));
        // Item 1 of the transmission list, which the proper-save test expects stored as "2".
        Combo(f, "fTRANSTYPE")->setCurrentIndex(1);
        if (HasCondition()) {
            Box(f, "cb_use_use")->click();
            Box(f, "rb_byorder")->click();
        }
        Type(Edit(f, "fMAINCON"), QStringLiteral("+7 900"));
        // This contact is the one the "no contact at all" refusal clears, and a proper save stores
        // it in "contact" and in the ini key CL_EMAIL.
        Type(Edit(f, "fCON2"), QStringLiteral("x"));
        // The fixture's photo dialog returns chosenPhotos, so clicking ReView_1 adds this one
        // picture without a real dialog.
        chosenPhotos = {MakeJpeg(QStringLiteral("p.jpg"))};
        Box(f, "ReView_1")->click();
        return f;
    }

    // Hides the base StoreAd and fixes the section and table to the test's parameter.
    qint64 StoreAd(const std::vector<std::pair<QString, QString>>& columns)
    {
        return EditorTest::StoreAd(S(), Table(), columns);
    }

    std::vector<std::unique_ptr<TAdEditor>> forms;
};

TEST_P(CarPairEditors, NewFormOpensWithItsDefaults)
{
    // Stored before the form opens so the town list starts on this town.
    Settings::Program().WriteIniValue(sk::LastTown, QStringLiteral("Ussuriysk"));
    ASSERT_TRUE(OpenNewAdEditor(S()));
    TAdEditor& f = NewForm();
    for (const auto& [control, text] : std::vector<std::pair<const char*, QString>>{
             {"CBFirms", "Demo Motors"}, {"CBMarks", "Demo Alpha"}, {"fAYEAR", QString::number(CurrentYear())},
             {"fTRANSTYPE", "AT"}, {"CBTown", "Ussuriysk"}, {"fORIGCODE", ""}, {"fMODEL", ""}, {"fENGINE", ""}})
        EXPECT_EQ(Shown(f, control), text) << control;
    // The condition boxes exist only where HasCondition holds, and the three boxes start
    // unchecked, read together as "000".
    EXPECT_EQ(f.Control(QStringLiteral("cb_use_new")) != nullptr, HasCondition());
    if (HasCondition()) {
        EXPECT_EQ(Shown(f, "cb_use_new") + Shown(f, "cb_use_use") + Shown(f, "rb_present"), QStringLiteral("000"));
    }
    EXPECT_EQ(f.SaveButton()->objectName(), QString::fromLatin1(GetParam().saveButton));
    EXPECT_TRUE(f.ClearButton()->isVisible());
    EXPECT_EQ(f.Control(QStringLiteral("fPRICEIN")), nullptr);
    // The car-by-parts Edit form (hlambase) reads "Close"; the other two read "Cancel".
    EXPECT_EQ(EditForm().CancelButton()->text(), QString::fromLatin1(GetParam().editCancelCaption));
    // The make list and the model list each stand beside the caption "Model:".
    for (TAdEditor* form : {&f, &EditForm()})
        for (const char* list : {"CBFirms", "CBMarks"}) {
            // The caption is found by the list's name plus "_lbl"; its vertical centre must fall
            // between the list's top and bottom, so it sits on the list's line.
            QLabel* caption = form->Label(QString::fromLatin1(list) + QStringLiteral("_lbl"));
            ASSERT_NE(caption, nullptr) << list;
            EXPECT_EQ(caption->text(), QStringLiteral("Model:")) << list;
            const QRect at = Combo(*form, list)->geometry();
            EXPECT_TRUE(caption->geometry().center().y() >= at.top() && caption->geometry().center().y() <= at.bottom())
                << list;
        }
}

// One way to break a filled ad: breakIt undoes one part of FillNew, control names where the
// message is expected (fCON2 cleared shows under fCON3, cb_use_use unchecked under cb_use_new),
// and conditionOnly skips the case for the constructors.
struct Refusal {
    const char* what;
    std::function<void(TAdEditor&)> breakIt;
    const char* control;
    const char* message;
    bool conditionOnly;
};

TEST_P(CarPairEditors, EachKindOfRuleRefusesTheSaveAndWritesNothing)
{
    const std::vector<Refusal> refusals{
        {"no main contact", [](TAdEditor& f) { Edit(f, "fMAINCON")->clear(); }, "fMAINCON", "necessarily for filling",
         false},
        {"no contact at all", [](TAdEditor& f) { Edit(f, "fCON2")->clear(); }, "fCON3", "necessarily for filling",
         false},
        {"no condition", [](TAdEditor& f) { Box(f, "cb_use_use")->setChecked(false); }, "cb_use_new",
         "necessarily for filling", true},
        {"no presence", [](TAdEditor& f) { Box(f, "rb_byorder")->setChecked(false); }, "rb_ontheway",
         "specify one of variants", true},
        {"no model", [](TAdEditor& f) { Combo(f, "CBMarks")->setCurrentIndex(-1); }, "CBMarks", "field is not filled",
         false},
        {"a vertical bar", [](TAdEditor& f) { Edit(f, "fMODEL")->setText("a|b"); }, "fMODEL", "incorrect value", false},
    };
    for (const Refusal& r : refusals) {
        if (r.conditionOnly && !HasCondition())
            continue;
        SCOPED_TRACE(r.what);
        // Each refusal starts from a freshly filled New form; the previous one was closed by
        // CancelClick.
        TAdEditor& f = FillNew();
        r.breakIt(f);
        Enter(Edit(f, "fORIGCODE"));
        EXPECT_EQ(MessageUnder(f, r.control), QString::fromLatin1(r.message));
        // A refused save leaves the form open.
        EXPECT_TRUE(f.isVisible());
        f.CancelClick();
    }
    EXPECT_EQ(Count(Table()), 0);
    EXPECT_EQ(Count(Table() + QStringLiteral("_res")), 0);
    EXPECT_EQ(Ini("COMMON", "CL_EMAIL"), QStringLiteral("<none>"));
}

TEST_P(CarPairEditors, AProperSaveWritesTheAdItsHistoryAndPhoto)
{
    TAdEditor& f = FillNew();
    Combo(f, "CBFirms")->setCurrentIndex(1);   // Sample Autoworks: its models
    Combo(f, "CBMarks")->setCurrentIndex(1);   // Sample Wagon
    Combo(f, "CBTown")->setCurrentIndex(1);    // Nakhodka
    Enter(Edit(f, "fMAINCON"));
    // On failure the recorded messages show why the save was refused.
    ASSERT_EQ(Count(Table()), 1) << messages.texts().join(QLatin1Char('\n')).toStdString();
    // The photo name is the folder followed by 0 padded to 15 digits, so for halfbase it is "half"
    // plus fifteen zeros plus ".jpg".
    const QString photo =
        QStringLiteral("%1%2.jpg").arg(QString::fromLatin1(GetParam().photoDir)).arg(0, 15, 10, QLatin1Char('0'));
    // Item 1 of the make and model lists is stored as ids 2 and 4; the model text goes to "body";
    // a new ad is marked "add" with value "0".
    const QStringList ad = Row(QStringLiteral("select id, l_s_firms, l_s_marks, ayear, origcode, body, engine, "
                                              "transtype, l_s_town, use_, id_s_presence, contact, maincontact, photo, "
                                              "local_param, local_value from %1")
                                   .arg(Table()));
    // Constructors never write the condition and presence: the table's defaults ("1") stay.
    EXPECT_EQ(ad, (QStringList{ad.value(0), "2", "4", QString::number(CurrentYear()), "P-1", "GX100", "QR20", "2",
                               "2", "1", HasCondition() ? "2" : "1", "x", "+7 900", photo,
                               "add", "0"}));
    // The history row points to the ad through par_id and records the add with the model text.
    EXPECT_EQ(Row(QStringLiteral("select par_id, pr, body from %1_res").arg(Table())),
              (QStringList{ad.value(0), "add", "GX100"}));
    // The picture is copied into the program folder under photo/<photoDir>/ with the name stored
    // on the row.
    EXPECT_TRUE(QFileInfo::exists(folder.path(QStringLiteral("photo/%1/%2").arg(GetParam().photoDir, photo))));
    EXPECT_EQ(Ini("COMMON", "LAST_TOWN"), QStringLiteral("Nakhodka"));
    EXPECT_EQ(Ini("COMMON", "CL_EMAIL"), QStringLiteral("x"));
    // Cleared for the next ad: the make of id 1 with its first model again.
    EXPECT_TRUE(f.isVisible());
    // Make, model and transmission return to their defaults, while the town and the contact typed
    // in fCON2 stay for the next ad.
    EXPECT_EQ(Shown(f, "CBFirms"), QStringLiteral("Demo Motors"));
    EXPECT_EQ(Shown(f, "CBMarks"), QStringLiteral("Demo Alpha"));
    EXPECT_EQ(Shown(f, "fTRANSTYPE"), QStringLiteral("AT"));
    EXPECT_EQ(Shown(f, "CBTown"), QStringLiteral("Nakhodka"));
    EXPECT_EQ(Shown(f, "fCON2"), QStringLiteral("x"));
}

TEST_P(CarPairEditors, TheEditFormShowsTheStoredAdAndSavesItsChanges)
{
    // Stored as an ad already sent ("add", value "2"), with an empty condition, presence 3 and a
    // quoted model text.
    StoreAd({{"l_s_firms", "2"}, {"l_s_marks", "4"}, {"ayear", "2001"}, {"transtype", "2"}, {"l_s_town", "4"},
             {"body", "B \"1\""}, {"engine", "E"}, {"origcode", "O"}, {"note", "n"}, {"contact", "Ivan"},
             {"maincontact", "+7"}, {"use_", ""}, {"id_s_presence", "3"}, {"video_url", "youtu.be/x"},
             {"local_value", "2"}, {"local_param", "add"}});
    // StoreAd made this row the section's current one, which the Edit form opens.
    ASSERT_TRUE(OpenEditAdEditor(S()));
    TAdEditor& f = EditForm();
    // The stored ids show as their dictionary texts (model 4 as Sample Wagon, transmission 2 as
    // MT, town 4 as Khabarovsk), and the "body" column fills fMODEL with its quotes kept.
    for (const auto& [control, text] : std::vector<std::pair<const char*, QString>>{
             {"CBFirms", "Sample Autoworks"}, {"CBMarks", "Sample Wagon"}, {"fAYEAR", "2001"}, {"fTRANSTYPE", "MT"},
             {"CBTown", "Khabarovsk"}, {"fMODEL", "B \"1\""}, {"fENGINE", "E"}, {"fORIGCODE", "O"}, {"fNOTE", "n"},
             {"fCON1", "Ivan"}, {"fMAINCON", "+7"}, {"fVideo", "youtu.be/x"}})
        EXPECT_EQ(Shown(f, control), text) << control;
    if (HasCondition()) {
        EXPECT_EQ(Shown(f, "cb_use_use"), QStringLiteral("1"));   // an empty condition is "used"
        // Presence 3 is shown as "on the way".
        EXPECT_EQ(Shown(f, "rb_ontheway"), QStringLiteral("1"));
    }
    // The clear button is hidden on the Edit form, while the New form shows it.
    EXPECT_FALSE(f.ClearButton()->isVisible());

    // A sent ad: the change is to be sent; emptied optional texts keep theirs.
    Edit(f, "fENGINE")->clear();
    Combo(f, "CBMarks")->setCurrentIndex(0);   // Sample City
    Enter(Edit(f, "fORIGCODE"));
    // A successful edit closes the form.
    EXPECT_FALSE(f.isVisible()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    // Model item 0 is stored as id 3; the cleared engine keeps "E"; the sent ad becomes "update"
    // with value "0", as the first sync case says.
    EXPECT_EQ(Row(QStringLiteral("select l_s_marks, engine, local_param, local_value from %1").arg(Table())),
              (QStringList{"3", "E", "update", "0"}));
    // Exactly one history row, marked "edit" with the new model id.
    EXPECT_EQ(db2.rows(QStringLiteral("select pr, l_s_marks from %1_res").arg(Table())),
              (std::vector<QStringList>{{"edit", "3"}}));

    // A pending change gains its photos.
    ASSERT_TRUE(OpenEditAdEditor(S()));
    chosenPhotos = {MakeJpeg(QStringLiteral("e.jpg"))};
    Box(f, "ReView_1")->click();
    Enter(Edit(f, "fORIGCODE"));
    EXPECT_EQ(Row(QStringLiteral("select local_param, local_value, photo <> '' from %1").arg(Table())),
              (QStringList{"update_photo", "0", "1"}));
}

// A letter typed into a choice list selects the next item beginning with
// it; the car-by-parts New form then lets the list's own search take the
// key as well, which moves on once more.
TEST_P(CarPairEditors, ATypedKeySelectsInTheChoiceList)
{
    const bool listTakesKey = S() == 5;
    ASSERT_TRUE(OpenNewAdEditor(S()));
    QComboBox* years = Combo(NewForm(), "fAYEAR");
    QTest::keyClick(years, '1');
    // From the current year, '1' selects 1999, the first item after it that begins with '1'; the
    // car-by-parts New form moves once more, to 1998.
    EXPECT_EQ(years->currentText(), listTakesKey ? QStringLiteral("1998") : QStringLiteral("1999"));
    NewForm().CancelClick();

    StoreAd({{"ayear", "2001"}});
    ASSERT_TRUE(OpenEditAdEditor(S()));
    years = Combo(EditForm(), "fAYEAR");
    QTest::keyClick(years, '1');
    // The Edit form of the same section does not take the extra step.
    EXPECT_EQ(years->currentText(), QStringLiteral("1999"));
}

TEST_P(CarPairEditors, AnEditLeavesTheUploadStateOfTheRowStateTable)
{
    // Numbers the cases for the trace and makes each note and photo name distinct.
    int n = 0;
    for (const SyncCase& c : kEditSyncCases) {
        SCOPED_TRACE(n);
        // Ads of earlier cases stay in the table, so the row is later read by its id; StoreAd
        // makes only this one current.
        const qint64 id = StoreAd({{"l_s_firms", "1"}, {"l_s_marks", "1"}, {"ayear", "2001"}, {"transtype", "1"},
                                   {"l_s_town", "1"}, {"use_", "0"}, {"id_s_presence", "1"}, {"contact", "Ivan"},
                                   {"maincontact", "+7"}, {"local_value", c.storedValue},
                                   {"local_param", c.storedParam}});
        ASSERT_TRUE(OpenEditAdEditor(S()));
        TAdEditor& f = EditForm();
        // A new note per case, so every edit changes something.
        Type(Memo(f, "fNOTE"), QStringLiteral("note %1").arg(++n));
        if (c.photoAdded) {
            chosenPhotos = {MakeJpeg(QStringLiteral("e%1.jpg").arg(n))};
            Box(f, "ReView_1")->click();
        }
        // The stored note has no line break, so Return in the memo saves the ad.
        Enter(Memo(f, "fNOTE"));
        EXPECT_FALSE(f.isVisible()) << messages.texts().join(QLatin1Char('\n')).toStdString();
        // "photo = ''" is "1" exactly when no photo was added.
        EXPECT_EQ(Row(QStringLiteral("select local_param, local_value, note, photo = '' from %1 where id = %2")
                          .arg(Table())
                          .arg(id)),
                  (QStringList{c.param, c.value, QStringLiteral("note %1").arg(n), c.photoAdded ? "0" : "1"}));
    }
}

// A "|" cannot be typed into a text field; pasted, it stays there and the
// save refuses it under the field, writing nothing.
TEST_P(CarPairEditors, APastedBarIsRefusedByTheValidation)
{
    for (const char* name : {"fORIGCODE", "fENGINE", "fMODEL", "fMAINCON", "fCON2"}) {
        SCOPED_TRACE(name);
        TAdEditor& f = FillNew();
        QLineEdit* field = Edit(f, name);
        field->clear();
        field->setFocus();
        // The key filter drops the typed bar, leaving "ab".
        Type(field, QStringLiteral("a|b"));
        EXPECT_EQ(field->text(), QStringLiteral("ab"));
        QGuiApplication::clipboard()->setText(QStringLiteral("c|d"));
        // A paste bypasses the key filter, so the bar reaches the field.
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(field->text(), QStringLiteral("abc|d"));
        Enter(field);
        EXPECT_EQ(MessageUnder(f, name), QStringLiteral("incorrect value"));
        EXPECT_EQ(Count(Table()), 0);
        f.CancelClick();
    }
}

// Each instance is named by its table, so a test reads, for example, as .../halfbase.
INSTANTIATE_TEST_SUITE_P(Sections, CarPairEditors, ::testing::ValuesIn(kPairs),
                         [](const ::testing::TestParamInfo<PairCase>& info) { return std::string(info.param.table); });

} // namespace
} // namespace kt::test
