#pragma once

// The gate between the local network and the hosted relay's HTTP server. It
// takes the connections its listener accepts and decides which ones the
// server ever sees: at most 64 open, at most 8 from one remote address, at
// most 3 from one address past their first request, and a connection that
// sends no request within 5 seconds is cut.

#include "stelvane_base/web/wire_stream.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace stelvane {
class Timer;
}

namespace quorvel::relay_host {

class LanDoor : public QObject {
    Q_OBJECT
public:
    // Decides, from the local address a connection arrived on, whether it is taken.
    using Allow = std::function<bool(const QHostAddress &local)>;

    static constexpr int kMaxOpen = 64;
    static constexpr int kMaxPerAddress = 8;
    static constexpr int kMaxPassedPerAddress = 3;
    static constexpr qint64 kFirstRequestWaitMs = 5000;

    // Takes over a listening server.
    LanDoor(QTcpServer *server, Allow allow, QObject *parent = nullptr);
    ~LanDoor() override;

    quint16 port() const;
    // Whether the first request of a connection may come through; a request
    // without connection information always may.
    bool through(const QString &remoteAddress, quint16 remotePort);
    // Stops listening, then cuts every open connection.
    void close();

    int openCount() const { return int(_open.size()); }
    int countFrom(const QString &address) const { return _perAddress.value(address, 0); }

    // "address#port", the key of one connection.
    static QString endKey(const QString &address, quint16 port);

Q_SIGNALS:
    // A connection let in; the receiver takes the stream over.
    void taken(stelvane::web::WireStream *stream);

private:
    struct Entry;
    void _take(QTcpSocket *socket);
    void _gone(Entry *entry);

    QPointer<QTcpServer> _server;
    Allow _allow;
    std::vector<std::shared_ptr<Entry>> _open;
    QHash<QString, int> _perAddress;
    QHash<QString, Entry *> _byEnd;
};

} // namespace quorvel::relay_host
