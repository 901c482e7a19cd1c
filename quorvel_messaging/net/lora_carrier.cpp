/*
 * Puts a LoRa radio behind the Carrier interface. The radio's states and packets are translated
 * into carrier states and Arrived records and passed on as signals, while start, stop and send go
 * to the radio. An envelope later handed back through accepted() teaches the radio which node
 * belongs to which peer.
 */
#include "quorvel_messaging/net/lora_carrier.h"

#include "stelvane_routes/lora/lora_radio.h"
#include "stelvane_routes/lora/mesh_link.h"

namespace quorvel {

using stelvane::routes::LoraRadio;
using stelvane::routes::RadioState;

namespace {

CarrierState carrierStateOf(RadioState state)
{
    switch (state) {
    case RadioState::off:
        return CarrierState::off;
    case RadioState::connecting:
        return CarrierState::connecting;
    case RadioState::up:
        return CarrierState::up;
    case RadioState::down:
        break;
    }
    return CarrierState::down;
}

} // namespace

// The link moves into the radio, which is a child of this carrier and is destroyed with it.
LoraCarrier::LoraCarrier(std::unique_ptr<stelvane::routes::MeshLink> link, QObject *parent)
    : Carrier(parent), _radio(new LoraRadio(std::move(link), this))
{
    connect(_radio, &LoraRadio::stateChanged, this, [this](RadioState state) { setState(carrierStateOf(state)); });
    connect(_radio, &LoraRadio::heardChanged, this, &LoraCarrier::heardChanged);
    connect(_radio, &LoraRadio::packetIn, this, [this](const QByteArray &bytes, quint32 node) {
        Arrived a;
        a.via = id();
        a.bytes = bytes;
        // The node number is written as a place here so that accepted() can turn it back with
        // nodeOfPlace().
        a.address = LoraRadio::placeOf(node);
        Q_EMIT arrived(a);
    });
}

LoraCarrier::~LoraCarrier() = default;

QString LoraCarrier::about() const
{
    return QStringLiteral("By radio, through a Meshtastic board on your network. Needs no internet or phone signal and "
                          "reaches a few kilometres, further where other boards pass it on. Slow, so only small things "
                          "go this way.");
}

std::optional<QString> LoraCarrier::problem() const
{
    return _radio->problem();
}

QCoro::Task<void> LoraCarrier::start()
{
    auto t = _radio->start();
    co_await std::move(t);
}

QCoro::Task<void> LoraCarrier::stop()
{
    auto t = _radio->stop();
    co_await std::move(t);
}

bool LoraCarrier::reaches(const Peer &peer) const
{
    return state() == CarrierState::up && peer.hasKey();
}

QCoro::Task<Handed> LoraCarrier::send(Peer peer, QByteArray bytes)
{
    // A RadioError becomes a CarrierError carrying its sentence; a normal return means the radio
    // took the packet, not that the peer has it.
    try {
        _radio->send(peer.id, bytes);
    } catch (const stelvane::routes::RadioError &e) {
        throw CarrierError(e.sentence());
    }
    co_return Handed::passed;
}

QStringList LoraCarrier::heardFrom() const
{
    return _radio->heardFrom();
}

int LoraCarrier::heardCount() const
{
    return _radio->heardCount();
}

void LoraCarrier::accepted(const Received &received)
{
    // Both via fields have to name this carrier; without an address there is no node to record.
    if (received.via != id() || received.arrived.via != id() || !received.sealed || !received.arrived.address)
        return;
    if (const auto node = LoraRadio::nodeOfPlace(*received.arrived.address))
        _radio->heard(received.peer.id, *node);
}

} // namespace quorvel
