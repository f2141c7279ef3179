/*
 * Reads and writes the list grids' column widths as ten-digit hexadecimal codes, each in one pass
 * over the settings section. GridCode::pack and unpack convert between a (grid, column, width)
 * triple and its text. ReadColumnWidths starts from defaults and applies each counted key in turn.
 * WriteColumnWidths builds the same keys in the same order and writes only those whose text
 * changed.
 */
#include "sections/GridWidths.h"

namespace kt {
namespace {

constexpr int kCodeLength = 10;

bool IsHexDigit(QChar c)
{
    // Only ASCII hexadecimal digits pass, so the toInt calls in unpack cannot fail.
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

QString Hex(int value, int digits)
{
    // Zero-padded to the given width and upper-cased: Hex(120, 6) gives "000078".
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

std::optional<QString> GridCode::pack() const
{
    // Each part must fit its digits: grid 3, column 5, width 120 pack to "0305000078".
    if (grid < 0 || grid > 0xFF || column < 0 || column > 0xFF || width < 0 || width > 0xFFFFFF)
        return std::nullopt;
    return Hex(grid, 2) + Hex(column, 2) + Hex(width, 6);
}

std::optional<GridCode> GridCode::unpack(const QString& text)
{
    if (text.size() != kCodeLength)
        return std::nullopt;
    for (QChar c : text)
        if (!IsHexDigit(c))
            return std::nullopt;
    GridCode code;
    // The length and digit checks above guarantee that each slice parses.
    code.grid = text.mid(0, 2).toInt(nullptr, 16);
    code.column = text.mid(2, 2).toInt(nullptr, 16);
    code.width = text.mid(4, 6).toInt(nullptr, 16);
    return code;
}

ColumnWidths ReadColumnWidths(const Settings& settings, const CaptionWidthFn& captionWidth)
{
    ColumnWidths widths;
    for (int s = 0; s < kSectionCount; ++s)
        widths[s].assign(static_cast<size_t>(ListColumnCounts[s]), kDefaultColumnWidth);

    // The whole section in one read of the settings file.
    const QHash<QString, QString> stored = settings.ReadSectionPlain(QString::fromLatin1(sk::GridSection));
    int counter = 0;
    for (int s = 0; s < kSectionCount; ++s) {
        for (int c = 0; c < CaptionCount(s); ++c) {
            const QString key = QString::number(++counter);
            // A missing key reads as its own name, as with the "-1" default.
            const QString value = stored.value(key, key);
            if (value == key) {
                // A caption 68 pixels wide gives 100; without a caption function the width is 32.
                widths[s][static_cast<size_t>(c)] = (captionWidth ? captionWidth(s, c) : 0) + kCaptionPadding;
                continue;
            }
            const std::optional<GridCode> code = GridCode::unpack(value);
            if (!code || !IsSection(code->grid) || code->column >= ListColumnCounts[code->grid])
                continue;   // never written by the program: skipped
            // The code, not the counter, places the width, so one key can size any grid's column,
            // and when two keys name the same column the later one wins.
            widths[code->grid][static_cast<size_t>(code->column)] = code->width;
        }
    }
    for (int s = 0; s < kSectionCount; ++s)
        widths[s].back() = kHiddenColumnWidth;
    return widths;
}

void WriteColumnWidths(Settings& settings, const ColumnWidths& widths)
{
    const QString section = QString::fromLatin1(sk::GridSection);
    const QHash<QString, QString> stored = settings.ReadSectionPlain(section);
    QList<QPair<QString, QString>> changed;
    int counter = 0;
    for (int s = 0; s < kSectionCount; ++s) {
        for (int c = 0; c < CaptionCount(s); ++c) {
            const QString key = QString::number(++counter);
            // A column past the end of the vector is written with the default 50.
            const int width = static_cast<size_t>(c) < widths[s].size() ? widths[s][static_cast<size_t>(c)] : kDefaultColumnWidth;
            // Negative widths are stored as 0; a width above 0xFFFFFF fails to pack and its key is
            // skipped.
            const std::optional<QString> value = GridCode{s, c, width < 0 ? 0 : width}.pack();
            if (!value)
                continue;
            // An absent key reads as "", which always differs, so it is written.
            if (stored.value(key) != *value)
                changed.append({key, *value});
        }
    }
    // One rewrite of the settings file for all the widths.
    settings.WriteIniValues(section, changed);
}

} // namespace kt
