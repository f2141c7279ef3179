#pragma once
// The list grids' column widths, kept in the settings file's [Grid] section.
//
// Keys "1", "2", ... count the visible columns of all fourteen grids in
// section order (185 in all). Each value is a 10-hex-digit code: grid index
// (2 digits), column (2 digits), width (6 digits). The code names its own
// grid and column; the key number is only a counter. The hidden last column
// of every grid (local_value) is never stored and is always 1 pixel wide.

#include "core/settings/Settings.h"
#include "sections/SectionRegistry.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace kt {

inline constexpr int kDefaultColumnWidth = 50;   // a column no key sizes
inline constexpr int kCaptionPadding = 32;       // a column without key: its caption + 32
inline constexpr int kHiddenColumnWidth = 1;     // the last column of every grid

// One [Grid] value.
struct GridCode {
    int grid = 0;
    int column = 0;
    int width = 0;

    // "GGCCWWWWWW" in upper-case hexadecimal; nullopt when a part does not
    // fit its digits.
    std::optional<QString> pack() const;
    // nullopt unless the text is exactly 10 hexadecimal digits.
    static std::optional<GridCode> unpack(const QString& text);
};

// widths[section][column], one entry per list column.
using ColumnWidths = std::array<std::vector<int>, kSectionCount>;

// The pixel width of the caption of a visible column in its grid's font.
using CaptionWidthFn = std::function<int(int section, int column)>;

// The widths as the program starts: every column 50; then, key by key, a
// missing key gives its counted column the caption's width + 32, and a
// present key gives the grid and column its code names the code's width; a
// value that is not a code, or names a grid or column that does not exist,
// is skipped. Finally the last column of every grid becomes 1.
ColumnWidths ReadColumnWidths(const Settings& settings, const CaptionWidthFn& captionWidth);

// Writes the keys "1", "2", ... in the same order, each naming its own grid
// and column. A key that already holds the value is left alone (every write
// rewrites the settings file). Throws IniWriteError when the file cannot be
// written.
void WriteColumnWidths(Settings& settings, const ColumnWidths& widths);

} // namespace kt
