#pragma once
// The columns of every section's ad list, as constant data.
//
// One record per list column: how its cell text is made from the list
// query's row (a column name, or a display formula such as
// '!cpricein + "# #" + currency_type', see CellFormatter.h), which filter
// editor the filter row under the header offers, where the filter's choices
// come from, the entry that clears the filter, and how a header click sorts.
// The last column of every list holds local_value (the upload state): it has
// no caption, is 1 pixel wide and never shown. The counts per section are
// those of ListColumnCounts (SectionRegistry.h), checked at compile time.

#include "core/Section.h"

#include <QString>
#include <QStringList>

#include <span>
#include <string_view>

namespace kt {

// The editor that opens in a column's filter row.
enum class FilterKind : unsigned char {
    None,    // the column cannot be filtered
    Edit,    // free text
    Combo,   // the choices of the lookup source, AnyText first
};

struct RConvert {
    std::string_view ValueField;    // formula column: the stored column behind it ("pricein")
    std::string_view SortField;     // formula column: the column it sorts by; else Column is used
    std::string_view ReplaceRule;   // "field=value=shown text=replace", or empty
    std::string_view LookupColumn;  // display column of the lookup table, or the fixed list's index ("0")
    std::string_view LookupSource;  // dictionary table, or "NTCBArray" / "YesNoArray" / "LikeArray"
    std::string_view Column;        // a column of the list query, or a display formula
    FilterKind FilterEditor;
    std::string_view AnyText;       // the combo entry that clears the filter
};

struct ListColumn {
    std::string_view Caption;       // header text without its leading blanks; "" for the hidden column
    bool Indented;                  // the header shows five blanks before the caption
    RConvert Convert;
};

// The columns of a section's list, in grid order.
std::span<const ListColumn> ListColumns(int section);
const RConvert& ColumnConvert(int section, int column);

// The header text of one column, leading blanks included ("     Mark").
QString ColumnCaption(int section, int column);
// The header texts of a section: one per list column but the hidden last one.
QStringList ColumnCaptions(int section);

// The column a header click sorts by: SortField when set, else Column.
std::string_view SortColumn(const RConvert& convert);

// A display formula contains "+"; anything else names one query column.
constexpr bool IsFormula(std::string_view column) { return column.find('+') != std::string_view::npos; }

} // namespace kt
