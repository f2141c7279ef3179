#pragma once
// The working state of the fourteen lists: the rows shown, the sort, the
// filters and the row marks. One SectionState per section, all owned by the
// main window and touched only on the user-interface thread; everything
// else about a section is constant (SectionRegistry.h, SqlTexts.h), which is
// all the upload thread reads.

#include "sections/GridWidths.h"
#include "sections/SectionRegistry.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace kt {

// The view-mode condition that shows ads of every upload state (with its
// trailing blank).
inline constexpr const char* kAllStatesFilter =
    "and ((local_value = \"0\") or (local_value = \"1\") or (local_value = \"2\")) ";
// The ORDER BY text of a list nobody has sorted; every sort ends with it.
inline constexpr const char* kDefaultOrderText = "bs.id Asc";

// ORDER BY text and the header's mouse state (pressed column and row, mouse
// position and flags), which the list's mouse handling keeps.
struct RSort {
    QString OrderText = QString::fromLatin1(kDefaultOrderText);
    std::array<int, 9> MouseState{0, 0, 0, 0, 0, 0, 0, 0, -1};
};

struct RowMark {
    int current = 1;
    int previous = 1;
};

struct SectionState {
    explicit SectionState(int section = 0);
    // Back to the state after the build: one empty row, no sort, no
    // filters, all upload states shown, marks (1, 1).
    void reset();

    int section = 0;
    std::vector<QStringList> rows;   // SectionRows: the rows as shown, one cell per list column
    QStringList sortList;            // SortLists: the multi-column sort state
    RSort sortOrder;                 // SortOrders
    QString quickFilter;             // QuickFilters: the quick-search condition
    QString stateFilter;             // StateFilters: the view-mode condition
    QString extFilter;               // ExtFilters: the extended-search condition
    QStringList extSearchValues;     // ExtSearchValues: one criterion per visible column
    RowMark rowMark;                 // RowMarks
};

class SectionStates {
public:
    SectionStates();
    SectionState& operator[](int section) { return m_states.at(static_cast<size_t>(section)); }
    const SectionState& operator[](int section) const { return m_states.at(static_cast<size_t>(section)); }
    void reset();

private:
    std::array<SectionState, kSectionCount> m_states;
};

// Runs once at the main window's first show, before any list loads: puts the
// lists' working state in its starting form and reads the column widths the
// main window then applies to its grids. Every other section table is
// constant data and needs no building. Running it again resets the state.
ColumnWidths BuildSectionTables(SectionStates& states, const Settings& settings, const CaptionWidthFn& captionWidth);
ColumnWidths BuildSectionTables(SectionStates& states, const CaptionWidthFn& captionWidth);   // the program's settings file

} // namespace kt
