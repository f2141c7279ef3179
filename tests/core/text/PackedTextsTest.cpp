// Texts kept in one block, searched by their beginning: what a search finds
// is what reading every text finds, in any order of the texts, and in a
// large sorted block it reads a few texts, not all.

#include "core/text/PackedTexts.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace kt {
namespace {

PackedTexts Packed(const QStringList& texts)
{
    PackedTexts block;
    for (const QString& t : texts)
        block.append(t);
    block.fit();
    return block;
}

// What reading every text finds: QString's own comparisons, and for a typed
// key the first letter's upper or lower case.
bool Expected(const QString& text, const QString& prefix, TextMatch how, bool whole)
{
    switch (how) {
    case TextMatch::Exact:
        return whole ? text == prefix : text.startsWith(prefix);
    case TextMatch::CaseFolded:
        return whole ? text.compare(prefix, Qt::CaseInsensitive) == 0 : text.startsWith(prefix, Qt::CaseInsensitive);
    case TextMatch::KeyLetter:
        return !text.isEmpty() && (!whole || text.size() == 1)
               && (text.at(0).toUpper() == prefix.at(0) || text.at(0).toLower() == prefix.at(0));
    }
    return false;
}

std::vector<int> Rows(const RowRanges& ranges)
{
    std::vector<int> rows;
    for (const auto& [begin, end] : ranges) {
        EXPECT_LT(begin, end);
        EXPECT_TRUE(rows.empty() || rows.back() < begin);   // ascending, disjoint
        for (int r = begin; r < end; ++r)
            rows.push_back(r);
    }
    return rows;
}

TEST(PackedTexts, FindsByBeginningWhatReadingEveryTextFinds)
{
    const QStringList mixed{"mirny 7", "Mirny 70357", "MIRNY 1", "Mirny", "Mirny 70357", "", "Nakhodka", "mIrny 9",
                            "Мирный", "мирный 2", QString(QChar(0x212A)) + "elvin", "kelvin", "ſun", "Sun", "sun",
                            "Straße", "STRASSE", QString::fromUtf16(u"\U00010400x"), QString::fromUtf16(u"\U00010428x")};
    QStringList sorted = mixed;
    std::sort(sorted.begin(), sorted.end());
    QStringList reversed = sorted;
    std::reverse(reversed.begin(), reversed.end());
    // Sorted but for one text, and a block long enough to be searched by stretches.
    QStringList almost;
    for (int i = 0; i < 40; ++i)
        almost << sorted;
    std::sort(almost.begin(), almost.end());
    almost.insert(37, QStringLiteral("Mirny 70357"));
    const std::vector<std::pair<const char*, QStringList>> blocks{
        {"sorted", sorted}, {"reversed", reversed}, {"as given", mixed}, {"one out of order", almost}, {"empty", {}}};
    const QStringList prefixes{"",      "m",     "M",   "mirny", "MIRNY 7", "Mirny 70357", "mirny 70357x", "Мир",
                               "МИРНЫЙ", "k",    "K",   "s",     "S",       "ſ",           "strasse",      "ß",
                               "x",     QString::fromUtf16(u"\U00010400"), QString::fromUtf16(u"\U00010428x")};
    for (const auto& [name, texts] : blocks) {
        const PackedTexts block = Packed(texts);
        for (const QString& prefix : prefixes)
            for (const TextMatch how : {TextMatch::Exact, TextMatch::CaseFolded, TextMatch::KeyLetter})
                for (const bool whole : {false, true}) {
                    if (how == TextMatch::KeyLetter && prefix.size() != 1)
                        continue;   // a key is one character
                    SCOPED_TRACE(testing::Message() << name << " \"" << prefix.toStdString() << "\" " << int(how)
                                                    << (whole ? " whole" : ""));
                    std::vector<int> expected;
                    for (int r = 0; r < texts.size(); ++r)
                        if (Expected(texts[r], prefix, how, whole))
                            expected.push_back(r);
                    EXPECT_EQ(Rows(block.startingWith(prefix, how, whole)), expected);
                }
    }
}

// The texts' code points: the order SQLite gives UTF-8 texts.
std::vector<uint> CodePoints(const QString& text)
{
    const QList<uint> points = text.toUcs4();
    return {points.begin(), points.end()};
}

// The order of the names is the order of their code points (letters beyond
// the basic plane after every other, as SQLite orders UTF-8 texts, where
// UTF-16's units put them before U+E000 to U+FFFF), a text before the texts
// it begins (one that goes on with U+0000 included), texts of one name in
// the order added; whatever the length of what texts share. Shown in that
// order, a block is searched as reading it.
TEST(PackedTexts, NamesAreOrderedByTheirCodePointsTextsOfOneNameAsAdded)
{
    QStringList texts{"Mirny 70357", "", "Mirny 7035", "Mirny 70357", "a", QString::fromUtf16(u"a\0", 2),
                      QString::fromUtf16(u"a\0b", 3), "ab", QString::fromUtf16(u"\uFF21"), QString::fromUtf16(u"\U0001F600"),
                      QString::fromUtf16(u"\uE000x"), "Байкальск 664", "Байкальск 32", "Байкальски", "Байкальск 6640",
                      "", "Petropavlovsk-Kamchatsky 12", "Petropavlovsk-Kamchatsky 1", "Petropavlovsk-Kamchatsky 1"};
    // Texts sharing 1 to 40 units, then differing.
    std::mt19937 random(11);
    for (int i = 0; i < 3000; ++i) {
        const int shared = static_cast<int>(random() % 41);
        texts << QString(shared, QChar(u'ё')) + QString::number(random() % 50);
    }
    std::vector<quint32> expected(static_cast<std::size_t>(texts.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<quint32>(i);
    std::stable_sort(expected.begin(), expected.end(), [&texts](quint32 a, quint32 b) {
        return CodePoints(texts[static_cast<qsizetype>(a)]) < CodePoints(texts[static_cast<qsizetype>(b)]);
    });
    PackedTexts block = Packed(texts);
    const quint64 before = PackedTexts::textsSorted();
    std::vector<quint32> order = block.nameOrder();
    EXPECT_EQ(PackedTexts::textsSorted() - before, static_cast<quint64>(texts.size()));
    ASSERT_EQ(order, expected);
    QStringList sorted;
    for (const quint32 i : order)
        sorted << texts[static_cast<qsizetype>(i)];
    block.showInNameOrder(std::move(order));
    for (int r = 0; r < block.size(); ++r)
        ASSERT_EQ(block.at(r), sorted[r]) << r;
    for (const QString prefix : {"", "Mirny 7035", "байкальск 6", "ёёёёёёёёё1", "ЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁ4"}) {
        SCOPED_TRACE(prefix.toStdString());
        std::vector<int> expectedRows;
        for (int r = 0; r < sorted.size(); ++r)
            if (Expected(sorted[r], prefix, TextMatch::CaseFolded, false))
                expectedRows.push_back(r);
        EXPECT_EQ(Rows(block.startingWith(prefix, TextMatch::CaseFolded)), expectedRows);
    }
}

TEST(PackedTexts, FirstFromTakesTheFirstRowAtOrAfter)
{
    const RowRanges ranges{{2, 4}, {7, 8}};
    EXPECT_EQ(PackedTexts::firstFrom(ranges, 0), 2);
    EXPECT_EQ(PackedTexts::firstFrom(ranges, 3), 3);
    EXPECT_EQ(PackedTexts::firstFrom(ranges, 4), 7);
    EXPECT_EQ(PackedTexts::firstFrom(ranges, 8), -1);
    EXPECT_EQ(PackedTexts::firstFrom({}, 0), -1);
}

// A million and more names of a few stems.
QStringList ManyNames()
{
    const char* const stems[] = {"Bor", "Ivanovka", "Lesnoy", "Mirny", "mirny", "Novoselovo", "Ust-Kamenogorsk"};
    QStringList names;
    const int perStem = 200000;
    for (const char* stem : stems)
        for (int i = 0; i < perStem; ++i)
            names << QStringLiteral("%1 %2").arg(QLatin1String(stem)).arg(i * 7919 % 1000003);
    return names;
}

// Each search of the names reads a number of them that grows with the
// logarithm of the list's size (and the letters searched for), and finds
// every row it should.
void ExpectFewTextsReadAndEveryRowFound(const QStringList& names)
{
    PackedTexts block = Packed(names);
    // Its reader makes the order of its names, if it needs one; no search sorts.
    block.keepNameOrder();
    const quint64 sorted = PackedTexts::textsSorted();
    // About two binary searches per letter and per way it is written
    // (upper and lower case here), one for the end of a whole text.
    const int log2n = static_cast<int>(std::ceil(std::log2(names.size())));
    const struct {
        const char* prefix;
        TextMatch how;
        bool whole;
    } cases[] = {
        {"M", TextMatch::KeyLetter, false},       {"n", TextMatch::KeyLetter, false},
        {"mirny", TextMatch::CaseFolded, false},  {"MIRNY 7919", TextMatch::CaseFolded, false},
        {"mirny 7919x", TextMatch::CaseFolded, false}, {"Mirny 7", TextMatch::Exact, false},
        {"lesnoy 0", TextMatch::CaseFolded, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        const QString prefix = QString::fromLatin1(c.prefix);
        const quint64 before = PackedTexts::textsRead();
        const RowRanges found = block.startingWith(prefix, c.how, c.whole);
        const quint64 read = PackedTexts::textsRead() - before;
        EXPECT_LE(read, static_cast<quint64>(6 * (prefix.size() + 1) * log2n)) << "of " << names.size();
        std::vector<int> expected;
        for (int r = 0; r < names.size(); ++r)
            if (Expected(names[r], prefix, c.how, c.whole))
                expected.push_back(r);
        EXPECT_EQ(Rows(found), expected);
    }
    EXPECT_EQ(PackedTexts::textsSorted(), sorted);
}

// A million and more names, sorted as a dictionary's list shows them.
TEST(PackedTexts, ASearchOfALargeSortedBlockReadsAFewTexts)
{
    QStringList names = ManyNames();
    std::sort(names.begin(), names.end());
    ExpectFewTextsReadAndEveryRowFound(names);
}

// The same names in an order of their own, as a table's file may give
// them (a list of the table's names under a filter), and sorted but for
// every thousandth: searched through the order of the texts, made once.
TEST(PackedTexts, ASearchOfALargeBlockInAnOrderOfItsOwnReadsAFewTexts)
{
    QStringList shuffled = ManyNames();
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    QStringList almost = ManyNames();
    std::sort(almost.begin(), almost.end());
    for (qsizetype i = 0; i + 1 < almost.size(); i += 1000)
        almost.swapItemsAt(i, i + 1);
    for (const QStringList* names : {&shuffled, &almost}) {
        SCOPED_TRACE(names == &shuffled ? "shuffled" : "sorted but for every thousandth");
        ExpectFewTextsReadAndEveryRowFound(*names);
    }
}

} // namespace
} // namespace kt
