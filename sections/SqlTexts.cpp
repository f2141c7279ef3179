#include "sections/SqlTexts.h"

#include "sections/SectionRegistry.h"

#include <stdexcept>

namespace kt {
namespace {

// Case-insensitive comparison, for the checks below (the texts spell table
// names in either case). Kept to a few steps per character, so that the
// checks stay within every compiler's limit of constant-evaluation steps.
constexpr char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether text holds part at position at.
constexpr bool EqualsNoCaseAt(std::string_view text, size_t at, std::string_view part)
{
    if (at > text.size() || part.size() > text.size() - at)
        return false;
    for (size_t j = 0; j < part.size(); ++j)
        if (Lower(text[at + j]) != Lower(part[j]))
            return false;
    return true;
}

constexpr bool ReadsTable(std::string_view text, std::string_view table)
{
    // "FROM <table> bs": the table under the alias every reader relies on.
    constexpr std::string_view from = "from ";
    for (size_t i = 0; i + from.size() <= text.size(); ++i) {
        if (Lower(text[i]) != 'f' || !EqualsNoCaseAt(text, i, from))
            continue;
        size_t j = i + from.size();
        while (j < text.size() && text[j] == ' ')
            ++j;
        if (!EqualsNoCaseAt(text, j, table))
            continue;
        j += table.size();
        if (j < text.size() && text[j] != ' ')
            continue;
        while (j < text.size() && text[j] == ' ')
            ++j;
        if (EqualsNoCaseAt(text, j, "bs") && (j + 2 == text.size() || text[j + 2] == ' '))
            return true;
    }
    return false;
}

constexpr bool TextsReadTheirTables()
{
    for (int s = 0; s < kSectionCount; ++s) {
        const std::string_view table = BaseTables[s];
        for (int i : {kListQuery, kEditQuery, kFullView})
            if (!ReadsTable(SqlLists[s][i], table))
                return false;
        // The history query reads <table>_res, also for the sections that keep
        // no history (their history table exists but is never written).
        const std::string_view history = SqlLists[s][kHistoryQuery];
        bool found = false;
        for (size_t k = 0; k < history.size() && !found; ++k)
            found = Lower(history[k]) == Lower(table[0]) && EqualsNoCaseAt(history, k, table)
                 && EqualsNoCaseAt(history, k + table.size(), "_res");
        if (!found)
            return false;
    }
    return true;
}

constexpr bool FragmentsPair()
{
    // Fragment 0 is fragment 1 followed by "and " (or both are empty).
    for (const SectionWhereFragments& w : WhereLists) {
        if (w[kWhereHead].empty() != w[kWhereAlone].empty())
            return false;
        if (!w[kWhereHead].empty() && (w[kWhereHead].substr(0, w[kWhereAlone].size()) != w[kWhereAlone]
                                       || w[kWhereHead].substr(w[kWhereAlone].size()) != "and "))
            return false;
    }
    return true;
}

static_assert(SqlLists.size() == 14 && WhereLists.size() == 14);
static_assert(TextsReadTheirTables(), "every text reads its section's table under the alias bs");
static_assert(FragmentsPair());
static_assert(WhereLists[Tyre][kWhereHead] == " (id_s_typetyre = \"1\") and ");
static_assert(WhereLists[Wheel][kWhereHead] == " (id_s_typetyre = \"2\") and ");
static_assert(WhereLists[TyreWheel][kWhereHead] == " (id_s_typetyre = \"3\") and ");

} // namespace

QString SqlText(int section, int index)
{
    if (!IsSection(section) || index < 0 || index >= kSqlTextsPerSection)
        throw std::out_of_range("SQL text index out of range");
    return ToQString(SqlLists[section][index]);
}

QString WhereFragment(int section, int index)
{
    if (!IsSection(section) || index < 0 || index >= kWhereFragmentsPerSection)
        throw std::out_of_range("WHERE fragment index out of range");
    return ToQString(WhereLists[section][index]);
}

} // namespace kt
