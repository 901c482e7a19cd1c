#pragma once

#include <QCoro/QCoroTask>

#include <QHostAddress>
#include <QSslConfiguration>
#include <QUrl>

#include <optional>

namespace stelvane::web {

class WireStream;

// Opens a TCP connection to the URL's host and port (default 80, or 443 for
// https and wss), with TLS for https and wss (server name and certificate
// checked against the host under the system's trust store). The caller owns
// the stream. Fails with WebError after timeoutMs or on any error. tls may
// name other trusted authorities or a client certificate; the peer is
// checked against the host whatever it says. A given address is connected
// to instead of looking the host up (an address checked beforehand, so that
// a second look-up cannot lead elsewhere); TLS still names the URL's host.
QCoro::Task<WireStream *> dialStream(QUrl url, qint64 timeoutMs = 10000,
                                     std::optional<QSslConfiguration> tls = std::nullopt,
                                     QHostAddress address = {});

// Whether the scheme runs over TLS (https, wss).
bool isSecureScheme(const QUrl &url);
// The URL's port, or the scheme's default.
quint16 portOf(const QUrl &url);

} // namespace stelvane::web
