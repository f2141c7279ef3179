#pragma once
// The conditions that narrow a list: the column filters (the in-grid
// editors and the extended search window share one criterion per column),
// and the text folding they and the quick search match with.
//
// Every condition is SQL text with "?" for its values and the values
// themselves, bound in order; nothing typed or read from a dictionary is
// ever spliced into the text. "%" and "_" in a typed text still match as
// LIKE wildcards.
//
// Searches compare what the grids show, not the stored text: a text of
// character references ("&#1043;&#1086;...", as the site writes names
// outside its code page) is compared decoded, and a text of an older file
// in windows-1251 as windows-1251, as the list painter shows them
// (core/text/StoredText.h is the one reading of both). Text searches compare
// kt_lower(column) with the lowered text: kt_lower decodes, then folds
// letters of every alphabet (SQLite's own lower() folds ASCII only, so a
// Cyrillic word would otherwise be found only in the case typed). Equality
// tests and the lists' sort use kt_shown(column), the decoded text.
// RegisterTextFunctions (core/db/TextFunctions.h) puts both on a connection.

#include "core/db/Database.h"
#include "core/db/TextFunctions.h"
#include "sections/SectionState.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string_view>

namespace kt {

// Adds a condition (text and values) after another.
void AppendCondition(SqlCondition& condition, const SqlCondition& more);

// "bs.id" and "bs.name" for the ad table's own id and name (the list
// queries join dictionaries that have both), any other column as written.
QString FilterColumnRef(std::string_view column);

// The condition of a section's column criteria (one per list column but the
// last; missing or empty entries filter nothing), joined by " and ":
//   edit column            kt_lower(column) like '%<lowered text>%'
//   dictionary combo       kt_shown(column) = <text>
//   NTCBArray combo        kt_fixed(column) = <stored value> (the value as a
//                          fixed value reads: windows-1251 and references
//                          decoded, blanks and control characters trimmed)
//   YesNoArray combo       yes text: column <> ''; no text: column = ''; other texts nothing
//   LikeArray combo        the list's own condition, when the criterion is exactly one of them
// nullopt when a YesNoArray column's list index is not a number (the
// column definitions never do that).
std::optional<SqlCondition> BuildFilterCondition(int section, const QStringList& criteria);

// Builds the condition of the section's criteria, stores it as the
// section's extended-search condition and reloads the list (loadSection:
// false when the list could not be loaded). A condition the list cannot be
// loaded with is not kept: the previous one is put back. False when the
// condition was not kept.
bool ApplyFilterRow(SectionState& state, const std::function<bool(int section)>& loadSection);

} // namespace kt
