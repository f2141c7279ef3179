// The tyre editor on the demo database: the size lists follow the category,
// a new ad stores its size, completeness and year as the site expects, the
// settings remember the last choices, an edit finds the stored size again
// (suffix and decimal comma included), the refusals write nothing, and the
// type-ahead of the editable size lists.

#include "tests/editors/EditorFixture.h"

#include "editors/forms/FrmTyre.h"

#include <QFileInfo>

namespace kt::test {
namespace {

class FrmTyreTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        form = std::make_unique<TFrmTyre>();
        LoadDictionaries();
    }
    void TearDown() override
    {
        form.reset();
        EditorTest::TearDown();
    }

    // A complete new tyre ad on the open form (not yet saved).
    void FillAd(const char* width = "205", const char* height = "55", const char* radius = "16")
    {
        TFrmTyre& f = *form;
        Type(Edit(f, "fMarka"), QStringLiteral("Nord"));
        Choose(Combo(f, "CBSeason"), "winter");
        Choose(Combo(f, "CBSize1"), width);
        Choose(Combo(f, "CBSize2"), height);
        Choose(Combo(f, "CBSize3"), radius);
        Choose(Combo(f, "CBCount"), "Split pair");
        Replace(Edit(f, "fPricein"), QStringLiteral("3500,5"));
        Box(f, "cb_use_new")->click();
        Box(f, "rb_present")->click();
        Type(Edit(f, "fMAINCON"), QStringLiteral("+7 900"));
        Type(Edit(f, "fCON2"), QStringLiteral("t@x.ru"));
    }

    std::unique_ptr<TFrmTyre> form;
};

TEST_F(FrmTyreTest, SizeListsFollowTheCategory)
{
    ASSERT_TRUE(OpenNewAdEditor(8));
    TFrmTyre& f = *form;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("New ad \"Tires\""));
    EXPECT_EQ(Combo(f, "cbCategory")->currentText(), QStringLiteral("car"));
    EXPECT_EQ(Items(Combo(f, "CBSize1")), (QStringList{"175", "185", "195", "205"}));
    EXPECT_EQ(Items(Combo(f, "CBSize3")), (QStringList{"14", "15", "16"}));
    EXPECT_EQ(Combo(f, "CBSize1")->currentIndex(), -1);
    EXPECT_EQ(Combo(f, "CBYear")->currentText(), QStringLiteral("-"));

    Choose(Combo(f, "cbCategory"), "truck");
    EXPECT_EQ(Items(Combo(f, "CBSize1")), QStringList{"225"});
    EXPECT_EQ(Items(Combo(f, "CBSize2")), QStringList{"75"});
    EXPECT_EQ(Items(Combo(f, "CBSize3")), QStringList{"17.5"});

    // No category: three empty, disabled lists showing what they ask for,
    // and a save refused at each of them.
    Combo(f, "cbCategory")->setCurrentIndex(-1);
    const char* placeholders[3] = {"Width:", "Height", "Radius"};
    for (int i = 0; i < 3; ++i) {
        QComboBox* list = f.Combo(QStringLiteral("CBSize%1").arg(i + 1));
        EXPECT_EQ(list->count(), 0);
        EXPECT_FALSE(list->isEnabled());
        EXPECT_EQ(list->lineEdit()->placeholderText(), QString::fromLatin1(placeholders[i]));
    }
    Type(Edit(f, "fMAINCON"), QStringLiteral("+7 900"));
    Type(Edit(f, "fCON2"), QStringLiteral("t@x.ru"));
    Box(f, "cb_use_new")->click();
    Box(f, "rb_present")->click();
    Enter(Edit(f, "fMAINCON"));
    for (const char* list : {"CBSize1", "CBSize2", "CBSize3", "cbCategory"})
        EXPECT_EQ(MessageUnder(f, list), QStringLiteral("field is not filled")) << list;
    EXPECT_EQ(Count(QStringLiteral("basetyre")), 0);
}

TEST_F(FrmTyreTest, NewAdIsStoredAndItsChoicesRemembered)
{
    ASSERT_TRUE(OpenNewAdEditor(8));
    TFrmTyre& f = *form;
    FillAd();
    chosenPhotos = {MakeJpeg(QStringLiteral("tyre.jpg"))};
    Box(f, "ReView_1")->click();
    Enter(Edit(f, "fMarka"));
    EXPECT_EQ(Row(QStringLiteral("select id_s_typetyre, tr_size, compl, tr_year, tr_marka, id_s_typetyre_weather, "
                                 "id_s_typetyre_category, pricein, use_, id_s_presence, contact, contact_email, photo, "
                                 "local_param from basetyre")),
              (QStringList{"1", "205/55/16", "1", "-", "Nord", "2", "1", "3500.5", "0", "1", "", "t@x.ru",
                           "tyre000000000000000.jpg", "add"}));
    EXPECT_TRUE(QFileInfo::exists(folder.path(QStringLiteral("photo/tyre/tyre000000000000000.jpg"))));
    EXPECT_EQ(db2.rows(QStringLiteral("select pr from basetyre_res")), (std::vector<QStringList>{{"add"}}));
    EXPECT_EQ(Ini("DEFAULT_DATA", "SEAS_T"), QStringLiteral("1"));
    EXPECT_EQ(Ini("DEFAULT_DATA", "COMPL_T"), QStringLiteral("1"));
    EXPECT_EQ(Ini("DEFAULT_DATA", "CAT_T"), QStringLiteral("0"));
    EXPECT_EQ(Ini("DEFAULT_DATA", "Ty_CURR"), QStringLiteral("0"));
    // The next ad starts from them, sizes to choose again.
    EXPECT_EQ(Combo(f, "CBSeason")->currentText(), QStringLiteral("winter"));
    EXPECT_EQ(Combo(f, "CBCount")->currentText(), QStringLiteral("Split pair"));
    EXPECT_EQ(Combo(f, "CBSize1")->currentText(), QString());

    // Completeness "-" and a chosen year.
    FillAd("175", "60", "14");
    Choose(Combo(f, "CBCount"), "-");
    Choose(Combo(f, "CBYear"), "2001");
    Enter(Edit(f, "fMarka"));
    EXPECT_EQ(db2.rows(QStringLiteral("select tr_size, compl, tr_year from basetyre order by id")),
              (std::vector<QStringList>{{"205/55/16", "1", "-"}, {"175/60/14", "-", "2001"}}));
}

TEST_F(FrmTyreTest, EditFindsTheStoredSizeAgain)
{
    TDtModMain::Instance().DB1.exec(QStringLiteral(
        "insert into s_typetyre_size01 (id, name, id_s_typetyre_category) values (9, '10.5', 1)"));
    ASSERT_TRUE(OpenNewAdEditor(8));
    FillAd();
    Enter(Edit(*form, "fMarka"));
    form->CancelClick();
    TFrmTyre& f = *form;

    struct Case {
        const char* stored;
        const char* width;
        const char* height;
        const char* radius;
        const char* saved;   // after a save that leaves the size as shown
    };
    // The user did not change the size: it stays as it is stored, an older
    // spelling included.
    const Case cases[] = {
        {"205/55/16", "205", "55", "16", "205/55/16"},
        {"205/70/15 LT", "205", "70", "15", "205/70/15 LT"},   // the suffix is kept
        {"205/55/16  ", "205", "55", "16", "205/55/16  "},     // legacy trailing blanks
        {"10,5/60/14", "10.5", "60", "14", "10,5/60/14"},      // a legacy decimal comma
    };
    for (const Case& c : cases) {
        TDtModMain::Instance().DB1.exec(QStringLiteral("update basetyre set tr_size = ?, compl = '-'"),
                                        {QString::fromLatin1(c.stored)});
        ASSERT_TRUE(OpenEditAdEditor(8)) << c.stored;
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Edit ad \"Tires\""));
        EXPECT_EQ(Combo(f, "CBSize1")->currentText(), QLatin1String(c.width)) << c.stored;
        EXPECT_EQ(Combo(f, "CBSize2")->currentText(), QLatin1String(c.height)) << c.stored;
        EXPECT_EQ(Combo(f, "CBSize3")->currentText(), QLatin1String(c.radius)) << c.stored;
        EXPECT_EQ(Combo(f, "CBCount")->currentText(), QStringLiteral("-")) << c.stored;
        EXPECT_EQ(Combo(f, "CBSeason")->currentText(), QStringLiteral("winter")) << c.stored;
        Enter(Edit(f, "fMarka"));
        EXPECT_FALSE(f.isVisible()) << c.stored;
        EXPECT_EQ(Row(QStringLiteral("select tr_size from basetyre")), QStringList{QString::fromLatin1(c.saved)});
    }
    // Changed by the user: written as the lists make it.
    ASSERT_TRUE(OpenEditAdEditor(8));
    Choose(Combo(f, "CBSize2"), "55");
    Enter(Edit(f, "fMarka"));
    EXPECT_EQ(Row(QStringLiteral("select tr_size from basetyre")), QStringList{"10.5/55/14"});

    // A height that is no item: the list asks for one, never keeps the
    // previous ad's choice, and nothing is written.
    TDtModMain::Instance().DB1.exec(QStringLiteral("update basetyre set tr_size = '205/99/16'"));
    ASSERT_TRUE(OpenEditAdEditor(8));
    EXPECT_EQ(Combo(f, "CBSize1")->currentText(), QStringLiteral("205"));
    EXPECT_EQ(Combo(f, "CBSize2")->currentIndex(), -1);
    EXPECT_EQ(Combo(f, "CBSize2")->currentText(), QString());
    const int versions = Count(QStringLiteral("basetyre_res"));
    Enter(Edit(f, "fMarka"));
    EXPECT_EQ(MessageUnder(f, "CBSize2"), QStringLiteral("field is not filled"));
    EXPECT_EQ(Count(QStringLiteral("basetyre_res")), versions);
    EXPECT_EQ(Row(QStringLiteral("select tr_size from basetyre")), QStringList{"205/99/16"});
}

TEST_F(FrmTyreTest, SizeListsTakeNoTypedCharactersButTypeAhead)
{
    ASSERT_TRUE(OpenNewAdEditor(8));
    TFrmTyre& f = *form;
    QComboBox* widths = Combo(f, "CBSize1");
    Choose(widths, "195");
    widths->setFocus();
    widths->lineEdit()->end(false);
    ASSERT_EQ(f.focusWidget(), widths);
    QTest::keyClick(widths, '2');                 // typed characters are dropped
    EXPECT_EQ(widths->currentText(), QStringLiteral("195"));
    QTest::keyClick(widths, Qt::Key_Backspace);   // "19": the first width beginning so
    EXPECT_EQ(widths->currentText(), QStringLiteral("195"));
    EXPECT_EQ(widths->lineEdit()->selectedText(), QStringLiteral("5"));
    QTest::keyClick(widths, Qt::Key_Backspace);   // "1": the first width of all
    EXPECT_EQ(widths->currentIndex(), 0);
    EXPECT_EQ(widths->currentText(), QStringLiteral("175"));
    EXPECT_EQ(widths->lineEdit()->selectedText(), QStringLiteral("75"));
    // Enter saves the form (here refused: the ad is not complete).
    Enter(widths);
    EXPECT_EQ(Count(QStringLiteral("basetyre")), 0);
    EXPECT_EQ(MessageUnder(f, "fMAINCON"), QStringLiteral("necessarily for filling"));
}

} // namespace
} // namespace kt::test
