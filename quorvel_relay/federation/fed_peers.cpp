// Peers: other relays by address or id, whether this relay may link with
// them, when they are dialled, and how failures are counted and paced.

#include "quorvel_relay/federation/federation.h"

#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/store/home_book.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/clock.h"

#include <QUrl>

namespace quorvel::relay::fed {

using stelvane::Json;
using stelvane::nowMs;

// Finds or creates the peer under its key. With 16 peers held, the longest unused one makes way,
// but not one that is busy with something, has an open link or is the via relay. If none can go
// the result is null, which callers must expect.
PeerPtr Federation::_peer(const QString &key, const std::optional<QString> &relay, const std::optional<QString> &url)
{
    if (PeerPtr p = _peers.value(key))
        return p;
    if (_peers.size() >= 16) {
        PeerPtr oldest;
        const QString viaKey = QStringLiteral("u:") + _config.via;
        for (const PeerPtr &p : std::as_const(_peers))
            if (p->idle() && !_linkFor(*p) && p->key != viaKey && (!oldest || p->lastUsed < oldest->lastUsed))
                oldest = p;
        if (!oldest)
            return nullptr;
        _peers.remove(oldest->key);
    }
    auto p = std::make_shared<Peer>();
    p->key = key;
    p->relay = relay;
    p->url = url;
    p->lastUsed = p->addedAt = nowMs();
    // The via relay is this relay's way out: it is dialled again and again,
    // paced by the back-off, and never given up like a stranger.
    p->known = !url || _linkedUrls.contains(*url) || (!_config.via.isEmpty() && *url == _config.via);
    _peers.insert(key, p);
    return p;
}

PeerPtr Federation::_peerAt(const QString &url)
{
    return _peer(QStringLiteral("u:") + url, std::nullopt, url);
}

PeerPtr Federation::_peerNamed(const QString &relay)
{
    return _peer(QStringLiteral("r:") + relay, relay, std::nullopt);
}

// A peer with an address matches just an open link that was dialled to that same address; a peer
// known by id matches an open standing link with that id. The search runs from the back of the
// list, so the link placed last wins.
LinkPtr Federation::_linkFor(const Peer &peer) const
{
    for (auto it = _links.rbegin(); it != _links.rend(); ++it) {
        const LinkPtr &l = *it;
        if (!l->isOpen())
            continue;
        if (peer.url) {
            if (l->dialled && l->url == peer.url)
                return l;
        } else if (l->standing && peer.relay && l->id == *peer.relay) {
            return l;
        }
    }
    return nullptr;
}

// An entry can match as a relay id, a host, or a host with port. A wss address without a port is
// tried as the bare host and as the host with ":443". The host is lowered first, so entries in the
// set must be in lower case to match.
bool Federation::_listed(const QSet<QString> &set, const std::optional<QString> &relay,
                         const std::optional<QString> &url) const
{
    if (relay && set.contains(*relay))
        return true;
    if (!url)
        return false;
    const QUrl u(*url);
    const QString host = u.host().toLower();
    const int port = u.port(u.scheme() == QLatin1String("wss") ? 443 : 80);
    if (set.contains(host) || set.contains(host + QLatin1Char(':') + QString::number(port)))
        return true;
    // An address can also match through the key last believed to be behind it, as long as that
    // belief is less than an hour old and decodes to 33 bytes.
    const auto *belief = _believedKeys.find(*url);
    if (!belief || nowMs() - belief->first >= 3600000)
        return false;
    const auto key = stelvane::base64Strict(belief->second.toStdString());
    return key && key->size() == 33 && set.contains(Hub::nameOf(*key));
}

// The order decides: a refused entry beats even the via relay, and the via relay passes whatever
// the mode or the list says.
bool Federation::_mayLink(const std::optional<QString> &relay, const std::optional<QString> &url, bool toLearn) const
{
    if (isOff())
        return false;
    if (_listed(_config.refused, relay, url))
        return false;
    if (url && !_config.via.isEmpty() && *url == _config.via)
        return true;
    if (_config.mode == FedMode::open)
        return true;
    if (_listed(_config.listed, relay, url))
        return true;
    if (!toLearn)
        return false;
    // The id behind an address may be unknown before a link exists. If the list holds at least one
    // relay name, the dial is allowed in order to learn whether this is that relay.
    for (const QString &entry : _config.listed)
        if (FedConfig::isRelayName(entry))
            return true;
    return false;
}

bool Federation::_refusedNow(const Peer &peer) const
{
    return peer.refusedUntil && nowMs() < *peer.refusedUntil;
}

bool Federation::_deadNow(const QString &url) const
{
    const qint64 *until = _givenUpUrls.find(url);
    return until && nowMs() < *until;
}

// Starts a dial unless one is running or the back-off has not passed. A forbidden address and a
// lack of room both count as failures through _failed.
void Federation::_wantLink(const PeerPtr &peer)
{
    const qint64 now = nowMs();
    if (!peer->url || peer->busy || _stopped || (peer->nextTry && *peer->nextTry > now))
        return;
    if (!_mayLink(std::nullopt, peer->url, true) || _dialGuard.shape(*peer->url)) {
        _failed(peer, QStringLiteral("off"), true);
        return;
    }
    if (!_room()) {
        _failed(peer, QStringLiteral("busy"));
        return;
    }
    if (_dialGuard.take(peer->fails > 0 ? DialGuard::Kind::retry : DialGuard::Kind::own, now)) {
        peer->busy = true;
        _open(peer, *peer->url);
        return;
    }
    // The dial guard saying no is not the peer's fault, so fails stays as it is and the next try
    // comes in five seconds. Waiting questions are answered "busy", while queued frames stay for
    // that try.
    peer->nextTry = now + 5000;
    // The loop runs over a copy, so an answer that leads to changes in peer->asks cannot upset it.
    const auto asks = peer->asks;
    for (const AskPtr &a : asks)
        a->answer(Json{{"none", true}, {"why", "busy"}});
    peer->asks.clear();
}

// Ends a dial attempt and settles what waited on it. Questions are answered at once in each case.
// Frames are dropped as "far" on a refusal, kept but reported to their senders for a known peer,
// and kept without a word for a stranger that still has tries left.
void Federation::_failed(const PeerPtr &peer, const QString &why, bool refused)
{
    const qint64 now = nowMs();
    peer->busy = false;
    peer->problem = why;
    peer->fails += 1;
    peer->nextTry = now + backoff(peer->fails);
    if (refused)
        peer->refusedUntil = now + 600000;
    const QString w = !refused ? why : why == QLatin1String("off") ? QStringLiteral("off") : QStringLiteral("refused");
    const auto asks = peer->asks;
    for (const AskPtr &a : asks)
        a->answer(Json{{"none", true}, {"why", stelvane::toStd(w)}});
    peer->asks.clear();
    // A stranger is given up at its fourth failure or once two minutes have passed since it was
    // added, whichever comes first.
    if (!refused && !peer->known && peer->url && (peer->fails >= 4 || now - peer->addedAt >= 120000)) {
        _giveUp(peer);
        return;
    }
    const auto queue = peer->queue;
    if (refused) {
        for (const OutPtr &o : queue) {
            _dequeue(o);
            o->tell(std::nullopt, QStringLiteral("far"));
        }
    } else if (peer->known) {
        for (const OutPtr &o : queue)
            o->tell(std::nullopt, {});
    }
}

// Drops the peer with its frames and questions, then remembers the address for ten minutes, which
// _deadNow reads. At most 1024 addresses are remembered, the oldest going first.
void Federation::_giveUp(const PeerPtr &peer)
{
    const auto queue = peer->queue;
    for (const OutPtr &o : queue) {
        _dequeue(o);
        o->tell(std::nullopt, QStringLiteral("far"));
    }
    const auto asks = peer->asks;
    for (const AskPtr &a : asks)
        a->answer(Json{{"none", true}, {"why", "down"}});
    peer->asks.clear();
    _peers.remove(peer->key);
    if (peer->url) {
        _givenUpUrls.putNewest(*peer->url, nowMs() + 600000);
        while (_givenUpUrls.size() > 1024)
            _givenUpUrls.remove(_givenUpUrls.oldest().first);
    }
}

// An account counts as established 48 hours after the home book's own date for it; without a date
// it does not.
bool Federation::established(const QString &account) const
{
    const auto since = _book->ownSince(account);
    return since && nowMs() - *since >= 172800000;
}

// Each account may add 8 relays an hour and each place 16; an empty place has no count of its own.
// Established accounts pay these too but skip the shared 15 a minute, so a rush of new accounts
// cannot use up their turn. A refusal gives back the counts already taken.
bool Federation::_mayAddRelay(const QString &account, const QString &place)
{
    const qint64 now = nowMs();
    Sender &s = _sender(account);
    if (!s.newRelays.take(now, 3600000, 8))
        return false;
    Sender *o = _origin(place);
    if (o && !o->newRelays.take(now, 3600000, 16)) {
        _sender(account).newRelays.back();
        return false;
    }
    if (established(account))
        return true;
    if (!_newRelays.take(now, 60000, 15)) {
        _sender(account).newRelays.back();
        if (Sender *o2 = _origin(place))
            o2->newRelays.back();
        return false;
    }
    return true;
}

} // namespace quorvel::relay::fed
