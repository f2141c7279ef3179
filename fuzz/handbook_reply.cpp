// The directories update's reader and run of a reply, as the update does it
// for one table: the base64 text decoded, the block between the markers,
// and its lines run under the authorizer and the bounds on an in-memory
// database with a few dictionaries and the users. Whatever the reply holds,
// nothing but the table being updated changes, and a reply that fails
// leaves that table as it was, with no transaction left open; a reply that
// is accepted leaves the table every column it had, declared as it was, and
// held no line with a NUL byte (SQLite would have run such a line only up
// to it).
//
// The first byte of the input chooses its form: odd, the rest is the reply
// as the site sends it (base64 text); even, the rest is the decoded text,
// which the target encodes (so that mutations reach the statements).
#include "core/db/Database.h"
#include "core/db/SqliteMemoryGate.h"
#include "exchange/handbook/HandbookReply.h"
#include "exchange/handbook/HandbookUpdate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

// As the program does first, before SQLite is used: the update bounds its statements through it.
[[maybe_unused]] const bool g_gate = kt::SqliteMemoryGate::Install();

const QString kTable = QStringLiteral("s_color");

// Every row of a table, or of the schema but the updated table, as one text.
QString Rows(kt::Database& db, const QString& table)
{
    return db.scalar(QStringLiteral("select count(*) || ':' || coalesce(group_concat(quote(id) || '=' || quote(name), ';'), '') "
                                    "from (select * from %1 order by id)")
                         .arg(table));
}

// The table's columns as declared (name, type, NOT NULL, default, key),
// lower case, separated by commas.
QString Columns(kt::Database& db)
{
    return db.scalar(QStringLiteral("select group_concat(lower(name || ' ' || type || ' ' || \"notnull\" || ' ' || "
                                    "coalesce(dflt_value, '-') || ' ' || pk), ',') from pragma_table_info(?)"),
                     {kTable});
}

QString Schema(kt::Database& db)
{
    return db.scalar(QStringLiteral("select group_concat(type || name || coalesce(sql, ''), ';') from "
                                    "(select * from sqlite_master where lower(tbl_name) <> ? order by name)"),
                     {kTable});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static kt::Database* db = [] {
        auto* d = new kt::Database;
        d->open(QStringLiteral(":memory:"), kt::Database::OpenMode::CreateIfMissing);
        d->exec(QStringLiteral(
            "CREATE TABLE s_firms (id integer primary key, name varchar(255), id_s_typeauto integer);"
            "CREATE TABLE s_marks (id integer primary key, name varchar(255), id_s_firms integer);"
            "CREATE TABLE users (id integer primary key, name varchar(255), pass varchar(255));"
            "INSERT INTO s_firms VALUES (1, 'Avel', 1), (2, 'Borun', 1);"
            "INSERT INTO s_marks VALUES (1, 'A1', 1), (2, 'B7', 2);"
            "INSERT INTO users VALUES (1, 'demo', '');"));
        return d;
    }();
    if (size == 0)
        return 0;
    // The table starts every input the same.
    db->exec(QStringLiteral("DROP TABLE IF EXISTS s_color;"
                            "CREATE TABLE s_color (id integer primary key, name varchar(255));"
                            "INSERT INTO s_color VALUES (1, 'Red'), (2, 'White');"));
    QByteArray reply(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    if ((data[0] & 1) == 0) {
        // Lines of 76 characters, as the site sends them.
        const QByteArray encoded = reply.toBase64();
        reply.clear();
        for (qsizetype at = 0; at < encoded.size(); at += 76)
            reply += encoded.mid(at, 76) + "\r\n";
    }

    const QString firms = Rows(*db, QStringLiteral("s_firms"));
    const QString marks = Rows(*db, QStringLiteral("s_marks"));
    const QString users = Rows(*db, QStringLiteral("users"));
    const QString schema = Schema(*db);
    const QString before = Rows(*db, kTable);
    const QString columns = Columns(*db);

    // The block as a whole: its lines are the lines between its markers.
    const kt::HandbookBlock block = kt::ReadHandbookReply(reply);
    const QStringList lines = kt::HandbookBlockLines(block);
    if (block.block ? lines.size() != block.lines : block.lines != 0)
        std::abort();
    bool nul = false;
    for (const QString& line : lines)
        nul = nul || line.contains(QChar(0));
    const kt::HandbookResult result = kt::ApplyHandbookReply(*db, kTable, reply);
    if (!result.block && (!result.ok || block.block))
        std::abort();

    if (db->inTransaction())
        std::abort();
    if (Rows(*db, QStringLiteral("s_firms")) != firms || Rows(*db, QStringLiteral("s_marks")) != marks
        || Rows(*db, QStringLiteral("users")) != users || Schema(*db) != schema)
        std::abort();
    if (!result.ok && (result.error.isEmpty() || Rows(*db, kTable) != before))
        std::abort();
    if (result.ok && nul)
        std::abort();
    // An accepted reply may add columns but keeps every one the table had, as it was.
    if (result.ok) {
        const QStringList after = Columns(*db).split(QLatin1Char(','));
        for (const QString& c : columns.split(QLatin1Char(',')))
            if (!after.contains(c))
                std::abort();
    }
    return 0;
}
