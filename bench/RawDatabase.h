/*
 * Wraps one sqlite3 connection. The constructor opens the file or throws, and the destructor
 * closes it. Copying is deleted, so only one object owns the handle. exec runs SQL whose rows are
 * not wanted, rows reads a statement's rows as text, and columns is built on rows.
 */
#pragma once
// The benchmarks' own plain sqlite3 connection: the floors they measure
// against, and the generators of their databases, use the C API directly.

#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kt::bench {

class RawDatabase {
public:
    explicit RawDatabase(const QString& path)
    {
        if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path.toStdString());
        // These turn on double-quoted string literals in DDL and DML, so a double-quoted word that
        // names no column is read as a string.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 1, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
    }
    ~RawDatabase() { sqlite3_close(m_db); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    sqlite3* handle() const { return m_db; }

    void exec(const QString& sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            // sqlite3_exec may leave error null; the message is copied before it is freed.
            const std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(message + " in " + sql.left(200).toStdString());
        }
    }

    // Every row, every cell as text.
    std::vector<QStringList> rows(const QString& sql)
    {
        sqlite3_stmt* st = nullptr;
        // The -1 length reads the SQL up to its terminating NUL; only the first statement is
        // prepared.
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        std::vector<QStringList> out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
            out.push_back(row);
        }
        sqlite3_finalize(st);
        return out;
    }

    // The table's columns: name and declared type (lower case).
    std::vector<std::pair<QString, QString>> columns(const QString& table)
    {
        std::vector<std::pair<QString, QString>> out;
        // table_info's row holds cid, name and type first, so value(1) is the column's name and
        // value(2) its type.
        for (const QStringList& r : rows("pragma table_info(" + table + ")"))
            out.emplace_back(r.value(1), r.value(2).toLower());
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

} // namespace kt::bench
