// KtFakeSite: the site stand-in as a program of its own, for trying the
// program's exchanges by hand:
//
//   KtFakeSite [port] [--moved-gateway]     (default 8080, on 127.0.0.1)
//   KTOFFLINE_SITE=127.0.0.1:8080 ./KtOffline
//
// --moved-gateway: the site has moved its upload gateway to
// /moved/base.php4; only its links reply says so.
#include "tests/support/fakesite/FakeSite.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    int port = 8080;
    bool gatewayMoved = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--moved-gateway") == 0)
            gatewayMoved = true;
        else
            port = std::atoi(argv[i]);
    }
    if (port <= 0 || port > 65535) {
        std::fprintf(stderr, "usage: KtFakeSite [port] [--moved-gateway]\n");
        return 2;
    }
    kt::fakesite::FakeSite site;
    kt::fakesite::InstallAllServices(site, gatewayMoved);
    std::printf("Fake site on 127.0.0.1:%d (KTOFFLINE_SITE=127.0.0.1:%d)%s\n", port, port,
                gatewayMoved ? ", upload gateway moved to /moved/base.php4" : "");
    std::fflush(stdout);
    if (!site.listen("127.0.0.1", port)) {
        std::fprintf(stderr, "KtFakeSite: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    return 0;
}
