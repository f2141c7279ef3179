/*
 * Holds one constexpr RTransParams array per section, gathered by TransParams into a table indexed
 * by section number. ReadUploadFields walks one section's map in order, asking an UploadRowReader
 * for each column's text and, for Sound, a SoundOptionsReader for the options. It returns
 * UploadFields with one error line per unreadable entry, and JoinUploadFields turns those fields
 * into body text. RowOfQuery and SoundOptionsOf build the two readers from a Query and a Database;
 * both readers keep references, so the query and database must outlive them. UploadMaps.cpp checks
 * the maps' shape at compile time, so a map edit that breaks entry 0, entry 1, the key form or the
 * entry counts stops the build.
 */
#pragma once
// The upload field maps: for every section, the ordered form fields that the
// upload sends for one ad, each pairing a form key with the ad column whose
// text becomes its value. The map is the variable middle of the request body;
// the upload writes its fixed head before it and the photos and end marker
// after it.
//
// The maps are constant data, read without a lock by the upload thread.
// Column names are looked up without regard to case: they name columns, or
// dictionary aliases, of the row returned by the section's edit query
// (SqlLists[s][kEditQuery]). ReadUploadFields applies the reading rule to one
// ad row; it does no database access of its own.

#include "core/Section.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kt {

// Declared only: this header takes Query and Database solely by reference.
class Database;
class Query;

// One map entry. Entry 0 keeps its whole field in Key. Every later entry must name a column, leave
// Value empty and have a Key with a trailing '=' and no lowercase letters, or the build fails in
// UploadMaps.cpp.
struct RTransParams {
    // ReadUploadFields compares it byte for byte with "ACT=" and kSoundOptionsKey, so those two
    // keys must keep exactly this spelling.
    std::string_view Key;       // the form key with its trailing "=", upper case
    // Its case differs between maps (LOCAL_PARAM in Auto, local_param in Sound); the compile check
    // accepts either for ACT, and the row reader decides how the name is matched against the row.
    std::string_view Column;    // the row's column whose text is the value; "" when Key carries it
    std::string_view Value = {}; // spare; always empty, nothing reads it
};

// The key of the car-audio options entry: its column is a placeholder that is
// never read, its values come from the ad's rows of basesound_options.
inline constexpr std::string_view kSoundOptionsKey = "SOUND_OPTIONS_ID[]=";
// The options entry's column must equal this text exactly or the build fails; ReadUploadFields
// never hands it to the row reader, reads the row's hash column instead and passes that hash to
// the SoundOptionsReader.
inline constexpr std::string_view kSoundOptionsPlaceholder = "bla-bla-bla";
// What the ACT field carries for every ad but a deleted one when the upload
// runs with full synchronisation.
inline constexpr std::string_view kFullSyncAct = "update_repair";

// Each count must equal its map's size, checked at compile time, and all fourteen add up to the
// 426 asserted in UploadMaps.cpp, from 42 for Auto down to 22 for Constr. Adding an entry to a map
// means changing its std::array size, this count and that total together.
inline constexpr std::array<int, kSectionCount> kTransParamCounts{42, 32, 26, 30, 25, 25, 22,
                                                                  28, 30, 31, 37, 31, 32, 35};

// Entry 0 of every map carries the whole field "TYPE_DATA=" + TypeDataValues[s];
// entry 1 is "ACT=" with the ad's pending change (local_param).
// Section 0, Auto: 42 entries
inline constexpr std::array<RTransParams, 42> kAutoTransParams{{
    {"TYPE_DATA=auto", ""},                                   // 0
    {"ACT=", "LOCAL_PARAM"},                                  // 1
    {"PRICEIN=", "PRICEIN"},                                  // 2
    {"RUN=", "RUN"},                                          // 3
    {"NOTE=", "NOTE"},                                        // 4
    {"VOLUME=", "VOLUME"},                                    // 5
    {"ORIGCODE=", "ORIGCODE"},                                // 6
    {"ENGINETYPE=", "ENGINETYPE"},                            // 7
    {"NAME_ENGINE=", "NAME_ENGINE"},                          // 8
    {"TRANSTYPE=", "TRANSTYPE"},                              // 9
    {"NAME_TRANS=", "NAME_TRANS"},                            // 10
    {"HELMTYPE=", "HELMTYPE"},                                // 11
    {"NAME_HELM=", "NAME_HELM"},                              // 12
    {"SALED=", "SALED"},                                      // 13
    {"OPTIONS=", "OPTIONS"},                                  // 14
    {"MODEL=", "MODEL"},                                      // 15
    {"L_S_FIRMS=", "L_S_FIRMS"},                              // 16
    {"NAME_FIRMS=", "NAME_FIRMS"},                            // 17
    {"L_S_MARKS=", "L_S_MARKS"},                              // 18
    {"NAME_MARKS=", "NAME_MARKS"},                            // 19
    {"L_S_TOWN=", "L_S_TOWN"},                                // 20
    {"NAME_TOWN=", "NAME_TOWN"},                              // 21
    {"L_FIRMS=", "L_FIRMS"},                                  // 22
    {"CONTACT=", "CONTACT"},                                  // 23
    {"ENGINE=", "ENGINE"},                                    // 24
    {"L_S_TYPE=", "L_S_TYPE"},                                // 25
    {"NAME_TYPE=", "NAME_TYPE"},                              // 26
    {"ID_S_TYPECURRENCY=", "id_s_typecurrency"},              // 27
    {"NAME_CURRENCY=", "name_cur"},                           // 28
    {"AMONTH=", "AMONTH"},                                    // 29
    {"AYEAR=", "AYEAR"},                                      // 30
    {"MAINCONTACT=", "MAINCONTACT"},                          // 31
    {"ID_USER=", "ID_USER"},                                  // 32
    {"ID=", "ID"},                                            // 33
    {"L_AUTOBASE_DRIVING_GEAR=", "l_autobase_driving_gear"},  // 34
    {"L_AUTOBASE_COLOR=", "L_AUTOBASE_COLOR"},                // 35
    {"RUN_BY_RUSSIA=", "run_by_russia"},                      // 36
    {"PTS_RECORD=", "pts_record"},                            // 37
    {"VIDEO_URL=", "video_url"},                              // 38
    {"USE_=", "use_"},                                        // 39
    {"ID_S_PRESENCE=", "id_s_presence"},                      // 40
    {"NAME_PRESENCE=", "name_presence"},                      // 41
}};
// Section 1, Spec: 32 entries
inline constexpr std::array<RTransParams, 32> kSpecTransParams{{
    {"TYPE_DATA=spec", ""},                                   // 0
    {"ACT=", "LOCAL_PARAM"},                                  // 1
    {"PRICE=", "PRICE"},                                      // 2
    {"ID_S_TYPECURRENCY=", "id_s_typecurrency"},              // 3
    {"NAME_CURRENCY=", "name_cur"},                           // 4
    {"NOTE=", "NOTE"},                                        // 5
    {"VOLUME=", "VOLUME"},                                    // 6
    {"MOTORES=", "MOTORES"},                                  // 7
    {"LIFTALT=", "LIFTALT"},                                  // 8
    {"LIFTWEIGHT=", "LIFTWEIGHT"},                            // 9
    {"TONNAGE=", "TONNAGE"},                                  // 10
    {"USEFULCAPACITY=", "USEFULCAPACITY"},                    // 11
    {"WEIGHT=", "WEIGHT"},                                    // 12
    {"ORIGCODE=", "ORIGCODE"},                                // 13
    {"SALED=", "SALED"},                                      // 14
    {"L_S_FIRMS=", "L_S_FIRMS"},                              // 15
    {"NAME_FIRMS=", "NAME_FIRMS"},                            // 16
    {"MARK=", "MARK"},                                        // 17
    {"L_S_TOWN=", "L_S_TOWN"},                                // 18
    {"NAME_TOWN=", "NAME_TOWN"},                              // 19
    {"L_FIRMS=", "L_FIRMS"},                                  // 20
    {"CONTACT=", "CONTACT"},                                  // 21
    {"L_S_TYPE=", "L_S_TYPE"},                                // 22
    {"NAME_TYPE=", "NAME_TYPE"},                              // 23
    {"AYEAR=", "AYEAR"},                                      // 24
    {"MAINCONTACT=", "MAINCONTACT"},                          // 25
    {"ID_USER=", "ID_USER"},                                  // 26
    {"ID=", "ID"},                                            // 27
    {"VIDEO_URL=", "video_url"},                              // 28
    {"USE_=", "use_"},                                        // 29
    {"ID_S_PRESENCE=", "id_s_presence"},                      // 30
    {"NAME_PRESENCE=", "name_presence"},                      // 31
}};
// Section 2, Moto: 26 entries
inline constexpr std::array<RTransParams, 26> kMotoTransParams{{
    {"TYPE_DATA=moto", ""},                                   // 0
    {"ACT=", "LOCAL_PARAM"},                                  // 1
    {"ID_S_TYPECURRENCY=", "id_s_typecurrency"},              // 2
    {"NAME_CURRENCY=", "name_cur"},                           // 3
    {"PRICE=", "PRICE"},                                      // 4
    {"NOTE=", "NOTE"},                                        // 5
    {"VOLUME=", "VOLUME"},                                    // 6
    {"ORIGCODE=", "ORIGCODE"},                                // 7
    {"SALED=", "SALED"},                                      // 8
    {"L_S_FIRMS=", "L_S_FIRMS"},                              // 9
    {"NAME_FIRMS=", "NAME_FIRMS"},                            // 10
    {"MARK=", "MARK"},                                        // 11
    {"L_S_TOWN=", "L_S_TOWN"},                                // 12
    {"NAME_TOWN=", "NAME_TOWN"},                              // 13
    {"L_FIRMS=", "L_FIRMS"},                                  // 14
    {"CONTACT=", "CONTACT"},                                  // 15
    {"L_S_TYPE=", "L_S_TYPE"},                                // 16
    {"NAME_TYPE=", "NAME_TYPE"},                              // 17
    {"AYEAR=", "AYEAR"},                                      // 18
    {"MAINCONTACT=", "MAINCONTACT"},                          // 19
    {"ID_USER=", "ID_USER"},                                  // 20
    {"ID=", "ID"},                                            // 21
    {"VIDEO_URL=", "video_url"},                              // 22
    {"USE_=", "use_"},                                        // 23
    {"ID_S_PRESENCE=", "id_s_presence"},                      // 24
    {"NAME_PRESENCE=", "name_presence"},                      // 25
}};
// Section 3, Water: 30 entries
inline constexpr std::array<RTransParams, 30> kWaterTransParams{{
    {"TYPE_DATA=water", ""},                                  // 0
    {"ACT=", "LOCAL_PARAM"},                                  // 1
    {"PRICE=", "PRICE"},                                      // 2
    {"ID_S_TYPECURRENCY=", "id_s_typecurrency"},              // 3
    {"NAME_CURRENCY=", "name_cur"},                           // 4
    {"POWER=", "POWER"},                                      // 5
    {"LEN=", "LEN"},                                          // 6
    {"NAME_LENGTH=", "name_type_length"},                     // 7
    {"ID_S_LENGTH=", "l_s_length"},                           // 8
    {"NOTE=", "NOTE"},                                        // 9
    {"VOLUME=", "VOLUME"},                                    // 10
    {"ORIGCODE=", "ORIGCODE"},                                // 11
    {"SALED=", "SALED"},                                      // 12
    {"L_S_FIRMS=", "L_S_FIRMS"},                              // 13
    {"NAME_FIRMS=", "NAME_FIRMS"},                            // 14
    {"MARK=", "MARK"},                                        // 15
    {"L_S_TOWN=", "L_S_TOWN"},                                // 16
    {"NAME_TOWN=", "NAME_TOWN"},                              // 17
    {"L_FIRMS=", "L_FIRMS"},                                  // 18
    {"CONTACT=", "CONTACT"},                                  // 19
    {"L_S_TYPE=", "L_S_TYPE"},                                // 20
    {"NAME_TYPE=", "NAME_TYPE"},                              // 21
    {"AYEAR=", "AYEAR"},                                      // 22
    {"MAINCONTACT=", "MAINCONTACT"},                          // 23
    {"ID_USER=", "ID_USER"},                                  // 24
    {"ID=", "ID"},                                            // 25
    {"VIDEO_URL=", "video_url"},                              // 26
    {"USE_=", "use_"},                                        // 27
    {"ID_S_PRESENCE=", "id_s_presence"},                      // 28
    {"NAME_PRESENCE=", "name_presence"},                      // 29
}};
// Section 4, Half: 25 entries
inline constexpr std::array<RTransParams, 25> kHalfTransParams{{
    {"TYPE_DATA=half", ""},                                   // 0
    {"ACT=", "LOCAL_PARAM"},                                  // 1
    {"NOTE=", "NOTE"},                                        // 2
    {"BODY=", "BODY"},                                        // 3
    {"ENGINE=", "ENGINE"},                                    // 4
    {"ORIGCODE=", "ORIGCODE"},                                // 5
    {"SALED=", "SALED"},                                      // 6
    {"L_S_FIRMS=", "L_S_FIRMS"},                              // 7
    {"NAME_FIRMS=", "NAME_FIRMS"},                            // 8
    {"L_S_MARKS=", "L_S_MARKS"},                              // 9
    {"NAME_MARKS=", "NAME_MARKS"},                            // 10
    {"TRANSTYPE=", "TRANSTYPE"},                              // 11
    {"NAME_TRANS=", "NAME_TRANS"},                            // 12
    {"L_S_TOWN=", "L_S_TOWN"},                                // 13
    {"NAME_TOWN=", "NAME_TOWN"},                              // 14
    {"L_FIRMS=", "L_FIRMS"},                                  // 15
    {"CONTACT=", "CONTACT"},                                  // 16
    {"AYEAR=", "AYEAR"},                                      // 17
    {"MAINCONTACT=", "MAINCONTACT"},                          // 18
    {"ID_USER=", "ID_USER"},                                  // 19
    {"ID=", "ID"},                                            // 20
    {"VIDEO_URL=", "video_url"},                              // 21
    {"USE_=", "use_"},                                        // 22
    {"ID_S_PRESENCE=", "id_s_presence"},                      // 23
    {"NAME_PRESENCE=", "name_presence"},                      // 24
}};
// Section 5, Hlam: 25 entries
inline constexpr std::array<RTransParams, 25> kHlamTransParams{{
    {"TYPE_DATA=hlam", ""},                                   // 0
    {"ACT=", "LOCAL_PARAM"},                                  // 1
    {"NOTE=", "NOTE"},                                        // 2
    {"BODY=", "BODY"},                                        // 3
    {"ENGINE=", "ENGINE"},                                    // 4
    {"ORIGCODE=", "ORIGCODE"},                                // 5
    {"SALED=", "SALED"},                                      // 6
    {"L_S_FIRMS=", "L_S_FIRMS"},                              // 7
    {"NAME_FIRMS=", "NAME_FIRMS"},                            // 8
    {"L_S_MARKS=", "L_S_MARKS"},                              // 9
    {"NAME_MARKS=", "NAME_MARKS"},                            // 10
    {"TRANSTYPE=", "TRANSTYPE"},                              // 11
    {"NAME_TRANS=", "NAME_TRANS"},                            // 12
    {"L_S_TOWN=", "L_S_TOWN"},                                // 13
    {"NAME_TOWN=", "NAME_TOWN"},                              // 14
    {"L_FIRMS=", "L_FIRMS"},                                  // 15
    {"CONTACT=", "CONTACT"},                                  // 16
    {"AYEAR=", "AYEAR"},                                      // 17
    {"MAINCONTACT=", "MAINCONTACT"},                          // 18
    {"ID_USER=", "ID_USER"},                                  // 19
    {"ID=", "ID"},                                            // 20
    {"USE_=", "use_"},                                        // 21
    {"VIDEO_URL=", "video_url"},                              // 22
    {"ID_S_PRESENCE=", "id_s_presence"},                      // 23
    {"NAME_PRESENCE=", "name_presence"},                      // 24
}};
// Section 6, Constr: 22 entries
inline constexpr std::array<RTransParams, 22> kConstrTransParams{{
    {"TYPE_DATA=constr", ""},                                 // 0
    {"ACT=", "LOCAL_PARAM"},                                  // 1
    {"NOTE=", "NOTE"},                                        // 2
    {"BODY=", "BODY"},                                        // 3
    {"ENGINE=", "ENGINE"},                                    // 4
    {"ORIGCODE=", "ORIGCODE"},                                // 5
    {"SALED=", "SALED"},                                      // 6
    {"L_S_FIRMS=", "L_S_FIRMS"},                              // 7
    {"NAME_FIRMS=", "NAME_FIRMS"},                            // 8
    {"L_S_MARKS=", "L_S_MARKS"},                              // 9
    {"NAME_MARKS=", "NAME_MARKS"},                            // 10
    {"TRANSTYPE=", "TRANSTYPE"},                              // 11
    {"NAME_TRANS=", "NAME_TRANS"},                            // 12
    {"L_S_TOWN=", "L_S_TOWN"},                                // 13
    {"NAME_TOWN=", "NAME_TOWN"},                              // 14
    {"L_FIRMS=", "L_FIRMS"},                                  // 15
    {"CONTACT=", "CONTACT"},                                  // 16
    {"AYEAR=", "AYEAR"},                                      // 17
    {"MAINCONTACT=", "MAINCONTACT"},                          // 18
    {"ID_USER=", "ID_USER"},                                  // 19
    {"ID=", "ID"},                                            // 20
    {"VIDEO_URL=", "video_url"},                              // 21
}};
// Section 7, Tuning: 28 entries
inline constexpr std::array<RTransParams, 28> kTuningTransParams{{
    {"TYPE_DATA=tuning", ""},                                 // 0
    {"ACT=", "LOCAL_PARAM"},                                  // 1
    {"CONTACT=", "CONTACT"},                                  // 2
    {"NOTE=", "NOTE"},                                        // 3
    {"CONTACT_EMAIL=", "contact_email"},                      // 4
    {"MAINCONTACT=", "MAINCONTACT"},                          // 5
    {"ORIGCODE=", "origcode"},                                // 6
    {"SALED=", "saled"},                                      // 7
    {"ID_S_FIRMS=", "id_s_firms"},                            // 8
    {"NAME_FIRMS=", "name_firms"},                            // 9
    {"ID_S_MARKS=", "id_s_marks"},                            // 10
    {"NAME_MARKS=", "name_marks"},                            // 11
    {"ID_S_TOWN=", "id_s_town"},                              // 12
    {"NAME_TOWN=", "name_town"},                              // 13
    {"ID_S_TYPETUNING=", "id_s_typetuning"},                  // 14
    {"TYPE_TUNING=", "type_tuning"},                          // 15
    {"ID_S_PRESENCE=", "id_s_presence"},                      // 16
    {"NAME_PRESENCE=", "name_presence"},                      // 17
    {"ID_S_TYPECURRENCY=", "id_s_typecurrency"},              // 18
    {"NAME_CURRENCY=", "name_cur"},                           // 19
    {"BODY=", "body"},                                        // 20
    {"MODEL=", "model"},                                      // 21
    {"TNAME=", "name"},                                       // 22
    {"PRICEIN=", "pricein"},                                  // 23
    {"ID_USER=", "ID_USER"},                                  // 24
    {"ID=", "ID"},                                            // 25
    {"VIDEO_URL=", "video_url"},                              // 26
    {"USE_=", "use_"},                                        // 27
}};
// Section 8, Tyre: 30 entries
inline constexpr std::array<RTransParams, 30> kTyreTransParams{{
    {"TYPE_DATA=tyre", ""},                                   // 0
    {"ACT=", "LOCAL_PARAM"},                                  // 1
    {"CONTACT=", "CONTACT"},                                  // 2
    {"NOTE=", "NOTE"},                                        // 3
    {"CONTACT_EMAIL=", "contact_email"},                      // 4
    {"MAINCONTACT=", "MAINCONTACT"},                          // 5
    {"ORIGCODE=", "origcode"},                                // 6
    {"SALED=", "saled"},                                      // 7
    {"ID_S_TOWN=", "id_s_town"},                              // 8
    {"NAME_TOWN=", "name_town"},                              // 9
    {"ID_S_TYPECURRENCY=", "id_s_typecurrency"},              // 10
    {"NAME_CURRENCY=", "name_cur"},                           // 11
    {"PRICEIN=", "pricein"},                                  // 12
    {"USE_=", "use_"},                                        // 13
    {"TR_YEAR=", "tr_year"},                                  // 14
    {"TR_MODEL=", "tr_model"},                                // 15
    {"TR_MARKA=", "tr_marka"},                                // 16
    {"TR_SIZE=", "tr_size"},                                  // 17
    {"ID_S_TYPETYRE_WEATHER=", "id_s_typetyre_weather"},      // 18
    {"NAME_WEATHER=", "name_weather"},                        // 19
    {"COMPL=", "compl"},                                      // 20
    {"ID_S_TYPETYRE=", "id_s_typetyre"},                      // 21
    {"ID_S_TYPETYRE_CATEGORY=", "id_s_typetyre_category"},    // 22
    {"NAME_TYPETYRE_CATEGORY=", "name_cat"},                  // 23
    {"NAME_TYRE=", "name_tyre"},                              // 24
    {"ID_USER=", "ID_USER"},                                  // 25
    {"ID=", "ID"},                                            // 26
    {"VIDEO_URL=", "video_url"},                              // 27
    {"ID_S_PRESENCE=", "id_s_presence"},                      // 28
    {"NAME_PRESENCE=", "name_presence"},                      // 29
}};
// Section 9, Wheel: 31 entries
inline constexpr std::array<RTransParams, 31> kWheelTransParams{{
    {"TYPE_DATA=tyre", ""},                                   // 0
    {"ACT=", "LOCAL_PARAM"},                                  // 1
    {"CONTACT=", "CONTACT"},                                  // 2
    {"NOTE=", "NOTE"},                                        // 3
    {"CONTACT_EMAIL=", "contact_email"},                      // 4
    {"MAINCONTACT=", "MAINCONTACT"},                          // 5
    {"ORIGCODE=", "origcode"},                                // 6
    {"SALED=", "saled"},                                      // 7
    {"ID_S_TOWN=", "id_s_town"},                              // 8
    {"NAME_TOWN=", "name_town"},                              // 9
    {"ID_S_TYPECURRENCY=", "id_s_typecurrency"},              // 10
    {"NAME_CURRENCY=", "name_cur"},                           // 11
    {"PRICEIN=", "pricein"},                                  // 12
    {"WH_SIZE=", "wh_size"},                                  // 13
    {"WH_OFF=", "wh_off"},                                    // 14
    {"WH_PCB=", "wh_pcb"},                                    // 15
    {"WH_HOLE=", "wh_hole"},                                  // 16
    {"WH_FLANEC=", "wh_flanec"},                              // 17
    {"WH_MARKA=", "wh_marka"},                                // 18
    {"WH_MODEL=", "wh_model"},                                // 19
    {"ID_S_TYPETYRE_WEATHER=", "id_s_typetyre_weather"},      // 20
    {"NAME_WEATHER=", "name_weather"},                        // 21
    {"COMPL=", "compl"},                                      // 22
    {"ID_S_TYPETYRE=", "id_s_typetyre"},                      // 23
    {"NAME_TYRE=", "name_tyre"},                              // 24
    {"ID_USER=", "ID_USER"},                                  // 25
    {"ID=", "ID"},                                            // 26
    {"VIDEO_URL=", "video_url"},                              // 27
    {"USE_=", "use_"},                                        // 28
    {"ID_S_PRESENCE=", "id_s_presence"},                      // 29
    {"NAME_PRESENCE=", "name_presence"},                      // 30
}};
// Section 10, TyreWheel: 37 entries
inline constexpr std::array<RTransParams, 37> kTyreWheelTransParams{{
    {"TYPE_DATA=tyre", ""},                                   // 0
    {"ACT=", "LOCAL_PARAM"},                                  // 1
    {"CONTACT=", "CONTACT"},                                  // 2
    {"NOTE=", "NOTE"},                                        // 3
    {"CONTACT_EMAIL=", "contact_email"},                      // 4
    {"MAINCONTACT=", "MAINCONTACT"},                          // 5
    {"ORIGCODE=", "origcode"},                                // 6
    {"SALED=", "saled"},                                      // 7
    {"ID_S_TOWN=", "id_s_town"},                              // 8
    {"NAME_TOWN=", "name_town"},                              // 9
    {"ID_S_TYPECURRENCY=", "id_s_typecurrency"},              // 10
    {"NAME_CURRENCY=", "name_cur"},                           // 11
    {"PRICEIN=", "pricein"},                                  // 12
    {"WH_SIZE=", "wh_size"},                                  // 13
    {"WH_OFF=", "wh_off"},                                    // 14
    {"WH_PCB=", "wh_pcb"},                                    // 15
    {"WH_HOLE=", "wh_hole"},                                  // 16
    {"WH_FLANEC=", "wh_flanec"},                              // 17
    {"WH_MARKA=", "wh_marka"},                                // 18
    {"WH_MODEL=", "wh_model"},                                // 19
    {"USE_=", "use_"},                                        // 20
    {"TR_YEAR=", "tr_year"},                                  // 21
    {"TR_MODEL=", "tr_model"},                                // 22
    {"TR_MARKA=", "tr_marka"},                                // 23
    {"TR_SIZE=", "tr_size"},                                  // 24
    {"ID_S_TYPETYRE_CATEGORY=", "id_s_typetyre_category"},    // 25
    {"NAME_TYPETYRE_CATEGORY=", "name_cat"},                  // 26
    {"ID_S_TYPETYRE_WEATHER=", "id_s_typetyre_weather"},      // 27
    {"NAME_WEATHER=", "name_weather"},                        // 28
    {"COMPL=", "compl"},                                      // 29
    {"ID_S_TYPETYRE=", "id_s_typetyre"},                      // 30
    {"NAME_TYRE=", "name_tyre"},                              // 31
    {"ID_USER=", "ID_USER"},                                  // 32
    {"ID=", "ID"},                                            // 33
    {"VIDEO_URL=", "video_url"},                              // 34
    {"ID_S_PRESENCE=", "id_s_presence"},                      // 35
    {"NAME_PRESENCE=", "name_presence"},                      // 36
}};
// Section 11, Sound: 31 entries
inline constexpr std::array<RTransParams, 31> kSoundTransParams{{
    {"TYPE_DATA=sound", ""},                                  // 0
    {"ACT=", "local_param"},                                  // 1
    {"CONTACT=", "contact"},                                  // 2
    {"NOTE=", "note"},                                        // 3
    {"CONTACT_EMAIL=", "contact_email"},                      // 4
    {"MAINCONTACT=", "maincontact"},                          // 5
    {"ORIGCODE=", "origcode"},                                // 6
    {"SALED=", "saled"},                                      // 7
    {"ID_S_FIRMS=", "id_s_firms"},                            // 8
    {"NAME_FIRMS=", "sound_firm"},                            // 9
    {"ID_A_FIRMS=", "id_a_firms"},                            // 10
    {"NAME_SHMARKS=", "usual_firm"},                          // 11
    {"ID_S_TOWN=", "id_s_town"},                              // 12
    {"NAME_TOWN=", "town"},                                   // 13
    {"ID_S_SOUND_TYPE=", "id_s_sound_type"},                  // 14
    {"SOUND_TYPE=", "sound_type"},                            // 15
    {"ID_S_SOUND_CLASS=", "id_s_sound_class"},                // 16
    {"SOUND_CLASS=", "sound_class"},                          // 17
    {"ID_S_SOUND_SIZE=", "id_s_sound_size"},                  // 18
    {"SOUND_SIZE=", "sound_size"},                            // 19
    {"ID_S_TYPECURRENCY=", "id_s_typecurrency"},              // 20
    {"NAME_CURRENCY=", "currency_type"},                      // 21
    {"MODEL=", "sound_model"},                                // 22
    {"USE_=", "use_"},                                        // 23
    {"PRICEIN=", "pricein"},                                  // 24
    {"ID_USER=", "ID_USER"},                                  // 25
    {"ID=", "ID"},                                            // 26
    {"SOUND_OPTIONS_ID[]=", "bla-bla-bla"},                   // 27
    {"VIDEO_URL=", "video_url"},                              // 28
    {"ID_S_PRESENCE=", "id_s_presence"},                      // 29
    {"NAME_PRESENCE=", "name_presence"},                      // 30
}};
// Section 12, PowerParts: 32 entries
inline constexpr std::array<RTransParams, 32> kPowerPartsTransParams{{
    {"TYPE_DATA=powerparts", ""},                             // 0
    {"ACT=", "local_param"},                                  // 1
    {"CONTACT=", "contact"},                                  // 2
    {"NOTE=", "note"},                                        // 3
    {"CONTACT_EMAIL=", "contact_email"},                      // 4
    {"MAINCONTACT=", "maincontact"},                          // 5
    {"SALED=", "saled"},                                      // 6
    {"ID_S_FIRMS=", "id_s_firms"},                            // 7
    {"NAME_FIRMS=", "firm_name"},                             // 8
    {"ID_S_TOWN=", "id_s_town"},                              // 9
    {"NAME_TOWN=", "town_name"},                              // 10
    {"ID_S_TYPECURRENCY=", "id_s_typecurrency"},              // 11
    {"NAME_CURRENCY=", "cur_name"},                           // 12
    {"PRICEIN=", "pricein"},                                  // 13
    {"ID_USER=", "ID_USER"},                                  // 14
    {"ID=", "ID"},                                            // 15
    {"VIDEO_URL=", "video_url"},                              // 16
    {"MARK=", "mark"},                                        // 17
    {"ID_S_POS_FR=", "id_s_pos_FR"},                          // 18
    {"NAME_POS_FR=", "pos_FR"},                               // 19
    {"ID_S_POS_RL=", "id_s_pos_RL"},                          // 20
    {"NAME_POS_RL=", "pos_RL"},                               // 21
    {"ID_S_POS_UL=", "id_s_pos_UL"},                          // 22
    {"NAME_POS_UL=", "pos_UL"},                               // 23
    {"ID_S_COMPL=", "id_s_compl"},                            // 24
    {"NAME_COMPL=", "compl_name"},                            // 25
    {"NAME_PART=", "name"},                                   // 26
    {"OEM=", "OEM"},                                          // 27
    {"YEAR=", "ayear"},                                       // 28
    {"USE_=", "use_"},                                        // 29
    {"ID_S_PRESENCE=", "id_s_presence"},                      // 30
    {"NAME_PRESENCE=", "name_presence"},                      // 31
}};
// Section 13, MotoParts: 35 entries
inline constexpr std::array<RTransParams, 35> kMotoPartsTransParams{{
    {"TYPE_DATA=motoparts", ""},                              // 0
    {"ACT=", "local_param"},                                  // 1
    {"CONTACT=", "contact"},                                  // 2
    {"NOTE=", "note"},                                        // 3
    {"CONTACT_EMAIL=", "contact_email"},                      // 4
    {"MAINCONTACT=", "maincontact"},                          // 5
    {"SALED=", "saled"},                                      // 6
    {"ID_S_FIRMS=", "id_s_firms"},                            // 7
    {"NAME_FIRMS=", "name_firm"},                             // 8
    {"ID_S_TOWN=", "id_s_town"},                              // 9
    {"NAME_TOWN=", "town"},                                   // 10
    {"ID_S_TYPECURRENCY=", "id_s_typecurrency"},              // 11
    {"NAME_CURRENCY=", "currency_type"},                      // 12
    {"USE_=", "use_"},                                        // 13
    {"PRICEIN=", "pricein"},                                  // 14
    {"MARK=", "mark"},                                        // 15
    {"ID_S_POS_FR=", "id_s_pos_FR"},                          // 16
    {"NAME_POS_FR=", "pos_FR"},                               // 17
    {"ID_S_POS_RL=", "id_s_pos_RL"},                          // 18
    {"NAME_POS_RL=", "pos_RL"},                               // 19
    {"ID_S_POS_UL=", "id_s_pos_UL"},                          // 20
    {"NAME_POS_UL=", "pos_UL"},                               // 21
    {"ID_USER=", "ID_USER"},                                  // 22
    {"ID=", "ID"},                                            // 23
    {"VIDEO_URL=", "video_url"},                              // 24
    {"NAME=", "name"},                                        // 25
    {"FRAME=", "frame"},                                      // 26
    {"ENGINE=", "engine"},                                    // 27
    {"ID_S_TYPEMOTO=", "id_s_typemoto"},                      // 28
    {"NAME_TYPEMOTO=", "name_typemoto"},                      // 29
    {"ID_S_TYPEMOTOPARTS=", "id_s_typemotoparts"},            // 30
    {"NAME_TYPEMOTOPARTS=", "name_typemotoparts"},            // 31
    {"AYEAR=", "ayear"},                                      // 32
    {"ID_S_PRESENCE=", "id_s_presence"},                      // 33
    {"NAME_PRESENCE=", "name_presence"},                      // 34
}};

// Position N must hold section N's map, since ReadUploadFields and the compile checks index this
// table by section number. The spans view the inline constexpr arrays above, which live for the
// whole program, so no span outlives its data. Swapping two maps of different sizes fails the
// count check. Tyre, Wheel and TyreWheel all open with TYPE_DATA=tyre, so entry 0 alone does not
// tell those three apart. Constr has no USE_ or presence entries, and only Sound carries the
// options entry (its entry 27).
inline constexpr std::array<std::span<const RTransParams>, kSectionCount> TransParams{
    kAutoTransParams,   kSpecTransParams,      kMotoTransParams,  kWaterTransParams,      kHalfTransParams,
    kHlamTransParams,   kConstrTransParams,    kTuningTransParams, kTyreTransParams,      kWheelTransParams,
    kTyreWheelTransParams, kSoundTransParams,  kPowerPartsTransParams, kMotoPartsTransParams,
};

// ---------------------------------------------------------------------------
// Reading one ad row.

// One field of the body: written as "&" + key + value. entry is the index of
// the map entry it comes from (the options entry of Sound gives one field per
// option, all with the same entry).
struct UploadField {
    // Equal for every field made from the Sound options entry; it is also the number that opens an
    // error line about this entry, as in "Field 27 (SOUND_OPTIONS_ID[]=): ...".
    int entry = 0;
    // The map key as a QString, trailing '=' included, taken from a per-section cache built on
    // first use.
    QString key;
    // Empty for entry 0, for a column the row lacks and for an options entry with no options;
    // otherwise decoded text or update_repair.
    QString value;
    // Member-wise: entry, key and value must all match.
    bool operator==(const UploadField&) const = default;
};

struct UploadReadOptions {
    // When set, ACT gets update_repair for every raw column text that is not DEL after
    // upper-casing; a DEL value, in any case, is decoded and sent as usual.
    bool fullSync = false;      // the upload runs with full synchronisation
    // Applies to every column value but the Sound options, which are only decoded. Example: " 5\n"
    // goes out as "5" with strip and unchanged without it.
    bool strip = true;          // the size estimate reads the values unstripped
};

// The text of the ad row's column, looked up without regard to case;
// std::nullopt when the row has no such column.
using UploadRowReader = std::function<std::optional<QString>(const QString& column)>;
// The raw option texts of the car-audio ad with this hash, in the order the
// database returns them. May throw; the options entry then goes out empty.
using SoundOptionsReader = std::function<QStringList(const QString& hash)>;

// Every map entry yields at least one field, so fields.size() equals the map size except for Sound
// with two or more options: a Sound ad with 3 options gives 31 - 1 + 3 = 33 fields.
struct UploadFieldsResult {
    // In map order, with Sound's options in the order their reader returned them.
    std::vector<UploadField> fields;
    // One line per entry that could not be read (a column the row lacks, a
    // failed options read). Its key is still in fields, with an empty value,
    // and the entries after it follow as usual.
    QStringList errors;
};

// The fields of one ad of section, in map order, by the reading rule:
// an entry with no column gives its key alone; with full synchronisation the
// ACT entry gives "update_repair" unless the column reads "DEL" in any case;
// the Sound options entry gives one field per option, each with the key
// (with no options, the key alone, empty); every other value is the
// column's text decoded from character references and, with options.strip,
// stripped of blanks and control characters at both ends. soundOptions may be
// empty when section is not Sound (no options are then read).
UploadFieldsResult ReadUploadFields(int section, const UploadRowReader& row, const UploadReadOptions& options,
                                    const SoundOptionsReader& soundOptions = {});

// The fields joined as they go into the body: "&" + key + value each.
QString JoinUploadFields(const std::vector<UploadField>& fields);

// Reads the current row of an open query (the section's edit query); the
// reader refers to the query, which must outlive it.
UploadRowReader RowOfQuery(const Query& query);

// Reads a car-audio ad's options from basesound_options, the hash bound as a
// parameter: "select id_s_sound_options as sound_options from basesound_options
// where hash_basesound = ?". The reader refers to db.
SoundOptionsReader SoundOptionsOf(Database& db);

} // namespace kt
