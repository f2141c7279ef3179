/*
 * Tests of the poster that sends an upload body by POST, against a fake site carrying the upload
 * service and a route that always fails. They check that the body arrives byte for byte with the
 * form content type and full progress, that each kind of failure gives its message with an empty
 * reply, and that socket failures map to their texts by code. They also check that a proxy with
 * basic authentication gets the request instead of the site, and that an abort asked while writing
 * gives the request up.
 */
#include "exchange/upload/UploadPost.h"

#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/UploadService.h"

#include <QList>

#include <httplib.h>
#include <curl/curl.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace kt {
namespace {

using fakesite::Behaviour;
using fakesite::FakeSite;

// The gateway address on whatever host and port the fake site took when it started.
QString Url(const FakeSite& site) { return QStringLiteral("http://%1/kpoffline/base.php4").arg(QString::fromStdString(site.hostPort())); }

class UploadPostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakesite::InstallUploadService(site, service);
        // Every POST to this path gets status 500 with no body, for the error status case below.
        site.route("POST", "/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
        // The site must be listening (a port above zero) before any test posts to it.
        ASSERT_GT(site.start(), 0);
    }
    fakesite::UploadService service;
    FakeSite site;
};

TEST_F(UploadPostTest, BodyArrivesRawWithTheFormContentTypeAndProgress)
{
    // Not valid form encoding: the site must get these bytes unchanged.
    const QByteArray body = "DATA_TRANS_START=1&USER=P&TYPE_DATA=auto&ID=5&NOTE=a&b=c %41+\xCC\xE0\r\n&DATA_TRANS_END=1";
    // No proxy settings and a limit of 10 seconds, ample for a site that answers at once.
    UploadPoster poster({}, 10);
    qint64 lastWork = -1;
    QList<bool> ends;
    PostCallbacks cb;
    cb.work = [&](qint64 n) { lastWork = n; };
    cb.workEnd = [&](bool written) { ends << written; };
    const PostResult r = poster.post(Url(site), body, cb);
    ASSERT_TRUE(r.ok) << r.errorText.toStdString();
    EXPECT_TRUE(r.reply.startsWith("Ok\r\nMsg: user: P\r\nMsg: start: auto5\r\n"));
    // The last progress count equals the body's size: the bar ends on the whole body written.
    EXPECT_EQ(lastWork, body.size());
    // The end of the work is reported twice, first with true and then with false, in that order.
    EXPECT_EQ(ends, QList<bool>({true, false}));
    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(QByteArray::fromStdString(requests[0].body), body);
    auto type = requests[0].headers.find("Content-Type");
    ASSERT_NE(type, requests[0].headers.end());
    EXPECT_EQ(type->second, "application/x-www-form-urlencoded");
    // With no proxy configured, no proxy credentials may leave the program.
    EXPECT_EQ(requests[0].headers.count("Proxy-Authorization"), 0u);
}

TEST_F(UploadPostTest, FailuresGiveTheirMessages)
{
    const QString generic = QStringLiteral("There was an error at connection to a server.");
    UploadPoster late({}, 1);       // for a reply that outlasts the time limit
    UploadPoster patient({}, 60);   // for the rest, whose answer comes however busy the machine
    struct Case {
        const char* name;
        Behaviour behaviour;
        QString url;
        QString text;
    } cases[] = {
        {"HTTP error status", Behaviour::Normal,
         QStringLiteral("http://%1/broken").arg(QString::fromStdString(site.hostPort())),
         QStringLiteral("There was an error on a server.\n\rAn error code: 500")},
        {"dropped connection", Behaviour::Drop, Url(site), generic},
        {"stalled site", Behaviour::Stall, Url(site), generic},
        {"refused connection", Behaviour::Normal, QStringLiteral("http://127.0.0.1:1/kpoffline/base.php4"), generic},
        {"unknown host", Behaviour::Normal, QStringLiteral("http://no-such-host.invalid/kpoffline/base.php4"),
         QStringLiteral("The server is not found.\n\rAn error code: 11004\n\rProbably there is no network connect.")},
        {"not an http address", Behaviour::Normal, QStringLiteral("file:///etc/passwd"), generic},
        // A reply that trickles past the time-out, or has no end, or is far
        // longer than any the site sends.
        {"trickled reply", Behaviour::Trickle, Url(site), generic},
        {"endless reply", Behaviour::Endless, Url(site), generic},
        {"oversized reply", Behaviour::Oversized, Url(site), generic},
    };
    // The 3 s stall outlasts the 1 s poster's limit; the oversized reply is one byte past the
    // reply limit, so a reply just over it must already fail.
    site.setStall(std::chrono::milliseconds(3000));
    site.setOversizeBytes(size_t(kUploadReplyLimitBytes) + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.setBehaviour(c.behaviour);
        // Only the stalled and trickled replies need the short limit; the others use the patient
        // poster so that a slow machine does not turn them into time-outs.
        const bool outlasts = c.behaviour == Behaviour::Stall || c.behaviour == Behaviour::Trickle;
        const PostResult r = (outlasts ? late : patient).post(c.url, "DATA_TRANS_START=1");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.errorText, c.text);
        EXPECT_TRUE(r.reply.isEmpty());
    }
    // The garbage reply is a completed exchange: the reply parser judges it.
    site.setBehaviour(Behaviour::Garbage);
    EXPECT_TRUE(patient.post(Url(site), "x").ok);
}

TEST(ConnectionErrorText, SocketErrorsByCode)
{
    // Each failure carries a curl code, a system error number and an HTTP status; only the start
    // of each text is compared.
    struct Case {
        PostFailure failure;
        const char* starts;
    } cases[] = {
        {{CURLE_SEND_ERROR, ECONNRESET, 0}, "There was an error at connection with a server.\n\rAn error code: 10053 \n\rThe maximum volume"},
        {{CURLE_SEND_ERROR, EPIPE, 0}, "There was an error at connection with a server.\n\rAn error code: 10053 "},
        {{CURLE_COULDNT_RESOLVE_PROXY, 0, 0}, "The server is not found.\n\rAn error code: 11004"},
        {{CURLE_RECV_ERROR, ECONNRESET, 0}, "There was an error at connection with a server. An error code: 10054"},
        {{CURLE_OK, 0, 404}, "There was an error on a server.\n\rAn error code: 404"},
        {{CURLE_OPERATION_TIMEDOUT, ETIMEDOUT, 0}, "There was an error at connection to a server."},
        {{CURLE_GOT_NOTHING, 0, 0}, "There was an error at connection to a server."},
    };
    // Both a reset and a broken pipe while sending give 10053, a reset while receiving gives
    // 10054, and a time-out or an empty reply falls back to the generic text.
    for (const Case& c : cases)
        EXPECT_TRUE(ConnectionErrorText(c.failure).startsWith(QString::fromUtf8(c.starts)))
            << ConnectionErrorText(c.failure).toStdString();
}

TEST_F(UploadPostTest, ProxyGetsTheRequestWithBasicAuthentication)
{
    FakeSite proxy;
    proxy.route("POST", "*", [](const httplib::Request&, httplib::Response& res) { res.set_content("Ok\r\n", "text/plain"); });
    ASSERT_GT(proxy.start(), 0);
    // Proxy server, port, user name and password, with a 10 second limit.
    UploadPoster poster({QStringLiteral("127.0.0.1"), QString::number(proxy.port()), QStringLiteral("me"),
                         QStringLiteral("s3cret")},
                        10);
    // The target host is never contacted: the proxy answers, so the site itself records nothing.
    const PostResult r = poster.post(QStringLiteral("http://www.torvane.example/kpoffline/base.php4"), "DATA_TRANS_START=1");
    ASSERT_TRUE(r.ok) << r.errorText.toStdString();
    const auto requests = proxy.requests();
    ASSERT_EQ(requests.size(), 1u);
    auto auth = requests[0].headers.find("Proxy-Authorization");
    ASSERT_NE(auth, requests[0].headers.end());
    // The header holds the user and password given above, joined by a colon, in base64.
    EXPECT_EQ(auth->second, "Basic bWU6czNjcmV0");
    EXPECT_EQ(requests[0].body, "DATA_TRANS_START=1");
    EXPECT_TRUE(site.requests().empty());
}

TEST_F(UploadPostTest, StopWhileWritingGivesTheRequestUp)
{
    UploadPoster poster({}, 10);
    PostCallbacks cb;
    // Asked at every step, the abort is seen while the 4 MiB body is still being written, so the
    // post ends unfinished and is marked aborted rather than failed.
    cb.abortRequested = [] { return true; };
    const PostResult r = poster.post(Url(site), QByteArray(4 << 20, 'x'), cb);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.aborted);
}

} // namespace
} // namespace kt
