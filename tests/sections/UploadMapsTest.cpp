/*
 * Checks the upload maps that turn one ad's row from a section's edit query into an ordered list
 * of key/value fields, which JoinUploadFields then writes as an upload body. Each test builds an
 * UploadRowReader, either over an in-memory row through Reader or over a live query through
 * RowOfQuery, and passes it with the section and options to ReadUploadFields. The result holds the
 * fields in TransParams order and a list of error texts. The Sound section also needs an options
 * lookup, given as a callable or built from a database by SoundOptionsOf. The tests cover exact
 * bodies, the full-synchronisation ACT rule, decoding and stripping, missing columns, and the
 * schema.
 */
#include "sections/UploadMaps.h"

#include "core/db/Database.h"
#include "sections/SectionRegistry.h"
#include "sections/SqlTexts.h"
#include "tests/support/TestSupport.h"

#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kt;

namespace {

using Row = QHash<QString, QString>;

// An ad row as the edit query gives it: columns found without regard to case.
UploadRowReader Reader(const Row& row)
{
    // The lambda captures the row by reference, so the row must outlive the returned reader. Every
    // test here calls the reader only inside the ReadUploadFields call it was made for, while the
    // row is still in scope.
    return [&row](const QString& column) -> std::optional<QString> {
        // Row keys are all written in lower case, so lowering the asked name makes the lookup
        // case-blind: asking for "LOCAL_PARAM" or "local_param" finds the same entry.
        const auto it = row.constFind(column.toLower());
        // An absent column gives nullopt, unlike a column that is present but empty. The Tuning
        // test shows the difference: an absent column is reported as an error, while the empty
        // "contact" in every section case leaves the errors empty.
        if (it == row.constEnd())
            return std::nullopt;
        return *it;
    };
}

// One section's ad row and the exact body its fields must join to. Map keys can differ from column
// names: name_cur is sent as NAME_CURRENCY, Tuning's name as TNAME, PowerParts' name as NAME_PART
// and ayear as YEAR, and Water's l_s_length as ID_S_LENGTH.
struct SectionCase {
    // Section number, as used to index TransParams and SectionNames. The Wheel and TyreWheel cases
    // still expect TYPE_DATA=tyre.
    int section;
    // Column values keyed by lower-case name, read through Reader. Columns the map does not use
    // are ignored.
    Row row;
    // Expected joined body as UTF-8 text. It is read with QString::fromUtf8 so the non-ASCII town
    // name compares correctly.
    const char* body;
};

// One ad of every section: a note with quotes and a line break around it, a
// town name stored as character references, an empty contact. The Sound ad
// has two options, the second stored as character references.
const SectionCase kSectionCases[] = {
    {Auto, {
        {"local_param", "add"}, {"pricein", "pricein-0"}, {"run", "run-0"}, {"note", " Line \"one\"\r\n"},
        {"volume", "volume-0"}, {"origcode", "origcode-0"}, {"enginetype", "enginetype-0"},
        {"name_engine", "name_engine-0"}, {"transtype", "transtype-0"}, {"name_trans", "name_trans-0"},
        {"helmtype", "helmtype-0"}, {"name_helm", "name_helm-0"}, {"saled", "saled-0"}, {"options", "options-0"},
        {"model", "model-0"}, {"l_s_firms", "l_s_firms-0"}, {"name_firms", "name_firms-0"},
        {"l_s_marks", "l_s_marks-0"}, {"name_marks", "name_marks-0"}, {"l_s_town", "l_s_town-0"},
        {"name_town", "&#1052;&#1080;&#1088;"}, {"l_firms", "l_firms-0"}, {"contact", ""}, {"engine", "engine-0"},
        {"l_s_type", "l_s_type-0"}, {"name_type", "name_type-0"}, {"id_s_typecurrency", "id_s_typecurrency-0"},
        {"name_cur", "name_cur-0"}, {"amonth", "amonth-0"}, {"ayear", "ayear-0"}, {"maincontact", "maincontact-0"},
        {"id_user", "P1"}, {"id", "7"}, {"l_autobase_driving_gear", "l_autobase_driving_gear-0"},
        {"l_autobase_color", "l_autobase_color-0"}, {"run_by_russia", "run_by_russia-0"},
        {"pts_record", "pts_record-0"}, {"video_url", "video_url-0"}, {"use_", "use_-0"},
        {"id_s_presence", "id_s_presence-0"}, {"name_presence", "name_presence-0"},
     },
     "&TYPE_DATA=auto&ACT=add&PRICEIN=pricein-0&RUN=run-0&NOTE=Line \"one\"&VOLUME=volume-0"
     "&ORIGCODE=origcode-0&ENGINETYPE=enginetype-0&NAME_ENGINE=name_engine-0&TRANSTYPE=transtype-0"
     "&NAME_TRANS=name_trans-0&HELMTYPE=helmtype-0&NAME_HELM=name_helm-0&SALED=saled-0&OPTIONS=options-0"
     "&MODEL=model-0&L_S_FIRMS=l_s_firms-0&NAME_FIRMS=name_firms-0&L_S_MARKS=l_s_marks-0"
     "&NAME_MARKS=name_marks-0&L_S_TOWN=l_s_town-0&NAME_TOWN=Мир&L_FIRMS=l_firms-0&CONTACT="
     "&ENGINE=engine-0&L_S_TYPE=l_s_type-0&NAME_TYPE=name_type-0&ID_S_TYPECURRENCY=id_s_typecurrency-0"
     "&NAME_CURRENCY=name_cur-0&AMONTH=amonth-0&AYEAR=ayear-0&MAINCONTACT=maincontact-0&ID_USER=P1&ID=7"
     "&L_AUTOBASE_DRIVING_GEAR=l_autobase_driving_gear-0&L_AUTOBASE_COLOR=l_autobase_color-0"
     "&RUN_BY_RUSSIA=run_by_russia-0&PTS_RECORD=pts_record-0&VIDEO_URL=video_url-0&USE_=use_-0"
     "&ID_S_PRESENCE=id_s_presence-0&NAME_PRESENCE=name_presence-0"},
    {Spec, {
        {"local_param", "add"}, {"price", "price-1"}, {"id_s_typecurrency", "id_s_typecurrency-1"},
        {"name_cur", "name_cur-1"}, {"note", " Line \"one\"\r\n"}, {"volume", "volume-1"},
        {"motores", "motores-1"}, {"liftalt", "liftalt-1"}, {"liftweight", "liftweight-1"},
        {"tonnage", "tonnage-1"}, {"usefulcapacity", "usefulcapacity-1"}, {"weight", "weight-1"},
        {"origcode", "origcode-1"}, {"saled", "saled-1"}, {"l_s_firms", "l_s_firms-1"},
        {"name_firms", "name_firms-1"}, {"mark", "mark-1"}, {"l_s_town", "l_s_town-1"},
        {"name_town", "&#1052;&#1080;&#1088;"}, {"l_firms", "l_firms-1"}, {"contact", ""},
        {"l_s_type", "l_s_type-1"}, {"name_type", "name_type-1"}, {"ayear", "ayear-1"},
        {"maincontact", "maincontact-1"}, {"id_user", "P1"}, {"id", "7"}, {"video_url", "video_url-1"},
        {"use_", "use_-1"}, {"id_s_presence", "id_s_presence-1"}, {"name_presence", "name_presence-1"},
     },
     "&TYPE_DATA=spec&ACT=add&PRICE=price-1&ID_S_TYPECURRENCY=id_s_typecurrency-1&NAME_CURRENCY=name_cur-1"
     "&NOTE=Line \"one\"&VOLUME=volume-1&MOTORES=motores-1&LIFTALT=liftalt-1&LIFTWEIGHT=liftweight-1"
     "&TONNAGE=tonnage-1&USEFULCAPACITY=usefulcapacity-1&WEIGHT=weight-1&ORIGCODE=origcode-1&SALED=saled-1"
     "&L_S_FIRMS=l_s_firms-1&NAME_FIRMS=name_firms-1&MARK=mark-1&L_S_TOWN=l_s_town-1&NAME_TOWN=Мир"
     "&L_FIRMS=l_firms-1&CONTACT=&L_S_TYPE=l_s_type-1&NAME_TYPE=name_type-1&AYEAR=ayear-1"
     "&MAINCONTACT=maincontact-1&ID_USER=P1&ID=7&VIDEO_URL=video_url-1&USE_=use_-1"
     "&ID_S_PRESENCE=id_s_presence-1&NAME_PRESENCE=name_presence-1"},
    {Moto, {
        {"local_param", "add"}, {"id_s_typecurrency", "id_s_typecurrency-2"}, {"name_cur", "name_cur-2"},
        {"price", "price-2"}, {"note", " Line \"one\"\r\n"}, {"volume", "volume-2"}, {"origcode", "origcode-2"},
        {"saled", "saled-2"}, {"l_s_firms", "l_s_firms-2"}, {"name_firms", "name_firms-2"}, {"mark", "mark-2"},
        {"l_s_town", "l_s_town-2"}, {"name_town", "&#1052;&#1080;&#1088;"}, {"l_firms", "l_firms-2"},
        {"contact", ""}, {"l_s_type", "l_s_type-2"}, {"name_type", "name_type-2"}, {"ayear", "ayear-2"},
        {"maincontact", "maincontact-2"}, {"id_user", "P1"}, {"id", "7"}, {"video_url", "video_url-2"},
        {"use_", "use_-2"}, {"id_s_presence", "id_s_presence-2"}, {"name_presence", "name_presence-2"},
     },
     "&TYPE_DATA=moto&ACT=add&ID_S_TYPECURRENCY=id_s_typecurrency-2&NAME_CURRENCY=name_cur-2&PRICE=price-2"
     "&NOTE=Line \"one\"&VOLUME=volume-2&ORIGCODE=origcode-2&SALED=saled-2&L_S_FIRMS=l_s_firms-2"
     "&NAME_FIRMS=name_firms-2&MARK=mark-2&L_S_TOWN=l_s_town-2&NAME_TOWN=Мир&L_FIRMS=l_firms-2&CONTACT="
     "&L_S_TYPE=l_s_type-2&NAME_TYPE=name_type-2&AYEAR=ayear-2&MAINCONTACT=maincontact-2&ID_USER=P1&ID=7"
     "&VIDEO_URL=video_url-2&USE_=use_-2&ID_S_PRESENCE=id_s_presence-2&NAME_PRESENCE=name_presence-2"},
    {Water, {
        {"local_param", "add"}, {"price", "price-3"}, {"id_s_typecurrency", "id_s_typecurrency-3"},
        {"name_cur", "name_cur-3"}, {"power", "power-3"}, {"len", "len-3"},
        {"name_type_length", "name_type_length-3"}, {"l_s_length", "l_s_length-3"}, {"note", " Line \"one\"\r\n"},
        {"volume", "volume-3"}, {"origcode", "origcode-3"}, {"saled", "saled-3"}, {"l_s_firms", "l_s_firms-3"},
        {"name_firms", "name_firms-3"}, {"mark", "mark-3"}, {"l_s_town", "l_s_town-3"},
        {"name_town", "&#1052;&#1080;&#1088;"}, {"l_firms", "l_firms-3"}, {"contact", ""},
        {"l_s_type", "l_s_type-3"}, {"name_type", "name_type-3"}, {"ayear", "ayear-3"},
        {"maincontact", "maincontact-3"}, {"id_user", "P1"}, {"id", "7"}, {"video_url", "video_url-3"},
        {"use_", "use_-3"}, {"id_s_presence", "id_s_presence-3"}, {"name_presence", "name_presence-3"},
     },
     "&TYPE_DATA=water&ACT=add&PRICE=price-3&ID_S_TYPECURRENCY=id_s_typecurrency-3"
     "&NAME_CURRENCY=name_cur-3&POWER=power-3&LEN=len-3&NAME_LENGTH=name_type_length-3"
     "&ID_S_LENGTH=l_s_length-3&NOTE=Line \"one\"&VOLUME=volume-3&ORIGCODE=origcode-3&SALED=saled-3"
     "&L_S_FIRMS=l_s_firms-3&NAME_FIRMS=name_firms-3&MARK=mark-3&L_S_TOWN=l_s_town-3&NAME_TOWN=Мир"
     "&L_FIRMS=l_firms-3&CONTACT=&L_S_TYPE=l_s_type-3&NAME_TYPE=name_type-3&AYEAR=ayear-3"
     "&MAINCONTACT=maincontact-3&ID_USER=P1&ID=7&VIDEO_URL=video_url-3&USE_=use_-3"
     "&ID_S_PRESENCE=id_s_presence-3&NAME_PRESENCE=name_presence-3"},
    {Half, {
        {"local_param", "add"}, {"note", " Line \"one\"\r\n"}, {"body", "body-4"}, {"engine", "engine-4"},
        {"origcode", "origcode-4"}, {"saled", "saled-4"}, {"l_s_firms", "l_s_firms-4"},
        {"name_firms", "name_firms-4"}, {"l_s_marks", "l_s_marks-4"}, {"name_marks", "name_marks-4"},
        {"transtype", "transtype-4"}, {"name_trans", "name_trans-4"}, {"l_s_town", "l_s_town-4"},
        {"name_town", "&#1052;&#1080;&#1088;"}, {"l_firms", "l_firms-4"}, {"contact", ""}, {"ayear", "ayear-4"},
        {"maincontact", "maincontact-4"}, {"id_user", "P1"}, {"id", "7"}, {"video_url", "video_url-4"},
        {"use_", "use_-4"}, {"id_s_presence", "id_s_presence-4"}, {"name_presence", "name_presence-4"},
     },
     "&TYPE_DATA=half&ACT=add&NOTE=Line \"one\"&BODY=body-4&ENGINE=engine-4&ORIGCODE=origcode-4"
     "&SALED=saled-4&L_S_FIRMS=l_s_firms-4&NAME_FIRMS=name_firms-4&L_S_MARKS=l_s_marks-4"
     "&NAME_MARKS=name_marks-4&TRANSTYPE=transtype-4&NAME_TRANS=name_trans-4&L_S_TOWN=l_s_town-4"
     "&NAME_TOWN=Мир&L_FIRMS=l_firms-4&CONTACT=&AYEAR=ayear-4&MAINCONTACT=maincontact-4&ID_USER=P1&ID=7"
     "&VIDEO_URL=video_url-4&USE_=use_-4&ID_S_PRESENCE=id_s_presence-4&NAME_PRESENCE=name_presence-4"},
    {Hlam, {
        {"local_param", "add"}, {"note", " Line \"one\"\r\n"}, {"body", "body-5"}, {"engine", "engine-5"},
        {"origcode", "origcode-5"}, {"saled", "saled-5"}, {"l_s_firms", "l_s_firms-5"},
        {"name_firms", "name_firms-5"}, {"l_s_marks", "l_s_marks-5"}, {"name_marks", "name_marks-5"},
        {"transtype", "transtype-5"}, {"name_trans", "name_trans-5"}, {"l_s_town", "l_s_town-5"},
        {"name_town", "&#1052;&#1080;&#1088;"}, {"l_firms", "l_firms-5"}, {"contact", ""}, {"ayear", "ayear-5"},
        {"maincontact", "maincontact-5"}, {"id_user", "P1"}, {"id", "7"}, {"use_", "use_-5"},
        {"video_url", "video_url-5"}, {"id_s_presence", "id_s_presence-5"}, {"name_presence", "name_presence-5"},
     },
     "&TYPE_DATA=hlam&ACT=add&NOTE=Line \"one\"&BODY=body-5&ENGINE=engine-5&ORIGCODE=origcode-5"
     "&SALED=saled-5&L_S_FIRMS=l_s_firms-5&NAME_FIRMS=name_firms-5&L_S_MARKS=l_s_marks-5"
     "&NAME_MARKS=name_marks-5&TRANSTYPE=transtype-5&NAME_TRANS=name_trans-5&L_S_TOWN=l_s_town-5"
     "&NAME_TOWN=Мир&L_FIRMS=l_firms-5&CONTACT=&AYEAR=ayear-5&MAINCONTACT=maincontact-5&ID_USER=P1&ID=7"
     "&USE_=use_-5&VIDEO_URL=video_url-5&ID_S_PRESENCE=id_s_presence-5&NAME_PRESENCE=name_presence-5"},
    {Constr, {
        {"local_param", "add"}, {"note", " Line \"one\"\r\n"}, {"body", "body-6"}, {"engine", "engine-6"},
        {"origcode", "origcode-6"}, {"saled", "saled-6"}, {"l_s_firms", "l_s_firms-6"},
        {"name_firms", "name_firms-6"}, {"l_s_marks", "l_s_marks-6"}, {"name_marks", "name_marks-6"},
        {"transtype", "transtype-6"}, {"name_trans", "name_trans-6"}, {"l_s_town", "l_s_town-6"},
        {"name_town", "&#1052;&#1080;&#1088;"}, {"l_firms", "l_firms-6"}, {"contact", ""}, {"ayear", "ayear-6"},
        {"maincontact", "maincontact-6"}, {"id_user", "P1"}, {"id", "7"}, {"video_url", "video_url-6"},
     },
     "&TYPE_DATA=constr&ACT=add&NOTE=Line \"one\"&BODY=body-6&ENGINE=engine-6&ORIGCODE=origcode-6"
     "&SALED=saled-6&L_S_FIRMS=l_s_firms-6&NAME_FIRMS=name_firms-6&L_S_MARKS=l_s_marks-6"
     "&NAME_MARKS=name_marks-6&TRANSTYPE=transtype-6&NAME_TRANS=name_trans-6&L_S_TOWN=l_s_town-6"
     "&NAME_TOWN=Мир&L_FIRMS=l_firms-6&CONTACT=&AYEAR=ayear-6&MAINCONTACT=maincontact-6&ID_USER=P1&ID=7"
     "&VIDEO_URL=video_url-6"},
    {Tuning, {
        {"local_param", "add"}, {"contact", ""}, {"note", " Line \"one\"\r\n"},
        {"contact_email", "contact_email-7"}, {"maincontact", "maincontact-7"}, {"origcode", "origcode-7"},
        {"saled", "saled-7"}, {"id_s_firms", "id_s_firms-7"}, {"name_firms", "name_firms-7"},
        {"id_s_marks", "id_s_marks-7"}, {"name_marks", "name_marks-7"}, {"id_s_town", "id_s_town-7"},
        {"name_town", "&#1052;&#1080;&#1088;"}, {"id_s_typetuning", "id_s_typetuning-7"},
        {"type_tuning", "type_tuning-7"}, {"id_s_presence", "id_s_presence-7"},
        {"name_presence", "name_presence-7"}, {"id_s_typecurrency", "id_s_typecurrency-7"},
        {"name_cur", "name_cur-7"}, {"body", "body-7"}, {"model", "model-7"}, {"name", "name-7"},
        {"pricein", "pricein-7"}, {"id_user", "P1"}, {"id", "7"}, {"video_url", "video_url-7"}, {"use_", "use_-7"},
     },
     "&TYPE_DATA=tuning&ACT=add&CONTACT=&NOTE=Line \"one\"&CONTACT_EMAIL=contact_email-7"
     "&MAINCONTACT=maincontact-7&ORIGCODE=origcode-7&SALED=saled-7&ID_S_FIRMS=id_s_firms-7"
     "&NAME_FIRMS=name_firms-7&ID_S_MARKS=id_s_marks-7&NAME_MARKS=name_marks-7&ID_S_TOWN=id_s_town-7"
     "&NAME_TOWN=Мир&ID_S_TYPETUNING=id_s_typetuning-7&TYPE_TUNING=type_tuning-7"
     "&ID_S_PRESENCE=id_s_presence-7&NAME_PRESENCE=name_presence-7&ID_S_TYPECURRENCY=id_s_typecurrency-7"
     "&NAME_CURRENCY=name_cur-7&BODY=body-7&MODEL=model-7&TNAME=name-7&PRICEIN=pricein-7&ID_USER=P1&ID=7"
     "&VIDEO_URL=video_url-7&USE_=use_-7"},
    {Tyre, {
        {"local_param", "add"}, {"contact", ""}, {"note", " Line \"one\"\r\n"},
        {"contact_email", "contact_email-8"}, {"maincontact", "maincontact-8"}, {"origcode", "origcode-8"},
        {"saled", "saled-8"}, {"id_s_town", "id_s_town-8"}, {"name_town", "&#1052;&#1080;&#1088;"},
        {"id_s_typecurrency", "id_s_typecurrency-8"}, {"name_cur", "name_cur-8"}, {"pricein", "pricein-8"},
        {"use_", "use_-8"}, {"tr_year", "tr_year-8"}, {"tr_model", "tr_model-8"}, {"tr_marka", "tr_marka-8"},
        {"tr_size", "tr_size-8"}, {"id_s_typetyre_weather", "id_s_typetyre_weather-8"},
        {"name_weather", "name_weather-8"}, {"compl", "compl-8"}, {"id_s_typetyre", "id_s_typetyre-8"},
        {"id_s_typetyre_category", "id_s_typetyre_category-8"}, {"name_cat", "name_cat-8"},
        {"name_tyre", "name_tyre-8"}, {"id_user", "P1"}, {"id", "7"}, {"video_url", "video_url-8"},
        {"id_s_presence", "id_s_presence-8"}, {"name_presence", "name_presence-8"},
     },
     "&TYPE_DATA=tyre&ACT=add&CONTACT=&NOTE=Line \"one\"&CONTACT_EMAIL=contact_email-8"
     "&MAINCONTACT=maincontact-8&ORIGCODE=origcode-8&SALED=saled-8&ID_S_TOWN=id_s_town-8&NAME_TOWN=Мир"
     "&ID_S_TYPECURRENCY=id_s_typecurrency-8&NAME_CURRENCY=name_cur-8&PRICEIN=pricein-8&USE_=use_-8"
     "&TR_YEAR=tr_year-8&TR_MODEL=tr_model-8&TR_MARKA=tr_marka-8&TR_SIZE=tr_size-8"
     "&ID_S_TYPETYRE_WEATHER=id_s_typetyre_weather-8&NAME_WEATHER=name_weather-8&COMPL=compl-8"
     "&ID_S_TYPETYRE=id_s_typetyre-8&ID_S_TYPETYRE_CATEGORY=id_s_typetyre_category-8"
     "&NAME_TYPETYRE_CATEGORY=name_cat-8&NAME_TYRE=name_tyre-8&ID_USER=P1&ID=7&VIDEO_URL=video_url-8"
     "&ID_S_PRESENCE=id_s_presence-8&NAME_PRESENCE=name_presence-8"},
    {Wheel, {
        {"local_param", "add"}, {"contact", ""}, {"note", " Line \"one\"\r\n"},
        {"contact_email", "contact_email-9"}, {"maincontact", "maincontact-9"}, {"origcode", "origcode-9"},
        {"saled", "saled-9"}, {"id_s_town", "id_s_town-9"}, {"name_town", "&#1052;&#1080;&#1088;"},
        {"id_s_typecurrency", "id_s_typecurrency-9"}, {"name_cur", "name_cur-9"}, {"pricein", "pricein-9"},
        {"wh_size", "wh_size-9"}, {"wh_off", "wh_off-9"}, {"wh_pcb", "wh_pcb-9"}, {"wh_hole", "wh_hole-9"},
        {"wh_flanec", "wh_flanec-9"}, {"wh_marka", "wh_marka-9"}, {"wh_model", "wh_model-9"},
        {"id_s_typetyre_weather", "id_s_typetyre_weather-9"}, {"name_weather", "name_weather-9"},
        {"compl", "compl-9"}, {"id_s_typetyre", "id_s_typetyre-9"}, {"name_tyre", "name_tyre-9"},
        {"id_user", "P1"}, {"id", "7"}, {"video_url", "video_url-9"}, {"use_", "use_-9"},
        {"id_s_presence", "id_s_presence-9"}, {"name_presence", "name_presence-9"},
     },
     "&TYPE_DATA=tyre&ACT=add&CONTACT=&NOTE=Line \"one\"&CONTACT_EMAIL=contact_email-9"
     "&MAINCONTACT=maincontact-9&ORIGCODE=origcode-9&SALED=saled-9&ID_S_TOWN=id_s_town-9&NAME_TOWN=Мир"
     "&ID_S_TYPECURRENCY=id_s_typecurrency-9&NAME_CURRENCY=name_cur-9&PRICEIN=pricein-9&WH_SIZE=wh_size-9"
     "&WH_OFF=wh_off-9&WH_PCB=wh_pcb-9&WH_HOLE=wh_hole-9&WH_FLANEC=wh_flanec-9&WH_MARKA=wh_marka-9"
     "&WH_MODEL=wh_model-9&ID_S_TYPETYRE_WEATHER=id_s_typetyre_weather-9&NAME_WEATHER=name_weather-9"
     "&COMPL=compl-9&ID_S_TYPETYRE=id_s_typetyre-9&NAME_TYRE=name_tyre-9&ID_USER=P1&ID=7"
     "&VIDEO_URL=video_url-9&USE_=use_-9&ID_S_PRESENCE=id_s_presence-9&NAME_PRESENCE=name_presence-9"},
    {TyreWheel, {
        {"local_param", "add"}, {"contact", ""}, {"note", " Line \"one\"\r\n"},
        {"contact_email", "contact_email-10"}, {"maincontact", "maincontact-10"}, {"origcode", "origcode-10"},
        {"saled", "saled-10"}, {"id_s_town", "id_s_town-10"}, {"name_town", "&#1052;&#1080;&#1088;"},
        {"id_s_typecurrency", "id_s_typecurrency-10"}, {"name_cur", "name_cur-10"}, {"pricein", "pricein-10"},
        {"wh_size", "wh_size-10"}, {"wh_off", "wh_off-10"}, {"wh_pcb", "wh_pcb-10"}, {"wh_hole", "wh_hole-10"},
        {"wh_flanec", "wh_flanec-10"}, {"wh_marka", "wh_marka-10"}, {"wh_model", "wh_model-10"},
        {"use_", "use_-10"}, {"tr_year", "tr_year-10"}, {"tr_model", "tr_model-10"}, {"tr_marka", "tr_marka-10"},
        {"tr_size", "tr_size-10"}, {"id_s_typetyre_category", "id_s_typetyre_category-10"},
        {"name_cat", "name_cat-10"}, {"id_s_typetyre_weather", "id_s_typetyre_weather-10"},
        {"name_weather", "name_weather-10"}, {"compl", "compl-10"}, {"id_s_typetyre", "id_s_typetyre-10"},
        {"name_tyre", "name_tyre-10"}, {"id_user", "P1"}, {"id", "7"}, {"video_url", "video_url-10"},
        {"id_s_presence", "id_s_presence-10"}, {"name_presence", "name_presence-10"},
     },
     "&TYPE_DATA=tyre&ACT=add&CONTACT=&NOTE=Line \"one\"&CONTACT_EMAIL=contact_email-10"
     "&MAINCONTACT=maincontact-10&ORIGCODE=origcode-10&SALED=saled-10&ID_S_TOWN=id_s_town-10&NAME_TOWN=Мир"
     "&ID_S_TYPECURRENCY=id_s_typecurrency-10&NAME_CURRENCY=name_cur-10&PRICEIN=pricein-10"
     "&WH_SIZE=wh_size-10&WH_OFF=wh_off-10&WH_PCB=wh_pcb-10&WH_HOLE=wh_hole-10&WH_FLANEC=wh_flanec-10"
     "&WH_MARKA=wh_marka-10&WH_MODEL=wh_model-10&USE_=use_-10&TR_YEAR=tr_year-10&TR_MODEL=tr_model-10"
     "&TR_MARKA=tr_marka-10&TR_SIZE=tr_size-10&ID_S_TYPETYRE_CATEGORY=id_s_typetyre_category-10"
     "&NAME_TYPETYRE_CATEGORY=name_cat-10&ID_S_TYPETYRE_WEATHER=id_s_typetyre_weather-10"
     "&NAME_WEATHER=name_weather-10&COMPL=compl-10&ID_S_TYPETYRE=id_s_typetyre-10&NAME_TYRE=name_tyre-10"
     "&ID_USER=P1&ID=7&VIDEO_URL=video_url-10&ID_S_PRESENCE=id_s_presence-10"
     "&NAME_PRESENCE=name_presence-10"},
    {Sound, {
        {"local_param", "add"}, {"contact", ""}, {"note", " Line \"one\"\r\n"},
        {"contact_email", "contact_email-11"}, {"maincontact", "maincontact-11"}, {"origcode", "origcode-11"},
        {"saled", "saled-11"}, {"id_s_firms", "id_s_firms-11"}, {"sound_firm", "sound_firm-11"},
        {"id_a_firms", "id_a_firms-11"}, {"usual_firm", "usual_firm-11"}, {"id_s_town", "id_s_town-11"},
        {"town", "&#1052;&#1080;&#1088;"}, {"id_s_sound_type", "id_s_sound_type-11"},
        {"sound_type", "sound_type-11"}, {"id_s_sound_class", "id_s_sound_class-11"},
        {"sound_class", "sound_class-11"}, {"id_s_sound_size", "id_s_sound_size-11"},
        {"sound_size", "sound_size-11"}, {"id_s_typecurrency", "id_s_typecurrency-11"},
        {"currency_type", "currency_type-11"}, {"sound_model", "sound_model-11"}, {"use_", "use_-11"},
        {"pricein", "pricein-11"}, {"id_user", "P1"}, {"id", "7"}, {"video_url", "video_url-11"},
        {"id_s_presence", "id_s_presence-11"}, {"name_presence", "name_presence-11"}, {"hash", "H-11"},
     },
     "&TYPE_DATA=sound&ACT=add&CONTACT=&NOTE=Line \"one\"&CONTACT_EMAIL=contact_email-11"
     "&MAINCONTACT=maincontact-11&ORIGCODE=origcode-11&SALED=saled-11&ID_S_FIRMS=id_s_firms-11"
     "&NAME_FIRMS=sound_firm-11&ID_A_FIRMS=id_a_firms-11&NAME_SHMARKS=usual_firm-11&ID_S_TOWN=id_s_town-11"
     "&NAME_TOWN=Мир&ID_S_SOUND_TYPE=id_s_sound_type-11&SOUND_TYPE=sound_type-11"
     "&ID_S_SOUND_CLASS=id_s_sound_class-11&SOUND_CLASS=sound_class-11&ID_S_SOUND_SIZE=id_s_sound_size-11"
     "&SOUND_SIZE=sound_size-11&ID_S_TYPECURRENCY=id_s_typecurrency-11&NAME_CURRENCY=currency_type-11"
     "&MODEL=sound_model-11&USE_=use_-11&PRICEIN=pricein-11&ID_USER=P1&ID=7&SOUND_OPTIONS_ID[]=5"
     "&SOUND_OPTIONS_ID[]=12&VIDEO_URL=video_url-11&ID_S_PRESENCE=id_s_presence-11"
     "&NAME_PRESENCE=name_presence-11"},
    {PowerParts, {
        {"local_param", "add"}, {"contact", ""}, {"note", " Line \"one\"\r\n"},
        {"contact_email", "contact_email-12"}, {"maincontact", "maincontact-12"}, {"saled", "saled-12"},
        {"id_s_firms", "id_s_firms-12"}, {"firm_name", "firm_name-12"}, {"id_s_town", "id_s_town-12"},
        {"town_name", "&#1052;&#1080;&#1088;"}, {"id_s_typecurrency", "id_s_typecurrency-12"},
        {"cur_name", "cur_name-12"}, {"pricein", "pricein-12"}, {"id_user", "P1"}, {"id", "7"},
        {"video_url", "video_url-12"}, {"mark", "mark-12"}, {"id_s_pos_fr", "id_s_pos_fr-12"},
        {"pos_fr", "pos_fr-12"}, {"id_s_pos_rl", "id_s_pos_rl-12"}, {"pos_rl", "pos_rl-12"},
        {"id_s_pos_ul", "id_s_pos_ul-12"}, {"pos_ul", "pos_ul-12"}, {"id_s_compl", "id_s_compl-12"},
        {"compl_name", "compl_name-12"}, {"name", "name-12"}, {"oem", "oem-12"}, {"ayear", "ayear-12"},
        {"use_", "use_-12"}, {"id_s_presence", "id_s_presence-12"}, {"name_presence", "name_presence-12"},
     },
     "&TYPE_DATA=powerparts&ACT=add&CONTACT=&NOTE=Line \"one\"&CONTACT_EMAIL=contact_email-12"
     "&MAINCONTACT=maincontact-12&SALED=saled-12&ID_S_FIRMS=id_s_firms-12&NAME_FIRMS=firm_name-12"
     "&ID_S_TOWN=id_s_town-12&NAME_TOWN=Мир&ID_S_TYPECURRENCY=id_s_typecurrency-12"
     "&NAME_CURRENCY=cur_name-12&PRICEIN=pricein-12&ID_USER=P1&ID=7&VIDEO_URL=video_url-12&MARK=mark-12"
     "&ID_S_POS_FR=id_s_pos_fr-12&NAME_POS_FR=pos_fr-12&ID_S_POS_RL=id_s_pos_rl-12&NAME_POS_RL=pos_rl-12"
     "&ID_S_POS_UL=id_s_pos_ul-12&NAME_POS_UL=pos_ul-12&ID_S_COMPL=id_s_compl-12&NAME_COMPL=compl_name-12"
     "&NAME_PART=name-12&OEM=oem-12&YEAR=ayear-12&USE_=use_-12&ID_S_PRESENCE=id_s_presence-12"
     "&NAME_PRESENCE=name_presence-12"},
    {MotoParts, {
        {"local_param", "add"}, {"contact", ""}, {"note", " Line \"one\"\r\n"},
        {"contact_email", "contact_email-13"}, {"maincontact", "maincontact-13"}, {"saled", "saled-13"},
        {"id_s_firms", "id_s_firms-13"}, {"name_firm", "name_firm-13"}, {"id_s_town", "id_s_town-13"},
        {"town", "&#1052;&#1080;&#1088;"}, {"id_s_typecurrency", "id_s_typecurrency-13"},
        {"currency_type", "currency_type-13"}, {"use_", "use_-13"}, {"pricein", "pricein-13"}, {"mark", "mark-13"},
        {"id_s_pos_fr", "id_s_pos_fr-13"}, {"pos_fr", "pos_fr-13"}, {"id_s_pos_rl", "id_s_pos_rl-13"},
        {"pos_rl", "pos_rl-13"}, {"id_s_pos_ul", "id_s_pos_ul-13"}, {"pos_ul", "pos_ul-13"}, {"id_user", "P1"},
        {"id", "7"}, {"video_url", "video_url-13"}, {"name", "name-13"}, {"frame", "frame-13"},
        {"engine", "engine-13"}, {"id_s_typemoto", "id_s_typemoto-13"}, {"name_typemoto", "name_typemoto-13"},
        {"id_s_typemotoparts", "id_s_typemotoparts-13"}, {"name_typemotoparts", "name_typemotoparts-13"},
        {"ayear", "ayear-13"}, {"id_s_presence", "id_s_presence-13"}, {"name_presence", "name_presence-13"},
     },
     "&TYPE_DATA=motoparts&ACT=add&CONTACT=&NOTE=Line \"one\"&CONTACT_EMAIL=contact_email-13"
     "&MAINCONTACT=maincontact-13&SALED=saled-13&ID_S_FIRMS=id_s_firms-13&NAME_FIRMS=name_firm-13"
     "&ID_S_TOWN=id_s_town-13&NAME_TOWN=Мир&ID_S_TYPECURRENCY=id_s_typecurrency-13"
     "&NAME_CURRENCY=currency_type-13&USE_=use_-13&PRICEIN=pricein-13&MARK=mark-13"
     "&ID_S_POS_FR=id_s_pos_fr-13&NAME_POS_FR=pos_fr-13&ID_S_POS_RL=id_s_pos_rl-13&NAME_POS_RL=pos_rl-13"
     "&ID_S_POS_UL=id_s_pos_ul-13&NAME_POS_UL=pos_ul-13&ID_USER=P1&ID=7&VIDEO_URL=video_url-13"
     "&NAME=name-13&FRAME=frame-13&ENGINE=engine-13&ID_S_TYPEMOTO=id_s_typemoto-13"
     "&NAME_TYPEMOTO=name_typemoto-13&ID_S_TYPEMOTOPARTS=id_s_typemotoparts-13"
     "&NAME_TYPEMOTOPARTS=name_typemotoparts-13&AYEAR=ayear-13&ID_S_PRESENCE=id_s_presence-13"
     "&NAME_PRESENCE=name_presence-13"},
};

// Options lookup for the section cases. Only the Sound case's hash "H-11" has options, so any
// other hash gets none.
QStringList SoundOptions(const QString& hash)
{
    // The second option is stored as character references, so the Sound body shows that options
    // are decoded before they are sent.
    if (hash == QLatin1String("H-11"))
        return {QStringLiteral("5"), QStringLiteral("&#49;&#50;")};
    // An empty list still leaves one SOUND_OPTIONS_ID[] key with an empty value, as the options
    // test shows.
    return {};
}

} // namespace

// Compares each section's whole body character by character, so it fixes the order of the map
// entries as well as the key names and values.
TEST(UploadMaps, OneAdOfEverySectionGivesItsFieldsInMapOrder)
{
    // Requires exactly one case per section, so adding a section without adding its case fails
    // here rather than going untested.
    ASSERT_EQ(std::size(kSectionCases), std::size_t(kSectionCount));
    for (const SectionCase& c : kSectionCases) {
        // Failure messages print the section number, since the loop runs over every section in one
        // test.
        SCOPED_TRACE(c.section);
        // Empty options mean no full synchronisation and stripped values, so local_param "add" is
        // sent as ACT=add and the note loses its outer spaces and line break.
        const UploadFieldsResult r = ReadUploadFields(c.section, Reader(c.row), {}, SoundOptions);
        // Prints the joined errors, which name the field numbers and keys that failed.
        EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join('\n').toStdString();
        // Each field joins as "&", its key (which ends in "="), then its value. Values are not
        // escaped: the quotes and spaces of the note appear as they are.
        EXPECT_EQ(JoinUploadFields(r.fields), QString::fromUtf8(c.body));
        // The Sound options entry gives two fields, every other entry one.
        EXPECT_EQ(r.fields.size(), TransParams[c.section].size() + (c.section == Sound ? 1 : 0));
    }
}

// Under full synchronisation every pending change turns into update_repair, whatever it was,
// unless it reads as a delete. A delete keeps its own text, as the "Del" case shows.
TEST(UploadMaps, FullSynchronisationSendsEveryAdButADeletedOneAsARepair)
{
    // One pending change as stored in local_param, and the ACT value it must give.
    struct Case {
        // Raw local_param text. The empty string checks that a missing change is also sent as a
        // repair.
        const char* localParam;
        // Expected ACT value after the full-synchronisation rule.
        const char* act;
    } cases[] = {
        {"add", "update_repair"}, {"update", "update_repair"}, {"", "update_repair"},
        {"update_photo", "update_repair"}, {"del", "del"}, {"Del", "Del"},
        // Only the exact text "del" in any case counts as deleted.
        {" del ", "update_repair"},
    };
    // Each value is tried in three sections with different map layouts, to check that the rule
    // does not depend on the section.
    for (const Case& c : cases) {
        // Failure messages print the local_param value under test.
        SCOPED_TRACE(c.localParam);
        // The enum values are converted to int so the braced list has one element type for the
        // range-for.
        for (int section : {int(Auto), int(Sound), int(MotoParts)}) {
            // Only local_param is present. Every other column is missing, which adds errors that
            // this test does not check.
            const Row row{{"local_param", QString::fromUtf8(c.localParam)}};
            // Designated initialiser: only fullSync is set, and the other options keep their
            // defaults.
            const UploadFieldsResult r = ReadUploadFields(section, Reader(row), {.fullSync = true});
            // Guards the fields[1] access below, so a short result fails cleanly instead of
            // indexing out of range.
            ASSERT_GE(r.fields.size(), 2u);
            // Index 1 is ACT in every section's map, right after TYPE_DATA.
            EXPECT_EQ(r.fields[1].key, "ACT=");
            // The value is compared separately from the key, because fields keep the key, with its
            // "=", apart from the value.
            EXPECT_EQ(r.fields[1].value, QString::fromUtf8(c.act));
        }
    }
    // Without full synchronisation the pending change goes as it is.
    const Row row{{"local_param", " update\t"}};
    // With default options the value is stripped, so the tab and the leading space are gone, but
    // the pending change itself is not rewritten.
    EXPECT_EQ(ReadUploadFields(Auto, Reader(row), {}).fields[1].value, "update");
}

// Uses the Auto map, with one column for each kind of value: padded text with a control character,
// numeric character references, a named entity, and an empty value.
TEST(UploadMaps, ValuesAreDecodedAndStrippedUnlessTheEstimateAsksForThemRaw)
{
    // The note is surrounded by a tab, spaces and a control byte. Its inner quote, "&" and "="
    // must survive, since the body is not escaped.
    const Row row{{"note", "\t \"quoted\" & =x \x01"},
                  {"name_firms", "&#1058;&#1086;&#1088;"},
                  {"model", "&amp; no reference"},
                  {"origcode", ""}};
    // Finds a field by its full key, including "=". It returns "<missing>" so that a field that
    // was dropped fails differently from one that is present but empty.
    const auto valueOf = [](const UploadFieldsResult& r, const char* key) {
        // Linear scan, which is enough for one section's field list. The first match wins.
        for (const UploadField& f : r.fields)
            if (f.key == QLatin1String(key))
                return f.value;
        // Sentinel value that no column in this row holds.
        return QStringLiteral("<missing>");
    };
    // Default options: stripped and decoded, as for a real upload.
    const UploadFieldsResult sent = ReadUploadFields(Auto, Reader(row), {});
    // Stripping trims the tab, spaces and the trailing control byte from both ends only.
    EXPECT_EQ(valueOf(sent, "NOTE="), "\"quoted\" & =x");
    // Numeric character references are turned into the characters they stand for.
    EXPECT_EQ(valueOf(sent, "NAME_FIRMS="), QString::fromUtf8("Тор"));
    // A named entity is left as it is, so only numeric references are decoded.
    EXPECT_EQ(valueOf(sent, "MODEL="), "&amp; no reference");
    // A present but empty column gives an empty value, not the missing sentinel.
    EXPECT_EQ(valueOf(sent, "ORIGCODE="), "");

    // strip = false keeps values as stored, as the existing function name says an estimate needs
    // them.
    const UploadFieldsResult estimated = ReadUploadFields(Auto, Reader(row), {.strip = false});
    // Whitespace and the control byte stay when stripping is off.
    EXPECT_EQ(valueOf(estimated, "NOTE="), "\t \"quoted\" & =x \x01");
    // Decoding still happens when stripping is off, so the two steps are separate.
    EXPECT_EQ(valueOf(estimated, "NAME_FIRMS="), QString::fromUtf8("Тор"));
}

// A missing column does not stop the read: its key is still sent with an empty value, and the
// later entries keep their places.
TEST(UploadMaps, AMissingColumnSendsItsKeyEmptyAndTheNextEntryFollows)
{
    // The Tuning row lacks everything but its pending change and its note.
    const Row row{{"local_param", "add"}, {"note", "n"}};
    // Default options, so "add" is sent as ACT=add.
    const UploadFieldsResult r = ReadUploadFields(Tuning, Reader(row), {});
    // The field count still equals the map size, so nothing is skipped for a missing column.
    ASSERT_EQ(r.fields.size(), TransParams[Tuning].size());
    // Only the first five fields are joined. CONTACT= and CONTACT_EMAIL= come out empty around the
    // present NOTE.
    EXPECT_EQ(JoinUploadFields({r.fields.begin(), r.fields.begin() + 5}),
              "&TYPE_DATA=tuning&ACT=add&CONTACT=&NOTE=n&CONTACT_EMAIL=");
    // Every entry with a column but ACT and NOTE is reported, by number.
    EXPECT_EQ(r.errors.size(), qsizetype(TransParams[Tuning].size()) - 3);
    // Field numbers count from zero like r.fields, so CONTACT, the third field, is "Field 2". The
    // key follows in brackets.
    EXPECT_TRUE(r.errors.first().startsWith("Field 2 (CONTACT=)")) << r.errors.first().toStdString();
}

// The Sound map's options entry asks the callback for the ad's hash and sends one
// SOUND_OPTIONS_ID[] key per option returned.
TEST(UploadMaps, SoundOptionsFollowTheKeyOrLeaveItEmpty)
{
    // Not const, because the hash is removed later to test the missing-hash case.
    Row row{{"hash", "H-0"}, {"video_url", "v"}};
    // Records the hash the callback received, so the test can check which column is passed.
    QString askedFor;
    // Returns no options, which must still give the key once.
    const auto none = [&](const QString& hash) { askedFor = hash; return QStringList(); };
    const QString body = JoinUploadFields(ReadUploadFields(Sound, Reader(row), {}, none).fields);
    // The callback receives the value of the hash column as it is stored.
    EXPECT_EQ(askedFor, "H-0");
    // ID is missing, so it is empty. The empty list still gives one SOUND_OPTIONS_ID[] with an
    // empty value, placed between ID and VIDEO_URL.
    EXPECT_TRUE(body.contains("&ID=&SOUND_OPTIONS_ID[]=&VIDEO_URL=v&")) << body.toStdString();

    // Options are decoded but not stripped.
    const auto two = [](const QString&) { return QStringList{" 3 ", "&#52;"}; };
    // Runs with a callback that returns two options: one padded with spaces, one given as a
    // character reference.
    const QString body2 = JoinUploadFields(ReadUploadFields(Sound, Reader(row), {}, two).fields);
    // The padded option keeps its spaces while the reference is decoded, unlike column values,
    // which are also stripped.
    EXPECT_TRUE(body2.contains("&SOUND_OPTIONS_ID[]= 3 &SOUND_OPTIONS_ID[]=4&VIDEO_URL=v")) << body2.toStdString();

    // A failed read leaves the key empty and is reported; so does a missing hash.
    const auto failing = [](const QString&) -> QStringList { throw DbError("no such table", 1); };
    // The exception is caught inside ReadUploadFields and becomes an error entry; it does not
    // reach the test.
    UploadFieldsResult r = ReadUploadFields(Sound, Reader(row), {}, failing);
    // A failed lookup leaves the options key with an empty value, followed by VIDEO_URL.
    EXPECT_TRUE(JoinUploadFields(r.fields).contains("&SOUND_OPTIONS_ID[]=&VIDEO_URL=v"));
    // The database message is copied into the reported errors.
    EXPECT_TRUE(r.errors.join('\n').contains("no such table"));
    // Without a hash column the options cannot be asked for.
    row.remove("hash");
    // The `two` callback would return options, yet the key stays empty, so no options are sent
    // without a hash.
    r = ReadUploadFields(Sound, Reader(row), {}, two);
    // Same empty-key layout as for a failed lookup.
    EXPECT_TRUE(JoinUploadFields(r.fields).contains("&SOUND_OPTIONS_ID[]=&VIDEO_URL=v"));
    // The error names the missing column in double quotes.
    EXPECT_TRUE(r.errors.join('\n').contains("\"hash\""));
}

// Uses a real database file in a temporary folder: one part checks the options query, the other
// checks RowOfQuery over a live result.
TEST(UploadMaps, ReadsTheRowOfAQueryAndTheOptionsOfTheAdFromTheDatabase)
{
    // The folder and the database file in it are removed when the test ends.
    QTemporaryDir dir;
    Database db;
    // CreateIfMissing makes a new, empty database, so this test creates the only table it needs.
    db.open(dir.filePath("u.kdb"), Database::OpenMode::CreateIfMissing);
    // Only the columns the options lookup reads are created.
    db.exec("create table basesound_options (id integer primary key, hash_basesound varchar(50), "
            "id_s_sound_options integer)");
    // A hash with a double quote in it is compared as a value, never read as SQL.
    const QString hash = QStringLiteral("A\"B");
    // Option 7 is inserted before 3. The expected result below keeps that order, not numeric
    // order.
    for (int option : {7, 3})
        db.exec("insert into basesound_options (hash_basesound, id_s_sound_options) values (?, ?)", {hash, option});
    // A row with another hash, which must not appear in either result below.
    db.exec("insert into basesound_options (hash_basesound, id_s_sound_options) values ('other', 9)");
    // SoundOptionsOf(db) returns a lookup callable. Options come back as text, one per matching
    // row.
    EXPECT_EQ(SoundOptionsOf(db)(hash), (QStringList{"7", "3"}));
    // An unknown hash gives an empty list, not an error.
    EXPECT_EQ(SoundOptionsOf(db)("nothing"), QStringList());

    // Query is bound to the database it runs against.
    Query q(db);
    // The column aliases mix upper, lower and title case, to test that lookup ignores case.
    // pricein is a decimal number, not text.
    q.open("select 'del' as LOCAL_PARAM, ' x ' as Note, 1500.5 as pricein");
    // The reader reads the query's current row. The query is used only while it is still open in
    // this scope.
    const UploadRowReader row = RowOfQuery(q);
    // "local_param" finds the LOCAL_PARAM column.
    EXPECT_EQ(row("local_param"), std::optional<QString>("del"));
    // "PRICEIN" finds the lower-case alias. The number comes back as text with a comma as decimal
    // separator, and that text is what an upload would send.
    EXPECT_EQ(row("PRICEIN"), std::optional<QString>("1500,5"));
    // A column the query does not have gives nullopt, which ReadUploadFields reports as missing.
    EXPECT_EQ(row("run"), std::nullopt);
}

// Cross-checks every section's map against the schema: each column a map entry reads must be a
// field of that section's edit query in the program database.
TEST(UploadMaps, EveryMapColumnIsAColumnOfTheSectionsEditQuery)
{
    // Provides a program folder whose database holds the real schema and section queries.
    test::TempProgramFolder folder;
    Database db;
    db.open(folder.dbPath());
    // Sections are numbered 0 to kSectionCount - 1, the same range that indexes TransParams and
    // SectionNames.
    for (int s = 0; s < kSectionCount; ++s) {
        // Failure messages print the section name instead of its number.
        SCOPED_TRACE(SectionNames[s]);
        Query q(db);
        // The edit query must open on the real schema; a failure here stops only this section's
        // loop.
        ASSERT_NO_THROW(q.open(SqlText(s, kEditQuery)));
        // Walks every map entry of this section, in map order.
        for (const RTransParams& e : TransParams[s]) {
            // Entries with no column, such as a fixed key, have nothing to check. The options
            // entry reads the hash rather than a column of its own name.
            if (e.Column.empty() || e.Key == kSoundOptionsKey)
                continue;
            // On failure it prints both the key and the column it expects.
            EXPECT_TRUE(q.hasField(ToQString(e.Column))) << e.Key << " reads " << e.Column;
        }
        // The options entry reads the ad's hash.
        if (s == Sound) {
            // The options lookup needs the hash column, so the Sound edit query must return it.
            EXPECT_TRUE(q.hasField("hash"));
        }
    }
    // The options query must run on the program database without error, even for a hash that has
    // no options.
    EXPECT_NO_THROW(SoundOptionsOf(db)("x"));
}
