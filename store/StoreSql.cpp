/*
 * Gives each store action its own write scope and helps build SQL from identifiers. WriteScope
 * opens a transaction, or a named savepoint when one is already open, in its constructor. commit()
 * commits or releases it, and the destructor rolls back whatever was not committed.
 * TableColumnNames reads a table's column list, and FindColumn matches a name against it without
 * regard to case.
 */
#include "store/StoreSql.h"

namespace kt {

WriteScope::WriteScope(Database& db)
    : m_db(db)
    , m_savepoint(db.inTransaction())
{
    m_db.exec(m_savepoint ? QStringLiteral("savepoint kt_store_action")
                          : QStringLiteral("begin immediate transaction"));
    // Set only once the statement succeeds; a constructor that throws leaves nothing to roll back.
    m_open = true;
}

WriteScope::~WriteScope()
{
    if (!m_open)
        return;
    // Errors are swallowed because the destructor must not throw.
    try {
        if (m_savepoint) {
            // Rolling back to a savepoint keeps it open, so the release that follows removes it.
            m_db.exec(QStringLiteral("rollback transaction to savepoint kt_store_action"));
            m_db.exec(QStringLiteral("release savepoint kt_store_action"));
        } else if (m_db.inTransaction()) {
            m_db.exec(QStringLiteral("rollback transaction"));
        }
    } catch (...) {
    }
}

void WriteScope::commit()
{
    if (!m_open)
        return;
    m_db.exec(m_savepoint ? QStringLiteral("release savepoint kt_store_action")
                          : QStringLiteral("commit transaction"));
    m_open = false;
}

QString QuoteIdent(const QString& name)
{
    QString q = name;
    // Embedded quotes are doubled, so a"b becomes "a""b".
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QStringList TableColumnNames(Database& db, const QString& table)
{
    Query q(db);
    // The table name is bound as a parameter, so it needs no quoting.
    q.open(QStringLiteral("select name from pragma_table_info(?)"), {table});
    QStringList names;
    names.reserve(q.recordCount());
    for (int r = 0; r < q.recordCount(); ++r)
        names.append(q.text(r, 0));
    return names;
}

QString FindColumn(const QStringList& columns, const QString& name)
{
    for (const QString& c : columns)
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return QString();
}

} // namespace kt
