#include "core/net/Http.h"
#include "core/net/ProxyParam.h"
#include "core/settings/Settings.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/TestSupport.h"

#include <httplib.h>

#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace kt;
using namespace kt::test;

namespace {

// A server on 127.0.0.1 that runs on its own thread while it lives.
class LocalServer {
public:
    LocalServer() = default;
    ~LocalServer() { stop(); }
    httplib::Server& server() { return m_server; }
    void start()
    {
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // The socket listens from here on: connections wait for the loop.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    void stop()
    {
        if (m_thread.joinable()) {
            // A stop before the loop runs would be lost: wait for it first.
            while (!m_server.is_running())
                std::this_thread::yield();
            m_server.stop();
            m_thread.join();
        }
    }
    int port() const { return m_port; }
    QString url(const char* path) const { return QString("http://127.0.0.1:%1%2").arg(m_port).arg(path); }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

// The site stand-in.
class Origin : public LocalServer {
public:
    Origin()
    {
        server().Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
        server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("nope", "text/plain");
        });
        server().Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
        auto toFile = [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/hostname"); };
        server().Get("/to-file", toFile);
        server().Post("/to-file", toFile);
        server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 500;   // the status plays no part in the result
            res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
        });
        start();
    }
};

// A forwarding proxy: takes the absolute address of the request line, sends
// the request on and records what it saw.
class Proxy : public LocalServer {
public:
    Proxy()
    {
        auto forward = [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                targets.push_back(req.target);
                auth.push_back(req.get_header_value("Proxy-Authorization"));
            }
            const std::string prefix = "http://";
            const auto slash = req.target.find('/', prefix.size());
            if (req.target.rfind(prefix, 0) != 0 || slash == std::string::npos) {
                res.status = 400;
                return;
            }
            httplib::Client client(req.target.substr(0, slash));
            const std::string path = req.target.substr(slash);
            auto reply = req.method == "POST"
                             ? client.Post(path.c_str(), req.body, req.get_header_value("Content-Type").c_str())
                             : client.Get(path.c_str());
            if (!reply) {
                res.status = 502;
                return;
            }
            res.status = reply->status;
            res.set_content(reply->body, reply->get_header_value("Content-Type").c_str());
        };
        server().Get(".*", forward);
        server().Post(".*", forward);
        start();
    }
    std::vector<std::string> targets;
    std::vector<std::string> auth;

private:
    std::mutex m_lock;
};

// A port of 127.0.0.1 on which nobody listens: connections are refused.
int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

class HttpTest : public ::testing::Test {
protected:
    TempProgramFolder folder{QString()};
    Origin origin;
};

} // namespace

TEST_F(HttpTest, GetAndPostDirect)
{
    QByteArray response = "old";
    long status = 0;
    ASSERT_TRUE(HttpGet(origin.url("/hello"), response, &status));
    EXPECT_EQ(response, "hi");
    EXPECT_EQ(status, 200);

    // An error page is a completed exchange.
    ASSERT_TRUE(HttpGet(origin.url("/missing"), response, &status));
    EXPECT_EQ(response, "nope");
    EXPECT_EQ(status, 404);

    QByteArray body("\x01payload \xff", 10);
    ASSERT_TRUE(HttpPost(origin.url("/echo"), body, response, &status));
    EXPECT_TRUE(body.isEmpty());
    EXPECT_EQ(response, QByteArray("Application/octet-stream|\x01payload \xff", 35));
    EXPECT_EQ(status, 500);

    // Redirects are followed.
    ASSERT_TRUE(HttpGet(origin.url("/redirect"), response));
    EXPECT_EQ(response, "hi");
}

TEST_F(HttpTest, FailuresLeaveTheResponseAndEmptyTheBody)
{
    const QString refused = QString("http://127.0.0.1:%1/hello").arg(ClosedPort());
    const QString cases[] = {
        refused,
        "file:///etc/hostname",
        "ftp://127.0.0.1/x",
        "gopher://127.0.0.1/",
        "not an address",
        origin.url("/to-file"),   // a redirect out of http is refused
    };
    for (const QString& url : cases) {
        SCOPED_TRACE(url.toStdString());
        QByteArray response = "kept";
        EXPECT_FALSE(HttpGet(url, response));
        EXPECT_EQ(response, "kept");
        QByteArray body = "data";
        EXPECT_FALSE(HttpPost(url, body, response));
        EXPECT_TRUE(body.isEmpty());
        EXPECT_EQ(response, "kept");
    }
    EXPECT_TRUE(IsHttpUrl("https://example.test/x"));
    EXPECT_FALSE(IsHttpUrl("file:///etc/hostname"));
}

TEST_F(HttpTest, ThroughTheProxyOfTheSettings)
{
    Proxy proxy;
    Settings settings = Settings::Program();
    settings.WritePlain(sk::ProxyServer, "127.0.0.1");
    settings.WritePlain(sk::ProxyPort, QString::number(proxy.port()));
    settings.WritePlain(sk::ProxyUsername, "me");
    settings.WritePlain(sk::ProxyPassword, "p@ss:word");

    QByteArray response;
    ASSERT_TRUE(HttpGet(origin.url("/hello"), response));
    EXPECT_EQ(response, "hi");
    QByteArray body = "abc";
    ASSERT_TRUE(HttpPost(origin.url("/echo"), body, response));
    EXPECT_EQ(response, "Application/octet-stream|abc");
    ASSERT_EQ(proxy.targets.size(), 2u);
    EXPECT_EQ(QString::fromStdString(proxy.targets[0]), origin.url("/hello"));
    EXPECT_EQ(proxy.auth[0], "Basic " + QByteArray("me:p@ss:word").toBase64().toStdString());

    // Without a user, no credentials are sent.
    settings.WritePlain(sk::ProxyUsername, "");
    ASSERT_TRUE(HttpGet(origin.url("/hello"), response));
    ASSERT_EQ(proxy.auth.size(), 3u);
    EXPECT_EQ(proxy.auth[2], "");

    // No server: no proxy, whatever the other keys say.
    settings.WritePlain(sk::ProxyServer, "");
    settings.WritePlain(sk::ProxyUsername, "me");
    ASSERT_TRUE(HttpGet(origin.url("/hello"), response));
    EXPECT_EQ(proxy.targets.size(), 3u);
}

TEST_F(HttpTest, ProxyVariablesOfTheEnvironmentPlayNoPart)
{
    const QString dead = QString("http://127.0.0.1:%1").arg(ClosedPort());
    setenv("http_proxy", dead.toUtf8().constData(), 1);
    setenv("HTTP_PROXY", dead.toUtf8().constData(), 1);
    QByteArray response;
    const bool ok = HttpGet(origin.url("/hello"), response);
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    EXPECT_TRUE(ok);
    EXPECT_EQ(response, "hi");
}

namespace {

// The site stand-in answering every GET and POST with "reply" (which it
// may then trickle, or replace by text without end).
class SlowSite : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto reply = [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(100, 'r'), "text/plain");
        };
        site.route("GET", "*", reply);
        site.route("POST", "*", reply);
        ASSERT_GT(site.start(), 0);
    }
    QString url() const { return QString::fromStdString("http://" + site.hostPort() + "/x"); }

    TempProgramFolder folder{QString()};
    fakesite::FakeSite site;
};

} // namespace

TEST_F(SlowSite, ATricklingReplyEndsAtTheTimeLimit)
{
    site.setBehaviour(fakesite::Behaviour::Trickle);   // 100 bytes at 2 a second: 50 s
    HttpLimits limits;
    limits.totalSeconds = 1;
    const ThreadTime took;   // the requests run on this thread
    QByteArray response = "kept";
    HttpOutcome outcome;
    EXPECT_FALSE(HttpGet(url(), response, outcome, limits));
    EXPECT_EQ(outcome.failure, HttpFailure::TimeLimit);
    QByteArray body = "b";
    EXPECT_FALSE(HttpPost(url(), body, response, outcome, limits));
    EXPECT_EQ(outcome.failure, HttpFailure::TimeLimit);
    // A second each, not the 50 s of a reply, however busy the machine.
    EXPECT_LT(took.ownMs(), 10000) << took.wallMs() << " ms on the clock";
    EXPECT_EQ(response, "kept");
    // Every request has a limit, whatever the caller says.
    EXPECT_EQ(HttpLimits().totalSeconds, kHttpTimeLimitSeconds);
}

TEST_F(SlowSite, AReplyBeyondTheSizeLimitIsRefused)
{
    struct Case {
        fakesite::Behaviour behaviour;
        qint64 limit;
    };
    // Without end, and one byte-for-byte over the program's own limit.
    site.setOversizeBytes(size_t(kHttpReplyLimitBytes) + 1);
    const Case cases[] = {{fakesite::Behaviour::Endless, kHttpReplyLimitBytes},
                          {fakesite::Behaviour::Oversized, kHttpReplyLimitBytes},
                          {fakesite::Behaviour::Normal, 99}};
    for (const Case& c : cases) {
        site.setBehaviour(c.behaviour);
        HttpLimits limits;
        limits.replyBytes = c.limit;
        QByteArray response = "kept";
        HttpOutcome outcome;
        EXPECT_FALSE(HttpGet(url(), response, outcome, limits));
        EXPECT_EQ(outcome.failure, HttpFailure::TooLarge);
        EXPECT_EQ(response, "kept");
    }
    // Exactly at the limit is taken.
    site.setBehaviour(fakesite::Behaviour::Normal);
    HttpLimits limits;
    limits.replyBytes = 100;
    QByteArray response;
    HttpOutcome outcome;
    EXPECT_TRUE(HttpGet(url(), response, outcome, limits));
    EXPECT_EQ(response.size(), 100);
    EXPECT_EQ(outcome.status, 200);
}

TEST_F(SlowSite, AWaitingRequestKeepsTheWindowServedAndAStopEndsIt)
{
    site.setBehaviour(fakesite::Behaviour::Trickle);
    bool stop = false;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 10)
            stop = true;   // as a Close button would
    });
    timer.start(30);
    const ThreadTime took;   // the request and the window run on this thread
    HttpStopScope scope([&] { return stop; });
    QByteArray response;
    HttpOutcome outcome;
    EXPECT_FALSE(HttpGet(url(), response, outcome));
    EXPECT_EQ(outcome.failure, HttpFailure::Stopped);
    EXPECT_GE(ticks, 10);
    // Soon after the stop, not at the reply's end 50 s on, however busy the machine.
    EXPECT_LT(took.ownMs(), 10000) << took.wallMs() << " ms on the clock";
    // Once stopped, the next request of the scope does not start.
    site.clearRequests();
    QByteArray body;
    EXPECT_FALSE(HttpPost(url(), body, response, outcome));
    EXPECT_EQ(outcome.failure, HttpFailure::Stopped);
    EXPECT_TRUE(site.requests().empty());
}

TEST(ProxyParam, GettersReadTheFileEachTimeSettersWriteAllFour)
{
    TempProgramFolder folder{QString()};
    TProxyParam p;
    EXPECT_EQ(p.GetServer(), "");
    Settings::Program().WritePlain(sk::ProxyServer, "changed.elsewhere");
    EXPECT_EQ(p.GetServer(), "changed.elsewhere");

    TProxyParam fresh = TProxyParam::Empty();
    fresh.SetPort("8080");
    // Every setter wrote all four keys, with the object's values.
    Settings s = Settings::Program();
    EXPECT_EQ(s.ReadPlain("CONNECT", "ProxyPort", "x"), "8080");
    EXPECT_EQ(s.ReadPlain("CONNECT", "ProxyServer", "x"), "");
    EXPECT_EQ(s.ReadPlain("CONNECT", "ProxyUsername", "x"), "");
    EXPECT_EQ(s.ReadPlain("CONNECT", "ProxyPassword", "x"), "");
}
