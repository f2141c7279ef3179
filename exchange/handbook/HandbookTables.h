#pragma once
// The dictionary tables the directories update refreshes, in the order of a
// run, with the caption shown while each is processed (the quotes belong to
// the captions).

#include <array>
#include <string_view>

#include <QString>

namespace kt {

struct RHandbookTable {
    std::string_view Table;
    std::string_view Caption;
};

inline constexpr std::array<RHandbookTable, 36> HandbookTables{{
    {"s_typeauto", "\"Types of cars\""},
    {"s_firms", "\"Marks\""},
    {"s_marks", "\"Models\""},
    {"s_color", "\"Colors\""},
    {"s_driving_gear", "\"Drive gear types\""},
    {"s_typepower", "\"Types of machinery\""},
    {"s_typemoto", "\"Types of motorcycles\""},
    {"s_typewater", "\"Types of boats\""},
    {"s_name_engine", "\"Types of engines\""},
    {"s_name_helm", "\"Steering wheel position\""},
    {"s_name_trans", "\"Types of transmissions\""},
    {"s_town", "\"Cities\""},
    {"s_month", "\"Calendar\""},
    {"s_typecurrency", "\"Units of measure of currencies\""},
    {"s_presence", "\"Presence\""},
    {"s_typetuning", "\"Tuning types\""},
    {"s_typetyre", "\"Types of tires\""},
    {"s_typetyre_size01", "\"Standard sizes of tyres #1\""},
    {"s_typetyre_size02", "\"Standard sizes of tyres #2\""},
    {"s_typetyre_size03", "\"Standard sizes of tyres #3\""},
    {"s_typetyre_weather", "Season ability"},
    {"s_length", "\"Units of measure of length\""},
    {"s_sound_class", "\"Autosound. Kinds\""},
    {"s_sound_options", "\"Autosound. Options of systems\""},
    {"s_sound_size", "\"Autosound. Sizes\""},
    {"s_sound_type", "\"Autosound. Types\""},
    {"s_typetuning_category", "\"Categories of tuning\""},
    {"s_typetyre_category", "\"Categories of tires\""},
    {"s_typetyre_pcd", "\"P.C.D\""},
    {"s_typebazaar", "\"Autosound. Types\""},
    {"s_pos_FR", "\"Position spare parts. Front / Rear\""},
    {"s_pos_RL", "\"Position spare parts. Right / Left\""},
    {"s_pos_UL", "\"Position spare parts. Up / Down\""},
    {"s_compl", "\"Completeness\""},
    {"s_typemotoparts", "\"Spare parts for motorcycles\""},
    {"s_typemotoparts_category", "\"Categories of spare parts for motorcycles\""},
}};

// The caption of a table (compared without regard to case); "" for a name
// that is not in the list.
QString HandbookCaption(const QString& table);

// Whether a name is one of the tables above (without regard to case).
bool IsHandbookTable(const QString& table);

} // namespace kt
