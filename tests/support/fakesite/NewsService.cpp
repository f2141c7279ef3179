/*
 * Stands in for the site's messages service. The POST route reads LAST_ID from the body, keeps the
 * invented messages whose id is above it, and answers with NewsDocument's XML. InventedMessages is
 * built once and shared by every request. NewsDocument passes attribute text through Escaped,
 * while each body goes unchanged inside CDATA.
 */
#include "tests/support/fakesite/NewsService.h"

#include "tests/support/fakesite/DispatcherService.h"
#include "tests/support/fakesite/FakeSite.h"

#include <httplib.h>

#include <cstdlib>

namespace kt::fakesite {

namespace {

// Only the three characters that would end a double-quoted attribute or start markup are replaced;
// everything else, '>' included, is copied as it is.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

const std::vector<FakeMessage>& InventedMessages()
{
    static const std::vector<FakeMessage> messages{
        {1, "information", "Welcome to the demo site", "01.03.2024", "palin",
         "This message comes from the site stand-in.\nNothing here is real.", "Demo desk", "http://127.0.0.1/"},
        {2, "warning", "Check your \"contact\" fields", "02.03.2024", "RTF",
         "{\\rtf1\\ansi Ads without a phone number are {\\b not} shown.\\par Add one in the editor.\\par}", "", ""},
        {3, "error", "Upload window closed early", "03.03.2024", "palin", "An invented error report.", "", ""},
    };
    return messages;
}

std::string NewsDocument(const std::vector<FakeMessage>& messages)
{
    std::string doc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<torvane_messages>\n";
    for (const FakeMessage& m : messages) {
        doc += "  <message id=\"" + std::to_string(m.id) + "\" type=\"" + Escaped(m.type) + "\" title=\"" +
               Escaped(m.title) + "\" date=\"" + Escaped(m.date) + "\">\n";
        doc += "    <note type=\"" + Escaped(m.noteType) + "\"><![CDATA[" + m.body + "]]></note>\n";
        // A message with an empty source gets no source element at all, so its link is left out
        // too.
        if (!m.source.empty())
            doc += "    <source link=\"" + Escaped(m.link) + "\">" + Escaped(m.source) + "</source>\n";
        doc += "  </message>\n";
    }
    return doc + "</torvane_messages>\n";
}

void InstallNewsService(FakeSite& site)
{
    site.route("POST", kNewsPath, [](const httplib::Request& req, httplib::Response& res) {
        long lastId = 0;
        const std::string::size_type at = req.body.find("LAST_ID=");
        if (at != std::string::npos)
            lastId = std::strtol(req.body.c_str() + at + 8, nullptr, 10);
        std::vector<FakeMessage> newer;
        for (const FakeMessage& m : InventedMessages())
            if (m.id > lastId)
                newer.push_back(m);
        res.set_content(NewsDocument(newer), "text/xml");
    });
}

}  // namespace kt::fakesite
