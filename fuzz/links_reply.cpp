// The dispatcher reply reader: any bytes are read without a crash, and a
// reply is accepted only when its first line is "ok". A UTF-8 byte-order
// mark before it is the text's encoding mark, not part of its first line.
#include "core/settings/Settings.h"
#include "exchange/links/SiteLinks.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    kt::Settings settings(dir.filePath(QStringLiteral("links.ini")));
    const QByteArray reply(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const bool accepted = kt::ApplyLinksReply(reply, settings);
    const QByteArray text = reply.startsWith("\xEF\xBB\xBF") ? reply.mid(3) : reply;
    const QByteArray head = text.left(3).toLower();
    if (accepted && !(head == "ok" || head == "ok\r" || head == "ok\n"))
        std::abort();
    return 0;
}
