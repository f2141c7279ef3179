// The editors' small rules, as tables: type-ahead, price hint, years.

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
