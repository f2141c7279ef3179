// What each of the machinery, motorcycle and boat editors does of its own:
// the machinery's one-comma decimals and numbers stored as "0", the
// motorcycle make lists with and without "<absent in the list>", the boat
// condition, the boat make shown by name (a foreign make lives in the Edit
// form's list only while its ad is edited) and the length unit.

#include "tests/editors/forms/SectionEditorFixture.h"

#include <QStandardItemModel>

namespace kt::test {
namespace {

struct Typing {
    bool edit;
    const char* field;
    const char* typed;
    const char* shown;
};

class SectionAlgorithms : public SectionEditorTest {
protected:
    // Types into an emptied field of the New or the Edit form and checks what it shows.
    static void TypeCases(TAdEditor& newForm, TAdEditor& editForm, std::initializer_list<Typing> cases)
    {
        for (const Typing& c : cases) {
            SCOPED_TRACE(std::string(c.field) + " <- " + c.typed);
            QLineEdit* e = Edit(c.edit ? editForm : newForm, c.field);
            e->clear();
            Type(e, QString::fromLatin1(c.typed));
            EXPECT_EQ(e->text(), QString::fromLatin1(c.shown));
        }
    }
};

TEST_F(SectionAlgorithms, MachineryDecimalsTakeOneCommaAndEmptyNumbersAreZero)
{
    ASSERT_TRUE(OpenNewAdEditor(1));
    StoreAd(1, QStringLiteral("specbase"),
            {{"l_s_firms", "3"}, {"mark", "X"}, {"ayear", "2001"}, {"l_s_type", "1"}, {"l_s_town", "1"},
             {"id_s_typecurrency", "1"}, {"use_", "0"}, {"id_s_presence", "1"}, {"contact", "Ivan"},
             {"maincontact", "+7"}, {"volume", "1500"}, {"weight", "2"}, {"note", "kept"}, {"local_value", "2"}});
    host.current[1] = 0;   // the new ad comes after it in the list
    ASSERT_TRUE(OpenEditAdEditor(1));
    TypeCases(*newSpec, *editSpec,
              {{false, "fWEIGHT", "1.5,2", "1,52"},
               {false, "fPRICEIN", "1,2,3", "1,23"},
               {false, "fLIFTALT", "3..5", "3,5"},
               {false, "fTONNAGE", ",,", ","},
               {false, "fMOTORES", "1,5.", "15"},
               {false, "fVOLUME", "2.0", "20"},
               {true, "fUSEFULCAPACITY", "8.2.5", "8,25"},
               {true, "fLIFTWEIGHT", "0,5", "0,5"}});
    editSpec->CancelClick();
    newSpec->CancelClick();

    // A new ad with every number field empty but the price.
    TAdEditor& f = FillNew(1);
    for (const char* field : {"fVOLUME", "fWEIGHT", "fMOTORES", "fLIFTALT", "fLIFTWEIGHT", "fTONNAGE",
                              "fUSEFULCAPACITY"})
        Edit(f, field)->clear();
    Enter(Edit(f, "fORIGCODE"));
    EXPECT_EQ(Row(QStringLiteral("select weight = 0, motores = 0, liftalt = 0, liftweight = 0, tonnage = 0, "
                                 "usefulcapacity = 0, volume = 0, price from specbase where mark = 'M 200'")),
              (QStringList{"1", "1", "1", "1", "1", "1", "1", "1500.5"}));
    f.CancelClick();

    // The Edit form: a weight that is no number is refused; an emptied
    // displacement is stored as "0", an emptied note keeps the stored one.
    ASSERT_TRUE(OpenEditAdEditor(1));
    EXPECT_EQ(Shown(*editSpec, "CBFirms"), QStringLiteral("Example Heavy Machines"));
    Edit(*editSpec, "fVOLUME")->clear();
    Memo(*editSpec, "fNOTE")->clear();
    Replace(Edit(*editSpec, "fWEIGHT"), QStringLiteral(","));
    Enter(Edit(*editSpec, "fWEIGHT"));
    EXPECT_EQ(MessageUnder(*editSpec, "fWEIGHT"), QStringLiteral("incorrect value"));
    EXPECT_EQ(Count(QStringLiteral("specbase_res")), 1);   // the New form's ad only
    Edit(*editSpec, "fWEIGHT")->clear();
    Combo(*editSpec, "CBFirms")->setCurrentIndex(0);          // "<absent in the list>"
    Enter(Edit(*editSpec, "fWEIGHT"));
    EXPECT_FALSE(editSpec->isVisible()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Row(QStringLiteral("select volume, weight, note, l_s_firms, local_param from specbase where mark = 'X'")),
              (QStringList{"0", "0.0", "kept", "-1", "update"}));
}

struct MakeCase {
    bool edit;
    int item;
    const char* make;
    const char* id;
};

TEST_F(SectionAlgorithms, MotorcycleMakesAreStoredByTheirIds)
{
    // The New form lists the makes alone, the Edit form after "<absent in the list>".
    const MakeCase cases[] = {
        {false, 0, "Demo Motors", "1"},
        {false, 1, "Trial Cycles", "4"},
        {true, 2, "Trial Cycles", "4"},
        {true, 0, "<absent in the list>", "-1"},
    };
    const qint64 edited = StoreAd(2, QStringLiteral("motobase"),
                                  {{"l_s_firms", "1"}, {"mark", "E"}, {"ayear", "2001"}, {"l_s_type", "1"},
                                   {"l_s_town", "1"}, {"id_s_typecurrency", "1"}, {"use_", "0"},
                                   {"id_s_presence", "1"}, {"contact", "Ivan"}, {"maincontact", "+7"},
                                   {"volume", "125"}});
    host.current[2] = 0;   // the new ads come after it in the list
    for (const MakeCase& c : cases) {
        SCOPED_TRACE(c.make);
        if (c.edit) {
            ASSERT_TRUE(OpenEditAdEditor(2));
            Combo(*editMoto, "CBFirms")->setCurrentIndex(c.item);
            EXPECT_EQ(Shown(*editMoto, "CBFirms"), QString::fromLatin1(c.make));
            Enter(Edit(*editMoto, "fORIGCODE"));
            EXPECT_EQ(db2.scalar(QStringLiteral("select l_s_firms from motobase where id = %1").arg(edited)),
                      QString::fromLatin1(c.id));
        } else {
            TAdEditor& f = FillNew(2);
            Combo(f, "CBFirms")->setCurrentIndex(c.item);
            EXPECT_EQ(Shown(f, "CBFirms"), QString::fromLatin1(c.make));
            Enter(Edit(f, "fORIGCODE"));
            EXPECT_EQ(db2.scalar(QStringLiteral("select l_s_firms from motobase order by id desc limit 1")),
                      QString::fromLatin1(c.id));
            f.CancelClick();
        }
    }

    // A stored "-1" shows "<absent in the list>"; an emptied displacement
    // keeps the stored one; an emptied model is refused.
    ASSERT_TRUE(OpenEditAdEditor(2));
    EXPECT_EQ(Shown(*editMoto, "CBFirms"), QStringLiteral("<absent in the list>"));
    Edit(*editMoto, "fVOLUME")->clear();
    Edit(*editMoto, "CBMarks")->clear();
    Enter(Edit(*editMoto, "fORIGCODE"));
    EXPECT_EQ(MessageUnder(*editMoto, "CBMarks"), QStringLiteral("field is not filled"));
    Type(Edit(*editMoto, "CBMarks"), QStringLiteral("F"));
    Enter(Edit(*editMoto, "fORIGCODE"));
    EXPECT_EQ(Row(QStringLiteral("select volume, mark from motobase where id = %1").arg(edited)),
              (QStringList{"125", "F"}));
}

struct ConditionCase {
    const char* stored;
    const char* usedBox;
    const char* newBox;
};

TEST_F(SectionAlgorithms, BoatConditionStoredAsOneIsUsed)
{
    const ConditionCase cases[] = {{"1", "1", "0"}, {"0", "0", "1"}, {"2", "0", "1"}, {"", "0", "1"}};
    for (const ConditionCase& c : cases) {
        SCOPED_TRACE(c.stored);
        StoreAd(3, QStringLiteral("waterbase"), {{"l_s_firms", "5"}, {"use_", c.stored}});
        ASSERT_TRUE(OpenEditAdEditor(3));
        EXPECT_EQ(Shown(*editWater, "cb_use_use"), QString::fromLatin1(c.usedBox));
        EXPECT_EQ(Shown(*editWater, "cb_use_new"), QString::fromLatin1(c.newBox));
        editWater->CancelClick();
    }
}

struct BoatMakeCase {
    const char* stored;
    const char* shown;
    int listed;   // items of the Edit form's make list while it is shown
};

TEST_F(SectionAlgorithms, BoatMakesAreShownByNameAndAForeignMakeOnlyWhileItsAdIsEdited)
{
    QAbstractItemModel* shared = DictionaryModels::Program().model(QString::fromLatin1(dict::FirmsWater));
    QComboBox* makes = Combo(*editWater, "CBFirms");
    const BoatMakeCase cases[] = {
        {"5", "Mock Marine", 1},
        {"2", "Sample Autoworks", 2},   // a cars make: added for this ad
        {"0", "Mock Marine", 1},        // no make: the first one
        {"99", "Mock Marine", 1},
    };
    for (const BoatMakeCase& c : cases) {
        SCOPED_TRACE(c.stored);
        StoreAd(3, QStringLiteral("waterbase"), {{"l_s_firms", c.stored}});
        ASSERT_TRUE(OpenEditAdEditor(3));
        EXPECT_EQ(makes->currentText(), QString::fromLatin1(c.shown));
        EXPECT_EQ(makes->count(), c.listed);
        EXPECT_EQ(shared->rowCount(), 1);
        EXPECT_EQ(Combo(*newWater, "CBFirms")->count(), 1);
        editWater->CancelClick();
        EXPECT_EQ(makes->count(), 1);
        EXPECT_EQ(makes->model(), shared);
    }

    // Saved with the foreign make still chosen, the ad keeps its make.
    const qint64 id = StoreAd(3, QStringLiteral("waterbase"),
                              {{"l_s_firms", "2"}, {"mark", "B"}, {"ayear", "2001"}, {"l_s_type", "1"},
                               {"l_s_town", "1"}, {"id_s_typecurrency", "1"}, {"use_", "1"}, {"id_s_presence", "2"},
                               {"contact", "Ivan"}, {"maincontact", "+7"}, {"l_s_length", "2"}});
    ASSERT_TRUE(OpenEditAdEditor(3));
    Enter(Edit(*editWater, "fORIGCODE"));
    EXPECT_FALSE(editWater->isVisible()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Row(QStringLiteral("select l_s_firms, use_ from waterbase where id = %1").arg(id)),
              (QStringList{"2", "1"}));
    EXPECT_EQ(makes->count(), 1);
}

struct UnitCase {
    const char* stored;
    const char* shown;
    bool enabled;
    const char* saved;
};

TEST_F(SectionAlgorithms, BoatLengthUnitNotInTheListIsKept)
{
    QComboBox* units = Combo(*editWater, "fTypeLen");
    EXPECT_EQ(units->count(), 2);   // the unit of id 1 is never listed
    const UnitCase cases[] = {
        {"3", "ft", true, "3"},
        {"1", "ft", false, "1"},   // shown disabled, as the previous ad left it
        {"2", "m", true, "2"},
        {"0", "m", false, "0"},
    };
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(c.stored);
        const qint64 id = StoreAd(3, QStringLiteral("waterbase"),
                                  {{"l_s_firms", "5"}, {"mark", "B"}, {"ayear", "2001"}, {"l_s_type", "1"},
                                   {"l_s_town", "1"}, {"id_s_typecurrency", "1"}, {"use_", "1"},
                                   {"id_s_presence", "2"}, {"contact", "Ivan"}, {"maincontact", "+7"},
                                   {"l_s_length", c.stored}});
        ASSERT_TRUE(OpenEditAdEditor(3));
        EXPECT_EQ(units->currentText(), QString::fromLatin1(c.shown));
        EXPECT_EQ(units->isEnabled(), c.enabled);
        Enter(Edit(*editWater, "fORIGCODE"));
        EXPECT_FALSE(editWater->isVisible()) << messages.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(db2.scalar(QStringLiteral("select l_s_length from waterbase where id = %1").arg(id)),
                  QString::fromLatin1(c.saved));
    }
    ASSERT_TRUE(OpenNewAdEditor(3));
    EXPECT_TRUE(Combo(*newWater, "fTypeLen")->isEnabled());
}

TEST_F(SectionAlgorithms, BoatKeys)
{
    ASSERT_TRUE(OpenNewAdEditor(3));
    StoreAd(3, QStringLiteral("waterbase"),
            {{"l_s_firms", "5"}, {"mark", "B"}, {"ayear", "2001"}, {"l_s_type", "1"}, {"l_s_town", "1"},
             {"id_s_typecurrency", "1"}, {"use_", "1"}, {"id_s_presence", "2"}, {"contact", "Ivan"},
             {"maincontact", "+7"}, {"l_s_length", "2"}, {"volume", "5"}});
    ASSERT_TRUE(OpenEditAdEditor(3));
    TypeCases(*newWater, *editWater,
              {{false, "fVOLUME", "1,5.", "15"},
               {false, "fLEN", "6.5", "6,5"},
               {false, "fPOWER", "90,5", "90,5"},
               {false, "fVideo", "a|b", "ab"},   // the New form drops "|" whatever has the focus
               {true, "fVOLUME", "1.5", "15"},
               {true, "fVOLUME", "1,5", "1,5"}});
    Enter(Edit(*editWater, "fVOLUME"));
    EXPECT_EQ(MessageUnder(*editWater, "fVOLUME"), QStringLiteral("incorrect value"));
    EXPECT_TRUE(editWater->isVisible());
    EXPECT_EQ(Count(QStringLiteral("waterbase_res")), 0);
}

} // namespace
} // namespace kt::test
