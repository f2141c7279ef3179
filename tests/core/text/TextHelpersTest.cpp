#include "core/text/TextHelpers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <string_view>

using namespace kt;

TEST(DecodeCharRefsTest, Cases)
{
    struct Case { QString text; QString expected; } cases[] = {
        {"Hello", "Hello"},                                   // plain text passes unchanged
        {"", ""},
        {"&#", ""},
        {"&#1058;&#1086;", QString::fromUtf8("То")},
        {"&#1058; &#1086; &#1087;", QString::fromUtf8("Топ")},  // blanks separate pieces and vanish
        {"&#(65)", "A"},                                      // brackets dropped before reading
        {"&#[6]$^*5;", "A"},
        {"&#65;&#;", "A"},                                    // an empty piece adds nothing
        {"&#65;&#66;&#67;", "ABC"},
        // Beyond the basic plane: the character, as a pair of surrogates.
        {"&#128512;", QString::fromUtf8("\U0001F600")},
        {"&#65;&#1114111;", QStringLiteral("A") + QString::fromUcs4(U"\U0010FFFF")},
        {"&#131137;", QString::fromUcs4(U"\U00020041")},
        {"&#55357;&#56832;", QString::fromUtf8("\U0001F600")},     // its two halves, one after the other
        {"&#55357; &#56832;", QString::fromUtf8("\U0001F600")},    // the same, by the general rules
        {"&#\"66\";", "B"},                                   // a quoted piece
        {"&#1040;&#1041; ", QString::fromUtf8("АБ")},         // trailing blank
        {"Text &#65;", "Text &#65;"},                         // references not at the start: unchanged
        {"&amp;", "&amp;"},
        {" &#65;", " &#65;"},
        // Malformed references leave the whole text as it was.
        {"&#x41;", "&#x41;"},
        {"&#1058;abc", "&#1058;abc"},
        {"&#65;&#9999999999;", "&#65;&#9999999999;"},
        {"&#6 5x", "&#6 5x"},
        // A code that is no character leaves it as it was too.
        {"&#0;", "&#0;"},
        {"&#65;&#0;", "&#65;&#0;"},
        {"&#1114112;", "&#1114112;"},
        {"&#4294967361;", "&#4294967361;"},
        {"&#(-65)", "&#(-65)"},
        {"&#55357;", "&#55357;"},
        {"&#56832;&#55357;", "&#56832;&#55357;"},
        {"&#55357;&#65;", "&#55357;&#65;"},
        {"&#65;&#56832;", "&#65;&#56832;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeCharRefs(c.text), c.expected) << c.text.toStdString();
        const QByteArray utf8 = c.text.toUtf8();
        EXPECT_EQ(DecodeCharRefsUtf8(utf8.constData(), utf8.size()), c.expected) << c.text.toStdString();
    }
    // Well-formed runs of every length of number, and one with a character outside windows-1251.
    EXPECT_EQ(DecodeCharRefs("&#65;&#0066;&#000000067;&#321;"), QString::fromUtf8("ABCŁ"));
    EXPECT_EQ(DecodeCharRefs("&#0000000065;"), "A");   // ten digits: the general rules, the same result
}

TEST(DecodeCharRefsTest, PlainTextIsSharedNotCopied)
{
    // The lists decode every cell: a text without references must cost nothing.
    const QString text = QString::fromLatin1("Vladivostok");
    EXPECT_TRUE(DecodeCharRefs(text).isSharedWith(text));
}

TEST(SplitDelimitedTest, Cases)
{
    struct Case { QString text; QChar delimiter; QStringList expected; } cases[] = {
        {"!cpricein + \"# #\" + currency_type", u'+', {"!cpricein", "# #", "currency_type"}},
        {"!ddatein+", u'+', {"!ddatein", ""}},
        {"!ddatein+ ", u'+', {"!ddatein"}},                   // only a delimiter that ends the text adds an item
        {"pricein=0=\"#Haggle#\"=replace", u'=', {"pricein", "0", "#Haggle#", "replace"}},
        {"=a", u'=', {"", "a"}},
        {"a==b", u'=', {"a", "", "b"}},
        {"a b+c", u'+', {"a", "b", "c"}},                     // a blank also separates
        {"  a\t+\n b  ", u'+', {"a", "b"}},
        {"\"say \"\"hi\"\"\"+x", u'+', {"say \"hi\"", "x"}},
        {"\"open", u'+', {"open"}},
        {"", u'+', {}},
        {"   ", u'+', {}},
        {"+", u'+', {"", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitDelimited(c.text, c.delimiter), c.expected) << c.text.toStdString();
}

namespace {
struct Pair {
    std::string_view shown;
    std::string_view stored;
};
constexpr std::array<Pair, 4> kPairs{{{"-", " - "}, {"Split pair", "1"}, {"two", "2"}, {"Again", "1"}}};
} // namespace

TEST(LastMatchMapTest, ComparesUpperCasedAndTheLastMatchWins)
{
    EXPECT_EQ(LastMatchMap(QString(" - "), kPairs, &Pair::stored, &Pair::shown), "-");
    EXPECT_EQ(LastMatchMap(QString("1"), kPairs, &Pair::stored, &Pair::shown), "Again");
    EXPECT_EQ(LastMatchMap(QString("SPLIT PAIR"), kPairs, &Pair::shown, &Pair::stored), "1");
    EXPECT_EQ(LastMatchMap(QString("7"), kPairs, &Pair::stored, &Pair::shown), "");
    EXPECT_EQ(LastMatchMap(QString(""), kPairs, &Pair::stored, &Pair::shown), "");
}

TEST(RepeatStringTest, Cases)
{
    EXPECT_EQ(RepeatString(3, "0"), "000");
    EXPECT_EQ(RepeatString(2, "ab"), "abab");
    EXPECT_EQ(RepeatString(0, "0"), "");
    EXPECT_EQ(RepeatString(-1, "0"), "");
}

TEST(SplitTyreSizeTest, Cases)
{
    struct Case { QString size; QString width, height, radius, suffix; } cases[] = {
        {"175/70/13 ", "175", "70", "13 ", ""},
        {"205/55/16 LT ", "205", "55", "16 ", "LT"},
        {"205/55/16 LT", "205", "55", "16 ", "L"},        // the last character is never taken
        {"205/55/16  ", "205", "55", "16 ", ""},
        {"", "", "", "", ""},
        {"205", "", "", "205", ""},                       // no "/": width and height empty
        {"205/55", "205", "", "205/55", ""},              // no second "/": radius runs from the start
        {"/ ", "", "", "/ ", ""},
    };
    for (const Case& c : cases) {
        const TyreSize t = SplitTyreSize(c.size);
        EXPECT_EQ(t.width, c.width) << c.size.toStdString();
        EXPECT_EQ(t.height, c.height) << c.size.toStdString();
        EXPECT_EQ(t.radius, c.radius) << c.size.toStdString();
        EXPECT_EQ(t.suffix, c.suffix) << c.size.toStdString();
    }
}

TEST(EditTextTest, NamedLineEditOnlyTrimmedBothWays)
{
    QWidget form;
    auto* panel = new QWidget(&form);
    auto* edit = new QLineEdit(panel);
    edit->setObjectName("edtModel");
    auto* combo = new QComboBox(&form);
    combo->setObjectName("cmbTown");
    combo->setEditable(true);
    combo->setEditText("Town");

    edit->setText(QString::fromUtf8(" \t Alpha  \x01"));
    EXPECT_EQ(GetEditText(&form, "EDTMODEL"), "Alpha");    // any depth, any letter case
    SetEditText(&form, "edtmodel", "  Beta\n");
    EXPECT_EQ(edit->text(), "Beta");

    EXPECT_EQ(GetEditText(&form, "cmbTown"), "");          // a combo box is no edit field
    SetEditText(&form, "cmbTown", "x");
    EXPECT_EQ(combo->currentText(), "Town");
    EXPECT_EQ(GetEditText(&form, "nobody"), "");
    SetEditText(&form, "nobody", "x");                     // nothing happens
}

TEST(IndexOfIdTest, LastMatchOverTheWholeListElseTheDefault)
{
    QStringList ids;
    for (int i = 0; i < 12000; ++i)
        ids << QString::number(i);
    ids[50] = "7";
    EXPECT_EQ(IndexOfId(ids, "7"), 50);                    // the last of two equal ids
    EXPECT_EQ(IndexOfId(ids, "11999"), 11999);             // far beyond any old block size
    EXPECT_EQ(IndexOfId(ids, "x"), -1);
    EXPECT_EQ(IndexOfId(ids, "x", 3), 3);
    EXPECT_EQ(IndexOfId({"", "a", ""}, ""), 2);             // an empty id matches an empty entry

    ComboIdTable table;
    table.block(4) << "10" << "20" << "10";
    EXPECT_EQ(table.indexOf(4, "10"), 2);
    EXPECT_EQ(table.indexOf(4, "30", 0), 0);
    EXPECT_EQ(table.indexOf(1, "10", -1), -1);             // a block never filled
    EXPECT_TRUE(std::as_const(table).block(9).isEmpty());
}

TEST(TextHelpers, SizeToTextDividesDownToItsUnit)
{
    struct Case {
        double bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 bytes"},       {1023, "1023 bytes"},        {2048, "2 KB"},
        {1500, "1,465 KB"},   {1048576, "1 Mb"},           {1.5 * 1073741824.0, "1,5 GB"},
        {2.0 * 1099511627776.0 * 1024, "2048 TB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SizeToText(c.bytes), QLatin1String(c.text)) << c.bytes;
}
