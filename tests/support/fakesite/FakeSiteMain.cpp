// KtFakeSite: the site stand-in as a program of its own, for trying the
// program's exchanges by hand:
//
//   KtFakeSite [port]          (default 8080, on 127.0.0.1)
//   KTOFFLINE_SITE=127.0.0.1:8080 ./KtOffline
#include "tests/support/fakesite/FakeSite.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    int port = argc > 1 ? std::atoi(argv[1]) : 8080;
    if (port <= 0 || port > 65535) {
        std::fprintf(stderr, "usage: KtFakeSite [port]\n");
        return 2;
    }
    kt::fakesite::FakeSite site;
    kt::fakesite::InstallAllServices(site);
    std::printf("Fake site on 127.0.0.1:%d (KTOFFLINE_SITE=127.0.0.1:%d)\n", port, port);
    std::fflush(stdout);
    if (!site.listen("127.0.0.1", port)) {
        std::fprintf(stderr, "KtFakeSite: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    return 0;
}
