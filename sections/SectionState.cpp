#include "sections/SectionState.h"

#include <utility>

namespace kt {

SectionState::SectionState(int s)
    : section(s)
{
    reset();
}

void SectionState::reset()
{
    const int columns = IsSection(section) ? ListColumnCounts[section] : 0;
    rows.assign(1, QStringList());
    rows.front().reserve(columns);
    for (int c = 0; c < columns; ++c)
        rows.front().append(QString());
    sortList.clear();
    sortOrder = RSort{};
    quickFilter.clear();
    stateFilter = QString::fromLatin1(kAllStatesFilter);
    extFilter.clear();
    extSearchValues.clear();
    for (int c = 0; c < columns - 1; ++c)
        extSearchValues.append(QString());
    rowMark = RowMark{};
}

namespace {
template <size_t... I>
std::array<SectionState, kSectionCount> MakeStates(std::index_sequence<I...>)
{
    return {SectionState(static_cast<int>(I))...};
}
} // namespace

SectionStates::SectionStates()
    : m_states(MakeStates(std::make_index_sequence<kSectionCount>{}))
{
}

void SectionStates::reset()
{
    for (SectionState& s : m_states)
        s.reset();
}

ColumnWidths BuildSectionTables(SectionStates& states, const Settings& settings, const CaptionWidthFn& captionWidth)
{
    states.reset();
    return ReadColumnWidths(settings, captionWidth);
}

ColumnWidths BuildSectionTables(SectionStates& states, const CaptionWidthFn& captionWidth)
{
    return BuildSectionTables(states, Settings::Program(), captionWidth);
}

} // namespace kt
