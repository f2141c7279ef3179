/*
 * Wraps one SQLite prepared statement (GridStatement) and packs query results into a compact store
 * (GridRecords). The statement is prepared and bound in its constructor, stepped row by row, and
 * finalised in its destructor. GridRecords is used in a fixed order. First reset() fixes the field
 * list. Then bind() maps each field to a result column of a statement. Then append() is called
 * after each successful step(). append() copies every field's bytes into one string and records
 * where each text ends, so text() can later cut a cell out by record and slot without keeping a
 * QString per cell.
 */
#include "treegrid/GridRecords.h"

#include "core/db/NumberText.h"
#include "platform/TextCodec.h"

#include <sqlite3.h>

#include <limits>

namespace kt {
namespace {

[[noreturn]] void Fail(sqlite3* db, int rc)
{
    ThrowSqliteError(db, rc);
}

} // namespace

GridStatement::GridStatement(sqlite3* db, const QString& sql, const SqlParams& params)
    : m_db(db)
{
    // A null connection is refused with SQLITE_MISUSE before anything is prepared.
    if (!db)
        throw DbError(QStringLiteral("The database is not open"), SQLITE_MISUSE);
    const QByteArray text = sql.toUtf8();
    // The byte length is passed and the tail pointer is ignored, so only the first statement in
    // the text is compiled.
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK)
        Fail(db, rc);
    // sqlite3_prepare_v2 reports success with a null statement when the text holds no SQL (only
    // blanks or comments), so this case needs its own check.
    if (!m_stmt)
        throw DbError(QStringLiteral("The statement is empty"), SQLITE_MISUSE);
    BindParams(db, m_stmt, params);
}

GridStatement::~GridStatement()
{
    sqlite3_finalize(m_stmt);
}

void GridStatement::rebind(const SqlParams& params)
{
    // The reset lets the statement run again from its first row. Clearing the bindings means any
    // parameter the new list does not cover is NULL rather than the value from the last run.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    BindParams(m_db, m_stmt, params);
}

bool GridStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Fail never returns, so no value is needed after it.
    Fail(m_db, rc);
}

// This is a linear search on each call. With duplicate column names the first one wins, and a name
// that matches nothing throws rather than returning -1.
int GridStatement::column(const QString& name) const
{
    const int n = sqlite3_column_count(m_stmt);
    for (int c = 0; c < n; ++c)
        if (name.compare(QString::fromUtf8(sqlite3_column_name(m_stmt, c)), Qt::CaseInsensitive) == 0)
            return c;
    throw DbError(QStringLiteral("Field '%1' not found").arg(name), SQLITE_ERROR);
}

qint64 GridStatement::integer(int column) const
{
    // NULL reads as 0. A float is truncated toward zero, so 3.9 gives 3 and -3.9 gives -3. Text
    // and blobs are trimmed and parsed, so " 42 " gives 42 while "4x" throws SQLITE_MISMATCH.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL:
        return 0;
    case SQLITE_INTEGER:
        return sqlite3_column_int64(m_stmt, column);
    case SQLITE_FLOAT:
        return qint64(sqlite3_column_double(m_stmt, column));
    default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        const QString text = QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column)).trimmed();
        bool ok = false;
        const qint64 v = text.toLongLong(&ok);
        if (!ok)
            throw DbError(QStringLiteral("'%1' is not a valid integer value").arg(text), SQLITE_MISMATCH);
        return v;
    }
    }
}

void GridRecords::reset(const QStringList& fields)
{
    m_fields = fields;
    m_columns.clear();
    m_text.clear();
    // One leading zero means text k always spans m_ends[k] to m_ends[k + 1], including the very
    // first text.
    m_ends.assign(1, 0);
    m_count = 0;
}

int GridRecords::slot(const QString& field) const
{
    // An empty field name maps to -1, which text() answers with an empty string.
    if (field.isEmpty())
        return -1;
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void GridRecords::bind(const GridStatement& statement)
{
    m_columns.clear();
    for (const QString& f : std::as_const(m_fields))
        m_columns.push_back(statement.column(f));
}

int GridRecords::append(const GridStatement& statement)
{
    sqlite3_stmt* st = statement.handle();
    // A NULL adds no bytes, so its span has zero length and reads back exactly like an empty text.
    // Floats go through AppendRealText; integers, text and blobs are copied as SQLite's text
    // bytes.
    for (int c : m_columns) {
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_NULL:
            break;
        case SQLITE_FLOAT:
            AppendRealText(m_text, sqlite3_column_double(st, c));
            break;
        default: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            m_text.append(p, std::size_t(sqlite3_column_bytes(st, c)));
            break;
        }
        }
        // Offsets are stored as quint32, so once the buffer passes the largest quint32 the load
        // throws SQLITE_TOOBIG. This is checked after each field, before its offset would
        // overflow.
        if (m_text.size() > std::numeric_limits<quint32>::max())
            throw DbError(QStringLiteral("The grid is too large"), SQLITE_TOOBIG);
        // Each record adds exactly one end per bound field, which is what the index arithmetic in
        // text() relies on.
        m_ends.push_back(quint32(m_text.size()));
    }
    // The number returned is the new record's index (the old count), and the count goes up
    // afterwards.
    return m_count++;
}

QString GridRecords::text(int record, int slot) const
{
    if (slot < 0 || record < 0 || record >= m_count || slot >= m_fields.size())
        return QString();
    // With 3 fields, record 2 and slot 1 give k = 2 * 3 + 1 = 7, so the text runs from m_ends[7]
    // to m_ends[8].
    const std::size_t k = std::size_t(record) * std::size_t(m_fields.size()) + std::size_t(slot);
    const quint32 begin = m_ends[k];
    const quint32 end = m_ends[k + 1];
    return DecodeStoredText(m_text.data() + begin, qsizetype(end - begin));
}

std::size_t GridRecords::memoryUsage() const
{
    // This counts reserved capacity rather than used size, so it is an upper estimate of the
    // memory held.
    return m_text.capacity() + m_ends.capacity() * sizeof(quint32);
}

} // namespace kt
