/*
 * Checks at compile time that the per-section tables agree with each other and with the fixed
 * column counts, so an inconsistent edit of kSections stops the build. It also builds the
 * addresses of ad pages. Both address functions go through Info, so an index that IsSection
 * rejects throws std::out_of_range instead of reading past kSections.
 */
#include "sections/SectionRegistry.h"

#include "sections/SiteAddress.h"

#include <QUrl>

#include <stdexcept>

namespace kt {
namespace {

// Holds only when Wheel and TyreWheel repeat Tyre's table, history table, photo folder, prefix and
// TYPE_DATA, so a change to one of the three must be made to all.
constexpr bool SharedTyreValues()
{
    for (int s : {Wheel, TyreWheel})
        if (BaseTables[s] != BaseTables[Tyre] || ResTables[s] != ResTables[Tyre] || PhotoDirs[s] != PhotoDirs[Tyre]
            || PhotoPrefixes[s] != PhotoPrefixes[Tyre] || TypeDataValues[s] != TypeDataValues[Tyre])
            return false;
    return true;
}

constexpr bool HistoryTablesFollowAdTables()
{
    for (int s = 0; s < kSectionCount; ++s) {
        const std::string_view res = ResTables[s];
        if (HasHistory(s) != !res.empty())
            return false;
        // Example: "autobase_res" passes for "autobase", since its head is the ad table and its
        // tail is exactly "_res".
        if (!res.empty() && (res.substr(0, BaseTables[s].size()) != BaseTables[s] || res.substr(BaseTables[s].size()) != "_res"))
            return false;
    }
    return true;
}

constexpr bool ViewPathsCarryLetters()
{
    // Sections 0 to 11: "...&val=<letter>", the number appended; 12 and 13:
    // "<letter>%s" in the path.
    for (int s = 0; s < kSectionCount; ++s) {
        const std::string_view path = kSections[s].viewPath;
        const char letter = SectionLetters[s];
        if (s < kHistorySectionCount) {
            // 23 is the length of "/?code=viewnotice&mode="; the five characters before the final
            // letter must be "&val=", as in "...&val=A".
            if (path.substr(0, 23) != "/?code=viewnotice&mode=" || path.back() != letter
                || path.substr(path.size() - 6, 5) != "&val=" || path.find('%') != std::string_view::npos)
                return false;
        } else {
            const size_t at = path.find("%s");
            if (at == std::string_view::npos || at == 0 || path[at - 1] != letter)
                return false;
        }
    }
    return true;
}

static_assert(kSections.size() == 14);
static_assert(ListColumnCounts == std::array<int, kSectionCount>{17, 14, 14, 17, 10, 10, 10, 14, 16, 16, 15, 15, 15, 16});
static_assert(kTotalListColumns == 199 && kTotalCaptions == 185);
static_assert(SharedTyreValues());
static_assert(HistoryTablesFollowAdTables());
static_assert(ViewPathsCarryLetters());
static_assert(SiteModes[Constr] == "auto2constr" && kSections[Constr].viewPath == "/?code=viewnotice&mode=auto2constructor&val=C");
static_assert(SectionLetters == std::array<char, kSectionCount>{'A', 'P', 'M', 'W', 'H', 'R', 'C', 'U', 'T', 'T', 'T', 'S', 'J', 'F'});
// The first five caches carry values over, so a cache value is a column
// number of some earlier section at most; never beyond the widest list.
static_assert([] {
    for (int s = 0; s < kSectionCount; ++s) {
        if (LocalValueCols[s] != ListColumnCounts[s] - 1 || IdCols[s] != 1 || SiteNumberCols[s] != 0)
            return false;
        for (int v : {SaledCols[s], PhotoCols[s]})
            if (v < 0 || v >= ListColumnCounts[s])
                return false;
    }
    return true;
}());

const SectionInfo& Info(int section)
{
    if (!IsSection(section))
        throw std::out_of_range("section index out of range");
    return kSections[section];
}

} // namespace

QString ViewUrl(int section)
{
    const SectionInfo& info = Info(section);
    // The stored path is used as it is, so for sections 12 and 13 the result still holds "%s".
    return QStringLiteral("http://") + SiteFamilyHost(info.viewHost) + ToQString(info.viewPath);
}

QString AdViewUrl(int section, const QString& siteNumber)
{
    const SectionInfo& info = Info(section);
    // Percent-encoding keeps only unreserved characters, so "12345" stays as it is while "/" or
    // "&" are encoded.
    const QString number = QString::fromLatin1(QUrl::toPercentEncoding(siteNumber));
    QString path = ToQString(info.viewPath);
    // Only "%s" is replaced, as text: the stored number is never a format.
    if (path.contains(QLatin1Char('%')))
        path.replace(QLatin1String("%s"), number);
    else
        path += number;
    return QStringLiteral("http://") + SiteFamilyHost(info.viewHost) + path;
}

} // namespace kt
