/*
 * Turns a socket's signals and a deadline into one awaited result. dialStream picks the socket
 * class and port from the URL's scheme, connects its handlers before it starts connecting, and
 * then waits on a latch that success, failure and timeout alike wake. Waking therefore tells
 * nothing of the outcome, which is read afterwards from the recorded problem and the socket's
 * state.
 */
#include "stelvane_base/web/dial.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_base/web/web_error.h"
#include "stelvane_base/web/wire_stream.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

namespace stelvane::web {

bool isSecureScheme(const QUrl &url) {
    const QString s = url.scheme().toLower();
    return s == u"https" || s == u"wss";
}

quint16 portOf(const QUrl &url) { return quint16(url.port(isSecureScheme(url) ? 443 : 80)); }

QCoro::Task<WireStream *> dialStream(QUrl url, qint64 timeoutMs, std::optional<QSslConfiguration> tls,
                                     QHostAddress address) {
    const QString host = url.host();
    if (host.isEmpty())
        throw WebError(QStringLiteral("The address has no host."));
    const bool secure = isSecureScheme(url);
    const quint16 port = portOf(url);

    QTcpSocket *socket = secure ? new QSslSocket : new QTcpSocket;
    // The socket may be destroyed while the coroutine waits; the guard turns null then, and the
    // raw pointer must not be touched.
    QPointer<QTcpSocket> guard(socket);
    Latch latch;
    QString problem;
    Timer *deadline = Clock::instance().createTimer(&latch);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &Timer::timeout, &latch, [&] {
        problem = QStringLiteral("The connection took too long.");
        latch.wake();
    });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, &latch, [&](QAbstractSocket::SocketError) {
        if (problem.isEmpty())
            problem = socket->errorString();
        latch.wake();
    });
    if (secure) {
        auto *ssl = static_cast<QSslSocket *>(socket);
        if (tls)
            ssl->setSslConfiguration(*tls);
        ssl->setPeerVerifyMode(QSslSocket::VerifyPeer);
        QObject::connect(ssl, &QSslSocket::encrypted, &latch, &Latch::wake);
        QObject::connect(ssl, &QSslSocket::sslErrors, &latch, [&](const QList<QSslError> &errors) {
            if (problem.isEmpty())
                problem = errors.isEmpty() ? QStringLiteral("The secure connection failed.") : errors.first().errorString();
            latch.wake();
        });
        if (timeoutMs > 0)
            deadline->start(timeoutMs);
        // Connecting by address changes only where the connection goes: the last argument names
        // the host that the certificate is checked against.
        if (address.isNull())
            ssl->connectToHostEncrypted(host, port);
        else
            ssl->connectToHostEncrypted(address.toString(), port, host);
    } else {
        QObject::connect(socket, &QAbstractSocket::connected, &latch, &Latch::wake);
        if (timeoutMs > 0)
            deadline->start(timeoutMs);
        if (address.isNull())
            socket->connectToHost(host, port);
        else
            socket->connectToHost(address, port);
    }
    auto woken = latch.wait();
    co_await std::move(woken);
    deadline->stop();
    if (!guard)
        throw WebError(QStringLiteral("The connection was lost."));
    // The handlers refer to locals of this coroutine, so they are cut off before abort() or later
    // traffic can make the socket signal again.
    socket->disconnect(&latch);
    // A TCP connection is not enough for https and wss, which count as up only once the handshake
    // has finished.
    const bool up = socket->state() == QAbstractSocket::ConnectedState &&
                    (!secure || static_cast<QSslSocket *>(socket)->isEncrypted());
    if (!problem.isEmpty() || !up) {
        socket->abort();
        socket->deleteLater();
        throw WebError(problem.isEmpty() ? QStringLiteral("The connection failed.") : problem);
    }
    co_return new DeviceStream(socket);
}

} // namespace stelvane::web
