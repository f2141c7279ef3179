#pragma once
// The SQL functions that let a statement compare and order texts as the
// grids show them: a stored text is taken as it reads (core/text/StoredText.h:
// bytes that are no UTF-8 read as windows-1251, a text of character
// references "&#1043;&#1086;..." decoded), by the one reading the grids
// paint with.
//   kt_shown(value)  the text as it reads; any other value as it is (type
//                    included, so numbers still sort as numbers)
//   kt_lower(value)  the shown text with every letter lowered, in any
//                    alphabet (SQLite's own lower() folds ASCII only)
//   kt_fixed(value)  a fixed value as it reads (ReadFixedBytes: also without
//                    the blanks and control characters at its ends), always
//                    a text ("1" for the number 1); NULL stays NULL
//
// The program puts them on its connection at start. A plug-in never does:
// it shares the program's connection, and a function registered from a
// library's code would outlive the library once it is unloaded.

#include <QString>

struct sqlite3;

namespace kt {

class Database;

// The name of the SQL function that gives the shown text lowered, in any
// alphabet.
inline constexpr const char* kLowerFunction = "kt_lower";
// The name of the SQL function that gives a value as the grids show it.
inline constexpr const char* kShownFunction = "kt_shown";

// The name of the SQL function that gives a fixed value as it reads.
inline constexpr const char* kFixedFunction = "kt_fixed";

// "kt_shown(column)".
QString ShownColumn(const QString& column);
// "kt_fixed(column)".
QString FixedColumn(const QString& column);

// What a stored value reads as, for comparing two of them: kt_fixed (the
// reading, without the blanks and control characters at its ends, as Save
// stores every text; a number as its text), NULL as the empty text, as
// "ifnull(kt_fixed(value), '')". Two values Save would store alike read
// alike, whatever their spelling (UTF-8, windows-1251, references, blanks
// around); any other difference is one.
QString StoredReading(const QString& value);
// "(a and b read alike)": StoredReading(a) = StoredReading(b), as SQL.
QString SameReading(const QString& a, const QString& b);

// Puts kt_lower, kt_shown and kt_fixed on the connection, and on every connection the
// program opens from then on (harmless to repeat).
void RegisterTextFunctions(sqlite3* db);
void RegisterTextFunctions(Database& db);

// The text as kt_lower makes it: every letter lowered.
QString LowerText(const QString& text);

} // namespace kt
