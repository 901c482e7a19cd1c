/*
 * Declares numbered byte pipes that share a federation link, with flow control by acknowledged
 * bytes. HopLinks opens or accepts a pipe and feeds it the link's frames; the consumer sets the
 * HopPipe callbacks, then calls start() to receive anything already queued. The link's owner
 * passes on its frames, calls gone() when the link is lost and tick() from time to time.
 */
#pragma once

#include "stelvane_base/json.h"

#include <QByteArray>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel::relay::fed {

// The link side of a hop pipe: a federation link to another relay.
class HopWire {
public:
    virtual ~HopWire() = default;
    virtual bool wireOpen() const = 0;
    virtual bool wireDialled() const = 0;
    virtual void wireText(const stelvane::Json &object) = 0;
    virtual void wireBinary(const QByteArray &bytes) = 0;
};

class HopLinks;

// What consumes a pipe sets these.
class HopPipe {
public:
    virtual ~HopPipe() = default;
    // While this is unset, arriving data is queued and not acknowledged.
    std::function<void(const QByteArray &)> onData;
    // Runs when the pipe closes for a reason other than the consumer's own end(): far close, lost
    // link, idleness or a full queue.
    std::function<void()> onEnd;
    std::function<void()> onDrain;
};

// One end of a byte stream carried inside a federation link.
class LinkPipe : public HopPipe, public std::enable_shared_from_this<LinkPipe> {
public:
    static constexpr qsizetype kChunk = 32768;
    static constexpr qint64 kWindow = 262144;
    // One window plus one chunk: a sender that stops at the window has at most 262143 + 32768 =
    // 294911 bytes outstanding.
    static constexpr qint64 kMostBuffered = 294912;

    LinkPipe(HopLinks *owner, HopWire *wire, quint32 h);

    quint32 number() const { return _h; }
    HopWire *wire() const { return _wire; }
    bool closed() const { return _closed; }
    bool paused() const { return _paused; }
    qint64 unacknowledged() const { return _unacked; }
    qint64 buffered() const { return _buffered; }
    qint64 lastActivity() const { return _lastActivity; }

    // Does not hold back when the window is full; the caller watches unacknowledged() and waits
    // for onDrain.
    void send(const QByteArray &bytes);
    void pause() { _paused = true; }
    void resume();
    void start();
    void end();

private:
    friend class HopLinks;
    void _heard(const QByteArray &chunk);
    void _acked(qint64 n);
    void _closedFar();
    void _ack(qint64 n);

    // Neither pointer is owned, so both objects must outlive the open pipe.
    HopLinks *_owner;
    HopWire *_wire;
    quint32 _h;
    qint64 _unacked = 0;
    bool _paused = false;
    bool _closed = false;
    std::deque<QByteArray> _buffer;
    qint64 _buffered = 0;
    qint64 _lastActivity = 0;
};
using LinkPipePtr = std::shared_ptr<LinkPipe>;

// Every hop pipe of one federation, by link and number.
class HopLinks {
public:
    // Five minutes without data or acknowledgements in either direction.
    static constexpr qint64 kIdleMs = 300000;
    static constexpr std::size_t kPerLink = 64;
    static constexpr std::size_t kMost = 2000;

    LinkPipePtr open(HopWire *link);
    LinkPipePtr took(HopWire *link, const stelvane::Json &message);
    void frame(HopWire *link, const stelvane::Json &message);
    void frame(HopWire *link, const QByteArray &bytes);
    void gone(HopWire *link);
    void refuse(HopWire *link, quint32 h);
    void tick();
    std::vector<LinkPipePtr> on(HopWire *link) const;
    std::size_t running() const;
    quint64 everOpened() const { return _ever; }

private:
    friend class LinkPipe;
    void _forget(LinkPipe *pipe);

    std::map<HopWire *, std::map<quint32, LinkPipePtr>> _pipes;
    quint32 _counter = 0;
    quint64 _ever = 0;
};

namespace hop_link {
// Joins two pipes, with back-pressure both ways.
void splice(const LinkPipePtr &a, const LinkPipePtr &b);
}

} // namespace quorvel::relay::fed
