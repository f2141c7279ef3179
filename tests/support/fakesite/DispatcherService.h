#pragma once
// The site's dispatcher: answers the site-links request (a POST to
// /ktgate/gate.php) with "ok" and the addresses of this site's upload,
// messages, dispatcher and directories services. A site that has moved its
// upload gateway names kMovedUploadPath instead of kUploadPath.

#include <string>

namespace kt::fakesite {

class FakeSite;

inline constexpr const char* kDispatcherPath = "/ktgate/gate.php";
inline constexpr const char* kNewsPath = "/kpoffline/news.php";
inline constexpr const char* kHandbookPath = "/kpoffline/gate.php";

// The reply naming this site's addresses on host ("127.0.0.1:port").
std::string LinksReply(const std::string& host, bool gatewayMoved = false);

void InstallDispatcherService(FakeSite& site, bool gatewayMoved = false);

}  // namespace kt::fakesite
