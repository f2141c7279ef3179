// The editors' small rules, as tables: type-ahead, key filters, price hint.

#include "editors/frame/EditorKit.h"

#include <QLocale>
#include <QStringList>

#include <gtest/gtest.h>

namespace kt {
namespace {

TEST(FireCharIndex, WalksTheItemsOfTheLetterAndWraps)
{
    const QStringList items{"Alpha", "beta", "Bravo", "charlie", "Восток"};
    struct Case {
        int current;
        QChar key;
        int expected;
    };
    const Case cases[] = {
        {-1, 'b', 1},   // from no selection: the first match
        {1, 'b', 2},    // the next one
        {2, 'B', 1},    // wraps to the top; case ignored
        {0, 'x', -1},   // no match: the selection stays
        {3, 'c', 3},    // the only match is the selected item itself
        {4, QChar(0x0432), 4},   // the last item keeps itself; Cyrillic letters too
        {4, 'a', 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FireCharIndex(items, c.current, c.key), c.expected) << c.current << " " << int(c.key.unicode());
    EXPECT_EQ(FireCharIndex({}, -1, 'a'), -1);
}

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

TEST(PriceHintText, TwoDecimalsWithGroupingAndTheCurrency)
{
    const QString hint = PriceHintText(QStringLiteral("1500,5"), QStringLiteral("USD"));
    EXPECT_TRUE(hint.endsWith(QStringLiteral("500,50 USD"))) << hint.toStdString();
    EXPECT_TRUE(hint.startsWith(QLatin1Char('1')));
    EXPECT_EQ(PriceHintText(QStringLiteral("abc"), QStringLiteral("RUB")), QStringLiteral("0,00 RUB"));
    EXPECT_EQ(PriceHintText(QStringLiteral("12,346"), QString()), QStringLiteral("12,35 "));
    EXPECT_EQ(PriceHintText(QStringLiteral("12.5"), QString()), QStringLiteral("0,00 "));   // "," is the separator
}

// Every price the field takes shows exactly, however long: the hint works
// on the typed digits, never through a binary number.
TEST(PriceHintText, ShowsEveryDigitOfALongPriceAndRoundsOnTheText)
{
    QString group = QLocale::system().groupSeparator();
    if (group.isEmpty() || group == QLatin1String(",") || group == QLatin1String("."))
        group = QStringLiteral(" ");
    const struct {
        const char* price;
        const char* shown;   // "_" stands for the grouping blank
    } cases[] = {
        {"999999999999999", "999_999_999_999_999,00 RUB"},
        {"99999999999999999999", "99_999_999_999_999_999_999,00 RUB"},
        {"12345678901234567890,995", "12_345_678_901_234_567_891,00 RUB"},
        {"0,005", "0,01 RUB"},
        {"0,004", "0,00 RUB"},
        {",5", "0,50 RUB"},
        {"007", "7,00 RUB"},
        {"1,5e3", "1_500,00 RUB"},
        {"", "0,00 RUB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PriceHintText(QString::fromLatin1(c.price), QStringLiteral("RUB")),
                  QString::fromLatin1(c.shown).replace(QLatin1Char('_'), group))
            << c.price;
}

TEST(YearItems, FromThisYearDownTo1970)
{
    const QStringList years = YearItems(2024);
    EXPECT_EQ(years.size(), 2024 - 1970 + 1);
    EXPECT_EQ(years.front(), QStringLiteral("2024"));
    EXPECT_EQ(years.back(), QStringLiteral("1970"));
}

} // namespace
} // namespace kt
