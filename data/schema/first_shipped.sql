-- The first shipped database (placeholder: core tables only; the full
-- first-release structure replaces this file).
CREATE TABLE def (id integer primary key, name varchar(50), value_ varchar(255));
CREATE TABLE users (id integer primary key, login varchar(50), pass varchar(255), name varchar(50),
  lname varchar(50), disk_ident varchar(50), user_ident varchar(50), all_ident varchar(100));
CREATE TABLE users_point (id integer primary key, ident varchar(50), descr varchar(255));
CREATE TABLE users_rule (id integer primary key, id_users integer, id_users_point integer,
  bit_read varchar(1), bit_write varchar(1));
CREATE TABLE s_debris (id integer primary key, key_ varchar(50), value_ varchar(50), value_02 varchar(255),
  desc_ varchar(255), bshow varchar(1), adv varchar(255));
