/*
 * Checks the history templates at compile time and converts a template's value map for the grid.
 * The static_asserts fail the build when a section's template count, captions, second-line
 * pairing, price and currency layout or set of required columns breaks the rules in
 * SectionIsWellFormed. ValueMapLines is the only code that runs at run time.
 */
#include "sections/HistoryTemplates.h"

namespace kt {

namespace {

constexpr int TotalTemplates()
{
    int n = 0;
    for (const auto& section : HistoryColumns)
        n += int(section.size());
    return n;
}

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

constexpr int CountMaster(std::span<const TKTTColumn> columns, std::string_view field)
{
    int n = 0;
    for (const TKTTColumn& c : columns)
        n += c.TemplateMasterField == field ? 1 : 0;
    return n;
}

constexpr bool SectionIsWellFormed(int section)
{
    const std::span<const TKTTColumn> columns = HistoryColumns[section];
    if (int(columns.size()) != kHistoryColumnCounts[section])
        return false;
    if (!HasHistory(section))
        return columns.empty();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const TKTTColumn& c = columns[i];
        if (c.TemplateMasterField.empty())
            return false;
        // Blank here means a space or tab only.
        if (!c.Caption.empty() && (IsBlank(c.Caption.front()) || IsBlank(c.Caption.back())))
            return false;
        // A second line in master rows goes with one in child rows.
        if (c.MasterField2.empty() != c.ChildField2.empty())
            return false;
        // The currency column directly follows the price column.
        const bool price = c.TemplateMasterField == "pricein" || c.TemplateMasterField == "price";
        if (price) {
            // The currency column after a price has no caption and no map; a price as the last
            // template fails.
            if (i + 1 >= columns.size() || !columns[i + 1].Caption.empty() || !columns[i + 1].ValueMap.empty())
                return false;
        }
    }
    // Columns that every section with a history has, once each.
    for (std::string_view field : {"main_ident", "datein", "local_param", "u_login", "u_name", "u_lname", "id_trv"})
        if (CountMaster(columns, field) != 1)
            return false;
    const bool hasPrice = CountMaster(columns, "pricein") + CountMaster(columns, "price") == 1;
    // Half, Hlam and Constr must have no price column, and every other section with a history
    // exactly one.
    return hasPrice == !(section == Half || section == Hlam || section == Constr);
}

constexpr bool AllSectionsWellFormed()
{
    for (int s = 0; s < kSectionCount; ++s)
        if (!SectionIsWellFormed(s))
            return false;
    return true;
}

// 23+18+18+20+17+17+17+21+21+22+28+21 = 243; adding a template changes this total and
// kHistoryColumnCounts.
static_assert(TotalTemplates() == 243);
static_assert(AllSectionsWellFormed());

} // namespace

QStringList ValueMapLines(const TKTTColumn& column)
{
    QStringList lines;
    lines.reserve(qsizetype(column.ValueMap.size()));
    for (const ValueMapEntry& e : column.ValueMap)
        lines << ToQString(e.Raw) + QLatin1Char('|') + ToQString(e.Shown);
    return lines;
}

} // namespace kt
