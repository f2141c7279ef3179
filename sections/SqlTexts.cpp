#include "sections/SqlTexts.h"

#include "sections/SectionRegistry.h"

#include <stdexcept>

namespace kt {
namespace {

// Case-insensitive search, for the checks below (the texts spell table names
// in either case).
constexpr char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool ContainsNoCase(std::string_view text, std::string_view part)
{
    if (part.size() > text.size())
        return false;
    for (size_t i = 0; i + part.size() <= text.size(); ++i) {
        size_t j = 0;
        while (j < part.size() && Lower(text[i + j]) == Lower(part[j]))
            ++j;
        if (j == part.size())
            return true;
    }
    return false;
}

constexpr bool ReadsTable(std::string_view text, std::string_view table)
{
    // "FROM <table> bs": the table under the alias every reader relies on.
    for (size_t i = 0; i + 5 <= text.size(); ++i) {
        if (!ContainsNoCase(text.substr(i, 5), "from "))
            continue;
        size_t j = i + 5;
        while (j < text.size() && text[j] == ' ')
            ++j;
        if (!ContainsNoCase(text.substr(j, table.size()), table))
            continue;
        j += table.size();
        if (j < text.size() && text[j] != ' ')
            continue;
        while (j < text.size() && text[j] == ' ')
            ++j;
        if (j + 2 <= text.size() && ContainsNoCase(text.substr(j, 2), "bs") && (j + 2 == text.size() || text[j + 2] == ' '))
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
        bool history = false;
        for (size_t k = 0; k + table.size() + 4 <= SqlLists[s][kHistoryQuery].size() && !history; ++k)
            history = ContainsNoCase(SqlLists[s][kHistoryQuery].substr(k, table.size() + 4), table)
                   && ContainsNoCase(SqlLists[s][kHistoryQuery].substr(k + table.size(), 4), "_res");
        if (!history)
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
