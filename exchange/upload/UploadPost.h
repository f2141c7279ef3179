#pragma once
// The POST of one upload body: libcurl, content type
// "application/x-www-form-urlencoded" and no other header of the program's
// own, through the proxy of the settings (basic authentication) or directly
// when no proxy server is set. Only http and https are used, redirects
// included. One poster keeps its connection open from one ad to the next.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace kt {

// The longest one POST may take, body and reply (a stop ends it sooner;
// once the body is written the reply must come within the poster's time-out).
inline constexpr long kUploadTimeLimitSeconds = 600;
// A stop asked once the whole body has been written waits this long at most
// for the reply (which then counts as any other); asked before, it ends the
// request at once.
inline constexpr int kStopReplyWaitSeconds = 5;
// The longest reply the upload reads: the site's replies are a few lines.
inline constexpr qint64 kUploadReplyLimitBytes = qint64(1024) * 1024;

struct UploadProxy {
    QString server;       // empty: a direct connection
    QString port;         // decimal text; 0 when it is not a number
    QString user;
    QString password;     // never shown or logged
};

// How a failed POST went wrong, for its message.
struct PostFailure {
    int curlCode = 0;      // CURLcode; 0 when the exchange itself completed
    int osErrno = 0;       // the socket's errno, when libcurl knows it
    long httpStatus = 0;   // the reply's status (an error from 400 on)
};

// The user's message for a failed POST:
//   the connection closed while sending: the "maximum volume" text (code 10053);
//   the host or proxy not found: the "server is not found" text (code 11004);
//   another socket error: its code (Winsock numbering, as the site's users know it);
//   an HTTP status from 400 on: the "error on a server" text with the status;
//   anything else (time-out, refused or closed connection): the plain connection text.
QString ConnectionErrorText(const PostFailure& failure);

struct PostResult {
    bool ok = false;          // the exchange completed with a status below 400
    bool aborted = false;     // given up because a stop was asked (no reply)
    // Given up by a stop once the body had been written whole: the reply had
    // not come within kStopReplyWaitSeconds, and the site may hold the ad.
    bool replyGivenUp = false;
    QByteArray reply;
    PostFailure failure;
    QString errorText;        // ConnectionErrorText of the failure; "" when ok
};

struct PostCallbacks {
    // Bytes of the body written so far (while the request is being written).
    std::function<void(qint64 sent)> work;
    // The request has been written whole (true), then the reply read (false).
    std::function<void(bool requestWritten)> workEnd;
    // Asked before the request and throughout it (at least ten times a
    // second): true gives it up at once while the body is being written,
    // and kStopReplyWaitSeconds later once it has been written, unless the
    // reply has come by then.
    std::function<bool()> abortRequested;
};

class UploadPoster {
public:
    UploadPoster(const UploadProxy& proxy, long timeoutSeconds);
    ~UploadPoster();
    UploadPoster(const UploadPoster&) = delete;
    UploadPoster& operator=(const UploadPoster&) = delete;

    PostResult post(const QString& url, const QByteArray& body, const PostCallbacks& callbacks = {});

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kt
