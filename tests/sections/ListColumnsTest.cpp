/*
 * Checks each section's list grid columns: how many there are, their captions, the filter editor
 * and lookup each uses, and where the price, sold and date columns sit. It also checks that every
 * field these columns read exists in the section's list query. The local FindColumn turns a column
 * text into an index, which the tests then pass to ColumnConvert and ColumnCaption. S converts
 * stored texts to QString for comparison.
 */
#include "sections/ListColumns.h"

#include "core/db/Database.h"
#include "sections/CellFormatter.h"
#include "sections/SectionRegistry.h"
#include "sections/SqlTexts.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kt;

namespace {

// Returns the index of the first list column whose Convert.Column equals the text exactly, or -1.
// A display formula matches only by its full formula text.
int FindColumn(int section, std::string_view column)
{
    const auto cols = ListColumns(section);
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (cols[i].Convert.Column == column)
            return static_cast<int>(i);
    return -1;
}

QString S(std::string_view v) { return ToQString(v); }

} // namespace

TEST(ListColumnsTest, CountsAndCaptions)
{
    // Expected column count per section. Each section's last column is the hidden local_value
    // column, which has no caption, so ColumnCaptions gives one text fewer.
    const int counts[kSectionCount] = {17, 14, 14, 17, 10, 10, 10, 14, 16, 16, 15, 15, 15, 16};
    int captions = 0;
    for (int s = 0; s < kSectionCount; ++s) {
        const int n = static_cast<int>(ListColumns(s).size());
        EXPECT_EQ(n, counts[s]) << s;
        const QStringList texts = ColumnCaptions(s);
        ASSERT_EQ(texts.size(), n - 1) << s;
        captions += static_cast<int>(texts.size());
        EXPECT_EQ(texts[0], "     Torvane №") << s;
        EXPECT_EQ(texts[1], "     №") << s;
        EXPECT_EQ(ColumnCaption(s, n - 1), "") << s;
        EXPECT_EQ(S(ColumnConvert(s, n - 1).Column), "local_value") << s;
        EXPECT_EQ(S(ColumnConvert(s, 1).Column), "id") << s;
        for (const QString& t : texts)
            EXPECT_FALSE(t.trimmed().isEmpty()) << s;
    }
    // The counts sum to 199; less one hidden column for each of the 14 sections, that leaves 185.
    EXPECT_EQ(captions, 185);   // one [Grid] width key per visible column

    // The two captions without leading blanks.
    EXPECT_EQ(ColumnCaption(Tyre, 6), "Season ability");
    EXPECT_EQ(ColumnCaption(TyreWheel, 7), "Season ability");
    EXPECT_EQ(ColumnCaption(Wheel, 8), "Hole (pcs)");
    // Water's caption keeps its leading blanks and its spelling as stored.
    EXPECT_EQ(ColumnCaption(Water, 10), "     Lenght units");
    // Half has 10 columns, so index 10 is past its end and must throw rather than give an empty
    // caption.
    EXPECT_THROW(ColumnCaption(Half, 10), std::out_of_range);
    // 14 is one past the last section.
    EXPECT_THROW(ListColumns(14), std::out_of_range);
}

TEST(ListColumnsTest, FiltersLookupsAndClearingEntries)
{
    for (int s = 0; s < kSectionCount; ++s) {
        const int last = static_cast<int>(ListColumns(s).size()) - 1;
        // Only the two parts lists differ in the filter of the local number and of the hidden last
        // column.
        const bool parts = s == PowerParts || s == MotoParts;
        // The local number and the hidden column: no filter in the parts lists, free text elsewhere.
        EXPECT_EQ(ColumnConvert(s, 1).FilterEditor, parts ? FilterKind::None : FilterKind::Edit) << s;
        EXPECT_EQ(ColumnConvert(s, last).FilterEditor, parts ? FilterKind::None : FilterKind::Edit) << s;

        // Every section is expected to have both a sold and a photo column; FindColumn would give
        // -1 otherwise.
        const RConvert& sold = ColumnConvert(s, FindColumn(s, "saled"));
        EXPECT_EQ(sold.FilterEditor, FilterKind::Combo);
        EXPECT_EQ(S(sold.LookupSource), "NTCBArray");
        EXPECT_EQ(S(sold.LookupColumn), "0");
        // Tuning's any text for the sold filter is the only one that differs from "any".
        EXPECT_EQ(S(sold.AnyText), s == Tuning ? QString::fromUtf8("любое") : QString("any")) << s;

        const RConvert& photo = ColumnConvert(s, FindColumn(s, "photo"));
        EXPECT_EQ(photo.FilterEditor, FilterKind::Combo);
        EXPECT_EQ(S(photo.LookupSource), "YesNoArray");
        EXPECT_EQ(S(photo.AnyText), "-");
    }

    // Auto's model is free text although it names s_marks.
    const RConvert& model = ColumnConvert(Auto, 4);
    EXPECT_EQ(S(model.Column), "name_marks");
    EXPECT_EQ(model.FilterEditor, FilterKind::Edit);
    EXPECT_EQ(S(model.LookupSource), "s_marks");

    // LookupColumn is held as text: the sold filter uses "0" and the tyre condition "1" of the
    // same NTCBArray source.
    const RConvert& condition = ColumnConvert(Tyre, 8);
    EXPECT_EQ(S(condition.Column), "use_");
    EXPECT_EQ(S(condition.LookupSource), "NTCBArray");
    EXPECT_EQ(S(condition.LookupColumn), "1");
    EXPECT_EQ(S(ColumnConvert(Wheel, 9).LookupColumn), "2");
    EXPECT_EQ(S(ColumnConvert(PowerParts, 6).LookupSource), "s_pos_RL");
    EXPECT_EQ(S(ColumnConvert(Water, 11).AnyText), "any");
    EXPECT_EQ(ColumnConvert(MotoParts, 8).FilterEditor, FilterKind::None);
}

TEST(ListColumnsTest, PricesAndOrder)
{
    // Sections 0 to 10 show the stored price without a filter; Half, Hlam and Constr have none.
    const int priceColumn[kSectionCount] = {10, 9, 9, 12, -1, -1, -1, 9, 11, 12, 10, 12, 12, 13};
    for (int s = 0; s <= TyreWheel; ++s) {
        // A missing name gives -1, so max picks whichever of price and pricein the section has;
        // for example, -1 and 10 give 10, and -1 for both stays -1.
        const int c = std::max(FindColumn(s, "price"), FindColumn(s, "pricein"));
        EXPECT_EQ(c, priceColumn[s]) << s;
        if (c >= 0) {
            EXPECT_EQ(ColumnConvert(s, c).FilterEditor, FilterKind::None) << s;
        }
    }
    // Tyre lists its photo before the sold column; Wheel its sold column before the price.
    EXPECT_LT(FindColumn(Tyre, "photo"), FindColumn(Tyre, "saled"));
    EXPECT_LT(FindColumn(Wheel, "saled"), FindColumn(Wheel, "pricein"));

    // In these three sections the price column is a display formula. It reads pricein as its value
    // field, sorts by pricein and carries a replace rule for a price of 0. The date column follows
    // it directly.
    for (int s : {Sound, PowerParts, MotoParts}) {
        const RConvert& price = ColumnConvert(s, priceColumn[s]);
        EXPECT_EQ(S(price.Column), "!cpricein + \"# #\" + currency_type");
        EXPECT_EQ(S(price.ValueField), "pricein");
        EXPECT_EQ(S(SortColumn(price)), "pricein");
        EXPECT_EQ(S(price.ReplaceRule), "pricein=0=\"#Haggle#\"=replace");
        EXPECT_EQ(price.FilterEditor, FilterKind::None);
        const RConvert& date = ColumnConvert(s, priceColumn[s] + 1);
        EXPECT_EQ(S(date.Column), "!ddatein+");
        EXPECT_EQ(S(SortColumn(date)), "datein");
        EXPECT_EQ(ColumnCaption(s, priceColumn[s] + 1), "     Date");
    }
    EXPECT_EQ(S(SortColumn(ColumnConvert(Auto, 3))), "name_firms");
}

// Every list column reads only columns that its section's list query gives
// on the starter database (at the target structure).
TEST(ListColumnsTest, EveryColumnNamesAColumnOfTheListQuery)
{
    test::TempProgramFolder folder;
    Database db;
    db.open(folder.dbPath());
    for (int s = 0; s < kSectionCount; ++s) {
        Query q(db);
        // LIMIT 0 lets the statement open and report its columns without reading any rows.
        ASSERT_NO_THROW(q.open(S(SqlLists[s][kListQuery]) + " LIMIT 0")) << SectionNames[s];
        std::vector<CellFormatter> cells = SectionCellFormatters(s);
        // Each cell formatter's bind against the query is expected to return an empty list.
        for (std::size_t c = 0; c < cells.size(); ++c)
            EXPECT_EQ(cells[c].bind(q), QStringList()) << SectionNames[s] << " column " << c;
        for (const ListColumn& col : ListColumns(s)) {
            // Empty sort and value fields are skipped; any field that is set must be a column of
            // the query.
            if (!col.Convert.SortField.empty()) {
                EXPECT_TRUE(q.hasField(S(col.Convert.SortField))) << SectionNames[s];
            }
            if (!col.Convert.ValueField.empty()) {
                EXPECT_TRUE(q.hasField(S(col.Convert.ValueField))) << SectionNames[s];
            }
        }
    }
}
