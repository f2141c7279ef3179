// KtFakeSite: the site stand-in as a program of its own, for trying the
// program's exchanges by hand:
//
//   KtFakeSite [port [misbehaviour]]   (default 8080, on 127.0.0.1)
//   KTOFFLINE_SITE=127.0.0.1:8080 ./KtOffline
//
// A misbehaviour for trying the program against a hostile site:
//   trickle    every answer 2 bytes a second
//   endless    every answer base64-looking text without end
//   oversized  every answer 80 MB of base64-looking text
//   recursive  the directories block of s_color ends with a statement that counts for ever
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/HandbookService.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    using kt::fakesite::Behaviour;
    int port = argc > 1 ? std::atoi(argv[1]) : 8080;
    const std::string misbehaviour = argc > 2 ? argv[2] : "";
    const bool known = misbehaviour.empty() || misbehaviour == "trickle" || misbehaviour == "endless" ||
                       misbehaviour == "oversized" || misbehaviour == "recursive";
    if (port <= 0 || port > 65535 || argc > 3 || !known) {
        std::fprintf(stderr, "usage: KtFakeSite [port [trickle|endless|oversized|recursive]]\n");
        return 2;
    }
    kt::fakesite::FakeSite site;
    kt::fakesite::InstallAllServices(site);
    if (misbehaviour == "trickle")
        site.setBehaviour(Behaviour::Trickle);
    else if (misbehaviour == "endless")
        site.setBehaviour(Behaviour::Endless);
    else if (misbehaviour == "oversized")
        site.setBehaviour(Behaviour::Oversized);
    else if (misbehaviour == "recursive")
        kt::fakesite::InstallHandbookService(site, "s_color");
    std::printf("Fake site on 127.0.0.1:%d (KTOFFLINE_SITE=127.0.0.1:%d)\n", port, port);
    std::fflush(stdout);
    if (!site.listen("127.0.0.1", port)) {
        std::fprintf(stderr, "KtFakeSite: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    return 0;
}
