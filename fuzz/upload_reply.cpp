// The upload's reader of the site's reply to one ad, and what the upload
// does first with it (ReplyKeep.h: the acceptance of the ad sent kept beside
// the database, then marked in its row), on a database file holding every
// section's table: any bytes are read without a crash; a reply is accepted
// only when its first non-blank line is "ok" (any case, blanks around it)
// and it names the very ad sent (its section's type code, its id and owner);
// the mark changes that one row only, as an accepted reply may (sent with
// the site's number, or sent without one), and its record is gone once the
// row holds it; a site number that holds a control character or is
// absurdly long is never stored (the reply is malformed and writes nothing).
#include "core/db/Database.h"
#include "exchange/upload/AcceptedAds.h"
#include "exchange/upload/ReplyKeep.h"
#include "exchange/upload/ServerReply.h"
#include "fuzz/FuzzSupport.h"
#include "platform/TextCodec.h"
#include "sections/SectionRegistry.h"

#include <QByteArray>
#include <QFile>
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

// The ad the upload sent with this reply: for an input of even size the one
// the reply names, when it is one of the rows; else one chosen by its size
// (the reply then names it only by chance).
kt::AcceptedAd AdSent(kt::Database& db, const kt::ServerReply& reply, std::size_t size)
{
    static const qint64 kIds[] = {7, 42, 123};
    kt::AcceptedAd ad;
    ad.user = kUser;
    ad.section = int((size / 2) % kt::kSectionCount);
    ad.id = kIds[(size / 28) % 3];
    const qint64 named = reply.digits.toLongLong();
    if (size % 2 == 0 && reply.section >= 0 && (named == 7 || named == 42 || named == 123)) {
        ad.section = reply.section;
        ad.id = named;
    }
    kt::Query row(db);
    row.open(QStringLiteral("SELECT hash, local_param, local_value, saled, datein FROM %1 WHERE ID = ?").arg(Table(ad.section)),
             {ad.id});
    ad.hash = row.value(0, 0);
    ad.sent = {row.value(0, 1), row.value(0, 2), row.value(0, 3), row.value(0, 4)};
    return ad;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString path = kt::fuzz::Folder() + QStringLiteral("/upload_reply.kdb");
    static kt::Database* db = [] {
        auto* d = new kt::Database;
        d->open(path, kt::Database::OpenMode::CreateIfMissing);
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
    static kt::AcceptedAdsFile records(path);
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const kt::ServerReply parsed = kt::ParseReply(bytes);
    const kt::RServerAns& a = parsed.answer;

    if (!a.Error && FirstLineLetters(bytes).compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0)
        std::abort();
    if (parsed.section < -1 || parsed.section >= kt::kSectionCount)
        std::abort();
    bool numeric = false;
    const qint32 id = parsed.digits.toInt(&numeric, 10);
    if (a.Id != (numeric ? id : -1))
        std::abort();

    if (parsed.siteNumber.size() > kt::kSiteNumberMaxLength)
        std::abort();
    for (const QChar c : parsed.siteNumber)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            std::abort();

    kt::Transaction t(*db);
    const kt::AcceptedAd sent = AdSent(*db, parsed, size);
    const auto mark = [](const kt::AcceptedAd& ad) { return kt::MarkAcceptedAd(*db, ad); };
    const kt::ReplyKept kept = kt::KeepReply(bytes, sent, path, records, mark,
                                             [&mark](const kt::AcceptedAd& ad, bool*) { return mark(ad); });
    const kt::ServerReply& reply = kept.parsed;
    if (kept.ad) {
        // Only an accepted, well-formed reply that names the ad sent is taken.
        if (reply.answer.Error || !reply.malformed.isEmpty() || kept.ad->section != sent.section
            || kept.ad->id != sent.id || reply.user != kUser || reply.digits.toLongLong() != sent.id
            || reply.typeCode.compare(kt::ToQString(kt::TypeDataValues[sent.section]), Qt::CaseInsensitive) != 0)
            std::abort();
        // Kept, then marked, and its record taken away.
        if (!kept.kept || kept.mark.outcome != kt::MarkOutcome::Marked || QFile::exists(records.path()))
            std::abort();
        kt::Query row(*db);
        row.open(QStringLiteral("SELECT ID_TRV, local_value FROM %1 WHERE ID = ?").arg(Table(sent.section)), {sent.id});
        const bool numbered = !reply.siteNumber.isEmpty();
        if (row.recordCount() != 1 || row.value(0, 0) != (numbered ? QVariant(reply.siteNumber) : QVariant())
            || row.text(0, 1) != (numbered ? QLatin1String("2") : QLatin1String("1")))
            std::abort();
    }
    // No other row changed, and nothing was kept of a reply not taken.
    qint64 changed = 0;
    for (int s = 0; s < kt::kSectionCount; ++s)
        if (s == 0 || Table(s) != Table(s - 1))
            changed += db->scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE local_value <> 0").arg(Table(s))).toLongLong();
    if (changed != (kept.ad ? 1 : 0) || QFile::exists(records.path()))
        std::abort();
    t.rollback();
    return 0;
}
