// The network facade's local-network route.

#include "quorvel_messaging/net/lan/lan_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "stelvane_base/clock.h"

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
    _subs.push_back(connect(carrier, &lan::LanCarrier::changesChanged, this, &Net::lanChangedNow));
    _lan = carrier;
    carriers.push_back(carrier);
}

// Every change is counted; the facade's listeners are told only when an
// account is newly linked, and then at most once in lanSayEveryMs, so a busy
// network does not rebuild every screen that follows the facade.
void Net::lanChangedNow()
{
    ++_lanChanges;
    Q_EMIT lanChanged(_lanChanges);
    const QSet<QString> now = _lan ? _lan->linkedAccounts() : QSet<QString>();
    bool fresh = false;
    for (const QString &id : now) {
        if (!_lanLinked.contains(id)) {
            fresh = true;
            break;
        }
    }
    _lanLinked = now;
    if (!fresh || _lanTimer)
        return;
    auto &clock = stelvane::Clock::instance();
    const qint64 since = _lanSaidAt ? clock.monotonicMs() - *_lanSaidAt : lanSayEveryMs;
    if (since >= lanSayEveryMs) {
        tellLan();
        return;
    }
    _lanTimer = clock.createTimer(this);
    _lanTimer->setSingleShot(true);
    stelvane::Timer *timer = _lanTimer;
    connect(timer, &stelvane::Timer::timeout, this, [this, timer] {
        if (_lanTimer == timer)
            _lanTimer = nullptr;
        timer->deleteLater();
        tellLan();
    });
    timer->start(lanSayEveryMs - since);
}

void Net::tellLan()
{
    _lanSaidAt = stelvane::Clock::instance().monotonicMs();
    Q_EMIT changed();
}

void Net::forgetLanTelling()
{
    _lanLinked.clear();
    _lanSaidAt.reset();
    if (_lanTimer) {
        _lanTimer->stop();
        _lanTimer->deleteLater();
        _lanTimer = nullptr;
    }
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
