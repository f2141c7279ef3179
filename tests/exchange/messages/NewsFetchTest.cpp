/*
 * Tests the news fetch end to end by serving a fixed reply from a local fake site and reading the
 * stored rows back through a second connection. The fixture points the program's news address at
 * that site, opens a database in a temporary folder and sets the logged idents that go into the
 * request. Each test sets `document` before calling `fetch()`, and the route returns it for every
 * POST. Further tests cover the date conversion and the parser on their own.
 */
#include "exchange/messages/NewsFetch.h"

#include "core/db/Database.h"
#include "core/login/Login.h"
#include "core/settings/Settings.h"
#include "exchange/messages/NewsParser.h"
#include "tests/support/fakesite/DispatcherService.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/NewsService.h"
#include "tests/support/TestSupport.h"

#include <httplib.h>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::test;
using kt::fakesite::FakeSite;

namespace {

const char* const kExample =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<torvane_messages>\n"
    "  <message id=\"42\" type=\"warning\" title=\"T &quot;q&quot;\" date=\"05.11.2009\">\n"
    "    <note type=\"palin\"><![CDATA[body text]]></note>\n"
    "    <source link=\"http://example.invalid/x\">Source text</source>\n"
    "  </message>\n"
    "</torvane_messages>\n";

// Builds a reply around the given messages; an empty encoding leaves the encoding attribute out of
// the declaration entirely.
std::string Messages(const std::string& encoding, const std::string& inner)
{
    return "<?xml version=\"1.0\"" + (encoding.empty() ? std::string() : " encoding=\"" + encoding + "\"") +
           "?>\n<torvane_messages>" + inner + "</torvane_messages>\n";
}

// Each message's note body is "b" followed by its id, so a stored row can be matched to the
// message it came from.
std::string Message(int id, const std::string& title = "t")
{
    return "<message id=\"" + std::to_string(id) + "\" type=\"information\" title=\"" + title +
           "\" date=\"01.01.2010\"><note type=\"palin\"><![CDATA[b" + std::to_string(id) + "]]></note></message>";
}

class NewsFetchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler captures `this` so it serves whatever `document` holds at the time of the
        // request, not at route setup.
        site.route("POST", fakesite::kNewsPath, [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(document, "text/xml");
        });
        ASSERT_GT(site.start(), 0);
        // The stored address ends in "?", which the request in the first test shows is stripped
        // before posting.
        Settings::Program().WritePlain(
            sk::NewsPath, QString::fromStdString("http://" + site.hostPort() + fakesite::kNewsPath + "?"));
        db.open(folder.dbPath());
        // These two idents are joined into the IDUSER field of the request body, giving
        // "0A1B2C3D77".
        LoggedDiskIdent = QStringLiteral("0A1B2C3D");
        LoggedUserIdent = QStringLiteral("77");
    }
    void TearDown() override { ClearLoggedUser(); }

    int fetch()
    {
        // The fetch must close any transaction it opened, even when it stores nothing or fails.
        const int stored = FetchNews(db);
        EXPECT_FALSE(db.inTransaction());
        return stored;
    }
    // Counts through a separate connection, so only committed rows are seen.
    int rows() { return SecondConnection(folder.dbPath()).count(QStringLiteral("select * from news")); }

    TempProgramFolder folder;
    FakeSite site;
    Database db;
    std::string document;
};

} // namespace

TEST_F(NewsFetchTest, TheExampleMessageIsStoredFieldByField)
{
    document = kExample;
    EXPECT_EQ(fetch(), 1);
    SecondConnection check(folder.dbPath());
    // The date "05.11.2009" is stored as the real 40122.0, the &quot; entities in the title come
    // back as quote marks, and new rows get the flag "not read".
    EXPECT_EQ(check.rows(QStringLiteral("select n_id, n_type, n_title, typeof(n_datein), n_datein, note, note_type, "
                                        "n_source, n_source_type, n_flag from news")),
              (std::vector<QStringList>{{"42", "warning", "T \"q\"", "real", "40122.0", "body text", "palin",
                                         "Source text", "http://example.invalid/x", "not read"}}));
    // The request: the exact body, posted without the address's final "?".
    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, "LANG=EN&VER=KO 3.1&LAST_ID=0&IDUSER=0A1B2C3D77&valid_types[]=palin$valid_types[]=RTF");
    EXPECT_EQ(requests[0].headers.find("Content-Type")->second, "Application/octet-stream");
}

TEST_F(NewsFetchTest, OnlyMessagesNewerThanTheNewestStoredOneAreStoredDuplicatesKept)
{
    // With 41 as the newest stored id, the request carries LAST_ID=41, and messages 40 and 0 are
    // skipped. Of 42, 43 and 43, all three are stored, the repeat included.
    db.exec(QStringLiteral("INSERT INTO news (n_id, n_title) VALUES (41, 'old')"));
    document = Messages("utf-8", Message(40) + Message(42) + Message(43) + Message(43) + Message(0));
    EXPECT_EQ(fetch(), 3);
    EXPECT_NE(site.requests().at(0).body.find("&LAST_ID=41&"), std::string::npos);
    EXPECT_EQ(SecondConnection(folder.dbPath()).rows(QStringLiteral("select n_id, note from news order by id")),
              (std::vector<QStringList>{{"41", ""}, {"42", "b42"}, {"43", "b43"}, {"43", "b43"}}));
}

TEST_F(NewsFetchTest, TheDeclaredEncodingDecidesWhatIsRead)
{
    struct Case {
        const char* name;
        std::string document;
        QString title;   // stored title, or empty when nothing is stored
    };
    // Only UTF-8 and Windows-1251 (matched regardless of case) are decoded. A byte-order mark may
    // come before the declaration, but nothing else may. Every other case stores nothing.
    const Case cases[] = {
        {"utf-8", Messages("utf-8", Message(1, "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82")),
         QString::fromUtf8("Привет")},
        {"windows-1251", Messages("Windows-1251", Message(1, "\xcf\xf0\xe8\xe2\xe5\xf2")), QString::fromUtf8("Привет")},
        {"none declared", Messages("", Message(1)), QString()},
        {"another encoding", Messages("iso-8859-1", Message(1)), QString()},
        {"utf-8 declared, not utf-8", Messages("utf-8", Message(1, "\xcf\xf0")), QString()},
        {"utf-8 after a byte-order mark", "\xEF\xBB\xBF" + Messages("utf-8", Message(1, "bom")), QStringLiteral("bom")},
        {"declaration not at the start", "\n" + Messages("utf-8", Message(1)), QString()},
    };
    for (const Case& c : cases) {
        db.exec(QStringLiteral("DELETE FROM news"));
        document = c.document;
        // An empty expected title stands for "nothing stored", so the count expected is 0.
        EXPECT_EQ(fetch(), c.title.isEmpty() ? 0 : 1) << c.name;
        EXPECT_EQ(SecondConnection(folder.dbPath()).scalar(QStringLiteral("select n_title from news")), c.title) << c.name;
    }
}

TEST_F(NewsFetchTest, AFailingInsertLeavesNothingOfTheFetch)
{
    // The second child of the root carries a body outside any note: its
    // statement cannot be run, so the first message is not kept either.
    document = Messages("utf-8", Message(5) + "<x id=\"6\"><![CDATA[stray]]></x>");
    // Zero from the fetch and zero committed rows show the first message was rolled back together
    // with the failing one.
    EXPECT_EQ(fetch(), 0);
    EXPECT_EQ(rows(), 0);
}

TEST_F(NewsFetchTest, HostileRepliesStoreNothingAndNeverCrash)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    // Entity a is 10 characters, and each of b through k repeats the one before ten times, so &k;
    // would expand to 10^11 characters.
    std::string laughs = "<?xml version=\"1.0\" encoding=\"utf-8\"?><!DOCTYPE torvane_messages [<!ENTITY a \"aaaaaaaaaa\">";
    for (char c = 'b'; c <= 'k'; ++c) {
        laughs += std::string("<!ENTITY ") + c + " \"";
        for (int i = 0; i < 10; ++i)
            laughs += std::string("&") + char(c - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><torvane_messages><message id=\"9\" title=\"&k;\"><note><![CDATA[x]]></note></message></torvane_messages>";
    const std::string cases[] = {
        Messages("utf-8", Message(1) + "<message id=\"2\">"),                 // broken
        Messages("utf-8", Message(1) + "&undeclared;"),                        // unknown entity
        laughs,                                                                // runaway entities
        Messages("utf-8", Message(1) + deep),                                  // deeply nested, unclosed
        Messages("utf-8", Message(1) + "<message id=\"3\"><note><![CDATA[" + std::string(8 << 20, 'x')),  // huge, cut off
        "not xml at all",
    };
    for (const std::string& c : cases) {
        document = c;
        // Only the first 80 characters of the case go into the failure message, which keeps the
        // huge cases readable.
        EXPECT_EQ(fetch(), 0) << c.substr(0, 80);
        EXPECT_EQ(rows(), 0) << c.substr(0, 80);
    }
}

TEST_F(NewsFetchTest, NoAddressNoTableOrNoAnswerStoreNothing)
{
    document = kExample;
    // Neither "1" nor a bare "?" leads to a request, which is checked after both fetches.
    Settings::Program().WritePlain(sk::NewsPath, QStringLiteral("1"));
    EXPECT_EQ(fetch(), 0);
    Settings::Program().WritePlain(sk::NewsPath, QStringLiteral("?"));
    EXPECT_EQ(fetch(), 0);
    EXPECT_TRUE(site.requests().empty());

    Settings::Program().WritePlain(sk::NewsPath, QString::fromStdString("http://" + site.hostPort() + fakesite::kNewsPath));
    // A dropped connection and a garbage answer each give 0. The behaviour is reset to Normal
    // before the table test.
    site.setBehaviour(fakesite::Behaviour::Drop);
    EXPECT_EQ(fetch(), 0);
    site.setBehaviour(fakesite::Behaviour::Garbage);
    EXPECT_EQ(fetch(), 0);
    site.setBehaviour(fakesite::Behaviour::Normal);

    // Without the news table, the fetch stores nothing and sends no request at all.
    db.exec(QStringLiteral("DROP TABLE news"));
    site.clearRequests();
    EXPECT_EQ(fetch(), 0);
    EXPECT_TRUE(site.requests().empty());
}

TEST_F(NewsFetchTest, TheSiteStandInSendsOnlyWhatIsNew)
{
    fakesite::InstallNewsService(site);
    // The second fetch sends the newest stored id, so the service has nothing new to return.
    EXPECT_EQ(fetch(), static_cast<int>(fakesite::InventedMessages().size()));
    EXPECT_EQ(fetch(), 0);
}

TEST(NewsDayNumber, MessageDatesAreDayMonthYear)
{
    // Day 0 is 30.12.1899, so 31.12.1899 is day 1 and 05.11.2009 is day 40122. A two-digit year
    // "09" reads as 2009. Another format, an impossible date, empty text or a trailing time all
    // give 0.
    const std::pair<const char*, double> cases[] = {
        {"05.11.2009", 40122}, {"5.11.09", 40122}, {"30.12.1899", 0}, {"31.12.1899", 1},
        {"2009-11-05", 0},     {"31.02.2009", 0},  {"", 0},           {"05.11.2009 10:00", 0},
    };
    for (const auto& [text, day] : cases)
        EXPECT_EQ(NewsDayNumber(QString::fromLatin1(text)), day) << text;
}

TEST(NewsParser, TheWalkBuildsTheColumnListOfTheSiteDocument)
{
    const auto items = ParseNewsReply(kExample);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Id, 42);
    // The column list is assembled text that the statement uses as written, so the exact spacing
    // is what is compared.
    EXPECT_EQ(items[0].Columns, QStringLiteral("n_id, n_type, n_title, n_datein, note, note_type,n_source, n_source_type"));
    // A body before any note has an empty type; a plain-text note is a source line.
    const auto plain = ParseNewsReply(QByteArray::fromStdString(Messages(
        "utf-8", "<message id=\"2\"><![CDATA[early]]></message>"
                 "<message id=\"1\"><note type=\"palin\">plain body</note></message>")));
    ASSERT_EQ(plain.size(), 2u);
    // Index 5 is the note_type value, which is empty for the body of message 2 that comes before
    // any note.
    EXPECT_EQ(plain[0].Values.at(5).toString(), QString());
    EXPECT_EQ(plain[1].Columns, QStringLiteral("n_id, n_type, n_title, n_datein,n_source, n_source_type"));
    EXPECT_EQ(plain[1].Values.at(4).toString(), QStringLiteral("plain body"));
}
