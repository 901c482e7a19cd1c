/*
 * Moves envelopes between this account and its peers over whichever carriers are registered and
 * up. Outgoing, send() seals an envelope and tries the fitting carriers in order until one settles
 * it. Incoming, carrier signals fill a queue that drain() empties one arrival at a time through
 * arrivedOne(). The two directions meet in _unacked and _waiters: an acknowledgement that arrives
 * forgets the remembered envelope and opens the gate a send is waiting on. The object can be
 * deleted while a coroutine is suspended, so members are used after a wait only once a QPointer to
 * it has been checked.
 */
#include "quorvel_messaging/net/switchboard.h"
#include "stelvane_base/bytes.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/quietly.h"
#include "stelvane_crypto/net_crypto.h"

#include <QRegularExpression>
#include "stelvane_base/signal_wait.h"
#include <algorithm>

namespace quorvel {

QString Delivery::toString() const
{
    // Without a carrier the notes are the only account of what went wrong. With one, an
    // acknowledgement outranks "held" in the text.
    if (!via)
        return QStringLiteral("Delivery(%1 not sent: %2)").arg(id, notes.join(QStringLiteral("; ")));
    const QString suffix = acked                    ? QStringLiteral(", acked")
                           : handed == Handed::held ? QStringLiteral(", held")
                                                    : QString();
    return QStringLiteral("Delivery(%1 via %2%3)").arg(id, *via, suffix);
}

using stelvane::errorText;
using stelvane::Json;
using stelvane::crypto::ForwardSecrecy;
using stelvane::crypto::FsResult;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::Packet;

namespace {

using stelvane::nowMs;

bool isHex32(const QString &text)
{
    return stelvane::isLowerHex(text, 32);
}

// Acknowledgements go by the peer an envelope went to and its id: only that
// peer's acknowledgement settles it.
QString ackKey(const QString &peerId, const QString &envelopeId)
{
    // The envelope id comes last, which lets outToSomeone() look for it under any peer by the end
    // of the key.
    return peerId + QLatin1Char(':') + envelopeId;
}

// Resolves once, when the acknowledgement or the time-out comes first.
class Race : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void finish(bool acked)
    {
        // The timer and the acknowledgement can both fire; only the first result is emitted.
        if (_done)
            return;
        _done = true;
        Q_EMIT done(acked);
    }
Q_SIGNALS:
    void done(bool acked);

private:
    bool _done = false;
};

// Hands every part to a carrier, in the background; a failure is logged.
QCoro::Task<void> sendPartsLinked(QPointer<Carrier> carrier, Peer peer, QList<QByteArray> parts)
{
    // Read up front, since the carrier may be gone by the time a failure is logged.
    const QString id = carrier ? carrier->id() : QString();
    try {
        for (const QByteArray &part : parts) {
            if (!carrier)
                co_return;
            auto t = carrier->sendLinked(peer, part);
            co_await std::move(t);
        }
    } catch (...) {
        stelvane::logCaught(u"net", QStringLiteral("an envelope was not handed to %1 on its link").arg(id));
    }
}

// Lets a caller start a send without waiting for it or looking at its result.
QCoro::Task<void> dropDelivery(QCoro::Task<Delivery> task)
{
    auto d = co_await std::move(task);
    Q_UNUSED(d);
}

} // namespace

// The one-shot signal of an envelope's acknowledgement, shared by every
// send that waits on it.
class Switchboard::AckGate : public QObject {
    Q_OBJECT
public:
    // Kept as a state besides the signal, because the acknowledgement can come before anyone is
    // connected to opened().
    bool isOpen = false;
    void open()
    {
        if (isOpen)
            return;
        isOpen = true;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

Switchboard::Switchboard(std::vector<Carrier *> carriers, ForwardSecrecy *fs, QString me, PeerBook *net,
                         SeenEnvelopes *seen, QObject *parent)
    : QObject(parent), _me(std::move(me)), _net(net), _fs(fs), _seen(seen)
{
    // Going through add() means that of two carriers with the same id the later one stays.
    for (Carrier *c : carriers)
        add(c);
}

Switchboard::~Switchboard()
{
    // The carriers are only unhooked here, not stopped.
    for (auto &[id, reg] : _carriers) {
        QObject::disconnect(reg.arrivals);
        QObject::disconnect(reg.states);
    }
}

// ---- registry ----

void Switchboard::add(Carrier *c)
{
    if (!c)
        return;
    const QString id = c->id();
    // An earlier carrier under this id is unhooked first; otherwise its arrivals would still come
    // in beside the new one's.
    remove(id);
    Registered reg;
    reg.carrier = c;
    // Asked once at registration and captured, so enqueue() knows which arrivals count towards the
    // waiting limit without going back to the carrier.
    const bool link = c->isLinkCarrier();
    reg.arrivals = connect(c, &Carrier::arrived, this, [this, link](const Arrived &a) { enqueue(a, link); });
    reg.states = connect(c, &Carrier::stateChanged, this, [this] { bump(); });
    _carriers.set(id, std::move(reg));
    bump();
}

void Switchboard::remove(const QString &id)
{
    // An unknown id changes nothing and so emits nothing. The connections are cut while the entry
    // still exists, since reg points into the map.
    Registered *reg = _carriers.find(id);
    if (!reg)
        return;
    QObject::disconnect(reg->arrivals);
    QObject::disconnect(reg->states);
    _carriers.remove(id);
    bump();
}

Carrier *Switchboard::carrier(const QString &id) const
{
    const Registered *reg = _carriers.find(id);
    // Null both for an id that was not registered and for a carrier deleted while still listed.
    return reg ? reg->carrier.data() : nullptr;
}

bool Switchboard::onlyNamed(const QString &id) const
{
    Carrier *c = carrier(id);
    // False for an unknown or vanished carrier, so arrivals on one are treated as ordinary ones.
    return c && c->traits().onlyNamed;
}

std::vector<Carrier *> Switchboard::inOrder() const
{
    std::vector<Carrier *> all;
    for (const auto &[id, reg] : _carriers) {
        if (reg.carrier)
            all.push_back(reg.carrier.data());
    }
    // Carriers missing from _order all get the rank just past its end, and the stable sort leaves
    // them as registered. With _order holding only b, the carriers a, b, c come out as b, a, c.
    auto rank = [this](Carrier *c) {
        const qsizetype at = _order.indexOf(c->id());
        return at < 0 ? _order.size() : at;
    };
    std::stable_sort(all.begin(), all.end(), [&](Carrier *a, Carrier *b) { return rank(a) < rank(b); });
    return all;
}

std::vector<Carrier *> Switchboard::carriers() const
{
    std::vector<Carrier *> listed;
    // Carriers marked onlyNamed are left out, so start(), which walks this list, doesn't start
    // them either.
    for (Carrier *c : inOrder()) {
        if (!c->traits().onlyNamed)
            listed.push_back(c);
    }
    return listed;
}

void Switchboard::start()
{
    for (Carrier *c : carriers()) {
        if (_off.contains(c->id()))
            continue;
        // Not awaited: the loop goes on to the next carrier while this one is still starting.
        auto t = stelvane::quietly(QStringLiteral("net"), c->id() + QStringLiteral(" did not start"), c->start());
        Q_UNUSED(t);
    }
}

QCoro::Task<void> Switchboard::stop()
{
    // A copy, because carriers may be added, removed or deleted during the waits below. It takes
    // in the switched-off and onlyNamed ones too.
    std::vector<QPointer<Carrier>> all;
    for (const auto &[id, reg] : _carriers)
        all.push_back(reg.carrier);
    for (const auto &c : all) {
        if (!c)
            continue;
        auto t = stelvane::quietly(QStringLiteral("net"), c->id() + QStringLiteral(" did not stop"), c->stop());
        co_await std::move(t);
    }
}

QCoro::Task<void> Switchboard::dispose()
{
    for (auto &[id, reg] : _carriers) {
        QObject::disconnect(reg.arrivals);
        QObject::disconnect(reg.states);
    }
    // From here refusal() turns sends away and enqueue() ignores arrivals. A drain() already
    // running finishes its current arrival and then finds the queue empty.
    _disposed = true;
    _queue.clear();
    co_return;
}

void Switchboard::switchOff(const QString &id)
{
    // Marked before the stop begins, so routes() passes it over at once. The mark also holds for
    // an id that has no carrier yet.
    _off.insert(id);
    if (Carrier *c = carrier(id)) {
        auto t = stelvane::quietly(QStringLiteral("net"), c->id() + QStringLiteral(" did not stop"), c->stop());
        Q_UNUSED(t);
    }
    bump();
}

void Switchboard::switchOn(const QString &id)
{
    // Only lifts the mark; no start is issued here. An id that wasn't off emits no change.
    if (_off.remove(id))
        bump();
}

void Switchboard::bump()
{
    ++_changes;
    Q_EMIT changed();
}

int Switchboard::bigRoom() const
{
    // The largest packet a registered large carrier takes, whether or not it is up now. Zero when
    // there is none, which keeps seal() from choosing the post-quantum form.
    int most = 0;
    for (const auto &[id, reg] : _carriers) {
        if (reg.carrier && reg.carrier->traits().large())
            most = std::max(most, reg.carrier->traits().maxBytes);
    }
    return most;
}

// ---- route use ----

void Switchboard::use(const QString &peerId, const std::optional<QString> &cameBy, const std::optional<QString> &sentBy)
{
    // Copied before the entry is removed, since the pointer would not survive that. Removing and
    // setting again moves the peer to the new end of the map, so the trimming below drops whoever
    // was used longest ago. A direction that isn't given keeps its earlier carrier and time.
    RouteUse next;
    if (const RouteUse *was = _used.find(peerId))
        next = *was;
    _used.remove(peerId);
    const qint64 now = nowMs();
    if (sentBy) {
        next.sentBy = sentBy;
        next.sentAt = now;
    }
    if (cameBy) {
        next.cameBy = cameBy;
        next.cameAt = now;
    }
    _used.set(peerId, next);
    while (_used.size() > size_t(kMostUsed))
        _used.removeOldest();
    ++_usedChanges;
    Q_EMIT usedChanged();
}

void Switchboard::clearUsed()
{
    // Nothing to clear means no signal, so listeners aren't woken for no change.
    if (_used.empty())
        return;
    _used.clear();
    ++_usedChanges;
    Q_EMIT usedChanged();
}

void Switchboard::seedUsed(const InsertionMap<RouteUse> &kept)
{
    if (kept.empty())
        return;
    // Merges saved entries into those made since. The saved peers go in first and the live ones
    // after them, so that when the map is over its limit the saved ones are dropped first.
    InsertionMap<RouteUse> live = _used;
    _used.clear();
    for (const auto &[peer, use] : kept) {
        if (!live.contains(peer))
            _used.set(peer, use);
    }
    for (const auto &[peer, use] : live) {
        const RouteUse *was = kept.find(peer);
        if (!was) {
            _used.set(peer, use);
            continue;
        }
        RouteUse merged;
        // Each direction is taken whole, carrier and time together, and live wins over saved. If
        // live knows only sentBy and the saved entry has both, the result has the live sentBy and
        // the saved cameBy.
        merged.sentBy = use.sentBy ? use.sentBy : was->sentBy;
        merged.sentAt = use.sentBy ? use.sentAt : was->sentAt;
        merged.cameBy = use.cameBy ? use.cameBy : was->cameBy;
        merged.cameAt = use.cameBy ? use.cameAt : was->cameAt;
        _used.set(peer, merged);
    }
    while (_used.size() > size_t(kMostUsed))
        _used.removeOldest();
    ++_usedChanges;
    Q_EMIT usedChanged();
}

// ---- sending ----

std::vector<Carrier *> Switchboard::routes(const Peer &peer, bool metered, const std::optional<QSet<QString>> &only) const
{
    // Keeps the preferred order and drops what can't be used now.
    std::vector<Carrier *> out;
    for (Carrier *c : inOrder()) {
        const CarrierTraits t = c->traits();
        if (_off.contains(c->id()))
            continue;
        // A given set decides alone and is the one way to reach an onlyNamed carrier; an empty set
        // allows none. Without a set, onlyNamed carriers are skipped.
        if (only ? !only->contains(c->id()) : t.onlyNamed)
            continue;
        if (c->state() != CarrierState::up)
            continue;
        if (t.metered && !metered)
            continue;
        if (!c->reaches(peer))
            continue;
        out.push_back(c);
    }
    return out;
}

QByteArray Switchboard::oldSealed(const QByteArray &key, const QByteArray &body, const QString &peerId,
                                  bool directed) const
{
    // The directed form passes both account ids to the seal and marks the packet, and that mark is
    // how the receiving side knows to open it with openFrom().
    if (directed)
        return Packet::wrap(_me, NetCrypto::sealFrom(key, body, _me, peerId), true, true);
    return Packet::wrap(_me, NetCrypto::seal(key, body), true);
}

void Switchboard::remember(const Peer &peer, const Envelope &envelope, bool metered,
                           const std::optional<QSet<QString>> &only)
{
    // Expired entries are cleared on each call, so the map needs no timer of its own.
    const qint64 now = nowMs();
    _unacked.removeIf([now](const QString &, const Unacked &u) { return now - u.at > kRememberMs; });
    const QString key = ackKey(peer.id, envelope.id());
    const Unacked *was = _unacked.find(key);
    // The time of the first send is kept, so sending again doesn't prolong how long the envelope
    // is remembered. wide stands for a repeat with the send's own options, named for single
    // carriers to be repeated one by one.
    Unacked next{peer, envelope, was ? was->at : now, metered, only, true, was ? was->named : QSet<QString>()};
    bool allNamed = only && !only->isEmpty();
    if (allNamed) {
        for (const QString &id : *only) {
            if (!onlyNamed(id)) {
                allNamed = false;
                break;
            }
        }
    }
    // A send to onlyNamed carriers alone is an addition and must not narrow an earlier general
    // one. After a general send and then one naming x, the entry keeps its general options and has
    // x in named, so sendAgain() repeats both.
    if (allNamed) {
        next.metered = was ? was->metered : metered;
        next.only = was ? was->only : std::nullopt;
        next.wide = was ? was->wide : false;
        next.named.unite(*only);
    }
    _unacked.set(key, std::move(next));
    while (_unacked.size() > size_t(kMostUnacked))
        _unacked.removeOldest();
}

void Switchboard::sendAgain(const Peer &peer)
{
    const qint64 now = nowMs();
    // Collected first: send() calls remember(), which changes _unacked and would upset a loop
    // running over it.
    std::vector<Unacked> taken;
    QSet<QString> cancelled;
    for (const auto &[id, u] : _unacked) {
        if (u.peer.id != peer.id || now - u.at > kRememberMs)
            continue;
        taken.push_back(u);
        // Cancels are gathered before anything is sent, because a call's cancel may stand after
        // the call in the map.
        if (u.envelope.kind() == QLatin1String("voice") && u.envelope.bodyText("t") == QLatin1String("cancel"))
            cancelled.insert(u.envelope.bodyText("i"));
    }
    for (const Unacked &u : taken) {
        const Envelope &e = u.envelope;
        // A call is not repeated once it is too old to ring or its cancel is also waiting; it is
        // forgotten instead. The cancel itself still goes out.
        if (e.kind() == QLatin1String("voice") && e.bodyText("t") == QLatin1String("call") &&
            (now - u.at > kRingResendMs || cancelled.contains(e.bodyText("i")))) {
            _unacked.remove(ackKey(peer.id, e.id()));
            continue;
        }
        // Repeats the general send with the options it was first given.
        if (u.wide) {
            SendOptions o;
            o.metered = u.metered;
            o.only = u.only;
            auto t = dropDelivery(send(peer, e, o));
            Q_UNUSED(t);
        }
        // One send for each named carrier: in a single send the first to take it would end the
        // attempt and leave the others out.
        for (const QString &id : u.named) {
            SendOptions o;
            o.only = QSet<QString>{id};
            auto t = dropDelivery(send(peer, e, o));
            Q_UNUSED(t);
        }
    }
}

std::optional<QString> Switchboard::byOpenLink(const Peer &peer, const std::vector<Carrier *> &later,
                                               const std::function<QByteArray(Carrier *)> &packetFor)
{
    // Starts on the first later carrier with an open link and returns its id straight away. The id
    // says the sending began, not that it worked, since a failure there is only logged.
    for (Carrier *c : later) {
        if (!c->isLinkCarrier() || !c->linked(peer))
            continue;
        auto parts = Packet::split(packetFor(c), c->traits().maxBytes, c->traits().maxParts);
        if (!parts || parts->isEmpty())
            continue;
        auto t = sendPartsLinked(c, peer, *parts);
        Q_UNUSED(t);
        return c->id();
    }
    return std::nullopt;
}

// ---- sending ----
//
// send() reads top to bottom: refuse what cannot go, seal, pick the carriers
// the packet fits, hand the older-seal copy over, then try each carrier in
// turn: hand the parts over and, where the carrier awaits it, wait for the
// acknowledgement before trying the next.

// What one envelope becomes on the wire.
struct Switchboard::Wire {
    std::optional<QByteArray> large;     // forward-secret packet for large carriers
    std::optional<QByteArray> olderCopy; // for devices that read only the older seal
    std::optional<QByteArray> small;     // made when a small carrier first asks
    // Chosen in seal() and used again when packetFor() makes the small packet, so both forms
    // address the peer alike.
    bool directed = false;
};

std::optional<QString> Switchboard::refusal(const Peer &peer, const SendOptions &o) const
{
    // The first reason found is the one reported. retired is an optional callback; while it is
    // unset, nobody counts as having started over.
    if (_disposed)
        return QStringLiteral("the routes are not set up");
    if (retired && retired(peer.id))
        return QStringLiteral("they started over with new keys");
    if (retired && retired(_me))
        return QStringLiteral("this account started over with new keys on another device");
    if (o.sealed && !peer.hasKey())
        return QStringLiteral("no key is held for them, and it was to be sealed");
    return std::nullopt;
}

QCoro::Task<std::optional<Switchboard::Wire>> Switchboard::seal(Peer peer, Envelope envelope, bool sealed)
{
    QPointer<Switchboard> self(this);
    // An empty Wire is a valid result: packetFor() then builds the packet itself. Only nullopt
    // means that the switchboard or the key store went away during a wait.
    Wire w;
    if (!sealed || !fsLoaded())
        co_return w;
    QPointer<ForwardSecrecy> fs = _fs;
    if (fs->due()) {
        try {
            auto t = fs->refresh();
            co_await std::move(t);
        } catch (const std::exception &e) {
            // Not a reason to hold the envelope back: it is sealed with the keys there are.
            stelvane::devLog(u"net", QStringLiteral("new prekeys could not be made: %1").arg(errorText(e)));
        }
        if (!self || !fs)
            co_return std::nullopt;
    }
    const QByteArray key = peer.key.value_or(QByteArray());
    // This device's key bundle rides along inside the envelope, where the other side's
    // arrivedOne() picks it up through heard().
    auto bundle = fs->bundleFor(peer.id, _me);
    const QByteArray body = bundle ? envelope.withFs(bundle->toJson()).encode() : envelope.encode();
    auto targets = fs->targets(peer.id);
    // Acknowledgements and key notes stay with the older seal, which opens with the peer key
    // alone, so they get through to a device that has no matching prekeys. The same goes for a
    // peer with no known devices to seal for.
    const bool old =
        envelope.kind() == QLatin1String("ack") || envelope.kind() == QLatin1String("fsk") || targets.empty();
    // Used only towards others, and only once the peer is known to read it.
    w.directed = peer.id != _me && fs->readsNew(peer.id);
    if (old) {
        w.large = oldSealed(key, body, peer.id, w.directed);
        co_return w;
    }
    // The post-quantum form is larger, so it is taken only if the finished packet would fit the
    // roomiest large carrier.
    const bool pq = fs->pqReady(peer.id, targets, _me) &&
                    ForwardSecrecy::pqSize(qsizetype(targets.size()), body.size()) + 17 <= bigRoom();
    auto t = ForwardSecrecy::sealAway(pq && w.directed, body, _me, key, pq, targets, peer.id);
    QByteArray sealedBytes = co_await std::move(t);
    if (!self || !fs)
        co_return std::nullopt;
    w.large = Packet::wrap(_me, sealedBytes, true, false, true);
    // Some of the peer's devices may read only the older seal; the copy for them is undirected and
    // separate from the main packet.
    if (fs->needsOld(peer.id))
        w.olderCopy = Packet::wrap(_me, NetCrypto::seal(key, body), true);
    co_return w;
}

QByteArray Switchboard::packetFor(Wire &w, Carrier *c, const Peer &peer, const Envelope &envelope,
                                  bool sealed) const
{
    // Large carriers share one packet. The others get the older seal without the key bundle, which
    // is shorter, built on first use and kept in w for the next carrier. When seal() made no large
    // packet, large carriers take this one as well.
    if (c->traits().large() && w.large)
        return *w.large;
    if (!w.small) {
        const QByteArray plain = envelope.encode();
        w.small = sealed ? oldSealed(peer.key.value_or(QByteArray()), plain, peer.id, w.directed)
                         : Packet::wrap(_me, plain, false);
    }
    return *w.small;
}

std::shared_ptr<Switchboard::AckGate> Switchboard::gateFor(const QString &peerId, const QString &envelopeId)
{
    const QString key = ackKey(peerId, envelopeId);
    // Two sends of the same envelope to the same peer get the same gate, so one acknowledgement
    // ends both waits.
    auto gate = _waiters.value(key);
    if (!gate) {
        gate = std::make_shared<AckGate>();
        _waiters.insert(key, gate);
    }
    return gate;
}

bool Switchboard::isUnacked(const QString &envelopeId) const
{
    for (const auto &[key, u] : _unacked)
        if (u.envelope.id() == envelopeId)
            return true;
    return false;
}

bool Switchboard::outToSomeone(const QString &envelopeId) const
{
    if (isUnacked(envelopeId))
        return true;
    // The colon is part of the match, so an id that merely ends in the same characters isn't taken
    // for this one.
    const QString tail = QLatin1Char(':') + envelopeId;
    for (auto it = _waiters.cbegin(); it != _waiters.cend(); ++it)
        if (it.key().endsWith(tail))
            return true;
    return false;
}

QCoro::Task<bool> Switchboard::ackOrTimeout(std::shared_ptr<AckGate> gate, qint64 timeoutMs)
{
    // The acknowledgement may have come while the parts were still being handed over; its signal
    // is past by now and waiting for it would run into the time-out.
    if (gate->isOpen)
        co_return true;
    auto *race = new Race();
    // The race is the timer's parent and the context of both connections, so deleting it undoes
    // all of them.
    stelvane::Timer *timer = stelvane::Clock::instance().createTimer(race);
    timer->setSingleShot(true);
    connect(timer, &stelvane::Timer::timeout, race, [race] { race->finish(false); });
    connect(gate.get(), &AckGate::opened, race, [race] { race->finish(true); });
    timer->start(timeoutMs);
    const auto ended = co_await stelvane::untilSignal(race, &Race::done);
    // No value from the wait counts as not acknowledged.
    const bool acked = ended.value_or(false);
    // Deleted later, since this coroutine may be resuming from inside the object's own signal.
    race->deleteLater();
    co_return acked;
}

namespace {

// How the parts go on one carrier.
enum class Way { plain, quiet, linked, answer };

struct HandOver {
    // Set when even one part was held, as the envelope isn't complete without it.
    bool held = false;
    // The error text of the part that failed; parts before it may already have gone out.
    std::optional<QString> failure;
};

QCoro::Task<HandOver> handOver(QPointer<Carrier> c, Peer peer, QList<QByteArray> parts, Way way,
                               std::shared_ptr<CarrierLink> link)
{
    HandOver out;
    try {
        for (const QByteArray &part : parts) {
            // Thrown to land in the handler below, so a vanished carrier looks to the caller like
            // any other failed one.
            if (!c)
                throw CarrierError(QStringLiteral("the route went away"));
            Handed h;
            if (way == Way::answer) {
                auto t = c->sendOn(peer, link, part);
                h = co_await std::move(t);
            } else if (way == Way::linked) {
                auto t = c->sendLinked(peer, part);
                h = co_await std::move(t);
            } else if (way == Way::quiet) {
                auto t = c->sendQuiet(peer, part);
                h = co_await std::move(t);
            } else {
                auto t = c->send(peer, part);
                h = co_await std::move(t);
            }
            if (h == Handed::held)
                out.held = true;
        }
    } catch (const std::exception &e) {
        // Returned rather than thrown, so that sendThrough() can note it and go on to the next
        // carrier.
        out.failure = errorText(e);
    }
    co_return out;
}

// The older-seal copy goes once, on the first large carrier.
QCoro::Task<void> handOverOlderCopy(std::vector<QPointer<Carrier>> candidates, Peer peer, QByteArray copy)
{
    for (const auto &c : candidates) {
        if (!c || !c->traits().large())
            continue;
        auto parts = Packet::split(copy, c->traits().maxBytes, c->traits().maxParts);
        try {
            // A copy that can't be split for this carrier gives no parts. The function still ends
            // here and doesn't look for another large carrier.
            for (const QByteArray &part : parts.value_or(QList<QByteArray>())) {
                if (!c)
                    break;
                auto t = c->send(peer, part);
                co_await std::move(t);
            }
        } catch (...) {
            // A failure is only logged: the main packet is sent whatever happens to this copy.
            stelvane::logCaught(u"net", QStringLiteral("the older-seal copy of an envelope was not handed over"));
        }
        co_return;
    }
}

// A link carrier sends on its open link when the send asks for links, when an
// urgent send was already held, when an earlier carrier took it without an
// acknowledgement, or when answering; an urgent send also keeps to links
// while a last-resort carrier is still to come.
bool onLink(const std::vector<QPointer<Carrier>> &candidates, size_t k, const SendOptions &o, bool heldEarlier,
            bool tookWithoutAck)
{
    Carrier *c = candidates[k];
    if (c->isLinkCarrier() && (o.linksOnly || (o.urgent && heldEarlier) || tookWithoutAck || o.answering))
        return true;
    if (!o.urgent)
        return false;
    // This applies to any carrier, link carrier or not; sendThrough() then skips it unless it has
    // a link to the peer. A last-resort carrier that is gone no longer holds the others back.
    for (size_t j = k + 1; j < candidates.size(); ++j) {
        if (candidates[j] && candidates[j]->traits().lastResort)
            return true;
    }
    return false;
}

// An answer goes back the way the arrival came, even by text: else nothing
// that came by SMS would ever be acknowledged.
void answerTheWayItCame(SendOptions &o)
{
    if (o.answering) {
        // Naming the carrier also gets an onlyNamed one through routes(). Whatever the caller had
        // set in these two options is replaced.
        o.only = QSet<QString>{o.answering->via};
        o.metered = true;
    }
}

// How a carrier hands the packet over: as the answer on the arrival's link,
// on its open link, quietly when nobody wrote, or plainly; `link` the answer's.
Way wayThrough(Carrier *c, bool linked, const SendOptions &o, const Envelope &envelope,
               std::shared_ptr<CarrierLink> &link)
{
    // Only this case fills in link; handOver() uses it for no other way.
    if (linked && o.answering) {
        link = o.answering->link;
        return Way::answer;
    }
    if (linked)
        return Way::linked;
    if (c->hasQuiet() && envelope.nobodyWrote())
        return Way::quiet;
    return Way::plain;
}

// The switchboard went while a step was awaited.
Delivery routesGone(Delivery &out)
{
    out.notes << QStringLiteral("the routes are not set up");
    return out;
}

// The candidates after the k-th that are still there.
std::vector<Carrier *> carriersAfter(const std::vector<QPointer<Carrier>> &candidates, size_t k)
{
    std::vector<Carrier *> later;
    for (size_t j = k + 1; j < candidates.size(); ++j) {
        if (candidates[j])
            later.push_back(candidates[j].data());
    }
    return later;
}

} // namespace

QCoro::Task<Delivery> Switchboard::send(Peer peer, Envelope envelope, SendOptions o)
{
    QPointer<Switchboard> self(this);
    Delivery out;
    out.id = envelope.id();
    // Done first, because the options it changes are read by remember() and routes() below.
    answerTheWayItCame(o);
    if (auto why = refusal(peer, o)) {
        out.notes << *why;
        co_return out;
    }
    // Recorded before any carrier is tried, so an envelope that finds no route now can still go
    // out through sendAgain(). A refused one was returned above and isn't recorded.
    if (o.sealed && envelope.ack())
        remember(peer, envelope, o.metered, o.only);

    auto sealing = seal(peer, envelope, o.sealed);
    std::optional<Wire> sealed = co_await std::move(sealing);
    if (!self || !sealed)
        co_return routesGone(out);
    Wire &w = *sealed;

    std::vector<QPointer<Carrier>> candidates;
    // Asked after the sealing, since carriers may have come or gone during that wait. Checking the
    // size here makes packetFor() build the small packet if a carrier needs it.
    for (Carrier *c : routes(peer, o.metered, o.only)) {
        if (c->traits().fits(packetFor(w, c, peer, envelope, o.sealed).size()))
            candidates.push_back(c);
    }
    // No early return: with no candidates sendThrough() hands back the result with this note.
    if (candidates.empty())
        out.notes << QStringLiteral("no route reaches them now");

    if (w.olderCopy) {
        auto t = handOverOlderCopy(candidates, peer, *w.olderCopy);
        co_await std::move(t);
        if (!self)
            co_return routesGone(out);
    }

    auto trying = sendThrough(std::move(candidates), peer, envelope, o, std::move(w), std::move(out));
    co_return co_await std::move(trying);
}

// Tries the candidates in turn: the first that passes it on with an
// acknowledgement (or without one, when the carrier asks none) ends the
// send; one that holds it ends a send that is not urgent.
QCoro::Task<Delivery> Switchboard::sendThrough(std::vector<QPointer<Carrier>> candidates, Peer peer,
                                               Envelope envelope, SendOptions o, Wire w, Delivery out)
{
    QPointer<Switchboard> self(this);
    // The first carrier that took the envelope without settling it. It is reported when nothing
    // after it does better.
    std::optional<Delivery> fallback;
    bool heldEarlier = false;
    bool tookWithoutAck = false;
    bool usedGate = false;
    // Returns made while the switchboard exists go through here. A gate left in _waiters would
    // make outToSomeone() treat the envelope as still on its way.
    auto finish = [&](Delivery d) {
        if (usedGate && self)
            _waiters.remove(ackKey(peer.id, envelope.id()));
        return d;
    };

    for (size_t k = 0; k < candidates.size(); ++k) {
        QPointer<Carrier> c = candidates[k];
        if (!c)
            continue;
        const CarrierTraits traits = c->traits();
        const QString cid = c->id();
        const bool linked = onLink(candidates, k, o, heldEarlier, tookWithoutAck);
        // It may only go by link and there is none, so the carrier is passed over without a note.
        // An answer is exempt because it brings the arrival's own link.
        if (linked && !o.answering && !c->linked(peer))
            continue;
        auto parts = Packet::split(packetFor(w, c, peer, envelope, o.sealed), traits.maxBytes, traits.maxParts);
        if (!parts || parts->isEmpty()) {
            out.notes << cid + QStringLiteral(": too long");
            continue;
        }
        std::shared_ptr<AckGate> gate;
        // Taken before the parts are handed over, so that an acknowledgement arriving during that
        // wait finds a gate to open.
        if (envelope.ack() && traits.awaitsAck) {
            gate = gateFor(peer.id, envelope.id());
            usedGate = true;
        }
        std::shared_ptr<CarrierLink> link;
        const Way way = wayThrough(c, linked, o, envelope, link);
        auto handing = handOver(c, peer, *parts, way, link);
        const HandOver h = co_await std::move(handing);
        if (!self)
            co_return routesGone(out);
        if (h.failure) {
            out.notes << cid + QStringLiteral(": ") + *h.failure;
            continue;
        }
        out.notes << cid;
        // Recorded as soon as the carrier accepts it, acknowledged or not. Unsealed sends and
        // onlyNamed carriers don't count as the peer's route.
        if (o.sealed && !traits.onlyNamed)
            use(peer.id, std::nullopt, cid);
        if (h.held) {
            Delivery d{envelope.id(), cid, Handed::held, false, {}};
            // Without urgency a held envelope is good enough, and the send ends here. A copy is
            // still started on a later carrier's open link if there is one, and its id is added to
            // the notes.
            if (!o.urgent) {
                const std::vector<Carrier *> later = carriersAfter(candidates, k);
                auto packetOf = [&](Carrier *lc) { return packetFor(w, lc, peer, envelope, o.sealed); };
                if (auto linkId = byOpenLink(peer, later, packetOf))
                    out.notes << *linkId;
                d.notes = out.notes;
                co_return finish(d);
            }
            if (!fallback)
                fallback = d;
            // An urgent send goes on, and from now on link carriers are used only over their open
            // link.
            heldEarlier = true;
            continue;
        }
        // Nothing to wait for: either the envelope asks for no acknowledgement or the carrier
        // doesn't await one.
        if (!gate)
            co_return finish(Delivery{envelope.id(), cid, Handed::passed, false, out.notes});
        auto waiting = ackOrTimeout(gate, traits.timeoutMs);
        const bool gotAck = co_await std::move(waiting);
        if (!self)
            co_return routesGone(out);
        // The gate is shared by all carriers of this send, so the acknowledgement may answer a
        // copy that went by an earlier one. The result still names the carrier being waited on.
        if (gotAck)
            co_return finish(Delivery{envelope.id(), cid, Handed::passed, true, out.notes});
        if (!fallback)
            fallback = Delivery{envelope.id(), cid, Handed::passed, false, {}};
        tookWithoutAck = true;
    }
    // Example: an urgent send is held by A, then passed by B, whose wait times out. The result is
    // via A, held and not acknowledged, with A and B in the notes.
    if (fallback) {
        Delivery d = *fallback;
        d.acked = false;
        d.notes = out.notes;
        co_return finish(d);
    }
    co_return finish(out);
}

// ---- arrivals ----

void Switchboard::drop(const Arrived &arrival, const QString &why) const
{
    stelvane::devLog(u"net", QStringLiteral("dropped an arrival on %1: %2").arg(arrival.via, why));
}

void Switchboard::enqueue(const Arrived &arrival, bool link)
{
    if (_disposed)
        return;
    if (link) {
        // Only link arrivals are capped, and the count is kept per carrier, so one busy link can't
        // use up another's share. Past the limit an arrival is counted as dropped and not queued.
        int &waiting = _pending[arrival.via];
        if (waiting >= kMostWaiting) {
            ++_dropped;
            drop(arrival, QStringLiteral("too many waiting"));
            return;
        }
        ++waiting;
    }
    _queue.emplace_back(arrival, link);
    // One drain runs at a time; while it does, new arrivals just join the queue. That keeps them
    // handled in the order they came.
    if (!_draining) {
        // Handled from the event loop, never inside the carrier's own call:
        // a burst read in one go waits in the queue, within the cap.
        _draining = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                auto t = drain();
                Q_UNUSED(t);
            },
            Qt::QueuedConnection);
    }
}

QCoro::Task<void> Switchboard::drain()
{
    QPointer<Switchboard> self(this);
    while (self && !_queue.empty()) {
        auto [arrival, link] = std::move(_queue.front());
        _queue.pop_front();
        // Copied before the arrival is moved away, as it is needed for the log and the count
        // afterwards.
        const QString via = arrival.via;
        try {
            auto t = arrivedOne(std::move(arrival));
            co_await std::move(t);
        } catch (const std::exception &e) {
            // One bad arrival is logged and the loop goes on to the next.
            if (self)
                stelvane::devLog(u"net", QStringLiteral("an arrival on %1 failed: %2").arg(via, errorText(e)));
        }
        if (!self)
            co_return;
        // Lowered only after the handling, so the arrival being worked on still counts as waiting.
        if (link)
            _pending[via] = std::max(0, _pending.value(via) - 1);
        Q_EMIT arrivalDone();
    }
    if (self)
        _draining = false;
}

bool Switchboard::fresh(const QString &key)
{
    // A repeat doesn't renew the key's place. Once kMostFresh newer keys have come in, it is
    // forgotten and would count as new again.
    if (_freshIds.contains(key))
        return false;
    _freshIds.set(key, true);
    while (_freshIds.size() > size_t(kMostFresh))
        _freshIds.removeOldest();
    return true;
}

std::optional<Packet> Switchboard::whole(const QList<Packet> &candidates) const
{
    // The joiner gives nothing while parts are missing, and may give several packets when the
    // parts can be put together in more than one way. A single one is returned untested, since
    // open() will test it anyway.
    if (candidates.isEmpty())
        return std::nullopt;
    if (candidates.size() < 2)
        return candidates.first();
    auto peer = _net ? _net->byId(candidates.first().sender) : std::nullopt;
    if (peer && peer->hasKey()) {
        for (const Packet &p : candidates) {
            if (!p.sealed)
                continue;
            // The candidate that opens is the right one. For forward secrecy the store is only
            // asked whether it would open; the real opening is left to open().
            if (!p.forwardSecret) {
                auto opened = p.directed ? NetCrypto::openFrom(*peer->key, p.body, p.sender, _me)
                                         : NetCrypto::open(*peer->key, p.body);
                if (opened)
                    return p;
            } else if (fsLoaded() && _fs->wouldOpen(p.sender, *peer->key, p.body, _me)) {
                return p;
            }
        }
    }
    // None could be confirmed. The first is returned all the same, so that the arrival ends with a
    // logged reason and not in silence.
    return candidates.first();
}

void Switchboard::olderNote(const Peer &peer, const Envelope &envelope, const Packet &packet, const QString &via)
{
    // Only an undirected older seal without a key bundle hints at a device that knows nothing
    // newer.
    if (!packet.sealed || packet.forwardSecret || packet.directed || envelope.fs())
        return;
    // On small carriers the older seal is what packetFor() sends in any case, so there it says
    // nothing about the device.
    Carrier *c = carrier(via);
    if (!c || !c->traits().large())
        return;
    // An envelope dated too far from now, in either direction, is no evidence of what the device
    // can do today.
    if (std::abs(envelope.at() - nowMs()) > kOldNoteWindowMs || !fsLoaded())
        return;
    QString device;
    // A key note can name its device: nofs must be the number 1 and d must be 32 lower-case hex
    // digits. Anything else leaves device empty, and the sighting is then noted for the peer
    // alone.
    if (envelope.kind() == QLatin1String("fsk")) {
        auto nofs = envelope.body().find("nofs");
        const QString d = envelope.bodyText("d");
        if (nofs != envelope.body().end() && nofs->is_number() && nofs->get<double>() == 1.0 && isHex32(d))
            device = d;
    }
    _fs->sawOld(peer.id, device);
}

void Switchboard::askForKeys(const Peer &peer, const Arrived &arrival)
{
    const qint64 now = nowMs();
    auto last = _askedKeys.constFind(peer.id);
    if (last != _askedKeys.constEnd() && now - *last < kAskKeysEveryMs)
        return;
    // Stored before the send, so a request that fails also counts towards the pause.
    _askedKeys.insert(peer.id, now);
    Json body = Json::object();
    // Tells the peer that this device has no forward secrecy now, in the form olderNote() reads.
    // Otherwise the body stays empty, and seal() adds the key bundle where it has one.
    if (!fsLoaded()) {
        if (_fs)
            body["d"] = stelvane::toStd(_fs->deviceId());
        body["nofs"] = 1;
    }
    SendOptions o;
    // Goes back the way the unreadable packet came. At the other end the note makes arrivedOne()
    // call sendAgain(), which repeats what hasn't been acknowledged.
    o.answering = arrival;
    auto t = dropDelivery(send(peer, Envelope::make(QStringLiteral("fsk"), {.body = body, .ack = false}), o));
    Q_UNUSED(t);
}

void Switchboard::passOn(const Packet &packet, const QString &via)
{
    if (!_fs || onlyNamed(via))
        return;
    // Passing on helps only if the packet was sealed for some device other than this one.
    const QStringList devices = ForwardSecrecy::devicesIn(packet.body);
    const QString mine = _fs->deviceId();
    if (std::none_of(devices.begin(), devices.end(), [&](const QString &d) { return d != mine; }))
        return;
    // The first eight bytes of the hash, 16 hex digits, stand for the packet in the checks against
    // passing it twice.
    const QString tag = NetCrypto::hex(NetCrypto::sha256(packet.body).left(8));
    if (packet.passed && !_fs->passAgain(tag))
        return;
    const qint64 now = nowMs();
    // A budget of bytes per window. The first packet after a window has run out opens a new one
    // with the count at zero.
    if (!_passWindow || now - *_passWindow > kPassWindowMs) {
        _passWindow = now;
        _passedBytes = 0;
    }
    if (_passedBytes + packet.body.size() > kPassBudget)
        return;
    // Not again if it was passed before or is being passed right now: _passing covers the time
    // until markPassed() is called.
    if (!packet.passed && (_fs->wasPassed(tag) || _passing.contains(tag)))
        return;
    // The original sender and the sealed body stay as they are. The last flag marks the packet as
    // passed, so senderDoubt() on the other device expects the carrier to vouch for this account.
    const QByteArray wrapped = Packet::wrap(packet.sender, packet.body, true, false, true, true);
    const Peer own{_me, {}, {}, {}};
    std::vector<QPointer<Carrier>> candidates;
    // The hub is tried first, then the carrier it came by, unless that is the hub itself.
    QStringList ids{QStringLiteral("hub")};
    if (via != QLatin1String("hub"))
        ids << via;
    for (const QString &id : ids) {
        Carrier *c = carrier(id);
        if (c && c->state() == CarrierState::up && c->traits().large() && c->reaches(own))
            candidates.push_back(c);
    }
    if (candidates.empty())
        return;
    // Charged before the outcome is known, so failed attempts use up the budget too.
    _passedBytes += packet.body.size();
    _passing.insert(tag);
    auto t = passAlong(std::move(candidates), wrapped, tag, packet.passed);
    Q_UNUSED(t);
}

QCoro::Task<void> Switchboard::passAlong(std::vector<QPointer<Carrier>> candidates, QByteArray packet, QString tag,
                                         bool passedBefore)
{
    QPointer<Switchboard> self(this);
    const Peer own{_me, {}, {}, {}};
    for (const auto &c : candidates) {
        if (!c)
            continue;
        auto parts = Packet::split(packet, c->traits().maxBytes, c->traits().maxParts);
        if (!parts || parts->isEmpty())
            continue;
        bool ok = true;
        try {
            // If a part fails, the next carrier gets the whole packet from its first part, since
            // the parts are split to each carrier's own limits.
            for (const QByteArray &part : *parts) {
                if (!c)
                    throw CarrierError(QStringLiteral("the route went away"));
                auto t = c->send(own, part);
                co_await std::move(t);
            }
        } catch (const std::exception &) {
            ok = false;
        }
        if (!self)
            co_return;
        if (ok) {
            // Marked only after every part went out; a packet that failed everywhere may be passed
            // when it arrives again.
            if (!passedBefore && _fs)
                _fs->markPassed(tag);
            break;
        }
    }
    // Cleared after success and failure alike, or a failed packet would stay blocked by its tag.
    if (self)
        _passing.remove(tag);
}

// An arrival reads as its steps: check who the carrier says sent it, join
// its parts, open it, then hand strangers' hellos up, take acknowledgements
// and key notes, acknowledge, and hand up what is new.

std::optional<QString> Switchboard::senderDoubt(const Packet &parsed, const Arrived &a) const
{
    // A packet naming this account as sender needs the account's own entry among the peers, as
    // that is where its key is looked up.
    if (parsed.sender == _me && !(_net && _net->byId(_me)))
        return QStringLiteral("from this account, whose key is not held");
    // Checked only when the carrier names a sender. A passed packet was handed over by another
    // device of this account, so there the carrier must name this account and not the original
    // sender.
    if (a.from) {
        const QString expected = parsed.passed ? _me : parsed.sender;
        if (*a.from != expected)
            return QStringLiteral("the carrier vouches for another sender");
    }
    return std::nullopt;
}

QCoro::Task<Switchboard::Opened> Switchboard::open(Packet packet, std::optional<Peer> peer, Arrived a)
{
    QPointer<Switchboard> self(this);
    // How the caller reads the result: bytes is the plaintext, dropped a reason to log, handled
    // means nothing is left to do. With none of them set, the packet did not open.
    Opened out;
    if (!packet.sealed) {
        out.bytes = packet.body;
        co_return out;
    }
    if (!peer || !peer->hasKey()) {
        out.dropped = QStringLiteral("sealed by someone whose key is not held");
        co_return out;
    }
    if (!packet.forwardSecret) {
        out.bytes = packet.directed ? NetCrypto::openFrom(*peer->key, packet.body, packet.sender, _me)
                                    : NetCrypto::open(*peer->key, packet.body);
        co_return out;
    }
    if (!fsLoaded()) {
        // The sender is asked to repeat it in a form this device can read, and meanwhile the
        // packet goes on to the account's other devices.
        askForKeys(*peer, a);
        passOn(packet, a.via);
        out.handled = true;
        co_return out;
    }
    QPointer<ForwardSecrecy> fs = _fs;
    auto t = fs->openAway(packet.sender, *peer->key, packet.body, _me);
    auto opened = co_await std::move(t);
    if (!self) {
        out.handled = true;
        co_return out;
    }
    switch (opened.result) {
    case FsResult::opened:
        out.bytes = opened.plaintext;
        break;
    case FsResult::replay:
        // A replay keeps its plaintext so that arrivedOne() can acknowledge it again, in case the
        // first acknowledgement was lost. The flag stops it from being handed up twice.
        out.bytes = opened.plaintext;
        out.replay = true;
        break;
    case FsResult::notForThisDevice:
    case FsResult::noPrekey:
        // Sealed for other devices or with a prekey no longer held: treated just as when the store
        // isn't loaded.
        askForKeys(*peer, a);
        passOn(packet, a.via);
        out.handled = true;
        break;
    case FsResult::bad:
        // bytes stays empty, which the caller logs as "did not open".
        break;
    }
    co_return out;
}

void Switchboard::tookAck(const Peer &from, const Envelope &ack)
{
    const auto it = ack.body().find("i");
    if (it == ack.body().end() || !it->is_string())
        return;
    const QString id = stelvane::toQString(it->get<std::string>());
    const QString key = ackKey(from.id, id);
    // The key holds the peer the acknowledgement came from, so one from somebody else finds
    // neither entry.
    const bool remembered = _unacked.remove(key);
    auto gate = _waiters.take(key);
    // An id still out to another peer is theirs to settle. One remembered for
    // nobody (older than five minutes, pushed out, or sent before a restart)
    // goes up with its sender: the features know whom each text went to.
    if (!remembered && !gate && outToSomeone(id))
        return;
    // Wakes the send waiting in ackOrTimeout(). The gate has already left _waiters, so a later
    // send of the same envelope starts with a new one.
    if (gate)
        gate->open();
    Q_EMIT acked(id, from.id);
}

QCoro::Task<void> Switchboard::arrivedOne(Arrived a)
{
    QPointer<Switchboard> self(this);
    auto parsed = Packet::parse(a.bytes);
    if (!parsed) {
        drop(a, QStringLiteral("not a packet"));
        co_return;
    }
    // Done before joining, so parts from a doubtful sender don't reach the joiner.
    if (auto doubt = senderDoubt(*parsed, a)) {
        drop(a, *doubt);
        co_return;
    }
    auto packet = whole(_joiner.join(*parsed));
    if (!packet)
        co_return; // parts still missing
    const QString sender = packet->sender;
    auto peer = _net ? _net->byId(sender) : std::nullopt;

    auto opening = open(*packet, peer, a);
    const Opened opened = co_await std::move(opening);
    if (!self || opened.handled)
        co_return;
    if (opened.dropped) {
        drop(a, *opened.dropped);
        co_return;
    }
    if (!opened.bytes) {
        drop(a, QStringLiteral("did not open"));
        co_return;
    }
    auto envelope = Envelope::decode(*opened.bytes);
    if (!envelope) {
        drop(a, QStringLiteral("not an envelope"));
        co_return;
    }
    // peer can be used without a check: open() gives no plaintext for a sealed packet whose sender
    // has no held key.
    if (packet->sealed && envelope->fs() && _fs)
        _fs->heard(peer->id, *envelope->fs());

    // Unsealed, only a hello goes on: from someone unknown, or from a known
    // sender the carrier vouches for.
    const bool unknown = !peer || !peer->hasKey();
    if (unknown || !packet->sealed) {
        // The key note, acknowledgement and message steps below are reached only by sealed packets
        // from a known sender. Repeated hellos are stopped by fresh().
        const bool passes = unknown || (a.from == sender && sender != _me);
        if (envelope->kind() == QLatin1String("hello") && passes && fresh(sender + QLatin1Char(':') + envelope->id()))
            Q_EMIT strangers(Stranger{a.address, *envelope, sender, a.via});
        co_return;
    }

    // Recorded only now that the packet has opened with the peer's key, so a forged sender name
    // can't change the route on file.
    if (!onlyNamed(a.via))
        use(peer->id, a.via, std::nullopt);
    const QString key = peer->id + QLatin1Char(':') + envelope->id();
    const QString kind = envelope->kind();
    if (kind == QLatin1String("fsk")) {
        // Only the note about the device is kept to once. A repeated request still brings a new
        // sendAgain(), since the earlier repeats may not have arrived.
        if (fresh(key))
            olderNote(*peer, *envelope, *packet, a.via);
        sendAgain(*peer);
        co_return;
    }
    if (kind == QLatin1String("ack")) {
        tookAck(*peer, *envelope);
        co_return;
    }
    // Key notes and acknowledgements were dealt with above, so of the rest only a "moved" envelope
    // is taken from such an account.
    if (retired && retired(peer->id) && kind != QLatin1String("moved")) {
        drop(a, QStringLiteral("from an account that started over"));
        co_return;
    }
    // Acknowledged before the check for repeats: a second copy usually means that the sender
    // missed the first acknowledgement. The acknowledgement itself asks for none, or the two sides
    // would go on answering each other.
    if (envelope->ack()) {
        SendOptions o;
        o.answering = a;
        auto ack =
            Envelope::make(QStringLiteral("ack"), {.body = Json{{"i", stelvane::toStd(envelope->id())}}, .ack = false});
        auto t = dropDelivery(send(*peer, ack, o));
        Q_UNUSED(t);
        // The send runs inside this call up to its first wait, so the switchboard is checked again
        // before its members are used.
        if (!self)
            co_return;
    }
    if (opened.replay || !fresh(key))
        co_return;
    // A second check for repeats, beside the short list in fresh(). It is skipped until the record
    // is loaded and for envelopes nobody wrote.
    if (_seen && _seen->loaded() && !envelope->nobodyWrote()) {
        if (_seen->take(key, envelope->at(), !packet->forwardSecret) != Seen::fresh)
            co_return;
    }
    // Placed after the checks for repeats, so an old envelope coming in again doesn't count as a
    // new sighting of the older seal.
    olderNote(*peer, *envelope, *packet, a.via);
    Q_EMIT received(Received{*peer, *envelope, a.via, true, a});
}

} // namespace quorvel

#include "switchboard.moc"
