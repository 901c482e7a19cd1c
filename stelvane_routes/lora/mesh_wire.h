#pragma once

// The few messages of a Meshtastic board's client stream that the LoRa route
// uses: framing, the ToRadio messages it writes and the FromRadio fields it
// reads. Everything else a board says is skipped.

#include "stelvane_base/user_error.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace stelvane::routes {

// Bytes that do not read as protocol-buffer fields, or a frame too long.
class MeshWireError : public UserError {
public:
    using UserError::UserError;
};

// A small protocol-buffer writer: fields in the order they are written.
class MeshOut {
public:
    void varint(int field, quint64 value);
    void fixed32(int field, quint32 value);
    void bytesField(int field, const QByteArray &bytes);
    void message(int field, const QByteArray &bytes) { bytesField(field, bytes); }
    const QByteArray &bytes() const { return _bytes; }

private:
    void raw(quint64 value);
    QByteArray _bytes;
};

// One field as the reader yields it. value: the varint, the fixed value read
// little-endian, or for length-delimited fields the length.
struct MeshField {
    int field = 0;
    int wireType = 0;
    quint64 value = 0;
    QByteArray bytes;
};

// All fields of a message; throws MeshWireError ("varint cut short",
// "unknown wire type", ...) when the bytes do not read.
std::vector<MeshField> meshFields(const QByteArray &bytes);

struct MeshPacket {
    quint32 from = 0;
    quint32 channel = 0;
    quint32 port = 0;
    std::optional<quint32> requestId;
    QByteArray payload;
    bool encrypted = false;
};

struct FromRadio {
    std::optional<MeshPacket> packet;
    std::optional<quint32> ownNode;
    std::optional<quint32> configCompleteId;
    bool rebooted = false;
};

namespace mesh_wire {

inline constexpr int kMostFrame = 512;
inline constexpr quint32 kBroadcast = 0xFFFFFFFFu;
inline constexpr quint32 kPrivatePort = 256;
inline constexpr quint32 kRoutingPort = 5;

// The framed message; longer than 512 bytes throws "frame too long: <n>".
QByteArray frame(const QByteArray &message);
// Unframed ToRadio messages.
QByteArray sendPacket(quint32 id, const QByteArray &payload, quint32 to, bool wantAck);
QByteArray wantConfig(quint32 id);
QByteArray heartbeat();
// The 32 bytes written raw before the first request after connecting.
QByteArray wake();

std::optional<FromRadio> parseFromRadio(const QByteArray &bytes);
// The error_reason of a Routing payload; 0 when absent, -1 when unreadable.
int routingError(const QByteArray &payload);

} // namespace mesh_wire

// Cuts a board's byte stream into frame payloads. Text the board prints
// between frames is dropped.
class MeshFramer {
public:
    QList<QByteArray> add(const QByteArray &bytes);

private:
    QByteArray _buffer;
};

} // namespace stelvane::routes
