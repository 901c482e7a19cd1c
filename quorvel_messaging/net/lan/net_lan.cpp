// The network facade's local-network route.

#include "quorvel_messaging/net/lan/lan_carrier.h"
#include "quorvel_messaging/net/net.h"

namespace quorvel {

void Net::makeLan(std::vector<Carrier *> &carriers)
{
    if (!_setup.lanGround || !_me)
        return;
    auto sockets = _setup.lanGround();
    if (!sockets)
        return;
    // The desktop answers the phone link in this process: it stays on while away.
    auto *carrier = new lan::LanCarrier(std::move(sockets), *_me, [this] { return lanPeople(); }, lan::LanPolicy{}, this);
    auto moding = carrier->setMode(_mode);
    Q_UNUSED(moding);
    auto idling = carrier->setAway(_away);
    Q_UNUSED(idling);
    _subs.push_back(connect(carrier, &lan::LanCarrier::changesChanged, this, &Net::changed));
    _lan = carrier;
    carriers.push_back(carrier);
}

// The friends, and the account's own devices under the own-devices key,
// which only those devices hold.
std::vector<Peer> Net::lanPeople() const
{
    std::vector<Peer> people = friends();
    if (const auto own = mineNow())
        people.push_back(*own);
    return people;
}

lan::LanCarrier *Net::lan() const
{
    return _lan.data();
}

} // namespace quorvel
