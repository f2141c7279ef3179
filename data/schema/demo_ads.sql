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
    ('205/55R16', 'Demo Grip', 'Snow 2', '2021', '', '', '', 0, '', '', '', '4', '', '', '+7 000 000-00-01',
     'Ivan', 'seller@example.org', 1, 1, 1, 2, 1, 'T-001', 0, 'DE30000010001a100_EN', '', '0', 'add',
     'D0000000000000000000000000000021', 1, 16000, 'Demo ad: a set of four winter tyres.', '46004,5', 1, '', 1);
