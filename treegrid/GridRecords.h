#pragma once
// The records behind the tree grid's rows, packed: the texts of the fields
// that the grid's columns show, of every record, in one UTF-8 buffer, read
// once from a statement and turned into QString only when a cell is shown.
// A grid of 100,000 ads costs one buffer instead of millions of strings.
//
// GridStatement: one prepared statement on a connection, with its values
// bound; finalised when it goes.

#include "core/db/Database.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kt {

class GridStatement {
public:
    GridStatement(sqlite3* db, const QString& sql, const SqlParams& params = {});
    ~GridStatement();
    GridStatement(const GridStatement&) = delete;
    GridStatement& operator=(const GridStatement&) = delete;

    // Binds new values for the next run (and resets the statement).
    void rebind(const SqlParams& params);
    // The next row; false at the end. Throws DbError on failure.
    bool step();
    // The result column of that name (case ignored); throws when it is missing.
    int column(const QString& name) const;
    // The column's integer value: NULL is 0; a text that is no integer throws.
    qint64 integer(int column) const;
    sqlite3_stmt* handle() const { return m_stmt; }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

class GridRecords {
public:
    // Starts afresh with these fields (no records).
    void reset(const QStringList& fields);
    const QStringList& fields() const { return m_fields; }
    // The slot of a field (case ignored); -1 for "" and for a field not kept.
    int slot(const QString& field) const;

    // Finds every field among the statement's result columns (throws for a
    // missing one); then append() reads the current row.
    void bind(const GridStatement& statement);
    int append(const GridStatement& statement);

    int count() const { return m_count; }
    // The field's text by the program's number-text rule ("" for a slot of -1).
    QString text(int record, int slot) const;
    std::size_t memoryUsage() const;

private:
    QStringList m_fields;
    std::vector<int> m_columns;       // result column of each field, after bind()
    std::string m_text;
    std::vector<quint32> m_ends{0};   // where text k ends; text (record, slot) is k = record * fields + slot
    int m_count = 0;
};

} // namespace kt
