#pragma once
// Everything that differs from one section to the next, as constant data.
//
// One record per section (kSections) holds the small per-section values; the
// tables the rest of the program reads by section index (BaseTables,
// PhotoDirs, SiteModes, ...) are projections of it, so each value is written
// once. These tables never change while the program runs, which is what lets
// the upload thread read them without a lock. The lists' working state (rows,
// sort, filters, marks) is not here: see SectionState.h.

#include "core/Section.h"

#include <QString>

#include <array>
#include <span>
#include <string_view>

namespace kt {

// The parts of the site, each with its own host for the ads' pages.
enum class SiteFamily : unsigned char { Auto, Power, Moto, Water, Half, Tuning, Tyre };
inline constexpr int kSiteFamilyCount = 7;

struct SectionInfo {
    std::string_view name;          // "Auto": also the prefix of the main window's component names
    std::string_view grid;          // "AutoGrid": the section's list grid
    int listColumns;                // list columns, the hidden local_value column last
    std::string_view baseTable;     // the ad table
    std::string_view resTable;      // its history table; "" when the section keeps none
    std::string_view photoDir;      // relative to the program folder, stored form, trailing backslash
    std::string_view photoPrefix;   // first part of a copied photo's file name
    std::string_view typeData;      // TYPE_DATA of the upload, and the section's name in the site's reply
    std::string_view siteMode;      // the section's code in the site's catalogue
    char letter;                    // the section's letter in the site's ad codes
    SiteFamily viewHost;            // whose host shows the ad's page
    std::string_view viewPath;      // the page's path; "%s" stands for the site number, else it is appended
};

// Tyre, Wheel and TyreWheel share their table, history table, photo folder,
// prefix and TYPE_DATA, and differ in site mode and WHERE fragments. Constr's
// page uses the mode "auto2constructor" although its site mode is "auto2constr".
inline constexpr std::array<SectionInfo, kSectionCount> kSections{{
    {"Auto", "AutoGrid", 17, "autobase", "autobase_res", "photo\\auto\\", "auto", "auto", "auto", 'A',
     SiteFamily::Auto, "/?code=viewnotice&mode=auto&val=A"},
    {"Spec", "SpecGrid", 14, "specbase", "specbase_res", "photo\\spec\\", "spec", "spec", "power", 'P',
     SiteFamily::Power, "/?code=viewnotice&mode=power&val=P"},
    {"Moto", "MotoGrid", 14, "motobase", "motobase_res", "photo\\moto\\", "moto", "moto", "moto", 'M',
     SiteFamily::Moto, "/?code=viewnotice&mode=moto&val=M"},
    {"Water", "WaterGrid", 17, "waterbase", "waterbase_res", "photo\\water\\", "water", "water", "water", 'W',
     SiteFamily::Water, "/?code=viewnotice&mode=water&val=W"},
    {"Half", "HalfGrid", 10, "halfbase", "halfbase_res", "photo\\half\\", "half", "half", "auto2half", 'H',
     SiteFamily::Half, "/?code=viewnotice&mode=auto2half&val=H"},
    {"Hlam", "HlamGrid", 10, "hlambase", "hlambase_res", "photo\\hlam\\", "hlam", "hlam", "auto2parts", 'R',
     SiteFamily::Half, "/?code=viewnotice&mode=auto2parts&val=R"},
    {"Constr", "ConstrGrid", 10, "constrbase", "constrbase_res", "photo\\constr\\", "constr", "constr", "auto2constr", 'C',
     SiteFamily::Auto, "/?code=viewnotice&mode=auto2constructor&val=C"},
    {"Tuning", "TuningGrid", 14, "basetuning", "basetuning_res", "photo\\tuning\\", "tuning", "tuning", "tuning", 'U',
     SiteFamily::Tuning, "/?code=viewnotice&mode=tuning&val=U"},
    {"Tyre", "TyreGrid", 16, "basetyre", "basetyre_res", "photo\\tyre\\", "tyre", "tyre", "tyre", 'T',
     SiteFamily::Tyre, "/?code=viewnotice&mode=tyre&val=T"},
    {"Wheel", "WheelGrid", 16, "basetyre", "basetyre_res", "photo\\tyre\\", "tyre", "tyre", "tyre2wheel", 'T',
     SiteFamily::Tyre, "/?code=viewnotice&mode=tyre&val=T"},
    {"TyreWheel", "TyreWheelGrid", 15, "basetyre", "basetyre_res", "photo\\tyre\\", "tyre", "tyre", "tyre2tyrewheel", 'T',
     SiteFamily::Tyre, "/?code=viewnotice&mode=tyre&val=T"},
    {"Sound", "SoundGrid", 15, "basesound", "basesound_res", "photo\\sound\\", "sound", "sound", "tuning2sound", 'S',
     SiteFamily::Tuning, "/?code=viewnotice&mode=sound&val=S"},
    {"PowerParts", "PowerPartsGrid", 15, "basepowerparts", "", "photo\\powerparts\\", "powerparts", "powerparts",
     "power2powerparts", 'J', SiteFamily::Power, "/kt/view/powerparts/J%s.html"},
    {"MotoParts", "MotoPartsGrid", 16, "basemotoparts", "", "photo\\motoparts\\", "motoparts", "motoparts",
     "moto2motoparts", 'F', SiteFamily::Moto, "/kt/view/motoparts/F%s.html"},
}};

namespace detail {
template <typename T, typename Member>
constexpr std::array<T, kSectionCount> ProjectSections(Member SectionInfo::*member)
{
    std::array<T, kSectionCount> out{};
    for (int s = 0; s < kSectionCount; ++s)
        out[s] = kSections[s].*member;
    return out;
}
} // namespace detail

// The per-section tables, by the names the rest of the program uses.
inline constexpr auto SectionNames = detail::ProjectSections<std::string_view>(&SectionInfo::name);
inline constexpr auto SectionGridNames = detail::ProjectSections<std::string_view>(&SectionInfo::grid);
inline constexpr auto ListColumnCounts = detail::ProjectSections<int>(&SectionInfo::listColumns);
inline constexpr auto BaseTables = detail::ProjectSections<std::string_view>(&SectionInfo::baseTable);
inline constexpr auto ResTables = detail::ProjectSections<std::string_view>(&SectionInfo::resTable);
inline constexpr auto PhotoDirs = detail::ProjectSections<std::string_view>(&SectionInfo::photoDir);
inline constexpr auto PhotoPrefixes = detail::ProjectSections<std::string_view>(&SectionInfo::photoPrefix);
inline constexpr auto TypeDataValues = detail::ProjectSections<std::string_view>(&SectionInfo::typeData);
inline constexpr auto SiteModes = detail::ProjectSections<std::string_view>(&SectionInfo::siteMode);
inline constexpr auto SectionLetters = detail::ProjectSections<char>(&SectionInfo::letter);

// Column captions: one per list column but the last (the hidden local_value column).
constexpr int CaptionCount(int section) { return kSections[section].listColumns - 1; }
inline constexpr int kTotalListColumns = [] {
    int n = 0;
    for (const SectionInfo& s : kSections)
        n += s.listColumns;
    return n;
}();
// [Grid] keys "1".."185": one per visible list column over all grids.
inline constexpr int kTotalCaptions = kTotalListColumns - kSectionCount;

// The address of an ad's page on the site, before the site number: plain
// HTTP on the host of the section's part of the site (see SiteAddress.h).
QString ViewUrl(int section);
// The address of the page of the ad with this site number: "%s" in the path
// replaced by the number, or the number appended. The number is
// percent-encoded, so a stored text can never change what the address names.
QString AdViewUrl(int section, const QString& siteNumber);

// The main window's group buttons, in group order; each button's Tag is its index.
inline constexpr int kGroupCount = 6;
inline constexpr std::array<std::string_view, kGroupCount> GroupButtonNames{
    "AutoButton", "SpecButton", "MotoButton", "WaterButton", "TuningButton", "TyreButton"};

// The list popup menu: the same two groups in every section.
enum class PopupAction : unsigned char { None, CopyAdCode };
struct Rup_item {
    std::string_view Caption;
    PopupAction OnClick;            // None: the item gets no handler
};
struct Rup {
    std::string_view Name;
    std::span<const Rup_item> Items;
};
inline constexpr std::array<Rup_item, 1> kBasePopupItems{{{"Copy to clipboard", PopupAction::CopyAdCode}}};
inline constexpr std::array<Rup, 2> kPopupGroups{{{"base", kBasePopupItems}, {"all", {}}}};
constexpr const std::array<Rup, 2>& PopupGroups(int /*section*/) { return kPopupGroups; }

// Endings of the word "ad" in a list's count label: one, two to four, other counts.
inline constexpr std::array<std::string_view, 3> AdWordForms{"", "s", "s"};

// The sections a full reload loads, in this order.
inline constexpr std::array<int, kSectionCount> SectionsToLoad{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

// ---------------------------------------------------------------------------
// Index caches: the list column (grid column) of a key column per section.
// The first five carry the previous section's value into a section that
// lacks the column (they start at 0); the last four are kNoColumn there.
// A carried value may name no column of the section (PriceCols of Half, Hlam
// and Constr is 12, and those lists have 10 columns): readers compare a
// column position with a cache and never index with it unchecked.
inline constexpr int kNoColumn = -50;

struct IndexCaches {
    std::array<int, kSectionCount> LocalValueCols;   // "local_value"
    std::array<int, kSectionCount> PriceCols;        // "price" or "pricein"
    std::array<int, kSectionCount> SaledCols;        // "saled"
    std::array<int, kSectionCount> PhotoCols;        // "photo"
    std::array<int, kSectionCount> SiteNumberCols;   // "id_trv" or "KTNum"
    std::array<int, kSectionCount> CategCols;        // "name_Categ"
    std::array<int, kSectionCount> ComplCols;        // "compl"
    std::array<int, kSectionCount> UseCols;          // "use_"
    std::array<int, kSectionCount> IdCols;           // "id"
    constexpr bool operator==(const IndexCaches&) const = default;
};

inline constexpr IndexCaches kIndexCaches{
    {16, 13, 13, 16, 9, 9, 9, 13, 15, 15, 14, 14, 14, 15},
    {10, 9, 9, 12, 12, 12, 12, 9, 11, 12, 10, 12, 12, 13},
    {12, 11, 11, 14, 7, 7, 7, 11, 14, 11, 12, 10, 10, 11},
    {13, 12, 12, 15, 8, 8, 8, 12, 13, 14, 13, 11, 11, 12},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {-50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -50},
    {-50, -50, -50, -50, -50, -50, -50, -50, 9, 9, 8, -50, -50, -50},
    {-50, -50, -50, -50, -50, -50, -50, -50, 8, -50, -50, -50, -50, -50},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
};
inline constexpr const auto& LocalValueCols = kIndexCaches.LocalValueCols;
inline constexpr const auto& PriceCols = kIndexCaches.PriceCols;
inline constexpr const auto& SaledCols = kIndexCaches.SaledCols;
inline constexpr const auto& PhotoCols = kIndexCaches.PhotoCols;
inline constexpr const auto& SiteNumberCols = kIndexCaches.SiteNumberCols;
inline constexpr const auto& CategCols = kIndexCaches.CategCols;
inline constexpr const auto& ComplCols = kIndexCaches.ComplCols;
inline constexpr const auto& UseCols = kIndexCaches.UseCols;
inline constexpr const auto& IdCols = kIndexCaches.IdCols;

// What the caches look at in one list column: its column text and, for a
// display formula (text beginning with "!"), the stored column behind it.
struct IndexCacheColumn {
    std::string_view column;
    std::string_view valueField;
};

// The caches computed from list column definitions: columnAt(section, index)
// gives the IndexCacheColumn of each of the section's ListColumnCounts
// columns. Names compare exactly; when a name occurs twice the last wins.
// The list column tables check themselves against kIndexCaches with this.
template <typename ColumnAt>
constexpr IndexCaches ComputeIndexCaches(ColumnAt columnAt)
{
    IndexCaches c{};
    int carried[5] = {0, 0, 0, 0, 0};
    for (int s = 0; s < kSectionCount; ++s) {
        int found[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
        for (int i = 0; i < kSections[s].listColumns; ++i) {
            const IndexCacheColumn col = columnAt(s, i);
            const std::string_view key = (!col.column.empty() && col.column.front() == '!') ? col.valueField : col.column;
            if (key == "local_value") found[0] = i;
            if (key == "price" || key == "pricein") found[1] = i;
            if (key == "saled") found[2] = i;
            if (key == "photo") found[3] = i;
            if (key == "id_trv" || key == "KTNum") found[4] = i;
            if (key == "name_Categ") found[5] = i;
            if (key == "compl") found[6] = i;
            if (key == "use_") found[7] = i;
            if (key == "id") found[8] = i;
        }
        for (int k = 0; k < 5; ++k)
            if (found[k] >= 0)
                carried[k] = found[k];
        c.LocalValueCols[s] = carried[0];
        c.PriceCols[s] = carried[1];
        c.SaledCols[s] = carried[2];
        c.PhotoCols[s] = carried[3];
        c.SiteNumberCols[s] = carried[4];
        c.CategCols[s] = found[5] >= 0 ? found[5] : kNoColumn;
        c.ComplCols[s] = found[6] >= 0 ? found[6] : kNoColumn;
        c.UseCols[s] = found[7] >= 0 ? found[7] : kNoColumn;
        c.IdCols[s] = found[8] >= 0 ? found[8] : kNoColumn;
    }
    return c;
}

} // namespace kt
