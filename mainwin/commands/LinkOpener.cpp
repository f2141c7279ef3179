/*
 * Opens web and mail addresses through the desktop, or through an opener set by SetUrlOpener,
 * after checking their form. The OrTell variants also warn the user when the open fails, but say
 * nothing when the address is refused.
 */
#include "mainwin/commands/LinkOpener.h"

#include "core/text/Translate.h"
#include "core/widgets/SkinMessageDlg.h"

#include <QDesktopServices>
#include <QRegularExpression>

namespace kt {
namespace {

// When set, every open goes here instead of to QDesktopServices.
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

namespace {

bool IsPlainMailAddress(const QString& address)
{
    // One plain address: no further headers, recipients or parameters.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+$"));
    return plain.match(address).hasMatch();
}

} // namespace

bool OpenMailAddress(const QString& address)
{
    if (!IsPlainMailAddress(address))
        return false;
    return Open(QUrl(QStringLiteral("mailto:") + address));
}

bool OpenWebAddressOrTell(const QUrl& url)
{
    if (!IsOpenableWebAddress(url))
        return false;
    if (Open(url))
        return true;
    // No web browser, or none that starts: the user is told where the page is.
    SkinMessageDlg(Tr("No web browser could be started to show the page %1").arg(url.toString()), MsgDlgType::Warning,
                   mbOK);
    return false;
}

bool OpenMailAddressOrTell(const QString& address)
{
    if (!IsPlainMailAddress(address))
        return false;
    if (Open(QUrl(QStringLiteral("mailto:") + address)))
        return true;
    SkinMessageDlg(Tr("No mail program could be started to write to %1").arg(address), MsgDlgType::Warning, mbOK);
    return false;
}

UrlOpener SetUrlOpener(UrlOpener opener)
{
    // Returns the previous opener so that a caller can put it back.
    std::swap(g_opener, opener);
    return opener;
}

} // namespace kt
