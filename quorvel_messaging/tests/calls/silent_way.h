#pragma once

// A way to the relay that can go silent: nothing more passes either way
// and nothing is closed, as when a computer drops off the network.

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

namespace quorvel::call_testing {

// Passes each connection on to the relay's port until it goes silent; then
// what comes from either side is read and dropped, and new connections are
// held without being passed on.
class SilentWay : public QObject {
public:
    explicit SilentWay(quint16 to) : _to(to)
    {
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *near = _server.nextPendingConnection()) {
                near->setParent(this);
                if (silent) {
                    connect(near, &QTcpSocket::readyRead, near, [near] { near->readAll(); });
                    continue;
                }
                auto *far = new QTcpSocket(this);
                far->connectToHost(QHostAddress::LocalHost, _to);
                pass(near, far);
                pass(far, near);
            }
        });
    }
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1/hub").arg(_server.serverPort()); }
    bool silent = false;

private:
    void pass(QTcpSocket *from, QTcpSocket *to)
    {
        connect(from, &QTcpSocket::readyRead, this, [this, from, to] {
            const QByteArray bytes = from->readAll();
            if (silent)
                return;
            if (to->state() == QAbstractSocket::ConnectedState)
                to->write(bytes);
            else
                _early[to] += bytes;
        });
        connect(to, &QTcpSocket::connected, this, [this, to] { to->write(_early.take(to)); });
        connect(from, &QTcpSocket::disconnected, this, [this, to] {
            if (!silent)
                to->disconnectFromHost();
        });
    }
    QTcpServer _server;
    quint16 _to;
    QHash<QTcpSocket *, QByteArray> _early;
};

} // namespace quorvel::call_testing
