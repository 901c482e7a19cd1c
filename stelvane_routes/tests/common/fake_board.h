/*
 * Plays the board's side of the link for tests. Bytes from the app pass through the same
 * MeshFramer and meshFields() the app uses, are recorded as ToRadioSeen entries, and may trigger a
 * configuration answer or a handover to the mesh. say() frames a message for the connected client,
 * while sayRaw() writes bytes as they are. FakeMesh passes packets between joined boards by
 * calling say() on the receivers. The sockets are driven by Qt signals, so a test must run the
 * event loop for anything to arrive.
 */
#pragma once

// A Meshtastic board as the LoRa route sees it, on a loopback TCP port, and
// a mesh that joins several such boards by radio.

#include "stelvane_routes/lora/mesh_wire.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

namespace stelvane::routes::testing {

// One ToRadio message as the board read it.
struct ToRadioSeen {
    // Set only when the request was in the message, so an id of 0 can be told from no request.
    std::optional<quint32> wantConfig;
    bool heartbeat = false;
    bool packet = false;
    quint32 to = 0;
    quint32 id = 0;
    quint32 channel = 0;
    quint32 port = 0;
    bool wantAck = false;
    bool from = false; // the sender field was written
    QByteArray payload;
};

// Unlike parseFromRadio() this lets MeshWireError through. Fields that were not written keep their
// defaults, so a test that must know whether the sender was written looks at from.
inline ToRadioSeen readToRadio(const QByteArray &bytes)
{
    ToRadioSeen seen;
    for (const MeshField &f : meshFields(bytes)) {
        if (f.field == 3)
            seen.wantConfig = quint32(f.value);
        else if (f.field == 7)
            seen.heartbeat = true;
        else if (f.field == 1) {
            seen.packet = true;
            for (const MeshField &p : meshFields(f.bytes)) {
                if (p.field == 1)
                    seen.from = true;
                else if (p.field == 2)
                    seen.to = quint32(p.value);
                else if (p.field == 3)
                    seen.channel = quint32(p.value);
                else if (p.field == 6)
                    seen.id = quint32(p.value);
                else if (p.field == 10)
                    seen.wantAck = p.value != 0;
                else if (p.field == 4) {
                    for (const MeshField &d : meshFields(p.bytes)) {
                        if (d.field == 1)
                            seen.port = quint32(d.value);
                        else if (d.field == 2)
                            seen.payload = d.bytes;
                    }
                }
            }
        }
    }
    return seen;
}

// FromRadio{packet{from, channel, decoded{port, payload, request_id}, encrypted}}
inline QByteArray fromRadioPacket(quint32 from, quint32 channel, quint32 port, const QByteArray &payload,
                                  std::optional<quint32> requestId = std::nullopt, bool encrypted = false)
{
    MeshOut data;
    data.varint(1, port);
    data.bytesField(2, payload);
    // A request id of 0 that is passed in is still written; only nullopt leaves the field out.
    if (requestId)
        data.fixed32(6, *requestId);
    MeshOut packet;
    packet.fixed32(1, from);
    packet.varint(3, channel);
    // A sealed packet carries field 5 in place of the data, so port, payload and request id do not
    // go out at all.
    if (encrypted)
        packet.bytesField(5, "sealed");
    else
        packet.message(4, data.bytes());
    MeshOut top;
    top.message(2, packet.bytes());
    return top.bytes();
}

// An errorReason of 0 is written out as 18 00, which reads as delivered.
inline QByteArray routingAnswer(quint32 from, quint32 requestId, int errorReason)
{
    MeshOut routing;
    routing.varint(3, quint64(errorReason));
    return fromRadioPacket(from, 0, mesh_wire::kRoutingPort, routing.bytes(), requestId);
}

class FakeMesh;

class FakeBoard : public QObject {
public:
    // With port 0 the system picks a free port, which port() and place() then report. A given port
    // may be taken; listen() fails quietly, and the test has to ask server.isListening().
    explicit FakeBoard(quint32 node, quint16 port = 0) : node(node)
    {
        server.listen(QHostAddress::LocalHost, port);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                // A new connection replaces the earlier one. The framer and raw start afresh, so
                // half a frame from the old connection cannot spoil the new one; seen and
                // connections carry on.
                if (client)
                    client->deleteLater();
                client = s;
                framer = MeshFramer();
                raw.clear();
                ++connections;
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    // A replaced socket lives until its deferred deletion, and what it still
                    // delivers must not get into the new connection's record.
                    if (s == client)
                        read(s->readAll());
                });
            }
        });
    }

    quint16 port() const { return server.serverPort(); }
    QString place() const { return QStringLiteral("127.0.0.1:") + QString::number(port()); }

    // Without a client nothing is sent and nothing is reported. A message over 512 bytes throws
    // from frame().
    void say(const QByteArray &fromRadio)
    {
        if (client)
            client->write(mesh_wire::frame(fromRadio));
    }
    void sayRaw(const QByteArray &bytes)
    {
        if (client)
            client->write(bytes);
    }
    // Completes the last configuration asked for (with answerConfig off).
    void answerNow()
    {
        // Searched from the newest entry back, as seen also holds requests from earlier
        // connections.
        for (auto it = seen.crbegin(); it != seen.crend(); ++it) {
            if (it->wantConfig) {
                answer(*it->wantConfig);
                return;
            }
        }
    }
    void hangUp()
    {
        if (client)
            client->disconnectFromHost();
    }
    QList<ToRadioSeen> packets() const
    {
        QList<ToRadioSeen> out;
        for (const auto &m : seen) {
            if (m.packet)
                out << m;
        }
        return out;
    }

    quint32 node;
    // Turned off, the board stays silent after a request, as if it hung, until answerNow() is
    // called.
    bool answerConfig = true;
    QTcpServer server;
    // Becomes null by itself once the socket is deleted.
    QPointer<QTcpSocket> client;
    QByteArray raw; // everything the app wrote on the last connection
    QList<ToRadioSeen> seen;
    int connections = 0;
    FakeMesh *mesh = nullptr;

private:
    void read(const QByteArray &bytes);
    // The node number goes out before the completion, so the app knows its own node by the time
    // the configuration counts as complete.
    void answer(quint32 wantConfig)
    {
        MeshOut info;
        info.varint(1, node);
        MeshOut first;
        first.message(3, info.bytes());
        say(first.bytes());
        MeshOut done;
        done.varint(7, wantConfig);
        say(done.bytes());
    }
    MeshFramer framer;
};

// Boards in radio reach of each other: a packet one board is given reaches
// the others as sent by that board's node; a wanted acknowledgement comes
// back from the node it went to.
class FakeMesh {
public:
    // Only bare pointers are kept, in both directions, so boards and mesh must both live for as
    // long as packets are carried.
    void join(FakeBoard &board)
    {
        board.mesh = this;
        boards << &board;
    }
    void carry(FakeBoard &from, const ToRadioSeen &p)
    {
        for (FakeBoard *b : boards) {
            // The sender never hears its own packet. A broadcast reaches all the others, a direct
            // packet only the board with that node number.
            if (b == &from || (p.to != mesh_wire::kBroadcast && p.to != b->node))
                continue;
            b->say(fromRadioPacket(from.node, p.channel, p.port, p.payload));
            // The answer repeats the packet's id as its request id, which is how the sender can
            // match the two.
            if (p.wantAck)
                from.say(routingAnswer(b->node, p.id, 0));
        }
    }
    QList<FakeBoard *> boards;
};

// Defined after FakeMesh because it calls carry(), which needs the complete type.
inline void FakeBoard::read(const QByteArray &bytes)
{
    // Recorded before framing, so the wake bytes, which the framer drops, can be seen here too.
    raw += bytes;
    for (const QByteArray &frame : framer.add(bytes)) {
        const ToRadioSeen m = readToRadio(frame);
        // Recorded before any answer goes out, so by the time the app reacts the test already
        // finds the message in seen.
        seen << m;
        if (m.wantConfig && answerConfig)
            answer(*m.wantConfig);
        if (m.packet && mesh)
            mesh->carry(*this, m);
    }
}

} // namespace stelvane::routes::testing
