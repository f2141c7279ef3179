// The databases the program ships: the first-shipped database with the rows
// the program needs, and the demo database with its invented dictionaries.

#include "core/activation/StartupChecks.h"
#include "core/db/DataModule.h"
#include "core/settings/Settings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace kt;
using namespace kt::test;

namespace {

// Gives the first cell of each row in the query's order; value(0) turns an empty row into an empty
// string.
QStringList Column(const SecondConnection& db, const QString& sql)
{
    QStringList out;
    for (const QStringList& row : db.rows(sql))
        out << row.value(0);
    return out;
}

// Lower-cases every column name so that comparisons ignore the case the schema was written in; the
// tests below read an empty set as a missing table.
QSet<QString> LowerColumns(const SecondConnection& db, const QString& table)
{
    QSet<QString> out;
    for (const QString& c : db.columns(table))
        out.insert(c.toLower());
    return out;
}

// Loops over these two check that both shipped files carry the same program rows.
const char* const kShippedDatabases[] = {KT_FIRST_SHIPPED_DB, KT_DEMO_DB};

// The dictionaries that the start-up check reads (one blank before
// s_typetyre_pcd, as the check writes it).
const char* const kCheckedDictionaries[] = {
    "s_typeauto",          "s_firms",           "s_marks",           "s_color",
    "s_driving_gear",      "s_typepower",       "s_typemoto",        "s_typewater",
    "s_name_engine",       "s_name_helm",       "s_name_trans",      "s_town",
    "s_month",             "s_typecurrency",    "s_presence",        "s_typetuning",
    "s_typetuning_category", "s_typetyre",      "s_typetyre_category", " s_typetyre_pcd",
    "s_typetyre_size01",   "s_typetyre_size02", "s_typetyre_size03", "s_typetyre_weather",
    "s_length",            "s_sound_class",     "s_sound_options",   "s_sound_size",
    "s_sound_type",        "s_pos_FR",          "s_pos_RL",          "s_pos_UL",
    "s_compl",             "s_typemotoparts",   "s_typemotoparts_category",
};

} // namespace

// Each of four program settings must appear exactly once in def, both in the starter file and in
// the demo file.
TEST(StarterDatabase, HoldsTheSeedRows)
{
    for (const char* path : {KT_STARTER_DB, KT_DEMO_DB}) {
        SecondConnection db(QString::fromUtf8(path));
        for (const char* name : {"counter_photo", "id_disk", "active_vol", "lang"})
            EXPECT_EQ(db.count(QStringLiteral("select * from def where name = '%1'").arg(name)), 1) << path << name;
        // Only the photo counter's value is fixed here, as "0"; the other three rows are checked
        // for presence alone.
        EXPECT_EQ(db.scalar("select value_ from def where name = 'counter_photo'"), "0");
    }
}

TEST(StarterDatabase, ShipsTheProgramValuesAndNoUser)
{
    // The name and value pairs def must hold, in id order: id_disk is shipped empty and the
    // language is EN.
    const std::vector<QStringList> values{{"counter_photo", "0"}, {"id_disk", ""}, {"active_vol", "0"}, {"lang", "EN"}};
    for (const char* path : kShippedDatabases) {
        SecondConnection db(QString::fromUtf8(path));
        // The demo's dictionaries are filled: the directories hint has no
        // need to show (the row it leaves once shown is there).
        std::vector<QStringList> expected = values;
        // The extra row is appended last because the query orders by id and hb_update is expected
        // after the four program rows.
        if (QLatin1String(path) == QLatin1String(KT_DEMO_DB))
            expected.push_back({"hb_update", "0"});
        // rows() gives each row as a string list, so the table must match exactly, with no row
        // extra, missing or out of order.
        EXPECT_EQ(db.rows("select name, value_ from def order by id"), expected) << path;
        EXPECT_EQ(db.count("select * from users"), 0) << path;   // the first login creates user "1"
        // users_rule links users to rights by id_users, so with no user it must be empty as well.
        EXPECT_EQ(db.count("select * from users_rule"), 0) << path;
    }
}

// The start's hint to update the directories, as the start decides it, on
// the databases as built: the starter database's first start shows it (its
// dictionaries are empty), the demo's does not (they are filled).
TEST(StarterDatabase, OnlyTheStarterDatabaseHintsAtUpdatingTheDirectories)
{
    // hint is what the first NeedHandbookUpdate must answer; dictionariesFilled is what
    // CheckDictionaries must report for the file.
    struct Case {
        const char* path;
        bool hint;
        bool dictionariesFilled;
    };
    // KT_PROGRAM_DEMO_DB is checked alongside KT_DEMO_DB and must answer as it does.
    const Case cases[] = {
        {KT_STARTER_DB, true, false},
        {KT_DEMO_DB, false, true},
        {KT_PROGRAM_DEMO_DB, false, true},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE tags every failure in this iteration with the file's path.
        SCOPED_TRACE(c.path);
        // Each case works on its file inside a temporary program folder, so whatever the first
        // NeedHandbookUpdate records stays there and the next case starts from its own file.
        TempProgramFolder folder(QString::fromUtf8(c.path));
        TDtModMain dm;
        // ASSERT stops the case if the database does not open, since every later check queries dm.
        ASSERT_TRUE(OpenDatabase(Settings::Program(), dm));
        EXPECT_EQ(NeedHandbookUpdate(dm), c.hint);
        QStringList tables;
        // trimmed() removes the leading blank of " s_typetyre_pcd", so CheckDictionaries gets
        // plain table names.
        for (const char* table : kCheckedDictionaries)
            tables << QString::fromUtf8(table).trimmed();
        EXPECT_EQ(CheckDictionaries(dm, tables), c.dictionariesFilled);
        // Shown once: the next start of the same file is silent.
        EXPECT_FALSE(NeedHandbookUpdate(dm));
    }
}

TEST(StarterDatabase, ShipsTheNineRights)
{
    // The nine right identifiers in users_point id order; Column keeps the query's order, so the
    // order is checked too.
    const QStringList rights{"adv_view", "adv_add", "adv_edit", "adv_del", "adv_send_to_torvane",
                             "prog_tuning", "manag_users", "hist_view", "handbook_update"};
    for (const char* path : kShippedDatabases) {
        SecondConnection db(QString::fromUtf8(path));
        EXPECT_EQ(Column(db, "select ident from users_point order by id"), rights) << path;
        // trim() makes a description made only of blanks count as empty.
        EXPECT_EQ(db.count("select * from users_point where trim(descr) = ''"), 0) << path;
        // The rules window tells rules apart by their descriptions.
        EXPECT_EQ(db.count("select distinct descr from users_point"), 9) << path;
    }
}

// The main window orders its groups by each group's first row, and its
// buttons stand in the order cars, machinery, motorcycles, boats, tuning,
// tyres.
TEST(StarterDatabase, ShipsTheSectionRowsInGroupOrder)
{
    // Each row is value_, value_02 and desc_ of one db_type row: the section code, its table and
    // its label; the three tyre sections share basetyre, and labels are matched character for
    // character, the double blank in "Cars  / half of car" included.
    const std::vector<QStringList> expected{
        {"auto", "baseauto", "Cars / cars"},
        {"auto2constr", "constrbase", "Cars / constructors"},
        {"auto2half", "halfbase", "Cars  / half of car"},
        {"auto2parts", "hlambase", "Cars / cars by parts"},
        {"power", "specbase", "Machinery / machinery"},
        {"power2powerparts", "basepowerparts", "Machinery / spare parts"},
        {"moto", "motobase", "Motorcycles / motorcycles"},
        {"moto2motoparts", "basemotoparts", "Motorcycles / spare parts"},
        {"water", "waterbase", "Boats"},
        {"tuning", "basetuning", "Tuning / tuning"},
        {"tuning2sound", "basesound", "Tuning / autosound"},
        {"tyre", "basetyre", "Tires / tires"},
        {"tyre2wheel", "basetyre", "Tires / alloy rims"},
        {"tyre2tyrewheel", "basetyre", "Tires / tires with alloy rims"},
    };
    for (const char* path : kShippedDatabases) {
        SecondConnection db(QString::fromUtf8(path));
        EXPECT_EQ(db.rows("select value_, value_02, desc_ from s_debris where key_ = 'db_type' order by id"), expected)
            << path;
        QStringList groups;
        for (const QString& code : Column(db, "select value_ from s_debris where key_ = 'db_type' order by id")) {
            // The group is the code before its first '2': "auto2parts" gives "auto", and "tyre"
            // gives "tyre" whole, since section returns the whole string when there is no '2'.
            const QString group = code.section(QLatin1Char('2'), 0, 0);
            // Keeping only first occurrences leaves the groups in the order their first rows
            // appear by id.
            if (!groups.contains(group))
                groups << group;
        }
        // Six groups in button order; a section row of one group placed before those of an earlier
        // group would change this list.
        EXPECT_EQ(groups, (QStringList{"auto", "power", "moto", "water", "tuning", "tyre"})) << path;
        // Every s_debris row must be a shown db_type row with an empty adv, so any other row is
        // counted here.
        EXPECT_EQ(db.count("select * from s_debris where bshow <> '1' or adv <> '' or key_ <> 'db_type'"), 0) << path;
    }
}

// The first-shipped database stands where the structure upgrade expects to
// find it: the tables the upgrade creates are absent, the columns it adds are
// missing, the column it renames has its old name.
TEST(StarterDatabase, FirstShippedIsAtTheFirstReleaseStructure)
{
    SecondConnection db(QStringLiteral(KT_FIRST_SHIPPED_DB));
    // Tables the upgrade creates must have no entry of that name in sqlite_master.
    for (const char* table : {"autobase_res", "basetyre_res", "stockauto_beh_res", "basesound", "basesound_options",
                              "basepowerparts", "basemotoparts", "news", "s_length", "s_sound_type", "s_pos_FR"})
        EXPECT_EQ(db.count(QStringLiteral("select name from sqlite_master where name = '%1'").arg(table)), 0) << table;
    // Each entry names a table, a column it must already have, and a column the upgrade brings,
    // which must still be absent; basetyre, for example, has use_of_tyre but not yet use_.
    const struct {
        const char* table;
        const char* present;
        const char* absent;
    } columns[] = {
        {"autobase", "options", "pricein"},
        {"specbase", "mark", "price"},
        {"specbase_res", "note", "motores"},
        {"basetyre", "use_of_tyre", "use_"},
        {"basetuning", "id_s_presence", "video_url"},
        {"waterbase", "power", "l_s_length"},
        {"stockauto_stock", "stock_param", "stock_value"},
        {"s_typetuning", "name", "id_s_typetuning_category"},
    };
    for (const auto& c : columns) {
        // The present and absent names are written in lower case, so they match the lower-cased
        // set whatever case the schema uses.
        const QSet<QString> live = LowerColumns(db, c.table);
        EXPECT_TRUE(live.contains(c.present)) << c.table << " " << c.present;
        EXPECT_FALSE(live.contains(c.absent)) << c.table << " " << c.absent;
    }
    // Every key is assigned by the database.
    for (const QStringList& t : db.rows("select name from sqlite_master where type = 'table'"))
        EXPECT_EQ(db.scalar(QStringLiteral("select lower(type) || ' ' || pk from pragma_table_info('%1') where name = 'id'")
                                .arg(t[0])),
                  "integer 1")
            << t[0].toStdString();
}

// The demo file needs at least one row in every dictionary the start-up check reads, so that check
// passes on it.
TEST(StarterDatabase, DemoFillsEveryCheckedDictionary)
{
    SecondConnection db(QStringLiteral(KT_DEMO_DB));
    // Here the name keeps its leading blank; SQL ignores whitespace after "from", so "
    // s_typetyre_pcd" still names the table.
    for (const char* table : kCheckedDictionaries)
        EXPECT_GE(db.count(QStringLiteral("select id from ") + QString::fromUtf8(table)), 1) << table;
    // Exactly one row: a second town of the same name would count 2.
    EXPECT_EQ(db.count("select * from s_town where name = 'Vladivostok'"), 1);
    // Every make of the cars editors has models, and every model a make.
    EXPECT_EQ(db.count("select * from s_firms f where type_of_firm like '%_auto_%' "
                       "and not exists (select 1 from s_marks m where m.id_s_firms = f.id)"),
              0);
    // The reverse direction: no model may point to a make id that does not exist.
    EXPECT_EQ(db.count("select * from s_marks m where not exists (select 1 from s_firms f where f.id = m.id_s_firms)"),
              0);
    // LIKE treats '_' as any single character, so '%_auto_%' matches "_auto_" and also any "auto"
    // with one character on each side; each kind needs at least one make.
    for (const char* kind : {"_auto_", "_power_", "_moto_", "_water_", "_sound_"})
        EXPECT_GE(db.count(QStringLiteral("select * from s_firms where type_of_firm like '%%1%'").arg(kind)), 1) << kind;
    // The editors list sizes, types and kinds by their parent ids.
    EXPECT_GE(db.count("select * from s_typetyre_size03 where id_s_typetyre_category = 1"), 1);
    // Every tuning type must point to an existing category, since the editor lists types by their
    // category id.
    EXPECT_EQ(db.count("select * from s_typetuning t where not exists "
                       "(select 1 from s_typetuning_category c where c.id = t.id_s_typetuning_category)"),
              0);
    // This demo file ships with no user, unlike KT_PROGRAM_DEMO_DB below, which holds exactly one.
    EXPECT_EQ(db.count("select * from users"), 0);
}

namespace {

// Every table and column that the section queries, the ad store, the change
// log, the login, the rights, the section model, the messages and the
// plug-ins name.
const struct {
    const char* table;
    // Column names separated by single blanks and written in lower case, as they are split and
    // compared below.
    const char* columns;
} kNamedColumns[] = {
    {"autobase",
     "id id_trv origcode volume ayear local_param pricein saled photo local_value id_user video_url "
     "l_s_town helmtype transtype l_s_firms l_s_marks l_s_type l_autobase_driving_gear l_autobase_color "
     "id_s_typecurrency enginetype id_s_presence datein engine run model note contact maincontact "
     "run_by_russia pts_record amonth l_ktuser hash l_firms priceout status options"},
    {"specbase",
     "id id_trv origcode volume ayear mark local_param price saled photo video_url local_value id_user "
     "l_s_town l_s_firms id_s_typecurrency l_s_type id_s_presence datein note contact maincontact l_ktuser "
     "hash motores liftalt liftweight tonnage usefulcapacity weight use_ l_firms"},
    {"motobase",
     "id id_trv origcode volume ayear mark local_param price saled video_url photo local_value id_user "
     "l_s_town id_s_typecurrency l_s_firms l_s_type id_s_presence datein note contact maincontact l_ktuser "
     "hash"},
    {"waterbase",
     "id id_trv origcode volume ayear mark local_param price saled photo power len local_value id_user "
     "l_s_town id_s_typecurrency l_s_firms l_s_type l_s_length video_url id_s_presence datein contact "
     "maincontact l_ktuser hash note use_"},
    {"halfbase",
     "id id_trv origcode ayear local_param video_url saled photo local_value id_user l_s_town l_s_firms "
     "l_s_marks transtype id_s_presence datein contact maincontact note engine body l_ktuser hash use_"},
    {"hlambase",
     "id id_trv origcode ayear local_param saled photo local_value id_user l_s_town l_s_firms l_s_marks "
     "transtype id_s_presence datein video_url contact maincontact note body engine l_ktuser hash use_"},
    {"constrbase",
     "id id_trv origcode ayear local_param saled photo local_value id_user l_s_town l_s_firms l_s_marks "
     "transtype id_s_presence datein video_url contact maincontact note engine body l_ktuser hash l_firms"},
    {"basetuning",
     "id id_trv origcode local_param pricein saled photo local_value id_user body model name id_s_town "
     "id_s_typetuning id_s_typecurrency id_s_marks id_s_firms contact note contact_email maincontact "
     "id_s_presence video_url use_ datein l_ktuser hash"},
    {"basetyre",
     "tr_size id id_trv origcode local_param pricein saled photo local_value id_user tr_marka tr_model "
     "use_ compl id_s_typetyre_category id_s_typetyre_weather id_s_typecurrency id_s_town contact "
     "maincontact note contact_email id_s_typetyre video_url tr_year id_s_presence datein l_ktuser "
     "wh_marka wh_model wh_off wh_size wh_pcb wh_hole wh_flanec hash"},
    {"basesound",
     "id_trv id origcode model saled photo pricein datein id_user local_value use_ id_s_typecurrency "
     "id_s_sound_type id_s_sound_class id_s_sound_size id_s_town id_s_firms id_a_firms hash id_s_presence "
     "note contact maincontact contact_email video_url local_param l_ktuser"},
    {"basepowerparts",
     "id id_trv datein mark name oem saled photo pricein local_value id_s_pos_fr id_s_pos_rl id_s_pos_ul "
     "id_s_town id_s_typecurrency id_s_firms id_s_compl note video_url amonth ayear contact maincontact "
     "contact_email origcode use_ id_user id_s_presence hash local_param l_ktuser"},
    {"basemotoparts",
     "id datein id_trv name mark ayear saled photo pricein local_value id_s_typemotoparts id_s_pos_fr "
     "id_s_pos_rl id_s_pos_ul id_s_firms id_s_typecurrency id_s_town id_s_presence note video_url model "
     "contact maincontact contact_email origcode hash frame engine use_ id_user local_param id_s_typemoto "
     "l_ktuser"},
    {"autobase_res",
     "id id_trv origcode datein volume ayear run model local_param pricein saled photo engine note "
     "local_value id_user contact maincontact pr video_url dateres par_id run_by_russia pts_record "
     "l_s_town helmtype transtype l_s_firms l_s_marks l_s_type l_autobase_driving_gear l_autobase_color "
     "id_s_typecurrency enginetype amonth id_s_presence hash l_ktuser"},
    {"specbase_res",
     "id pr dateres par_id id_trv origcode volume ayear mark local_param price video_url saled photo note "
     "local_value id_user contact maincontact l_s_town l_s_firms id_s_typecurrency l_s_type id_s_presence "
     "hash l_ktuser datein"},
    {"motobase_res",
     "id id_trv origcode volume video_url ayear mark local_param price saled photo local_value note "
     "id_user contact pr dateres par_id maincontact l_s_town id_s_typecurrency l_s_firms l_s_type "
     "id_s_presence hash l_ktuser datein"},
    {"waterbase_res",
     "id id_trv datein origcode volume ayear video_url mark local_param price saled photo power len "
     "local_value id_user contact pr dateres par_id maincontact l_s_town id_s_typecurrency l_s_firms "
     "id_s_presence l_s_type l_s_length hash l_ktuser"},
    {"halfbase_res",
     "id id_trv origcode ayear local_param saled photo local_value id_user contact maincontact video_url "
     "note engine pr dateres par_id body l_s_town l_s_firms l_s_marks id_s_presence transtype hash "
     "l_ktuser datein"},
    {"hlambase_res",
     "id id_trv origcode ayear local_param saled photo local_value id_user video_url contact maincontact "
     "note pr dateres par_id body engine l_s_town l_s_firms l_s_marks id_s_presence transtype hash "
     "l_ktuser datein"},
    {"constrbase_res",
     "id id_trv origcode ayear local_param saled photo local_value id_user video_url contact maincontact "
     "note pr dateres par_id engine body l_s_town l_s_firms l_s_marks id_s_presence transtype hash "
     "l_ktuser datein"},
    {"basetuning_res",
     "id id_trv origcode local_param pricein saled photo video_url local_value id_user body model name "
     "maincontact contact use_ contact_email pr dateres par_id note id_s_town id_s_typetuning "
     "id_s_typecurrency id_s_marks id_s_firms id_s_presence hash l_ktuser datein"},
    {"basetyre_res",
     "id id_trv origcode local_param pricein contact maincontact note contact_email saled video_url photo "
     "local_value id_user tr_marka id_s_town tr_model tr_size use_ tr_year pr dateres par_id "
     "id_s_typetyre_category compl id_s_typetyre_weather id_s_typetyre id_s_typecurrency id_s_presence "
     "wh_marka wh_model wh_hole wh_off wh_size wh_flanec wh_pcb hash l_ktuser datein"},
    {"basesound_res",
     "id_trv id id_s_typecurrency id_s_sound_type id_s_sound_size id_s_sound_class id_s_town id_s_firms "
     "id_a_firms pr dateres par_id origcode model saled photo note contact maincontact contact_email "
     "pricein datein id_user local_value local_param use_ video_url id_s_presence hash l_ktuser hash_"},
    {"basepowerparts_res",
     "id pricein id_s_typecurrency note datein photo video_url saled amonth ayear contact maincontact "
     "contact_email origcode id_s_town name oem id_s_firms mark use_ id_s_pos_fr id_s_pos_rl id_s_pos_ul "
     "id_s_compl id_user id_trv pr dateres par_id id_s_presence"},
    {"basemotoparts_res",
     "id pricein id_s_typecurrency datein note photo video_url saled name model ayear contact maincontact "
     "contact_email origcode id_s_town id_s_firms mark id_trv pr dateres par_id id_s_pos_fr id_s_pos_rl "
     "id_s_pos_ul id_s_typemotoparts frame engine use_ id_s_typemoto id_s_presence id_user"},
    {"basesound_options", "id hash_basesound id_s_sound_options"},
    {"stockauto_beh", "id note photo id_baseauto id_sa_beh"},
    {"stockauto_stock", "id stock_value stock_param id_baseauto id_sa_stock"},
    {"stockauto_docs", "id note photo id_baseauto id_sa_docs"},
    {"stockauto_beh_res", "id dateres id_user user_act par_id name family_name note photo id_baseauto"},
    {"stockauto_stock_res", "id dateres id_user user_act par_id name family_name svalue sparam id_baseauto"},
    {"stockauto_docs_res", "id dateres id_user user_act par_id name note id_baseauto photo"},
    {"users", "login name lname id pass disk_ident user_ident all_ident"},
    {"users_point", "id ident descr"},
    {"users_rule", "id_users id_users_point bit_read bit_write"},
    {"def", "name value_"},
    {"s_debris", "id key_ value_ value_02 desc_ bshow adv grid_res_info"},
    {"news", "id note note_type n_type n_id n_title n_source n_source_type n_datein n_flag"},
    {"s_typeauto", "name id"},
    {"s_marks", "name id id_s_firms"},
    {"s_firms", "name id type_of_firm"},
    {"s_driving_gear", "name id"},
    {"s_color", "name id"},
    {"s_name_trans", "name id"},
    {"s_name_helm", "name id"},
    {"s_name_engine", "name id"},
    {"s_town", "name id"},
    {"s_typecurrency", "name id name_ru"},
    {"s_presence", "name id"},
    {"s_month", "name id"},
    {"s_typepower", "name id"},
    {"s_typemoto", "name id"},
    {"s_typewater", "name id"},
    {"s_length", "name id"},
    {"s_typetuning", "name id id_s_typetuning_category"},
    {"s_typetyre_weather", "name id"},
    {"s_typetyre_category", "name id"},
    {"s_typetyre", "name id"},
    {"s_sound_type", "name id"},
    {"s_sound_class", "name id id_s_sound_type"},
    {"s_sound_size", "name id id_s_sound_type"},
    {"s_pos_rl", "name id"},
    {"s_pos_fr", "name id"},
    {"s_pos_ul", "name id"},
    {"s_compl", "id name"},
    {"s_typemotoparts", "name id id_s_typemotoparts_category"},
    {"s_typemotoparts_category", "id name"},
    {"s_sa_beh", "id name id_s_sa_beh_family"},
    {"s_sa_beh_family", "id name"},
    {"s_sa_stock", "id name id_s_sa_stock_family"},
    {"s_sa_stock_family", "id name"},
    {"s_sa_docs", "id name"},
    {"s_typetuning_category", "id name"},
    {"s_typetyre_pcd", "id name"},
    {"s_typetyre_size01", "id name id_s_typetyre_category"},
    {"s_typetyre_size02", "id name id_s_typetyre_category"},
    {"s_typetyre_size03", "id name id_s_typetyre_category"},
    {"s_sound_options", "id name id_s_sound_type"},
    {"s_typebazaar", "id"},
};

} // namespace

// The starter database, as the program finds it after its structure upgrade.
TEST(StarterDatabase, HoldsEveryTableAndColumnTheProgramNames)
{
    // Only the starter file is checked; a missing table fails once, and its columns are skipped
    // instead of each failing.
    SecondConnection db(QStringLiteral(KT_STARTER_DB));
    for (const auto& t : kNamedColumns) {
        const QSet<QString> live = LowerColumns(db, t.table);
        EXPECT_FALSE(live.isEmpty()) << "no table " << t.table;
        if (live.isEmpty())
            continue;
        // The split is on a single blank, so a double blank would give an empty name that matches
        // no column.
        for (const QString& c : QString::fromUtf8(t.columns).split(QLatin1Char(' ')))
            EXPECT_TRUE(live.contains(c)) << t.table << "." << c.toStdString();
    }
}

// A change of an ad copies the whole ad row into the history table.
TEST(StarterDatabase, EveryAdColumnHasItsHistoryColumn)
{
    SecondConnection db(QStringLiteral(KT_STARTER_DB));
    for (const char* table : {"autobase", "specbase", "motobase", "waterbase", "halfbase", "hlambase", "constrbase",
                              "basetuning", "basetyre", "basesound"}) {
        // Appending "_res" to an ad table's name gives its history table, for example
        // autobase_res.
        const QSet<QString> history = LowerColumns(db, QString::fromUtf8(table) + QStringLiteral("_res"));
        const QSet<QString> ad = LowerColumns(db, table);
        // A missing ad table would give an empty set and pass the loop below unchecked, so
        // emptiness is tested on its own.
        EXPECT_FALSE(ad.isEmpty()) << table;
        // Only ad-to-history is required; a history table may hold further columns such as pr,
        // dateres and par_id.
        for (const QString& c : ad)
            EXPECT_TRUE(c == "id" || history.contains(c)) << table << "." << c.toStdString();
    }
}

TEST(StarterDatabase, DemoAdsBelongToTheDemoUsersProgramId)
{
    // Lists show only the logged-in user's ads: the demo's single
    // passwordless user must own them, on any machine.
    SecondConnection db(QStringLiteral(KT_PROGRAM_DEMO_DB));
    // ASSERT, not EXPECT: the ids read next mean something only when there is exactly one user.
    ASSERT_EQ(db.count("select * from users"), 1);
    // The single user's password is empty.
    EXPECT_EQ(db.scalar("select pass from users"), "");
    // The program id is disk_ident followed by user_ident, and ads store it in id_user.
    const QString programId = db.scalar("select disk_ident || user_ident from users");
    // def's id_disk must match the user's disk_ident, so the id depends on the file and not on the
    // machine.
    EXPECT_EQ(db.scalar("select value_ from def where name = 'id_disk'"), db.scalar("select disk_ident from users"));
    for (const char* table : {"autobase", "motobase", "basetyre"}) {
        const int all = db.count(QStringLiteral("select id from %1").arg(table));
        // Each table must be non-empty, or the equality below would hold with zero rows.
        EXPECT_GT(all, 0) << table;
        // Every row must carry the program id: the matching count must equal the table's whole
        // count.
        EXPECT_EQ(db.count(QStringLiteral("select id from %1 where id_user = '%2'").arg(table, programId)), all) << table;
    }
}

// A demo ad names only what its editor can show for it: a car-audio ad's
// class and size are of its type (0: none, as the editor saves a type
// without sizes), so that opening and saving it changes nothing.
TEST(StarterDatabase, DemoAdsNameOnlyKindsOfTheirType)
{
    SecondConnection db(QStringLiteral(KT_PROGRAM_DEMO_DB));
    // ASSERT first, so that the checks below cannot pass on an empty table.
    ASSERT_GT(db.count("select id from basesound"), 0);
    // %1 fills all three places with "class" or "size", comparing id_s_sound_class with
    // s_sound_class and so on; coalesce turns a null reference into 0, and 0 is allowed.
    for (const char* kind : {"class", "size"})
        EXPECT_EQ(db.count(QStringLiteral("select a.id from basesound a where coalesce(a.id_s_sound_%1, 0) <> 0 "
                                          "and not exists (select 1 from s_sound_%1 k where k.id = a.id_s_sound_%1 "
                                          "and k.id_s_sound_type = a.id_s_sound_type)")
                               .arg(QLatin1String(kind))),
                  0)
            << kind;
}
