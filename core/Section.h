#pragma once
// The fourteen ad sections. Lists, grids, editors, definitions and the
// upload are addressed by this index.

#include <QString>

#include <string_view>

namespace kt {

enum Section : int {
    Auto = 0,
    Spec = 1,
    Moto = 2,
    Water = 3,
    Half = 4,
    Hlam = 5,
    Constr = 6,
    Tuning = 7,
    Tyre = 8,
    Wheel = 9,
    TyreWheel = 10,
    Sound = 11,
    PowerParts = 12,
    MotoParts = 13,
};

inline constexpr int kSectionCount = 14;
// Sections 0 to 11 keep a change history; 12 and 13 do not.
inline constexpr int kHistorySectionCount = 12;

inline constexpr bool HasHistory(int section) { return section >= 0 && section < kHistorySectionCount; }
inline constexpr bool IsSection(int section) { return section >= 0 && section < kSectionCount; }

// The section tables keep their texts as UTF-8 string views; this is how
// they become QStrings.
inline QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace kt
