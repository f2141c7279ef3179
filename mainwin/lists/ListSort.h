#pragma once
// Sorting a list by its header: the sort entries a section keeps, what a
// click (plain or with Shift) does to them, and the ORDER BY text they give.
//
// A sort entry is the packed code of (column, direction, clicks): 10
// upper-case hexadecimal digits, 2 + 2 + 6. Direction 0 is ascending, 1
// descending; clicks counts the clicks on the column since the entry was
// added. A plain click on an unsorted column sorts by it alone ascending,
// the next descending, the third removes the sort; Shift-clicks add columns
// after those already sorted and cycle each the same way. A plain click
// always leaves at most the clicked column, so any sort can be cleared.

#include <QString>
#include <QStringList>

#include <optional>

namespace kt {

struct ListSortEntry {
    int column = 0;
    int direction = 0;   // 0 ascending, 1 descending
    int clicks = 0;

    QString pack() const;
    // nullopt unless the text is a packed code.
    static std::optional<ListSortEntry> unpack(const QString& code);
    bool operator==(const ListSortEntry&) const = default;
};

// "AABBCCCCCC": A with at least 2 hexadecimal digits, B with 2, C with 6,
// upper case (longer when a value needs more digits).
QString PackHexCode(int a, int b, int c);

// The sort entries after a click on the header of column; shift: the click
// came with Shift held.
void ClickSortColumn(QStringList& sortList, int column, bool shift);

// The ORDER BY text of a section's sort entries: "bs.id Asc" when there are
// none, else one term per entry in order ("<field> Asc" or "<field> Desc";
// "bs.id" and "bs.name" for the ad table's id and name), joined by " ,",
// then ", bs.id Asc". A column that shows its field sorts by the shown text
// ("kt_shown(<field>)", character references decoded; numbers stay numbers);
// a display formula sorts by its sort field, the id by itself.
QString BuildOrderText(int section, const QStringList& sortList);

// The direction of the column's entry, nullopt when the column is unsorted
// (the header's sort mark).
std::optional<int> SortDirection(const QStringList& sortList, int column);

} // namespace kt
