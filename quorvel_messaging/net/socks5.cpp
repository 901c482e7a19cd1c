/*
 * Both ends of the SOCKS5 handshake, as coroutines over a byte stream. The client end connects a
 * local socket, wraps it in a stream, runs the exchange in ask() and then, if wanted, starts TLS
 * on the same socket. The server end reads the greeting, the sign-in and the request, and leaves
 * the success reply to its caller. Both ends read through SocketBytes, which turns chunks of
 * unknown size into exact counts. Its release() must come before anyone else reads the stream,
 * since it may hold bytes that belong to the tunnelled data.
 */
#include "quorvel_messaging/net/socks5.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_base/web/wire_stream.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <QStringDecoder>

#include <algorithm>

namespace quorvel {

using stelvane::web::DeviceStream;
using stelvane::web::Latch;
using stelvane::web::StreamReader;
using stelvane::web::WireStream;

namespace {

// Each value is cut to its low byte, so callers can pass plain ints such as 0xFF or a port's half.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Plain char may be signed: without the cast a length byte of 200 would read as -56.
quint8 at(const QByteArray &b, int i) { return quint8(b.at(i)); }

QString lenientUtf8(const QByteArray &b) { return QString::fromUtf8(b); }

// The client's side of the exchange, up to a good CONNECT reply.
QCoro::Task<void> ask(WireStream *stream, SocketBytes *in, QString host, quint16 port, std::optional<QString> user) {
    const QByteArray name = host.toUtf8();
    // The length travels in one byte, so the limit is on UTF-8 bytes, not characters. It is
    // checked before anything is written to the proxy.
    if (name.isEmpty() || name.size() > 255)
        throw SocksError(QStringLiteral("a host name SOCKS can't carry: ") + host);
    QByteArray userBytes;
    if (user)
        userBytes = socksUserBytes(*user);

    // Version 5, then one method on offer: 2 for user name and password, 0 for no sign-in.
    stream->write(bytes({5, 1, user ? 2 : 0}));
    QByteArray choice = co_await in->take(2);
    if (at(choice, 0) != 5)
        throw SocksError(QStringLiteral("not a SOCKS5 proxy"));
    if (at(choice, 1) == 2 && user) {
        // Version 1 of the sign-in, the name behind its length, then a fixed one-byte password.
        // socksUserBytes() keeps the name within 255 bytes, so its length fits the single byte.
        QByteArray signIn = bytes({1, int(userBytes.size())});
        signIn += userBytes;
        signIn += bytes({1, 0x2D});
        stream->write(signIn);
        const QByteArray answer = co_await in->take(2);
        // The second byte is the status, and zero alone means accepted.
        if (at(answer, 1) != 0)
            throw SocksError(QStringLiteral("the proxy refused the username"));
    } else if (at(choice, 1) != 0) {
        throw SocksError(QStringLiteral("the proxy wants a way of signing in this doesn't have"));
    }

    // Version, CONNECT, a reserved zero, address type 3 (a name) and its length. The port follows
    // the name with its high byte first: 443 goes out as 1, 187.
    QByteArray request = bytes({5, 1, 0, 3, int(name.size())});
    request += name;
    request += bytes({port >> 8, port & 0xFF});
    stream->write(request);

    // Only the first four bytes have a fixed place; the fourth tells how long the rest is.
    const QByteArray reply = co_await in->take(4);
    if (at(reply, 0) != 5)
        throw SocksError(QStringLiteral("not a SOCKS5 proxy"));
    const int code = at(reply, 1);
    if (code != 0)
        throw SocksError(QStringLiteral("the proxy couldn't connect: ") + socksReplyWords(code), code);
    // The address in the reply is not used, but it has to be taken to its end, port included.
    // Bytes left here would be handed back by release() and read as the target's first data. For
    // type 1 that is 4 + 2 = 6 bytes.
    int addressBytes = 0;
    switch (at(reply, 3)) {
    case 1: addressBytes = 4; break;
    case 4: addressBytes = 16; break;
    case 3: addressBytes = at(co_await in->take(1), 0); break;
    default: throw SocksError(QStringLiteral("the proxy's answer names no address"));
    }
    co_await in->take(addressBytes + 2);
}

} // namespace

QByteArray socksUserBytes(const QString &user) {
    // At most 200 characters, a pair of surrogates kept whole.
    qsizetype chars = std::min<qsizetype>(user.size(), 200);
    // Half a pair has no UTF-8 form of its own, so the cut moves back by one.
    if (chars < user.size() && chars > 0 && user.at(chars - 1).isHighSurrogate())
        --chars;
    // 200 characters can take up to 600 bytes, so the byte limit needs its own check.
    QByteArray bytes = user.left(chars).toUtf8();
    if (bytes.size() <= 255)
        return bytes;
    // The length is one byte: cut at the last whole character within 255.
    qsizetype n = 255;
    // Byte n is the first one cut off; while it is a continuation byte, the cut would split a
    // character. With 200 two-byte characters, byte 255 is a second half, so n drops to 254 and
    // 127 characters stay.
    while (n > 0 && (quint8(bytes.at(n)) & 0xC0) == 0x80)
        --n;
    bytes.truncate(n);
    return bytes;
}

SocketBytes::SocketBytes(WireStream *stream, qint64 deadlineMs)
    : _stream(stream), _reader(new StreamReader(stream, deadlineMs)) {}

// Releasing here too means a handshake that threw still gives the stream back before the reader
// goes.
SocketBytes::~SocketBytes() {
    release();
    delete _reader;
}

bool SocketBytes::timedOut() const { return _reader->timedOut(); }

// Reads chunks until n bytes are there and keeps any surplus for the next call. With n = 0 it
// returns an empty array without reading, which zero-length fields rely on.
QCoro::Task<QByteArray> SocketBytes::take(int n) {
    while (_buffer.size() < n) {
        auto chunk = co_await _reader->next();
        if (!chunk) {
            // No chunk means the reader ended. The time-out is asked about first, then the
            // stream's own error, and only then is it taken as a plain close.
            if (_reader->timedOut())
                throw SocksError(QStringLiteral("no answer from the proxy in time"), 6);
            const QString why = _stream ? _stream->errorText() : QString();
            if (!why.isEmpty())
                throw SocksError(QStringLiteral("the proxy's connection failed: ") + why);
            throw SocksError(QStringLiteral("the proxy closed the connection"));
        }
        _buffer += *chunk;
    }
    const QByteArray out = _buffer.left(n);
    _buffer.remove(0, n);
    co_return out;
}

// May be called twice: socksConnect() calls it on success and the destructor calls it again. The
// surplus is put back before the reader lets go, so that it comes ahead of newer bytes.
void SocketBytes::release() {
    if (_released)
        return;
    _released = true;
    if (!_buffer.isEmpty())
        _reader->unread(_buffer);
    _buffer.clear();
    _reader->release();
}

QString socksReplyWords(int code) {
    switch (code) {
    case 1: return QStringLiteral("general failure");
    case 2: return QStringLiteral("not allowed");
    case 3: return QStringLiteral("network unreachable");
    case 4: return QStringLiteral("host unreachable");
    case 5: return QStringLiteral("connection refused");
    case 6: return QStringLiteral("timed out");
    case 7: return QStringLiteral("command not supported");
    case 8: return QStringLiteral("address type not supported");
    }
    // A code outside the list keeps its number, so 9 reads "error 9".
    return QStringLiteral("error ") + QString::number(code);
}

// Three stages: connect to the local port, run the SOCKS exchange, then optional TLS. Each stage
// that fails disposes of the socket or stream before it throws, so the caller has something to own
// only on success.
QCoro::Task<WireStream *> socksConnect(quint16 proxyPort, QString host, quint16 port, SocksConnectOptions options) {
    auto *socket = new QSslSocket;
    QPointer<QSslSocket> guard(socket);
    {
        // The timer is the latch's child and the connections use the latch as context, so all of
        // them end with this block.
        Latch latch;

        stelvane::Timer *deadline = stelvane::Clock::instance().createTimer(&latch);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &stelvane::Timer::timeout, &latch, &Latch::wake);
        QObject::connect(socket, &QAbstractSocket::connected, &latch, &Latch::wake);
        QObject::connect(socket, &QAbstractSocket::errorOccurred, &latch, [&latch](auto) { latch.wake(); });
        // These five seconds cover the local connection only; options.timeoutMs starts with the
        // handshake.
        deadline->start(5000);
        socket->connectToHost(QHostAddress::LocalHost, proxyPort);
        co_await latch.wait();
        if (guard)
            socket->disconnect(&latch);
    }
    // The latch doesn't say what woke it, so the socket's state decides. "lost" stands when the
    // socket itself was deleted during the wait.
    if (!guard || socket->state() != QAbstractSocket::ConnectedState) {
        QString why = QStringLiteral("lost");
        if (guard)
            why = socket->errorString();
        if (guard) {
            socket->abort();
            socket->deleteLater();
        }
        throw SocksError(QStringLiteral("the proxy's connection failed: ") + why);
    }
    auto *stream = new DeviceStream(socket);
    QPointer<WireStream> streamGuard(stream);
    try {
        // Declared inside the try, so on an exception its destructor has released the stream
        // before the handler aborts it.
        SocketBytes in(stream, options.timeoutMs);
        auto asking = ask(stream, &in, host, port, options.user);
        co_await std::move(asking);
        in.release();
    } catch (...) {
        if (streamGuard) {
            stream->abort();
            stream->deleteLater();
        }
        throw;
    }
    if (!options.tls)
        co_return stream;

    // TLS to the target, over the tunnelled connection.
    if (options.tlsConfig)
        socket->setSslConfiguration(*options.tlsConfig);
    // Set after the configuration, which carries a verify mode of its own and would replace this
    // one.
    socket->setPeerVerifyMode(QSslSocket::VerifyPeer);
    // The socket's peer is the local proxy, so the name to check against the certificate has to be
    // given.
    socket->setPeerVerifyName(options.tlsHost.value_or(host));
    QString problem;
    {
        Latch latch;
        QObject::connect(socket, &QSslSocket::encrypted, &latch, &Latch::wake);
        QObject::connect(socket, &QSslSocket::sslErrors, &latch, [&](const QList<QSslError> &errors) {
            problem = QStringLiteral("The secure connection failed.");
            if (!errors.isEmpty())
                problem = errors.first().errorString();
            latch.wake();
        });
        QObject::connect(socket, &QAbstractSocket::errorOccurred, &latch, [&](auto) {
            // The first reason is kept: a certificate error says more than the general socket
            // error that may follow it.
            if (problem.isEmpty())
                problem = socket->errorString();
            latch.wake();
        });
        socket->startClientEncryption();
        co_await latch.wait();
        if (guard)
            socket->disconnect(&latch);
    }
    if (!guard || !socket->isEncrypted() || !problem.isEmpty()) {
        if (streamGuard) {
            stream->abort();
            stream->deleteLater();
        }
        if (problem.isEmpty())
            problem = QStringLiteral("The secure connection failed.");
        throw SocksError(problem);
    }
    co_return stream;
}

QCoro::Task<SocksAsk> readSocksAsk(WireStream *stream, SocketBytes *in) {
    auto reading = readSocksAsk(stream, in, std::nullopt);
    co_return co_await std::move(reading);
}

// Each refusal after the version check is written to the client before the exception is thrown, up
// to the point where the address is read.
QCoro::Task<SocksAsk> readSocksAsk(WireStream *stream, SocketBytes *in, std::optional<QString> requiredUser) {
    const QByteArray head = co_await in->take(2);
    if (at(head, 0) != 5)
        throw SocksError(QStringLiteral("not SOCKS5"));
    const QByteArray methods = co_await in->take(at(head, 1));
    SocksAsk ask;
    // Sign-in wins when the client offers both methods, so a name it can give ends up in ask.user.
    if (methods.contains(char(2))) {
        stream->write(bytes({5, 2}));
        const QByteArray signIn = co_await in->take(2);
        const QByteArray user = co_await in->take(at(signIn, 1));
        const QByteArray passLength = co_await in->take(1);
        // The password is read only to get past it to the request.
        co_await in->take(at(passLength, 0));
        ask.user = lenientUtf8(user);
        // Compared as raw bytes, with the required name cut the way the client's side cuts it, so
        // an overlong name still matches.
        if (requiredUser && user != socksUserBytes(*requiredUser)) {
            stream->write(bytes({1, 1}));
            throw SocksError(QStringLiteral("a client that doesn't know the user name"));
        }
        stream->write(bytes({1, 0}));
    } else if (requiredUser) {
        stream->write(bytes({5, 0xFF}));
        throw SocksError(QStringLiteral("a client that doesn't sign in"));
    } else if (methods.contains(char(0))) {
        stream->write(bytes({5, 0}));
    } else {
        stream->write(bytes({5, 0xFF}));
        throw SocksError(QStringLiteral("no way of signing in in common"));
    }
    const QByteArray request = co_await in->take(4);
    if (at(request, 0) != 5)
        throw SocksError(QStringLiteral("not SOCKS5"));
    if (at(request, 1) != 1) {
        socksAnswer(stream, 7);
        throw SocksError(QStringLiteral("only CONNECT"), 7);
    }
    switch (at(request, 3)) {
    case 1: {
        const QByteArray a = co_await in->take(4);
        // High byte first: 127, 0, 0, 1 becomes 0x7F000001. The casts keep a first byte of 128 or
        // more from shifting into an int's sign bit.
        ask.host = QHostAddress(quint32(at(a, 0)) << 24 | quint32(at(a, 1)) << 16 | quint32(at(a, 2)) << 8 | at(a, 3))
                       .toString();
        break;
    }
    case 3: {
        const QByteArray length = co_await in->take(1);
        ask.host = lenientUtf8(co_await in->take(at(length, 0)));
        break;
    }
    case 4: {
        const QByteArray a = co_await in->take(16);
        // This constructor reads 16 bytes from the pointer, which is just what was taken.
        ask.host = QHostAddress(reinterpret_cast<const quint8 *>(a.constData())).toString();
        break;
    }
    default:
        socksAnswer(stream, 8);
        throw SocksError(QStringLiteral("address type not supported"), 8);
    }
    const QByteArray p = co_await in->take(2);
    ask.port = quint16(at(p, 0) << 8 | at(p, 1));
    // No reply to the request has been written yet: the caller sends it with socksAnswer() once it
    // knows the outcome.
    co_return ask;
}

// The address is given as type 1 with four zero bytes and a zero port, which makes the length
// fixed.
void socksAnswer(WireStream *stream, int code) { stream->write(bytes({5, code, 0, 1, 0, 0, 0, 0, 0, 0})); }

} // namespace quorvel
