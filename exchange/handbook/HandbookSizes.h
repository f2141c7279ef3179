#pragma once
// The sizes the update of a directory is held to, counted in the file's
// pages: a table's own pages with SQLite's dbstat, and the file's pages in
// use; and a size in words.

#include "core/db/Database.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <functional>

namespace kt::handbook {

// Runs one statement of SQLite for a check of this file (no value of the
// reply in it); throws on failure, the stop's interruption included.
class Check {
public:
    Check(sqlite3* db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            fail(sqlite3_errcode(m_db));
    }
    ~Check() { sqlite3_finalize(m_stmt); }
    Check(const Check&) = delete;
    Check& operator=(const Check&) = delete;
    Check& bind(int i, const QByteArray& text)
    {
        sqlite3_bind_text(m_stmt, i, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Check& bind(int i, qint64 value)
    {
        sqlite3_bind_int64(m_stmt, i, value);
        return *this;
    }
    // The next row; false after the last.
    bool next()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail(rc);
        return false;
    }
    QByteArray text(int column) const
    {
        return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column)), sqlite3_column_bytes(m_stmt, column));
    }
    qint64 number(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    [[noreturn]] void fail(int rc) { throw DbError(QString::fromUtf8(sqlite3_errmsg(m_db)), rc); }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// How many pages of the file dictionaries fill: a table's trees (the table
// and its indexes) counted one page at a time with SQLite's dbstat, and no
// further than asked, so that a count takes a fraction of a second whatever
// the table's size; stop ends it. Where this SQLite lacks dbstat, the file's
// pages in use (more than any table's) stand for every count.
class PageCount {
public:
    PageCount(sqlite3* db, const std::function<bool()>& stop) : m_db(db), m_stop(stop)
    {
        sqlite3_stmt* probe = nullptr;
        m_dbstat = sqlite3_prepare_v2(m_db, "SELECT 1 FROM dbstat('main') LIMIT 0", -1, &probe, nullptr) == SQLITE_OK;
        sqlite3_finalize(probe);
    }

    // Whether the counts are a table's own (else the file's).
    bool own() const { return m_dbstat; }

    // The pages the table fills, or cap when it fills more (0 when it does not exist).
    qint64 table(const QByteArray& table, qint64 cap)
    {
        const Stopping stopping(m_db, m_stop);
        if (!m_dbstat)
            return std::min(used(), cap);
        QList<QByteArray> trees;
        {
            Check names(m_db, "SELECT name FROM main.sqlite_master WHERE tbl_name = ?1 COLLATE NOCASE AND rootpage > 0 "
                              "AND (type = 'table' OR type = 'index')");
            names.bind(1, table);
            while (names.next())
                trees << names.text(0);
        }
        qint64 pages = 0;
        for (const QByteArray& tree : std::as_const(trees)) {
            if (pages >= cap)
                break;
            Check count(m_db, "SELECT count(*) FROM (SELECT 1 FROM dbstat('main') WHERE name = ?1 LIMIT ?2)");
            count.bind(1, tree).bind(2, cap - pages);
            if (count.next())
                pages += count.number(0);
        }
        return std::min(pages, cap);
    }

    // The pages of the file in use (its pages less those on its free list).
    qint64 used()
    {
        Check used(m_db, "SELECT page_count - freelist_count FROM pragma_page_count(), pragma_freelist_count()");
        return used.next() ? used.number(0) : 0;
    }

private:
    // The stop asked every thousand steps of a count, for its lifetime.
    class Stopping {
    public:
        Stopping(sqlite3* db, const std::function<bool()>& stop) : m_db(db)
        {
            if (stop)
                sqlite3_progress_handler(m_db, 1000, &Asked, const_cast<std::function<bool()>*>(&stop));
        }
        ~Stopping() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
        Stopping(const Stopping&) = delete;
        Stopping& operator=(const Stopping&) = delete;

    private:
        static int Asked(void* data) { return (*static_cast<const std::function<bool()>*>(data))() ? 1 : 0; }
        sqlite3* m_db;
    };

    sqlite3* m_db;
    const std::function<bool()>& m_stop;
    bool m_dbstat = false;
};

// "24 MB", "300 KB", "12 bytes".
QString SizeText(qint64 bytes);

} // namespace kt::handbook
