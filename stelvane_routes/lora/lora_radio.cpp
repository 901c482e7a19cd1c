/*
 * Keeps one link to a LoRa board going and moves packets over it. start opens the link, subscribes
 * to it, asks for the configuration and goes up once the matching answer arrives; lost tears the
 * link down and arms the retry timer, while stop tears it down for good. Incoming bytes pass from
 * take through the framer to takeMessage, which hands delivery reports to routed and emits other
 * nodes' packets. heard fills the table from which send picks a node. A new attempt, a loss and a
 * stop each raise _generation, so a start resuming after a wait can tell that it was replaced.
 */
#include "stelvane_routes/lora/lora_radio.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"
#include "stelvane_crypto/packet.h"
#include "stelvane_routes/lora/mesh_link.h"

#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>

namespace stelvane::routes {

LoraRadio::LoraRadio(std::unique_ptr<MeshLink> link, QObject *parent) : QObject(parent), _link(std::move(link))
{
    _retry = Clock::instance().createTimer(this);
    _retry->setSingleShot(true);
    connect(_retry, &Timer::timeout, this, [this] {
        if (_started && !_listening) {
            // A QCoro task begins running when it is called, so the start is under way even though
            // its task is dropped.
            auto t = start();
            Q_UNUSED(t);
        }
    });
    _heartbeat = Clock::instance().createTimer(this);
    connect(_heartbeat, &Timer::timeout, this, [this] {
        if (_state != RadioState::up)
            return;
        try {
            _link->write(mesh_wire::frame(mesh_wire::heartbeat()));
        } catch (const std::exception &e) {
            // Only logged: this failure does not change the state by itself. A loss is taken from
            // the link's failed and ended signals.
            devLog(u"lora", QStringLiteral("a heartbeat was not written: %1").arg(errorText(e)));
        }
    });
}

LoraRadio::~LoraRadio()
{
    // A start still waiting for the board ends without touching this radio.
    _started = false;
    // Raised before unlisten, which completes the wait of a start in progress. A QPointer to this
    // radio is not yet null while this body runs, so the generation is what turns that start away.
    ++_generation;
    unlisten();
}

quint32 LoraRadio::newId()
{
    // The upper bound is exclusive, so ids run from 1 to 2147483646 and are never 0.
    return quint32(QRandomGenerator::system()->bounded(1, 2147483647));
}

QString LoraRadio::placeOf(quint32 node)
{
    // Padded with zeros to 8 digits: node 0x1a2b becomes "!00001a2b".
    return QStringLiteral("!") + QStringLiteral("%1").arg(node, 8, 16, QLatin1Char('0'));
}

std::optional<quint32> LoraRadio::nodeOfPlace(const QString &place)
{
    if (place.size() != 9 || !place.startsWith(QLatin1Char('!')))
        return std::nullopt;
    bool ok = false;
    // Upper-case digits are read too, so "!0000001A" gives 26, although placeOf writes lower case.
    const uint node = place.mid(1).toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return quint32(node);
}

void LoraRadio::setState(RadioState state)
{
    if (_state == state)
        return;
    _state = state;
    Q_EMIT stateChanged(state);
}

QCoro::Task<void> LoraRadio::start()
{
    // Set even when an attempt is already under way. That second call returns at once and does not
    // wait for the board.
    _started = true;
    if (_listening)
        co_return;
    _listening = true;
    const quint64 generation = ++_generation;
    QPointer<LoraRadio> self(this);
    setState(RadioState::connecting);
    const QString label = _link->label();

    std::optional<QString> unreachable;
    try {
        auto opening = _link->open();
        co_await std::move(opening);
    } catch (const std::exception &e) {
        // Only noted here: the radio may be gone or the attempt replaced, and that has to be
        // checked before lost is called.
        unreachable = errorText(e);
    }
    // self is tested first because _generation is a member and can't be read once the radio is
    // deleted.
    if (!self || generation != _generation)
        co_return;
    if (unreachable) {
        lost(QStringLiteral("The LoRa board at ") + label + QStringLiteral(" could not be reached: ") + *unreachable);
        co_return;
    }

    // A new framer drops any half frame left from the previous connection.
    _framer = MeshFramer();
    _subscription << connect(_link.get(), &MeshLink::received, this, &LoraRadio::take);
    _subscription << connect(_link.get(), &MeshLink::failed, this, [this](const QString &error) {
        lost(QStringLiteral("The link to the LoRa board failed: ") + error);
    });
    _subscription << connect(_link.get(), &MeshLink::ended, this, [this, label] {
        lost(QStringLiteral("The link to the LoRa board at ") + label + QStringLiteral(" was lost"));
    });

    // Set up before the request is written, so that takeMessage can match even a very quick
    // answer. The local pointer keeps the object alive when unlisten resets the member.
    auto config = std::make_shared<stelvane::Pending<bool>>();
    _config = config;
    _wantConfig = newId();
    try {
        _link->write(mesh_wire::wake());
        _link->write(mesh_wire::frame(mesh_wire::wantConfig(_wantConfig)));
    } catch (const std::exception &e) {
        lost(QStringLiteral("The LoRa board at ") + label + QStringLiteral(" could not be written to: ") + errorText(e));
        co_return;
    }

    auto waiting = stelvane::within<bool>(kConfigMs, stelvane::outcome<bool>(config));
    const std::optional<bool> answered = co_await std::move(waiting);
    if (!self || generation != _generation)
        co_return;
    if (!answered || !*answered) {
        lost(QStringLiteral("The LoRa board at ") + label + QStringLiteral(" did not answer"));
        co_return;
    }
    // Cleared only now, so the reason for the last loss stays readable while reconnecting.
    _problem.reset();
    setState(RadioState::up);
    _heartbeat->start(kHeartbeatMs);
}

void LoraRadio::unlisten()
{
    // Disconnected before the link is closed, so that a signal sent by closing can't lead back
    // into lost.
    for (const auto &c : _subscription)
        disconnect(c);
    _subscription.clear();
    _listening = false;
    if (_heartbeat)
        _heartbeat->stop();
    // Releases a start that still waits for the configuration. Each caller raises _generation
    // first, so that start ends without reporting a second loss.
    if (_config)
        _config->complete(false);
    _config.reset();
    if (_link)
        _link->close();
}

void LoraRadio::lost(const QString &reason)
{
    ++_generation;
    unlisten();
    // After a stop there is nothing to report or retry.
    if (!_started)
        return;
    devLog(u"lora", reason);
    _problem = reason;
    setState(RadioState::down);
    // A failed attempt ends here again, so tries go on every 15 seconds or so after each failure
    // until stop is called.
    _retry->start(kRetryMs);
}

QCoro::Task<void> LoraRadio::stop()
{
    // The table of heard devices and the pending packets are kept, so a later start can still use
    // them.
    _started = false;
    ++_generation;
    _retry->stop();
    unlisten();
    setState(RadioState::off);
    co_return;
}

void LoraRadio::writePacket(quint32 to, const QByteArray &bytes, bool wantAck, quint32 id)
{
    _link->write(mesh_wire::frame(mesh_wire::sendPacket(id, bytes, to, wantAck)));
}

void LoraRadio::send(const QString &deviceId, const QByteArray &bytes)
{
    if (_state != RadioState::up)
        throw RadioError(QStringLiteral("the LoRa board is not linked"));
    if (bytes.size() > kMostBytes)
        throw RadioError(QStringLiteral("too long for one LoRa packet"));
    const std::optional<quint32> node = nodeOf(deviceId);
    const quint32 id = newId();
    try {
        writePacket(node.value_or(mesh_wire::kBroadcast), bytes, node.has_value(), id);
    } catch (const std::exception &e) {
        throw RadioError(QStringLiteral("the LoRa board did not take it: ") + errorText(e));
    }
    // Only packets to a known node ask for an acknowledgement, so only they are kept. A write that
    // threw leaves no entry. Past 64 the oldest is dropped, and a late report about it is ignored.
    if (node) {
        _pending.push_back({id, *node, bytes, deviceId});
        while (_pending.size() > size_t(kMostPending))
            _pending.pop_front();
    }
}

QStringList LoraRadio::heardFrom() const
{
    QStringList ids;
    for (const auto &[id, node] : _heard)
        ids << id;
    return ids;
}

std::optional<quint32> LoraRadio::nodeOf(const QString &deviceId) const
{
    for (const auto &[id, node] : _heard) {
        if (id == deviceId)
            return node;
    }
    return std::nullopt;
}

void LoraRadio::heard(const QString &deviceId, quint32 node)
{
    const auto at = std::find_if(_heard.begin(), _heard.end(), [&](const auto &e) { return e.first == deviceId; });
    const bool known = at != _heard.end();
    // Erased and appended again, so the order follows the latest hearing: with A, B in the table,
    // hearing A gives B, A. The cap then drops the device heard longest ago.
    if (known)
        _heard.erase(at);
    _heard.emplace_back(deviceId, node);
    while (_heard.size() > size_t(kMostHeard))
        _heard.pop_front();
    if (!known) {
        // Counts additions, not entries: a device that was dropped and is heard again counts once
        // more, so this can exceed the table's size.
        ++_heardCount;
        Q_EMIT heardChanged(_heardCount);
    }
}

void LoraRadio::take(const QByteArray &chunk)
{
    // Handling a message emits signals, and a slot may stop or delete this radio before the next
    // frame.
    QPointer<LoraRadio> self(this);
    for (const QByteArray &frame : _framer.add(chunk)) {
        const std::optional<FromRadio> message = mesh_wire::parseFromRadio(frame);
        if (!message)
            continue;
        takeMessage(*message);
        // Stopped meanwhile: nothing more is taken. A restart notice only
        // ends the link; what the board said after it is the restarted
        // board's, and its packets still count.
        if (!self || !_started)
            return;
    }
}

void LoraRadio::takeMessage(const FromRadio &message)
{
    if (message.ownNode)
        _ownNode = message.ownNode;
    // An answer carrying the id of an earlier attempt is ignored, since each start draws a new
    // one.
    if (message.configCompleteId && *message.configCompleteId == _wantConfig && _config)
        _config->complete(true);
    QPointer<LoraRadio> self(this);
    if (message.rebooted)
        lost(QStringLiteral("The LoRa board restarted"));
    if (!self || !message.packet || message.packet->encrypted)
        return;
    const MeshPacket &packet = *message.packet;
    if (packet.port == mesh_wire::kRoutingPort && packet.requestId) {
        routed(packet);
    } else if (packet.port == mesh_wire::kPrivatePort && packet.channel == 0 &&
               (!_ownNode || packet.from != *_ownNode)) {
        // Payloads that don't parse as a network packet are dropped here, so listeners of packetIn
        // don't see them.
        if (!stelvane::crypto::Packet::parse(packet.payload))
            return;
        Q_EMIT packetIn(packet.payload, packet.from);
    }
}

void LoraRadio::routed(const MeshPacket &packet)
{
    const auto at = std::find_if(_pending.begin(), _pending.end(),
                                 [&](const Pending &p) { return p.id == *packet.requestId; });
    if (at == _pending.end())
        return;
    // Copied because erasing destroys the entry, whose bytes and device are needed below.
    const Pending was = *at;
    _pending.erase(at);
    if (mesh_wire::routingError(packet.payload) == 0)
        return;
    // The node did not take it: forget it for that device and try every node once.
    const auto heardAt =
        std::find_if(_heard.begin(), _heard.end(), [&](const auto &e) { return e.first == was.device; });
    // Forgotten only if the device is still listed behind the node that failed. If it was heard
    // behind another node meanwhile, that newer entry stays.
    if (heardAt != _heard.end() && heardAt->second == was.node)
        _heard.erase(heardAt);
    try {
        // Sent without asking for an acknowledgement and not added to _pending, so a packet is
        // repeated at most once.
        writePacket(mesh_wire::kBroadcast, was.bytes, false, newId());
    } catch (const std::exception &e) {
        devLog(u"lora", QStringLiteral("a packet was not sent again: %1").arg(errorText(e)));
    }
}

} // namespace stelvane::routes
