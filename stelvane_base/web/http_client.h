#pragma once

#include "stelvane_base/web/http_message.h"
#include "stelvane_base/web/http_parse.h"

#include <QCoro/QCoroTask>

#include <QHostAddress>
#include <QSslConfiguration>
#include <QUrl>

#include <functional>
#include <optional>

namespace stelvane::web {

class WireStream;

struct HttpClientOptions {
    HttpLimits limits{.headerBytes = 65536, .bodyBytes = 8388608};
    // From sending the request to the end of the answer.
    qint64 timeoutMs = 30000;
    // For httpFetch's dialling alone; 0: timeoutMs.
    qint64 connectTimeoutMs = 0;
    // From sending the request to the end of the answer's head; 0: none.
    qint64 headTimeoutMs = 0;
    // From the end of the answer's head to the end of its body; 0: none.
    qint64 bodyTimeoutMs = 0;
    // Between two reads of the answer: from sending to its first bytes, then
    // from one piece to the next; 0: none.
    qint64 idleTimeoutMs = 0;
    // TLS settings for https; none: the system's. The host is checked either way.
    std::optional<QSslConfiguration> tls;
    // httpFetch connects to this address instead of looking the host up.
    QHostAddress address;
    // Told the answer's status and the body bytes held so far each time more
    // of a body has come (not when the whole answer came in one read). False
    // stops reading: the answer so far is given, and the stream is then left
    // in the middle of it, unusable.
    std::function<bool(int status, qint64 bodyBytes)> onBody;
};

// Sends one request over a connected stream (which stays the caller's) and
// reads its answer. When the answer allows keep-alive, the stream can carry
// the next request; bytes read past the answer are put back on it. Fails
// with WebError; the stream is then left ended or unusable.
QCoro::Task<HttpResponse> httpRequest(WireStream *stream, HttpRequest request, HttpClientOptions options = {});

// Dials an http:// or https:// address itself, sends one request for the
// URL's path and query (method, headers and body from request; Host is set)
// and closes the connection after the answer.
QCoro::Task<HttpResponse> httpFetch(QUrl url, HttpRequest request = {}, HttpClientOptions options = {});

} // namespace stelvane::web
