#include "exchange/links/SiteLinks.h"

#include "core/settings/Settings.h"
#include "tests/support/fakesite/DispatcherService.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/TestSupport.h"

#include <httplib.h>

#include <QFile>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::test;
using kt::fakesite::FakeSite;

namespace {

// The four stored links, compared as a whole so that each case checks every key, including the
// ones it expects untouched.
struct Keys {
    QString notice, news, dispatcher, update;
    bool operator==(const Keys&) const = default;
};

// gtest uses this to print Keys in a failure message instead of its raw bytes.
void PrintTo(const Keys& k, std::ostream* os)
{
    *os << k.notice.toStdString() << " | " << k.news.toStdString() << " | " << k.dispatcher.toStdString() << " | "
        << k.update.toStdString();
}

// Reads each key by its group and name, passing "-" as the fallback. This does not go through the
// sk constants that reset writes with, so a case also fails if those constants name other keys.
Keys Stored()
{
    const Settings s = Settings::Program();
    return {s.ReadPlain("COMMON", "NOTICE_PATH", "-"), s.ReadPlain("COMMON", "NEWS_PATH", "-"),
            s.ReadPlain("COMMON", "DISPATHER_PATH", "-"), s.ReadPlain("HANDBOOK", "UPDATE_PATH", "-")};
}

class SiteLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler reads `reply` when each request arrives, so a case sets it before calling
        // UpdateLinks and the site never restarts.
        site.route("POST", fakesite::kDispatcherPath, [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(reply, "text/plain");
        });
        // A non-positive result means the site did not start; an ASSERT failing in SetUp keeps the
        // test body from running.
        ASSERT_GT(site.start(), 0);
        // The gateway carries the query "for=ktoffline", which
        // TheRequestIsAnEmptyPostToTheStoredGateway expects to arrive as the request's query.
        gateway = QString::fromStdString("http://" + site.hostPort() + fakesite::kDispatcherPath + "?for=ktoffline");
        reset();
    }
    // Called before each case so that nothing one case stored carries into the next; the
    // dispatcher key gets the fake site's gateway, so UpdateLinks contacts it.
    void reset()
    {
        Settings s = Settings::Program();
        s.WritePlain(sk::NoticePath, QStringLiteral("old notice"));
        s.WritePlain(sk::NewsPath, QStringLiteral("old news"));
        s.WritePlain(sk::DispatherPath, gateway);
        s.WritePlain(sk::UpdatePath, QStringLiteral("old update"));
    }

    // Declared first, so it is built before the site and destroyed after it.
    TempProgramFolder folder;
    FakeSite site;
    std::string reply;
    QString gateway;
};

} // namespace

TEST_F(SiteLinksTest, RepliesAreReadAsTheSiteWritesThem)
{
    struct Case {
        const char* name;
        std::string reply;
        Keys expected;   // "gw" in dispatcher: the gateway stays
    };
    // What every refused reply must leave behind: all four old values.
    const Keys unchanged{"old notice", "old news", "gw", "old update"};
    const Case cases[] = {
        {"accepted", "ok\r\nnotice_path=http://n/base.php4\r\nnews_path=http://m/news\r\ndispather_path=http://d/g?x=1\r\n"
                     "update_path=http://u/gate.php?\r\n",
         {"http://n/base.php4", "http://m/news", "http://d/g?x=1", "http://u/gate.php?"}},
        {"ok in capitals, names in any case, bare line feeds", "OK\nNEWS_PATH=http://m/N\nUpdate_Path=http://u/?\n",
         {"old notice", "http://m/N", "gw", "http://u/?"}},
        {"first match wins", "ok\r\nnews_path=http://first\r\nnews_path=http://second\r\n",
         {"old notice", "http://first", "gw", "old update"}},
        {"other lines ignored, value after the first '='", "ok\r\nnoise\r\nfoo=bar\r\nnotice_path=http://a/?b=c\r\n",
         {"http://a/?b=c", "old news", "gw", "old update"}},
        {"a byte-order mark is the text's encoding mark, not part of its first line",
         "\xEF\xBB\xBFOk\r\nnews_path=http://m/bom\r\n", {"old notice", "http://m/bom", "gw", "old update"}},
        {"ok followed by a blank is refused", "ok \r\nnews_path=http://x/\r\n", unchanged},
        {"leading blank line is refused", "\r\nok\r\nnews_path=http://x/\r\n", unchanged},
        {"an error page is refused", "<html>ok</html>\r\nnews_path=http://x/\r\n", unchanged},
        {"empty reply is refused", "", unchanged},
    };
    for (const Case& c : cases) {
        reset();
        reply = c.reply;
        UpdateLinks();
        Keys expected = c.expected;
        // The gateway holds the fake site's port, known only once it runs, so the "gw" placeholder
        // is replaced here.
        if (expected.dispatcher == QLatin1String("gw"))
            expected.dispatcher = gateway;
        // Stored is read straight after UpdateLinks returns, so the update is expected to have
        // finished by then.
        EXPECT_EQ(Stored(), expected) << c.name;
    }
}

TEST_F(SiteLinksTest, OnlySaneWebAddressesAreStoredTheRestIsKeptAndLogged)
{
    QStringList logged;
    // qInstallMessageHandler takes a plain function, so the lambda cannot capture anything and
    // reaches the local list through this static pointer.
    static QStringList* sink = nullptr;
    sink = &logged;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        *sink << m;
    });
    struct Case {
        std::string value;
        const char* why;
    };
    // Each `why` is text the single logged message must contain for that value.
    const Case refused[] = {
        {"file:///etc/passwd", "not an http or https address"},
        {"ftp://127.0.0.1/x", "not an http or https address"},
        {"javascript:alert(1)", "not an http or https address"},
        {"gate.php", "not an http or https address"},
        {"", "not an http or https address"},
        {"http://h/" + std::string(5 * 1024 * 1024, 'a'), "longer than 2047 characters"},
        {std::string("http://h/a\0b", 12), "a control character"},
        {"http://h/a\tb", "a control character"},
        {"http://h/a\x1b[2Jb", "a control character"},
    };
    for (const Case& c : refused) {
        reset();
        logged.clear();
        // A valid news_path follows the refused notice_path, showing that one refused value does
        // not stop the lines after it from being stored.
        reply = "ok\r\nnotice_path=" + c.value + "\r\nnews_path=http://fine.example/news\r\n";
        UpdateLinks();
        EXPECT_EQ(Stored().notice, QStringLiteral("old notice")) << c.why;
        EXPECT_EQ(Stored().news, QStringLiteral("http://fine.example/news")) << c.why;
        // Exactly one message is expected for each refused value, and it names the key.
        ASSERT_EQ(logged.size(), 1) << c.why;
        EXPECT_TRUE(logged[0].contains(QStringLiteral("NOTICE_PATH"))) << logged[0].toStdString();
        EXPECT_TRUE(logged[0].contains(QLatin1String(c.why))) << logged[0].toStdString();
    }
    // Restores the previous handler before `logged` and the static sink stop being used.
    qInstallMessageHandler(previous);
    // The longest address taken, and https.
    reset();
    const std::string longest = "https://h/" + std::string(kMaxLinkLength - 10, 'a');
    reply = "ok\r\nnotice_path=" + longest + "\r\n";
    UpdateLinks();
    EXPECT_EQ(Stored().notice, QString::fromStdString(longest));
    // Nothing of the refused values reached the settings file.
    QFile file(folder.path(QStringLiteral("KtOffline.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray ini = file.readAll();
    EXPECT_FALSE(ini.contains("passwd"));
    EXPECT_FALSE(ini.contains('\0'));
    EXPECT_LT(ini.size(), 16 * 1024);
}

TEST_F(SiteLinksTest, TheRequestIsAnEmptyPostToTheStoredGateway)
{
    // A bare "ok" is enough for the request to be made.
    reply = "ok\r\n";
    UpdateLinks();
    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].query, "for=ktoffline");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[0].headers.find("Content-Type")->second, "Application/octet-stream");
}

TEST_F(SiteLinksTest, NoGatewayOrNoAnswerChangesNothing)
{
    reply = "ok\r\nnews_path=http://new/\r\n";
    // With "1" as the dispatcher no request is expected at all, so such a value does not count as
    // a gateway.
    Settings::Program().WritePlain(sk::DispatherPath, QStringLiteral("1"));
    UpdateLinks();
    EXPECT_TRUE(site.requests().empty());
    EXPECT_EQ(Stored().news, QStringLiteral("old news"));

    Settings::Program().WritePlain(sk::DispatherPath, gateway);
    // The site takes the request without answering, and the old news link must survive.
    site.setBehaviour(fakesite::Behaviour::Drop);
    UpdateLinks();
    EXPECT_EQ(Stored().news, QStringLiteral("old news"));
}

// Here the expected news and update addresses come from the site's own host and service paths; the
// update address ends with '?'.
TEST(SiteLinksService, TheSiteStandInNamesItsOwnServices)
{
    TempProgramFolder folder;
    FakeSite site;
    fakesite::InstallDispatcherService(site);
    ASSERT_GT(site.start(), 0);
    const QString host = QString::fromStdString("http://" + site.hostPort());
    Settings::Program().WritePlain(sk::DispatherPath, host + QLatin1String(fakesite::kDispatcherPath));
    UpdateLinks();
    EXPECT_EQ(Stored().news, host + QLatin1String(fakesite::kNewsPath));
    EXPECT_EQ(Stored().update, host + QLatin1String(fakesite::kHandbookPath) + QLatin1Char('?'));
}
