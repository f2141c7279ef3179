#pragma once
// The two HTTP helpers of the site-links request, the server messages and
// the directories update: one GET and one POST, through the proxy of the
// settings file ([CONNECT], see ProxyParam.h) when a proxy server is set,
// directly otherwise (proxy variables of the environment play no part).
//
// Only http and https addresses are fetched, and a redirect is followed
// only to http or https: anything else fails. Each call makes its own
// client, so the helpers may run on any thread.
//
// Every request is bounded: it fails when it has not ended within its time
// limit (connection and whole reply) or when its reply grows beyond its
// size limit. A request made on the user-interface thread keeps the window
// responsive: events are processed while it waits (every 50 ms at most), so
// the window repaints and its buttons act; a button that must end the wait
// does so through an HttpStopScope.

#include <QByteArray>
#include <QString>

#include <functional>

namespace kt {

// The limits of every request of these helpers unless the caller sets its own.
inline constexpr int kHttpTimeLimitSeconds = 300;
inline constexpr qint64 kHttpReplyLimitBytes = qint64(64) * 1024 * 1024;

struct HttpLimits {
    int totalSeconds = kHttpTimeLimitSeconds;   // from the start of the request to the end of the reply
    qint64 replyBytes = kHttpReplyLimitBytes;   // a longer reply fails the request
};

// Why a request gave no reply.
enum class HttpFailure {
    None,        // the exchange completed (whatever the HTTP status)
    Failed,      // no connection, a broken one, a refused address or redirect
    TimeLimit,   // the time limit passed
    TooLarge,    // the reply grew beyond the size limit
    Stopped,     // an HttpStopScope of the calling thread asked to stop
};

struct HttpOutcome {
    long status = 0;   // the reply's HTTP status; 0 without a reply
    HttpFailure failure = HttpFailure::None;
};

// True when the address is an http or https address.
bool IsHttpUrl(const QString& url);

// GETs the address. True when the exchange completed, whatever the HTTP
// status (status, when given, receives it); response then holds the reply
// body. On failure response is left as it was.
bool HttpGet(const QString& url, QByteArray& response, long* status = nullptr);

// POSTs body with the type "Application/octet-stream". body is emptied,
// whether the request succeeded or not. The result and response are as for
// HttpGet.
bool HttpPost(const QString& url, QByteArray& body, QByteArray& response, long* status = nullptr);

// The same, with the limits given and the outcome told.
bool HttpGet(const QString& url, QByteArray& response, HttpOutcome& outcome, const HttpLimits& limits = {});
bool HttpPost(const QString& url, QByteArray& body, QByteArray& response, HttpOutcome& outcome,
              const HttpLimits& limits = {});

// While an object of this class lives, every request of these helpers made
// on the constructing thread fails (HttpFailure::Stopped) as soon as stop()
// returns true: asked before the request starts and while it waits. Scopes
// nest; any of them stops the request.
class HttpStopScope {
public:
    explicit HttpStopScope(std::function<bool()> stop);
    ~HttpStopScope();
    HttpStopScope(const HttpStopScope&) = delete;
    HttpStopScope& operator=(const HttpStopScope&) = delete;

private:
    std::function<bool()> m_stop;
};

} // namespace kt
