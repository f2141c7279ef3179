-- The database as the first release shipped it.
--
-- The build makes the starter database from this file and seed.sql. At its
-- first start the program's structure upgrade brings it to the current
-- structure: it adds the columns that later releases gave to the tables
-- below, renames basetyre.use_of_tyre to use_, and creates the tables that
-- did not exist then (the ads' history tables, the car-audio, machinery-parts
-- and motorcycle-parts sections, the messages table news, the car-audio
-- options and the newer dictionaries). Nothing here declares what the
-- upgrade adds, so a database made from this file is exactly what the upgrade
-- has to find.
--
-- How the columns of each group of tables were derived:
--
-- * Ad tables autobase, basetuning, basetyre, constrbase, halfbase, hlambase,
--   motobase, waterbase. Every change of an ad copies the whole ad row into
--   the ad's history table <table>_res, so each history table of the current
--   structure holds every column of its ad table. Each ad table here takes
--   the columns of its history twin, declared as the twin declares them
--   (type, not null, default), without the version bookkeeping par_id, pr and
--   dateres, and without the columns the upgrade adds to the ad table.
--   basetyre still has use_of_tyre (renamed by the upgrade). The twin's
--   misspelt type "integet" (waterbase.l_ktuser) is written integer; both
--   have integer affinity.
-- * specbase and specbase_res. Their history table is itself an older table,
--   so there is no complete twin to copy. The column set is the one the
--   machinery lists, edit form, history grid and upload name; each column is
--   declared as the motorcycle tables declare the column of the same name.
--   specbase_res holds par_id, dateres, pr and every column of specbase, and
--   also note and datein: the upgrade gives those two to specbase only, so
--   its history table had them from the start.
-- * Stock tables stockauto_beh, stockauto_docs, stockauto_stock. The ad's id
--   (id_baseauto), the id of the stock kind and the columns that a deleted
--   ad's stock rows carry into their history tables, declared as those
--   history tables declare them. The note and stock_value columns come with
--   the upgrade.
-- * Dictionaries (s_...). The pattern of the current dictionaries: id, an
--   optional parent id integer not null default 0 right after it, then name,
--   name_ru, name_en, name_jp varchar(255) not null default ''. Parent ids:
--   s_marks.id_s_firms, s_sa_beh.id_s_sa_beh_family,
--   s_sa_stock.id_s_sa_stock_family. s_firms also carries type_of_firm, the
--   section codes a make is listed under ('_auto_', '_power_', '_moto_',
--   '_water_', '_sound_', several joined). The category ids of s_typetuning
--   and s_typetyre_size01..03 come with the upgrade.
-- * users, users_point, users_rule, def, s_debris. The columns the program
--   and its plug-ins read and write: keys to other rows integer, everything
--   else text with the empty default (nothing requires them to be filled).
--
-- Every id is an integer primary key, so the database assigns it.

-- Ad tables of the first sections, each with the columns of its history twin
-- (history bookkeeping and later additions left out).

CREATE TABLE autobase (
    id                      integer primary key,
    run                     integer not null default 0,
    photo                   varchar(256) not null default '',
    status                  integer not null default 0,
    volume                  integer not null default 0,
    enginetype              integer not null default 0,
    transtype               integer not null default 0,
    helmtype                integer not null default 0,
    saled                   integer not null default 0,
    options                 integer not null default 0,
    model                   varchar(256) not null default '',
    l_s_firms               integer not null default 0,
    l_s_marks               integer not null default 0,
    l_s_town                integer not null default 0,
    l_firms                 integer not null default 0,
    contact                 varchar(256) not null default '',
    engine                  varchar(256) not null default '',
    l_s_type                integer not null default 0,
    amonth                  integer not null default 0,
    ayear                   integer not null default 0,
    l_ktuser                integer not null default 0,
    origcode                varchar(256) not null default '',
    maincontact             varchar(256) not null default '',
    local_param             varchar(256) not null default '',
    local_value             varchar(256) not null default '',
    id_trv                  varchar(256) not null default '',
    id_user                 varchar(256) not null default '',
    l_autobase_driving_gear integer not null default 0,
    l_autobase_color        integer not null default 0,
    id_s_typecurrency       integer not null default 0,
    hash                    varchar(32)
);

CREATE TABLE basetuning (
    id                integer primary key,
    name              varchar(256) not null default '',
    model             varchar(256) not null default '',
    body              varchar(256) not null default '',
    id_s_typecurrency integer not null default 1,
    photo             text not null default '',
    photo_preview     text not null default '',
    saled             integer not null default 0,
    contact           varchar(256) not null default '',
    maincontact       varchar(256) not null default '',
    contact_email     varchar(256) not null default '',
    origcode          varchar(256) not null default '',
    l_ktuser          integer not null default 0,
    id_s_presence     integer not null default 0,
    id_s_typetuning   integer not null default 0,
    id_s_town         integer not null default 0,
    id_s_firms        integer not null default 0,
    id_s_marks        integer not null default 0,
    local_param       varchar(256) not null default '',
    local_value       varchar(256) not null default '',
    id_trv            varchar(256) not null default '',
    id_user           varchar(256) not null default '',
    hash              varchar(32) not null default ''
);

CREATE TABLE basetyre (
    id                    integer primary key,
    tr_size               varchar(255) not null default '-',
    tr_marka              varchar(128) not null default '-',
    tr_model              varchar(128) not null default '-',
    tr_year               varchar(16) not null default '-',
    wh_size               varchar(128) not null default '-',
    wh_off                varchar(16) not null default '-',
    wh_pcb                varchar(16) not null default '-',
    wh_hole               integer not null default 0,
    wh_flanec             varchar(16) not null default '-',
    wh_marka              varchar(128) not null default '-',
    wh_model              varchar(128) not null default '-',
    compl                 varchar(16) not null default '-',
    photo                 text not null default '',
    photo_preview         text not null default '',
    maincontact           varchar(255) not null default '',
    contact               varchar(255) not null default '',
    contact_email         varchar(255) not null default '',
    l_ktuser              integer not null default 0,
    id_s_typecurrency     integer not null default 1,
    id_s_town             integer not null default 0,
    id_s_typetyre_weather integer not null default 1,
    id_s_typetyre         integer not null default 1,
    origcode              varchar(16) not null default '',
    saled                 integer not null default 0,
    id_user               varchar(256) not null default '',
    id_trv                varchar(256) not null default '',
    local_value           varchar(256) not null default '',
    local_param           varchar(256) not null default '',
    hash                  varchar(32) not null default '',
    use_of_tyre           integer not null default 1
);

CREATE TABLE constrbase (
    id          integer primary key,
    ayear       integer not null default 0,
    body        varchar(256) not null default '',
    engine      varchar(256) not null default '',
    photo       varchar(256) not null default '',
    contact     varchar(256) not null default '',
    l_s_town    integer not null default 0,
    l_s_firms   integer not null default 0,
    l_s_marks   integer not null default 0,
    l_ktuser    integer not null default 0,
    transtype   integer not null default 0,
    l_firms     integer not null default 0,
    saled       integer not null default 0,
    maincontact varchar(256) not null default '',
    local_param varchar(256) not null default '',
    local_value varchar(256) not null default '',
    id_trv      varchar(256) not null default '',
    id_user     varchar(256) not null default '',
    origcode    varchar(256) not null default '',
    hash        varchar(32) not null default ''
);

CREATE TABLE halfbase (
    id          integer primary key,
    ayear       integer not null default 0,
    body        varchar(256) not null default '',
    engine      varchar(256) not null default '',
    photo       varchar(256) not null default '',
    contact     varchar(256) not null default '',
    l_s_town    integer not null default 0,
    l_s_firms   integer not null default 0,
    l_s_marks   integer not null default 0,
    l_ktuser    integer not null default 0,
    transtype   integer not null default 0,
    l_firms     integer not null default 0,
    saled       integer not null default 0,
    maincontact varchar(256) not null default '',
    local_param varchar(256) not null default '',
    local_value varchar(256) not null default '',
    id_trv      varchar(256) not null default '',
    id_user     varchar(256) not null default '',
    origcode    varchar(256) not null default '',
    hash        varchar(32) not null default ''
);

CREATE TABLE hlambase (
    id          integer primary key,
    ayear       integer not null default 0,
    body        varchar(256) not null default '',
    engine      varchar(256) not null default '',
    photo       varchar(256) not null default '',
    contact     varchar(256) not null default '',
    l_s_town    integer not null default 0,
    l_s_firms   integer not null default 0,
    l_s_marks   integer not null default 0,
    l_ktuser    integer not null default 0,
    transtype   integer not null default 0,
    l_firms     integer not null default 0,
    saled       integer not null default 0,
    maincontact varchar(256) not null default '',
    local_param varchar(256) not null default '',
    local_value varchar(256) not null default '',
    id_trv      varchar(256) not null default '',
    id_user     varchar(256) not null default '',
    origcode    varchar(256) not null default '',
    hash        varchar(32) not null default ''
);

CREATE TABLE motobase (
    id                integer primary key,
    ayear             integer not null default 0,
    volume            integer not null default 0,
    photo             varchar(256) not null default '',
    contact           varchar(256) not null default '',
    mark              varchar(256) not null default '',
    l_s_town          integer not null default 0,
    l_s_firms         integer not null default 0,
    l_firms           integer not null default 0,
    l_s_type          integer not null default 0,
    l_ktuser          integer not null default 0,
    saled             integer not null default 0,
    maincontact       varchar(256) not null default '',
    local_param       varchar(256) not null default '',
    local_value       varchar(256) not null default '',
    id_s_typecurrency integer not null default 0,
    id_trv            varchar(256) not null default '',
    id_user           varchar(256) not null default '',
    origcode          varchar(256) not null default '',
    hash              varchar(32) not null default ''
);

CREATE TABLE waterbase (
    id                integer primary key,
    ayear             integer not null default 0,
    volume            integer not null default 0,
    photo             varchar(256) not null default '',
    contact           varchar(256) not null default '',
    mark              varchar(256) not null default '',
    l_s_town          integer not null default 0,
    l_s_firms         integer not null default 0,
    l_firms           integer not null default 0,
    l_s_type          integer not null default 0,
    l_ktuser          integer not null default 0,
    saled             integer not null default 0,
    maincontact       varchar(256) not null default '',
    local_param       varchar(256) not null default '',
    local_value       varchar(256) not null default '',
    id_s_typecurrency integer not null default 0,
    id_trv            varchar(256) not null default '',
    id_user           varchar(256) not null default '',
    power             float not null default 0,
    len               float not null default 0,
    origcode          varchar(256) not null default '',
    hash              varchar(32) not null default ''
);

-- Machinery: the column set named by its queries, editors and upload, each
-- declared as the motorcycle tables declare the column of the same name.

CREATE TABLE specbase (
    id                integer primary key,
    ayear             integer not null default 0,
    volume            integer not null default 0,
    photo             varchar(256) not null default '',
    contact           varchar(256) not null default '',
    mark              varchar(256) not null default '',
    l_s_town          integer not null default 0,
    l_s_firms         integer not null default 0,
    l_firms           integer not null default 0,
    l_s_type          integer not null default 0,
    l_ktuser          integer not null default 0,
    saled             integer not null default 0,
    maincontact       varchar(256) not null default '',
    local_param       varchar(256) not null default '',
    local_value       varchar(256) not null default '',
    id_s_typecurrency integer not null default 0,
    id_trv            varchar(256) not null default '',
    id_user           varchar(256) not null default '',
    origcode          varchar(256) not null default '',
    hash              varchar(32) not null default ''
);

CREATE TABLE specbase_res (
    id                integer primary key,
    par_id            integer not null default 0,
    dateres           varchar(1024) not null default '',
    pr                varchar(32) not null default '',
    datein            varchar(256) not null default '',
    ayear             integer not null default 0,
    volume            integer not null default 0,
    photo             varchar(256) not null default '',
    note              varchar(4096) not null default '',
    contact           varchar(256) not null default '',
    mark              varchar(256) not null default '',
    l_s_town          integer not null default 0,
    l_s_firms         integer not null default 0,
    l_firms           integer not null default 0,
    l_s_type          integer not null default 0,
    l_ktuser          integer not null default 0,
    saled             integer not null default 0,
    maincontact       varchar(256) not null default '',
    local_param       varchar(256) not null default '',
    local_value       varchar(256) not null default '',
    id_s_typecurrency integer not null default 0,
    id_trv            varchar(256) not null default '',
    id_user           varchar(256) not null default '',
    origcode          varchar(256) not null default '',
    hash              varchar(32) not null default ''
);

-- Stock records of a car ad.

CREATE TABLE stockauto_beh (
    id          integer primary key,
    id_baseauto integer not null default 0,
    id_sa_beh   integer not null default 0,
    photo       varchar(1024) not null default ''
);

CREATE TABLE stockauto_docs (
    id          integer primary key,
    id_baseauto integer not null default 0,
    id_sa_docs  integer not null default 0,
    photo       varchar(1024) not null default ''
);

CREATE TABLE stockauto_stock (
    id          integer primary key,
    id_baseauto integer not null default 0,
    id_sa_stock integer not null default 0,
    stock_param varchar(1024) not null default ''
);

-- Dictionaries.

CREATE TABLE s_typeauto (
    id      integer primary key,
    name    varchar(255) not null default '',
    name_ru varchar(255) not null default '',
    name_en varchar(255) not null default '',
    name_jp varchar(255) not null default ''
);

CREATE TABLE s_firms (
    id           integer primary key,
    name         varchar(255) not null default '',
    name_ru      varchar(255) not null default '',
    name_en      varchar(255) not null default '',
    name_jp      varchar(255) not null default '',
    type_of_firm varchar(255) not null default ''
);

CREATE TABLE s_marks (
    id         integer primary key,
    id_s_firms integer not null default 0,
    name       varchar(255) not null default '',
    name_ru    varchar(255) not null default '',
    name_en    varchar(255) not null default '',
    name_jp    varchar(255) not null default ''
);

CREATE TABLE s_color (
    id      integer primary key,
    name    varchar(255) not null default '',
    name_ru varchar(255) not null default '',
    name_en varchar(255) not null default '',
    name_jp varchar(255) not null default ''
);

CREATE TABLE s_driving_gear (
    id      integer primary key,
    name    varchar(255) not null default '',
    name_ru varchar(255) not null default '',
    name_en varchar(255) not null default '',
    name_jp varchar(255) not null default ''
);

CREATE TABLE s_typepower (
    id      integer primary key,
    name    varchar(255) not null default '',
    name_ru varchar(255) not null default '',
    name_en varchar(255) not null default '',
    name_jp varchar(255) not null default ''
);

CREATE TABLE s_typemoto (
    id      integer primary key,
    name    varchar(255) not null default '',
    name_ru varchar(255) not null default '',
    name_en varchar(255) not null default '',
    name_jp varchar(255) not null default ''
);

CREATE TABLE s_typewater (
    id      integer primary key,
    name    varchar(255) not null default '',
    name_ru varchar(255) not null default '',
    name_en varchar(255) not null default '',
    name_jp varchar(255) not null default ''
);

CREATE TABLE s_name_engine (
    id      integer primary key,
    name    varchar(255) not null default '',
    name_ru varchar(255) not null default '',
    name_en varchar(255) not null default '',
    name_jp varchar(255) not null default ''
);

CREATE TABLE s_name_helm (
    id      integer primary key,
    name    varchar(255) not null default '',
    name_ru varchar(255) not null default '',
    name_en varchar(255) not null default '',
    name_jp varchar(255) not null default ''
);

CREATE TABLE s_name_trans (
    id      integer primary key,
    name    varchar(255) not null default '',
    name_ru varchar(255) not null default '',
    name_en varchar(255) not null default '',
    name_jp varchar(255) not null default ''
);

CREATE TABLE s_town (
    id      integer primary key,
    name    varchar(255) not null default '',
    name_ru varchar(255) not null default '',
    name_en varchar(255) not null default '',
    name_jp varchar(255) not null default ''
);

CREATE TABLE s_month (
    id      integer primary key,
    name    varchar(255) not null default '',
    name_ru varchar(255) not null default '',
    name_en varchar(255) not null default '',
    name_jp varchar(255) not null default ''
);

CREATE TABLE s_typecurrency (
    id      integer primary key,
    name    varchar(255) not null default '',
    name_ru varchar(255) not null default '',
    name_en varchar(255) not null default '',
    name_jp varchar(255) not null default ''
);

CREATE TABLE s_presence (
    id      integer primary key,
    name    varchar(255) not null default '',
    name_ru varchar(255) not null default '',
    name_en varchar(255) not null default '',
    name_jp varchar(255) not null default ''
);

CREATE TABLE s_typetuning (
    id      integer primary key,
    name    varchar(255) not null default '',
    name_ru varchar(255) not null default '',
    name_en varchar(255) not null default '',
    name_jp varchar(255) not null default ''
);

CREATE TABLE s_typetyre (
    id      integer primary key,
    name    varchar(255) not null default '',
    name_ru varchar(255) not null default '',
    name_en varchar(255) not null default '',
    name_jp varchar(255) not null default ''
);

CREATE TABLE s_typetyre_size01 (
    id      integer primary key,
    name    varchar(255) not null default '',
    name_ru varchar(255) not null default '',
    name_en varchar(255) not null default '',
    name_jp varchar(255) not null default ''
);

CREATE TABLE s_typetyre_size02 (
    id      integer primary key,
    name    varchar(255) not null default '',
    name_ru varchar(255) not null default '',
    name_en varchar(255) not null default '',
    name_jp varchar(255) not null default ''
);

CREATE TABLE s_typetyre_size03 (
    id      integer primary key,
    name    varchar(255) not null default '',
    name_ru varchar(255) not null default '',
    name_en varchar(255) not null default '',
    name_jp varchar(255) not null default ''
);

CREATE TABLE s_typetyre_weather (
    id      integer primary key,
    name    varchar(255) not null default '',
    name_ru varchar(255) not null default '',
    name_en varchar(255) not null default '',
    name_jp varchar(255) not null default ''
);

CREATE TABLE s_sa_beh (
    id                 integer primary key,
    id_s_sa_beh_family integer not null default 0,
    name               varchar(255) not null default '',
    name_ru            varchar(255) not null default '',
    name_en            varchar(255) not null default '',
    name_jp            varchar(255) not null default ''
);

CREATE TABLE s_sa_beh_family (
    id      integer primary key,
    name    varchar(255) not null default '',
    name_ru varchar(255) not null default '',
    name_en varchar(255) not null default '',
    name_jp varchar(255) not null default ''
);

CREATE TABLE s_sa_stock (
    id                   integer primary key,
    id_s_sa_stock_family integer not null default 0,
    name                 varchar(255) not null default '',
    name_ru              varchar(255) not null default '',
    name_en              varchar(255) not null default '',
    name_jp              varchar(255) not null default ''
);

CREATE TABLE s_sa_stock_family (
    id      integer primary key,
    name    varchar(255) not null default '',
    name_ru varchar(255) not null default '',
    name_en varchar(255) not null default '',
    name_jp varchar(255) not null default ''
);

CREATE TABLE s_sa_docs (
    id      integer primary key,
    name    varchar(255) not null default '',
    name_ru varchar(255) not null default '',
    name_en varchar(255) not null default '',
    name_jp varchar(255) not null default ''
);

-- Users, rights, program values and the section model.

CREATE TABLE users (
    id         integer primary key,
    login      varchar(255) default '',
    pass       varchar(255) default '',
    name       varchar(255) default '',
    lname      varchar(255) default '',
    disk_ident varchar(32) default '',
    user_ident varchar(64) default '',
    all_ident  varchar(96) default ''
);

CREATE TABLE users_point (
    id    integer primary key,
    ident varchar(255) default '',
    descr varchar(1024) default ''
);

CREATE TABLE users_rule (
    id             integer primary key,
    id_users       integer default 0,
    id_users_point integer default 0,
    bit_read       varchar(1) default '',
    bit_write      varchar(1) default ''
);

CREATE TABLE def (
    id     integer primary key,
    name   varchar(255) default '',
    value_ varchar(4096) default ''
);

CREATE TABLE s_debris (
    id            integer primary key,
    key_          varchar(255) default '',
    value_        varchar(255) default '',
    value_02      varchar(255) default '',
    desc_         varchar(1024) default '',
    bshow         varchar(8) default '',
    adv           varchar(4096) default '',
    grid_res_info text default ''
);
