/*
 * Holds one fixed table of list columns per section and serves it by section index, along with
 * each column's convert record and its display caption. Helper functions build the columns;
 * several compile-time checks then tie the tables to the section registry, the index caches, the
 * dictionary tables and the fixed lists. The public lookups validate their indices and throw
 * std::out_of_range, so callers never index the tables unchecked. Each table ends with the
 * captionless local_value column, which ColumnCaptions leaves out.
 */
#include "sections/ListColumns.h"

#include "sections/DictTables.h"
#include "sections/SectionRegistry.h"

#include <array>
#include <stdexcept>

namespace kt {

namespace {

// The three string-table entries that clear a combo filter; all read "any".
constexpr std::string_view kAny1 = "any";
constexpr std::string_view kAny2 = "any";
constexpr std::string_view kAny3 = "any";
// The photo column clears its filter with a dash; Tuning's sold column with
// a fixed text of its own.
constexpr std::string_view kAnyPhoto = "-";
constexpr std::string_view kAnyTuningSold = "любое";

// A price of 0 shows as "Haggle" in the formula price columns.
constexpr std::string_view kHaggleRule = R"(pricein=0="#Haggle#"=replace)";
// The formula columns place these texts in the column slot, where the consistency check makes them
// pair with a non-empty sort field.
constexpr std::string_view kPriceFormula = R"(!cpricein + "# #" + currency_type)";
constexpr std::string_view kDateFormula = "!ddatein+";

// Source, lookup and clearing text all default to empty, giving a plain text filter. Passing a
// lookup without a source fails ColumnsAreConsistent.
constexpr ListColumn Edit(std::string_view caption, std::string_view column,
                          std::string_view source = {}, std::string_view lookup = {}, std::string_view any = {})
{
    // The convert record takes the lookup before the source, which is the reverse of this
    // function's parameter order.
    return {caption, true, {{}, {}, {}, lookup, source, column, FilterKind::Edit, any}};
}

// All three lookup arguments are required, because ColumnsAreConsistent rejects a combo with an
// empty source or clearing text.
constexpr ListColumn Combo(std::string_view caption, std::string_view column,
                           std::string_view source, std::string_view lookup, std::string_view any)
{
    return {caption, true, {{}, {}, {}, lookup, source, column, FilterKind::Combo, any}};
}

// There is no filter editor and no lookup; only the column and the caption are set.
constexpr ListColumn NoFilter(std::string_view caption, std::string_view column)
{
    return {caption, true, {{}, {}, {}, {}, {}, column, FilterKind::None, {}}};
}

// A caption shown without the five leading blanks.
constexpr ListColumn Unindented(ListColumn c)
{
    c.Indented = false;
    return c;
}

// The columns every list shares.
constexpr ListColumn SiteNumber = Edit("Torvane №", "id_trv");
// Only the Sound and PowerParts lists use this column, which reads KTNum instead of id_trv.
constexpr ListColumn SiteNumberKT = Edit("Torvane №", "KTNum");
constexpr ListColumn LocalNumber = Edit("№", "id");
constexpr ListColumn OrderCode = Edit("Order code", "origcode");
constexpr ListColumn PriceUnits = Combo("Price units", "name_cur", "s_typecurrency", "name", kAny1);
// Sold and Photo look up entries in fixed lists by index. For example, "0" picks the first entry,
// and the checks require that entry to exist.
constexpr ListColumn Sold = Combo("Sold", "saled", kNTCBArrayName, "0", kAny3);
constexpr ListColumn Photo = Combo("Photo", "photo", kYesNoArrayName, "0", kAnyPhoto);
// This has no caption, no indent and a local_value column. The checks require it, or
// HiddenNoFilter, to be the last column of each list, and ColumnCaptions skips it.
constexpr ListColumn Hidden = {"", false, {{}, {}, {}, {}, {}, "local_value", FilterKind::Edit, {}}};
constexpr ListColumn HiddenNoFilter = {"", false, {{}, {}, {}, {}, {}, "local_value", FilterKind::None, {}}};

// Unlike the plain Price columns, the sort field is set and the haggle rule rides along with the
// formula.
constexpr ListColumn FormulaPrice = {
    "Price", true, {"pricein", "pricein", kHaggleRule, {}, {}, kPriceFormula, FilterKind::None, {}}};
constexpr ListColumn FormulaDate = {
    "Date", true, {{}, "datein", {}, {}, {}, kDateFormula, FilterKind::None, {}}};

// Each declared size must equal the section's entry in ListColumnCounts. A shorter initializer
// would be padded with default columns, and the last of those would fail the local_value check.
constexpr std::array<ListColumn, 17> kAutoColumns{{
    SiteNumber,
    LocalNumber,
    OrderCode,
    Combo("Mark", "name_firms", "s_firms", "name", kAny1),
    Edit("Model", "name_marks", "s_marks", "name", kAny1),   // free text, although it names s_marks
    Combo("Engine type", "name_engine", "s_name_engine", "name", kAny2),
    Edit("Displacement", "volume"),
    Combo("Transmission", "name_trans", "s_name_trans", "name", kAny1),
    Edit("Year", "ayear"),
    Combo("Location", "name_town", "s_town", "name", kAny3),
    NoFilter("Price", "pricein"),
    PriceUnits,
    Sold,
    Photo,
    Combo("Drive gear", "name_privod", "s_driving_gear", "name", kAny2),
    Combo("Color", "name_color", "s_color", "name", kAny2),
    Hidden,
}};

// The Spec, Moto and Water lists take the model from "mark" and the price from "price" instead of
// name_marks and pricein.
constexpr std::array<ListColumn, 14> kSpecColumns{{
    SiteNumber,
    LocalNumber,
    OrderCode,
    Combo("Mark", "name_firms", "s_firms", "name", kAny1),
    Edit("Model", "mark"),
    Combo("Type", "name_type", "s_typepower", "name", kAny2),
    Edit("Displacement", "volume"),
    Edit("Year", "ayear"),
    Combo("Location", "name_town", "s_town", "name", kAny3),
    NoFilter("Price", "price"),
    PriceUnits,
    Sold,
    Photo,
    Hidden,
}};

constexpr std::array<ListColumn, 14> kMotoColumns{{
    SiteNumber,
    LocalNumber,
    OrderCode,
    Combo("Mark", "name_firms", "s_firms", "name", kAny1),
    Edit("Model", "mark"),
    Combo("Type", "name_type", "s_typemoto", "name", kAny2),
    Edit("Displacement", "volume"),
    Edit("Year", "ayear"),
    Combo("Location", "name_town", "s_town", "name", kAny3),
    NoFilter("Price", "price"),
    PriceUnits,
    Sold,
    Photo,
    Hidden,
}};

// Here Location clears with kAny2, whereas the other lists use kAny3.
constexpr std::array<ListColumn, 17> kWaterColumns{{
    SiteNumber,
    LocalNumber,
    OrderCode,
    Combo("Mark", "name_firms", "s_firms", "name", kAny1),
    Edit("Model", "mark"),
    Combo("Type", "name_type", "s_typewater", "name", kAny2),
    Edit("Displacement", "volume"),
    Edit("Year", "ayear"),
    Edit("Power", "power"),
    Edit("Length", "len"),
    Combo("Lenght units", "name_type_length", "s_length", "name", kAny2),
    Combo("Location", "name_town", "s_town", "name", kAny2),
    NoFilter("Price", "price"),
    PriceUnits,
    Sold,
    Photo,
    Hidden,
}};

// Half-cars, cars sold by parts and constructors: the same ten columns, no price.
constexpr std::array<ListColumn, 10> kHalfColumns{{
    SiteNumber,
    LocalNumber,
    OrderCode,
    Combo("Mark", "name_firms", "s_firms", "name", kAny1),
    Edit("Model", "name_marks"),
    Edit("Year", "ayear"),
    Combo("Location", "name_town", "s_town", "name", kAny3),
    Sold,
    Photo,
    Hidden,
}};

// Sold clears with kAnyTuningSold instead of kAny3. Mark and Model carry the "(auto)" suffix.
constexpr std::array<ListColumn, 14> kTuningColumns{{
    SiteNumber,
    LocalNumber,
    OrderCode,
    Combo("Mark (auto)", "name_firms", "s_firms", "name", kAny1),
    Edit("Model (auto)", "name_marks", "s_marks", "name", kAny1),
    Edit("Body", "body"),
    Combo("Type", "type_tuning", "s_typetuning", "name", kAny1),
    Edit("Name", "name"),
    Combo("Location", "name_town", "s_town", "name", kAny3),
    NoFilter("Price", "pricein"),
    PriceUnits,
    Combo("Sold", "saled", kNTCBArrayName, "0", kAnyTuningSold),
    Photo,
    Hidden,
}};

// Season ability is unindented. Condition and Pcs. index the NTCB list at 1 and 2, so that list
// needs at least three entries.
constexpr std::array<ListColumn, 16> kTyreColumns{{
    SiteNumber,
    LocalNumber,
    OrderCode,
    Edit("Mark", "tr_marka"),
    Edit("Model", "tr_model"),
    Edit("Size", "tr_size"),
    Unindented(Combo("Season ability", "name_weather", "s_typetyre_weather", "name", kAny2)),
    Combo("Category", "name_cat", "s_typetyre_category", "name", kAny1),
    Combo("Condition", "use_", kNTCBArrayName, "1", kAny3),
    Combo("Pcs.", "compl", kNTCBArrayName, "2", kAny3),
    Combo("Location", "name_town", "s_town", "name", kAny3),
    NoFilter("Price", "pricein"),
    PriceUnits,
    Photo,   // before Sold in this list only
    Sold,
    Hidden,
}};

constexpr std::array<ListColumn, 16> kWheelColumns{{
    SiteNumber,
    LocalNumber,
    OrderCode,
    Edit("Mark", "wh_marka"),
    Edit("Model", "wh_model"),
    Edit("Size", "wh_size"),
    Edit("off set", "wh_off"),
    Edit("P.C.D.", "wh_pcb"),
    Unindented(Edit("Hole (pcs)", "wh_hole")),
    Combo("Pcs.", "compl", kNTCBArrayName, "2", kAny3),
    Combo("Location", "name_town", "s_town", "name", kAny3),
    Sold,    // before the price in this list only
    NoFilter("Price", "pricein"),
    PriceUnits,
    Photo,
    Hidden,
}};

// This list has the same columns as kTyreColumns, minus Condition, and with Category placed before
// Season ability.
constexpr std::array<ListColumn, 15> kTyreWheelColumns{{
    SiteNumber,
    LocalNumber,
    OrderCode,
    Edit("Mark", "tr_marka"),
    Edit("Model", "tr_model"),
    Edit("Size", "tr_size"),
    Combo("Category", "name_cat", "s_typetyre_category", "name", kAny1),
    Unindented(Combo("Season ability", "name_weather", "s_typetyre_weather", "name", kAny2)),
    Combo("Pcs.", "compl", kNTCBArrayName, "2", kAny3),
    Combo("Location", "name_town", "s_town", "name", kAny3),
    NoFilter("Price", "pricein"),
    PriceUnits,
    Sold,
    Photo,
    Hidden,
}};

// This list reads "town" instead of name_town and ends with the formula price and date before the
// hidden column.
constexpr std::array<ListColumn, 15> kSoundColumns{{
    SiteNumberKT,
    LocalNumber,
    OrderCode,
    Edit("Regular (model)", "usual_firm"),
    Edit("Producer", "sound_firm"),
    Edit("Model", "sound_model"),
    Combo("Type", "sound_type", "s_sound_type", "name", kAny2),
    Combo("Class", "sound_class", "s_sound_class", "name", kAny2),
    Combo("Size", "sound_size", "s_sound_size", "name", kAny2),
    Combo("Location", "town", "s_town", "name", kAny3),
    Sold,
    Photo,
    FormulaPrice,
    FormulaDate,
    Hidden,
}};

// Both the local number and the mark have no filter, and the hidden column is the variant without
// a filter.
constexpr std::array<ListColumn, 15> kPowerPartsColumns{{
    SiteNumberKT,
    NoFilter("№", "id"),
    NoFilter("Mark", "firm_name"),
    Edit("Model", "model_name"),
    Edit("Name", "part_name"),
    Edit("Producer code", "oem"),
    Combo("Right/Left", "pos_lr", "s_pos_RL", "name", kAny3),
    Combo("Front/Rear", "pos_fr", "s_pos_FR", "name", kAny3),
    Combo("Up/Down", "pos_ud", "s_pos_UL", "name", kAny3),
    Combo("Location", "place", "s_town", "name", kAny3),
    Sold,
    Photo,
    FormulaPrice,
    FormulaDate,
    HiddenNoFilter,
}};

constexpr std::array<ListColumn, 16> kMotoPartsColumns{{
    SiteNumber,
    NoFilter("№", "id"),
    Combo("Spare part type", "part_type", "s_typemotoparts", "name", kAny1),
    Edit("Name specification", "part_name"),
    Combo("Right/Left", "pos_lr", "s_pos_RL", "name", kAny3),
    Combo("Front/Rear", "pos_fr", "s_pos_FR", "name", kAny3),
    Combo("Up/Down", "pos_ud", "s_pos_UL", "name", kAny3),
    Combo("Moto mark", "firm_name", "s_firms", "name", kAny1),
    NoFilter("Model moto", "model_name"),
    NoFilter("Year", "part_year"),
    Combo("Location", "place", "s_town", "name", kAny3),
    Sold,
    Photo,
    FormulaPrice,
    FormulaDate,
    HiddenNoFilter,
}};

// Positions follow section indices, with the three half sections at 4, 5 and 6 sharing one table.
// Reordering this list moves a table to another section, and the count and index-cache checks may
// catch that.
constexpr std::array<std::span<const ListColumn>, kSectionCount> kListColumns{
    kAutoColumns, kSpecColumns, kMotoColumns, kWaterColumns,
    kHalfColumns, kHalfColumns, kHalfColumns,
    kTuningColumns, kTyreColumns, kWheelColumns, kTyreWheelColumns,
    kSoundColumns, kPowerPartsColumns, kMotoPartsColumns,
};

// ---------------------------------------------------------------------------
// Compile-time checks.

constexpr bool CountsMatchRegistry()
{
    // A mismatch in any section fails the static_assert that follows.
    for (int s = 0; s < kSectionCount; ++s)
        if (static_cast<int>(kListColumns[s].size()) != ListColumnCounts[s])
            return false;
    return true;
}
// This ties the table sizes to ListColumnCounts, so a column cannot be added without updating the
// registry.
static_assert(CountsMatchRegistry(), "a section's list columns differ from its column count");
static_assert(kAutoColumns.size() == 17 && kSpecColumns.size() == 14 && kMotoColumns.size() == 14
              && kWaterColumns.size() == 17 && kHalfColumns.size() == 10 && kTuningColumns.size() == 14
              && kTyreColumns.size() == 16 && kWheelColumns.size() == 16 && kTyreWheelColumns.size() == 15
              && kSoundColumns.size() == 15 && kPowerPartsColumns.size() == 15 && kMotoPartsColumns.size() == 16);

// The index caches of the registry are what these columns give.
static_assert(ComputeIndexCaches([](int s, int i) {
                  // For each section s and column i, the lambda hands ComputeIndexCaches that
                  // column's name and value field. The resulting cache must equal kIndexCaches
                  // exactly.
                  const RConvert& c = kListColumns[s][i].Convert;
                  return IndexCacheColumn{c.Column, c.ValueField};
              }) == kIndexCaches,
              "the list columns disagree with the index caches");

constexpr bool IsDictTable(std::string_view name)
{
    // The lookup is a linear scan over DictTables with an exact name match. This is fine because
    // the function runs only at compile time.
    for (const RDict& d : DictTables)
        if (d.Table == name)
            return true;
    return false;
}

// This returns the length of a named fixed list. A result of -1 means the source is not a fixed
// list, and the caller then treats it as a dictionary table.
constexpr int FixedListSize(std::string_view source)
{
    if (source == kNTCBArrayName)
        return static_cast<int>(NTCBArray.size());
    if (source == kYesNoArrayName)
        return static_cast<int>(YesNoArray.size());
    if (source == kLikeArrayName)
        return static_cast<int>(LikeArray.size());
    return -1;
}

// Every lookup names a dictionary table with its "name" column, or a fixed
// list with an index inside it; a combo has a lookup and a clearing entry;
// the last column is local_value without caption, the others have one.
constexpr bool ColumnsAreConsistent()
{
    for (int s = 0; s < kSectionCount; ++s) {
        const auto cols = kListColumns[s];
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const RConvert& c = cols[i].Convert;
            const bool last = i + 1 == cols.size();
            // The last column must be local_value with no caption, and every other column must
            // have neither. For example, a caption on Hidden, or a captionless middle column,
            // fails this test.
            if (last != (c.Column == "local_value") || last != cols[i].Caption.empty())
                return false;
            if (!c.LookupSource.empty()) {
                const int size = FixedListSize(c.LookupSource);
                if (size < 0) {
                    // A source that is not a fixed list must be a known dictionary table, looked
                    // up by its "name" column.
                    if (!IsDictTable(c.LookupSource) || c.LookupColumn != "name")
                        return false;
                } else if (c.LookupColumn.size() != 1 || c.LookupColumn[0] < '0'
                           || c.LookupColumn[0] - '0' >= size) {
                    return false;
                }
            } else if (!c.LookupColumn.empty()) {
                // A lookup column without a source is rejected.
                return false;
            }
            if (c.FilterEditor == FilterKind::Combo && (c.LookupSource.empty() || c.AnyText.empty()))
                return false;
            // A column must have a sort field exactly when its name is a formula. Plain columns
            // must leave the sort field empty.
            if (IsFormula(c.Column) != !c.SortField.empty())
                return false;
        }
    }
    return true;
}
static_assert(ColumnsAreConsistent(), "a list column is inconsistent");

// Five blanks are prefixed to indented captions by ColumnCaption.
constexpr std::string_view kIndent = "     ";

void RequireColumn(int section, int column)
{
    // The check covers both the section and the column against that section's list size, and
    // throws std::out_of_range on failure.
    if (!IsSection(section) || column < 0 || column >= static_cast<int>(kListColumns[section].size()))
        throw std::out_of_range("list column out of range");
}

} // namespace

// This returns a view into static storage, so it stays valid for the whole program.
std::span<const ListColumn> ListColumns(int section)
{
    if (!IsSection(section))
        throw std::out_of_range("section out of range");
    return kListColumns[section];
}

// The returned reference points into the static tables, so it never dangles.
const RConvert& ColumnConvert(int section, int column)
{
    RequireColumn(section, column);
    return kListColumns[section][column].Convert;
}

QString ColumnCaption(int section, int column)
{
    RequireColumn(section, column);
    const ListColumn& c = kListColumns[section][column];
    // A captionless column, which is only the last local_value one, yields a null QString, with no
    // indent added.
    if (c.Caption.empty())
        return QString();
    // For example, "Photo" becomes five blanks followed by "Photo", whereas an unindented caption
    // such as "Season ability" is returned as is.
    return c.Indented ? ToQString(kIndent) + ToQString(c.Caption) : ToQString(c.Caption);
}

// Captions come in column order, from the first column up to but excluding the last, so a
// 17-column list yields 16 captions.
QStringList ColumnCaptions(int section)
{
    const auto cols = ListColumns(section);
    QStringList captions;
    captions.reserve(static_cast<qsizetype>(cols.size()) - 1);
    // The "i + 1 <" bound stops before the final local_value column.
    for (int i = 0; i + 1 < static_cast<int>(cols.size()); ++i)
        captions.append(ColumnCaption(section, i));
    return captions;
}

std::string_view SortColumn(const RConvert& convert)
{
    // A non-empty sort field takes precedence, so formula columns sort by their source field. For
    // example, FormulaDate sorts by its sort field instead of "!ddatein+".
    return convert.SortField.empty() ? convert.Column : convert.SortField;
}

} // namespace kt
