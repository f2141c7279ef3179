/*
 * Builds the site-links reply and serves it on POSTs to the dispatcher path. Each reply is built
 * from that request's Host header, so it names whatever host and port the site was reached on.
 */
#include "tests/support/fakesite/DispatcherService.h"

#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/UploadService.h"

#include <httplib.h>

namespace kt::fakesite {

std::string LinksReply(const std::string& host, bool gatewayMoved)
{
    const std::string site = "http://" + host;
    return "ok\r\n"
           "notice_path=" + site + (gatewayMoved ? kMovedUploadPath : kUploadPath) + "\r\n"
           "news_path=" + site + kNewsPath + "\r\n"
           "dispather_path=" + site + kDispatcherPath + "?for=ktoffline&object=links&type=plain_text\r\n"
           "update_path=" + site + kHandbookPath + "?\r\n";
}

void InstallDispatcherService(FakeSite& site, bool gatewayMoved)
{
    // gatewayMoved is captured by value, so the route keeps the setting after this call returns.
    site.route("POST", kDispatcherPath, [gatewayMoved](const httplib::Request& req, httplib::Response& res) {
        res.set_content(LinksReply(req.get_header_value("Host"), gatewayMoved), "text/plain");
    });
}

}  // namespace kt::fakesite
