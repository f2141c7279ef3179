#include "core/TextHelpers.h"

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
        {"&#131137;", "A"},                                   // 131137 = 2 * 65536 + 65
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
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeCharRefs(c.text), c.expected) << c.text.toStdString();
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
