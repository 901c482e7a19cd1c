/*
 * Passes a pairing code to the other device as a sealed message in a relay room, and later says
 * that pairing is done. Opening stores the room and key and raises the network want; closing drops
 * all three. In between, a message goes out only while room, key and relay carrier are all there.
 */
#include "quorvel_messaging/net/pair_room.h"

#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "stelvane_crypto/net_crypto.h"

namespace quorvel {

namespace {

const QString kWant = QStringLiteral("qmpair");

} // namespace

PairRoom::PairRoom(Net &net, QObject *parent)
    : PairRoom([held = QPointer<Net>(&net)] { return held ? qobject_cast<HubCarrier *>(held->hub()) : nullptr; },
               [held = QPointer<Net>(&net)](bool on) {
                   // The network is held weakly, so a room that outlives it skips the want.
                   if (!held)
                       return;
                   auto t = held->want(kWant, on);
                   Q_UNUSED(t);
               },
               parent)
{
}

PairRoom::PairRoom(CarrierOf carrier, Want want, QObject *parent)
    : QObject(parent), _carrier(std::move(carrier)), _want(std::move(want))
{
}

PairRoom::~PairRoom() = default;

void PairRoom::open(const QString &room, const QByteArray &key)
{
    _room = room;
    _key = key;
    _told.reset();
    _open = true;
    if (_want)
        _want(true);
}

bool PairRoom::_say(const stelvane::Json &message)
{
    if (!_room || !_key)
        return false;
    // Asked for on each message, since the carrier can change or vanish while the room is open.
    HubCarrier *carrier = _carrier ? _carrier() : nullptr;
    if (!carrier)
        return false;
    try {
        const QByteArray sealed = stelvane::crypto::NetCrypto::seal(*_key, QByteArray::fromStdString(message.dump()));
        carrier->sendRoom(*_room, sealed);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void PairRoom::showCode(const QString &code)
{
    _onShow = code;
    if (_told == code)
        return;
    // Remembered only once handed to the carrier, so showing the same code again retries a failed
    // attempt.
    if (_say(stelvane::Json{{"t", "qr"}, {"url", stelvane::toStd(code)}}))
        _told = code;
}

void PairRoom::done()
{
    _onShow.reset();
    _say(stelvane::Json{{"t", "paired"}});
}

void PairRoom::close()
{
    _open = false;
    _onShow.reset();
    HubCarrier *carrier = _carrier ? _carrier() : nullptr;
    // Leaving needs the room id, so it comes before the resets.
    if (_room && carrier)
        carrier->leave(*_room);
    _room.reset();
    _key.reset();
    _told.reset();
    if (_want)
        _want(false);
}

} // namespace quorvel
