// The server-messages reader and the store behind it: any bytes are read
// without a crash, and whatever is stored goes only into table news, as
// bound values. The messages window's reader of rich-text bodies reads the
// same bytes.
#include "core/db/Database.h"
#include "exchange/messages/NewsFetch.h"
#include "exchange/messages/NewsParser.h"
#include "exchange/messages/RtfText.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static kt::Database* db = [] {
        auto* d = new kt::Database;
        d->open(QStringLiteral(":memory:"), kt::Database::OpenMode::CreateIfMissing);
        d->exec(QStringLiteral(
            "CREATE TABLE news (id integer primary key, note BLOB not null default '', note_type varchar(255) "
            "not null default '', n_type varchar(255) not null default '', n_id integer not null default 0, "
            "n_title varchar(1024) not null default '', n_source varchar(255) not null default '', "
            "n_source_type varchar(255) not null default '', n_datein float not null default 0.0, "
            "n_flag varchar(32) not null default 'not read'); CREATE TABLE other (x);"));
        return d;
    }();
    const QByteArray reply(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const kt::NewsItem& item : kt::ParseNewsReply(reply)) {
        // The column list holds only the reader's fixed names.
        QString rest = item.Columns;
        for (const char* name : {"n_source_type", "n_source", "note_type", "note", "n_id", "n_type", "n_title", "n_datein"})
            rest.remove(QLatin1String(name));
        rest.remove(QLatin1Char(',')).remove(QLatin1Char(' '));
        if (!rest.isEmpty())
            std::abort();
    }
    kt::RtfToHtml(reply);
    kt::StoreNews(*db, reply, 0);
    if (db->scalar(QStringLiteral("select count(*) from other")) != QLatin1String("0") || db->inTransaction())
        std::abort();
    db->exec(QStringLiteral("DELETE FROM news"));
    return 0;
}
