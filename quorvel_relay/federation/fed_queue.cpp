// The send queue: frames and questions per peer, their limits and fair
// shares, the allowances, and which link gives way to a new one.

#include "quorvel_relay/federation/federation.h"

#include "stelvane_base/clock.h"

namespace quorvel::relay::fed {

using stelvane::Json;
using stelvane::nowMs;

namespace {

constexpr qsizetype kMostFramesPerPeer = 2000;
constexpr qint64 kMostBytesPerPeer = 8388608;
constexpr qint64 kMostBytes = 16777216;
constexpr qint64 kMostUnlinkedBytes = 8388608;
constexpr qint64 kMostStandingBytes = 2097152;
constexpr qint64 kMostShareFrames = 200;
constexpr qint64 kMostShareBytes = 1125376;
constexpr std::size_t kMostInFlight = 64;
constexpr int kMostLinks = 4;

// Moves the entry to the newest place, creating it if absent, and then trims from the oldest end,
// so the maps keep the keys used most recently. Do not hold the reference across another call on
// the same map: that call may remove the entry.
template <typename V>
V &fetch(store::LinkedMap<V> &map, const QString &key, std::size_t most)
{
    std::optional<V> v = map.take(key);
    map.putNewest(key, v ? std::move(*v) : V{});
    while (map.size() > most)
        map.remove(map.oldest().first);
    return *map.find(key);
}

} // namespace

Meter &Federation::_meter(const QString &key)
{
    return fetch(_meters, key, 1024);
}

Sender &Federation::_sender(const QString &account)
{
    return fetch(_senders, account, 50000);
}

Sender *Federation::_origin(const QString &place)
{
    if (place.isEmpty())
        return nullptr;
    return &fetch(_origins, place, 50000);
}

// Tests all limits before changing anything, so a refused frame leaves the counts untouched. The
// result is empty on success, "busy" when the sender's own share is used up, and "full" for the
// other limits. What is added here must be taken off again by _dequeue, which relies on cost()
// giving the same number then.
QString Federation::_enqueue(const PeerPtr &peer, const OutPtr &out)
{
    const qint64 cost = out->cost();
    if (qsizetype(peer->queue.size()) >= kMostFramesPerPeer)
        return QStringLiteral("full");
    if (peer->queuedBytes + cost > kMostBytesPerPeer || _queuedBytes + cost > kMostBytes)
        return QStringLiteral("full");
    if (out->forStanding && _standingBytes + cost > kMostStandingBytes)
        return QStringLiteral("full");
    // Peers without a link may fill just the first 8 MiB of the 16 MiB total. With 8 MiB queued, a
    // frame for an unlinked peer is refused while one for a linked peer can still enter.
    if (!_linkFor(*peer) && _queuedBytes + cost > kMostUnlinkedBytes)
        return QStringLiteral("full");
    auto rs = peer->shares.find(out->to);
    if (rs != peer->shares.end() && (rs->second.frames >= kMostShareFrames || rs->second.bytes + cost > kMostShareBytes))
        return QStringLiteral("full");
    auto ss = _senderShares.find(out->from);
    if (ss != _senderShares.end() && (ss->second.frames > kMostShareFrames - 1 || ss->second.bytes + cost > kMostShareBytes))
        return QStringLiteral("busy");
    peer->queue.push_back(out);
    peer->queuedBytes += cost;
    Share &r = peer->shares[out->to];
    r.frames += 1;
    r.bytes += cost;
    Share &s = _senderShares[out->from];
    s.frames += 1;
    s.bytes += cost;
    _queuedBytes += cost;
    if (out->forStanding)
        _standingBytes += cost;
    out->peer = peer;
    out->queued = true;
    peer->lastUsed = nowMs();
    return {};
}

// Undoes _enqueue and also takes the frame out of the in-flight list. The counts drop just when
// the frame is found in the peer's queue, so a second call does not subtract twice.
void Federation::_dequeue(const OutPtr &given)
{
    // The caller's pointer may be the queue's own entry, which goes below.
    const OutPtr out = given;
    PeerPtr peer = out->peer.lock();
    if (out->queued && peer) {
        auto it = std::find(peer->queue.begin(), peer->queue.end(), out);
        if (it != peer->queue.end()) {
            peer->queue.erase(it);
            const qint64 cost = out->cost();
            peer->queuedBytes -= cost;
            auto take = [cost](std::unordered_map<QString, Share> &map, const QString &key) {
                auto s = map.find(key);
                if (s == map.end())
                    return;
                s->second.frames -= 1;
                s->second.bytes -= cost;
                // Empty shares are erased so the maps do not keep a key for each account that once
                // sent or received.
                if (s->second.frames <= 0)
                    map.erase(s);
            };
            take(peer->shares, out->to);
            take(_senderShares, out->from);
            _queuedBytes -= cost;
            if (out->forStanding)
                _standingBytes -= cost;
        }
    }
    // Cleared even if the peer is gone; _pump checks it to pass over frames that left the queue
    // after its copy was made.
    out->queued = false;
    if (LinkPtr link = out->link.lock()) {
        for (auto it = link->inFlight.begin(); it != link->inFlight.end(); ++it)
            if (it->second == out) {
                link->inFlight.erase(it);
                break;
            }
    }
    out->link.reset();
}

// Each question gets a number on this link and is noted in link->asked, so a reply can be matched
// to it. The sent mark keeps the next _pump from asking twice.
void Federation::_sendAsks(const PeerPtr &peer, const LinkPtr &link)
{
    for (const AskPtr &a : peer->asks) {
        if (a->sent || a->answered)
            continue;
        const quint32 q = link->nextId();
        link->asked[q] = a;
        if (a->said)
            _tell(*link, Json{{"fed", "dir"}, {"q", q}, {"said", *a->said}});
        else
            _tell(*link, Json{{"fed", "whois"}, {"q", q}, {"name", stelvane::toStd(a->name)}});
        a->sent = true;
        link->lastUsed = nowMs();
    }
}

// Sends what waits for a peer, or asks for a link if there is none. Calling it repeatedly does no
// harm to frames already under way, as those hold a link and are passed over.
void Federation::_pump(const PeerPtr &peer)
{
    LinkPtr link = _linkFor(*peer);
    if (!link) {
        _wantLink(peer);
        // When no dial can help, or a known peer has failed and is not being dialled, the senders
        // are told now; the frames stay queued for a later link.
        if (!peer->url || (peer->known && peer->fails > 0 && !peer->busy)) {
            const auto queue = peer->queue;
            for (const OutPtr &o : queue)
                o->tell(std::nullopt, {});
        }
        return;
    }
    _sendAsks(peer, link);
    link->lastUsed = nowMs();
    // Comes after _sendAsks, so a pause holds back frames but not questions.
    if (peer->pausedUntil && nowMs() < *peer->pausedUntil)
        return;
    const auto queue = peer->queue;
    for (const OutPtr &o : queue) {
        // At most 64 frames are in flight on a link. A paused peer gets one at a time, and the
        // next must wait until that one has left the in-flight list.
        if (link->inFlight.size() >= kMostInFlight || (peer->paused && !link->inFlight.empty()))
            break;
        if (o->link.lock())
            continue;
        if (!o->queued)
            continue;
        _fly(link, o);
        if (peer->paused)
            break;
    }
}

// Builds the frame and hands it to the link. The frame stays in the peer's queue and keeps
// counting against the limits until _dequeue removes it.
void Federation::_fly(const LinkPtr &link, const OutPtr &out)
{
    _give(link, out->from);
    if (out->kind == 6 || link->isVia)
        _give(link, out->to);
    const quint32 id = link->nextId();
    QByteArray frame;
    frame.reserve(53 + out->bytes.size());
    frame.append(char(out->kind));
    // The number goes out as four bytes, highest first: 258 becomes 0, 0, 1, 2. It is the key in
    // inFlight below.
    for (int i = 3; i >= 0; --i)
        frame.append(char((id >> (8 * i)) & 0xff));
    frame.append(_unhex(out->to));
    frame.append(_unhex(out->from));
    if (out->kind == 6)
        frame.append(_unhex(out->relay));
    frame.append(out->bytes);
    // A frame sent again must leave its old link's list first, or it would sit there under a stale
    // number and take up one of the 64 places.
    if (LinkPtr old = out->link.lock())
        for (auto it = old->inFlight.begin(); it != old->inFlight.end(); ++it)
            if (it->second == out) {
                old->inFlight.erase(it);
                break;
            }
    link->inFlight[id] = out;
    out->link = link;
    out->sentAt = nowMs();
    link->lastUsed = out->sentAt;
    link->add(frame);
}

// Makes room by dropping the longest unused link, if one may go. Links with frames or questions
// under way, the via link, standing links and kept addresses are passed over; if that leaves none,
// the answer is no and the new link has to wait.
bool Federation::_room()
{
    if (int(_links.size()) < kMostLinks)
        return true;
    LinkPtr pick;
    for (const LinkPtr &l : _links) {
        if (!l->inFlight.empty() || !l->asked.empty() || l->isVia || l->standing || (l->url && _isKeptUrl(*l->url)))
            continue;
        if (!pick || l->lastUsed < pick->lastUsed)
            pick = l;
    }
    if (!pick)
        return false;
    if (pick->isOpen())
        pick->socket->close(1000, QStringLiteral("room"));
    _lost(pick);
    return int(_links.size()) < kMostLinks;
}

} // namespace quorvel::relay::fed
