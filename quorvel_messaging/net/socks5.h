#pragma once

#include "stelvane_base/user_error.h"

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace stelvane::web {
class StreamReader;
class WireStream;
} // namespace stelvane::web

namespace quorvel {

// A failed SOCKS5 exchange. code is the proxy's reply code when the failure
// comes from its answer, 6 for a handshake time-out, else 0.
class SocksError : public stelvane::UserError {
public:
    SocksError(const QString &message, int code = 0) : UserError(message), _code(code) {}
    int code() const { return _code; }
    QString toString() const { return QStringLiteral("SocksError: ") + sentence(); }

private:
    int _code;
};

// Exactly n bytes at a time from a stream, for the handshakes.
class SocketBytes {
public:
    // deadlineMs <= 0: none. The reader takes the stream's bytes until release().
    SocketBytes(stelvane::web::WireStream *stream, qint64 deadlineMs);
    ~SocketBytes();
    SocketBytes(const SocketBytes &) = delete;
    SocketBytes &operator=(const SocketBytes &) = delete;

    QCoro::Task<QByteArray> take(int n);
    bool timedOut() const;
    // Hands the stream back with the bytes not taken in front.
    void release();

private:
    stelvane::web::WireStream *_stream;
    stelvane::web::StreamReader *_reader;
    QByteArray _buffer;
    bool _released = false;
};

struct SocksConnectOptions {
    std::optional<QString> user;       // offers user name sign-in when set
    bool tls = false;                  // TLS to the target over the tunnel
    std::optional<QString> tlsHost;    // the name TLS checks; the target host when none
    std::optional<QSslConfiguration> tlsConfig;
    qint64 timeoutMs = 120000;         // for the handshake
};

// Connects through the SOCKS5 proxy on 127.0.0.1:proxyPort to host:port
// (always sent as a domain name), then runs TLS over it when asked. The
// caller owns the stream; bytes that came after the proxy's reply are the
// first it delivers.
QCoro::Task<stelvane::web::WireStream *> socksConnect(quint16 proxyPort, QString host, quint16 port,
                                                      SocksConnectOptions options);

// The English words of a reply code.
QString socksReplyWords(int code);

// One CONNECT request read by the server side.
struct SocksAsk {
    QString host;
    quint16 port = 0;
    std::optional<QString> user;
};

// The server side: answers the greeting and any sign-in (every user name
// and password are accepted), then reads the CONNECT request.
QCoro::Task<SocksAsk> readSocksAsk(stelvane::web::WireStream *stream, SocketBytes *bytes);
// The same, signing in only a client that gives that user name.
QCoro::Task<SocksAsk> readSocksAsk(stelvane::web::WireStream *stream, SocketBytes *bytes,
                                   std::optional<QString> requiredUser);
// A user name as sent: its first 200 characters in UTF-8, then at most 255
// bytes, cut between characters.
QByteArray socksUserBytes(const QString &user);
// Writes the ten-byte answer with that reply code.
void socksAnswer(stelvane::web::WireStream *stream, int code);

} // namespace quorvel
