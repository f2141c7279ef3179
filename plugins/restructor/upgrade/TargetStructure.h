#pragma once
// The structure text and its parsed form.
//
// The structure text is a sequence of entries, each followed by "|". An
// entry describes one column of one table in eight fields separated by "/":
//
//     table@[new table] / column@[new column] / type / not null / default /
//     primary key / key / check
//
// The check field guards the entry: it is computed from the first six
// fields and the key (EntryCheckValue), and one entry whose check does not
// match stops the whole upgrade before anything is changed. The tables are
// taken in the order of their first entry, the columns of a table in the
// order of its entries; table names match without regard to case.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace kt::restructure {

// One version of the target structure: its version text and structure text.
struct TDatabaseStructure {
    QString Version;
    QString Text;
};

// The version written into the comment line of the tables the upgrade creates.
inline constexpr const char* kStructureVersion = "1.0.0";

// The delivered target: one record, version "1.0.0", the structure text
// made from the catalogue (TargetCatalogue.h) with a key and a check value
// for every entry.
std::vector<TDatabaseStructure> FillStructures();

// Splits a structure text into its entries (the text after the last "|" is
// not an entry).
QStringList SplitEntries(const QString& text);

// The check value of an entry's fields: for every character of fields 0 to
// 5 in turn, sum := (sum + its 8-bit code) xor key, where key is field 6 read
// as a decimal integer (0 when it is not one).
std::int32_t EntryCheckValue(const QStringList& fields);
// True when field 7, read as a decimal integer (0 when it is not one),
// equals the check value.
bool EntryIsGood(const QString& entry);
// Composes a complete entry (with its check) from fields 0 to 5 and a key.
QString ComposeEntry(const QStringList& fields0to5, int key);

// One column, target or live.
struct TTableStruct {
    // From the fields of one entry: field 1 "name@new name", 2 type,
    // 3 not null (anything but "0"), 4 default, 5 primary key (anything but "0").
    static TTableStruct Create(const QStringList& fields);

    QString Name;
    QString NewName;   // empty when the column keeps its name
    QString Type;
    bool NotNull = false;
    bool PK = false;
    QString Default;   // the value, without quotes

    // Live columns only (read from the database): the position in a
    // several-column primary key (1, 2, ...; 0 when not in the key), and the
    // default as the schema declares it (empty when HasDefault is false).
    int PkPosition = 0;
    bool HasDefault = false;
    QString DefaultSql;
};

// One table, target or live.
class TTableInfo {
public:
    // The description of table name as found in a structure text: its
    // columns in entry order, its spelling and rename target from its first
    // entry, a freshly drawn temporary name. Entries with three fields or
    // fewer name the table without describing a column.
    static TTableInfo Create(const QString& name, const QString& text);

    int ColumnCount() const { return static_cast<int>(Columns.size()); }
    // The i-th column, nullptr when i is out of range.
    const TTableStruct* Column(int i) const;

    bool HasColumns = false;
    QString Name;
    QString NewName;
    QString TempName;
    std::vector<TTableStruct> Columns;
    // Live tables only: the columns of each unique constraint.
    std::vector<QStringList> UniqueKeys;
    // Filled by the comparison: the rebuilt table's column definitions, the
    // columns read from the live table and the columns they are written to.
    QString Defs;
    QString SelectList;
    QString InsertList;
};

// A temporary table name: "t" followed by a random a in 0..999 and a random
// b below a.
QString DrawTempName();

} // namespace kt::restructure
