#pragma once
// The server messages request: asks the site for the messages newer than
// the newest stored one and stores them in table news.
//
// The body (nothing URL-encoded) is "LANG=EN&VER=KO 3.1&LAST_ID=<n>&IDUSER=
// <program ID>&valid_types[]=palin$valid_types[]=RTF", posted to [COMMON]
// NEWS_PATH without a final "?" ("", "1" or missing: no request). Every
// message of the reply (see NewsParser.h) whose id is above the newest
// stored id is inserted, every value bound, all in one transaction: one
// failing insert rolls the whole fetch back. Nothing is ever shown.

#include <QByteArray>
#include <QString>

namespace kt {

class Database;

// The request body for the newest stored id and the program ID.
QByteArray NewsRequestBody(qint64 lastId, const QString& programId);

// Stores the messages of a reply that are newer than lastId; returns how
// many were stored (0 after a failed insert, which stores none).
int StoreNews(Database& db, const QByteArray& reply, qint64 lastId);

// The whole request on the given connection (the program's own by
// default); returns the number of messages stored. Runs on the calling
// thread and blocks until the site answers.
int FetchNews(Database& db);
int FetchNews();

} // namespace kt
