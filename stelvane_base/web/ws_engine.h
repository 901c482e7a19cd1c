#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

struct wslay_event_context;

namespace stelvane::web {

enum class WsRole { Server, Client };

// Close codes of RFC 6455 that this layer uses or reports.
namespace ws_close {
constexpr quint16 Normal = 1000;
constexpr quint16 GoingAway = 1001;
constexpr quint16 ProtocolError = 1002;
constexpr quint16 Unsupported = 1003;
constexpr quint16 NoStatus = 1005;   // a close frame without a code
constexpr quint16 Abnormal = 1006;   // no close frame at all
constexpr quint16 BadPayload = 1007; // text that is not UTF-8
constexpr quint16 Policy = 1008;
constexpr quint16 TooBig = 1009;
constexpr quint16 Internal = 1011;
} // namespace ws_close

struct WsEvent {
    enum class Kind { Text, Binary, Ping, Pong, Close };
    Kind kind;
    QByteArray data; // message payload; for Close the reason (UTF-8)
    // Close only: the peer's code, NoStatus when none, ProtocolError for a
    // body too short to hold one (answered with 1002).
    quint16 code = 0;
};

// The WebSocket protocol engine without I/O: bytes from the peer go in by
// feed(), complete messages come out as events, and frames to send are taken
// by takeOutput(). Framing, masking (client role), unmasking, answers to
// pings and close frames, fragment reassembly, UTF-8 checks of texts and the
// message size limit are the engine's. A peer that breaks the protocol is
// sent a close frame with the matching code and read no further.
class WsEngine {
public:
    explicit WsEngine(WsRole role, qint64 maxMessage = 16 * 1024 * 1024);
    ~WsEngine();
    WsEngine(const WsEngine &) = delete;
    WsEngine &operator=(const WsEngine &) = delete;

    WsRole role() const { return _role; }

    // Reads what it can of bytes; returns the events completed by them.
    std::vector<WsEvent> feed(const QByteArray &bytes);

    // Queue a message; false when no more may be sent (close sent, failed).
    bool queueText(QByteArrayView utf8);
    bool queueBinary(QByteArrayView bytes);
    bool queuePing(QByteArrayView payload); // at most 125 bytes
    // Queues a close frame; the reason is cut to fit 123 bytes of UTF-8.
    bool queueClose(quint16 code, QByteArrayView reasonUtf8);

    // Frames ready to go to the peer (empties the engine's queue).
    QByteArray takeOutput();
    bool hasOutput() const;

    bool closeSent() const;
    bool closeReceived() const;
    // The peer may still be read / written to.
    bool readable() const;
    bool writable() const;
    // The code of the close frame sent, or Abnormal when none was sent.
    quint16 sentCode() const;
    // A fatal engine failure (out of memory, bad state); the stream must go.
    bool failed() const { return _failed; }

    // Bytes of messages queued and not yet framed.
    qint64 queuedBytes() const;
    qint64 maxMessage() const { return _maxMessage; }

    // Gives back the protocol state (some 8 KiB of buffers) while the
    // connection is open and idle: every byte fed was read, no frame or
    // message is part-way in either direction, no close was sent or seen.
    // The next feed or queue takes one again: the one idle state this
    // thread keeps for the role, else a new one. An engine holds none until
    // it is first fed or sent through. True when released.
    bool releaseIdle();
    bool holdsBuffers() const { return _ctx != nullptr; }

private:
    bool ensureContext();
    bool atFrameStart() const;
    qsizetype readWholeBinaries(const QByteArray &bytes);
    std::vector<WsEvent> feedState(const QByteArray &bytes);
    bool frameDirectly(quint8 opcode, QByteArrayView bytes);
    void flushToOutput();
    void trackFrames(const QByteArray &bytes);

    WsRole _role;
    qint64 _maxMessage;
    wslay_event_context *_ctx = nullptr;
    QByteArray _in;
    qsizetype _inPos = 0;
    QByteArray _out;
    std::vector<WsEvent> _events;
    QByteArray _maskPool;
    qsizetype _maskPos = 0;
    bool _failed = false;
    // Where the peer's byte stream stands between frames, so that the engine
    // knows when no frame is part-way: header bytes gathered, payload left.
    quint8 _head[14] = {};
    int _headHave = 0;
    quint64 _payloadLeft = 0;
    bool _inMessage = false;

    friend struct WsEngineCallbacks;
};

} // namespace stelvane::web
