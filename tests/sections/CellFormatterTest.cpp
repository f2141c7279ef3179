#include "sections/CellFormatter.h"

#include "core/db/Database.h"
#include "core/text/TextHelpers.h"
#include "sections/DictTables.h"
#include "sections/SectionRegistry.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kt;

namespace {

const QString kPrice = QStringLiteral("!cpricein + \"# #\" + currency_type");
const QString kHaggle = QStringLiteral("pricein=0=\"#Haggle#\"=replace");
const QString kDate = QStringLiteral("!ddatein+");

// Formats one row given as (name, text) pairs.
QString Cell(const QString& column, const QString& rule, const QStringList& names, const QStringList& texts)
{
    CellFormatter f(column, rule);
    EXPECT_TRUE(f.bind(names).isEmpty()) << column.toStdString();
    return f.text(texts);
}

} // namespace

TEST(CellFormatterTest, PriceFormula)
{
    struct Case { QString price; QString currency; QString expected; } cases[] = {
        {"0", "USD", "Haggle"},                   // zero price: the whole cell replaced
        {"1500", "USD", "1 500 USD"},             // integral: thousands separated, no decimals
        {"1234567", "RUB", "1 234 567 RUB"},
        {"999", "USD", "999 USD"},
        {"1500,5", "EUR", "1 500,50 EUR"},        // fractional: two decimals, decimal comma
        {"12.5", "EUR", "12,50 EUR"},             // a stored point reads as well
        {"0,125", "USD", "0,13 USD"},             // half away from zero, on the decimal text
        {"999,999", "USD", "1 000,00 USD"},       // rounding carries into the thousands
        {"-1500", "USD", "-1 500 USD"},
        {"-0,001", "USD", "0,00 USD"},
        {"0,0", "USD", "0,00 USD"},               // not the rule's value "0"
        {" 1500 ", "USD", "1 500 USD"},
        {"abc", "USD", "0 USD"},                  // no number: 0
        {"1,2,3", "USD", "0,00 USD"},
        {"", "USD", "0 USD"},
        {"nan", "USD", "0 USD"},
        {"1500", "", "1 500 "},
        {"&#49;&#53;", "&#1088;&#1091;&#1073;", QString::fromUtf8("15 руб")},   // decoded before use
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cell(kPrice, kHaggle, {"pricein", "currency_type"}, {c.price, c.currency}), c.expected)
            << c.price.toStdString();
}

TEST(CellFormatterTest, DateFormula)
{
    struct Case { QString datein; QString expected; } cases[] = {
        {"45000", "15.03.2023"},
        {"45000,5", "15.03.2023"},                // the fraction is the time of day
        {"45000.99", "15.03.2023"},
        {"1", "31.12.1899"},
        {"-1,5", "29.12.1899"},
        {"", "30.12.1899"},                       // empty: day 0
        {"abc", "30.12.1899"},
        {"2958465", "31.12.9999"},
        {"-693593", "01.01.0001"},
        {"99999999", "30.12.1899"},               // beyond any date: day 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cell(kDate, "", {"datein"}, {c.datein}), c.expected) << c.datein.toStdString();
}

TEST(CellFormatterTest, ReplaceRuleForms)
{
    struct Case { QString column; QString rule; QString value; QString expected; } cases[] = {
        {kPrice, "pricein=0=Haggle=REPLACE", "0", "Haggle"},
        {kPrice, "PRICEIN=0=\"# Haggle #\"=replace", "0", " Haggle "},      // quoted text keeps its blanks
        {kPrice, "pricein=ZERO=Haggle=replace", "zero", "Haggle"},          // values compared without case
        {kPrice, "pricein=0=Haggle", "0", "0 USD"},                         // three parts: not active
        {kPrice, "pricein=0=Haggle=replace=x", "0", "0 USD"},
        {kPrice, "pricein=0=Haggle=swap", "0", "0 USD"},
        {kPrice, "currency_type=USD=n/a=replace", "5", "n/a"},              // any part's column
        {kPrice, "other=0=Haggle=replace", "0", "0 USD"},                   // a column not in the formula
        {"pricein", kHaggle, "0", "Haggle"},                                // a plain column
        {"PriceIn", kHaggle, "0", "Haggle"},
        {"pricein", kHaggle, "00", "00"},
        {"pricein", kHaggle, "1500", "1500"},
        {"pricein", "", "0", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cell(c.column, c.rule, {"pricein", "currency_type", "other"}, {c.value, "USD", "0"}), c.expected)
            << c.column.toStdString() << " / " << c.rule.toStdString();
}

TEST(CellFormatterTest, FormulaParts)
{
    const QStringList names{"a", "b", "n"};
    const QStringList texts{"x", "y", "1500"};
    struct Case { QString column; QString expected; } cases[] = {
        {"a+b", "xy"},
        {"a + \"# - #\" + b", "x - y"},
        {"#[#+a+#]#", "[x]"},
        {"+a", "x"},                  // an empty part adds nothing
        {"a++b", "xy"},
        {"!!cn+", "1 500"},           // every "!" is dropped before the letter
        {"!xn+a", "x"},               // another letter shows nothing
        {"!cn+!dn", "1 50008.02.1904"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cell(c.column, "", names, texts), c.expected) << c.column.toStdString();
}

TEST(CellFormatterTest, PlainColumnIsDecodedAndFoundWithoutCase)
{
    EXPECT_EQ(Cell("NAME_FIRMS", "", {"id", "name_firms"}, {"7", "&#1058;&#1086;"}), QString::fromUtf8("То"));
    EXPECT_EQ(Cell("name_firms", "", {"name_firms"}, {"&#x41;"}), "&#x41;");   // malformed: as stored
}

TEST(CellFormatterTest, BindReportsTheColumnsTheQueryLacks)
{
    CellFormatter f(kPrice, kHaggle);
    EXPECT_EQ(f.fieldNames(), (QStringList{"pricein", "currency_type"}));
    EXPECT_EQ(f.bind({"PRICEIN", "id"}), QStringList{"currency_type"});
    EXPECT_EQ(f.text(QStringList{"1500", "7"}), "1 500 ");
    EXPECT_TRUE(f.bind({"id", "currency_type", "pricein"}).isEmpty());
    EXPECT_EQ(f.text(QStringList{"7", "EUR", "2000"}), "2 000 EUR");

    CellFormatter plain("photo", "");
    EXPECT_EQ(plain.bind({"id"}), QStringList{"photo"});
    EXPECT_EQ(CellFormatter(kDate, "").fieldNames(), QStringList{"datein"});
}

// The whole road: stored values, the database layer's text of them, the
// section's columns.
TEST(CellFormatterTest, SoundRowFromTheDatabase)
{
    QTemporaryDir dir;
    Database db;
    db.open(dir.filePath("cells.kdb"), Database::OpenMode::CreateIfMissing);
    db.exec("create table t (id integer primary key, pricein real, currency_type text, datein text, saled text)");
    db.exec("insert into t values (1, 0.0, 'USD', '45000,5', '0')");
    db.exec("insert into t values (2, 1500.0, 'USD', '45001', '1')");
    db.exec("insert into t values (3, 1500.5, 'EUR', NULL, '0')");
    Query q(db);
    q.open("select id, saled, pricein, currency_type, datein from t order by id");

    std::vector<CellFormatter> cells = SectionCellFormatters(Sound);
    ASSERT_EQ(cells.size(), 15u);
    CellFormatter& price = cells[12];
    CellFormatter& date = cells[13];
    ASSERT_TRUE(price.bind(q).isEmpty());
    ASSERT_TRUE(date.bind(q).isEmpty());
    ASSERT_TRUE(cells[1].bind(q).isEmpty());
    EXPECT_EQ(cells[0].bind(q), QStringList{"KTNum"});

    const QString expected[][3] = {
        {"1", "Haggle", "15.03.2023"},
        {"2", "1 500 USD", "16.03.2023"},
        {"3", "1 500,50 EUR", "30.12.1899"},
    };
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(cells[1].text(q, r), expected[r][0]);
        EXPECT_EQ(price.text(q, r), expected[r][1]);
        EXPECT_EQ(date.text(q, r), expected[r][2]);
    }
}

TEST(FixedValueListsTest, Maps)
{
    EXPECT_EQ(NTCBValueToText(" - ", 2), "-");
    EXPECT_EQ(NTCBValueToText("7", 2), "");
    EXPECT_EQ(NTCBValueToText("1", 0), "Sold");
    EXPECT_EQ(NTCBValueToText("0", 1), "New");
    EXPECT_EQ(NTCBTextToValue("USED", 1), "1");
    EXPECT_EQ(NTCBTextToValue("split PAIR", 2), "1");
    EXPECT_EQ(NTCBTextToValue("Sold", 3), "");                  // no such list
    EXPECT_EQ(LikeTextToValue("Truck", 0), " and (upper (tr_size) like \"% LT%\") ");
    EXPECT_EQ(LikeValueToText(" and (not ( upper (tr_size) like \"% LT%\"))", 0), "car");
    EXPECT_EQ(LikeValueToText("x", 0), "");

    EXPECT_EQ(YesNoValue("available", 0), 1);
    EXPECT_EQ(YesNoValue("NO", 0), 0);
    EXPECT_EQ(YesNoValue("-", 0), -1);
    EXPECT_EQ(YesNoValue("No", 1), -1);
}

// Completeness "-": what the editor stores for it is what the store keeps
// (no blanks at its ends), and the list's "Pcs." cell of every section that
// has one shows "-" for that and for the " - " of rows written before.
TEST(FixedValueListsTest, CompletenessDashIsOneStoredValueShownAsDash)
{
    const QString stored = NTCBTextToValue(QStringLiteral("-"), kNTCBCompleteness);
    EXPECT_EQ(stored, TrimBlanksAndControls(stored));
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {{"-", "-"}, {" - ", "-"}, {"1", "Split pair"}, {"4", "4"}, {"", ""}, {"7", ""}};
    for (const int section : {int(Section::Tyre), int(Section::Wheel), int(Section::TyreWheel)}) {
        ASSERT_NE(ComplCols[section], kNoColumn) << section;
        for (const auto& c : cases)
            EXPECT_EQ(ShownCellText(section, ComplCols[section], QString::fromLatin1(c.stored)),
                      QString::fromLatin1(c.shown))
                << section << " \"" << c.stored << "\"";
    }
    EXPECT_EQ(ShownCellText(int(Section::Tyre), ComplCols[int(Section::Tyre)], stored), QStringLiteral("-"));
}
