// Column descriptions, value normalisation and the lookups.

#include "tests/store/StoreFixture.h"

#include "store/FieldInfo.h"
#include "store/Lookups.h"

#include <QComboBox>

using namespace kt;
using namespace kt::test;

// Each case pairs a declared column type with the code FieldTypeOf must give: case and a size
// suffix are ignored, while "decimal(5)", an unclosed "numeric(", "int" and the empty string all
// fall back to text.
TEST(FieldInfo, DeclaredTypes)
{
    const std::pair<const char*, int> cases[] = {
        {"varchar(256)", FieldText}, {"CHAR(2)", FieldText},   {"varchar2(9)", FieldText},  {"NUMERIC(10,2)", FieldFloat},
        {"decimal(5)", FieldText},   {"numeric(", FieldText},  {"REAL", FieldFloat},        {"float", FieldFloat},
        {"INTEGER", FieldInteger},   {"boolean", FieldBoolean}, {"money", FieldCurrency},   {"date", FieldDate},
        {"time", FieldTime},         {"DateTime", FieldDateTime}, {"timestamp", FieldTimeStamp}, {"blob", FieldBlob},
        {"memo", FieldMemo},         {"graphic", FieldGraphic}, {"text", FieldText},        {"", FieldText},
        {"int", FieldText},
    };
    for (const auto& [type, code] : cases)
        EXPECT_EQ(FieldTypeOf(type), code) << type;
    // A pipe-separated description, read here as name, float type, not-null and default text "0".
    const TFieldInfo info("pricein|REAL|1|0|0");
    EXPECT_EQ(info.Name, "pricein");
    EXPECT_EQ(info.FieldType, FieldFloat);
    EXPECT_TRUE(info.NotNull);
    EXPECT_EQ(info.DefaultText, "0");
}

TEST_F(StoreTest, NormalizeValuesByColumnType)
{
    // Names and items pair by position: "PRICEIN" finds the price column despite its case, so "
    // 1,5 " becomes "1.5". Spaces and the tab are trimmed, while the unknown column and "photo"
    // keep their commas.
    const QStringList names{"note", "PRICEIN", "ayear", "no_such", "photo"};
    const QStringList items{" say \"\"hi\"\" ", " 1,5 ", "  2001\t", " a,b ", "x,y"};
    EXPECT_EQ(NormalizeValues(dm.DB1, Auto, names, items),
              QStringList({"say \"\"hi\"\"", "1.5", "2001", "a,b", "x,y"}));
    EXPECT_TRUE(NormalizeValues(dm.DB1, Auto, {}, {}).isEmpty());
    // The editors' text form: quotes removed, doubled quotes read as one.
    EXPECT_EQ(ParseValueItems("\"a\"\"b\"|\"1,5\"|\"\"", QLatin1Char('|')), QStringList({"a\"b", "1,5", ""}));
    EXPECT_EQ(DoubleQuotes("plain"), "plain");
    EXPECT_EQ(DoubleQuotes("\""), "\"\"");
    // With no fields read for an unknown table, NormalizeValue still trims but leaves the comma.
    const TableFields missing = TableFields::Read(dm.DB1, "no_such_table");
    EXPECT_TRUE(missing.isEmpty());
    EXPECT_EQ(NormalizeValue(missing, "pricein", " 1,5 "), "1,5");
}

TEST_F(StoreTest, Lookups)
{
    dm.DB1.exec("delete from s_town");
    // Two rows share the name Riga, so without a condition id 4 comes back, and the "id > ?"
    // condition with 5 picks 9. Row 12 is stored as character references, which GetFieldById
    // returns decoded.
    dm.DB1.exec("insert into s_town (id, name) values (4, 'Riga'), (9, 'Riga'), (11, 'name'), (12, '&#1058;&#1086;')");
    EXPECT_EQ(IdByName(dm.DB1, "Riga", "s_town", "name"), 4);
    EXPECT_EQ(IdByName(dm.DB1, "Riga", "s_town", "name", "id > ?", {5}), 9);
    EXPECT_EQ(IdByName(dm.DB1, "name", "s_town", "name"), 11);   // a value equal to a column name is a value
    // A missing name, column or table gives 0 instead of an error.
    EXPECT_EQ(IdByName(dm.DB1, "Oslo", "s_town", "name"), 0);
    EXPECT_EQ(IdByName(dm.DB1, "Riga", "s_town", "no_column"), 0);
    EXPECT_EQ(IdByName(dm.DB1, "Riga", "no_table", "name"), 0);

    EXPECT_EQ(GetFieldById(dm.DB1, "12", "s_town", "name"), "То");
    EXPECT_EQ(GetFieldById(dm.DB1, "99", "s_town", "name"), "");
    EXPECT_EQ(GetFieldById(dm.DB1, "4", "s_town", "no_column"), "");
    // With an empty table argument, the first argument runs as a whole query with the given
    // parameter. Asking for a field that query lacks gives "-1", not an empty string.
    EXPECT_EQ(GetFieldById(dm.DB1, "select name as n from s_town where id = ?", "", "n", "given", {9}), "Riga");
    EXPECT_EQ(GetFieldById(dm.DB1, "select name as n from s_town where id = ?", "", "name", "given", {9}), "-1");

    // ComboSelectedId reads the id of a TDataEnum stored as item data. An empty combo, an item
    // without data, no current item and a null pointer all give 0.
    QComboBox combo;
    EXPECT_EQ(ComboSelectedId(&combo), 0);
    combo.addItem("plain");
    combo.addItem("Riga", QVariant::fromValue(TDataEnum{9, "Riga"}));
    combo.setCurrentIndex(0);
    EXPECT_EQ(ComboSelectedId(&combo), 0);
    combo.setCurrentIndex(1);
    EXPECT_EQ(ComboSelectedId(&combo), 9);
    combo.setCurrentIndex(-1);
    EXPECT_EQ(ComboSelectedId(&combo), 0);
    EXPECT_EQ(ComboSelectedId(nullptr), 0);
}
