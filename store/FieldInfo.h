#pragma once
// The column descriptions of an ad table and the normalisation of the
// values the store writes into it.
//
// Values are always bound, never put into the SQL text. Before they are
// bound they are normalised by the column's declared type: a floating-point
// column's decimal comma becomes a point (so "1500,5" is stored as the
// number 1500.5), and every value is trimmed of blanks and control
// characters at both ends. Text columns take their value as it is: quotes,
// "%" and a text equal to a column name are plain data; a text that would
// read as character references ("&#1041;" typed) is stored as references
// of its characters, so that every reader gives it back as typed
// (StoredFormOfTyped, core/text/StoredText.h).

#include "core/db/Database.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace kt {

// Field type codes of a declared column type (the two that matter to the
// store are FieldText and FieldFloat).
enum FieldTypeCode : unsigned char {
    FieldText = 1,
    FieldInteger = 3,
    FieldBoolean = 5,
    FieldFloat = 6,
    FieldCurrency = 7,
    FieldDate = 9,
    FieldTime = 10,
    FieldDateTime = 11,
    FieldBlob = 15,
    FieldMemo = 16,
    FieldGraphic = 17,
    FieldTimeStamp = 36,
};

// The code of a declared column type, compared in lower case:
// "varchar(n)", "char(n)", "varchar2(n)" text; "numeric(p,s)" float; any
// other "name(...)" or a "(" without ")" text; "float", "real" float;
// "integer"; "boolean", "logical"; "currency", "financial", "money"; "date";
// "time"; "datetime"; "timestamp"; "blob"; "clob", "memo", "longtext";
// "graphic"; everything else (also "text", "string" and no type) text.
unsigned char FieldTypeOf(const QString& declaredType);

// One column as pragma table_info describes it.
class TFieldInfo {
public:
    TFieldInfo() = default;
    // Line: name, type, notnull, dflt_value and pk joined by "|".
    explicit TFieldInfo(const QString& line);

    QString Name;
    unsigned char FieldType = FieldText;
    bool NotNull = false;
    QString DefaultText;
};

// The described columns of one table, found by name without regard to case.
class TableFields {
public:
    // Reads pragma table_info of the table (every text through
    // DecodeCharRefs). A table that does not exist has no columns. Throws
    // DbError when the description cannot be read.
    static TableFields Read(Database& db, const QString& table);

    const TFieldInfo* find(const QString& name) const;
    bool isEmpty() const { return m_fields.empty(); }
    const std::vector<TFieldInfo>& fields() const { return m_fields; }

private:
    std::vector<TFieldInfo> m_fields;
    QHash<QString, int> m_index;   // lower-case name -> position
};

// One normalised item: trimmed of blanks and control characters at both
// ends, its decimal commas turned into points when the column is a
// floating-point one, stored as StoredFormOfTyped writes it. A name the table does not describe leaves the item
// only trimmed.
QString NormalizeValue(const TableFields& fields, const QString& name, const QString& item);

// The items of names (in pairs, as many of each) normalised for the table,
// ready to bind. Items beyond the names, or names beyond the items, are
// the caller's error: the shorter list decides.
QStringList NormalizeValues(const TableFields& fields, const QStringList& names, const QStringList& items);
// The same for a section's ad table.
QStringList NormalizeValues(Database& db, int section, const QStringList& names, const QStringList& items);

// The items of a value list written in the editors' text form: each value
// in double quotes with its double quotes doubled, the items separated by
// `separator` ("\"a\"\"b\"|\"1,5\"" gives a"b and 1,5).
QStringList ParseValueItems(const QString& values, QChar separator);

// The text with every double quote doubled (for a value put between double
// quotes in the editors' text form).
QString DoubleQuotes(const QString& text);

} // namespace kt
