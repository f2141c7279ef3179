#pragma once
// Small pieces the store's units share: one write scope per user action,
// quoted identifiers, and the column names of a table.

#include "core/db/Database.h"

#include <QString>
#include <QStringList>

namespace kt {

// One user action's writes: a transaction of its own, or a savepoint when
// the caller already has a transaction open (so a caller may wrap several
// store calls into one). Rolled back unless commit() is called.
class WriteScope {
public:
    explicit WriteScope(Database& db);
    ~WriteScope();
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;
    void commit();

private:
    Database& m_db;
    bool m_savepoint = false;
    bool m_open = false;
};

// An identifier for SQL text. Only names taken from the program's constant
// tables or from the database's own description of a table come here.
QString QuoteIdent(const QString& name);

// The column names of a table, in table order ("" list when it has none or
// does not exist). Throws DbError when the description cannot be read.
QStringList TableColumnNames(Database& db, const QString& table);

// The name as the table spells it, found without regard to case; "" when
// the table has no such column.
QString FindColumn(const QStringList& columns, const QString& name);

} // namespace kt
