/*
 * Tests the target structure that the upgrade works towards: entries are '|'-terminated,
 * '/'-separated fields whose last field is a check value. ComposeEntry appends the key and check,
 * and EntryIsGood verifies them. TTableInfo::Create gathers one table's entries from the whole
 * text, and TTableStruct::Create reads one column from its fields. TChanger is given the
 * structures and a database, fills the current structure, then Parse turns the target text into
 * Tables(), which the tests compare with TChanger::ColumnDiffers.
 */
#include "plugins/restructor/upgrade/Changer.h"
#include "plugins/restructor/upgrade/TargetStructure.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kt::restructure;

namespace {

// Fields 0 to 5 come from one '/'-joined string, and the result ends with the entry separator, so
// chopped(1) removes it.
QString Entry(const QString& fields0to5, int key)
{
    return ComposeEntry(fields0to5.split(QLatin1Char('/')), key);
}

} // namespace

TEST(TargetStructure, CheckValueFollowsTheAlgorithm)
{
    // sum := (sum + code) xor key over fields 0 to 5, separators left out.
    int sum = 0;
    // Fields 0 to 5 are joined without their '/' separators, and the '@' stays as part of the
    // names; each character's code is added, then the sum is xored with key 17.
    for (char c : std::string("autobase@pricein@real9900"))
        sum = (sum + static_cast<unsigned char>(c)) ^ 17;
    const QStringList fields = QString("autobase@/pricein@/real/99/0/0/17").split('/');
    EXPECT_EQ(EntryCheckValue(fields), sum);

    struct Case {
        QString entry;
        bool good;
    } cases[] = {
        {Entry("autobase@/pricein@/real/99/0/0", 17).chopped(1), true},
        {Entry("autobase@/pricein@/real/99/0/0", 17).chopped(1).replace("real", "reak"), false},
        // A key that is not a number counts as 0, and so does such a check.
        {QString("autobase@/pricein@/real/99/0/0/x/%1")
             .arg(EntryCheckValue(QString("autobase@/pricein@/real/99/0/0/0").split('/'))),
         true},
        {QString("a@/b@/c/0//0/0/zz"), EntryCheckValue(QString("a@/b@/c/0//0/0").split('/')) == 0},
        {QString("autobase@/pricein@/real/99/0/0/17/"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EntryIsGood(c.entry), c.good) << c.entry.toStdString();
}

TEST(TargetStructure, DeliveredTextIsGoodAndComplete)
{
    const auto structures = FillStructures();
    ASSERT_EQ(structures.size(), 1u);
    EXPECT_EQ(structures[0].Version, "1.0.0");
    const QStringList entries = SplitEntries(structures[0].Text);
    EXPECT_TRUE(structures[0].Text.endsWith('|'));
    EXPECT_EQ(entries.size(), 663);
    for (const QString& e : entries)
        ASSERT_TRUE(EntryIsGood(e)) << e.toStdString();

    // The database is never opened; the current structure is filled before Parse reads the target
    // text into tables.
    kt::Database db;
    TChanger changer(structures, db);
    TDatabaseStructure current;
    changer.CurrentStructure(current);
    changer.Parse();
    const auto& tables = changer.Tables();
    // Entries per table, in the order of the tables' first entries.
    const std::vector<int> counts = {9,  6,  7,  5,  5,  5, 6, 12, 1,  1,  1,  7,  43, 32, 40, 28, 28,
                                     28, 29, 10, 9,  10, 32, 5, 28, 3,  32, 6,  6,  6,  5,  10, 5,  4,
                                     5,  1,  1,  1,  1,  10, 6, 36, 38, 33, 36, 5,  5,  5,  5,  6,  5};
    ASSERT_EQ(tables.size(), counts.size());
    for (size_t i = 0; i < tables.size(); ++i) {
        EXPECT_EQ(tables[i].ColumnCount(), counts[i]) << tables[i].Name.toStdString();
        EXPECT_TRUE(tables[i].NewName.isEmpty());
    }
    EXPECT_EQ(tables.front().Name, "autobase");
    EXPECT_EQ(tables.back().Name, "s_typemotoparts_category");

    // The one rename: use_of_tyre becomes use_ in basetyre and basetyre_res.
    int renames = 0;
    // Only columns carry NewName here, and exactly two of them do.
    for (const TTableInfo& t : tables)
        for (const TTableStruct& c : t.Columns)
            if (!c.NewName.isEmpty()) {
                ++renames;
                EXPECT_TRUE(t.Name == "basetyre" || t.Name == "basetyre_res");
                EXPECT_EQ(c.Name, "use_of_tyre");
                EXPECT_EQ(c.NewName, "use_");
            }
    EXPECT_EQ(renames, 2);
}

TEST(TargetStructure, ColumnsAreReadFieldByField)
{
    // The name is matched without regard to case but kept as the text spells it; indexes 0 to 9
    // exist, so index 10 gives null.
    const TTableInfo news = TTableInfo::Create("NEWS", FillStructures()[0].Text);
    EXPECT_EQ(news.Name, "news");
    const TTableStruct* id = news.Column(0);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->Name, "id");
    EXPECT_TRUE(id->PK);
    EXPECT_FALSE(id->NotNull);
    const TTableStruct* type = news.Column(2);
    EXPECT_EQ(type->Type, "varchar (255)");
    const TTableStruct* flag = news.Column(9);
    EXPECT_EQ(flag->Name, "n_flag");
    EXPECT_EQ(flag->Default, "not read");
    EXPECT_TRUE(flag->NotNull);
    EXPECT_FALSE(flag->PK);
    EXPECT_EQ(news.Column(10), nullptr);
    EXPECT_TRUE(news.TempName.startsWith('t'));
}

TEST(TargetStructure, TablesMatchWithoutRegardToCase)
{
    // The first matching entry gives the name "Cars", the three-field entry gives only NewName,
    // and "bare" is named by a two-field entry with no column.
    QString text = Entry("Cars@/a@/int/0//0", 5) + Entry("other@/x@/int/0//0", 6) + Entry("CARS@/b@/text/99/q/0", 7)
                   + "cars@newcars/c/int|"   // three fields: names the table, describes no column
                   + "bare@/x|";
    TTableInfo cars = TTableInfo::Create("cars", text);
    EXPECT_EQ(cars.Name, "Cars");
    EXPECT_EQ(cars.NewName, "newcars");
    ASSERT_EQ(cars.ColumnCount(), 2);
    EXPECT_EQ(cars.Column(1)->Name, "b");
    EXPECT_EQ(cars.Column(1)->Default, "q");
    EXPECT_TRUE(cars.HasColumns);
    EXPECT_FALSE(TTableInfo::Create("bare", text).HasColumns);

    kt::Database db;
    TChanger changer({{"1.0.0", text}}, db);
    TDatabaseStructure current;
    changer.CurrentStructure(current);
    changer.Parse();
    // Three tables: Cars, other and bare, each counted once despite its other spellings.
    ASSERT_EQ(changer.Tables().size(), 3u);
    EXPECT_EQ(changer.Tables()[0].Name, "Cars");
    EXPECT_EQ(changer.Tables()[1].Name, "other");
}

TEST(TargetStructure, ColumnDifferenceIgnoresBlanksAndCaseOfTypesOnly)
{
    // Field 3 counts only as zero or not zero: the live 1 matches the target 99, but 0 does not.
    // Blanks and case are ignored only in the type, so a default of "X" differs from "x".
    TTableStruct target = TTableStruct::Create(QString("t@/c@/varchar (255)/99/x/0").split('/'));
    struct Case {
        QString live;   // fields 2 to 5
        bool differs;
    } cases[] = {
        {"VARCHAR(255)/1/x/0", false}, {"varchar(256)/1/x/0", true}, {"varchar(255)/0/x/0", true},
        {"varchar(255)/1/X/0", true},  {"varchar(255)/1/x/1", true},
    };
    for (const Case& c : cases) {
        const TTableStruct live = TTableStruct::Create(("t@/c@/" + c.live).split('/'));
        EXPECT_EQ(TChanger::ColumnDiffers(target, live), c.differs) << c.live.toStdString();
    }
}

TEST(TargetStructure, LiveDefaultsLoseTheirQuotes)
{
    // Double or single quotes are removed and doubled quotes inside are undone; bare values pass
    // unchanged, and QuoteName does the reverse for names.
    EXPECT_EQ(DefaultValue(R"("0")"), "0");
    EXPECT_EQ(DefaultValue(R"('it''s')"), "it's");
    EXPECT_EQ(DefaultValue(R"("say ""hi""")"), R"(say "hi")");
    EXPECT_EQ(DefaultValue("0"), "0");
    EXPECT_EQ(DefaultValue("CURRENT_TIMESTAMP"), "CURRENT_TIMESTAMP");
    EXPECT_EQ(QuoteName(R"(we"ird)"), R"("we""ird")");
}
