#pragma once

#include <deque>
#include <vector>

#include "stelvane_base/web/web_error.h"
#include "stelvane_base/web/wire_stream.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace stelvane::web {
class HttpExchange;
class WebSocket;
} // namespace stelvane::web

namespace stelvane {
class Timer;
}

namespace quorvel::relay {

class Traffic;
class WireBudget;
class WireHold;

// An incremental reader of RFC 6455 frames that refuses frames and messages
// outside the door's limits before the engine parses a byte of them, and
// moves pings and pongs with a payload out of fragmented messages.
class FrameGuard {
public:
    static constexpr qint64 kFirstMessage = 16384;
    static constexpr int kMostPieces = 1024;
    static constexpr int kMostHeldControls = 32;

    explicit FrameGuard(qint64 maxMessage);

    // The bytes to hand to the engine, or none once the guard refuses.
    std::optional<QByteArray> pass(const QByteArray &chunk);

    const std::optional<QString> &refusal() const { return _refusal; }
    qint64 messageBytes() const { return _messageBytes; }
    qint64 maxMessage() const { return _maxMessage; }

private:
    enum class Stage { First, Second, Length, Mask, Payload };
    bool _refuse(const char *why);
    qint64 _limit() const { return _messagesBegun == 1 ? kFirstMessage : _maxMessage; }
    bool _lengthDone();
    // A frame's first byte: its kind and where it stands in a message.
    bool _headByte(uint8_t b);
    // The second byte's length: done, or more length bytes to come.
    bool _lengthByte(int len);
    void _frameDone();

    qint64 _maxMessage;
    std::optional<QString> _refusal;
    qint64 _messageBytes = 0;
    Stage _stage = Stage::First;
    bool _fin = false, _control = false, _masked = false;
    int _lengthBytesLeft = 0;
    quint64 _frameLength = 0;
    quint64 _left = 0;
    bool _inMessage = false;
    qint64 _messagesBegun = 0;
    quint64 _messageLength = 0;
    int _pieces = 0;
    QByteArray _held;
    QByteArray _diverted;
    int _heldControls = 0;
    bool _diverting = false;
    bool _messageDone = false;
};

// The accept value of a WebSocket key: base64 of the SHA-1 of the trimmed key
// and the protocol's GUID.
QString acceptOf(const QString &key);

// The stream a door's WebSocket engine reads and writes: incoming bytes pass
// the frame guard and are booked on the connection's wire hold; outgoing
// bytes are booked too, and reading pauses while too much waits to be sent.
class GuardedSocket : public stelvane::web::ForwardingStream {
    Q_OBJECT
public:
    static constexpr int kBacklogClaim = 0x5742;
    static constexpr qint64 kPauseAbove = 1048576;
    static constexpr qint64 kResumeBelow = 262144;
    static constexpr int kThrottleClaim = 0x5743;

    GuardedSocket(stelvane::web::WireStream *raw, qint64 maxMessage, WireBudget *budget, const QString &place,
                  QObject *parent = nullptr);
    // On a budget shared with other sockets, kept while this one lives.
    GuardedSocket(stelvane::web::WireStream *raw, qint64 maxMessage, std::shared_ptr<WireBudget> shared,
                  const QString &place, QObject *parent = nullptr);
    ~GuardedSocket() override;

    WireHold *hold() const { return _hold.get(); }
    const FrameGuard &guard() const { return _guard; }
    bool stopped() const { return _stopped; }

    void write(const QByteArray &bytes) override;

protected:
    void inbound(const QByteArray &bytes) override;
    void innerEnded() override;
    void innerWritten(qint64 bytes) override;

private:
    void _readOrNot();
    void _stop();
    void _throttleIn(qint64 rawLength, const QByteArray &passed);
    void _releaseIn();
    void _sendNextOut();

    FrameGuard _guard;
    void _open(WireBudget *budget, const QString &place);

    // The budget of a socket given none, or the shared one; it outlives the hold.
    std::shared_ptr<WireBudget> _ownBudget;
    std::unique_ptr<WireHold> _hold;
    Traffic *_traffic = nullptr;
    bool _stopped = false;
    bool _readPaused = false;
    // Pacing by the traffic shaper.
    bool _throttled = false;
    std::vector<QByteArray> _heldIn;
    qint64 _releaseAt = 0;
    stelvane::Timer *_inTimer = nullptr;
    QList<QByteArray> _heldOut; // no memory while empty, unlike a deque
    stelvane::Timer *_outTimer = nullptr;
};

// Answers a WebSocket upgrade itself and gives a server-role WebSocket over a
// guarded socket, or none (the request was answered 400, or the connection went).
stelvane::web::WebSocket *upgradeGuarded(stelvane::web::HttpExchange *exchange, WireBudget *budget,
                                         const QString &place, QObject *parent = nullptr);

// A refused opening handshake or pinned connection; the sentence says why.
class WsRefused : public stelvane::web::WebError {
public:
    using WebError::WebError;
};

// Largest message on a WebSocket the relay dialled itself.
inline constexpr qint64 kDialledMaxMessage = 1052672;

// The opening request for a WebSocket at the URL with the given key.
QByteArray dialRequest(const QUrl &url, const QByteArray &key);

// Runs the client's opening handshake over a connected stream (taken over)
// and checks the answer strictly; gives a client-role WebSocket over a
// guarded socket, which the caller owns. Throws WsRefused or the stream's
// error, and then the stream is gone. deadlineMs > 0: the answer must come
// within it, else the time-out error. The socket books its bytes on budget,
// shared with the other sockets given it (one of its own without).
QCoro::Task<stelvane::web::WebSocket *> dialGuarded(stelvane::web::WireStream *stream, QUrl url,
                                                   qint64 deadlineMs = 0,
                                                   std::shared_ptr<WireBudget> budget = nullptr);

// The wire hold of a WebSocket made by the door, or none.
WireHold *wireHoldOf(stelvane::web::WebSocket *socket);

} // namespace quorvel::relay
