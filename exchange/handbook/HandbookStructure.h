#pragma once
// The structure of a dictionary table, as the directories update keeps it:
// what the table's CREATE TABLE text (as SQLite stores it) declares, and
// the texts of the table's own indexes and triggers.
//
// The CREATE TABLE text is read as tokens: spacing, comments, the case of
// words and names and the quotes around names play no part (a text in
// double quotes after DEFAULT is the string it stands for). Its definitions
// (each column with its type and constraints, each table constraint) are
// compared one by one, in order, and so are the options after them
// (WITHOUT ROWID, STRICT) and the indexes and triggers. A table may gain
// plain columns after its own: a type, NOT NULL, a literal DEFAULT and a
// COLLATE, and no key, check, reference or computed value. A table that did
// not exist may be made with any keys and constraints, but with nothing
// SQLite would evaluate besides the statements that write it (no CHECK, no
// computed column, no expression as a default): those are never shown to
// the update's authorizer.

#include <QString>
#include <QStringList>

namespace kt {

struct HandbookTableStructure {
    bool exists = false;
    QString sql;           // the CREATE TABLE text
    QStringList others;    // the CREATE INDEX and CREATE TRIGGER texts of the table, in order of name
};

// "" when after may stand for before; otherwise what differs, in words
// that name the definitions concerned as they are written. Columns that
// before held and after lacks are told as "the table lacks columns it held
// before: ...".
QString HandbookStructureChange(const HandbookTableStructure& before, const HandbookTableStructure& after);

} // namespace kt
