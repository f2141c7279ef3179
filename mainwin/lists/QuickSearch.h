#pragma once
// The quick search of the search bar above every list: one text searched
// over a fixed set of a section's columns. It gives a condition that the
// list query adds when the section loads; the typed text is a bound value,
// lowered first, with "%" and "_" still matching as LIKE wildcards.

#include "store/FilterRow.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kt {

// The columns the quick search of a section looks in, in order (none for
// the Sound and spare-parts-for-motorcycles lists).
QStringList QuickSearchColumns(int section);

// " and (( kt_lower (col1) like ?) or ... )" with "%<lowered text>%" once per
// column; empty for an empty text or a section without search columns.
SqlCondition BuildQuickSearchCondition(int section, const QString& typed);

// Reloads a section's list; false when the list query failed.
using LoadSectionFn = std::function<bool(int section)>;

// Stores the quick-search condition of the typed text and reloads the list.
// A condition the list cannot be loaded with is not kept. True when kept.
bool QuickSearch(SectionState& state, const QString& typed, const LoadSectionFn& loadSection);

} // namespace kt
