// The upload's reader of the site's reply to one ad, and the row update it
// leads to, on an in-memory database holding every section's table: any
// bytes are read without a crash; a reply is accepted only when its first
// non-blank line is "ok" (any case, blanks around it); the update changes at
// most the one row whose id and owner the reply names, and only as an
// accepted reply may (sent with the site's number, or sent without one); a
// site number that holds a control character or is absurdly long is never
// stored (the reply is malformed and writes nothing).
#include "core/db/Database.h"
#include "exchange/upload/ServerReply.h"
#include "platform/TextCodec.h"
#include "sections/SectionRegistry.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

const QString kUser = QStringLiteral("0A1B2C3D4E5F");

QString Table(int section)
{
    return QString::fromLatin1(kt::BaseTables[section].data(), qsizetype(kt::BaseTables[section].size()));
}

// The first line that holds more than blanks, with every blank and control
// character taken out (more lenient than the reader, which only trims).
QString FirstLineLetters(const QByteArray& reply)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    for (QString line : kt::DecodeStoredText(reply).split(breaks)) {
        line.removeIf([](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control || c == QChar(0xFEFF); });
        if (!line.isEmpty())
            return line;
    }
    return QString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static kt::Database* db = [] {
        auto* d = new kt::Database;
        d->open(QStringLiteral(":memory:"), kt::Database::OpenMode::CreateIfMissing);
        QSet<QString> made;
        for (int s = 0; s < kt::kSectionCount; ++s) {
            const QString table = Table(s);
            if (made.contains(table))
                continue;
            made.insert(table);
            d->exec(QStringLiteral("CREATE TABLE %1 (ID integer primary key, ID_TRV, local_value integer, ID_USER text, hash text, saled integer, "
                                   "local_param text default 'add', datein real default 46000.5);"
                                   "INSERT INTO %1 (ID, ID_TRV, local_value, ID_USER) VALUES (7, NULL, 0, '%2'), "
                                   "(42, NULL, 0, '%2'), (123, NULL, 0, '%2'), (124, NULL, 0, 'FFFFFFFFFFFF');")
                        .arg(table, kUser));
        }
        return d;
    }();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const kt::ServerReply reply = kt::ParseReply(bytes);
    const kt::RServerAns& a = reply.answer;

    if (!a.Error && FirstLineLetters(bytes).compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0)
        std::abort();
    if (reply.section < -1 || reply.section >= kt::kSectionCount)
        std::abort();
    bool numeric = false;
    const qint32 id = reply.digits.toInt(&numeric, 10);
    if (a.Id != (numeric ? id : -1))
        std::abort();

    if (reply.siteNumber.size() > kt::kSiteNumberMaxLength)
        std::abort();
    for (const QChar c : reply.siteNumber)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            std::abort();

    kt::Transaction t(*db);
    const int changed = kt::MarkAdSent(*db, reply);
    if (changed < 0 || changed > 1 || (changed == 1 && (a.Error || !reply.malformed.isEmpty())))
        std::abort();
    if (changed == 1) {
        const QString table = Table(reply.section);
        kt::Query row(*db);
        row.open(QStringLiteral("SELECT ID_TRV, local_value, ID_USER FROM %1 WHERE ID = ?").arg(table),
                 {reply.digits.toLongLong()});
        const bool numbered = !reply.siteNumber.isEmpty();
        if (row.recordCount() != 1 || row.value(0, 0) != (numbered ? QVariant(reply.siteNumber) : QVariant())
            || row.text(0, 1) != (numbered ? QLatin1String("2") : QLatin1String("1")) || row.text(0, 2) != reply.user)
            std::abort();
        if (db->scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE local_value <> 0").arg(table)) != QLatin1String("1"))
            std::abort();
    }
    t.rollback();
    return 0;
}
