-- Rows the program needs and never creates itself, shipped with every new
-- database. There is no user row: the first login of a database with an
-- empty users table creates the user "1" itself.

-- Program values. counter_photo numbers the next copied photo; id_disk is
-- filled with the machine's disk identifier at the first start; active_vol
-- is the section shown when the program last closed; lang is the language of
-- the stored section captions below.
INSERT INTO def (name, value_) VALUES ('counter_photo', '0');
INSERT INTO def (name, value_) VALUES ('id_disk', '');
INSERT INTO def (name, value_) VALUES ('active_vol', '0');
INSERT INTO def (name, value_) VALUES ('lang', 'EN');

-- The rights the program checks. descr is what the refusal message names.
INSERT INTO users_point (ident, descr) VALUES ('adv_view', 'View ads');
INSERT INTO users_point (ident, descr) VALUES ('adv_add', 'Create ads');
INSERT INTO users_point (ident, descr) VALUES ('adv_edit', 'Edit ads');
INSERT INTO users_point (ident, descr) VALUES ('adv_del', 'Delete ads');
INSERT INTO users_point (ident, descr) VALUES ('adv_send_to_torvane', 'Send ads to the site');
INSERT INTO users_point (ident, descr) VALUES ('prog_tuning', 'Connection setup');
INSERT INTO users_point (ident, descr) VALUES ('manag_users', 'User management');
INSERT INTO users_point (ident, descr) VALUES ('hist_view', 'History of changes');
INSERT INTO users_point (ident, descr) VALUES ('handbook_update', 'Update directories');

-- The section model: one row per sub-section. The main window orders its
-- groups by the first row of each group, and its group buttons stand in the
-- order cars, machinery, motorcycles, boats, tuning, tyres, so the rows come
-- in that group order (a sub-section keeps its place within its group). The
-- program refreshes the captions at every start and never changes bshow or
-- value_02; value_02 of the cars row is 'baseauto' as the program writes it.
INSERT INTO s_debris (key_, value_, value_02, desc_, bshow, adv, grid_res_info)
    VALUES ('db_type', 'auto', 'baseauto', 'Cars / cars', '1', '', '');
INSERT INTO s_debris (key_, value_, value_02, desc_, bshow, adv, grid_res_info)
    VALUES ('db_type', 'auto2constr', 'constrbase', 'Cars / constructors', '1', '', '');
INSERT INTO s_debris (key_, value_, value_02, desc_, bshow, adv, grid_res_info)
    VALUES ('db_type', 'auto2half', 'halfbase', 'Cars  / half of car', '1', '', '');
INSERT INTO s_debris (key_, value_, value_02, desc_, bshow, adv, grid_res_info)
    VALUES ('db_type', 'auto2parts', 'hlambase', 'Cars / cars by parts', '1', '', '');
INSERT INTO s_debris (key_, value_, value_02, desc_, bshow, adv, grid_res_info)
    VALUES ('db_type', 'power', 'specbase', 'Machinery / machinery', '1', '', '');
INSERT INTO s_debris (key_, value_, value_02, desc_, bshow, adv, grid_res_info)
    VALUES ('db_type', 'power2powerparts', 'basepowerparts', 'Machinery / spare parts', '1', '', '');
INSERT INTO s_debris (key_, value_, value_02, desc_, bshow, adv, grid_res_info)
    VALUES ('db_type', 'moto', 'motobase', 'Motorcycles / motorcycles', '1', '', '');
INSERT INTO s_debris (key_, value_, value_02, desc_, bshow, adv, grid_res_info)
    VALUES ('db_type', 'moto2motoparts', 'basemotoparts', 'Motorcycles / spare parts', '1', '', '');
INSERT INTO s_debris (key_, value_, value_02, desc_, bshow, adv, grid_res_info)
    VALUES ('db_type', 'water', 'waterbase', 'Boats', '1', '', '');
INSERT INTO s_debris (key_, value_, value_02, desc_, bshow, adv, grid_res_info)
    VALUES ('db_type', 'tuning', 'basetuning', 'Tuning / tuning', '1', '', '');
INSERT INTO s_debris (key_, value_, value_02, desc_, bshow, adv, grid_res_info)
    VALUES ('db_type', 'tuning2sound', 'basesound', 'Tuning / autosound', '1', '', '');
INSERT INTO s_debris (key_, value_, value_02, desc_, bshow, adv, grid_res_info)
    VALUES ('db_type', 'tyre', 'basetyre', 'Tires / tires', '1', '', '');
INSERT INTO s_debris (key_, value_, value_02, desc_, bshow, adv, grid_res_info)
    VALUES ('db_type', 'tyre2wheel', 'basetyre', 'Tires / alloy rims', '1', '', '');
INSERT INTO s_debris (key_, value_, value_02, desc_, bshow, adv, grid_res_info)
    VALUES ('db_type', 'tyre2tyrewheel', 'basetyre', 'Tires / tires with alloy rims', '1', '', '');
