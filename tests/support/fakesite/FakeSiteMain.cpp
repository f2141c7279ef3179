// KtFakeSite: the site stand-in as a program of its own, for trying the
// program's exchanges by hand:
//
//   KtFakeSite [port] [--moved-gateway] [misbehaviour]   (default 8080, on 127.0.0.1)
//   KtFakeSite --help                                    (the usage; a wrong argument is named)
//   KTOFFLINE_SITE=127.0.0.1:8080 ./KtOffline
//
// --moved-gateway: the site has moved its upload gateway to
// /moved/base.php4; only its links reply says so.
//
// A misbehaviour for trying the program against a hostile site:
//   trickle    every answer 2 bytes a second
//   endless    every answer base64-looking text without end
//   oversized  every answer 80 MB of base64-looking text
//   recursive  the directories block of s_color ends with a statement that counts for ever
//   filling    ... with a statement that would write gigabytes into s_color
//   slow       ... with a statement that runs for minutes in few steps
//   reshaping  ... by dropping s_color and making it again with another column
//   longline   ... with one line of 24 MB (an INSERT of four million rows)
//   statements ... with one line of 1,300,000 statements (45 MB)
//   linebreaks ... with 40 million line breaks
//   nested     ... with subqueries in FROM nested 11 deep, each naming the one below four times
//   named      ... with a 100 KB value of a subquery named 20,000 times
//   aliased    ... with a 100 KB value's alias named 20,000 times
//   valuesfrom ... with an UPDATE ... FROM (VALUES ...) naming a 100 KB value 14,000 times
//   andor      ... with a balanced tree of AND and OR over 16,384 comparisons (229 KB)
//   sortkeys   ... with a 1 MB value deleted through an ORDER BY of 600 keys
//   spill      ... with 1,000 rows of 30 KB, then 60 lines that each sort 450 MB of them
//   rewrites   ... with 30,000 rows of 1 KB, then 3,000 lines that each change every one of them
//   nul        ... with an INSERT, a NUL byte and a DELETE on one line
//   subqueries ... with lines that are applied (subqueries, a compound INSERT, an insert-if-missing)
//   legitimate ... with lines that copy, change and delete the rows of s_town as a site may (applied)
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/HandbookService.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The usage text: the options, every misbehaviour it takes (the hostile
// kinds from their own list).
std::string Usage()
{
    std::string kinds = "trickle|endless|oversized";
    for (const std::string& kind : kt::fakesite::HostileKinds())
        kinds += '|' + kind;
    return "usage: KtFakeSite [PORT] [--moved-gateway] [MISBEHAVIOUR]\n"
           "  PORT             the port it listens on, on 127.0.0.1 (8080 when none is given)\n"
           "  --moved-gateway  the upload gateway answers at /moved/base.php4; only the site links say so\n"
           "  MISBEHAVIOUR     one of " + kinds + "\n"
           "  --help           this text\n"
           "Then start the program with KTOFFLINE_SITE=127.0.0.1:PORT.\n";
}

// A wrong argument: named, then the usage, on the error output.
int Refuse(const std::string& why)
{
    std::fprintf(stderr, "KtFakeSite: %s\n%s", why.c_str(), Usage().c_str());
    return 2;
}

bool IsMisbehaviour(const std::string& arg)
{
    return arg == "trickle" || arg == "endless" || arg == "oversized" || kt::fakesite::IsHostileKind(arg);
}

} // namespace

int main(int argc, char** argv)
{
    using kt::fakesite::Behaviour;
    int port = 8080;
    bool gatewayMoved = false;
    std::string misbehaviour;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage().c_str(), stdout);
            return 0;
        }
        if (arg == "--moved-gateway") {
            gatewayMoved = true;
        } else if (IsMisbehaviour(arg)) {
            if (!misbehaviour.empty())
                return Refuse("one misbehaviour at a time: \"" + misbehaviour + "\" and \"" + arg + "\"");
            misbehaviour = arg;
        } else if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) {
            port = arg.size() <= 5 ? std::atoi(arg.c_str()) : 0;
            if (port <= 0 || port > 65535)
                return Refuse("the port \"" + arg + "\" is not one of 1 to 65535");
        } else {
            return Refuse("unknown argument \"" + arg + "\"");
        }
    }
    kt::fakesite::FakeSite site;
    kt::fakesite::InstallAllServices(site, gatewayMoved);
    if (misbehaviour == "trickle")
        site.setBehaviour(Behaviour::Trickle);
    else if (misbehaviour == "endless")
        site.setBehaviour(Behaviour::Endless);
    else if (misbehaviour == "oversized")
        site.setBehaviour(Behaviour::Oversized);
    else if (!misbehaviour.empty())
        kt::fakesite::InstallHandbookService(site, "s_color", misbehaviour);
    std::printf("Fake site on 127.0.0.1:%d (KTOFFLINE_SITE=127.0.0.1:%d)%s%s%s\n", port, port,
                gatewayMoved ? ", upload gateway moved to /moved/base.php4" : "",
                misbehaviour.empty() ? "" : ", misbehaving: ", misbehaviour.c_str());
    std::fflush(stdout);
    if (!site.listen("127.0.0.1", port)) {
        std::fprintf(stderr, "KtFakeSite: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    return 0;
}
