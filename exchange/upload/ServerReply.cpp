/*
 * Reads the site's plain-text reply into a ServerReply. The bytes are decoded and split on any
 * line break, and blank lines are dropped. A reply with no lines, or one whose first line is not
 * "Ok", stops with a fixed error text. Otherwise the "Msg:" lines give the user, local id, type
 * code, section, action, status and site number. A second pass over all lines picks out the
 * refusal and message texts that follow the action. AppendReplyLog is separate and keeps no state.
 */
#include "exchange/upload/ServerReply.h"

#include "platform/TextCodec.h"
#include "sections/SectionRegistry.h"

#include <QRegularExpression>
#include <QStringList>

namespace kt {

namespace {

// value := the text after the first occurrence of token (any case) to the
// end of the line, trimmed; false, value untouched, when the token is absent.
bool ValueAfter(const QString& line, const QString& token, QString& value)
{
    // Only the first occurrence counts, so a line holding the token twice gives everything after
    // the first one as the value.
    const qsizetype at = line.indexOf(token, 0, Qt::CaseInsensitive);
    if (at < 0)
        return false;
    value = line.mid(at + token.size()).trimmed();
    return true;
}

bool Contains(const QString& line, const QString& token) { return line.contains(token, Qt::CaseInsensitive); }

} // namespace

QString SiteNumberFault(const QString& number)
{
    if (number.size() > kSiteNumberMaxLength)
        return QStringLiteral("its site number is longer than %1 characters").arg(kSiteNumberMaxLength);
    for (const QChar c : number)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return QStringLiteral("its site number holds a control character (code %1)").arg(c.unicode());
    return QString();
}

ServerReply ParseReply(const QByteArray& bytes)
{
    ServerReply r;
    RServerAns& a = r.answer;
    const QString text = DecodeStoredText(bytes);
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines;
    for (const QString& line : text.split(breaks))
        if (!line.trimmed().isEmpty())
            lines << line;
    if (lines.isEmpty()) {
        a.Error = true;
        a.ErrorText = QString::fromLatin1(kNoAnswerText);
        return r;
    }
    if (lines.first().trimmed().compare(QLatin1String("Ok"), Qt::CaseInsensitive) != 0) {
        a.Error = true;
        a.ErrorText = QString::fromLatin1(kCantConnectText);
        return r;
    }

    QString letters, action, status;
    bool actionNext = true;
    for (const QString& line : lines) {
        if (!Contains(line, QStringLiteral("Msg:")))
            continue;
        QString value;
        if (ValueAfter(line, QStringLiteral("user:"), value))
            r.user = value;
        if (ValueAfter(line, QStringLiteral("start:"), value)) {
            for (QChar c : value)
                if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
                    letters += c;
            // The letters are removed as one run, so "auto123" gives typeCode "auto" and digits
            // "123"; "au12to" gives digits "au12to", which then yields Id -1.
            r.digits = letters.isEmpty() ? value : QString(value).remove(letters, Qt::CaseInsensitive);
            r.typeCode = letters;
            // Later matches overwrite earlier ones, so with equal type codes the last section
            // wins.
            for (int k = 0; k < kSectionCount; ++k)
                if (letters.compare(QString::fromUtf8(TypeDataValues[k].data(), qsizetype(TypeDataValues[k].size())),
                                    Qt::CaseInsensitive) == 0)
                    r.section = k;
        }
        if (ValueAfter(line, QStringLiteral("act:"), value)) {
            (actionNext ? action : status) = value;
            actionNext = !actionNext;
        }
        if (ValueAfter(line, QStringLiteral("ktn:"), value))
            r.siteNumber = value;
    }
    bool ok = false;
    // Empty or non-numeric digits fail toInt and give Id -1.
    const qint32 id = r.digits.toInt(&ok, 10);
    a.Id = ok ? id : -1;
    r.malformed = SiteNumberFault(r.siteNumber);
    // A faulty number is dropped so that no row can store it; malformed keeps the reason.
    if (!r.malformed.isEmpty())
        r.siteNumber.clear();

    const QString actionColon = action + QLatin1Char(':');
    for (const QString& line : lines) {
        // The last matching line wins for both texts; a refusal with no "Error:" line for the
        // action keeps an empty ErrorText.
        if (status.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0) {
            a.Error = true;
            if (Contains(line, QStringLiteral("Error:")) && Contains(line, actionColon))
                ValueAfter(line, actionColon, a.ErrorText);
        }
        if (Contains(line, QStringLiteral("Message:"))) {
            a.HasMessage = true;
            if (Contains(line, actionColon))
                ValueAfter(line, actionColon, a.Message);
        }
    }
    return r;
}

void AppendReplyLog(QByteArray& log, const QByteArray& reply)
{
    log.append('\r');
    log.append(reply);
    // A 100-byte reply has a rest of 24, so 52 stars follow it (152 = 2 × 76); an exact multiple
    // gets none, and an empty reply adds only the CR.
    const qsizetype rest = reply.size() % 76;
    if (rest != 0)
        log.append(QByteArray(76 - rest, '*'));
}

} // namespace kt
