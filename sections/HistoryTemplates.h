/*
 * Declares the history grid's column templates as constexpr data, one array per section, gathered
 * by section number in HistoryColumns. Every template is a TKTTColumn whose member defaults hold
 * the values all templates share. Column builds the common case of one field shown in master and
 * child rows, and IdColumn, DateColumn and ActionColumn start from it and change only the fields
 * where those columns differ. Value maps are shared arrays referred to by span, so many templates
 * point at the same entries. HistoryTemplates.cpp checks the counts and layout of these tables
 * when it compiles, and ValueMapLines hands a map to the grid as text lines.
 */
#pragma once
// The history grid templates: for sections 0 to 11 the columns of the grid
// that shows the section's ads (master rows, read with the full view,
// SqlLists[s][kFullView]) with their saved versions (child rows, read with
// the history query, SqlLists[s][kHistoryQuery]). The history grid
// configuration copies them, in order, into the columns of its tree grid;
// PowerParts and MotoParts keep no history and have none.
//
// A template is plain constant data in the tree grid's vocabulary: the
// fields that a grid column takes from it, with the values every template
// shares as defaults.

#include "core/Section.h"

#include <QString>
#include <QStringList>

#include <array>
#include <span>
#include <string_view>

namespace kt {

// One value map entry: a cell whose text equals Raw (case ignored; the first
// match wins; an empty Raw matches the empty text) shows Shown instead.
struct ValueMapEntry {
    // Compared with the whole cell text, not a prefix: "update" in kActionMap does not match
    // "update_p". Every shared map here uses Raw "" to give empty cells a placeholder, so kNoData
    // turns an empty engine field into "no data".
    std::string_view Raw;
    // May itself be empty, as in kEmptyShown; ValueMapLines writes it after the "|" either way, so
    // each entry always yields one line.
    std::string_view Shown;
};

// The member initialisers are the defaults every template shares: a default-constructed TKTTColumn
// is a centred, visible, 100-wide text column with no fields and no map, and the helpers below set
// only what differs.
struct TKTTColumn {
    // Never empty in any table, since the compile-time check fails on an empty one. That check
    // also counts this field to require main_ident, datein, local_param, u_login, u_name, u_lname
    // and id_trv exactly once per section.
    std::string_view TemplateMasterField;   // master row, line 1; also the column's sort expression
    // Empty only for the currency column that directly follows a price column; the compile-time
    // check rejects a space or tab at either end of a non-empty caption.
    std::string_view Caption;               // header text, never with blanks at either end
    // Usually the master field again, so a version row shows its own saved value; the date and
    // action columns read dateres and pr instead, and the id column leaves it empty.
    std::string_view ChildField;            // child row, line 1; "" = child rows show nothing
    // Set in pairs with ChildField2, and the build fails when exactly one of the two is empty;
    // Auto's date column, for example, shows name_month under ayear.
    std::string_view MasterField2;          // master row, line 2; "" = one-line cells
    // Empty exactly when MasterField2 is empty, as the check in HistoryTemplates.cpp requires.
    std::string_view ChildField2;           // child row, line 2; "" = one-line cells
    // Empty by default, which is kNoMap; the column after a price must keep it empty.
    std::span<const ValueMapEntry> ValueMap;
    // No template in this header changes the default 2.
    unsigned char TitleAlignment = 2;       // 0 left, 1 right, 2 centre
    // Also 2 by default, and left unchanged by every template here.
    unsigned char Alignment = 2;
    // Only DateColumn sets 1; every other template keeps 0 and so runs its line-1 text through
    // ValueMap.
    unsigned char ValueKind = 0;            // 0 text (through ValueMap), 1 date-time (day count)
    // DateColumn sets this to 1 as well, so its second line also reads a day count.
    unsigned char ValueKind2 = 0;
    // Empty in every template except the date column, which sets "dddddd" together with ValueKind
    // 1.
    std::string_view DateFormat;            // date-time formats of line 1 and line 2
    std::string_view DateFormat2;
    // No template here overrides the default 100.
    int TemplateWidth = 100;
    // Every template here keeps this true.
    bool TemplateVisible = true;
};

// The value maps that the templates share.
inline constexpr std::array<ValueMapEntry, 1> kNotSpecified{{{"", "not specified"}}};
// Shared by many sections: an empty cell shows "no data", and any other text shows as stored.
inline constexpr std::array<ValueMapEntry, 1> kNoData{{{"", "no data"}}};
// Maps the empty text to "absent"; most sections use it for their id_trv column.
inline constexpr std::array<ValueMapEntry, 1> kAbsent{{{"", "absent"}}};
// Same shape as kAbsent with another shown text; only Spec's id_trv column uses it.
inline constexpr std::array<ValueMapEntry, 1> kAbsentRu{{{"", "отсутствует"}}};
// Used only by Tyre's tr_model column; TyreWheel's tr_model uses kNotSpecified.
inline constexpr std::array<ValueMapEntry, 1> kNotSpecifiedRu{{{"", "не указана"}}};
// An empty cell matches and shows an empty text, so Sound's type, class and size columns stay
// blank.
inline constexpr std::array<ValueMapEntry, 1> kEmptyShown{{{"", ""}}};
// An empty price shows "not specified" and "0" shows "Haggle", the same word ShownCellText uses
// for a list cell's price of "0".
inline constexpr std::array<ValueMapEntry, 2> kPrice{{{"", "not specified"}, {"0", "Haggle"}}};
// The same codes as kNTCBConditionValues in DictTables.h, "0" for New and "1" for used; an empty
// condition matches no entry and shows as stored.
inline constexpr std::array<ValueMapEntry, 2> kCondition{{{"0", "New"}, {"1", "used"}}};
// Only "1" is mapped; any other completeness, such as "4", shows as stored.
inline constexpr std::array<ValueMapEntry, 1> kCompleteness{{{"1", "Split pair"}}};
// An empty span, so the cell text shows unchanged; the currency columns and the id and date
// helpers use it, and ActionColumn replaces it with kActionMap.
inline constexpr std::span<const ValueMapEntry> kNoMap{};
// The action that made an ad's state or a version.
inline constexpr std::array<ValueMapEntry, 10> kActionMap{{
    {"del", "deleted"},
    {"add", "added"},
    {"edt", "modified"},
    {"delete", "deleted"},
    {"edit", "modified"},
    {"update", "modified"},
    {"saled", "sold"},
    {"unsaled", "unsell"},
    {"update_p", "restored"},
    {"update_photo", "modified photo"},
}};

// A text column showing the same field in master and child rows, with an
// optional second line (the same field in both too).
constexpr TKTTColumn Column(std::string_view field, std::string_view caption, std::span<const ValueMapEntry> map,
                            std::string_view field2 = {})
{
    // Starts from the shared defaults, so the result is a centred, visible text column with
    // ValueKind 0.
    TKTTColumn c;
    c.TemplateMasterField = field;
    c.Caption = caption;
    // Reading the same field in child rows shows each saved version's value of it.
    c.ChildField = field;
    // Setting both second lines from one argument keeps them empty or non-empty together, as the
    // compile-time pairing check requires.
    c.MasterField2 = field2;
    c.ChildField2 = field2;
    // The span points at a shared array, so templates that use one map share its entries.
    c.ValueMap = map;
    return c;
}

// The ad's id; child rows show nothing in it.
constexpr TKTTColumn IdColumn()
{
    // Caption "№" with no map, so master rows show the id as stored.
    TKTTColumn c = Column("main_ident", "№", kNoMap);
    // Only the child field is cleared; both second lines stay empty from Column, so the pairing
    // check still holds.
    c.ChildField = {};
    return c;
}

// The date of the ad's last change (master rows) or of the version (child
// rows): the date in the long date form on line 1, the time on line 2.
constexpr TKTTColumn DateColumn()
{
    // Master rows read datein with no value map; the ValueKind settings below make both lines day
    // counts.
    TKTTColumn c = Column("datein", "Date", kNoMap);
    // Child rows read the version's own date, dateres.
    c.ChildField = "dateres";
    c.MasterField2 = "datein";
    // The child row's second line reads the same dateres, keeping both second lines set as the
    // pairing check needs.
    c.ChildField2 = "dateres";
    c.ValueKind = 1;
    c.ValueKind2 = 1;
    // The line-1 format, used because ValueKind is 1 here.
    c.DateFormat = "dddddd";
    c.DateFormat2 = "hh:mm";
    return c;
}

// The ad's pending change (master rows) or the change that made the version.
constexpr TKTTColumn ActionColumn()
{
    // kActionMap turns stored action codes into words: "edt", "edit" and "update" all show
    // "modified", and a code not in the map shows as stored.
    TKTTColumn c = Column("local_param", "Action:", kActionMap);
    // Child rows read pr, the change that produced each saved version, instead of local_param.
    c.ChildField = "pr";
    return c;
}

// Must equal the size of each section's array, and the two zeros for sections 12 and 13 must match
// their empty spans, or HistoryTemplates.cpp fails the build. The figures also add up to the 243
// asserted there, so a template added to a section changes three places: its array, this count and
// that total.
inline constexpr std::array<int, kSectionCount> kHistoryColumnCounts{23, 18, 18, 20, 17, 17, 17,
                                                                     21, 21, 22, 28, 21, 0, 0};

// Section 0, Auto: 23 templates
inline constexpr std::array<TKTTColumn, 23> kAutoHistoryColumns{{
    Column("origcode", "Order code", kNotSpecified),                  // 0
    Column("name_firms", "Mark", kNotSpecified),                      // 1
    Column("name_marks", "Model", kNotSpecified),                     // 2
    Column("name_type", "Type", kNotSpecified),                       // 3
    Column("ayear", "Date", kNotSpecified, "name_month"),             // 4
    Column("engine", "Engine model", kNoData, "name_engine"),         // 5
    Column("volume", "Displacement", kNotSpecified),                  // 6
    Column("name_trans", "Transmission", kNoData, "name_privod"),     // 7
    Column("name_helm", "Steering wheel", kNoData),                   // 8
    Column("run", "Mileage", kNotSpecified),                          // 9
    Column("model", "Body", kNoData, "name_color"),                   // 10
    Column("name_town", "Location", kNotSpecified),                   // 11
    Column("pricein", "Price", kPrice),                               // 12
    Column("name_cur", "", kNoMap),                                   // 13
    IdColumn(),                                                       // 14
    DateColumn(),                                                     // 15
    ActionColumn(),                                                   // 16
    Column("u_login", "Login", kNotSpecified),                        // 17
    Column("u_name", "Name", kNotSpecified),                          // 18
    Column("u_lname", "Surname", kNotSpecified),                      // 19
    Column("id_trv", "Torvane №", kAbsent),                           // 20
    Column("maincontact", "Contact", kNotSpecified),                  // 21
    Column("contact", "Contacts", kNotSpecified),                     // 22
}};
// Section 1, Spec: 18 templates
inline constexpr std::array<TKTTColumn, 18> kSpecHistoryColumns{{
    Column("origcode", "Order code", kNotSpecified),                  // 0
    Column("name_firms", "Mark", kNotSpecified),                      // 1
    Column("mark", "Model", kNotSpecified),                           // 2
    Column("name_type", "Type", kNotSpecified),                       // 3
    Column("ayear", "Year", kNotSpecified),                           // 4
    Column("volume", "Displacement", kNotSpecified),                  // 5
    Column("name_town", "Location", kNotSpecified),                   // 6
    Column("price", "Price", kPrice),                                 // 7
    Column("name_cur", "", kNoMap),                                   // 8
    IdColumn(),                                                       // 9
    DateColumn(),                                                     // 10
    ActionColumn(),                                                   // 11
    Column("u_login", "Login", kNotSpecified),                        // 12
    Column("u_name", "Name", kNotSpecified),                          // 13
    Column("u_lname", "Surname", kNotSpecified),                      // 14
    Column("id_trv", "Torvane №", kAbsentRu),                         // 15
    Column("maincontact", "Contact", kNotSpecified),                  // 16
    Column("contact", "Contacts", kNotSpecified),                     // 17
}};
// Section 2, Moto: 18 templates
inline constexpr std::array<TKTTColumn, 18> kMotoHistoryColumns{{
    Column("origcode", "Order code", kNotSpecified),                  // 0
    Column("name_firms", "Mark", kNotSpecified),                      // 1
    Column("mark", "Model", kNotSpecified),                           // 2
    Column("name_type", "Type", kNotSpecified),                       // 3
    Column("ayear", "Year", kNotSpecified),                           // 4
    Column("volume", "Displacement", kNotSpecified),                  // 5
    Column("name_town", "Location", kNotSpecified),                   // 6
    Column("price", "Price", kPrice),                                 // 7
    Column("name_cur", "", kNoMap),                                   // 8
    IdColumn(),                                                       // 9
    DateColumn(),                                                     // 10
    ActionColumn(),                                                   // 11
    Column("u_login", "Login", kNotSpecified),                        // 12
    Column("u_name", "Name", kNotSpecified),                          // 13
    Column("u_lname", "Surname", kNotSpecified),                      // 14
    Column("id_trv", "№", kAbsent),                                   // 15
    Column("maincontact", "Contact", kNotSpecified),                  // 16
    Column("contact", "Contacts", kNotSpecified),                     // 17
}};
// Section 3, Water: 20 templates
inline constexpr std::array<TKTTColumn, 20> kWaterHistoryColumns{{
    Column("origcode", "Order code", kNotSpecified),                  // 0
    Column("name_firms", "Mark", kNotSpecified),                      // 1
    Column("mark", "Model", kNotSpecified),                           // 2
    Column("name_type", "Type", kNotSpecified),                       // 3
    Column("ayear", "Year", kNotSpecified),                           // 4
    Column("volume", "Displacement", kNotSpecified),                  // 5
    Column("name_town", "Location", kNotSpecified),                   // 6
    Column("price", "Price", kPrice),                                 // 7
    Column("name_cur", "", kNoMap),                                   // 8
    IdColumn(),                                                       // 9
    DateColumn(),                                                     // 10
    ActionColumn(),                                                   // 11
    Column("u_login", "Login", kNotSpecified),                        // 12
    Column("u_name", "Name", kNotSpecified),                          // 13
    Column("u_lname", "Surname", kNotSpecified),                      // 14
    Column("id_trv", "Torvane №", kAbsent),                           // 15
    Column("contact", "Contacts", kNotSpecified),                     // 16
    Column("len", "Length", kNotSpecified),                           // 17
    Column("power", "Power", kNotSpecified),                          // 18
    Column("maincontact", "Contact", kNotSpecified),                  // 19
}};
// Section 4, Half: 17 templates
inline constexpr std::array<TKTTColumn, 17> kHalfHistoryColumns{{
    Column("origcode", "Order code", kNotSpecified),                  // 0
    Column("name_firms", "Mark", kNotSpecified),                      // 1
    Column("name_marks", "Model", kNotSpecified),                     // 2
    Column("name_trans", "Transmission", kNotSpecified),              // 3
    Column("ayear", "Year", kNotSpecified),                           // 4
    Column("contact", "Contacts", kNotSpecified),                     // 5
    Column("name_town", "Location", kNotSpecified),                   // 6
    Column("engine", "Engine model", kNotSpecified),                  // 7
    Column("body", "Chassis", kNotSpecified),                         // 8
    IdColumn(),                                                       // 9
    DateColumn(),                                                     // 10
    ActionColumn(),                                                   // 11
    Column("u_login", "Login", kNotSpecified),                        // 12
    Column("u_name", "Name", kNotSpecified),                          // 13
    Column("u_lname", "Surname", kNotSpecified),                      // 14
    Column("id_trv", "№", kAbsent),                                   // 15
    Column("maincontact", "Contact", kNotSpecified),                  // 16
}};
// Section 5, Hlam: 17 templates
inline constexpr std::array<TKTTColumn, 17> kHlamHistoryColumns{{
    Column("origcode", "Order code", kNotSpecified),                  // 0
    Column("name_firms", "Mark", kNotSpecified),                      // 1
    Column("name_marks", "Model", kNotSpecified),                     // 2
    Column("name_trans", "Transmission", kNotSpecified),              // 3
    Column("ayear", "Year", kNotSpecified),                           // 4
    Column("contact", "Contacts", kNotSpecified),                     // 5
    Column("name_town", "Location", kNotSpecified),                   // 6
    Column("engine", "Engine model", kNotSpecified),                  // 7
    Column("body", "Chassis", kNotSpecified),                         // 8
    IdColumn(),                                                       // 9
    DateColumn(),                                                     // 10
    ActionColumn(),                                                   // 11
    Column("u_login", "Login", kNotSpecified),                        // 12
    Column("u_name", "Name", kNotSpecified),                          // 13
    Column("u_lname", "Surname", kNotSpecified),                      // 14
    Column("id_trv", "Torvane №", kAbsent),                           // 15
    Column("maincontact", "Contact", kNotSpecified),                  // 16
}};
// Section 6, Constr: 17 templates
inline constexpr std::array<TKTTColumn, 17> kConstrHistoryColumns{{
    Column("origcode", "Order code", kNotSpecified),                  // 0
    Column("name_firms", "Mark", kNotSpecified),                      // 1
    Column("name_marks", "Model", kNotSpecified),                     // 2
    Column("name_trans", "Transmission", kNotSpecified),              // 3
    Column("ayear", "Year", kNotSpecified),                           // 4
    Column("contact", "Contacts", kNotSpecified),                     // 5
    Column("name_town", "Location", kNotSpecified),                   // 6
    Column("engine", "Engine model", kNotSpecified),                  // 7
    Column("body", "Chassis", kNotSpecified),                         // 8
    IdColumn(),                                                       // 9
    DateColumn(),                                                     // 10
    ActionColumn(),                                                   // 11
    Column("u_login", "Login", kNotSpecified),                        // 12
    Column("u_name", "Name", kNotSpecified),                          // 13
    Column("u_lname", "Surname", kNotSpecified),                      // 14
    Column("id_trv", "№", kAbsent),                                   // 15
    Column("maincontact", "Contact", kNotSpecified),                  // 16
}};
// Section 7, Tuning: 21 templates
inline constexpr std::array<TKTTColumn, 21> kTuningHistoryColumns{{
    Column("origcode", "Order code", kNotSpecified),                  // 0
    Column("name_firms", "Mark (auto)", kNotSpecified),               // 1
    Column("name_marks", "Model (auto)", kNotSpecified),              // 2
    Column("model", "Model", kNotSpecified),                          // 3
    Column("type_tuning", "Category", kNotSpecified),                 // 4
    Column("name", "Name", kNoData),                                  // 5
    Column("name_pres", "Presense", kNotSpecified),                   // 6
    Column("body", "Body", kNoData),                                  // 7
    Column("contact_email", "E-mail", kNoData),                       // 8
    Column("maincontact", "Contact", kNotSpecified),                  // 9
    Column("contact", "Contacts", kNotSpecified),                     // 10
    Column("name_town", "Location", kNotSpecified),                   // 11
    Column("pricein", "Price", kPrice),                               // 12
    Column("name_cur", "", kNoMap),                                   // 13
    IdColumn(),                                                       // 14
    DateColumn(),                                                     // 15
    ActionColumn(),                                                   // 16
    Column("u_login", "Login", kNotSpecified),                        // 17
    Column("u_name", "Name", kNotSpecified),                          // 18
    Column("u_lname", "Surname", kNotSpecified),                      // 19
    Column("id_trv", "№", kAbsent),                                   // 20
}};
// Section 8, Tyre: 21 templates
inline constexpr std::array<TKTTColumn, 21> kTyreHistoryColumns{{
    Column("origcode", "Order code", kNotSpecified),                  // 0
    Column("tr_marka", "Tire model", kNotSpecified),                  // 1
    Column("tr_model", "Tire model", kNotSpecifiedRu),                // 2
    Column("use_", "Condition", kCondition),                          // 3
    Column("tr_year", "Year", kNotSpecified),                         // 4
    Column("name_weather", "Season ability", kNoData),                // 5
    Column("tr_size", "Tire size", kNotSpecified),                    // 6
    Column("maincontact", "Contact", kNotSpecified),                  // 7
    Column("contact", "Contacts", kNotSpecified),                     // 8
    Column("Compl", "Completeness", kCompleteness),                   // 9
    Column("id_trv", "№", kAbsent),                                   // 10
    Column("name_town", "Location", kNotSpecified),                   // 11
    Column("pricein", "Price", kPrice),                               // 12
    Column("name_cur", "", kNoMap),                                   // 13
    IdColumn(),                                                       // 14
    DateColumn(),                                                     // 15
    ActionColumn(),                                                   // 16
    Column("u_login", "Login", kNotSpecified),                        // 17
    Column("u_name", "Name", kNotSpecified),                          // 18
    Column("u_lname", "Surname", kNotSpecified),                      // 19
    Column("contact_email", "E-mail", kNoData),                       // 20
}};
// Section 9, Wheel: 22 templates
inline constexpr std::array<TKTTColumn, 22> kWheelHistoryColumns{{
    Column("origcode", "Order code", kNotSpecified),                  // 0
    Column("maincontact", "Contact", kNotSpecified),                  // 1
    Column("contact", "Contacts", kNotSpecified),                     // 2
    Column("wh_flanec", "Rim width", kNotSpecified),                  // 3
    Column("wh_off", "Offset (ET)", kNotSpecified),                   // 4
    Column("wh_hole", "Hole number:", kNotSpecified),                 // 5
    Column("wh_pcb", "P.C.D.", kNotSpecified),                        // 6
    Column("wh_marka", "Rim mark", kNoData),                          // 7
    Column("wh_model", "Rim model", kNoData),                         // 8
    Column("Compl", "Completeness", kCompleteness),                   // 9
    Column("wh_size", "Rim size", kNoData),                           // 10
    Column("name_town", "Location", kNotSpecified),                   // 11
    Column("pricein", "Price", kPrice),                               // 12
    Column("name_cur", "", kNoMap),                                   // 13
    IdColumn(),                                                       // 14
    DateColumn(),                                                     // 15
    ActionColumn(),                                                   // 16
    Column("u_login", "Login", kNotSpecified),                        // 17
    Column("u_name", "Name", kNotSpecified),                          // 18
    Column("u_lname", "Surname", kNotSpecified),                      // 19
    Column("id_trv", "Torvane №", kAbsent),                           // 20
    Column("contact_email", "E-mail", kNoData),                       // 21
}};
// Section 10, TyreWheel: 28 templates
inline constexpr std::array<TKTTColumn, 28> kTyreWheelHistoryColumns{{
    Column("origcode", "Order code", kNotSpecified),                  // 0
    Column("tr_marka", "Tire model", kNotSpecified),                  // 1
    Column("tr_model", "Tire model", kNotSpecified),                  // 2
    Column("use_", "Condition", kCondition),                          // 3
    Column("tr_year", "Year", kNotSpecified),                         // 4
    Column("name_weather", "Season ability", kNoData),                // 5
    Column("tr_size", "Tire size", kNotSpecified),                    // 6
    Column("wh_marka", "Rim mark", kNoData),                          // 7
    Column("wh_model", "Rim model", kNoData),                         // 8
    Column("Compl", "Completeness", kCompleteness),                   // 9
    Column("wh_size", "Rim size", kNoData),                           // 10
    Column("name_town", "Location", kNotSpecified),                   // 11
    Column("pricein", "Price", kPrice),                               // 12
    Column("name_cur", "", kNoMap),                                   // 13
    IdColumn(),                                                       // 14
    DateColumn(),                                                     // 15
    ActionColumn(),                                                   // 16
    Column("u_login", "Login", kNotSpecified),                        // 17
    Column("u_name", "Name", kNotSpecified),                          // 18
    Column("u_lname", "Surname", kNotSpecified),                      // 19
    Column("id_trv", "Torvane №", kAbsent),                           // 20
    Column("maincontact", "Contact", kNotSpecified),                  // 21
    Column("contact", "Contacts", kNotSpecified),                     // 22
    Column("wh_flanec", "Rim width", kNotSpecified),                  // 23
    Column("wh_off", "Offset (ET)", kNotSpecified),                   // 24
    Column("wh_hole", "Hole number:", kNotSpecified),                 // 25
    Column("wh_pcb", "P.C.D.", kNotSpecified),                        // 26
    Column("contact_email", "E-mail", kNoData),                       // 27
}};
// Section 11, Sound: 21 templates
inline constexpr std::array<TKTTColumn, 21> kSoundHistoryColumns{{
    Column("origcode", "Order code", kNotSpecified),                  // 0
    Column("use_", "Condition", kCondition),                          // 1
    Column("sound_model", "Model", kNoData),                          // 2
    Column("usual_firm", "Regular (model)", kNoData),                 // 3
    Column("sound_firm", "Producer", kNoData),                        // 4
    Column("sound_type", "Type", kEmptyShown),                        // 5
    Column("sound_class", "Class", kEmptyShown),                      // 6
    Column("sound_size", "Size", kEmptyShown),                        // 7
    Column("town", "Location", kNotSpecified),                        // 8
    Column("pricein", "Price", kPrice),                               // 9
    Column("currency_type", "", kNoMap),                              // 10
    IdColumn(),                                                       // 11
    DateColumn(),                                                     // 12
    ActionColumn(),                                                   // 13
    Column("u_login", "Login", kNotSpecified),                        // 14
    Column("u_name", "Name", kNotSpecified),                          // 15
    Column("u_lname", "Surname", kNotSpecified),                      // 16
    Column("id_trv", "Torvane №", kAbsent),                           // 17
    Column("maincontact", "Contact", kNotSpecified),                  // 18
    Column("contact", "Contacts", kNotSpecified),                     // 19
    Column("contact_email", "E-mail", kNoData),                       // 20
}};

// Indexed by section number, so the order must follow sections 0 to 11 as the arrays' headings
// number them, and sections 12 and 13 get empty spans. Each span refers to a constexpr array
// defined above, which has static storage and lives for the whole program.
inline constexpr std::array<std::span<const TKTTColumn>, kSectionCount> HistoryColumns{
    kAutoHistoryColumns,   kSpecHistoryColumns,   kMotoHistoryColumns,      kWaterHistoryColumns,
    kHalfHistoryColumns,   kHlamHistoryColumns,   kConstrHistoryColumns,    kTuningHistoryColumns,
    kTyreHistoryColumns,   kWheelHistoryColumns,  kTyreWheelHistoryColumns, kSoundHistoryColumns,
    std::span<const TKTTColumn>{}, std::span<const TKTTColumn>{},
};

// The entries of a template's value map as the grid's string list holds
// them: raw text, "|", shown text.
QStringList ValueMapLines(const TKTTColumn& column);

} // namespace kt
