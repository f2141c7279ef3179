#pragma once
// The site's host and domain: the one place every address of the site is
// built from (the gateway address, the default upload and directories
// addresses, the ads' pages).
//
// By default the host is "www.torvane.example" and the domain
// "torvane.example" (a reserved name: nothing real is contacted by
// accident). The environment variable KTOFFLINE_SITE ("host" or
// "host:port") replaces both, so that tests and a local stand-in for the
// site can take its place.

#include "sections/SectionRegistry.h"

#include <QString>

namespace kt {

inline constexpr const char* kSiteEnvVariable = "KTOFFLINE_SITE";
inline constexpr const char* kDefaultSiteHost = "www.torvane.example";
inline constexpr const char* kDefaultSiteDomain = "torvane.example";

// The site's host ("www.torvane.example", or KTOFFLINE_SITE).
QString SiteHost();
// The site's domain ("torvane.example", or KTOFFLINE_SITE).
QString SiteDomain();
// Whether KTOFFLINE_SITE is set (non-blank).
bool SiteOverridden();

// The host of one part of the site: "<part>.torvane.example" ("auto",
// "power", "moto", "water", "half", "tuning", "tyre"), or KTOFFLINE_SITE.
QString SiteFamilyHost(SiteFamily family);

} // namespace kt
