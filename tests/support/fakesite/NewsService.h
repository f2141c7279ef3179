#pragma once
// The site's server messages: a POST to /kpoffline/news.php whose body
// names LAST_ID is answered with the messages of a small invented set whose
// id is above it, as the site's XML document in utf-8.

#include <string>
#include <vector>

namespace kt::fakesite {

class FakeSite;

struct FakeMessage {
    int id;
    std::string type;      // "warning", "error", "information", ...
    std::string title;
    std::string date;      // "dd.mm.yyyy"
    std::string noteType;  // "palin" or "RTF"
    std::string body;
    std::string source;    // empty: no source line
    std::string link;
};

const std::vector<FakeMessage>& InventedMessages();
// The document holding the given messages (utf-8, as the site sends it).
std::string NewsDocument(const std::vector<FakeMessage>& messages);

void InstallNewsService(FakeSite& site);

}  // namespace kt::fakesite
