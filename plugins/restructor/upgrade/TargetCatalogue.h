/*
 * Keeps the target column list as one compile-time string and checks its shape while compiling.
 * Constexpr helpers count the table paragraphs and the column entries, and reject two table names
 * that are equal up to ASCII case. The static_asserts fix both counts, so any edit to the text
 * must update them. CatalogueEntries in TargetStructure.cpp parses the same string at run time, so
 * both readers must agree on the layout. A table begins on a line whose first character is not a
 * space, and its columns are separated by commas that may span continuation lines.
 */
#pragma once
// The target structure of the database: every table that changed since the
// first shipped database file, with the columns to add or change, and every
// table that did not exist then, whole. This is the one place the target
// is written down; FillStructures turns it into the structure text that the
// upgrade checks and applies.
//
// Notation, one table per paragraph: "<table>:" at the start of a line, then
// its columns in order, separated by commas (continuation lines indented):
//
//     <column>[@<new name>]/<type>/<not null>/<default>/<primary key>
//
// <not null> and <primary key> are "0" for no and anything else for yes;
// <default> is the value without quotes and may be empty; <type> is written
// exactly as it is to be declared. A column with "@<new name>" is renamed.
// Tables stand in the order the upgrade takes them (new tables are created
// in this order). No field holds "/", "|", "," or a line break.

#include <cstddef>
#include <string_view>

namespace kt::restructure {

// Table lines must start at column 0 and continuation lines with a space, because StartsTable and
// the run-time parser tell them apart only by the first character. A comma at the end of a line
// carries the column list on; the last column of a table has none. Worked entry:
// use_of_tyre@use_/integer/99/1/0 is column use_of_tyre renamed to use_, integer, not null (99 is
// not "0"), default 1, not in the key. id/integer/0//1 is a nullable primary key with an empty
// default. Only whole columns are trimmed, so spaces inside a field, as in "varchar (255)" or the
// default "not read", are kept.
inline constexpr std::string_view kTargetCatalogue = R"catalogue(
autobase: pricein/real/99/0/0, priceout/real/99/0/0, note/varchar(4096)/99//0, datein/varchar(256)/99//0,
    run_by_russia/integer/99/2/0, pts_record/integer/99/1/0, video_url/varchar(256)/99//0,
    use_/integer/99/1/0, id_s_presence/integer/99/1/0
basetuning: pricein/real/99/0/0, priceout/real/99/0/0, note/varchar(4096)/99//0, datein/varchar(256)/99//0,
    video_url/varchar(256)/99//0, use_/integer/99/1/0
basetyre: pricein/real/99/0/0, note/varchar(4096)/99//0, datein/varchar(256)/99//0,
    id_s_typetyre_category/integer/99/1/0, video_url/varchar(256)/99//0, use_of_tyre@use_/integer/99/1/0,
    id_s_presence/integer/99/1/0
constrbase: note/varchar(4096)/99//0, datein/varchar(256)/99//0, video_url/varchar(256)/99//0,
    use_/integer/99/1/0, id_s_presence/integer/99/1/0
halfbase: note/varchar(4096)/99//0, datein/varchar(256)/99//0, video_url/varchar(256)/99//0,
    use_/integer/99/1/0, id_s_presence/integer/99/1/0
hlambase: note/varchar(4096)/99//0, datein/varchar(256)/99//0, video_url/varchar(256)/99//0,
    use_/integer/99/1/0, id_s_presence/integer/99/1/0
motobase: price/real/99/0/0, note/varchar(4096)/99//0, datein/varchar(256)/99//0,
    video_url/varchar(256)/99//0, use_/integer/99/1/0, id_s_presence/integer/99/1/0
specbase: price/real/99/0/0, note/varchar(4096)/99//0, datein/varchar(256)/99//0, motores/integer/99/0/0,
    liftalt/real/99/0/0, liftweight/real/99/0/0, tonnage/real/99/0/0, usefulcapacity/real/99/0/0,
    weight/real/99/0/0, video_url/varchar(256)/99//0, use_/integer/99/1/0, id_s_presence/integer/99/1/0
stockauto_beh: note/varchar(4096)/99//0
stockauto_docs: note/varchar(4096)/99//0
stockauto_stock: stock_value/varchar(4096)/99//0
waterbase: price/real/99/0/0, note/varchar(4096)/99//0, datein/varchar(256)/99//0,
    l_s_length/integer/99/2/0, video_url/varchar(256)/99//0, use_/integer/99/1/0,
    id_s_presence/integer/99/1/0
autobase_res: id/integer/0//1, par_id/integer/99/0/0, dateres/varchar(1024)/99/0/0, pr/varchar(32)/99//0,
    pricein/real/99/0/0, priceout/real/99/0/0, datein/varchar(256)/99//0, run/integer/99/0/0,
    note/varchar(4096)/99//0, photo/varchar(256)/99//0, status/integer/99/0/0, volume/integer/99/0/0,
    enginetype/integer/99/0/0, transtype/integer/99/0/0, helmtype/integer/99/0/0, saled/integer/99/0/0,
    options/integer/99/0/0, model/varchar(256)/99//0, l_s_firms/integer/99/0/0, l_s_marks/integer/99/0/0,
    l_s_town/integer/99/0/0, l_firms/integer/99/0/0, contact/varchar(256)/99//0, engine/varchar(256)/99//0,
    l_s_type/integer/99/0/0, amonth/integer/99/0/0, ayear/integer/99/0/0, l_ktuser/integer/99/0/0,
    origcode/varchar(256)/99//0, maincontact/varchar(256)/99//0, local_param/varchar(256)/99//0,
    local_value/varchar(256)/99//0, id_trv/varchar(256)/99//0, id_user/varchar(256)/99//0,
    l_autobase_driving_gear/integer/99/0/0, l_autobase_color/integer/99/0/0,
    id_s_typecurrency/integer/99/0/0, hash/varchar(32)/0//0, video_url/varchar(256)/99/0/0,
    run_by_russia/integer/99/2/0, pts_record/integer/99/1/0, use_/integer/99/1/0,
    id_s_presence/integer/99/1/0
basetuning_res: id/INTEGER/0//1, par_id/integer/99/0/0, dateres/varchar(1024)/99/0/0, pr/varchar(32)/99//0,
    pricein/real/99/0/0, priceout/real/99/0/0, name/varchar(256)/99//0, model/varchar(256)/99//0,
    body/varchar(256)/99//0, id_s_typecurrency/integer/99/1/0, datein/varchar(256)/99//0,
    note/varchar(4096)/99//0, photo/text/99//0, photo_preview/text/99//0, saled/integer/99/0/0,
    contact/varchar(256)/99//0, maincontact/varchar(256)/99//0, contact_email/varchar(256)/99//0,
    origcode/varchar(256)/99//0, l_ktuser/integer/99/0/0, id_s_presence/integer/99/0/0,
    id_s_typetuning/integer/99/0/0, id_s_town/integer/99/0/0, id_s_firms/integer/99/0/0,
    id_s_marks/integer/99/0/0, local_param/varchar(256)/99//0, local_value/varchar(256)/99//0,
    id_trv/varchar(256)/99//0, id_user/varchar(256)/99//0, hash/varchar(32)/99//0,
    video_url/varchar(256)/99//0, use_/integer/99/1/0
basetyre_res: id/INTEGER/0//1, par_id/integer/99/0/0, dateres/varchar(1024)/99//0, pr/varchar(32)/99//0,
    tr_size/varchar(255)/99/-/0, tr_marka/varchar(128)/99/-/0, tr_model/varchar(128)/99/-/0,
    tr_year/varchar(16)/99/-/0, wh_size/varchar(128)/99/-/0, wh_off/varchar(16)/99/-/0,
    wh_pcb/varchar(16)/99/-/0, wh_hole/integer/99/0/0, wh_flanec/varchar(16)/99/-/0,
    wh_marka/varchar(128)/99/-/0, wh_model/varchar(128)/99/-/0, compl/varchar(16)/99/-/0, photo/text/99//0,
    photo_preview/text/99//0, maincontact/varchar(255)/99//0, contact/varchar(255)/99//0,
    contact_email/varchar(255)/99//0, pricein/real/99/0/0, l_ktuser/integer/99/0/0,
    id_s_typecurrency/integer/99/1/0, note/varchar(4096)/99//0, datein/varchar(256)/99//0,
    id_s_town/integer/99/0/0, id_s_typetyre_weather/integer/99/1/0, id_s_typetyre/integer/99/1/0,
    origcode/varchar(16)/99//0, saled/integer/99/0/0, id_user/varchar(256)/99//0, id_trv/varchar(256)/99//0,
    local_value/varchar(256)/99//0, local_param/varchar(256)/99//0, hash/varchar(32)/99//0,
    id_s_typetyre_category/integer/99/1/0, video_url/varchar(256)/99//0, use_of_tyre@use_/integer/99/1/0,
    id_s_presence/integer/99/1/0
constrbase_res: id/integer/0//1, par_id/integer/99/0/0, dateres/varchar(1024)/99//0, pr/varchar(32)/99//0,
    datein/varchar(256)/99//0, ayear/integer/99/0/0, body/varchar(256)/99//0, engine/varchar(256)/99//0,
    photo/varchar(256)/99//0, note/varchar(4096)/99//0, contact/varchar(256)/99//0, l_s_town/integer/99/0/0,
    l_s_firms/integer/99/0/0, l_s_marks/integer/99/0/0, l_ktuser/integer/99/0/0, transtype/integer/99/0/0,
    l_firms/integer/99/0/0, saled/integer/99/0/0, maincontact/varchar(256)/99//0,
    local_param/varchar(256)/99//0, local_value/varchar(256)/99//0, id_trv/varchar(256)/99//0,
    id_user/varchar(256)/99//0, origcode/varchar(256)/99//0, hash/varchar(32)/99//0,
    video_url/varchar(256)/99//0, use_/integer/99/1/0, id_s_presence/integer/99/1/0
halfbase_res: id/integer/0//1, par_id/integer/99/0/0, dateres/varchar(1024)/99//0, pr/varchar(32)/99//0,
    datein/varchar(256)/99//0, ayear/integer/99/0/0, body/varchar(256)/99//0, engine/varchar(256)/99//0,
    photo/varchar(256)/99//0, note/varchar(4096)/99//0, contact/varchar(256)/99//0, l_s_town/integer/99/0/0,
    l_s_firms/integer/99/0/0, l_s_marks/integer/99/0/0, l_ktuser/integer/99/0/0, transtype/integer/99/0/0,
    l_firms/integer/99/0/0, saled/integer/99/0/0, maincontact/varchar(256)/99//0,
    local_param/varchar(256)/99//0, local_value/varchar(256)/99//0, id_trv/varchar(256)/99//0,
    id_user/varchar(256)/99//0, origcode/varchar(256)/99//0, hash/varchar(32)/99//0,
    video_url/varchar(256)/99//0, use_/integer/99/1/0, id_s_presence/integer/99/1/0
hlambase_res: id/integer/0//1, par_id/integer/99/0/0, dateres/varchar(1024)/99//0, pr/varchar(32)/99//0,
    datein/varchar(256)/99//0, ayear/integer/99/0/0, body/varchar(256)/99//0, engine/varchar(256)/99//0,
    photo/varchar(256)/99//0, note/varchar(4096)/99//0, contact/varchar(256)/99//0, l_s_town/integer/99/0/0,
    l_s_firms/integer/99/0/0, l_s_marks/integer/99/0/0, l_ktuser/integer/99/0/0, transtype/integer/99/0/0,
    l_firms/integer/99/0/0, saled/integer/99/0/0, maincontact/varchar(256)/99//0,
    local_param/varchar(256)/99//0, local_value/varchar(256)/99//0, id_trv/varchar(256)/99//0,
    id_user/varchar(256)/99//0, origcode/varchar(256)/99//0, hash/varchar(32)/99//0,
    video_url/varchar(256)/99//0, use_/integer/99/1/0, id_s_presence/integer/99/1/0
motobase_res: id/integer/0//1, par_id/integer/99/0/0, dateres/varchar(1024)/99//0, pr/varchar(32)/99//0,
    datein/varchar(256)/99//0, ayear/integer/99/0/0, volume/integer/99/0/0, price/real/99/0/0,
    photo/varchar(256)/99//0, note/varchar(4096)/99//0, contact/varchar(256)/99//0, mark/varchar(256)/99//0,
    l_s_town/integer/99/0/0, l_s_firms/integer/99/0/0, l_firms/integer/99/0/0, l_s_type/integer/99/0/0,
    l_ktuser/integer/99/0/0, saled/integer/99/0/0, maincontact/varchar(256)/99//0,
    local_param/varchar(256)/99//0, local_value/varchar(256)/99//0, id_s_typecurrency/integer/99/0/0,
    id_trv/varchar(256)/99//0, id_user/varchar(256)/99//0, origcode/varchar(256)/99//0,
    hash/varchar(32)/99//0, video_url/varchar(256)/99//0, use_/integer/99/1/0, id_s_presence/integer/99/1/0
stockauto_beh_res: id/integer/0//1, par_id/integer/99/0/0, dateres/varchar/99//0,
    id_baseauto/integer/99/0/0, note/varchar(4096)/99//0, photo/varchar(1024)/99//0,
    name/varchar(1024)/99//0, family_name/varchar(1024)/99//0, id_user/varchar(256)/99//0,
    User_act/varchar(256)/99//0
stockauto_docs_res: id/integer/0//1, par_id/integer/99/0/0, dateres/varchar(1024)/99//0,
    id_baseauto/integer/99/0/0, note/varchar(4096)/99//0, photo/varchar(1024)/99//0,
    name/varchar(1024)/99//0, id_user/varchar(256)/99//0, User_act/varchar(256)/99//0
stockauto_stock_res: id/integer/0//1, par_id/integer/99/0/0, dateres/varchar(1024)/99//0,
    id_baseauto/integer/99/0/0, svalue/varchar(4096)/99//0, sparam/varchar(1024)/99//0,
    name/varchar(1024)/99//0, family_name/varchar(1024)/99//0, id_user/varchar(256)/99//0,
    User_act/varchar(256)/99//0
waterbase_res: id/integer/0//1, par_id/integer/99/0/0, dateres/varchar(1024)/99//0, pr/varchar(32)/99//0,
    datein/varchar(256)/99//0, ayear/integer/99/0/0, volume/integer/99/0/0, price/real/99/0/0,
    photo/varchar(256)/99//0, note/varchar(4096)/99//0, contact/varchar(256)/99//0, mark/varchar(256)/99//0,
    l_s_town/integer/99/0/0, l_s_firms/integer/99/0/0, l_firms/integer/99/0/0, l_s_type/integer/99/0/0,
    l_ktuser/integet/99/0/0, saled/integer/99/0/0, maincontact/varchar(256)/99//0,
    local_param/varchar(256)/99//0, local_value/varchar(256)/99//0, id_s_typecurrency/integer/99/0/0,
    id_trv/varchar(256)/99//0, id_user/varchar(256)/99//0, power/float/99/0/0, len/float/99/0/0,
    origcode/varchar(256)/99//0, hash/varchar(32)/99//0, l_s_length/integer/99/2/0,
    video_url/varchar(256)/99//0, use_/integer/99/1/0, id_s_presence/integer/99/1/0
s_length: id/INTEGER/0//1, name/TEXT/0//0, name_en/TEXT/0//0, name_ru/TEXT/0//0, name_jp/TEXT/0//0
basesound: id/integer/0//1, id_trv/varchar(256)/99//0, pricein/real/99/0.00/0, priceout/real/99/0.00/0,
    id_s_typecurrency/integer/99/1/0, photo/varchar(256)/99//0, use_/integer/99/1/0, saled/integer/99/0/0,
    contact/varchar(255)/99//0, maincontact/varchar(32)/99//0, contact_email/varchar(255)/99//0,
    origcode/varchar(16)/99//0, datein/varchar(256)/99//0, note/varchar(4096)/99//0,
    id_s_sound_type/integer/99/0/0, id_s_sound_class/integer/99/0/0, id_s_sound_size/integer/99/0/0,
    id_s_town/integer/99/0/0, id_s_firms/integer/99/0/0, model/varchar(255)/99//0,
    id_a_firms/integer/99/0/0, id_user/varchar(256)/99//0, l_ktuser/integer/99/0/0,
    local_param/varchar(16)/99//0, local_value/varchar(16)/99//0, hash/varchar(32)/99//0,
    video_url/varchar(256)/99//0, id_s_presence/integer/99/1/0
basesound_options: id/integer/0//1, hash_basesound/varchar(32)/99/0/0, id_s_sound_options/integer/99/0/0
basesound_res: id/integer/0//1, par_id/integer/99//0, pr/varchar(32)/99//0, dateres/varchar(1024)/99//0,
    id_trv/varchar(256)/99//0, pricein/real/99/0.00/0, priceout/real/99/0.00/0,
    id_s_typecurrency/integer/99/1/0, photo/varchar(256)/99//0, use_/integer/99/1/0, saled/integer/99/0/0,
    contact/varchar(255)/99//0, maincontact/varchar(32)/99//0, contact_email/varchar(255)/99//0,
    origcode/varchar(16)/99//0, datein/varchar(256)/99//0, note/varchar(4096)/99//0,
    id_s_sound_type/integer/99/0/0, id_s_sound_class/integer/99/0/0, id_s_sound_size/integer/99/0/0,
    id_s_town/integer/99/0/0, id_s_firms/integer/99/0/0, model/varchar(255)/99//0,
    id_a_firms/integer/99/0/0, id_user/varchar(256)/99//0, l_ktuser/integer/99/0/0,
    local_param/varchar(16)/99//0, local_value/varchar(16)/99//0, hash/varchar(32)/99//0,
    hash_/varchar(32)/99//0, video_url/varchar(256)/99//0, id_s_presence/integer/99/1/0
s_sound_class: id/integer/0//1, id_s_sound_type/integer/99/0/0, name/varchar(255)/99//0,
    name_ru/varchar(255)/99//0, name_en/varchar(255)/99//0, name_jp/varchar(255)/99//0
s_sound_options: id/integer/0//1, id_s_sound_type/integer/99/0/0, name/varchar(255)/99//0,
    name_ru/varchar(255)/99//0, name_en/varchar(255)/99//0, name_jp/varchar(255)/99//0
s_sound_size: id/integer/0//1, id_s_sound_type/integer/99/0/0, name/varchar(255)/99//0,
    name_ru/varchar(255)/99//0, name_en/varchar(255)/99//0, name_jp/varchar(255)/99//0
s_sound_type: id/integer/0//1, name/varchar(255)/99//0, name_ru/varchar(255)/99//0,
    name_en/varchar(255)/99//0, name_jp/varchar(255)/99//0
news: id/integer/0//1, note/BLOB/99//0, note_type/varchar (255)/99//0, n_type/varchar (255)/99//0,
    n_id/integer/99/0/0, n_title/varchar (1024)/99//0, n_source/varchar (255)/99//0,
    n_source_type/varchar (255)/99//0, n_datein/float/99/0.0/0, n_flag/varchar (32)/99/not read/0
s_typetuning_category: id/INTEGER/0//1, name/varchar(255)/99//0, name_ru/varchar(255)/99//0,
    name_en/varchar(255)/99//0, name_jp/varchar(255)/99//0
s_typetyre_category: id/integer/0//1, name/varchar(25)/99//0, name_ru/varchar(25)/99//0,
    name_jp/varchar(25)/99//0
s_typetyre_pcd: id/integer/0//1, name/varchar(255)/99//0, name_ru/varchar(255)/99//0,
    name_en/varchar(255)/99//0, name_jp/varchar(255)/99//0
s_typetuning: id_s_typetuning_category/INTEGER/0//0
s_typetyre_size01: id_s_typetyre_category/INTEGER/0//0
s_typetyre_size02: id_s_typetyre_category/INTEGER/0//0
s_typetyre_size03: id_s_typetyre_category/INTEGER/0//0
specbase_res: motores/integer/99/0/0, liftalt/real/99/0/0, liftweight/real/99/0/0, tonnage/real/99/0/0,
    usefulcapacity/real/99/0/0, weight/real/99/0/0, price/real/99/0/0, video_url/varchar(256)/99//0,
    use_/integer/99/1/0, id_s_presence/integer/99/1/0
s_typebazaar: id/INTEGER/0//1, id_s_typebazaar/integer/99/0/0, name_ru/varchar(255)/99//0,
    name_en/varchar(255)/99//0, name_jp/varchar(255)/99//0, note/varchar(4096)/99//0
basemotoparts: id/integer/0//1, pricein/real/99/0/0, priceout/real/99/0/0, id_s_typecurrency/integer/99/0/0,
    datein/varchar(256)/99//0, note/varchar(4096)/99//0, photo/varchar(256)/99//0,
    video_url/varchar(255)/99//0, saled/integer/99/0/0, name/varchar(255)/99//0, model/varchar(20)/99//0,
    ayear/integer/99/0/0, contact/varchar(255)/99//0, maincontact/varchar(32)/99//0,
    contact_email/varchar(255)/99//0, origcode/varchar(16)/99//0, id_s_town/integer/99/0/0,
    id_s_firms/integer/99/0/0, id_s_marks/integer/99/0/0, mark/varchar(32)/99//0, hash/varchar(32)/99//0,
    id_s_pos_FR/integer/99/1/0, id_s_pos_RL/integer/99/1/0, id_s_pos_UL/integer/99/1/0,
    id_s_typemotoparts/integer/99/0/0, frame/varchar(255)/99//0, engine/varchar(255)/99//0,
    use_/integer/99/0/0, id_trv/varchar(255)/99//0, id_user/varchar(255)/99/0/0,
    local_param/varchar(255)/99/0/0, local_value/varchar(255)/99/0/0, id_s_typemoto/integer/99/0/0,
    l_ktuser/integer/99/0/0, firm/varchar(32)/99//0, id_s_presence/integer/99/1/0
basemotoparts_res: id/integer/0//1, pricein/real/99/0/0, priceout/real/99/0/0, par_id/integer/99/0/0,
    dateres/varchar(1024)/99/0/0, pr/varchar(32)/99//0, id_s_typecurrency/integer/99/0/0,
    datein/varchar(256)/99//0, note/varchar(4096)/99//0, photo/varchar(256)/99//0,
    video_url/varchar(255)/99//0, saled/integer/99/0/0, name/varchar(255)/99//0, model/varchar(20)/99//0,
    ayear/integer/99/0/0, contact/varchar(255)/99//0, maincontact/varchar(32)/99//0,
    contact_email/varchar(255)/99//0, origcode/varchar(16)/99//0, id_s_town/integer/99/0/0,
    id_s_firms/integer/99/0/0, id_s_marks/integer/99/0/0, mark/varchar(32)/99//0, hash/varchar(32)/99//0,
    id_s_pos_FR/integer/99/1/0, id_s_pos_RL/integer/99/1/0, id_s_pos_UL/integer/99/1/0,
    id_s_typemotoparts/integer/99/0/0, frame/varchar(255)/99//0, engine/varchar(255)/99//0,
    use_/integer/99/0/0, id_trv/varchar(255)/99//0, id_user/varchar(255)/99/0/0,
    local_param/varchar(255)/99/0/0, local_value/varchar(255)/99/0/0, l_ktuser/integer/99/0/0,
    id_s_typemoto/integer/99/0/0, id_s_presence/integer/99/1/0
basepowerparts: id/integer/0//1, pricein/real/99/0/0, priceout/real/99/0/0,
    id_s_typecurrency/integer/99/1/0, datein/varchar(256)/99//0, note/varchar(4096)/99//0,
    photo/varchar(256)/99//0, video_url/varchar(255)/99//0, saled/integer/99/0/0, amonth/integer/99/0/0,
    ayear/integer/99/0/0, contact/varchar(255)/99//0, maincontact/varchar(32)/99//0,
    contact_email/varchar(255)/99//0, origcode/varchar(16)/99//0, id_s_town/integer/99/0/0,
    category/varchar(255)/99//0, name/varchar(255)/99//0, OEM/varchar(255)/99//0, id_s_firms/integer/99/0/0,
    mark/varchar(20)/99//0, id_s_pos_FR/integer/99/1/0, id_s_pos_RL/integer/99/1/0,
    id_s_pos_UL/integer/99/1/0, id_s_compl/integer/99/1/0, id_trv/varchar(255)/99//0,
    id_user/varchar(255)/99//0, local_param/varchar(255)/99/0/0, local_value/varchar(255)/99/0/0,
    l_ktuser/integer/99/0/0, hash/varchar(32)/99//0, use_/integer/99/1/0, id_s_presence/integer/99/1/0
basepowerparts_res: id/integer/0//1, pricein/real/99/0/0, priceout/real/99/0/0, par_id/integer/99/0/0,
    dateres/varchar(1024)/99/0/0, pr/varchar(32)/99//0, id_s_typecurrency/integer/99/1/0,
    datein/varchar(256)/99//0, note/varchar(4096)/99//0, photo/varchar(256)/99//0,
    video_url/varchar(255)/99//0, saled/integer/99/0/0, amonth/integer/99/0/0, ayear/integer/99/0/0,
    contact/varchar(255)/99//0, maincontact/varchar(32)/99//0, contact_email/varchar(255)/99//0,
    origcode/varchar(16)/99//0, id_s_town/integer/99/0/0, category/varchar(255)/99//0,
    name/varchar(255)/99//0, OEM/varchar(255)/99//0, id_s_firms/integer/99/0/0, mark/varchar(20)/99//0,
    id_s_pos_FR/integer/99/1/0, id_s_pos_RL/integer/99/1/0, id_s_pos_UL/integer/99/1/0,
    id_s_compl/integer/99/1/0, id_trv/varchar(255)/99//0, id_user/varchar(255)/99/0/0,
    local_param/varchar(255)/99/0/0, local_value/varchar(255)/99/0/0, l_ktuser/integer/99/0/0,
    hash/varchar(32)/99//0, use_/integer/99/1/0, id_s_presence/integer/99/1/0
s_compl: id/integer/0//1, name/varchar(255)/99//0, name_ru/varchar(255)/99//0, name_en/varchar(255)/99//0,
    name_jp/varchar(255)/99//0
s_pos_FR: id/integer/0//1, name/varchar(255)/99//0, name_ru/varchar(255)/99//0, name_en/varchar(255)/99//0,
    name_jp/varchar(255)/99//0
s_pos_RL: id/integer/0//1, name/varchar(255)/99//0, name_ru/varchar(255)/99//0, name_en/varchar(255)/99//0,
    name_jp/varchar(255)/99//0
s_pos_UL: id/integer/0//1, name/varchar(255)/99//0, name_ru/varchar(255)/99//0, name_en/varchar(255)/99//0,
    name_jp/varchar(255)/99//0
s_typemotoparts: id/integer/0//1, id_s_typemotoparts_category/integer/99/0/0, name/varchar(255)/99/0/0,
    name_ru/varchar(255)/99/0/0, name_en/varchar(255)/99/0/0, name_jp/varchar(255)/99/0/0
s_typemotoparts_category: id/integer/0//1, name/varchar(255)/99//0, name_ru/varchar(255)/99//0,
    name_en/varchar(255)/99//0, name_jp/varchar(255)/99//0
)catalogue";

namespace catalogue_detail {

// True when position i is the first character of a table line. That means it is at the start of
// the text or just after a newline, and is neither a space (a continuation line) nor a newline (a
// blank line). The catalogue opens with a newline, so its first table, autobase, starts at index
// 1, not 0.
constexpr bool StartsTable(std::string_view text, std::size_t i)
{
    // The bounds test comes first so text[i] is read only in range. i == 0 is tested before text[i
    // - 1] so index 0 never reads before the start of the text.
    return i < text.size() && (i == 0 || text[i - 1] == '\n') && text[i] != ' ' && text[i] != '\n';
}

// Counts table paragraphs by testing every position with StartsTable. A table spread over several
// lines counts once, because each of its continuation lines starts with a space.
constexpr int CountTables(std::string_view text)
{
    int n = 0;
    // Used here only in constant expressions, so this scan over every character runs while
    // compiling.
    for (std::size_t i = 0; i < text.size(); ++i)
        n += StartsTable(text, i) ? 1 : 0;
    return n;
}

// Counts column entries as tables plus commas. A table of k columns holds k - 1 commas, and the
// table itself adds the missing one. For s_typetuning, with one column and no comma, that gives 0
// + 1 = 1. For s_typetyre_category, with four columns and three commas, it gives 3 + 1 = 4.
constexpr int CountEntries(std::string_view text)
{
    // A comma inside a field would be counted as one more entry, which is why the notation allows
    // no commas in fields.
    int n = CountTables(text);   // the last column of a table has no comma after it
    // Every comma counts, including those at the ends of lines, since they separate columns that
    // go on past the line break.
    for (char c : text)
        n += c == ',' ? 1 : 0;
    return n;
}

// Folds only ASCII 'A' to 'Z' to lower case and returns every other byte unchanged. This is enough
// for ASCII table names such as s_pos_FR.
constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Returns the name starting at i, up to but not including the next ':'. For the line "s_pos_FR:
// id/..." it yields "s_pos_FR". The name is not trimmed here, so a space before the colon would
// become part of it, whereas the run-time parser trims it.
constexpr std::string_view TableNameAt(std::string_view text, std::size_t i)
{
    std::size_t end = i;
    // Nothing stops this scan at a newline; if the text has no further ':', end reaches
    // text.size() and the rest of the text is returned.
    while (end < text.size() && text[end] != ':')
        ++end;
    // end - i is the length, so a ':' directly at i gives an empty name.
    return text.substr(i, end - i);
}

// Compares two names character by character after Lower, so "s_pos_FR" and "S_POS_fr" count as the
// same name.
constexpr bool SameName(std::string_view a, std::string_view b)
{
    // Names of different length never match, and this early return also keeps the loop below
    // inside both strings.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// Table names are matched without regard to case, so no two may differ in
// case alone (they would merge into one table).
constexpr bool TableNamesDistinct(std::string_view text)
{
    // Compares every table start i with every later table start j, so each pair is checked once.
    // With 51 tables that is 51 * 50 / 2 = 1275 name comparisons.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!StartsTable(text, i))
            continue;
        // The inner scan starts just past i, so a table is never compared with itself.
        for (std::size_t j = i + 1; j < text.size(); ++j)
            if (StartsTable(text, j) && SameName(TableNameAt(text, i), TableNameAt(text, j)))
                return false;
    }
    // Reached only when no two table starts share a name, including when the text holds one table
    // or none.
    return true;
}

} // namespace catalogue_detail

// The number of table paragraphs, fixed while compiling. These are the same paragraphs the
// run-time parser in TargetStructure.cpp splits into tables.
inline constexpr int kTargetTableCount = catalogue_detail::CountTables(kTargetCatalogue);
// The number of column entries; for this text it equals the number of entries CatalogueEntries
// yields, one per column, since both split on the same commas.
inline constexpr int kTargetEntryCount = catalogue_detail::CountEntries(kTargetCatalogue);

// Adding or removing a table stops the build until this number is updated. It also catches a
// paragraph that a stray leading space merged into the one above, or that a missing space split in
// two.
static_assert(kTargetTableCount == 51, "the target structure holds 51 tables");
// Likewise for columns: adding one means raising 663 by one, and a lost or extra comma changes the
// count and fails the build.
static_assert(kTargetEntryCount == 663, "the target structure holds 663 column entries");
// TTableInfo::Create gathers columns by a case-insensitive name compare. This check must therefore
// fold case the same way, or two such paragraphs would pass it and still be read as one table.
static_assert(catalogue_detail::TableNamesDistinct(kTargetCatalogue), "a table is written twice");

} // namespace kt::restructure
