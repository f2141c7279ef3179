// The entry rule, as tables: what each kind of field takes of a typed
// character and of an inserted text.

#include "core/text/EntryRule.h"

#include <gtest/gtest.h>

namespace kt {
namespace {

TEST(FilterTypedChar, EachFieldKindTakesItsCharacters)
{
    struct Case {
        KeyFilter filter;
        char ch;
        const char* text;
        int max;
        const char* expected;
    };
    const Case cases[] = {
        {KeyFilter::FreeText, '|', "", 0, ""},
        {KeyFilter::FreeText, 'a', "", 0, "a"},
        {KeyFilter::WholeNumber, '5', "1", 0, "5"},
        {KeyFilter::WholeNumber, ',', "1", 0, ""},
        {KeyFilter::WholeNumber, '.', "1", 0, ""},
        {KeyFilter::Decimal, '.', "1", 0, ","},
        {KeyFilter::Decimal, ',', "1,5", 0, ","},
        {KeyFilter::Decimal, 'e', "1", 0, ""},
        {KeyFilter::DecimalNoConvert, '.', "1", 0, ""},
        {KeyFilter::DecimalNoConvert, ',', "1", 0, ","},
        {KeyFilter::DecimalOneComma, '.', "1,5", 0, ""},
        {KeyFilter::DecimalOneComma, '.', "15", 0, ","},
        {KeyFilter::WholeNumber, '1', "123456789", 9, ""},
        {KeyFilter::None, '|', "", 0, "|"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterTypedChar(c.filter, QLatin1Char(c.ch), QString::fromLatin1(c.text), 0, c.max),
                  QString::fromLatin1(c.expected))
            << static_cast<int>(c.filter) << " " << c.ch << " " << c.text;
    // A selection the key replaces makes room under the limit.
    EXPECT_EQ(FilterTypedChar(KeyFilter::WholeNumber, '1', QStringLiteral("123456789"), 1, 9), QStringLiteral("1"));
}

// Pasted text: each character as if typed, up to what the field has room
// for; a number field takes a number whole (its blanks left out) or
// refuses it, never a part that would be another number.
TEST(FilterInsertedText, PastedTextIsTakenAsFarAsTheFieldAllows)
{
    struct Case {
        KeyFilter filter;
        QString text;
        QString kept;
        int max;
        bool multiLine;
        QString expected;
        bool refused = false;
    };
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");   // two UTF-16 units
    const Case cases[] = {
        {KeyFilter::WholeNumber, "12abc3", "", 0, false, "", true},
        {KeyFilter::WholeNumber, "1e5", "", 0, false, "", true},
        {KeyFilter::WholeNumber, "1 234\t", "", 0, false, "1234"},
        // One copied cell: a line break or tab at its ends goes; between
        // digits it parts two values, which are no one number.
        {KeyFilter::WholeNumber, "12\r\n", "", 0, false, "12"},
        {KeyFilter::WholeNumber, "\t12\n", "", 0, false, "12"},
        {KeyFilter::WholeNumber, "2\u00A0000", "", 0, false, "2000"},
        {KeyFilter::WholeNumber, "12\n34", "", 0, false, "", true},
        {KeyFilter::WholeNumber, "12\r\n34\r\n", "", 0, false, "", true},
        {KeyFilter::WholeNumber, "1\t5", "", 0, false, "", true},
        {KeyFilter::WholeNumber, "1 \t 5", "", 0, false, "", true},
        {KeyFilter::WholeNumber, "1\u20285", "", 0, false, "", true},
        {KeyFilter::Decimal, "1 500.5\r\n", "", 0, false, "1500,5"},
        {KeyFilter::Decimal, "1.5\t2", "", 0, false, "", true},
        {KeyFilter::DecimalOneComma, "1,5\n", "", 0, false, "1,5"},
        {KeyFilter::DecimalNoConvert, "3\v4", "", 0, false, "", true},
        {KeyFilter::WholeNumber, "1234", "56", 5, false, "", true},     // no room for all of it
        {KeyFilter::Decimal, "1.5.0", "", 0, false, "1,5,0"},
        {KeyFilter::Decimal, "1.5e3", "", 0, false, "", true},
        {KeyFilter::DecimalOneComma, "1.5.0", "", 0, false, "", true},
        {KeyFilter::DecimalOneComma, "5,0", "1,", 0, false, "", true},
        {KeyFilter::DecimalOneComma, "50", "1,", 0, false, "50"},
        {KeyFilter::DecimalNoConvert, "1.5", "", 0, false, "", true},
        {KeyFilter::DecimalNoConvert, "1,5", "", 0, false, "1,5"},
        {KeyFilter::WholeNumber, emoji, "", 0, false, "", true},
        {KeyFilter::FreeText, "ab|cd", "xyz", 5, false, "ab"},
        {KeyFilter::FreeText, "a\r\nb\tc\nd\re", "", 0, false, "a b c d e"},   // one line: one blank each
        {KeyFilter::FreeText, QStringLiteral("Пробег\t100 км"), "", 0, false, QStringLiteral("Пробег 100 км")},
        {KeyFilter::FreeText, "a\tbc", "xy", 4, false, "a "},              // a blank takes room too
        {KeyFilter::FreeText, "a\x1b\x7f" "b", "", 0, false, "ab"},
        {KeyFilter::FreeText, "a\r\nb", "", 0, true, "a\nb"},
        {KeyFilter::FreeText, "a" + emoji + "b", "", 2, false, "ab"},    // no half character
        {KeyFilter::FreeText, emoji, "", 2, false, emoji},
    };
    for (const Case& c : cases) {
        bool refused = !c.refused;
        EXPECT_EQ(FilterInsertedText(c.filter, c.text, c.kept, c.max, c.multiLine, &refused), c.expected)
            << static_cast<int>(c.filter) << " " << c.text.toStdString() << " " << c.kept.toStdString();
        EXPECT_EQ(refused, c.refused) << static_cast<int>(c.filter) << " " << c.text.toStdString();
    }
}

// A search or a filter leaves out what ends a copied line or cell (a line
// break, a tab, another control character), and takes the rest as one line.
TEST(TakeInsertedText, ASearchLeavesOutACopiedLinesEnds)
{
    const struct {
        EntryRule rule;
        QString text;
        QString expected;
    } cases[] = {
        {kSearchEntry, "\tBeta Tourer\r\n", "Beta Tourer"},
        {kSearchEntry, "Beta\tTourer", "Beta Tourer"},
        {kSearchEntry, " Beta \x1b", " Beta "},                       // blanks are the user's
        {kSearchEntry, "\r\n", ""},
        {{KeyFilter::None, 5}, "\tabcdefg\n", " abcd"},               // no trimming: one blank, the room
        {{KeyFilter::FreeText, 0}, "a|b\r\n", "ab "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TakeInsertedText(c.rule, c.text, QString()), c.expected) << c.text.toStdString();
}

} // namespace
} // namespace kt
