#include "tests/support/fakesite/DispatcherService.h"

#include "tests/support/fakesite/FakeSite.h"

#include <httplib.h>

namespace kt::fakesite {

namespace {
// Where the site takes the ads.
constexpr const char* kAdsPath = "/kpoffline/base.php4";
}  // namespace

std::string LinksReply(const std::string& host)
{
    const std::string site = "http://" + host;
    return "ok\r\n"
           "notice_path=" + site + kAdsPath + "\r\n"
           "news_path=" + site + kNewsPath + "\r\n"
           "dispather_path=" + site + kDispatcherPath + "?for=ktoffline&object=links&type=plain_text\r\n"
           "update_path=" + site + kHandbookPath + "?\r\n";
}

void InstallDispatcherService(FakeSite& site)
{
    site.route("POST", kDispatcherPath, [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(LinksReply(req.get_header_value("Host")), "text/plain");
    });
}

}  // namespace kt::fakesite
