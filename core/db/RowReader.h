#pragma once
// Rows handed over one at a time, for a reader that keeps them in a form of
// its own: Query keeps every row it read as text, so that a caller that
// packs them would hold them twice while it reads.

#include "core/db/Database.h"

#include <functional>
#include <vector>

struct sqlite3_stmt;

namespace kt {

// Runs one statement and hands each of its rows to onRow as it is read, the
// cells as text by Query's rule (NULL -> ""); no row is kept. A DbError of
// the statement, or an exception of onRow, ends it.
void ReadEachRow(Database& db, const QString& sql, const SqlParams& params,
                 const std::function<void(const std::vector<QString>& cells)>& onRow);

// One row of a statement while ReadEachRowCells reads it: a reader that
// packs millions of rows takes a cell's integer or its bytes as SQLite
// holds them, without a string made of every cell.
class RowCells {
public:
    explicit RowCells(sqlite3_stmt* statement) : m_statement(statement) {}
    // The cell as ReadEachRow gives it.
    QString text(int column) const;
    // The cell's value, true, when SQLite holds it as an integer.
    bool integer(int column, qint64* value) const;
    // The cell's bytes, true, when SQLite holds it as text (valid until the
    // next row).
    bool textBytes(int column, const char** bytes, qsizetype* size) const;

private:
    sqlite3_stmt* m_statement;
};

// As ReadEachRow, each row handed over as SQLite holds it.
void ReadEachRowCells(Database& db, const QString& sql, const SqlParams& params,
                      const std::function<void(const RowCells& row)>& onRow);

} // namespace kt
