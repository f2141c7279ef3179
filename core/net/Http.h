#pragma once
// The two HTTP helpers of the site-links request, the server messages and
// the directories update: one GET and one POST, through the proxy of the
// settings file ([CONNECT], see ProxyParam.h) when a proxy server is set,
// directly otherwise (proxy variables of the environment play no part).
//
// Only http and https addresses are fetched, and a redirect is followed
// only to http or https: anything else fails. Each call makes its own
// client, so the helpers may run on any thread.

#include <QByteArray>
#include <QString>

namespace kt {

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

} // namespace kt
