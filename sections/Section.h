#pragma once
// The fourteen ad sections. Lists, grids, editors, definitions and the
// upload are addressed by this index.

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

} // namespace kt
