/*
 * Carries many byte streams over one federation link, telling them apart by a 32-bit number.
 * HopLinks creates the pipes, routes incoming text and binary frames to them by link and number,
 * and holds the shared pointers that keep them alive. A LinkPipe cuts outgoing bytes into frames
 * and counts what the far end has yet to acknowledge. Acknowledgements go out after onData has
 * returned, which lets splice slow down a fast sender. Callbacks may end or forget pipes, so the
 * code holds its own shared pointer while it calls them.
 */
#include "quorvel_relay/federation/hop_links.h"

#include "stelvane_base/clock.h"

namespace quorvel::relay::fed {

using stelvane::Json;
using stelvane::nowMs;

namespace {

constexpr quint32 kTopBit = 0x80000000u;
constexpr qint64 kMostUnacked = 2199023255552LL;

void putU32(QByteArray &out, quint32 v)
{
    for (int i = 3; i >= 0; --i)
        out.append(char((v >> (8 * i)) & 0xff));
}

// Without the uchar casts a byte of 0x80 or more would be sign-extended where char is signed. The
// caller must have checked that four bytes follow at.
quint32 u32At(const QByteArray &b, int at)
{
    return (quint32(uchar(b[at])) << 24) | (quint32(uchar(b[at + 1])) << 16) | (quint32(uchar(b[at + 2])) << 8)
         | quint32(uchar(b[at + 3]));
}

} // namespace

LinkPipe::LinkPipe(HopLinks *owner, HopWire *wire, quint32 h)
    : _owner(owner), _wire(wire), _h(h), _lastActivity(nowMs())
{
}

void LinkPipe::send(const QByteArray &bytes)
{
    if (_closed || !_wire->wireOpen())
        return;
    _lastActivity = nowMs();
    // 40000 bytes become two frames with 32768 and 7232 bytes of payload, each behind a five-byte
    // header: type 43, then the pipe number, high byte first. Empty input sends nothing.
    for (qsizetype at = 0; at < bytes.size(); at += kChunk) {
        const QByteArray chunk = bytes.mid(at, kChunk);
        QByteArray frame(1, char(43));
        putU32(frame, _h);
        frame.append(chunk);
        _unacked = std::min(_unacked + chunk.size(), kMostUnacked);
        _wire->wireBinary(frame);
    }
}

void LinkPipe::_ack(qint64 n)
{
    if (n <= 0 || !_wire->wireOpen())
        return;
    QByteArray frame(1, char(44));
    putU32(frame, _h);
    // The count travels in 32 bits, so a larger one is capped instead of wrapping to a small
    // number.
    putU32(frame, quint32(std::min<qint64>(n, 0xffffffffLL)));
    _wire->wireBinary(frame);
}

void LinkPipe::_heard(const QByteArray &chunk)
{
    if (_closed)
        return;
    _lastActivity = nowMs();
    // Handed straight on and acknowledged only when there is a consumer that is not paused.
    // Otherwise the chunk is queued unacknowledged, so the far end's count stays up and it learns
    // to wait.
    if (!_paused && onData) {
        auto keep = shared_from_this();
        onData(chunk);
        _ack(chunk.size());
        return;
    }
    _buffer.push_back(chunk);
    _buffered += chunk.size();
    // A far end that ignores the window is cut off here. end() does not call onEnd, so the
    // consumer is told separately.
    if (_buffered > kMostBuffered) {
        auto keep = shared_from_this();
        end();
        if (onEnd)
            onEnd();
    }
}

void LinkPipe::_acked(qint64 n)
{
    const qint64 before = _unacked;
    // The clamp keeps an acknowledgement larger than what was sent from driving the count below
    // zero.
    _unacked = std::clamp<qint64>(_unacked - n, 0, kMostUnacked);
    _lastActivity = nowMs();
    // Fires only on crossing the window downwards: from 270000, an acknowledgement of 32768 leaves
    // 237232, below 262144, so onDrain runs; the next one does not run it again.
    if (before >= kWindow && _unacked < kWindow && onDrain) {
        auto keep = shared_from_this();
        onDrain();
    }
}

void LinkPipe::resume()
{
    if (!_paused || _closed)
        return;
    auto keep = shared_from_this();
    _paused = false;
    qint64 delivered = 0;
    // The conditions are tested again for every chunk because onData may pause or end this pipe.
    // Whatever is left stays queued, in order, for the next resume.
    while (!_buffer.empty() && !_paused && !_closed && onData) {
        QByteArray chunk = std::move(_buffer.front());
        _buffer.pop_front();
        _buffered -= chunk.size();
        delivered += chunk.size();
        onData(chunk);
    }
    // One acknowledgement covers all that was delivered in the loop; chunks still queued are not
    // counted.
    if (delivered > 0)
        _ack(delivered);
}

void LinkPipe::start()
{
    if (_paused || _buffer.empty())
        return;
    // resume() returns at once on a pipe that is not paused, so the flag is set just to get the
    // queue delivered.
    _paused = true;
    resume();
}

void LinkPipe::end()
{
    if (_closed)
        return;
    // Set before anything else, so a nested call returns early. The map may hold the last
    // reference, hence the pointer taken before _forget.
    _closed = true;
    auto keep = shared_from_this();
    _owner->_forget(this);
    if (_wire->wireOpen())
        _wire->wireText(Json{{"t", "hop-close"}, {"h", _h}});
}

// The far end has already closed, so no hop-close is sent back; unlike end(), this tells the
// consumer.
void LinkPipe::_closedFar()
{
    if (_closed)
        return;
    _closed = true;
    auto keep = shared_from_this();
    _owner->_forget(this);
    if (onEnd)
        onEnd();
}

LinkPipePtr HopLinks::open(HopWire *link)
{
    if (!link->wireOpen() || running() >= kMost)
        return nullptr;
    auto &mine = _pipes[link];
    if (mine.size() >= kPerLink) {
        if (mine.empty())
            _pipes.erase(link);
        return nullptr;
    }
    // The counter keeps to 31 bits and skips zero: after 0x7fffffff comes 1. The top bit is left
    // free to show which side opened the pipe.
    _counter = (_counter + 1) & 0x7fffffffu;
    if (!_counter)
        _counter = 1;
    // The first pipe is 0x80000001 on a link this side dialled and 1 on one it accepted, so both
    // ends can open pipes at once without choosing the same number.
    const quint32 h = _counter | (link->wireDialled() ? kTopBit : 0);
    auto pipe = std::make_shared<LinkPipe>(this, link, h);
    mine[h] = pipe;
    ++_ever;
    link->wireText(Json{{"t", "hop-open"}, {"h", h}});
    return pipe;
}

LinkPipePtr HopLinks::took(HopWire *link, const Json &message)
{
    const Json hv = message.value("h", Json());
    if (!hv.is_number_integer())
        return nullptr;
    const auto h64 = hv.get<qint64>();
    if (h64 < 0 || h64 > 0xffffffffLL)
        return nullptr;
    const quint32 h = quint32(h64);
    // The opener's own numbers: the top bit is set when it dialled the link.
    const bool theyDialled = !link->wireDialled();
    if (bool(h & kTopBit) != theyDialled)
        return nullptr;
    auto found = _pipes.find(link);
    // No refusal is sent for a number in use: hop-close carries only the number, so it would name
    // the live pipe as well.
    if (found != _pipes.end() && found->second.count(h))
        return nullptr;
    const std::size_t onLink = found == _pipes.end() ? 0 : found->second.size();
    if (onLink >= kPerLink || running() >= kMost) {
        refuse(link, h);
        return nullptr;
    }
    auto pipe = std::make_shared<LinkPipe>(this, link, h);
    _pipes[link][h] = pipe;
    ++_ever;
    return pipe;
}

void HopLinks::frame(HopWire *link, const Json &message)
{
    if (message.value("t", Json()) != "hop-close")
        return;
    const Json hv = message.value("h", Json());
    if (!hv.is_number_integer())
        return;
    auto found = _pipes.find(link);
    if (found == _pipes.end())
        return;
    const qint64 h = hv.get<qint64>();
    if (h < 0 || h > 0xffffffffLL)
        return;
    auto it = found->second.find(quint32(h));
    if (it == found->second.end())
        return;
    // A copy of the pointer, since _closedFar removes the map's own.
    LinkPipePtr pipe = it->second;
    pipe->_closedFar();
}

void HopLinks::frame(HopWire *link, const QByteArray &bytes)
{
    // The type byte and the number take five bytes; anything shorter cannot name a pipe.
    if (bytes.size() <= 4)
        return;
    auto found = _pipes.find(link);
    if (found == _pipes.end())
        return;
    auto it = found->second.find(u32At(bytes, 1));
    if (it == found->second.end())
        return;
    LinkPipePtr pipe = it->second;
    // Type 43 carries data from byte 5 on; type 44 carries a four-byte count and must be exactly
    // nine bytes long.
    if (uchar(bytes[0]) == 43)
        pipe->_heard(bytes.mid(5));
    else if (uchar(bytes[0]) == 44 && bytes.size() == 9)
        pipe->_acked(u32At(bytes, 5));
}

// Call this before the wire is destroyed, as pipes keep a raw pointer to it. Once closed, their
// send, resume and end return without touching it.
void HopLinks::gone(HopWire *link)
{
    auto found = _pipes.find(link);
    if (found == _pipes.end())
        return;
    // The pipes are moved out first because onEnd may end other pipes and so change _pipes during
    // the loop.
    auto pipes = std::move(found->second);
    _pipes.erase(found);
    for (auto &[h, pipe] : pipes) {
        if (pipe->_closed)
            continue;
        pipe->_closed = true;
        if (pipe->onEnd)
            pipe->onEnd();
    }
}

void HopLinks::refuse(HopWire *link, quint32 h)
{
    if (link->wireOpen())
        link->wireText(Json{{"t", "hop-close"}, {"h", h}});
}

void HopLinks::tick()
{
    const qint64 now = nowMs();
    // Idle pipes are gathered before any is closed, since _forget and onEnd alter the maps being
    // walked.
    std::vector<LinkPipePtr> idle;
    for (const auto &[link, pipes] : _pipes)
        for (const auto &[h, pipe] : pipes)
            if (now - pipe->_lastActivity >= kIdleMs)
                idle.push_back(pipe);
    for (const LinkPipePtr &pipe : idle) {
        // An earlier onEnd in this loop may already have ended this pipe, as happens when two
        // spliced pipes go idle together.
        if (pipe->_closed)
            continue;
        pipe->_closed = true;
        _forget(pipe.get());
        refuse(pipe->_wire, pipe->_h);
        if (pipe->onEnd)
            pipe->onEnd();
    }
}

std::vector<LinkPipePtr> HopLinks::on(HopWire *link) const
{
    std::vector<LinkPipePtr> out;
    auto found = _pipes.find(link);
    if (found != _pipes.end())
        for (const auto &[h, pipe] : found->second)
            out.push_back(pipe);
    return out;
}

std::size_t HopLinks::running() const
{
    std::size_t n = 0;
    for (const auto &[link, pipes] : _pipes)
        n += pipes.size();
    return n;
}

void HopLinks::_forget(LinkPipe *pipe)
{
    auto found = _pipes.find(pipe->_wire);
    if (found == _pipes.end())
        return;
    found->second.erase(pipe->_h);
    // Links without pipes are dropped from the map. The erase above may destroy the pipe unless
    // the caller holds a reference.
    if (found->second.empty())
        _pipes.erase(found);
}

namespace hop_link {

void splice(const LinkPipePtr &a, const LinkPipePtr &b)
{
    // Weak pointers, because each pipe's callbacks refer to the other; shared ones would form a
    // cycle and neither would be freed.
    std::weak_ptr<LinkPipe> wa = a, wb = b;
    auto feed = [](std::weak_ptr<LinkPipe> from, std::weak_ptr<LinkPipe> to) {
        return [from, to](const QByteArray &chunk) {
            auto t = to.lock();
            auto f = from.lock();
            if (!t || !f)
                return;
            t->send(chunk);
            // The same threshold as in _acked: pausing at 262144 or more guarantees that a later
            // drop below it calls onDrain, which resumes the source.
            if (t->unacknowledged() > LinkPipe::kWindow - 1)
                f->pause();
        };
    };
    a->onData = feed(wa, wb);
    b->onData = feed(wb, wa);
    a->onDrain = [wb] {
        if (auto p = wb.lock())
            p->resume();
    };
    b->onDrain = [wa] {
        if (auto p = wa.lock())
            p->resume();
    };
    // Ending the partner does not call its onEnd, so the two cannot call each other in a loop.
    a->onEnd = [wb] {
        if (auto p = wb.lock())
            p->end();
    };
    b->onEnd = [wa] {
        if (auto p = wa.lock())
            p->end();
    };
    if (a->closed() || b->closed()) {
        a->end();
        b->end();
        return;
    }
    // Delivers what arrived before the callbacks were set; this must come after both pipes are
    // wired up.
    a->start();
    b->start();
}

} // namespace hop_link

} // namespace quorvel::relay::fed
