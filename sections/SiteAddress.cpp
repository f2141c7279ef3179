/*
 * Builds the site's host names from built-in defaults and lets a non-blank KTOFFLINE_SITE value
 * replace every one of them.
 */
#include "sections/SiteAddress.h"

#include <QByteArray>
#include <QtGlobal>

namespace kt {
namespace {

QString Override()
{
    // Read anew on each call and trimmed, so an unset or all-blank variable counts as no override.
    return QString::fromLocal8Bit(qgetenv(kSiteEnvVariable)).trimmed();
}

} // namespace

bool SiteOverridden()
{
    return !Override().isEmpty();
}

QString SiteHost()
{
    const QString site = Override();
    return site.isEmpty() ? QString::fromLatin1(kDefaultSiteHost) : site;
}

QString SiteDomain()
{
    const QString site = Override();
    return site.isEmpty() ? QString::fromLatin1(kDefaultSiteDomain) : site;
}

QString SiteFamilyHost(SiteFamily family)
{
    const QString site = Override();
    if (!site.isEmpty())
        return site;
    // Indexed by the family's enum value; with the override set, every family gets the same
    // override text.
    static constexpr const char* kParts[kSiteFamilyCount] = {"auto", "power", "moto", "water", "half", "tuning", "tyre"};
    return QString::fromLatin1(kParts[static_cast<int>(family)]) + QLatin1Char('.') + QString::fromLatin1(kDefaultSiteDomain);
}

} // namespace kt
