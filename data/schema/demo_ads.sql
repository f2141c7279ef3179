-- A demo user and a few invented ads. Lists show only the ads of the
-- logged-in user's program ID (disk identity + user identity), so the demo
-- ships its user "1" (no password) with a fixed disk identity, kept by the
-- program because "id_disk" is already set.

UPDATE def SET value_ = 'DE300000' WHERE name = 'id_disk';
INSERT INTO users (id, login, pass, name, lname, disk_ident, user_ident, all_ident)
    VALUES (1, '1', '', 'Demo', 'Seller', 'DE300000', '10001a100_EN', 'DE30000010001a100_EN');

-- datein: day count since 30.12.1899 with the time as the fraction, decimal comma.
INSERT INTO autobase (run, photo, status, volume, enginetype, transtype, helmtype, saled, options, model,
    l_s_firms, l_s_marks, l_s_town, l_firms, contact, engine, l_s_type, amonth, ayear, l_ktuser, origcode,
    maincontact, local_param, local_value, id_trv, id_user, l_autobase_driving_gear, l_autobase_color,
    id_s_typecurrency, hash, pricein, priceout, note, datein, run_by_russia, pts_record, video_url, use_,
    id_s_presence) VALUES
    (85000, '', 0, 1500, 1, 1, 1, 0, 0, 'Alpha GX', 1, 1, 1, 0, 'Ivan', '1NZ', 1, 5, 2012, 1, 'A-001',
     '+7 000 000-00-01', 'add', '0', '', 'DE30000010001a100_EN', 1, 3, 1, 'D0000000000000000000000000000001',
     450000, 0, 'Demo ad: one owner, winter tyres included.', '46000,5', 0, 1, '', 1, 1),
    (120000, '', 0, 2000, 2, 2, 2, 0, 0, 'Beta Tourer', 1, 2, 2, 0, 'Ivan', '2CT', 4, 9, 2008, 1, 'A-002',
     '+7 000 000-00-01', 'update', '0', '731001', 'DE30000010001a100_EN', 3, 2, 2, 'D0000000000000000000000000000002',
     9500, 0, 'Demo ad sent before and edited since: "long" trips only.', '46001,25', 1, 1, '', 1, 1),
    (30000, '', 0, 1300, 1, 1, 1, 1, 0, 'City', 2, 3, 1, 0, 'Ivan', '', 2, 1, 2019, 1, 'A-003',
     '+7 000 000-00-01', 'update', '2', '731002', 'DE30000010001a100_EN', 1, 4, 1, 'D0000000000000000000000000000003',
     0, 0, 'Demo ad: sold, price on request.', '46002,75', 0, 1, '', 1, 1);

INSERT INTO motobase (ayear, volume, photo, contact, mark, l_s_town, l_s_firms, l_firms, l_s_type, l_ktuser,
    saled, maincontact, local_param, local_value, id_s_typecurrency, id_trv, id_user, origcode, hash, price,
    note, datein, video_url, use_, id_s_presence) VALUES
    (2015, 650, '', 'Ivan', 'Trial Road 650', 1, 4, 0, 1, 1, 0, '+7 000 000-00-01', 'add', '0', 1, '',
     'DE30000010001a100_EN', 'M-001', 'D0000000000000000000000000000011', 320000, 'Demo ad: garage kept.',
     '46003,5', '', 1, 1);

INSERT INTO basetyre (tr_size, tr_marka, tr_model, tr_year, wh_size, wh_off, wh_pcb, wh_hole, wh_flanec,
    wh_marka, wh_model, compl, photo, photo_preview, maincontact, contact, contact_email, l_ktuser,
    id_s_typecurrency, id_s_town, id_s_typetyre_weather, id_s_typetyre, origcode, saled, id_user, id_trv,
    local_value, local_param, hash, use_, pricein, note, datein, id_s_typetyre_category, video_url,
    id_s_presence) VALUES
    ('205/55/16', 'Demo Grip', 'Snow 2', '2021', '', '', '', 0, '', '', '', '4', '', '', '+7 000 000-00-01',
     'Ivan', 'seller@example.org', 1, 1, 1, 2, 1, 'T-001', 0, 'DE30000010001a100_EN', '', '0', 'add',
     'D0000000000000000000000000000021', 1, 16000, 'Demo ad: a set of four winter tyres.', '46004,5', 1, '', 1);

-- One invented ad in each of the other sections; columns not named take
-- their defaults.
INSERT INTO specbase (ayear, volume, mark, l_s_town, l_s_firms, l_s_type, l_ktuser, saled, maincontact, contact,
    local_param, local_value, id_s_typecurrency, id_trv, id_user, origcode, hash, price, note, datein, use_, id_s_presence)
    VALUES (2010, 4500, 'EX-200', 1, 3, 1, 1, 0, '+7 000 000-00-01', 'Ivan', 'add', '0', 1, '',
    'DE30000010001a100_EN', 'P-001', 'D0000000000000000000000000000031', 2800000, 'Demo ad: excavator, ready to work.',
    '46005,5', 1, 1);
INSERT INTO waterbase (ayear, volume, mark, l_s_town, l_s_firms, l_s_type, l_ktuser, saled, maincontact, contact,
    local_param, local_value, id_s_typecurrency, id_trv, id_user, power, len, origcode, hash, price, note, datein,
    l_s_length, use_, id_s_presence)
    VALUES (2016, 0, 'Mock Skiff 5', 2, 5, 1, 1, 0, '+7 000 000-00-01', 'Ivan', 'add', '0', 1, '',
    'DE30000010001a100_EN', 90, 5.2, 'W-001', 'D0000000000000000000000000000041', 1150000, 'Demo ad: motor boat with trailer.',
    '46006,5', 2, 1, 1);
INSERT INTO halfbase (ayear, body, engine, l_s_town, l_s_firms, l_s_marks, l_ktuser, transtype, saled, maincontact,
    contact, local_param, local_value, id_trv, id_user, origcode, hash, note, datein, use_, id_s_presence)
    VALUES (2007, 'front half', '1NZ', 1, 1, 1, 1, 1, 0, '+7 000 000-00-01', 'Ivan', 'add', '0', '',
    'DE30000010001a100_EN', 'H-001', 'D0000000000000000000000000000051', 'Demo ad: front half with engine.', '46007,5', 1, 1);
INSERT INTO hlambase (ayear, body, engine, l_s_town, l_s_firms, l_s_marks, l_ktuser, transtype, saled, maincontact,
    contact, local_param, local_value, id_trv, id_user, origcode, hash, note, datein, use_, id_s_presence)
    VALUES (2005, 'sedan', '2CT', 3, 1, 2, 1, 2, 0, '+7 000 000-00-01', 'Ivan', 'add', '0', '',
    'DE30000010001a100_EN', 'R-001', 'D0000000000000000000000000000061', 'Demo ad: car sold by parts.', '46008,5', 1, 1);
INSERT INTO constrbase (ayear, body, engine, l_s_town, l_s_firms, l_s_marks, l_ktuser, transtype, saled, maincontact,
    contact, local_param, local_value, id_trv, id_user, origcode, hash, note, datein, use_, id_s_presence)
    VALUES (2011, 'wagon', '1NZ', 1, 2, 4, 1, 1, 0, '+7 000 000-00-01', 'Ivan', 'add', '0', '',
    'DE30000010001a100_EN', 'C-001', 'D0000000000000000000000000000071', 'Demo ad: constructor, no documents.', '46009,5', 1, 1);
INSERT INTO basetuning (name, model, body, id_s_typecurrency, saled, contact, maincontact, origcode, l_ktuser,
    id_s_presence, id_s_typetuning, id_s_town, id_s_firms, id_s_marks, local_param, local_value, id_trv, id_user, hash,
    pricein, note, datein, use_)
    VALUES ('Rear spoiler', 'Alpha GX', 'sedan', 1, 0, 'Ivan', '+7 000 000-00-01', 'U-001', 1, 1, 1, 1, 1, 1, 'add', '0', '',
    'DE30000010001a100_EN', 'D0000000000000000000000000000081', 7500, 'Demo ad: painted, never fitted.', '46010,5', 1);
INSERT INTO basetyre (wh_size, wh_off, wh_pcb, wh_hole, wh_marka, wh_model, compl, maincontact, contact, l_ktuser,
    id_s_typecurrency, id_s_town, id_s_typetyre, origcode, saled, id_user, id_trv, local_value, local_param, hash, use_,
    pricein, note, datein, id_s_typetyre_category, id_s_presence)
    VALUES ('16', '45', '5x114.3', 5, 'Sample Rims', 'Star', '4', '+7 000 000-00-01', 'Ivan', 1, 1, 1, 2, 'T-002', 0,
    'DE30000010001a100_EN', '', '0', 'add', 'D0000000000000000000000000000022', 1, 24000, 'Demo ad: four alloy wheels.',
    '46011,5', 1, 1),
    ('15', '40', '4x100', 4, 'Sample Rims', 'Wave', '4', '+7 000 000-00-01', 'Ivan', 1, 1, 2, 3, 'T-003', 0,
    'DE30000010001a100_EN', '', '0', 'add', 'D0000000000000000000000000000023', 1, 30000,
    'Demo ad: summer tyres on steel wheels.', '46012,5', 1, 1);
UPDATE basetyre SET tr_size = '185/65/15', tr_marka = 'Demo Grip', tr_model = 'Sun 1', id_s_typetyre_weather = 1
    WHERE hash = 'D0000000000000000000000000000023';
INSERT INTO basesound (pricein, id_s_typecurrency, saled, contact, maincontact, origcode, datein, note, id_s_sound_type,
    id_s_sound_class, id_s_sound_size, id_s_town, id_s_firms, model, id_user, l_ktuser, local_param, local_value, hash,
    use_, id_s_presence, id_trv)
    VALUES (5200, 1, 0, 'Ivan', '+7 000 000-00-01', 'S-001', '46013,5', 'Demo ad: head unit with remote.', 1, 1, 0, 1, 6,
    'HU-10', 'DE30000010001a100_EN', 1, 'add', '0', 'D0000000000000000000000000000091', 1, 1, '');
INSERT INTO basepowerparts (pricein, id_s_typecurrency, datein, note, saled, ayear, contact, maincontact, origcode,
    id_s_town, category, name, OEM, id_s_firms, mark, id_s_pos_FR, id_s_pos_RL, id_s_pos_UL, id_s_compl, id_trv, id_user,
    local_param, local_value, l_ktuser, hash, use_, id_s_presence)
    VALUES (18000, 1, '46014,5', 'Demo ad: hydraulic pump.', 0, 2012, 'Ivan', '+7 000 000-00-01', 'J-001', 1, 'hydraulics',
    'Hydraulic pump', 'OEM-0001', 3, 'EX-200', 1, 1, 1, 2, '', 'DE30000010001a100_EN', 'add', '0', 1,
    'D0000000000000000000000000000101', 1, 1);
INSERT INTO basemotoparts (pricein, id_s_typecurrency, datein, note, saled, name, model, ayear, contact, maincontact,
    origcode, id_s_town, id_s_firms, mark, hash, id_s_pos_FR, id_s_pos_RL, id_s_pos_UL, id_s_typemotoparts, frame, engine,
    use_, id_trv, id_user, local_param, local_value, id_s_typemoto, l_ktuser, firm, id_s_presence)
    VALUES (3500, 1, '46015,5', 'Demo ad: carburettor after cleaning.', 0, 'Carburettor', 'Road 650', 2015, 'Ivan',
    '+7 000 000-00-01', 'F-001', 1, 4, 'Trial', 'D0000000000000000000000000000111', 1, 1, 1, 2, '', '', 1, '',
    'DE30000010001a100_EN', 'add', '0', 1, 1, 'Trial Cycles', 1);
