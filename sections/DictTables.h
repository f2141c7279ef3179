#pragma once
// The dictionary tables whose presence the program tests at start-up, and
// the three fixed value lists that stand in for a lookup table where a list
// column's filter offers a fixed choice. List columns name a fixed list by
// "NTCBArray", "YesNoArray" or "LikeArray" and its index within it.

#include <array>
#include <span>
#include <string_view>

namespace kt {

struct RDict {
    std::string_view Table;
    unsigned char Check;            // 1: test this table
};

// Entry 19 begins with a blank; the text goes into an SQL statement, where
// the blank is harmless.
inline constexpr std::array<RDict, 35> DictTables{{
    {"s_typeauto", 1},          {"s_firms", 1},             {"s_marks", 1},
    {"s_color", 1},             {"s_driving_gear", 1},      {"s_typepower", 1},
    {"s_typemoto", 1},          {"s_typewater", 1},         {"s_name_engine", 1},
    {"s_name_helm", 1},         {"s_name_trans", 1},        {"s_town", 1},
    {"s_month", 1},             {"s_typecurrency", 1},      {"s_presence", 1},
    {"s_typetuning", 1},        {"s_typetuning_category", 1}, {"s_typetyre", 1},
    {"s_typetyre_category", 1}, {" s_typetyre_pcd", 1},     {"s_typetyre_size01", 1},
    {"s_typetyre_size02", 1},   {"s_typetyre_size03", 1},   {"s_typetyre_weather", 1},
    {"s_length", 1},            {"s_sound_class", 1},       {"s_sound_options", 1},
    {"s_sound_size", 1},        {"s_sound_type", 1},        {"s_pos_FR", 1},
    {"s_pos_RL", 1},            {"s_pos_UL", 1},            {"s_compl", 1},
    {"s_typemotoparts", 1},     {"s_typemotoparts_category", 1},
}};

// Shown text and stored value.
struct RNTCBValues {
    std::string_view Text;
    std::string_view Value;
};
struct RYesNoValues {
    std::string_view YesText;
    std::string_view NoText;
};
// Shown text and the SQL condition it appends.
struct RLikeValues {
    std::string_view Text;
    std::string_view Condition;
};

inline constexpr int kNTCBSold = 0;           // column saled
inline constexpr int kNTCBCondition = 1;      // column use_
inline constexpr int kNTCBCompleteness = 2;   // column compl (tyre or rim sets)

inline constexpr std::array<RNTCBValues, 2> kNTCBSoldValues{{{"Sold", "1"}, {"Unsell", "0"}}};
inline constexpr std::array<RNTCBValues, 2> kNTCBConditionValues{{{"New", "0"}, {"used", "1"}}};
// "-" is stored as "-": the store keeps every value without the blanks at
// its ends, so that is what the editors write, the filter asks for and the
// site receives. Rows already in a file may hold " - " (blank, dash,
// blank): NTCBValueToText and the list's filter compare stored values
// without the blanks at their ends, so those show and filter alike.
inline constexpr std::array<RNTCBValues, 6> kNTCBCompletenessValues{{
    {"-", "-"}, {"Split pair", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}, {"5", "5"}}};

inline constexpr std::array<std::span<const RNTCBValues>, 3> NTCBArray{
    kNTCBSoldValues, kNTCBConditionValues, kNTCBCompletenessValues};

// The photo column: yes means the ad has photos.
inline constexpr std::array<RYesNoValues, 1> kYesNoPhotoValues{{{"Available", "No"}}};
inline constexpr std::array<std::span<const RYesNoValues>, 1> YesNoArray{kYesNoPhotoValues};

// Truck tyres (a size containing " LT") and car tyres. The first condition
// begins and ends with a blank, the second only begins with one.
inline constexpr std::array<RLikeValues, 2> kLikeTyreValues{{
    {"truck", " and (upper (tr_size) like \"% LT%\") "},
    {"car", " and (not ( upper (tr_size) like \"% LT%\"))"},
}};
inline constexpr std::array<std::span<const RLikeValues>, 1> LikeArray{kLikeTyreValues};

// The names by which list columns refer to the fixed lists (compared without
// regard to case).
inline constexpr std::string_view kNTCBArrayName = "NTCBArray";
inline constexpr std::string_view kYesNoArrayName = "YesNoArray";
inline constexpr std::string_view kLikeArrayName = "LikeArray";

} // namespace kt
