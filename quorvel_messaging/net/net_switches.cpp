// The network facade's switches: the master switch, each route, the local
// network, the Direct route, helpers only, post-quantum sealing, and the
// relay's pass phrase and the hooks every relay carrier is given.

#include "quorvel_messaging/net/net.h"

#include "quorvel_messaging/net/choice_store.h"
#include "quorvel_messaging/net/hosted_relay.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/lan/lan_carrier.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_messaging/net/tunnel.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_base/quietly.h"

namespace quorvel {

namespace {

const QString kRelayPass = QStringLiteral("relay_pass");

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

// The choice is stored before apply() runs. The signal comes last, and is left out if the facade
// was destroyed during the wait.
QCoro::Task<void> Net::setOn(bool on)
{
    QPointer<Net> self(this);
    if (_state)
        _state->setFlag(QStringLiteral("net_on"), on);
    auto t = apply();
    co_await std::move(t);
    if (self)
        Q_EMIT changed();
}

// The Direct route and the local network have settings of their own, so they are handed on here
// and kept out of the "net_off" list. Other routes are saved in that list, and without a
// switchboard nothing is changed or saved for them.
QCoro::Task<void> Net::setRoute(QString route, bool on)
{
    if (route == QLatin1String("p2p")) {
        auto t = setDirect(on);
        co_await std::move(t);
        co_return;
    }
    if (route == QLatin1String("lan")) {
        auto t = setLan(on);
        co_await std::move(t);
        co_return;
    }
    if (!_switchboard)
        co_return;
    QPointer<Net> self(this);
    if (on)
        _switchboard->switchOn(route);
    // The list is read after switchOn() but before switchOff(), so a route being turned off is not
    // in it yet and is added by hand. If off() gives "lan" and "x" and "y" is being turned off,
    // "x,y" is saved.
    QStringList off;
    for (const QString &id : _switchboard->off()) {
        if (id != QLatin1String("p2p") && id != QLatin1String("lan"))
            off << id;
    }
    if (!on && !off.contains(route))
        off << route;
    if (_state)
        _state->set(QStringLiteral("net_off"), off.join(QLatin1Char(',')));
    if (!on)
        _switchboard->switchOff(route);
    auto t = apply();
    co_await std::move(t);
    if (self)
        Q_EMIT changed();
}

// The choice is saved even when no switchboard exists yet; in that case only the signal follows.
// Without a local network carrier the call does nothing and the choice is not saved.
QCoro::Task<void> Net::setLan(bool on)
{
    if (!_lan)
        co_return;
    QPointer<Net> self(this);
    if (_state)
        _state->set(QStringLiteral("net_lan"), onOff(on));
    if (!_switchboard) {
        Q_EMIT changed();
        co_return;
    }
    QPointer<Switchboard> sb = _switchboard;
    if (on) {
        sb->switchOn(QStringLiteral("lan"));
        // Peers that cannot be read do not undo the switch: the failure is logged and the local
        // network is still refreshed.
        try {
            auto t = readPeers();
            co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"net", QStringLiteral("peers could not be read: %1").arg(stelvane::errorText(e)));
        }
        // The switchboard may have been replaced while the peers were read. The rest of the work
        // belongs to the old one, so it is dropped.
        if (!self || sb != _switchboard)
            co_return;
        if (_lan)
            _lan->refresh();
    } else {
        sb->switchOff(QStringLiteral("lan"));
    }
    if (!self || !sb || sb != _switchboard)
        co_return;
    auto t = apply();
    co_await std::move(t);
    if (self)
        Q_EMIT changed();
}

// Each step is one synchronous change on the event loop, so steps run one
// after another in the order asked.
QCoro::Task<void> Net::setDirect(bool on)
{
    _setDirect(on, true);
    co_return;
}

// With keep false the saved choice stays untouched. tunnelChanged() relies on that: a way out that
// rules direct connections out for now must not overwrite what the user chose.
void Net::_setDirect(bool on, bool keep)
{
    if (keep && _state)
        _state->set(QStringLiteral("net_direct"), onOff(on));
    Q_EMIT changed();
}

// A way out that is switched on, or that has a VPN port, rules out direct connections whatever was
// saved. Otherwise they are allowed unless the saved text is exactly "off", so a new account with
// nothing saved has them on.
bool Net::directChosen() const
{
    // No way out given: connections leave directly.
    if (const Tunnel *way = _setup.wayOut; way && (way->way() != TunnelWay::off || way->vpnPort()))
        return false;
    return !_state || _state->choice(QStringLiteral("net_direct"), QString()) != QLatin1String("off");
}

QCoro::Task<void> Net::tunnelChanged()
{
    _setDirect(directChosen(), false);
    if (auto *relay = qobject_cast<HubCarrier *>(_hub.data()))
        relay->redial(QStringLiteral("the way out changed"));
    Q_EMIT changed();
    co_return;
}

// Gives false both when direct calls are not allowed and when the action itself says no, so the
// result does not tell the two apart.
bool Net::callDirectWith(const QString &id, const std::function<bool(const QString &)> &action) const
{
    if (!directChosen() || helpersOnly() || !action)
        return false;
    return action(id);
}

// Off unless "on" was saved, the reverse of the Direct route's default: a missing store or an
// empty choice reads as false.
bool Net::helpersOnly() const
{
    return _state && _state->choice(QStringLiteral("p2p_helpers_only"), QString()) == QLatin1String("on");
}

void Net::setHelpersOnly(bool on)
{
    if (_state)
        _state->keep(QStringLiteral("p2p_helpers_only"), onOff(on));
    Q_EMIT changed();
}

// Anything but "off" counts as on, so an empty or unfamiliar text leaves post-quantum sealing
// enabled.
bool Net::postQuantumIn(const QString &text)
{
    return text != QLatin1String("off");
}

bool Net::postQuantum() const
{
    return postQuantumIn(_state ? _state->choice(QStringLiteral("fs_pq"), QString()) : QString());
}

// True if at least one bundle listed for this account's own identity wants post-quantum sealing.
// False can also mean that it is not known yet, because it is given until forward secrecy has
// loaded.
bool Net::postQuantumElsewhere() const
{
    if (!_switchboard || !_fs || !_me || !_fs->loaded())
        return false;
    const auto mine = _fs->targets(*_me);
    return std::any_of(mine.begin(), mine.end(), [](const stelvane::crypto::FsBundle &b) { return b.wantsPq; });
}

// Forward secrecy that did not load is tried again every 30 seconds.
void Net::_fsAgain()
{
    if (_fsRetry) {
        _fsRetry->stop();
        _fsRetry->deleteLater();
    }
    _fsRetry = stelvane::Clock::instance().createTimer(this);
    QPointer<stelvane::Timer> timer = _fsRetry;
    connect(timer, &stelvane::Timer::timeout, this, [this, timer] {
        // The pointers are passed as arguments so that they live in the coroutine's frame and can
        // be tested after the load, which any of the three objects may not outlast.
        auto trying = [](QPointer<Net> self, QPointer<stelvane::crypto::ForwardSecrecy> fs,
                         QPointer<stelvane::Timer> timer) -> QCoro::Task<void> {
            bool loaded = fs && fs->loaded();
            if (fs && !loaded) {
                auto t = fs->tryLoad();
                loaded = co_await std::move(t);
            }
            // The timer is compared with the current one because _fsAgain() may have set up
            // another during the load. That newer timer must not be cleared by an older attempt.
            if (loaded && timer && self && self->_fsRetry == timer) {
                timer->stop();
                timer->deleteLater();
                self->_fsRetry = nullptr;
            }
        };
        auto t = trying(this, _fs, timer);
        Q_UNUSED(t);
    });
    _fsRetry->start(fsRetryMs);
}

std::optional<QString> Net::hostedHere() const
{
    return _relayHost ? _relayHost->relayId() : std::nullopt;
}

// ---- pass phrases ----

QCoro::Task<std::optional<Net::JoinPass>> Net::_readJoinPass()
{
    if (!_setup.passStore)
        co_return std::nullopt;
    std::optional<QString> text;
    try {
        auto t = _setup.passStore->read(kRelayPass);
        text = co_await std::move(t);
    } catch (const std::exception &e) {
        stelvane::devLog(u"net", QStringLiteral("the relay's pass phrase was not read: %1").arg(stelvane::errorText(e)));
        co_return std::nullopt;
    }
    if (!text || text->isEmpty())
        co_return std::nullopt;
    // With exceptions turned off, text that is not JSON parses to a discarded value, which then
    // fails the is_object() test.
    const stelvane::Json j = stelvane::Json::parse(text->toStdString(), nullptr, false);
    if (!j.is_object() || !j.contains("u") || !j.contains("p") || !j["u"].is_string() || !j["p"].is_string())
        co_return std::nullopt;
    const QString pass = QString::fromStdString(j["p"].get<std::string>());
    if (pass.isEmpty())
        co_return std::nullopt;
    co_return JoinPass{pass, QString::fromStdString(j["u"].get<std::string>())};
}

// The copy in memory changes before the store is written, so _passFor() uses the new phrase at
// once, even if the write fails. A phrase of blanks clears it and writes an empty text, which
// _readJoinPass() takes as none; " abc " is kept as "abc".
QCoro::Task<void> Net::_keepJoinPass(QString url, QString pass)
{
    const QString trimmed = pass.trimmed();
    QString secret;
    if (trimmed.isEmpty()) {
        _joinPass.reset();
    } else {
        _joinPass = JoinPass{trimmed, url};
        secret = QString::fromStdString(
            stelvane::Json{{"u", stelvane::toStd(url)}, {"p", stelvane::toStd(trimmed)}}.dump());
    }
    if (!_setup.passStore)
        co_return;
    try {
        auto t = _setup.passStore->write(kRelayPass, secret);
        co_await std::move(t);
    } catch (const std::exception &e) {
        stelvane::devLog(u"net", QStringLiteral("the relay's pass phrase was not kept: %1").arg(stelvane::errorText(e)));
    }
}

// A relay hosted here answers with its own phrase, ahead of any saved one. A saved phrase goes out
// only for exactly the address it was saved with, so changing relay does not send it to the new
// one.
std::optional<QString> Net::_passFor(const QString &url) const
{
    if (_relayHost && _relayHost->isMine(url))
        return _relayHost->ownPass();
    if (_joinPass && _joinPass->url == url)
        return _joinPass->pass;
    return std::nullopt;
}

QCoro::Task<void> Net::setRelayPass(QString pass)
{
    QPointer<Net> self(this);
    auto t = _keepJoinPass(hubUrl(), std::move(pass));
    co_await std::move(t);
    if (!self)
        co_return;
    // The carrier is told after the phrase is in place, because its passPhrase hook looks the
    // phrase up through _passFor().
    if (auto *relay = qobject_cast<HubCarrier *>(_hub.data()))
        relay->passAgain();
    Q_EMIT changed();
}

// ---- the relay carrier's hooks ----

void Net::fitHub(Carrier *carrier)
{
    auto *relay = qobject_cast<HubCarrier *>(carrier);
    if (!relay)
        return;
    QPointer<Net> self(this);
    QPointer<HubCarrier> held = relay;
    relay->passPhrase = [self, held]() -> std::optional<QString> {
        if (!self || !held)
            return std::nullopt;
        // The address is asked of the carrier at each call, so the phrase matches where it points
        // at that moment.
        return self->_passFor(held->url());
    };
    // The key names the place that keeps the rooms, not the address dialled. Unless the carrier
    // names a keeper, every official relay maps to the shared hub, so a joining time kept through
    // one official relay is found again through another.
    auto roomKey = [held](const QString &room) {
        const QString keeper = held ? official_relays::roomsKeptAt(held->url(), held->roomsKeeper()) : QString();
        return QStringLiteral("hub_room_at|") + keeper + QLatin1Char('|') + room;
    };
    relay->joinedAtOf = [self, roomKey](const QString &room) -> std::optional<qint64> {
        if (!self)
            return std::nullopt;
        bool ok = false;
        const qint64 at = self->recall(roomKey(room)).toLongLong(&ok);
        // A time that is absent or not a number gives no value instead of 0, which would read as a
        // real moment.
        return ok ? std::optional<qint64>(at) : std::nullopt;
    };
    // setPush() reaches the carrier present at that time, so one fitted later is given the stored
    // value here.
    if (_push)
        relay->setPush(_push);
    relay->keepJoinedAt = [self, roomKey](const QString &room, qint64 at) {
        if (self)
            self->remember(roomKey(room), QString::number(at));
    };
    _presenceOf(relay);
}

// The facade follows the carrier's presence counter and gives it what the
// device says of itself and whom it watches.
HubCarrier *Net::_presenceOf(HubCarrier *carrier)
{
    // The previous carrier's signal is cut first, so that a replaced carrier no longer moves the
    // counter.
    QObject::disconnect(_hubPresence);
    _hubPresence = connect(carrier, &HubCarrier::presenceChanged, this, [this] { _presenceChanged(); });
    carrier->setAwayNow(_away);
    carrier->setMode(_mode);
    if (!_watched.isEmpty())
        carrier->watch(QStringList(_watched.begin(), _watched.end()));
    return carrier;
}

void Net::_presenceChanged()
{
    _presenceTick += 1;
    Q_EMIT presenceTicked(_presenceTick);
}

// Being away outweighs the mode: "busy" shows as online, but not while away. Modes other than
// "online" and "busy" do not show.
bool Net::showsOnline() const { return !_away && (_mode == u"online" || _mode == u"busy"); }

bool Net::_sayOnlineInStelvane()
{
    const bool online = showsOnline();
    Q_EMIT onlineShown(online);
    return online;
}

void Net::setPush(std::optional<stelvane::Json> push)
{
    // Stored as well as passed on, so that fitHub() can give it to a carrier made later.
    _push = std::move(push);
    if (auto *relay = qobject_cast<HubCarrier *>(_hub.data()))
        relay->setPush(_push);
}

} // namespace quorvel
