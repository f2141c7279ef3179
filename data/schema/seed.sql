-- Rows the program needs and never creates itself.
INSERT INTO def (name, value_) VALUES ('counter_photo', '0');
INSERT INTO def (name, value_) VALUES ('id_disk', '');
INSERT INTO def (name, value_) VALUES ('active_vol', '0');
INSERT INTO def (name, value_) VALUES ('lang', '');
