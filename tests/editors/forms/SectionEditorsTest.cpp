// What the machinery, motorcycle and boat editors have in common, run for
// each of the three sections: the New form's defaults, a save refused by
// each kind of rule, a proper save with its history row, photo and
// remembered choices, the Edit form filled from every kind of stored value,
// and the upload state an edit leaves. Every check of the database reads
// the committed file through a second connection.

#include "tests/editors/forms/SectionEditorFixture.h"

#include "core/text/StoredText.h"

#include <QFileInfo>

#include <functional>

namespace kt::test {
namespace {

// Fixture for the tests run once per section: S() is the section number passed to the fixture's
// form helpers, and Table() is the ad table. The history table is that name with "_res" appended.
class SectionEditors : public SectionEditorTest, public ::testing::WithParamInterface<SectionInfoCase> {
protected:
    int S() const { return GetParam().section; }
    QString Table() const { return QString::fromLatin1(GetParam().table); }
};

// --- Defaults ---------------------------------------------------------------------

struct DefaultsCase {
    // The remembered pairs are written under DEFAULT_DATA before the form opens. The shown pairs
    // are this section's own expectations, added to the checks every section shares.
    int section;
    std::vector<std::pair<const char*, const char*>> remembered;   // [DEFAULT_DATA] key, value
    std::vector<std::pair<const char*, QString>> shown;            // control, what it shows
};

// All three sections run in one body so that the single LastTown write below reaches each form.
// Each form is cancelled before the next section's form opens.
TEST_F(SectionEditorTest, NewFormsOpenWithTheirDefaults)
{
    // Worked out once, because each New form is expected to show the current year as the first
    // item of its year list.
    const QString year = QString::number(CurrentYear());
    const std::vector<DefaultsCase> cases{
        {1,
         {{"TYPE_S", "2"}, {"S_CURR", "1"}},
         {{"CBFirms", "Demo Motors"}, {"CBType", "excavator"}, {"fTypeCurr", "USD"}, {"fWEIGHT", ""},
          {"fMOTORES", ""}, {"fLIFTALT", ""}}},
        {2, {{"TYPE_M", "x"}, {"M_CURR", "2"}}, {{"CBFirms", "Demo Motors"}, {"CBType", "cross"}, {"fTypeCurr", "JPY"}}},
        {3,
         {{"TYPE_W", "1"}, {"W_CURR", "0"}, {"TYPE_WL", "1"}},
         {{"CBFirms", ""}, {"CBType", "motor boat"}, {"fTypeCurr", "RUB"}, {"fTypeLen", "ft"}, {"fPOWER", ""},
          {"fLEN", ""}}},
    };
    Settings settings = Settings::Program();
    // Written once before the loop, so each of the three forms must show Nakhodka even though no
    // case writes a town of its own.
    settings.WriteIniValue(sk::LastTown, QStringLiteral("Nakhodka"));
    for (const DefaultsCase& c : cases) {
        SCOPED_TRACE(c.section);
        // These values are written before the form is opened. For section 1, TYPE_S=2 and S_CURR=1
        // are expected to show as "excavator" and "USD". For section 3, W_CURR=0 is expected to
        // show as "RUB" and TYPE_WL=1 as "ft".
        for (const auto& [key, value] : c.remembered)
            settings.WriteIniValue(QStringLiteral("DEFAULT_DATA"), QString::fromLatin1(key), QString::fromLatin1(value));
        ASSERT_TRUE(OpenNewAdEditor(c.section));
        TAdEditor& f = NewForm(c.section);
        for (const auto& [control, text] : c.shown)
            EXPECT_EQ(Shown(f, control), text) << control;
        // The checks every section shares: the current year, a price of 0, the remembered town, an
        // empty model, volume and code, and every condition and presence control unchecked ("0").
        for (const auto& [control, text] : std::vector<std::pair<const char*, QString>>{
                 {"fAYEAR", year}, {"fPRICEIN", "0"}, {"CBTown", "Nakhodka"}, {"CBMarks", ""}, {"fVOLUME", ""},
                 {"fORIGCODE", ""}, {"cb_use_new", "0"}, {"cb_use_use", "0"}, {"rb_present", "0"},
                 {"rb_byorder", "0"}, {"rb_ontheway", "0"}})
            EXPECT_EQ(Shown(f, control), text) << control;
        EXPECT_EQ(Combo(f, "fAYEAR")->currentIndex(), 0);
        EXPECT_TRUE(f.FormReady);
        EXPECT_EQ(f.PageControl()->currentIndex(), 0);
        EXPECT_TRUE(f.ClearButton()->isVisible());
        f.CancelClick();
    }
    EXPECT_EQ(Shown(*editSpec, "CBFirms"), QStringLiteral("<absent in the list>"));   // nothing chosen yet
}

// --- Refusals ---------------------------------------------------------------------

struct Refusal {
    // The name of the case, shown in the trace.
    const char* what;
    // Undoes exactly one part of the complete fill that FillNew leaves, so only one rule can
    // refuse the save.
    std::function<void(TAdEditor&)> breakIt;
    // The control under which the refusal message is expected. It need not be the control that
    // breakIt changed.
    const char* control;
    const char* message;
    // The page index that must be marked and switched to when the save is refused.
    int tab;
};

TEST_P(SectionEditors, EachKindOfRuleRefusesTheSaveAndWritesNothing)
{
    // Some refusals land on a control other than the one broken. Clearing fCON2 is reported under
    // fCON1 on page 2, and unchecking rb_byorder is reported under rb_ontheway. "1,2,3" fails as a
    // price, "1,5" fails as a whole displacement, and a '|' fails in the code.
    const std::vector<Refusal> refusals{
        {"no main contact", [](TAdEditor& f) { Edit(f, "fMAINCON")->clear(); }, "fMAINCON", "necessarily for filling", 2},
        {"no contact at all", [](TAdEditor& f) { Edit(f, "fCON2")->clear(); }, "fCON1", "necessarily for filling", 2},
        {"no condition", [](TAdEditor& f) { Box(f, "cb_use_use")->setChecked(false); }, "cb_use_new",
         "necessarily for filling", 0},
        {"no presence", [](TAdEditor& f) { Box(f, "rb_byorder")->setChecked(false); }, "rb_ontheway",
         "specify one of variants", 0},
        {"no type", [](TAdEditor& f) { Combo(f, "CBType")->setCurrentIndex(-1); }, "CBType", "field is not filled", 0},
        {"no model", [](TAdEditor& f) { Edit(f, "CBMarks")->clear(); }, "CBMarks", "field is not filled", 0},
        {"price not a number", [](TAdEditor& f) { Edit(f, "fPRICEIN")->setText("1,2,3"); }, "fPRICEIN",
         "incorrect value", 0},
        {"displacement not whole", [](TAdEditor& f) { Edit(f, "fVOLUME")->setText("1,5"); }, "fVOLUME",
         "incorrect value", 0},
        {"a vertical bar", [](TAdEditor& f) { Edit(f, "fORIGCODE")->setText("a|b"); }, "fORIGCODE",
         "incorrect value", 0},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        // A fresh complete form for each case, so a message left by an earlier case cannot satisfy
        // this one.
        TAdEditor& f = FillNew(S());
        r.breakIt(f);
        // The save is attempted with Enter in the code field. The field is the same for every
        // case, including the case that breaks that field.
        Enter(Edit(f, "fORIGCODE"));
        EXPECT_EQ(MessageUnder(f, r.control), QString::fromLatin1(r.message));
        EXPECT_TRUE(TabMarked(f, r.tab));
        EXPECT_EQ(f.PageControl()->currentIndex(), r.tab);
        // A refused save leaves the New form open.
        EXPECT_TRUE(f.isVisible());
        f.CancelClick();
    }
    // After the cancels, the form holds no message, so a refusal's message does not outlive its
    // form.
    EXPECT_EQ(MessageUnder(NewForm(S()), "cb_use_use"), QString());
    // Neither the ad table nor its history table got a row, and no photo file was written.
    EXPECT_EQ(Count(Table()), 0);
    EXPECT_EQ(Count(Table() + QStringLiteral("_res")), 0);
    EXPECT_TRUE(PhotoFiles(GetParam().photoDir).isEmpty());
    // The contact e-mail is still unremembered, because only a save that succeeds writes it to
    // COMMON.
    EXPECT_EQ(Ini("COMMON", "CL_EMAIL"), QStringLiteral("<none>"));
    // A refusal is shown under the control, not as a message box.
    EXPECT_TRUE(messages.texts().isEmpty());
}

// --- A proper save ----------------------------------------------------------------

TEST_P(SectionEditors, AProperSaveWritesTheAdItsHistoryPhotoAndChoices)
{
    TAdEditor& f = FillNew(S());
    // Town and type are moved off the fill's values, so the row and the remembered choices can be
    // told apart from the defaults.
    Combo(f, "CBTown")->setCurrentIndex(2);   // Ussuriysk
    Combo(f, "CBType")->setCurrentIndex(1);
    // The ids are read from the lists rather than written into the test, so the same check holds
    // for each section's lists.
    const QString type = QString::number(ComboSelectedId(Combo(f, "CBType")));
    const QString make = QString::number(ComboSelectedId(Combo(f, "CBFirms")));
    // Enter in the main contact field saves as well.
    Enter(Edit(f, "fMAINCON"));

    // ASSERT, so the row checks below never run against an empty table. Any messages shown are
    // printed on failure.
    ASSERT_EQ(Count(Table()), 1) << messages.texts().join(QLatin1Char('\n')).toStdString();
    // The photo directory followed by 0 padded to 15 digits, giving that directory's name plus
    // "000000000000000.jpg".
    const QString photo = QStringLiteral("%1%2.jpg").arg(QString::fromLatin1(GetParam().photoDir)).arg(0, 15, 10, QLatin1Char('0'));
    const QStringList ad = Row(QStringLiteral(
        "select id, l_s_firms, mark, origcode, ayear, l_s_type, l_s_town, use_, id_s_presence, volume, price, "
        "id_s_typecurrency, contact, maincontact, photo, local_param, local_value, saled, id_user, l_ktuser from %1")
                                   .arg(Table()));
    // The row's own id is used as the expected id, since it cannot be known beforehand. Town index
    // 2 must be stored as 3, the checked use box as 1 and rb_byorder as presence 2. local_param
    // must be "add" with local_value 0, and the ad must not be sold.
    EXPECT_EQ(ad, (QStringList{ad.value(0), make, "M 200", "N-1", QString::number(CurrentYear()), type, "3", "1",
                               "2", "750", "1500.5", "1", "a@b.c", "+7 900", photo, "add", "0", "0",
                               kTestDisk + "100a1_EN", "1"}));
    // The history row points at the ad through par_id and records the same model and photo under
    // "add".
    EXPECT_EQ(Row(QStringLiteral("select par_id, pr, mark, photo from %1_res").arg(Table())),
              (QStringList{ad.value(0), "add", "M 200", photo}));
    // The chosen photo is copied under the section's photo directory with the name stored in the
    // row.
    EXPECT_TRUE(QFileInfo::exists(folder.path(QStringLiteral("photo/%1/%2").arg(GetParam().photoDir, photo))));

    // Indexed by section number 1 to 3. Entry 0 only keeps the indexes aligned.
    const char* typeKey[] = {"", "TYPE_S", "TYPE_M", "TYPE_W"};
    EXPECT_EQ(Ini("DEFAULT_DATA", typeKey[S()]), QStringLiteral("1"));
    // The town and both contacts are remembered in COMMON for the next New form.
    EXPECT_EQ(Ini("COMMON", "LAST_TOWN"), QStringLiteral("Ussuriysk"));
    EXPECT_EQ(Ini("COMMON", "CL_EMAIL"), QStringLiteral("a@b.c"));
    EXPECT_EQ(Ini("COMMON", "CL_MAINNAME"), QStringLiteral("+7 900"));

    // Cleared for the next ad, with the choices just used and the contacts kept.
    EXPECT_TRUE(f.isVisible());
    // The model, photo, price and condition are reset.
    EXPECT_EQ(Shown(f, "CBMarks"), QString());
    EXPECT_EQ(Shown(f, "fPHOTO_1"), QString());
    EXPECT_EQ(Shown(f, "fPRICEIN"), QStringLiteral("0"));
    EXPECT_EQ(Shown(f, "cb_use_use"), QStringLiteral("0"));
    // The type just chosen (index 1) stays selected for the next ad.
    EXPECT_EQ(Combo(f, "CBType")->currentIndex(), 1);
    EXPECT_EQ(Shown(f, "CBTown"), QStringLiteral("Ussuriysk"));
    // The contacts are kept from the saved ad.
    EXPECT_EQ(Shown(f, "fCON2"), QStringLiteral("a@b.c"));
    // The fixture's state for this section records exactly the one saved row.
    EXPECT_EQ((*states)[S()].rows.size(), 1u);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

// --- The Edit form's load ---------------------------------------------------------

TEST_P(SectionEditors, TheEditFormShowsEveryKindOfStoredValue)
{
    using Cells = std::vector<std::pair<QString, QString>>;
    // Stored straight into the table with values that each exercise one conversion on load: quotes
    // in the model, a decimal point in the price, CRLF in the note, and ids for town, currency and
    // presence.
    Cells columns{{"l_s_firms", "1"}, {"mark", "M \"7\""}, {"origcode", "E-5"}, {"ayear", "2001"},
                  {"l_s_type", "2"}, {"l_s_town", "4"}, {"id_s_typecurrency", "2"}, {"use_", "1"},
                  {"id_s_presence", "3"}, {"volume", "125"}, {"price", "1500.5"}, {"note", "line 1\r\nline 2"},
                  {"contact", "Ivan"}, {"maincontact", "+7"}, {"video_url", "youtu.be/x"}};
    // On load, the decimal point shows as a comma ("1500.5" becomes "1500,5") and CRLF becomes LF.
    // Presence 3 checks only rb_ontheway, use_ 1 checks only cb_use_use, town 4 shows as
    // "Khabarovsk" and currency 2 as "USD".
    std::vector<std::pair<const char*, QString>> shown{
        {"CBMarks", "M \"7\""}, {"fORIGCODE", "E-5"}, {"fAYEAR", "2001"},
        {"CBTown", "Khabarovsk"}, {"fTypeCurr", "USD"}, {"cb_use_use", "1"}, {"cb_use_new", "0"},
        {"rb_ontheway", "1"}, {"rb_present", "0"}, {"fVOLUME", "125"}, {"fPRICEIN", "1500,5"},
        {"fNOTE", "line 1\nline 2"}, {"fCON1", "Ivan"}, {"fMAINCON", "+7"}, {"fVideo", "youtu.be/x"}};
    // Each section adds the columns only its form has. Section 3 also needs a length unit and a
    // make of its own.
    if (S() == 1) {
        columns.insert(columns.end(), {{"weight", "2.5"}, {"motores", "1200"}, {"liftalt", "12"}, {"liftweight", "3"},
                                       {"tonnage", "0"}, {"usefulcapacity", "8.25"}});
        shown.insert(shown.end(), {{"CBFirms", "Demo Motors"}, {"CBType", "crane"}, {"fWEIGHT", "2,5"},
                                   {"fMOTORES", "1200"}, {"fLIFTALT", "12"}, {"fLIFTWEIGHT", "3"}, {"fTONNAGE", "0"},
                                   {"fUSEFULCAPACITY", "8,25"}});
    } else if (S() == 2) {
        shown.insert(shown.end(), {{"CBFirms", "Demo Motors"}, {"CBType", "cross"}});
    } else {
        // columns[0] is l_s_firms, and section 3 is expected to show make 5 as "Mock Marine".
        columns[0].second = QStringLiteral("5");
        columns.insert(columns.end(), {{"power", "90.5"}, {"len", "6"}, {"l_s_length", "3"}});
        shown.insert(shown.end(), {{"CBFirms", "Mock Marine"}, {"CBType", "sailing yacht"}, {"fPOWER", "90,5"},
                                   {"fLEN", "6"}, {"fTypeLen", "ft"}});
    }
    // The id returned is checked against the ad the Edit form says it holds.
    const qint64 id = StoreAd(S(), Table(), columns);
    ASSERT_TRUE(OpenEditAdEditor(S()));
    TAdEditor& f = EditForm(S());
    EXPECT_EQ(f.AdId(), id);
    for (const auto& [control, text] : shown)
        EXPECT_EQ(Shown(f, control), text) << control;
    EXPECT_TRUE(f.FormReady);
    // The Edit form hides Clear and labels its button "Save".
    EXPECT_FALSE(f.ClearButton()->isVisible());
    EXPECT_EQ(f.SaveButton()->text(), QStringLiteral("Save"));
    // The model typed beside the make shows its start and takes the row up to the right column.
    QLineEdit* model = Edit(f, "CBMarks");
    // A long model is set and passed through SetFieldText. The field must then show the start of
    // the text (cursor at 0) and be wider than 80 pixels.
    model->setText(QStringLiteral("Trial Road 650 Enduro Special"));
    TAdEditor::SetFieldText(model, model->text());
    EXPECT_EQ(model->cursorPosition(), 0);
    EXPECT_GT(model->width(), 80);
    // Each visible label to the right of the model that overlaps its row vertically must start
    // after the model's right edge.
    for (QLabel* label : f.Page(0)->findChildren<QLabel*>())
        if (label->isVisibleTo(f.Page(0)) && label->x() > model->x() && label->y() < model->geometry().bottom()
            && label->geometry().bottom() > model->y()) {
            EXPECT_LT(model->geometry().right(), label->x()) << label->objectName().toStdString();
        }

    // Ids that name nothing select nothing, and the save asks for them.
    f.CancelClick();
    // A second ad holding only these columns: ids 99 for type and town, year 1965 and presence 7.
    // f is the same Edit form object, which this open fills again.
    StoreAd(S(), Table(), {{"l_s_type", "99"}, {"l_s_town", "99"}, {"ayear", "1965"}, {"id_s_presence", "7"}});
    ASSERT_TRUE(OpenEditAdEditor(S()));
    // A value with no matching item must leave each list with no selection rather than a guessed
    // one.
    for (const char* list : {"CBType", "CBTown", "fAYEAR"})
        EXPECT_EQ(Combo(f, list)->currentIndex(), -1) << list;
    // Presence 7 checks no presence button.
    EXPECT_EQ(Shown(f, "rb_ontheway"), QStringLiteral("0"));
    Enter(Edit(f, "fORIGCODE"));
    // The save stops with the type message and writes no history row.
    EXPECT_EQ(MessageUnder(f, "CBType"), QStringLiteral("field is not filled"));
    EXPECT_EQ(Count(Table() + QStringLiteral("_res")), 0);
}

// --- The upload state of an edit -------------------------------------------------

TEST_P(SectionEditors, AnEditLeavesTheUploadStateOfTheRowStateTable)
{
    // Numbers the cases for the trace, the note text ("note 1", "note 2", ...) and the photo file
    // name.
    int n = 0;
    for (const SyncCase& c : kEditSyncCases) {
        SCOPED_TRACE(n);
        // Every column the save needs, with local_value and local_param taken from the case.
        // Section 3 uses make 5 and also needs l_s_length.
        std::vector<std::pair<QString, QString>> columns{
            {"l_s_firms", S() == 3 ? "5" : "1"}, {"mark", "M"}, {"ayear", "2001"}, {"l_s_type", "1"},
            {"l_s_town", "1"}, {"id_s_typecurrency", "1"}, {"use_", "0"}, {"id_s_presence", "1"},
            {"contact", "Ivan"}, {"maincontact", "+7"}, {"local_value", c.storedValue}, {"local_param", c.storedParam}};
        if (S() == 3)
            columns.emplace_back("l_s_length", "2");
        const qint64 id = StoreAd(S(), Table(), columns);
        ASSERT_TRUE(OpenEditAdEditor(S()));
        TAdEditor& f = EditForm(S());
        // The note changes on every case, so each save has something to write.
        Type(Memo(f, "fNOTE"), QStringLiteral("note %1").arg(++n));
        if (c.photoAdded) {
            // The photo is set before ReView_1 is clicked, so the click takes that file.
            chosenPhotos = {MakeJpeg(QStringLiteral("e%1.jpg").arg(n))};
            Box(f, "ReView_1")->click();
        }
        Enter(Memo(f, "fNOTE"));
        // Unlike a New save, a successful Edit save closes the form.
        EXPECT_FALSE(f.isVisible()) << messages.texts().join(QLatin1Char('\n')).toStdString();
        // "photo = ''" reads 0 when a photo was added and 1 when the photo stays empty.
        EXPECT_EQ(Row(QStringLiteral("select local_param, local_value, note, photo = '' from %1 where id = %2")
                          .arg(Table())
                          .arg(id)),
                  (QStringList{c.param, c.value, QStringLiteral("note %1").arg(n), c.photoAdded ? "0" : "1"}));
        // Each edit adds a history row marked "edit" carrying the new note.
        EXPECT_EQ(Row(QStringLiteral("select pr, note from %1_res where par_id = %2").arg(Table()).arg(id)),
                  (QStringList{"edit", QStringLiteral("note %1").arg(n)}));
    }
}

// Every edit save needs the right "adv_edit"; opening the form needs none.
TEST_P(SectionEditors, AnEditSaveNeedsTheEditRight)
{
    // The stored code O-1 is the value that must survive the refused save.
    const qint64 id = StoreAd(S(), Table(), {{"mark", "M"}, {"origcode", "O-1"}});
    // Viewing and adding are granted but "adv_edit" is not, so the form opens and the save must be
    // refused.
    GrantClerk({QStringLiteral("adv_view"), QStringLiteral("adv_add")});
    LogIn(2);
    ASSERT_TRUE(OpenEditAdEditor(S()));
    TAdEditor& f = EditForm(S());
    Replace(Edit(f, "fORIGCODE"), QStringLiteral("O-2"));
    Enter(Edit(f, "fORIGCODE"));
    // The refusal is one message box. The form stays open, the stored code is unchanged and no
    // history row is written.
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(db2.scalar(QStringLiteral("select origcode from %1 where id = %2").arg(Table()).arg(id)),
              QStringLiteral("O-1"));
    EXPECT_EQ(Count(Table() + QStringLiteral("_res")), 0);
}

// A text of character references opens as the characters it reads as, and
// Save writes what reads the same: a character beyond the basic plane as
// that character, and a reference to a code that is no character as the
// text it is.
TEST_F(SectionEditorTest, AReferencedTextOpensAndSavesAsTheCharactersItReadsAs)
{
    // 128512 (0x1F600) lies beyond the basic plane and reads as one character. 55357 and 56832
    // (0xD83D, 0xDE00) are a surrogate pair that reads as the same character. 1114112 is one past
    // 0x10FFFF, 55357 alone is an unpaired surrogate, and 0 is refused, so these three stay as
    // written.
    const struct {
        const char* stored;
        const char* reads;
    } cases[] = {
        {"&#128512;", "\U0001F600"},
        {"&#55357;&#56832;", "\U0001F600"},
        {"&#1114112;", "&#1114112;"},
        {"&#55357;", "&#55357;"},
        {"&#0;", "&#0;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Section 1's table, holding every column its save requires.
        const qint64 id = StoreAd(1, QStringLiteral("specbase"),
                                  {{"l_s_firms", "1"}, {"mark", "M"}, {"ayear", "2001"}, {"l_s_type", "1"},
                                   {"l_s_town", "1"}, {"id_s_typecurrency", "1"}, {"use_", "0"},
                                   {"id_s_presence", "1"}, {"contact", "Ivan"}, {"maincontact", "+7"},
                                   {"origcode", QString::fromUtf8(c.stored)}});
        ASSERT_TRUE(OpenEditAdEditor(1));
        TAdEditor& f = EditForm(1);
        EXPECT_EQ(Shown(f, "fORIGCODE"), QString::fromUtf8(c.reads));
        // An unchanged save is expected to close the form, so the stored text is rewritten.
        Enter(Edit(f, "fORIGCODE"));
        ASSERT_FALSE(f.isVisible()) << messages.texts().join(QLatin1Char('\n')).toStdString();
        // The bytes are read back through ReadStoredBytes, so the test compares what the stored
        // text reads as rather than its exact encoding.
        const QByteArray saved =
            db2.scalar(QStringLiteral("select origcode from specbase where id = %1").arg(id)).toUtf8();
        EXPECT_EQ(ReadStoredBytes(saved.constData(), saved.size()), QString::fromUtf8(c.reads)) << saved.constData();
    }
}

// Each TEST_P above runs once for each entry of kSections, named by SectionName.
INSTANTIATE_TEST_SUITE_P(Sections, SectionEditors, ::testing::ValuesIn(kSections), SectionName);

} // namespace
} // namespace kt::test
