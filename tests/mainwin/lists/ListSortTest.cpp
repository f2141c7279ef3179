// Header-click sorting: the sort entries, their clearing, and the ORDER BY
// text run in every list query.

#include "core/db/Database.h"
#include "mainwin/lists/ListSort.h"
#include "sections/ListColumns.h"
#include "sections/SqlTexts.h"
#include "store/FilterRow.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace kt::test {
namespace {

struct Click {
    int column;
    bool shift;
};

QString OrderAfter(int section, std::initializer_list<Click> clicks)
{
    QStringList list;
    for (const Click& c : clicks)
        ClickSortColumn(list, c.column, c.shift);
    return BuildOrderText(section, list);
}

TEST(ListSortTest, ClicksCycleAscendingDescendingNone)
{
    constexpr int kAuto = int(Section::Auto);
    // Auto: 1 "№" (id), 2 "Order code" (origcode), 8 "Year" (ayear).
    const struct {
        std::initializer_list<Click> clicks;
        const char* order;
    } cases[] = {
        {{}, "bs.id Asc"},
        {{{2, false}}, "kt_shown(origcode) Asc, bs.id Asc"},
        {{{2, false}, {2, false}}, "kt_shown(origcode) Desc, bs.id Asc"},
        {{{2, false}, {2, false}, {2, false}}, "bs.id Asc"},
        {{{1, false}}, "bs.id Asc, bs.id Asc"},
        {{{2, false}, {8, false}}, "kt_shown(ayear) Asc, bs.id Asc"},
        {{{2, false}, {8, true}}, "kt_shown(origcode) Asc ,kt_shown(ayear) Asc, bs.id Asc"},
        {{{2, false}, {8, true}, {8, false}}, "kt_shown(ayear) Desc, bs.id Asc"},
        {{{2, false}, {8, true}, {2, true}}, "kt_shown(origcode) Desc ,kt_shown(ayear) Asc, bs.id Asc"},
        {{{2, false}, {8, true}, {2, true}, {2, true}}, "kt_shown(ayear) Asc, bs.id Asc"},
        // A plain click that ends its column's sort leaves no other column sorted.
        {{{2, false}, {8, true}, {2, true}, {2, false}}, "bs.id Asc"},
        // Three columns: the removed one never comes back, the cycle goes on.
        {{{2, false}, {8, true}, {1, true}, {8, true}, {8, false}}, "bs.id Asc"},
        {{{2, false}, {8, true}, {1, true}, {8, false}, {8, false}}, "bs.id Asc"},
        {{{2, false}, {8, true}, {1, true}, {8, false}, {8, false}, {8, false}}, "kt_shown(ayear) Asc, bs.id Asc"},
    };
    for (const auto& c : cases) {
        QStringList trace;
        for (const Click& k : c.clicks)
            trace << QString::number(k.column) + (k.shift ? "S" : "");
        EXPECT_EQ(OrderAfter(kAuto, c.clicks), QString::fromLatin1(c.order)) << trace.join(' ').toStdString();
    }
}

TEST(ListSortTest, SortFieldsOfFormulasAndTheAdTablesName)
{
    // Tuning 7 "Name" is the ad table's name, sorted as shown.
    EXPECT_EQ(OrderAfter(int(Section::Tuning), {{7, false}, {7, false}}), "kt_shown(bs.name) Desc, bs.id Asc");
    // Sound 12 "Price" and 13 "Date" are formulas: they keep their sort fields.
    EXPECT_EQ(OrderAfter(int(Section::Sound), {{12, false}, {13, true}}), "pricein Asc ,datein Asc, bs.id Asc");
    for (int s = 0; s < kSectionCount; ++s) {
        for (std::size_t c = 0; c + 1 < ListColumns(s).size(); ++c) {
            if (IsFormula(ListColumns(s)[c].Convert.Column)) {
                EXPECT_FALSE(IsFormula(SortColumn(ListColumns(s)[c].Convert))) << s << " " << c;
            }
        }
    }
}

TEST(ListSortTest, EntriesArePackedCodes)
{
    EXPECT_EQ(PackHexCode(10, 1, 2), "0A01000002");
    EXPECT_EQ(PackHexCode(300, 0, 0), "12C00000000");   // a value that needs more digits widens the code
    QStringList list;
    ClickSortColumn(list, 12, false);
    ClickSortColumn(list, 12, false);
    EXPECT_EQ(list, QStringList{"0C01000001"});
    EXPECT_EQ(SortDirection(list, 12), 1);
    EXPECT_EQ(SortDirection(list, 3), std::nullopt);
    EXPECT_EQ(ListSortEntry::unpack("0C01"), std::nullopt);
    EXPECT_EQ(ListSortEntry::unpack("ZZ01000001"), std::nullopt);
}

TEST(ListSortTest, EveryColumnSortsInItsListQuery)
{
    TempProgramFolder folder{QStringLiteral(KT_DEMO_DB)};
    Database db;
    db.open(folder.dbPath());
    RegisterTextFunctions(db);
    for (int s = 0; s < kSectionCount; ++s) {
        QStringList list;
        for (int c = 0; c + 1 < int(ListColumns(s).size()); ++c)
            ClickSortColumn(list, c, true);
        Query q(db);
        EXPECT_NO_THROW(q.open(QString::fromUtf8(SqlLists[s][kListQuery].data()) + QStringLiteral(" WHERE ") +
                               QString::fromUtf8(WhereLists[s][kWhereHead].data()) + QStringLiteral(" 1=1 order by ") +
                               BuildOrderText(s, list)))
            << "section " << s << ": " << BuildOrderText(s, list).toStdString();
    }
}

} // namespace
} // namespace kt::test
