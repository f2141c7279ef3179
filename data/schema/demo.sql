-- Demo dictionaries: a small, clearly invented set of dictionary rows, so
-- that a new user can try the editors without fetching the directories from
-- the site. Every make and model here is made up; no row names a real person
-- or company. There are no ads.
--
-- The build runs this file after the structure upgrade, so every
-- dictionary the start-up check reads exists with its current structure;
-- this file only adds rows.

-- The start's one-time hint to update the directories is for a database
-- whose dictionaries are still empty. These are filled, so the row the
-- hint leaves behind once shown is here from the start, as the hint's
-- own INSERT writes it.
INSERT INTO def (name, value_) VALUES ('hb_update', 0);

-- Cars and their makes. type_of_firm lists the sections a make belongs to.

INSERT INTO s_firms (id, name, name_en, type_of_firm) VALUES
    (1, 'Demo Motors', 'Demo Motors', '_auto_power_moto_'),
    (2, 'Sample Autoworks', 'Sample Autoworks', '_auto_'),
    (3, 'Example Heavy Machines', 'Example Heavy Machines', '_power_'),
    (4, 'Trial Cycles', 'Trial Cycles', '_moto_'),
    (5, 'Mock Marine', 'Mock Marine', '_water_'),
    (6, 'Placeholder Audio', 'Placeholder Audio', '_sound_');

INSERT INTO s_marks (id, id_s_firms, name, name_en) VALUES
    (1, 1, 'Demo Alpha', 'Demo Alpha'),
    (2, 1, 'Demo Beta', 'Demo Beta'),
    (3, 2, 'Sample City', 'Sample City'),
    (4, 2, 'Sample Wagon', 'Sample Wagon');

INSERT INTO s_typeauto (id, name, name_en) VALUES
    (1, 'sedan', 'sedan'), (2, 'hatchback', 'hatchback'), (3, 'station wagon', 'station wagon'),
    (4, 'SUV', 'SUV'), (5, 'minivan', 'minivan');

INSERT INTO s_color (id, name, name_en) VALUES
    (1, 'white', 'white'), (2, 'black', 'black'), (3, 'silver', 'silver'), (4, 'red', 'red'), (5, 'blue', 'blue');

INSERT INTO s_driving_gear (id, name, name_en) VALUES
    (1, 'front', 'front'), (2, 'rear', 'rear'), (3, '4WD', '4WD');

-- Ids 1, 2, 3 follow the fixed choices of the cars editor.
INSERT INTO s_name_engine (id, name, name_en) VALUES
    (1, 'petrol', 'petrol'), (2, 'diesel', 'diesel'), (3, 'gas', 'gas');

INSERT INTO s_name_helm (id, name, name_en) VALUES
    (1, 'RHD', 'RHD'), (2, 'LHD', 'LHD');

INSERT INTO s_name_trans (id, name, name_en) VALUES
    (1, 'AT', 'AT'), (2, 'MT', 'MT');

INSERT INTO s_month (id, name, name_en) VALUES
    (1, 'january', 'january'), (2, 'february', 'february'), (3, 'march', 'march'), (4, 'april', 'april'),
    (5, 'may', 'may'), (6, 'june', 'june'), (7, 'july', 'july'), (8, 'august', 'august'),
    (9, 'september', 'september'), (10, 'october', 'october'), (11, 'november', 'november'),
    (12, 'december', 'december');

-- Machinery, motorcycles, boats.

INSERT INTO s_typepower (id, name, name_en) VALUES
    (1, 'excavator', 'excavator'), (2, 'crane', 'crane'), (3, 'loader', 'loader'), (4, 'bulldozer', 'bulldozer');

INSERT INTO s_typemoto (id, name, name_en) VALUES
    (1, 'road', 'road'), (2, 'cross', 'cross'), (3, 'scooter', 'scooter');

INSERT INTO s_typewater (id, name, name_en) VALUES
    (1, 'motor boat', 'motor boat'), (2, 'sailing yacht', 'sailing yacht'), (3, 'jet ski', 'jet ski');

-- Id 1 is never offered by the boat editors; 2 is the boats' default unit.
INSERT INTO s_length (id, name, name_en, name_ru, name_jp) VALUES
    (1, '-', '-', '-', '-'), (2, 'm', 'm', 'м', ''), (3, 'ft', 'ft', 'фут', '');

-- Shared by every section.

INSERT INTO s_town (id, name, name_ru, name_en) VALUES
    (1, 'Vladivostok', 'Владивосток', 'Vladivostok'),
    (2, 'Nakhodka', 'Находка', 'Nakhodka'),
    (3, 'Ussuriysk', 'Уссурийск', 'Ussuriysk'),
    (4, 'Khabarovsk', 'Хабаровск', 'Khabarovsk');

INSERT INTO s_typecurrency (id, name, name_ru, name_en) VALUES
    (1, 'RUB', 'руб.', 'RUB'), (2, 'USD', 'долл.', 'USD'), (3, 'JPY', 'иен', 'JPY');

-- Ids follow the editors' presence choices: in stock 1, by order 2, on the way 3.
INSERT INTO s_presence (id, name, name_en) VALUES
    (1, 'in stock', 'in stock'), (2, 'by order', 'by order'), (3, 'on the way', 'on the way');

-- Tuning.

INSERT INTO s_typetuning_category (id, name, name_en) VALUES
    (1, 'body', 'body'), (2, 'engine', 'engine'), (3, 'interior', 'interior');

INSERT INTO s_typetuning (id, name, name_en, id_s_typetuning_category) VALUES
    (1, 'spoiler', 'spoiler', 1), (2, 'body kit', 'body kit', 1), (3, 'air filter', 'air filter', 2),
    (4, 'exhaust', 'exhaust', 2), (5, 'seat covers', 'seat covers', 3);

-- Tyres and wheels. s_typetyre ids are the three tyre sections' kinds;
-- category 1 is car tyres, 2 truck tyres.

INSERT INTO s_typetyre (id, name, name_en) VALUES
    (1, 'tyres', 'tyres'), (2, 'wheels', 'wheels'), (3, 'tyres on wheels', 'tyres on wheels');

INSERT INTO s_typetyre_category (id, name, name_ru) VALUES
    (1, 'car', 'легковые'), (2, 'truck', 'грузовые');

INSERT INTO s_typetyre_pcd (id, name, name_en) VALUES
    (1, '4x100', '4x100'), (2, '4x114.3', '4x114.3'), (3, '5x114.3', '5x114.3');

INSERT INTO s_typetyre_size01 (id, name, name_en, id_s_typetyre_category) VALUES
    (1, '175', '175', 1), (2, '185', '185', 1), (3, '195', '195', 1), (4, '205', '205', 1), (5, '225', '225', 2);

INSERT INTO s_typetyre_size02 (id, name, name_en, id_s_typetyre_category) VALUES
    (1, '55', '55', 1), (2, '60', '60', 1), (3, '65', '65', 1), (4, '70', '70', 1), (5, '75', '75', 2);

INSERT INTO s_typetyre_size03 (id, name, name_en, id_s_typetyre_category) VALUES
    (1, '14', '14', 1), (2, '15', '15', 1), (3, '16', '16', 1), (4, '17.5', '17.5', 2);

INSERT INTO s_typetyre_weather (id, name, name_en) VALUES
    (1, 'summer', 'summer'), (2, 'winter', 'winter'), (3, 'all season', 'all season');

-- Car audio. Kinds, sizes and options belong to a type.

INSERT INTO s_sound_type (id, name, name_en) VALUES
    (1, 'head unit', 'head unit'), (2, 'speakers', 'speakers'), (3, 'amplifier', 'amplifier'),
    (4, 'subwoofer', 'subwoofer');

INSERT INTO s_sound_class (id, id_s_sound_type, name, name_en) VALUES
    (1, 1, '1 DIN', '1 DIN'), (2, 1, '2 DIN', '2 DIN'), (3, 2, 'coaxial', 'coaxial'),
    (4, 2, 'component', 'component'), (5, 3, '2-channel', '2-channel'), (6, 3, '4-channel', '4-channel'),
    (7, 4, 'passive', 'passive'), (8, 4, 'active', 'active');

INSERT INTO s_sound_size (id, id_s_sound_type, name, name_en) VALUES
    (1, 2, '13 cm', '13 cm'), (2, 2, '16 cm', '16 cm'), (3, 4, '25 cm', '25 cm'), (4, 4, '30 cm', '30 cm');

INSERT INTO s_sound_options (id, id_s_sound_type, name, name_en) VALUES
    (1, 1, 'Bluetooth', 'Bluetooth'), (2, 1, 'USB', 'USB'), (3, 1, 'CD', 'CD'),
    (4, 2, 'tweeters included', 'tweeters included'), (5, 3, 'bass remote', 'bass remote');

-- Spare parts. Id 1 of the position and completeness lists is "not given",
-- the default of the parts tables.

INSERT INTO s_pos_FR (id, name, name_en) VALUES (1, '-', '-'), (2, 'front', 'front'), (3, 'rear', 'rear');
INSERT INTO s_pos_RL (id, name, name_en) VALUES (1, '-', '-'), (2, 'right', 'right'), (3, 'left', 'left');
INSERT INTO s_pos_UL (id, name, name_en) VALUES (1, '-', '-'), (2, 'upper', 'upper'), (3, 'lower', 'lower');
INSERT INTO s_compl (id, name, name_en) VALUES
    (1, '-', '-'), (2, 'single', 'single'), (3, 'pair', 'pair'), (4, 'set', 'set');

INSERT INTO s_typemotoparts_category (id, name, name_en) VALUES
    (1, 'engine', 'engine'), (2, 'frame', 'frame'), (3, 'electrics', 'electrics');

INSERT INTO s_typemotoparts (id, id_s_typemotoparts_category, name, name_ru, name_en, name_jp) VALUES
    (1, 1, 'piston', '', 'piston', ''), (2, 1, 'carburettor', '', 'carburettor', ''),
    (3, 2, 'fuel tank', '', 'fuel tank', ''), (4, 2, 'fork', '', 'fork', ''),
    (5, 3, 'headlight', '', 'headlight', '');
