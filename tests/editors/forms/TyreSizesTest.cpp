// The tyre size text: parsed tolerantly (blanks, decimal commas, missing
// parts, rows written with trailing blanks), composed back, and its parts
// looked up in their lists with the decimal separator swapped.

#include "editors/forms/TyreSizes.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace kt {
namespace {

// A stored size text and the four parts ParseTyreSize must give for it.
struct ParseCase {
    const char* stored;
    const char* width;
    const char* height;
    const char* radius;
    const char* suffix;
};

TEST(TyreSizes, StoredSizesAreTakenApart)
{
    // Commas are kept as written. A blank or missing part comes back empty, and anything after the
    // second slash stays in the radius ("16/2").
    const ParseCase cases[] = {
        {"205/55/16", "205", "55", "16", ""},
        {"205/55/16  ", "205", "55", "16", ""},          // written with the two trailing blanks
        {"205/70/15 LT ", "205", "70", "15", "LT"},
        {"205/70/15 LT", "205", "70", "15", "LT"},       // trimmed by the store
        {" 10,5 / 8 / 16 ", "10,5", "8", "16", ""},
        {"7,5/ /17.5  c ", "7,5", "", "17.5", "c"},
        {"", "", "", "", ""},
        {"205", "205", "", "", ""},
        {"205/55", "205", "55", "", ""},
        {"/55/16", "", "55", "16", ""},
        {"205//16", "205", "", "16", ""},
        {"205/55/", "205", "55", "", ""},
        {"205/55/16/2", "205", "55", "16/2", ""},
    };
    for (const ParseCase& c : cases) {
        const TyreSizeParts p = ParseTyreSize(QString::fromLatin1(c.stored));
        EXPECT_EQ(p.width, QLatin1String(c.width)) << c.stored;
        EXPECT_EQ(p.height, QLatin1String(c.height)) << c.stored;
        EXPECT_EQ(p.radius, QLatin1String(c.radius)) << c.stored;
        EXPECT_EQ(p.suffix, QLatin1String(c.suffix)) << c.stored;
    }
}

TEST(TyreSizes, PartsAreComposedAndReadBack)
{
    // Composing trims each part and adds the suffix after one space only when it is not blank.
    // Reading back is checked for width, radius and suffix.
    const std::pair<TyreSizeParts, const char*> cases[] = {
        {{"205", "55", "16", ""}, "205/55/16"},
        {{"205", "70", "15", "LT"}, "205/70/15 LT"},
        {{" 205 ", " 55", "16 ", "  "}, "205/55/16"},
        {{"10,5", "8", "17.5", ""}, "10,5/8/17.5"},
    };
    for (const auto& [parts, text] : cases) {
        EXPECT_EQ(ComposeTyreSize(parts), QLatin1String(text));
        const TyreSizeParts back = ParseTyreSize(ComposeTyreSize(parts));
        EXPECT_EQ(back.width, parts.width.trimmed()) << text;
        EXPECT_EQ(back.radius, parts.radius.trimmed()) << text;
        EXPECT_EQ(back.suffix, parts.suffix.trimmed()) << text;
    }
}

TEST(TyreSizes, RadiusLookUpKeepsOnlyTheLtSuffix)
{
    // An LT suffix stays with the radius in either case. Any other suffix, such as C, is dropped.
    EXPECT_EQ(RadiusLookupText({"205", "70", "15", "LT"}), QStringLiteral("15 LT"));
    EXPECT_EQ(RadiusLookupText({"205", "70", "15", "lt"}), QStringLiteral("15 lt"));
    EXPECT_EQ(RadiusLookupText({"205", "70", "15", "C"}), QStringLiteral("15"));
    EXPECT_EQ(RadiusLookupText({"205", "70", "15", ""}), QStringLiteral("15"));
}

TEST(TyreSizes, PartsAreFoundWithEitherDecimalSeparator)
{
    // The items mix decimal points and commas, so both directions of the swap are tested.
    QComboBox list;
    list.setEditable(true);
    list.addItems({"10.5", "8", "7,5", "15 LT"});
    const std::pair<const char*, int> cases[] = {
        {"10,5", 0}, {"10.5", 0}, {"7.5", 2}, {"7,5", 2}, {"8", 1}, {"15 lt", 3},
        {"9,5", -1}, {"", -1}, {"10", -1},
    };
    for (const auto& [text, index] : cases) {
        // The list is reset to "8" before each case, so a miss must clear the choice rather than
        // keep it.
        list.setCurrentIndex(1);
        EXPECT_EQ(SelectSizeItem(QString::fromLatin1(text), &list), index >= 0) << text;
        EXPECT_EQ(list.currentIndex(), index) << text;
        if (index < 0) {
            EXPECT_EQ(list.currentText(), QString()) << text;   // never the previous choice
        }
    }
    // The swap alone changes nothing for a text without a separator.
    list.setCurrentIndex(1);
    // Unlike SelectSizeItem, a miss here returns false and leaves the current choice as it was.
    EXPECT_FALSE(SelectBySwappedDecimal(QStringLiteral("10"), &list));
    EXPECT_EQ(list.currentIndex(), 1);
}

} // namespace
} // namespace kt
