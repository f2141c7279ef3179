#include "mainwin/commands/LinkOpener.h"

#include <QDesktopServices>
#include <QRegularExpression>

namespace kt {
namespace {

UrlOpener g_opener;

bool Open(const QUrl& url)
{
    if (g_opener)
        return g_opener(url);
    return QDesktopServices::openUrl(url);
}

} // namespace

bool IsOpenableWebAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp");
}

bool OpenWebAddress(const QUrl& url)
{
    if (!IsOpenableWebAddress(url))
        return false;
    return Open(url);
}

bool OpenMailAddress(const QString& address)
{
    // One plain address: no further headers, recipients or parameters.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+$"));
    if (!plain.match(address).hasMatch())
        return false;
    return Open(QUrl(QStringLiteral("mailto:") + address));
}

UrlOpener SetUrlOpener(UrlOpener opener)
{
    std::swap(g_opener, opener);
    return opener;
}

} // namespace kt
