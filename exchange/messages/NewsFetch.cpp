/*
 * Runs one fetch of server messages: FetchNews reads the newest stored id, builds the body with
 * NewsRequestBody, posts it to the news address and passes the reply to StoreNews, which inserts
 * only newer messages inside one transaction. An unreadable table, an unset address, a failed post
 * or a failed insert each give 0.
 */
#include "exchange/messages/NewsFetch.h"

#include "core/db/Database.h"
#include "core/db/DataModule.h"
#include "core/login/Login.h"
#include "core/net/Http.h"
#include "core/settings/Settings.h"
#include "exchange/messages/NewsParser.h"
#include "platform/TextCodec.h"

namespace kt {

QByteArray NewsRequestBody(qint64 lastId, const QString& programId)
{
    // The site reads its requests in windows-1251.
    return ToCp1251(QStringLiteral("LANG=EN&VER=KO 3.1&LAST_ID=") + QString::number(lastId) +
                    QStringLiteral("&IDUSER=") + programId +
                    QStringLiteral("&valid_types[]=palin$valid_types[]=RTF"));
}

int StoreNews(Database& db, const QByteArray& reply, qint64 lastId)
{
    const std::vector<NewsItem> items = ParseNewsReply(reply);
    int stored = 0;
    try {
        Transaction transaction(db);
        for (const NewsItem& item : items) {
            // Messages the table already holds are skipped: with lastId 40, items 39 and 41 store
            // only 41.
            if (item.Id <= lastId)
                continue;
            // The column list comes only from the reader's fixed pieces.
            QString sql = QStringLiteral("INSERT INTO news (") + item.Columns + QStringLiteral(") VALUES (");
            // One placeholder per value, so the statement always binds exactly item.Values.
            for (size_t i = 0; i < item.Values.size(); ++i)
                sql += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
            sql += QStringLiteral(");");
            db.exec(sql, SqlParams(item.Values.begin(), item.Values.end()));
            ++stored;
        }
        transaction.commit();
    } catch (const DbError&) {
        return 0;   // rolled back: nothing of this fetch is stored
    }
    return stored;
}

int FetchNews(Database& db)
{
    qint64 lastId = 0;
    try {
        bool ok = false;
        // When the maximum is no number, lastId stays 0 and every message of the reply counts as
        // new.
        lastId = db.scalar(QStringLiteral("SELECT max(n_id) as mid from news")).toLongLong(&ok);
        if (!ok)
            lastId = 0;
    } catch (const DbError&) {
        return 0;   // no readable news table: nothing is asked for
    }
    QString address = Settings::Program().ReadIniValue(sk::NewsPath);
    // A final "?" is dropped before the empty and "1" checks, so an address of just "?" also means
    // no request.
    if (address.endsWith(QLatin1Char('?')))
        address.chop(1);
    if (address.isEmpty() || address == QLatin1String("1"))
        return 0;
    QByteArray body = NewsRequestBody(lastId, GetProgramId());
    QByteArray reply;
    if (!HttpPost(address, body, reply))
        return 0;
    return StoreNews(db, reply, lastId);
}

int FetchNews()
{
    return FetchNews(TDtModMain::Instance().DB1);
}

} // namespace kt
