/*
 * Reads the site's link reply, "ok" on its first line and then name=value lines, and stores up to
 * four known addresses in the program settings. A value is refused, and the old setting kept, when
 * it is too long, holds a control character or is not an http(s) address. UpdateLinks posts an
 * empty body to the stored dispatcher address and applies the reply. A settings write failure is
 * reported and ends the update.
 */
#include "exchange/links/SiteLinks.h"

#include "core/net/Http.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsWriteFailure.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"

#include <QRegularExpression>
#include <QStringList>

namespace kt {

namespace {

// Pairs a reply name with the settings key its value is written to.
struct LinkName {
    const char* name;   // as the reply names it
    const SettingKey* key;
};

// In the order the reply is read.
const LinkName kLinkNames[] = {
    {"notice_path", &sk::NoticePath},
    {"news_path", &sk::NewsPath},
    {"dispather_path", &sk::DispatherPath},
    {"update_path", &sk::UpdatePath},
};

// Why the value cannot be stored as an address ("" when it can).
QString RefusedAddress(const QString& value)
{
    // The checks run in this order, so a value that is both too long and full of control
    // characters is reported only as too long.
    if (value.size() > kMaxLinkLength)
        return QStringLiteral("longer than %1 characters").arg(kMaxLinkLength);
    for (const QChar c : value)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("a control character in it");
    if (!IsHttpUrl(value))
        return QStringLiteral("not an http or https address");
    return QString();
}

} // namespace

bool ApplyLinksReply(const QByteArray& reply, Settings& settings)
{
    static const QRegularExpression kLineBreak(QStringLiteral("\r\n|\r|\n"));
    // "\r\n" is tried first, so a CRLF counts as one break rather than producing an empty line
    // between CR and LF.
    QStringList lines = DecodeStoredText(reply).split(kLineBreak);
    // A final line break ends the last line; it starts no empty one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // The first line is compared lowercased, so "OK" is accepted. Without it nothing is stored and
    // the result is false.
    if (lines.isEmpty() || lines.first().toLower() != QLatin1String("ok"))
        return false;
    // For each known name, the first matching line wins and later duplicates are ignored; a name
    // missing from the reply leaves its setting unchanged.
    for (const LinkName& link : kLinkNames) {
        const QString wanted = QLatin1String(link.name);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
            if (eq < 0 || lines[i].left(eq).compare(wanted, Qt::CaseInsensitive) != 0)
                continue;
            const QString value = lines[i].mid(eq + 1);
            const QString refused = RefusedAddress(value);
            if (refused.isEmpty())
                settings.WriteIniValue(QLatin1String(link.key->section), QLatin1String(link.key->key), value);
            else
                qWarning("Site links: [%s] %s kept, the site's value is %s", link.key->section, link.key->key,
                         qPrintable(refused));
            // The loop also stops on a refused value, so a later valid line with the same name is
            // not used.
            break;
        }
    }
    // True only says the reply began with "ok", even if no value was stored.
    return true;
}

void UpdateLinks()
{
    try {
        Settings settings = Settings::Program();
        const QString address = settings.ReadIniValue(sk::DispatherPath);
        // A stored value of exactly "1" ends the update before any request is made.
        if (address == QLatin1String("1"))
            return;
        QByteArray body;
        QByteArray reply;
        // A failed post leaves every setting as it was.
        if (!HttpPost(address, body, reply))
            return;
        ApplyLinksReply(reply, settings);
    } catch (const IniWriteError& e) {
        // A settings file that cannot be written keeps the old addresses.
        ReportSettingsWriteFailure(e);
    }
}

} // namespace kt
