#pragma once

#include "quorvel_relay/hub/hub_socket.h"

#include <QPointer>

#include <deque>

#include "stelvane_base/web/web_socket.h"

namespace quorvel::relay {

class WireHold;

// A device's WebSocket from the door, with an out queue so that a hand-over
// of stored frames goes first and frames that arrive meanwhile wait behind it.
class WebSocketHubSocket : public HubSocket, private stelvane::web::WebSocket::Listener {
    Q_OBJECT
public:
    static constexpr qint64 kPauseQueued = 262144;
    // Bytes that may wait for one socket, in the writer and in the out
    // queue; a message that would pass it ends the socket at once.
    static constexpr qint64 kMostWaiting = 8388608;

    explicit WebSocketHubSocket(stelvane::web::WebSocket *socket, QObject *parent = nullptr);
    ~WebSocketHubSocket() override;

    void addText(const QString &text) override;
    void addTextUtf8(const QByteArray &utf8) override;
    void addBinary(const QByteArray &bytes) override;
    void close(int code, const QString &reason = {}) override;
    bool isOpen() const override;
    void handOver(std::shared_ptr<Handing> handing) override;

    bool setListener(HubSocket::Listener *listener) override;
    void dropListener(HubSocket::Listener *listener) override;

    stelvane::web::WebSocket *webSocket() const { return _socket; }
    size_t queueLength() const { return _queue.size(); }

private:
    void heardText(const QString &text) override;
    void heardBinary(const QByteArray &bytes) override;
    void heardClosed(quint16 code, const QString &reason) override;
    // Bytes waiting for this socket: handed to the writer and not yet
    // written, plus live frames in the out queue.
    qint64 _waitingBytes() const;
    void _go();
    void _letGo();
    bool _holdUsable() const;
    // Ends the socket, as the wire budget would, when n more bytes would
    // take it past kMostWaiting; true when it did.
    bool _endedForBacklog(qint64 n);

    QPointer<stelvane::web::WebSocket> _socket;
    HubSocket::Listener *_listener = nullptr;
    WireHold *_hold = nullptr;
    QList<std::shared_ptr<Handing>> _queue; // empty on an idle socket: no memory
    qint64 _liveBytes = 0; // frames of live entries in the out queue
    bool _closed = false;
    bool _going = false;
};

} // namespace quorvel::relay
