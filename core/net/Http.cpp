/*
 * Carries out the GET and POST helpers with libcurl. Both public pairs funnel into Exchange, which
 * builds one easy handle per call, applies the limits and the [CONNECT] proxy read through
 * TProxyParam, and hands the handle to Perform. Perform drives it through a multi handle in a
 * polling loop, so the calling thread can process events and consult the stop conditions between
 * rounds. The stop conditions live in a thread-local list that HttpStopScope objects push onto and
 * erase from, so a scope only affects requests on its own thread. AppendReply gathers the reply
 * body into a Reply that enforces the size limit.
 */
#include "core/net/Http.h"

#include "core/net/ProxyParam.h"

#include <QCoreApplication>
#include <QThread>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace kt {

namespace {

// curl_global_init must run once before any handle is made; call_once makes concurrent first
// requests on several threads wait for that single call.
void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The stop conditions of the scopes alive on this thread.
thread_local std::vector<const std::function<bool()>*> t_stops;

// True as soon as any live scope's condition is true; with no scope on this thread the list is
// empty and nothing stops.
bool StopAsked()
{
    for (const std::function<bool()>* stop : t_stops)
        if ((*stop)())
            return true;
    return false;
}

// Collects the body of one transfer; limit comes from HttpLimits::replyBytes, and tooLarge tells
// Exchange why the transfer ended.
struct Reply {
    QByteArray bytes;
    qint64 limit = 0;
    bool tooLarge = false;
};

size_t AppendReply(char* data, size_t size, size_t count, void* userdata)
{
    auto* reply = static_cast<Reply*>(userdata);
    const size_t n = size * count;
    // Checked before appending, so the body never exceeds limit: with a limit of 64 MiB, a chunk
    // that would bring it to 64 MiB plus one byte is refused whole. Returning a count other than n
    // makes libcurl abort the transfer with a write error.
    if (reply->bytes.size() + qint64(n) > reply->limit) {
        reply->tooLarge = true;
        return 0;   // ends the transfer
    }
    reply->bytes.append(data, static_cast<qsizetype>(n));
    return n;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Runs the prepared transfer. On the user-interface thread events are
// processed while it waits; the stop scopes are asked throughout.
CURLcode Perform(CURL* c, HttpFailure& failure)
{
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK)
        return CURLE_OUT_OF_MEMORY;
    const QCoreApplication* app = QCoreApplication::instance();
    // Only the thread that owns the application object processes events; other threads just wait
    // in curl_multi_poll.
    const bool uiThread = app && QThread::currentThread() == app->thread();
    CURLcode code = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            code = CURLE_RECV_ERROR;
            break;
        }
        // With no transfer left running, the finished handle's result is read from the message
        // queue; a missing DONE message counts as a receive error.
        if (running == 0) {
            int left = 0;
            const CURLMsg* msg = curl_multi_info_read(multi.get(), &left);
            code = msg && msg->msg == CURLMSG_DONE ? msg->data.result : CURLE_RECV_ERROR;
            break;
        }
        if (uiThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Asked once per round, after events were processed, so a button pressed during
        // processEvents stops the request in the same round.
        if (StopAsked()) {
            failure = HttpFailure::Stopped;
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Waits for socket activity at most 50 ms on the UI thread and 250 ms elsewhere, which
        // bounds how late a stop is noticed.
        curl_multi_poll(multi.get(), nullptr, 0, uiThread ? 50 : 250, nullptr);
    }
    // Detached here so that the multi handle, freed on return, no longer refers to the easy handle
    // that Exchange still owns.
    curl_multi_remove_handle(multi.get(), c);
    return code;
}

bool Exchange(const QString& url, const QByteArray* body, QByteArray& response, HttpOutcome& outcome,
              const HttpLimits& limits)
{
    // The outcome starts as Failed with status 0, so every early return below reports Failed
    // unless it sets another reason.
    outcome = HttpOutcome();
    outcome.failure = HttpFailure::Failed;
    if (StopAsked()) {
        outcome.failure = HttpFailure::Stopped;
        return false;
    }
    if (!IsHttpUrl(url))
        return false;
    InitCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return false;
    CURL* c = curl.get();

    const QByteArray address = url.toUtf8();
    Reply reply;
    reply.limit = limits.replyBytes;
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // NOSIGNAL keeps libcurl from using signals for its timeouts, which is needed when requests
    // run on several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // A dead connection fails instead of hanging the program.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // A transfer moving less than 1 byte per second for 90 seconds in a row is abandoned.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 90L);
    // A site that trickles its reply fails at the time limit.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalSeconds) * 1000L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &AppendReply);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);

    TProxyParam proxy;
    const QByteArray server = proxy.GetServer().toUtf8();
    const QByteArray user = proxy.GetUsername().toUtf8();
    const QByteArray password = proxy.GetPassword().toUtf8();
    // A port that is not a number reads as 0.
    const long port = proxy.GetPort().trimmed().toLong();
    if (!server.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_PROXY, server.constData());
        curl_easy_setopt(c, CURLOPT_PROXYPORT, port);
        // Every host goes through the proxy, whatever NO_PROXY says.
        curl_easy_setopt(c, CURLOPT_NOPROXY, "");
        // Credentials are sent only when a user is given; the password then goes with it as
        // stored, even when empty, using Basic authentication.
        if (!user.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, user.constData());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, password.constData());
            curl_easy_setopt(c, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        }
    } else {
        // No proxy, also none from the environment.
        curl_easy_setopt(c, CURLOPT_PROXY, "");
    }

    std::unique_ptr<curl_slist, ListDeleter> headers;
    if (body) {
        curl_slist* list = curl_slist_append(nullptr, "Content-Type: Application/octet-stream");
        // An empty Expect: header stops libcurl from sending Expect: 100-continue and waiting for
        // the server's go-ahead before the body.
        list = curl_slist_append(list, "Expect:");
        headers.reset(list);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        // libcurl does not copy POSTFIELDS, so the body must outlive Perform; the local array in
        // HttpPost does.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->constData());
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }

    HttpFailure failure = HttpFailure::Failed;
    const CURLcode code = Perform(c, failure);
    // tooLarge is tested first because a write-callback abort ends with its own error code. A stop
    // keeps the Stopped that Perform set, since its code is neither a time-out nor a write abort.
    if (code != CURLE_OK) {
        if (reply.tooLarge)
            failure = HttpFailure::TooLarge;
        else if (code == CURLE_OPERATION_TIMEDOUT)
            failure = HttpFailure::TimeLimit;
        outcome.failure = failure;
        return false;
    }
    // The status is read only after a completed exchange; any HTTP status, 404 included, counts as
    // success here.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &outcome.status);
    outcome.failure = HttpFailure::None;
    response = std::move(reply.bytes);
    return true;
}

} // namespace

bool IsHttpUrl(const QString& url)
{
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && !u.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool HttpGet(const QString& url, QByteArray& response, HttpOutcome& outcome, const HttpLimits& limits)
{
    return Exchange(url, nullptr, response, outcome, limits);
}

bool HttpPost(const QString& url, QByteArray& body, QByteArray& response, HttpOutcome& outcome,
              const HttpLimits& limits)
{
    // body is moved into a local before the request, so the caller's array is empty on every
    // return, early failures included.
    const QByteArray sent = std::move(body);
    body.clear();
    return Exchange(url, &sent, response, outcome, limits);
}

bool HttpGet(const QString& url, QByteArray& response, long* status)
{
    HttpOutcome outcome;
    const bool ok = HttpGet(url, response, outcome);
    // status is written only on success; otherwise the caller's value is left as it was.
    if (ok && status)
        *status = outcome.status;
    return ok;
}

bool HttpPost(const QString& url, QByteArray& body, QByteArray& response, long* status)
{
    HttpOutcome outcome;
    const bool ok = HttpPost(url, body, response, outcome);
    if (ok && status)
        *status = outcome.status;
    return ok;
}

HttpStopScope::HttpStopScope(std::function<bool()> stop) : m_stop(std::move(stop))
{
    // The address of m_stop is registered. Copying is deleted, so that address stays the one in
    // the list until the destructor erases it.
    t_stops.push_back(&m_stop);
}

HttpStopScope::~HttpStopScope()
{
    std::erase(t_stops, &m_stop);
}

} // namespace kt
