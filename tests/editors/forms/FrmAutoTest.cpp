// The cars editors on the demo database, driven through their widgets: a
// new ad refused by validation and then saved with two photos, and edits of
// it with the upload-state and photo rules; every check reads the committed
// database through a second connection.

#include "tests/editors/EditorFixture.h"

#include "core/widgets/HintWindow.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <sqlite3.h>

namespace kt::test {
namespace {

// Adds to EditorTest the steps most tests share: FillNewCar leaves a car one field short of a
// save, SaveNewCar completes and saves it, and PhotoPath names a file under the test folder's
// photo/auto directory, where the saved photos are looked for.
class FrmAutoTest : public EditorTest {
protected:
    // Opens the New form, fills a complete car (two photos) but leaves the
    // main contact empty.
    TFrmNewAuto& FillNewCar()
    {
        // EXPECT rather than ASSERT: a gtest ASSERT returns from the enclosing function, which
        // this one cannot do because it returns a reference, so a failure is reported and the fill
        // goes on.
        EXPECT_TRUE(OpenNewAdEditor(0));
        TFrmNewAuto& f = *newAuto;
        EXPECT_TRUE(f.isVisible());
        Type(Edit(f, "fORIGCODE"), QStringLiteral("A-17"));
        // The key '2' picks the first year beginning with that digit, which is the list's first
        // item, the current year, as NewFormOpensWithItsDefaults shows.
        QTest::keyClick(Combo(f, "fAYEAR"), '2');            // the current year
        Combo(f, "fAMONTH")->setCurrentIndex(3);             // march
        Type(Edit(f, "fENGINE"), QStringLiteral("QR20 \"DE\""));
        Type(Edit(f, "fVOLUME"), QStringLiteral("1500"));
        Box(f, "cb_use_use")->click();
        Box(f, "cb_run_no")->click();
        Box(f, "rb_byorder")->click();
        QTest::keyClick(Combo(f, "CBTown"), 'n');             // Nakhodka
        // Typed with a dot; the field shows "1500,5" (checked right after the fill) while the
        // database later gets "1500.5".
        Replace(Edit(f, "fPRICEIN"), QStringLiteral("1500.5"));
        // The options boxes start unchecked here, so these two clicks make the stored options 1 +
        // 4 = 5, the value expected in the saved row.
        Box(f, "w01")->click();
        Box(f, "w03")->click();
        Type(Edit(f, "fCON1"), QStringLiteral("Ivan"));
        chosenPhotos = {MakeJpeg(QStringLiteral("front.jpg")), MakeJpeg(QStringLiteral("back.JPG"), Qt::blue)};
        // One browse click with two files chosen fills both photo rows; fPHOTO_2 then holds
        // chosenPhotos[1].
        Box(f, "ReView_1")->click();
        return f;
    }

    // Completes FillNewCar with the main contact, saves with Enter and returns the highest id in
    // autobase, read through db2, which is the new car's id when the table was empty before.
    qint64 SaveNewCar()
    {
        TFrmNewAuto& f = FillNewCar();
        Type(Edit(f, "fMAINCON"), QStringLiteral("+7 900"));
        Enter(Edit(f, "fMAINCON"));
        return db2.scalar(QStringLiteral("select max(id) from autobase")).toLongLong();
    }

    QString PhotoPath(const QString& name) const { return folder.path(QStringLiteral("photo/auto/") + name); }
};

TEST_F(FrmAutoTest, NewFormOpensWithItsDefaults)
{
    // Written before the form opens so the options boxes load from it: box wN stands for 2^(N-1)
    // (see OptionsMenuRemembersTheBoxes), so 5 = 1 + 4 checks w01 and w03 but not w02.
    Settings::Program().WriteIniValue(sk::OptionsSet, QStringLiteral("5"));
    ASSERT_TRUE(OpenNewAdEditor(0));
    TFrmNewAuto& f = *newAuto;
    QComboBox* years = Combo(f, "fAYEAR");
    // No year chosen: index -1 shows the placeholder, and the list runs from the current year down
    // to 1970.
    EXPECT_EQ(years->currentIndex(), -1);
    EXPECT_EQ(years->placeholderText(), QStringLiteral("Year"));
    EXPECT_EQ(years->itemText(0), QString::number(CurrentYear()));
    EXPECT_EQ(years->itemText(years->count() - 1), QStringLiteral("1970"));
    EXPECT_EQ(Combo(f, "fAMONTH")->currentIndex(), -1);
    EXPECT_EQ(Edit(f, "fPRICEIN")->text(), QStringLiteral("0"));
    EXPECT_EQ(Combo(f, "fHELMTYPE")->currentText(), QStringLiteral("RHD"));
    EXPECT_EQ(Combo(f, "fTRANSTYPE")->currentText(), QStringLiteral("AT"));
    EXPECT_EQ(Combo(f, "CBType")->currentIndex(), 3);                       // TYPE_A missing
    EXPECT_EQ(Combo(f, "CBFirms")->currentText(), QStringLiteral("Demo Motors"));   // the make of id 1
    EXPECT_EQ(Combo(f, "CBMarks")->currentText(), QStringLiteral("Demo Alpha"));
    EXPECT_EQ(Combo(f, "CBTown")->currentText(), QStringLiteral("Vladivostok"));
    EXPECT_TRUE(Box(f, "w01")->isChecked());
    EXPECT_FALSE(Box(f, "w02")->isChecked());
    EXPECT_TRUE(Box(f, "w03")->isChecked());
    EXPECT_FALSE(Box(f, "cb_use_new")->isChecked());
    EXPECT_FALSE(Box(f, "rb_present")->isChecked());
    EXPECT_TRUE(f.FormReady);
    EXPECT_EQ(f.PageControl()->currentIndex(), 0);
}

TEST_F(FrmAutoTest, NewCarIsRefusedThenSavedWithTwoPhotos)
{
    TFrmNewAuto& f = FillNewCar();
    EXPECT_EQ(Edit(f, "fPRICEIN")->text(), QStringLiteral("1500,5"));
    EXPECT_EQ(Edit(f, "fPHOTO_2")->text(), chosenPhotos[1]);

    // Enter in any field tries to save; the empty main contact refuses it, so no row is written.
    Enter(Edit(f, "fORIGCODE"));   // the main contact is missing
    EXPECT_EQ(Count(QStringLiteral("autobase")), 0);
    EXPECT_EQ(MessageUnder(f, "fMAINCON"), QStringLiteral("necessarily for filling"));
    // The refusal marks only the tab holding the failing field and switches to it.
    EXPECT_TRUE(TabMarked(f, 2));
    EXPECT_FALSE(TabMarked(f, 0));
    EXPECT_EQ(f.PageControl()->currentIndex(), 2);   // the first failing control's tab
    ASSERT_NE(f.Label(QStringLiteral("fMAINCON_lbl")), nullptr);
    // A refused save copies no photo into the photo folder.
    EXPECT_FALSE(QDir(folder.path(QStringLiteral("photo/auto"))).entryList(QDir::Files).size() > 0);

    Type(Edit(f, "fMAINCON"), QStringLiteral("+7 900"));
    Enter(Edit(f, "fMAINCON"));
    ASSERT_EQ(Count(QStringLiteral("autobase")), 1) << messages.texts().join(QLatin1Char('\n')).toStdString();
    const QStringList ad = Row(QStringLiteral(
        "select id, l_s_firms, l_s_marks, origcode, ayear, amonth, engine, volume, use_, run_by_russia, id_s_presence, "
        "pts_record, pricein, options, contact, maincontact, local_param, local_value, saled, id_user, l_ktuser, "
        "photo, l_s_town, l_s_type, helmtype, transtype, enginetype, id_s_typecurrency, length(hash) from autobase"));
    // Worked values: ayear comes from the '2' key, amonth 3 from index 3, use_ 1 from cb_use_use,
    // run_by_russia 0 from cb_run_no, id_s_presence 2 from rb_byorder, options 5 from w01 + w03,
    // and a new ad is stored as "add" with local_value 0.
    const QStringList expected{ad[0], "1", "1", "A-17", QString::number(CurrentYear()), "3", "QR20 \"DE\"", "1500",
                               "1", "0", "2", "1", "1500.5", "5", "Ivan", "+7 900", "add", "0", "0",
                               kTestDisk + "100a1_EN", "1", "auto000000000000000.jpg;auto000000000000001.JPG",
                               "2", "1", "1", "1", "1", "1", "32"};
    EXPECT_EQ(ad, expected);

    const QStringList history = Row(QStringLiteral("select par_id, pr, origcode, photo from autobase_res"));
    EXPECT_EQ(history, (QStringList{ad[0], "add", "A-17", expected[21]}));
    // Each photo is copied under "auto" plus a fifteen-digit counter, keeping the source file's
    // extension case, so back.JPG becomes auto000000000000001.JPG.
    EXPECT_TRUE(QFileInfo::exists(PhotoPath(QStringLiteral("auto000000000000000.jpg"))));
    EXPECT_TRUE(QFileInfo::exists(PhotoPath(QStringLiteral("auto000000000000001.JPG"))));
    // Two photos moved the counter from 0 to 2; the next photo of any ad gets number 2.
    EXPECT_EQ(db2.scalar(QStringLiteral("select value_ from def where name = 'counter_photo'")), QStringLiteral("2"));

    // A successful save writes the chosen defaults, the town and both contacts to the ini file.
    EXPECT_EQ(Ini("DEFAULT_DATA", "TYPE_A"), QStringLiteral("3"));
    EXPECT_EQ(Ini("DEFAULT_DATA", "A_PRIVOD"), QStringLiteral("0"));
    EXPECT_EQ(Ini("DEFAULT_DATA", "ENG_TYPE"), QStringLiteral("0"));
    EXPECT_EQ(Ini("DEFAULT_DATA", "A_CURR"), QStringLiteral("0"));
    EXPECT_EQ(Ini("DEFAULT_DATA", "HAVE_PTS"), QStringLiteral("1"));
    EXPECT_EQ(Ini("COMMON", "LAST_TOWN"), QStringLiteral("Nakhodka"));
    EXPECT_EQ(Ini("COMMON", "CL_NAME"), QStringLiteral("Ivan"));
    EXPECT_EQ(Ini("COMMON", "CL_MAINNAME"), QStringLiteral("+7 900"));

    // Cleared for the next ad; the contacts and the town stay.
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(Edit(f, "fORIGCODE")->text(), QString());
    EXPECT_EQ(Edit(f, "fPHOTO_1")->text(), QString());
    EXPECT_EQ(Edit(f, "fPRICEIN")->text(), QStringLiteral("0"));
    EXPECT_EQ(Edit(f, "fCON1")->text(), QStringLiteral("Ivan"));
    EXPECT_EQ(Combo(f, "CBTown")->currentText(), QStringLiteral("Nakhodka"));
    EXPECT_EQ((*states)[0].rows.size(), 1u);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(FrmAutoTest, EditLoadsTheAdAndSavesChangesWithTheUploadState)
{
    const qint64 id = SaveNewCar();
    // The New form is closed before the Edit form is opened on the same ad.
    newAuto->CancelClick();

    ASSERT_TRUE(OpenEditAdEditor(0));
    TFrmEditAuto& f = *editAuto;
    ASSERT_TRUE(f.isVisible());
    EXPECT_EQ(f.AdId(), id);
    EXPECT_EQ(Edit(f, "fORIGCODE")->text(), QStringLiteral("A-17"));
    EXPECT_EQ(Combo(f, "CBFirms")->currentText(), QStringLiteral("Demo Motors"));
    EXPECT_EQ(Combo(f, "CBMarks")->currentText(), QStringLiteral("Demo Alpha"));
    EXPECT_EQ(Combo(f, "fAMONTH")->currentText(), QStringLiteral("march"));
    EXPECT_EQ(Combo(f, "CBTown")->currentText(), QStringLiteral("Nakhodka"));
    EXPECT_EQ(Edit(f, "fPRICEIN")->text(), QStringLiteral("1500,5"));
    EXPECT_EQ(Combo(f, "fTypeCurr")->currentText(), QStringLiteral("RUB"));
    EXPECT_TRUE(Box(f, "cb_use_use")->isChecked());
    EXPECT_TRUE(Box(f, "cb_run_no")->isChecked());
    EXPECT_TRUE(Box(f, "rb_byorder")->isChecked());
    EXPECT_TRUE(Box(f, "w03")->isChecked());
    // In the Edit form the contact is read as a memo, while the New form filled it as a line edit.
    EXPECT_EQ(Memo(f, "fCON1")->toPlainText(), QStringLiteral("Ivan"));
    EXPECT_EQ(Edit(f, "fPHOTO_1")->text(), PhotoPath(QStringLiteral("auto000000000000000.jpg")));
    EXPECT_EQ(Edit(f, "fPHOTO_2")->text(), PhotoPath(QStringLiteral("auto000000000000001.JPG")));
    EXPECT_TRUE(f.FormReady);

    // A new ad not yet sent stays "add", photos changed or not.
    Replace(Edit(f, "fVOLUME"), QStringLiteral("2000"));
    // Month index 0 is "don't know", which leaves the stored month 3 as it is.
    Combo(f, "fAMONTH")->setCurrentIndex(0);   // "don't know" keeps the stored month
    // Removes the second photo from the ad only; its file stays in the folder (checked below).
    Box(f, "DelPhoto_2")->click();
    // Enter on a list also saves, and a successful edit closes the form.
    Enter(Combo(f, "CBType"));
    EXPECT_FALSE(f.isVisible());
    // local_value 0 means the ad is not sent yet, so local_param stays "add" even though a photo
    // was dropped.
    EXPECT_EQ(Row(QStringLiteral("select volume, amonth, photo, local_param, local_value, l_ktuser from autobase")),
              (QStringList{"2000", "3", "auto000000000000000.jpg", "add", "0", "1"}));
    // Every save adds a history row: the first keeps the original volume, the edit the new one.
    EXPECT_EQ(db2.rows(QStringLiteral("select pr, volume from autobase_res order by id")),
              (std::vector<QStringList>{{"add", "1500"}, {"edit", "2000"}}));
    EXPECT_TRUE(QFileInfo::exists(PhotoPath(QStringLiteral("auto000000000000001.JPG"))));   // never deleted

    // A sent ad: unchanged photos give "update", a new photo "update_photo".
    TDtModMain::Instance().DB1.exec(QStringLiteral("update autobase set local_value = '2'"));
    ASSERT_TRUE(OpenEditAdEditor(0));
    Type(Memo(f, "fNOTE"), QStringLiteral("one owner"));
    Enter(Memo(f, "fNOTE"));
    EXPECT_EQ(Row(QStringLiteral("select note, local_param, local_value, photo from autobase")),
              (QStringList{"one owner", "update", "0", "auto000000000000000.jpg"}));
    TDtModMain::Instance().DB1.exec(QStringLiteral("update autobase set local_value = '2'"));
    ASSERT_TRUE(OpenEditAdEditor(0));
    chosenPhotos = {MakeJpeg(QStringLiteral("side.jpg"), Qt::green)};
    // Add opens another photo row; the new photo takes counter 2, because the deleted 001 number
    // is never reused.
    Box(f, "Add")->click();
    Box(f, "ReView_2")->click();
    Enter(Edit(f, "fORIGCODE"));
    EXPECT_EQ(Row(QStringLiteral("select local_param, local_value, photo from autobase")),
              (QStringList{"update_photo", "0", "auto000000000000000.jpg;auto000000000000002.jpg"}));
    // Four history rows: add, edit, update and update_photo.
    EXPECT_EQ(Count(QStringLiteral("autobase_res")), 4);
    EXPECT_EQ(Ini("COMMON", "LAST_TOWN"), QStringLiteral("Nakhodka"));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(FrmAutoTest, EditSaveRefusalsWriteNothingAndKeepTheForm)
{
    SaveNewCar();
    newAuto->CancelClick();
    messages.clear();

    // A displacement of 0 passes the rules but not the save check.
    ASSERT_TRUE(OpenEditAdEditor(0));
    TFrmEditAuto& f = *editAuto;
    Replace(Edit(f, "fVOLUME"), QStringLiteral("0"));
    // Changing the car type makes TYPE_A a value that a save would write; the ini still holding 3
    // afterwards shows nothing was written before the zero check refused.
    Combo(f, "CBType")->setCurrentIndex(0);
    Enter(Edit(f, "fVOLUME"));
    // The refusal is one message, its two lines joined by "\r\n".
    EXPECT_EQ(messages.texts(),
              QStringList{"The displacement cannot be equal to zero.\r\nThe ad is not changed."});
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(Count(QStringLiteral("autobase_res")), 1);
    EXPECT_EQ(Ini("DEFAULT_DATA", "TYPE_A"), QStringLiteral("3"));   // nothing written before the check
    f.CancelClick();

    // A user without the right "adv_edit" may open the form but not save it.
    GrantClerk({QStringLiteral("adv_view"), QStringLiteral("adv_add")});
    LogIn(2);
    messages.clear();
    ASSERT_TRUE(OpenEditAdEditor(0));
    Replace(Edit(f, "fVOLUME"), QStringLiteral("1800"));
    Enter(Edit(f, "fVOLUME"));
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(Row(QStringLiteral("select volume from autobase")), QStringList{"1500"});
    EXPECT_EQ(Count(QStringLiteral("autobase_res")), 1);
}

TEST_F(FrmAutoTest, JapaneseEditionHidesTheRussianFields)
{
    // With edition code JP the run and constructor boxes are hidden, and the saved row still
    // stores run_by_russia 0 from cb_run_no.
    SetEditionCode(QStringLiteral("JP"));
    TFrmNewAuto& f = FillNewCar();
    EXPECT_TRUE(Box(f, "cb_run_yes")->isHidden());
    EXPECT_TRUE(Box(f, "chb_constr")->isHidden());
    EXPECT_TRUE(Box(f, "cb_run_no")->isChecked());
    Type(Edit(f, "fMAINCON"), QStringLiteral("+7 900"));
    Enter(Edit(f, "fMAINCON"));
    EXPECT_EQ(Row(QStringLiteral("select run_by_russia, pts_record from autobase")), (QStringList{"0", "1"}));
}

TEST_F(FrmAutoTest, KeysOfTheForm)
{
    ASSERT_TRUE(OpenNewAdEditor(0));
    TFrmNewAuto& f = *newAuto;
    QLineEdit* price = Edit(f, "fPRICEIN");
    price->setFocus();
    QTest::keyClick(price, Qt::Key_End);
    // From the end of "0": the dot turns into a comma and '|' is dropped, giving "0,5".
    Type(price, QStringLiteral(".5|"));
    EXPECT_EQ(price->text(), QStringLiteral("0,5"));
    // '|' is dropped from the code field as well, and the volume field keeps digits only, so "1.5"
    // becomes "15".
    Type(Edit(f, "fORIGCODE"), QStringLiteral("a|b"));
    EXPECT_EQ(Edit(f, "fORIGCODE")->text(), QStringLiteral("ab"));
    Type(Edit(f, "fVOLUME"), QStringLiteral("1.5"));
    EXPECT_EQ(Edit(f, "fVOLUME")->text(), QStringLiteral("15"));

    // The price hint: Esc closes it first, then the form.
    FreeHintWindow(EditorHint);
    // The price is now "0,50"; the hint text is the one PriceHintText builds for that text in RUB.
    Type(price, QStringLiteral("0"));
    ASSERT_NE(EditorHint, nullptr);
    EXPECT_EQ(EditorHint->text(), PriceHintText(price->text(), QStringLiteral("RUB")));
    // The first Esc only closes the hint; the form stays open until the Esc at the end.
    QTest::keyClick(price, Qt::Key_Escape);
    EXPECT_EQ(EditorHint, nullptr);
    EXPECT_TRUE(f.isVisible());

    // Type-ahead walks the items beginning with the letter; other lists ignore letters.
    QComboBox* months = Combo(f, "fAMONTH");
    // Months do not search by letter: 'j' leaves nothing chosen.
    QTest::keyClick(months, 'j');
    EXPECT_EQ(months->currentIndex(), -1);
    QComboBox* types = Combo(f, "CBType");   // SUV, hatchback, minivan, sedan, station wagon
    types->setCurrentIndex(0);
    // From SUV, each 's' moves to the next item beginning with s: sedan, then station wagon; at
    // the last one it stays rather than wrapping back to SUV.
    QTest::keyClick(types, 's');
    EXPECT_EQ(types->currentText(), QStringLiteral("sedan"));
    QTest::keyClick(types, 's');
    EXPECT_EQ(types->currentText(), QStringLiteral("station wagon"));
    QTest::keyClick(types, 's');
    EXPECT_EQ(types->currentText(), QStringLiteral("station wagon"));   // the last item keeps itself

    // Ctrl+Enter is a line break in a memo; Enter there runs Add.
    QPlainTextEdit* note = Memo(f, "fNOTE");
    Type(note, QStringLiteral("a"));
    QTest::keyClick(note, Qt::Key_Return, Qt::ControlModifier);
    Type(note, QStringLiteral("b"));
    EXPECT_EQ(note->toPlainText(), QStringLiteral("a\nb"));

    // The paired boxes: a click never leaves the pair empty.
    QAbstractButton* used = Box(f, "cb_use_use");
    // Clicking the checked box of the pair does not uncheck it, so after two clicks it is checked
    // whatever its start; only its partner clears it.
    used->click();
    used->click();
    EXPECT_TRUE(used->isChecked());
    Box(f, "cb_use_new")->click();
    EXPECT_FALSE(used->isChecked());

    // Esc in a field closes the form without saving.
    QTest::keyClick(Edit(f, "fORIGCODE"), Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(Count(QStringLiteral("autobase")), 0);
}

TEST_F(FrmAutoTest, OptionsMenuRemembersTheBoxes)
{
    ASSERT_TRUE(OpenNewAdEditor(0));
    TFrmNewAuto& f = *newAuto;
    Box(f, "w02")->click();
    Box(f, "w12")->click();
    // N1Click stores the checked boxes as a bit sum: w02 is 2 and w12 is 2^11 = 2048.
    f.N1Click();
    EXPECT_EQ(Ini("DEFAULT_DATA", "OPTIONS_SET"), QString::number(2 + 2048));
    // ClearForm checks the boxes again from the stored sum; after N2Click has emptied it, it
    // leaves them all unchecked.
    f.ClearForm();
    EXPECT_TRUE(Box(f, "w12")->isChecked());
    f.N2Click();
    EXPECT_EQ(Ini("DEFAULT_DATA", "OPTIONS_SET"), QString());
    f.ClearForm();
    EXPECT_FALSE(Box(f, "w02")->isChecked());
    EXPECT_FALSE(Box(f, "w12")->isChecked());
}

// Names a widget in failure messages by its object name, or by its class when unnamed, followed by
// its geometry.
std::string Name(const QWidget* w)
{
    const QRect g = w->geometry();
    return (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName()).toStdString()
           + QStringLiteral(" (%1,%2 %3x%4)").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()).toStdString();
}

// What a user reads on a tab: nothing stands over anything else and
// everything lies inside the tab, also after a refused save has put its
// messages under the fields and with three photo rows.
TEST_F(FrmAutoTest, RefusedSaveMessagesAndPhotoRowsCoverNothing)
{
    for (const bool edit : {false, true}) {
        if (edit) {
            SaveNewCar();
            ASSERT_TRUE(OpenEditAdEditor(0));
        } else {
            ASSERT_TRUE(OpenNewAdEditor(0));
        }
        // Both forms are used through their common base so one check serves both modes.
        TAdEditor& f = edit ? static_cast<TAdEditor&>(*editAuto) : *newAuto;
        // Two clicks give three photo rows, so the extra rows' layout is checked too.
        Box(f, "Add")->click();
        Box(f, "Add")->click();
        // The Edit form opens filled, so these fields are cleared to make its save fail as the
        // empty New form's does.
        if (edit)
            for (const char* name : {"fVOLUME", "fMAINCON"})
                Edit(f, name)->clear();
        f.SaveButton()->click();
        ASSERT_TRUE(f.isVisible());
        for (int t = 0; t < f.PageControl()->count(); ++t) {
            // CheckTabLayout returns how many validation messages the tab shows; tab 1 is the only
            // one allowed none.
            const int messages = CheckTabLayout(f, t, Name, std::to_string(edit) + " tab " + std::to_string(t));
            if (t != 1) {
                EXPECT_GT(messages, 0) << edit << t;
            }
        }
        f.CancelClick();
    }
}

// The price hint belongs to the price field: a price set by the form makes
// none, another tab takes it away, and it covers no control of the tab.
TEST_F(FrmAutoTest, PriceHintOnlyWhileThePriceIsEntered)
{
    ASSERT_TRUE(OpenNewAdEditor(0));
    TFrmNewAuto& f = *newAuto;
    QLineEdit* price = Edit(f, "fPRICEIN");
    Edit(f, "fORIGCODE")->setFocus();
    FreeHintWindow(EditorHint);
    // Set by code while another field has focus, the price makes no hint, and changing tabs does
    // not create one.
    price->setText(QStringLiteral("250"));
    EXPECT_EQ(EditorHint, nullptr);
    f.PageControl()->setCurrentIndex(1);
    EXPECT_EQ(EditorHint, nullptr);

    f.PageControl()->setCurrentIndex(0);
    price->setFocus();
    // Typing into the focused price does make the hint.
    Type(price, QStringLiteral("0"));
    ASSERT_NE(EditorHint, nullptr);
    const QRect hint(EditorHint->mapToGlobal(QPoint()), EditorHint->size());
    // Only the page's direct children other than the price field are checked against the hint's
    // screen rectangle.
    for (QWidget* w : f.Page(0)->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisibleTo(&f) && w != price) {
            EXPECT_FALSE(QRect(w->mapToGlobal(QPoint()), w->size()).intersects(hint)) << Name(w);
        }
    f.PageControl()->setCurrentIndex(2);
    EXPECT_EQ(EditorHint, nullptr);
}

TEST_F(FrmAutoTest, APhotoWhoseNameHoldsTheListSeparatorStaysOnePhotoOfTheAd)
{
    // A JPEG under a name typed into the file dialog, ";" in its extension.
    TFrmNewAuto& f = FillNewCar();
    const QString front = chosenPhotos[0];
    // A JPEG whose extension contains the photo-list separator ';'.
    const QString odd = MakeJpeg(QStringLiteral("odd.jp;g"), Qt::blue);
    chosenPhotos = {odd};
    Box(f, "ReView_2")->click();
    ASSERT_EQ(Edit(f, "fPHOTO_2")->text(), odd);
    Type(Edit(f, "fMAINCON"), QStringLiteral("+7 900"));
    Enter(Edit(f, "fMAINCON"));

    // The stored list reads back as the two photos chosen, byte for byte.
    const QString stored = db2.scalar(QStringLiteral("select photo from autobase"));
    // The odd file is stored with the extension ".jpg", so the ';'-joined list still splits into
    // exactly two names.
    EXPECT_EQ(stored, QStringLiteral("auto000000000000000.jpg;auto000000000000001.jpg"));
    const auto bytes = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QStringList names = SplitPhotoList(stored);
    ASSERT_EQ(names.size(), 2);
    // Comparing file contents shows each stored name holds the photo chosen for its row.
    EXPECT_EQ(bytes(PhotoPath(names[0])), bytes(front));
    EXPECT_EQ(bytes(PhotoPath(names[1])), bytes(odd));

    // Editing the ad shows both and a save keeps both.
    newAuto->CancelClick();
    ASSERT_TRUE(OpenEditAdEditor(0));
    TFrmEditAuto& e = *editAuto;
    EXPECT_EQ(Edit(e, "fPHOTO_1")->text(), PhotoPath(names[0]));
    EXPECT_EQ(Edit(e, "fPHOTO_2")->text(), PhotoPath(names[1]));
    Replace(Edit(e, "fVOLUME"), QStringLiteral("2000"));
    Enter(Edit(e, "fORIGCODE"));
    // An edit that leaves the photos alone writes the same photo list back.
    EXPECT_EQ(Row(QStringLiteral("select volume, photo from autobase")), (QStringList{"2000", stored}));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

// A make with many models: its Model list is filled in one piece, so that
// the list and its view take the rows at once instead of one at a time
// (a make of a million models held the window for twenty seconds so).
TEST_F(FrmAutoTest, AMakesModelsComeIntoItsListInOnePieceAndInOrder)
{
    constexpr int kModels = 20000;
    sqlite3* other = nullptr;
    // The models are added through a separate raw SQLite connection on the same database file,
    // before the form opens.
    ASSERT_EQ(sqlite3_open(folder.dbPath().toUtf8().constData(), &other), SQLITE_OK);
    const int rc = sqlite3_exec(other,
                                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                                "INSERT INTO s_marks (id_s_firms, name) SELECT 1, printf('Zz model %05d', i) FROM n",
                                nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_EQ(rc, SQLITE_OK);
    // The demo's own models for make 1: the total minus the 20000 just added.
    const int demoModels = db2.count(QStringLiteral("select id from s_marks where id_s_firms = 1")) - kModels;

    ASSERT_TRUE(OpenNewAdEditor(0));
    TFrmNewAuto& f = *newAuto;
    QComboBox* makes = Combo(f, "CBFirms");
    QComboBox* models = Combo(f, "CBMarks");
    // Switching away first makes the return to Demo Motors refill the model list while the spy is
    // watching.
    makes->setCurrentIndex(1);   // another make, then Demo Motors again
    // Created after the first switch, so it counts only the insertions made by the refill.
    QSignalSpy inserted(models->model(), &QAbstractItemModel::rowsInserted);
    makes->setCurrentIndex(0);
    ASSERT_EQ(makes->currentText(), QStringLiteral("Demo Motors"));

    EXPECT_EQ(models->count(), demoModels + kModels);
    // At most one rowsInserted signal: all the rows arrive in one batch.
    EXPECT_LE(inserted.count(), 1);
    EXPECT_EQ(models->currentText(), QStringLiteral("Demo Alpha"));
    // printf('%05d') zero-pads the numbers, so text order equals number order and model 20000
    // comes last.
    EXPECT_EQ(models->itemText(models->count() - 1), QStringLiteral("Zz model 20000"));
    models->setCurrentIndex(models->count() - 1);
    EXPECT_EQ(models->currentText(), QStringLiteral("Zz model 20000"));
}

} // namespace
} // namespace kt::test
