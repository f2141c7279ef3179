#include "exchange/upload/UploadPost.h"

#include "core/net/Http.h"

#include <curl/curl.h>

#include <cerrno>
#include <chrono>
#include <mutex>

namespace kt {

namespace {

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t AppendReply(char* data, size_t size, size_t count, void* userdata)
{
    auto* reply = static_cast<QByteArray*>(userdata);
    const size_t n = size * count;
    if (reply->size() + qint64(n) > kUploadReplyLimitBytes)
        return 0;   // a reply longer than any the site sends ends the exchange
    reply->append(data, static_cast<qsizetype>(n));
    return n;
}

// The Winsock number of a socket errno, as the messages have always shown it.
int WinsockCode(int err)
{
    switch (err) {
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case EHOSTUNREACH: return 10065;
    case ENETUNREACH: return 10051;
    case ENETDOWN: return 10050;
    case EPIPE: return 10053;
    default: return err > 0 ? 10000 + err : 0;
    }
}

struct Progress {
    const PostCallbacks* callbacks = nullptr;
    long timeoutSeconds = 90;
    curl_off_t lastSent = -1;
    bool written = false;
    std::chrono::steady_clock::time_point writtenAt;
};

// How often a running request looks at the stop at least.
constexpr int kStopPollMs = 100;

int OnProgress(void* p, curl_off_t, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    auto* progress = static_cast<Progress*>(p);
    const PostCallbacks& cb = *progress->callbacks;
    if (progress->written) {
        // A site that takes the request and then says nothing, or answers
        // too slowly, fails the ad after the time-out.
        (void)dlnow;
        const auto waited = std::chrono::steady_clock::now() - progress->writtenAt;
        return waited > std::chrono::seconds(progress->timeoutSeconds) ? 1 : 0;
    }
    if (ultotal > 0 && ulnow >= ultotal) {
        progress->written = true;
        progress->writtenAt = std::chrono::steady_clock::now();
        if (cb.work && ulnow != progress->lastSent)
            cb.work(ulnow);
        if (cb.workEnd)
            cb.workEnd(true);
        return 0;
    }
    if (ulnow != progress->lastSent) {
        progress->lastSent = ulnow;
        if (cb.work)
            cb.work(ulnow);
    }
    return 0;
}

} // namespace

QString ConnectionErrorText(const PostFailure& f)
{
    const bool sendBroken = f.curlCode == CURLE_SEND_ERROR &&
                            (f.osErrno == ECONNABORTED || f.osErrno == ECONNRESET || f.osErrno == EPIPE);
    if (sendBroken)
        return QStringLiteral("There was an error at connection with a server.\n\rAn error code: %1 \n\rThe maximum "
                              "volume of the transferred data is probably exceeded.\n\rThe maximum volume of the data "
                              "transferred to a server in one ad: no more than 5 Mb.")
            .arg(10053);
    if (f.curlCode == CURLE_COULDNT_RESOLVE_HOST || f.curlCode == CURLE_COULDNT_RESOLVE_PROXY)
        return QStringLiteral("The server is not found.\n\rAn error code: %1\n\rProbably there is no network connect.")
            .arg(11004);
    if ((f.curlCode == CURLE_SEND_ERROR || f.curlCode == CURLE_RECV_ERROR) && WinsockCode(f.osErrno) != 0)
        return QStringLiteral("There was an error at connection with a server. An error code: %1")
            .arg(WinsockCode(f.osErrno));
    if (f.curlCode == CURLE_OK && f.httpStatus >= 400)
        return QStringLiteral("There was an error on a server.\n\rAn error code: %1").arg(f.httpStatus);
    return QStringLiteral("There was an error at connection to a server.");
}

struct UploadPoster::Impl {
    CURL* curl = nullptr;
    // The request runs here, so that the stop is asked between the
    // transfer's steps; its connections stay open from one post to the next.
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    QByteArray server, user, password;
    long port = 0;
    long timeout = 90;
    // The address of the last post, checked and set on the handle once for
    // all the posts to it.
    QString url;
    bool urlOk = false;
};

UploadPoster::UploadPoster(const UploadProxy& proxy, long timeoutSeconds) : d(std::make_unique<Impl>())
{
    InitCurlOnce();
    d->server = proxy.server.trimmed().toUtf8();
    d->user = proxy.user.toUtf8();
    d->password = proxy.password.toUtf8();
    bool ok = false;
    d->port = proxy.port.trimmed().toLong(&ok);
    if (!ok)
        d->port = 0;
    d->timeout = timeoutSeconds > 0 ? timeoutSeconds : 90;
    d->curl = curl_easy_init();
    d->multi = curl_multi_init();
    CURL* c = d->curl;
    if (!c || !d->multi)
        return;
    // What stays the same for every ad is set once; the handle keeps its
    // connection open from one ad to the next.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, d->timeout);
    // A site that stops taking the request fails the ad after the time-out.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, d->timeout);
    // Nor can a site that takes the body at a trickle hold it for ever.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kUploadTimeLimitSeconds);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &AppendReply);
    if (!d->server.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_PROXY, d->server.constData());
        curl_easy_setopt(c, CURLOPT_PROXYPORT, d->port);
        curl_easy_setopt(c, CURLOPT_NOPROXY, "");
        if (!d->user.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, d->user.constData());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, d->password.constData());
            curl_easy_setopt(c, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        }
    } else {
        curl_easy_setopt(c, CURLOPT_PROXY, "");
    }
    d->headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    d->headers = curl_slist_append(d->headers, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, d->headers);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
}

UploadPoster::~UploadPoster()
{
    if (d->multi)
        curl_multi_cleanup(d->multi);
    if (d->curl)
        curl_easy_cleanup(d->curl);
    curl_slist_free_all(d->headers);
}

PostResult UploadPoster::post(const QString& url, const QByteArray& body, const PostCallbacks& callbacks)
{
    PostResult result;
    CURL* c = d->curl;
    if (c && url != d->url) {
        d->url = url;
        d->urlOk = IsHttpUrl(url);
        if (d->urlOk)
            curl_easy_setopt(c, CURLOPT_URL, url.toUtf8().constData());   // libcurl keeps a copy
    }
    if (!c || !d->multi || !d->urlOk) {
        result.failure.curlCode = CURLE_URL_MALFORMAT;
        result.errorText = ConnectionErrorText(result.failure);
        return result;
    }
    const auto stopAsked = [&callbacks] { return callbacks.abortRequested && callbacks.abortRequested(); };
    if (stopAsked()) {
        result.aborted = true;
        result.failure.curlCode = CURLE_ABORTED_BY_CALLBACK;
        result.errorText = ConnectionErrorText(result.failure);
        return result;
    }
    QByteArray reply;
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
    Progress progress;
    progress.callbacks = &callbacks;
    progress.timeoutSeconds = d->timeout;
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &progress);

    CURLcode code = CURLE_OK;
    bool aborted = false;
    if (curl_multi_add_handle(d->multi, c) != CURLM_OK) {
        code = CURLE_OUT_OF_MEMORY;
    } else {
        // A stop while the body is being written ends the request at once
        // (the site sees an incomplete body and the ad waits for the next
        // upload); once the body is written, the site holds the ad, so its
        // reply is awaited a few seconds more and counts when it comes.
        bool stopSeen = false;
        std::chrono::steady_clock::time_point stopAt;
        for (;;) {
            int running = 0;
            if (curl_multi_perform(d->multi, &running) != CURLM_OK) {
                code = CURLE_SEND_ERROR;
                break;
            }
            if (running == 0) {
                int left = 0;
                const CURLMsg* msg = curl_multi_info_read(d->multi, &left);
                code = msg && msg->msg == CURLMSG_DONE ? msg->data.result : CURLE_RECV_ERROR;
                break;
            }
            if (stopAsked()) {
                curl_off_t sent = 0;
                curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &sent);
                const auto now = std::chrono::steady_clock::now();
                if (!stopSeen) {
                    stopSeen = true;
                    stopAt = now;
                }
                const bool written = progress.written || sent >= static_cast<curl_off_t>(body.size());
                if (!written || now - stopAt >= std::chrono::seconds(kStopReplyWaitSeconds)) {
                    aborted = true;
                    result.replyGivenUp = written;
                    code = CURLE_ABORTED_BY_CALLBACK;
                    break;
                }
            }
            curl_multi_poll(d->multi, nullptr, 0, kStopPollMs, nullptr);
        }
        curl_multi_remove_handle(d->multi, c);
    }

    if (code == CURLE_OK) {
        if (!progress.written && callbacks.workEnd) {
            if (callbacks.work)
                callbacks.work(body.size());
            callbacks.workEnd(true);
        }
        if (callbacks.workEnd)
            callbacks.workEnd(false);
    }
    result.aborted = aborted;
    result.failure.curlCode = code;
    if (code != CURLE_OK) {
        long err = 0;
        curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &err);
        result.failure.osErrno = static_cast<int>(err);
    } else {
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.failure.httpStatus);
    }
    result.ok = code == CURLE_OK && result.failure.httpStatus < 400;
    if (result.ok)
        result.reply = reply;
    else
        result.errorText = ConnectionErrorText(result.failure);
    return result;
}

} // namespace kt
