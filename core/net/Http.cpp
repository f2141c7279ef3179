#include "core/net/Http.h"

#include "core/net/ProxyParam.h"

#include <QUrl>

#include <curl/curl.h>

#include <memory>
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
    reply->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool Exchange(const QString& url, const QByteArray* body, QByteArray& response, long* status)
{
    if (!IsHttpUrl(url))
        return false;
    InitCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return false;
    CURL* c = curl.get();

    const QByteArray address = url.toUtf8();
    QByteArray reply;
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // A dead connection fails instead of hanging the program.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 90L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &AppendReply);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);

    TProxyParam proxy;
    const QByteArray server = proxy.GetServer().toUtf8();
    const QByteArray user = proxy.GetUsername().toUtf8();
    const QByteArray password = proxy.GetPassword().toUtf8();
    const long port = proxy.GetPort().trimmed().toLong();
    if (!server.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_PROXY, server.constData());
        curl_easy_setopt(c, CURLOPT_PROXYPORT, port);
        // Every host goes through the proxy, whatever NO_PROXY says.
        curl_easy_setopt(c, CURLOPT_NOPROXY, "");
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
        list = curl_slist_append(list, "Expect:");
        headers.reset(list);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->constData());
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }

    if (curl_easy_perform(c) != CURLE_OK)
        return false;
    if (status) {
        long code = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
        *status = code;
    }
    response = reply;
    return true;
}

} // namespace

bool IsHttpUrl(const QString& url)
{
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && !u.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool HttpGet(const QString& url, QByteArray& response, long* status)
{
    return Exchange(url, nullptr, response, status);
}

bool HttpPost(const QString& url, QByteArray& body, QByteArray& response, long* status)
{
    const QByteArray sent = body;
    body.clear();
    return Exchange(url, &sent, response, status);
}

} // namespace kt
