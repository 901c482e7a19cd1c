/*
 * Sets up, runs and takes down an account's message routes behind one object: a relay hub, data
 * texts, the local network and radio. Start-up builds them in a fixed order, from the device id
 * and signer through the peers, carriers and stores to the switchboard. After that, apply decides
 * which carriers run, from the on setting, the peer list and the reasons collected by want.
 * Outgoing envelopes pass from send to the switchboard; incoming ones return through onArrival to
 * the handlers and the received signal. The coroutines hold a QPointer to the Net because it may
 * be deleted while they wait. Shutdown takes the parts away in dependency order and clears the
 * identity last.
 */
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/bounded.h"
#include "quorvel_messaging/net/relay_choice.h"
#include "stelvane_base/bytes.h"

#include "quorvel_messaging/net/choice_store.h"
#include "quorvel_messaging/net/homes.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/kept_values.h"
#include "quorvel_messaging/net/lan/lan_carrier.h"
#include "quorvel_messaging/net/lora_carrier.h"
#include "quorvel_messaging/net/lora_route.h"
#include "quorvel_messaging/net/own_room.h"
#include "quorvel_messaging/net/routes_kept.h"
#include "quorvel_messaging/net/sms_carrier.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/net/hosted_relay.h"
#include "quorvel_messaging/net/site_host.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/quietly.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_crypto.h"

#include <QRegularExpression>
#include <QUrl>

#include <utility>

namespace quorvel {

using stelvane::crypto::ForwardSecrecy;
using stelvane::crypto::NetCrypto;

using stelvane::errorText;

namespace {

// One string for the whole process, made on first use. Every Net reads the same value, and an
// empty string stands for the built-in default address.
QString &homeHubSetting()
{
    static QString url;
    return url;
}

// Accepts 32 lower-case hex digits, the form deviceIdFor makes from 16 random bytes.
bool isDeviceId(const QString &id)
{
    return stelvane::isLowerHex(id, 32);
}

// Saves a store once more, then lets it go (unless it went meanwhile).
template <class Store>
QCoro::Task<void> flushAndLetGo(QPointer<Store> store, QString failure)
{
    auto t = stelvane::quietly(QStringLiteral("net"), failure, store->flush());
    co_await std::move(t);
    // The QPointer is asked again because the store may have been deleted while the flush was
    // awaited. deleteLater leaves the deletion to the event loop, so code of the store that is
    // still on the stack can return first.
    if (store)
        store->deleteLater();
}

} // namespace

Net::Net(QObject *parent) : QObject(parent) {}

Net::Net(Places places, QObject *parent) : QObject(parent), _places(std::move(places)) {}

// Cuts the connections while the members their slots use still exist. Nothing is flushed here;
// saving the stores is the work of shutdown, which has to be awaited before this runs.
Net::~Net()
{
    for (auto &c : _subs)
        QObject::disconnect(c);
}

QString Net::homeHub()
{
    const QString &set = homeHubSetting();
    return set.isEmpty() ? defaultRelayAddress() : set;
}

// Changes only what homeHub and hubUrl answer from now on. A carrier that already exists keeps the
// address it was made with.
void Net::setHomeHub(const QString &url)
{
    homeHubSetting() = url;
}

// Works before start as well: without a settings store or a forward-secrecy object, only the flag
// changes. makeForwardSecrecy later reads "fs_pq" again and overwrites the flag, so a choice made
// before there is a store does not last past start-up.
void Net::setPostQuantum(bool on)
{
    if (_state)
        _state->keep(QStringLiteral("fs_pq"), on ? QStringLiteral("on") : QStringLiteral("off"));
    if (_fs)
        _fs->setPostQuantum(on);
    _postQuantumNow = on;
    Q_EMIT changed();
}

// The network counts as on until a choice has been stored. Once "net_on" exists, any text other
// than "on" means off.
bool Net::on() const
{
    if (!_state || !_state->has(QStringLiteral("net_on")))
        return true;
    return _state->choice(QStringLiteral("net_on"), QString()) == QLatin1String("on");
}

// Needs the carrier as well as the setting, so it answers false before makeLan has run and after
// shutdown, whatever "net_lan" holds.
bool Net::lanOn() const
{
    return _lan && _state && _state->choice(QStringLiteral("net_lan"), QString()) == QLatin1String("on");
}

bool Net::isFormerDefaultHub(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("wss") || url.port() != -1 || url.path() != QLatin1String("/hub") ||
        url.hasQuery())
        return false;
    const QString host = url.host().toLower();
    // Both hosts are lowered before they are compared, so a difference in case alone does not make
    // the current default look like a former one.
    const QString current = QUrl(homeHub()).host().toLower();
    return host != current && isSiteHost(host);
}

// The stored address counts only if it is not empty, is not a former default and can be used;
// otherwise the home hub is the answer. The setting itself is left alone, so a stored former
// default follows the current home hub without being rewritten.
QString Net::hubUrl() const
{
    const QString set = _state ? _state->choice(QStringLiteral("net_hub"), QString()).trimmed() : QString();
    if (!set.isEmpty() && !isFormerDefaultHub(set) && relay_choice::usableHub(set))
        return set;
    return homeHub();
}

// Runs at the start of start-up, before a carrier is made from the address. The rejected text
// moves to "net_hub_set_aside" and "net_hub" becomes empty, so the user's entry is kept and the
// next run does not set it aside again.
void Net::setAsideUnusableHub()
{
    _hubSetAside.reset();
    if (!_state)
        return;
    const QString set = _state->choice(QStringLiteral("net_hub"), QString());
    if (relay_choice::usableHub(set))
        return;
    // Limits the text for the log and the event to 80 characters: 80 stay whole, while 81 become
    // the first 79 and an ellipsis. The full text is what gets stored.
    const QString shown = set.size() > 80 ? set.left(79) + QChar(0x2026) : set;
    stelvane::devLog(u"net", QStringLiteral("the stored relay address \"%1\" can't be dialled; set aside, the default "
                                            "relay is used")
                                 .arg(shown));
    // Known as set aside before the settings say so: their listeners ask.
    _hubSetAside = set;
    _state->set(QStringLiteral("net_hub_set_aside"), set);
    _state->set(QStringLiteral("net_hub"), QString());
    note(QStringLiteral("The relay address \"%1\" couldn't be used; set aside for the default relay").arg(shown),
         std::nullopt);
    Q_EMIT changed();
}

// The own account is answered through mineNow and needs no entry in the peer list. An unknown id
// gives none.
std::optional<Peer> Net::byId(const QString &id) const
{
    if (_me && id == *_me)
        return mineNow();
    for (const Peer &p : _peers) {
        if (p.id == id)
            return p;
    }
    return std::nullopt;
}

std::vector<Peer> Net::people() const
{
    return _peers;
}

// Keeps the order of the peer list. What counts as a friend is settled in readPeers.
std::vector<Peer> Net::friends() const
{
    std::vector<Peer> out;
    for (const Peer &p : _peers) {
        if (_friends.contains(p.id))
            out.push_back(p);
    }
    return out;
}

// Takes the first of name and address that is present and not empty, then falls back to the first
// six characters of the id: "a1b2c3d4" is shown as "a1b2c3".
QString Net::who(const Peer &peer)
{
    if (peer.name && !peer.name->isEmpty())
        return *peer.name;
    if (peer.address && !peer.address->isEmpty())
        return *peer.address;
    return peer.id.left(6);
}

// The handle comes from a counter that only goes up, so a handle that was dropped is not given to
// a later handler and dropping it twice does no harm.
int Net::onReceived(ReceivedHandler handler)
{
    const int handle = _nextHandler++;
    _handlers.emplace_back(handle, std::move(handler));
    return handle;
}

void Net::dropHandler(int handle)
{
    std::erase_if(_handlers, [handle](const auto &h) { return h.first == handle; });
}

// The newest event goes in front and the oldest falls off the back. One removal is enough because
// each call adds just one entry.
void Net::note(const QString &text, std::optional<QString> via)
{
    _events.insert(_events.begin(), NetEvent{text, std::move(via), stelvane::Clock::instance().nowMs()});
    if (_events.size() > size_t(kMostEvents))
        _events.pop_back();
    Q_EMIT changed();
}

// Writes the event for a ping or a radio greeting first, then calls the handlers in the order they
// were added, and emits received last. Envelopes of other kinds leave no event here.
void Net::onArrival(const Received &r)
{
    const QString kind = r.envelope.kind();
    if (kind == QLatin1String("ping"))
        note(QStringLiteral("A test came from ") + who(r.peer), r.via);
    else if (kind == QLatin1String("loraHi"))
        note(who(r.peer) + QStringLiteral(" is on LoRa"), r.via);
    const auto handlers = _handlers; // a handler that changes the list affects the next envelope only
    for (const auto &[handle, fn] : handlers) {
        // Each handler has its own try, so one that throws is logged and the remaining handlers
        // and the signal still get the envelope.
        try {
            fn(r);
        } catch (const std::exception &e) {
            stelvane::devLog(u"net", QStringLiteral("a handler of %1 failed: %2").arg(r.envelope.toString(), errorText(e)));
        }
    }
    Q_EMIT received(r);
}

// Tells whether the settings were carried over from another device. An empty "p2p_id" gives no
// sign of that and answers false; with an id present and no way to read secrets, the answer is
// true.
QCoro::Task<bool> Net::restoredHere()
{
    // A direct-route node id with no node key beside it: the settings came
    // from another device, the key did not.
    if (!_state || _state->choice(QStringLiteral("p2p_id"), QString()).isEmpty())
        co_return false;
    if (!_setup.secretRead)
        co_return true;
    try {
        auto t = _setup.secretRead(QStringLiteral("p2p_node"));
        const std::optional<QString> node = co_await std::move(t);
        co_return !node || node->isEmpty();
    } catch (const std::exception &) {
        // A secret store that fails to answer does not count as a restore. Otherwise a passing
        // read error would cost this device its id.
        co_return false;
    }
}

// Reads the peers and works out the friends in local variables, then replaces both members
// together after the last wait. A failing read therefore leaves the previous lists as they were,
// which refresh relies on.
QCoro::Task<void> Net::readPeers()
{
    if (!_setup.peers)
        co_return;
    QPointer<Net> self(this);
    auto t = _setup.peers();
    std::vector<Peer> fresh = co_await std::move(t);
    if (!self)
        co_return;
    QSet<QString> friends;
    if (_setup.friendsAmong) {
        // Friends are told apart only for the local-network route.
        if (_state && _state->choice(QStringLiteral("net_lan"), QString()) == QLatin1String("on")) {
            // The previous friends are handed in along with the fresh peers. When "net_lan" is not
            // "on" this call is skipped and the friend set ends up empty.
            auto working = _setup.friendsAmong(fresh, _friends);
            friends = co_await std::move(working);
            if (!self)
                co_return;
        }
    } else {
        // With no way to tell friends apart, every peer counts as one.
        for (const Peer &p : fresh)
            friends.insert(p.id);
    }
    QSet<QString> known;
    for (const Peer &p : fresh)
        known.insert(p.id);
    // Friends stay a subset of the peers. If the peers are A and B and the answer names B and C,
    // only B is kept.
    friends.intersect(known);
    _peers = std::move(fresh);
    _friends = std::move(friends);
}

// Start-up reads as its steps: the device id, the signer, the peers, the
// relay carrier and homes, forward secrecy, the seen record, then the
// switchboard with the routes the user switched off.

QCoro::Task<QString> Net::deviceIdFor(ChoiceStore *state)
{
    QPointer<Net> self(this);
    QString device = state->choice(QStringLiteral("hub_device"), QString());
    bool restored = false;
    if (device.size() == 32) {
        auto t = restoredHere();
        restored = co_await std::move(t);
        if (!self)
            co_return QString();
    }
    // A backup restored on this machine: the old device id stays on record,
    // and this device starts with a new one.
    if (restored) {
        // Stored as "id:milliseconds". makeForwardSecrecy splits it at the colon and tells forward
        // secrecy which device this one replaces, and since when.
        state->set(QStringLiteral("hub_device_was"),
                   device + QLatin1Char(':') + QString::number(stelvane::Clock::instance().nowMs()));
        // Clearing "p2p_id" also ends the restored state: restoredHere answers false for an empty
        // id, so the next start does not throw away the new device id as well.
        for (const char *key : {"p2p_id", "p2p_card", "p2p_told"})
            state->set(QString::fromLatin1(key), QString());
        device.clear();
    }
    if (device.size() != 32 || !isDeviceId(device)) {
        device = NetCrypto::hex(NetCrypto::randomBytes(16));
        state->set(QStringLiteral("hub_device"), device);
    }
    co_return device;
}

// Must come after makeCarriers, since it attaches the homes to the hub made there. A hub that is
// not a HubCarrier arrives as null.
void Net::makeHomes(ChoiceStore *state)
{
    // The two functions can outlive the settings store. Once it is gone, reads give an empty text
    // and writes are dropped.
    QPointer<ChoiceStore> prefs = state;
    _homes = new Homes(
        _setup.signer, [prefs](const QString &key) { return prefs ? prefs->choice(key, QString()) : QString(); },
        [prefs](const QString &key, const QString &text) {
            if (prefs)
                prefs->keep(key, text);
        },
        this);
    _homes->attach(qobject_cast<HubCarrier *>(_hub.data()));
    _homes->useWayOut(_setup.wayOut);
    _subs.push_back(connect(_homes, &Homes::changed, this, &Net::changed));
}

// Needs the device id, and must run before makeSwitchboard, which is handed the object made here.
void Net::makeForwardSecrecy(ChoiceStore *state)
{
    auto settings = std::make_shared<ChoiceFsStore>(state);
    auto secrets = _setup.secrets ? _setup.secrets : std::make_shared<stelvane::crypto::MemoryFsStore>();
    _fs = new ForwardSecrecy(_deviceId, settings, secrets, this);
    // Post-quantum is on unless the setting says "off", so a missing setting means on.
    const bool postQuantum = state->choice(QStringLiteral("fs_pq"), QString()) != QLatin1String("off");
    _fs->setPostQuantum(postQuantum);
    _postQuantumNow = postQuantum;
    const QStringList was = state->choice(QStringLiteral("hub_device_was"), QString()).split(QLatin1Char(':'));
    bool timeOk = false;
    // Exactly two pieces are needed, a 32-character id and a number. An empty setting splits into
    // one empty piece, so on a device that replaced nothing setReplaced is not called.
    const qint64 wasAt = was.size() == 2 ? was[1].toLongLong(&timeOk) : 0;
    if (was.size() == 2 && was[0].size() == 32 && timeOk)
        _fs->setReplaced(was[0], wasAt);
    QPointer<Net> hearing(this);
    // The callbacks check that the Net still exists, and leave out the user's own account so that
    // only devices of other accounts are reported.
    _fs->setCallbacks(
        [hearing](const QString &account, const stelvane::crypto::FsBundle &bundle, bool unnamedOld) {
            if (hearing && account != hearing->_me)
                Q_EMIT hearing->friendDeviceHeard(account, bundle.device, bundle.replaces, unnamedOld);
        },
        [hearing](const QString &account) {
            if (hearing && account != hearing->_me)
                Q_EMIT hearing->unnamedOldSeen(account);
        });
}

// Must run once the account id, forward secrecy and the seen record are in place, because all
// three go into the constructor.
void Net::makeSwitchboard(ChoiceStore *state, std::vector<Carrier *> carriers)
{
    _switchboard = new Switchboard(std::move(carriers), _fs, *_me, this, _seen, this);
    if (_setup.retired)
        _switchboard->retired = _setup.retired;
    // Applies the stored list of switched-off routes. The entries "p2p" and "lan" are passed over
    // because they are settled below: with "sms,lan" stored, sms goes off here, while the local
    // network follows "net_lan" alone.
    for (const QString &id : state->choice(QStringLiteral("net_off"), QString()).split(QLatin1Char(','))) {
        if (!id.isEmpty() && id != QLatin1String("p2p") && id != QLatin1String("lan"))
            _switchboard->switchOff(id);
    }
    // The direct route is switched off on every start, whatever the settings hold.
    _switchboard->switchOff(QStringLiteral("p2p"));
    if (_lan && !lanOn())
        _switchboard->switchOff(QStringLiteral("lan"));
    _subs.push_back(connect(_switchboard, &Switchboard::changed, this, &Net::changed));
    // The counter goes up with each change, so listeners get a different number each time and can
    // tell a new state from one they have handled.
    _subs.push_back(connect(_switchboard, &Switchboard::usedChanged, this, [this] {
        ++_routesUsedChanges;
        Q_EMIT routesUsedChanged(_routesUsedChanges);
    }));
    _subs.push_back(connect(_switchboard, &Switchboard::received, this, &Net::onArrival));
}

// The hub, the phone's texts and the local network, in the order the switchboard tries them.
std::vector<Carrier *> Net::makeCarriers()
{
    std::vector<Carrier *> carriers;
    // A maker supplied by the setup takes the place of the usual HubCarrier. It may give null, and
    // then the switchboard gets no hub at all.
    _hub = _setup.hubMaker ? _setup.hubMaker(hubUrl(), _setup.signer, this) : hubFor(hubUrl(), _setup.signer);
    fitHub(_hub);
    if (_hub)
        carriers.push_back(_hub);
    PhoneTexts *port = _setup.phoneTexts ? _setup.phoneTexts() : nullptr;
    // The carrier for texts is made even on a device with no port for them, and is then given
    // null.
    auto *texts = new SmsCarrier(port, this);
    // The carrier becomes the port's parent, so deleting the carrier in shutdown deletes the port
    // too.
    if (port)
        port->setParent(texts);
    _texts = port;
    _sms = texts;
    carriers.push_back(texts);
    makeLan(carriers);
    return carriers;
}

// The radio route, the kept routes and the way out; the peers read again when they change.
void Net::startRoutes(ChoiceStore *state)
{
    _lora = new LoraRoute(this, state, this);
    _lora->attach();
    _subs.push_back(connect(_lora, &LoraRoute::changed, this, &Net::changed));
    keepRoutes();
    followWayOut();
    // Changed preferences or a new buddy list: the peers are read again.
    if (_setup.peersChanged)
        _subs.push_back(_setup.peersChanged(this, [this] {
            // Not awaited. refresh catches a failing read of the peers itself and keeps the old
            // list.
            auto t = refresh();
            Q_UNUSED(t);
        }));
}

// Does nothing when a network already stands or is being built. After a failure the reason is in
// _setupProblem and changed is still emitted, so a listener learns the outcome either way.
QCoro::Task<void> Net::start(ChoiceStore *state, NetSetup setup)
{
    // A device that follows a phone never runs a network of its own.
    if (setup.followsPhone && setup.followsPhone())
        co_return;
    if (_switchboard || _starting || !state)
        co_return;
    // Set before the first wait: until the switchboard exists, this flag is the only thing that
    // stops a second call from building everything twice.
    _starting = true;
    QPointer<Net> self(this);
    _state = state;
    // The setup is kept in the member before anything is made, since each of the make steps reads
    // its parts from there.
    _setup = std::move(setup);
    // Without the client's way out the network keeps one of its own, off.
    if (!_setup.wayOut) {
        // Kept across runs: shutdown clears the setup but not this object, so a later start uses
        // the same one again.
        if (!_ownWayOut)
            _ownWayOut = std::make_unique<Tunnel>();
        _setup.wayOut = _ownWayOut.get();
    }
    setAsideUnusableHub();

    auto deviceTask = deviceIdFor(state);
    const QString device = co_await std::move(deviceTask);
    if (!self)
        co_return;
    _deviceId = device;

    try {
        // The identity is asked for only when the setup brought no signer of its own.
        if (!_setup.signer && _setup.identity) {
            auto t = _setup.identity();
            auto signer = co_await std::move(t);
            if (!self)
                co_return;
            _setup.signer = std::move(signer);
        }
        // Without a signer there is no account id, and the later steps need one. The throw ends in
        // the catch below, which records the text as the setup problem.
        if (!_setup.signer)
            throw stelvane::UserError(QStringLiteral("The network identity is not available."));
        _me = _setup.signer->id();

        auto passTask = _readJoinPass();
        _joinPass = co_await std::move(passTask);
        if (!self)
            co_return;

        auto peersTask = readPeers();
        co_await std::move(peersTask);
        if (!self)
            co_return;

        std::vector<Carrier *> carriers = makeCarriers();
        makeHomes(state);

        makeForwardSecrecy(state);
        QPointer<ForwardSecrecy> fs = _fs;
        auto loadTask = fs->tryLoad();
        const bool loaded = co_await std::move(loadTask);
        if (!self)
            co_return;
        // Start-up goes on without the stored state; the failure is logged and _fsAgain is called.
        if (!loaded) {
            stelvane::devLog(u"net", QStringLiteral("forward secrecy did not load; envelopes go in the older seal"));
            _fsAgain();
        }

        _seen = new SeenEnvelopes(std::make_shared<ChoiceFsStore>(state), this);
        // Loading is started but not waited for, so a slow or failing read does not hold up the
        // routes.
        auto seenTask = stelvane::quietly(QStringLiteral("net"), QStringLiteral("the seen envelopes did not load"),
                                          _seen->load());
        Q_UNUSED(seenTask);

        makeSwitchboard(state, std::move(carriers));
        startOwn();
        startRoutes(state);
        // The relay hosted here, with its dialler, before the routes start:
        // an account that lives on it is dialled through it from the first.
        startRelayHost();
        // An earlier failure is forgotten only here, once everything has been built. What remains
        // is to start the carriers and to replay the early texts.
        _setupProblem.reset();
        auto applyTask = apply();
        co_await std::move(applyTask);
        if (!self)
            co_return;
        // Comes after the switchboard is connected to onArrival, so that the replayed texts have
        // somewhere to go.
        auto drainTask = drainTexts();
        co_await std::move(drainTask);
        if (!self)
            co_return;
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        _setupProblem = errorText(e);
        stelvane::devLog(u"net", QStringLiteral("the network could not be set up: %1").arg(*_setupProblem));
    }
    _starting = false;
    Q_EMIT changed();
}

// Clears the table in memory first, then the stored copy. With no live record, such as before
// start, it goes to the store directly, taking the setup's or else the default one.
QCoro::Task<void> Net::forgetRoutesUsed()
{
    if (_switchboard)
        _switchboard->clearUsed();
    if (_routesKept) {
        auto wiping = _routesKept->wipe();
        co_await std::move(wiping);
    } else {
        auto store = _setup.routesStore ? _setup.routesStore : routesStore()();
        if (store) {
            auto forgetting = RoutesKept::forget(store);
            co_await std::move(forgetting);
        }
    }
}

// The way out tells this facade when it changes.
void Net::followWayOut()
{
    Tunnel *way = _setup.wayOut;
    if (!way)
        return;
    // The way out can belong to the client and outlive this Net, so the callback checks that the
    // Net exists. shutdown takes the callback away again, guided by _wayOutHooked.
    QPointer<Net> self(this);
    way->wayChanged = [self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto t = self->tunnelChanged();
        co_await std::move(t);
    };
    _wayOutHooked = true;
}

// Records which route each peer last used. Saving is connected before the old record is read, and
// seedRoutes then fills the switchboard in the background.
void Net::keepRoutes()
{
    if (!_setup.routesStore || !_switchboard || !_me)
        return;
    _routesKept = new RoutesKept(_setup.routesStore, *_me, this);
    QPointer<Switchboard> sb = _switchboard;
    QPointer<RoutesKept> kept = _routesKept;
    _subs.push_back(connect(_switchboard, &Switchboard::usedChanged, this, [sb, kept] {
        if (!sb || !kept)
            return;
        // Gets a function instead of a finished list, so the uses are read at the moment the
        // record asks for them and not at the moment of the signal.
        kept->changed([sb]() {
            RouteUses uses;
            if (sb) {
                for (const auto &[peer, use] : sb->used())
                    uses.emplace_back(peer, use);
            }
            return uses;
        });
    }));
    auto t = seedRoutes(sb, kept);
    Q_UNUSED(t);
}

// Puts the stored routes into the switchboard. A failed read is passed over, and the run begins
// without remembered routes.
QCoro::Task<void> Net::seedRoutes(QPointer<Switchboard> sb, QPointer<RoutesKept> kept)
{
    QPointer<Net> self(this);
    RouteUses uses;
    try {
        auto t = kept->read();
        uses = co_await std::move(t);
    } catch (const std::exception &) {
        co_return;
    }
    // Only while this run's switchboard and record are still the ones in use.
    if (!self || !sb || !kept || sb != _switchboard || kept != _routesKept)
        co_return;
    InsertionMap<RouteUse> seed;
    for (const auto &[peer, use] : uses)
        seed.set(peer, use);
    sb->seedUsed(seed);
}

// Brings the carriers in line with the current state, and can be called again after any change.
// With the network on and peers present, the whole switchboard starts. Otherwise everything stops,
// except that the hub alone stays up while want holds a reason and the hub is not switched off.
// With no peers and one reason, for example, the hub starts and the texts and local network stop.
QCoro::Task<void> Net::apply()
{
    if (!_switchboard)
        co_return;
    QPointer<Net> self(this);
    QPointer<Switchboard> sb = _switchboard;
    if (!on() || _peers.empty()) {
        if (_wants.isEmpty() || sb->off().contains(QStringLiteral("hub"))) {
            auto t = sb->stop();
            co_await std::move(t);
        } else {
            // The carriers are copied into guarded pointers because setHub or shutdown may delete
            // one while another is being awaited.
            std::vector<QPointer<Carrier>> listed;
            for (Carrier *c : sb->carriers())
                listed.push_back(c);
            for (const auto &c : listed) {
                if (!c)
                    continue;
                if (c->id() == QLatin1String("hub")) {
                    // A carrier that fails to start or stop is logged, and the loop goes on to the
                    // next.
                    auto t = stelvane::quietly(QStringLiteral("net"), c->id() + QStringLiteral(" did not start"),
                                               c->start());
                    co_await std::move(t);
                } else {
                    auto t = stelvane::quietly(QStringLiteral("net"), c->id() + QStringLiteral(" did not stop"),
                                               c->stop());
                    co_await std::move(t);
                }
                if (!self)
                    co_return;
            }
        }
    } else {
        sb->start();
        if (auto *relay = qobject_cast<HubCarrier *>(sb->carrier(QStringLiteral("hub")))) {
            // The relay is asked about the peers and the extra ids from watch together. An id in
            // both appears twice in the list.
            QStringList ids;
            for (const Peer &p : _peers)
                ids << p.id;
            for (const QString &id : _watched)
                ids << id;
            relay->watch(ids);
        }
    }
}

// Dereferences the way out, so _setup.wayOut must be set before. start sees to that by supplying
// its own when the client gives none.
Carrier *Net::hubFor(const QString &url, std::shared_ptr<stelvane::crypto::NetSigner> signer)
{
    auto *relay = new HubCarrier(std::move(signer), url, *_setup.wayOut, this);
    if (_setup.moves)
        relay->useMoves(_setup.moves);
    QPointer<Net> self(this);
    relay->deviceId = [self] { return self ? self->deviceId() : QString(); };
    return relay;
}

ChoiceStore *Net::state() const
{
    return _state.data();
}

QCoro::Task<void> Net::setHub(QString address, std::optional<HubRelay> relay)
{
    auto t = setHub(std::move(address), std::move(relay), std::nullopt);
    co_await std::move(t);
}

// Moves to another relay in steps whose order matters: check the address, move the home, store the
// address, keep the pass, then replace the carrier. An unusable address throws before anything has
// changed. Before start has built a switchboard, the replacement is left out.
QCoro::Task<void> Net::setHub(QString address, std::optional<HubRelay> relay, std::optional<QString> pass)
{
    QPointer<Net> self(this);
    const QString trimmed = address.trimmed();
    if (!relay_choice::usableHub(trimmed))
        throw stelvane::UserError(QStringLiteral("That isn't a relay server's address. It looks like "
                                                 "wss://relay.example.com/hub."));
    // An empty address stands for the home hub. The setting below still gets the empty text, so
    // the choice keeps following the default if that changes.
    QString target = trimmed;
    if (target.isEmpty())
        target = homeHub();
    if (_homes) {
        if (const auto home = Homes::addressOf(relay, target)) {
            auto moving = stelvane::quietly(QStringLiteral("net"), QStringLiteral("the home did not move"),
                                            _homes->moveTo(*home));
            // Waits ten seconds at most, so an old relay that does not answer cannot block the
            // change to a new one.
            auto limited = bounded::orNone<bool>(bounded::detail::unit(std::move(moving)), 10000);
            co_await std::move(limited);
            if (!self)
                co_return;
        }
    }
    // Has to be stored before the new carrier is made, because that one gets its address from
    // hubUrl, which reads this setting.
    if (_state)
        _state->set(QStringLiteral("net_hub"), trimmed);
    if (pass) {
        auto keeping = _keepJoinPass(trimmed, *pass);
        co_await std::move(keeping);
        if (!self)
            co_return;
    }
    if (_switchboard && _hub && _me) {
        QPointer<Carrier> old = _hub;
        auto signer = _setup.signer;
        // The old hub's presence signal is cut before the hub stops, so its stopping is not taken
        // for news about the peers.
        QObject::disconnect(_hubPresence);
        auto stopping = stelvane::quietly(QStringLiteral("net"), QStringLiteral("the old relay did not stop"), old->stop());
        co_await std::move(stopping);
        if (!self)
            co_return;
        Carrier *fresh = _setup.hubMaker ? _setup.hubMaker(hubUrl(), signer, this) : hubFor(hubUrl(), signer);
        fitHub(fresh);
        _hub = fresh;
        if (_homes)
            _homes->attach(qobject_cast<HubCarrier *>(fresh));
        _presenceChanged();
        _switchboard->add(fresh);
        _ownAgain();
        // The old carrier goes only after the new one has taken its place in _hub, the homes and
        // the switchboard.
        if (old)
            old->deleteLater();
        auto applying = apply();
        co_await std::move(applying);
        if (!self)
            co_return;
    }
    Q_EMIT changed();
}

QCoro::Task<UseRelayResult> Net::useRelay(QString address)
{
    auto t = useRelay(std::move(address), AskFirst{}, Decide{});
    co_return co_await std::move(t);
}

// Checks an address the user typed and moves to it if all goes well. The result is {true, none}
// when the user said no to either question, {false, text} when the address, the check or the
// missing pass stands in the way, and the default value when the relay is in use. A Net deleted
// during a wait also gives the default value.
QCoro::Task<UseRelayResult> Net::useRelay(QString address, AskFirst askFirst, Decide decide)
{
    QPointer<Net> self(this);
    const auto tidy = relay_choice::tidyRelayAddress(address);
    if (!tidy)
        co_return UseRelayResult{false, QStringLiteral("That isn't a relay server's address. It looks like "
                                                       "relay.example.com or wss://relay.example.com/hub.")};
    // Called only when the choice stands, so a refusal or a failed check leaves "net_hub_auto" as
    // it was.
    auto chose = [this] {
        if (_state)
            _state->set(QStringLiteral("net_hub_auto"), QStringLiteral("off"));
    };
    // An empty address, the home hub written out and a former default all mean the default relay.
    // They skip the questions and the check, and an empty address is stored so that later changes
    // of the default are followed.
    if (tidy->isEmpty() || *tidy == homeHub() || isFormerDefaultHub(*tidy)) {
        chose();
        if (hubUrl() != homeHub()) {
            auto moving = setHub(QString(), std::nullopt);
            co_await std::move(moving);
        }
        co_return UseRelayResult{};
    }
    // The relay already in use is neither checked nor dialled again; only the choice is recorded.
    if (*tidy == hubUrl()) {
        chose();
        co_return UseRelayResult{};
    }
    if (askFirst) {
        auto asking = askFirst(*tidy);
        const bool goOn = co_await std::move(asking);
        if (!self)
            co_return UseRelayResult{};
        if (!goOn)
            co_return UseRelayResult{true, std::nullopt};
    }
    auto checking = relay_choice::checkRelay(_setup.wayOut, *tidy);
    const RelayCheck check = co_await std::move(checking);
    if (!self)
        co_return UseRelayResult{};
    if (check.problem)
        co_return UseRelayResult{false, check.problem};
    std::optional<QString> pass;
    if (decide) {
        auto deciding = decide(*tidy, check);
        const RelayDecision said = co_await std::move(deciding);
        if (!self)
            co_return UseRelayResult{};
        if (!said.yes)
            co_return UseRelayResult{true, std::nullopt};
        if (said.pass)
            pass = said.pass->trimmed();
    }
    // A relay hosted by this Net needs no typed pass. For any other relay that asks for one, a
    // missing pass or one of nothing but spaces ends the attempt before a setting changes.
    const bool hostedMine = _relayHost && _relayHost->isMine(*tidy);
    if (check.pass && (!pass || pass->isEmpty()) && !hostedMine)
        co_return UseRelayResult{false,
                                 QStringLiteral("This relay asks for a pass phrase: whoever runs it can give it to you.")};
    chose();
    auto moving = setHub(*tidy, check.relay, pass);
    co_await std::move(moving);
    co_return UseRelayResult{};
}

// None means the relay knows nothing of the id, neither present nor seen earlier. It is also the
// answer when there is no HubCarrier.
std::optional<Presence> Net::presenceOfId(const QString &id) const
{
    auto *relay = qobject_cast<HubCarrier *>(_hub.data());
    if (!relay)
        return std::nullopt;
    const bool present = relay->here().contains(id);
    const bool inAway = relay->away().contains(id);
    const bool inBusy = relay->busy().contains(id);
    const auto seen = relay->seenAt(id);
    if (!present && !seen)
        return std::nullopt;
    Presence p;
    // Being in the away set takes online away, and being in the busy set as well turns away into
    // busy. Someone present and in both sets gets online false, away false and busy true, with
    // lastSeen filled in because it is set for whoever is not online.
    p.online = present && !inAway;
    p.away = present && inAway && !inBusy;
    p.busy = present && inBusy;
    if (!p.online)
        p.lastSeen = seen;
    return p;
}

// Keeps a set of reasons, not a count: giving the same reason twice is one entry, and one removal
// ends it. With "a" and "b" held, dropping "a" still leaves the hub wanted. A call that changes
// nothing returns without touching the carriers.
QCoro::Task<void> Net::want(QString reason, bool on)
{
    const bool had = _wants.contains(reason);
    if (had == on)
        co_return;
    if (on)
        _wants.insert(reason);
    else
        _wants.remove(reason);
    auto t = apply();
    co_await std::move(t);
}

QCoro::Task<void> Net::refresh()
{
    if (!_switchboard)
        co_return;
    QPointer<Net> self(this);
    try {
        auto t = readPeers();
        co_await std::move(t);
    } catch (const std::exception &e) {
        // The earlier peers remain in use, so the carriers are still brought up to date below.
        stelvane::devLog(u"net", QStringLiteral("peers could not be read: %1").arg(errorText(e)));
    }
    if (!self)
        co_return;
    if (_lan)
        _lan->refresh();
    auto t = apply();
    co_await std::move(t);
    if (self)
        Q_EMIT changed();
}

// The mode is kept in the member even when no carrier exists yet. The local network's answer is
// not waited for.
void Net::setMode(const QString &mode)
{
    _mode = mode;
    _sayOnlineInStelvane();
    if (auto *relay = qobject_cast<HubCarrier *>(_hub.data()))
        relay->setMode(mode);
    if (_lan) {
        auto t = _lan->setMode(mode);
        Q_UNUSED(t);
    }
}

void Net::setAway(bool away)
{
    _away = away;
    _sayOnlineInStelvane();
    if (auto *relay = qobject_cast<HubCarrier *>(_hub.data()))
        relay->setAwayNow(away);
    if (_lan) {
        auto t = _lan->setAway(away);
        Q_UNUSED(t);
    }
}

// Ids add up over the calls. They are remembered because apply hands them to the relay again,
// which may by then be another carrier.
void Net::watch(const QStringList &ids)
{
    for (const QString &id : ids)
        _watched.insert(id);
    if (auto *relay = qobject_cast<HubCarrier *>(_hub.data()))
        relay->watch(ids);
}

QCoro::Task<Delivery> Net::send(Peer peer, Envelope envelope)
{
    auto t = send(std::move(peer), std::move(envelope), SendOptions{});
    co_return co_await std::move(t);
}

// Without a switchboard, before start or after shutdown, this gives a Delivery with the envelope's
// id and a note instead of throwing, so callers have one kind of result to handle.
QCoro::Task<Delivery> Net::send(Peer peer, Envelope envelope, SendOptions options)
{
    if (!_switchboard) {
        Delivery d;
        d.id = envelope.id();
        d.notes << QStringLiteral("the routes are not set up");
        co_return d;
    }
    auto t = _switchboard->send(std::move(peer), std::move(envelope), std::move(options));
    co_return co_await std::move(t);
}

// Sends a ping and times it. With a route given, only that route is tried. The result is returned
// even if the Net went during the wait; only the event is left out then.
QCoro::Task<NetTest> Net::test(Peer peer, std::optional<QString> route)
{
    QPointer<Net> self(this);
    // The monotonic clock is used because a change of the wall clock during the test would falsify
    // the time taken.
    const qint64 started = stelvane::Clock::instance().monotonicMs();
    auto ping = Envelope::make(QStringLiteral("ping"));
    SendOptions options;
    // Naming the sms route counts as consent to a metered one; a test without a route does not
    // allow it.
    options.metered = route == QStringLiteral("sms");
    if (route)
        options.only = QSet<QString>{*route};
    auto t = send(peer, ping, std::move(options));
    Delivery d = co_await std::move(t);
    const qint64 took = stelvane::Clock::instance().monotonicMs() - started;
    if (self) {
        const QString name = who(peer);
        QString text;
        // The order of the cases matters: not sent comes first, then acknowledged with its time,
        // then held for someone away, and what remains was sent without an answer.
        if (!d.sent())
            text = QStringLiteral("A test to ") + name + QStringLiteral(" could not be sent: ") +
                   d.notes.join(QStringLiteral("; "));
        else if (d.acked)
            text = QStringLiteral("A test reached ") + name + QStringLiteral(" in ") + QString::number(took) +
                   QStringLiteral(" ms");
        else if (d.handed == Handed::held)
            text = QStringLiteral("A test is kept for ") + name + QStringLiteral(", who is away");
        else
            text = QStringLiteral("A test was sent to ") + name;
        note(text, d.via);
    }
    co_return NetTest{d, took};
}

// Data texts that came before start-up go to the SMS carrier as if they
// had just come.
QCoro::Task<void> Net::drainTexts()
{
    QPointer<PhoneTexts> port = _texts;
    if (!port)
        co_return;
    try {
        auto t = port->replayEarly();
        co_await std::move(t);
    } catch (const std::exception &e) {
        stelvane::devLog(u"net", QStringLiteral("the early data texts were not read: %1").arg(errorText(e)));
    }
}

QString Net::loraBoard() const
{
    return _lora ? _lora->board() : QString();
}

// False also when there is no radio route, that is before start-up gets that far and after
// shutdown.
QCoro::Task<bool> Net::setLoraBoard(QString place)
{
    if (!_lora)
        co_return false;
    QPointer<LoraRoute> route = _lora;
    auto t = route->setBoard(std::move(place));
    const bool taken = co_await std::move(t);
    co_return taken;
}

LoraCarrier *Net::lora() const
{
    return _lora ? _lora->carrier() : nullptr;
}

std::vector<Peer> Net::loraFriends() const
{
    return _lora ? _lora->friends() : std::vector<Peer>{};
}

bool Net::loraLooking() const
{
    return _lora && _lora->looking();
}

void Net::startRelayHost()
{
    if (_relayHost || !_setup.hostedRelay)
        return;
    _relayHost = _setup.hostedRelay(*this);
    if (!_relayHost)
        return;
    _relayHost->installDialler();
    // Noted before the listener is added, so the first change is compared with a real earlier
    // state.
    _hostState = _relayHost->stateCode();
    _relayHost->onChanged([self = QPointer<Net>(this)] {
        if (self)
            self->hostChanged();
    });
    // Not waited for; a failure shows in the host's own state.
    auto starting = [](QPointer<Net> self, HostedRelay *host) -> QCoro::Task<void> {
        try {
            // The raw pointer is used only if it is still this Net's host.
            if (self && self->_relayHost.get() == host) {
                auto t = host->startIfOn();
                co_await std::move(t);
            }
        } catch (const std::exception &) {
            stelvane::logCaught(u"net", QStringLiteral("starting the hosted relay"));
        }
    };
    auto t = starting(this, _relayHost.get());
    Q_UNUSED(t);
}

// A change of hosting sets the routes up again when its state moved; the
// facade's listeners hear of every change.
void Net::hostChanged()
{
    if (!_relayHost)
        return;
    const int now = _relayHost->stateCode();
    // Only a different state code leads to apply. A change that leaves the code as it was, such as
    // a new detail to show, reaches the listeners without restarting routes.
    if (_hostState != now) {
        _hostState = now;
        auto t = stelvane::quietly(QStringLiteral("net"), QStringLiteral("the routes were not set up again"), apply());
        Q_UNUSED(t);
    }
    Q_EMIT changed();
}

// The kept routes, the seen envelopes and the forward-secrecy state, each
// saved once and let go; stops early when the network goes with the wait.
QCoro::Task<void> Net::flushStores()
{
    QPointer<Net> self(this);
    // The member is emptied before the wait, so nothing reaches a store that is on its way out.
    // The two blocks below work the same way.
    if (QPointer<RoutesKept> kept = std::exchange(_routesKept, nullptr)) {
        auto t = flushAndLetGo(kept, QStringLiteral("the routes could not be saved"));
        co_await std::move(t);
        if (!self)
            co_return;
    }
    if (QPointer<SeenEnvelopes> seen = std::exchange(_seen, nullptr)) {
        auto t = flushAndLetGo(seen, QStringLiteral("the seen envelopes could not be saved"));
        co_await std::move(t);
        if (!self)
            co_return;
    }
    if (QPointer<ForwardSecrecy> fs = std::exchange(_fs, nullptr)) {
        auto t = flushAndLetGo(fs, QStringLiteral("the forward-secrecy state could not be saved"));
        co_await std::move(t);
    }
}

// Ends the run and leaves the object ready for another start. The handlers, the watched ids, the
// reasons from want, the mode and the away flag are not cleared, so they carry over to the next
// run.
QCoro::Task<void> Net::shutdown()
{
    QPointer<Net> self(this);
    // Every step below goes on past a failing one: a shutdown that stops
    // midway would keep the identity and peers of the run.
    if (_relayHost) {
        // The hosted relay goes first, while the routes that may lead through its dialler still
        // stand.
        auto ending = stelvane::quietly(QStringLiteral("net"), QStringLiteral("the hosted relay did not shut down"),
                                        _relayHost->shutdown());
        co_await std::move(ending);
        if (!self)
            co_return;
        _relayHost.reset();
        _hostState.reset();
    }
    // With the connections cut here, the parts that end below no longer call back into onArrival
    // or emit changed through this Net.
    for (auto &c : _subs)
        QObject::disconnect(c);
    _subs.clear();
    QObject::disconnect(_hubPresence);
    if (_fsRetry) {
        _fsRetry->stop();
        _fsRetry->deleteLater();
        _fsRetry = nullptr;
    }
    if (_wayOutHooked && _setup.wayOut) {
        // The way out can outlive this run, and would otherwise go on calling into it.
        _setup.wayOut->wayChanged = nullptr;
        _wayOutHooked = false;
    }
    _joinPass.reset();
    if (_own) {
        QPointer<OwnRoom> room = _own;
        // Emptied before the room is let go, so calls that come during the wait find no room.
        _own = nullptr;
        _ownLetGo(room);
        auto ending =
            stelvane::quietly(QStringLiteral("net"), QStringLiteral("the own-devices room did not end"), room->dispose());
        co_await std::move(ending);
        if (!self)
            co_return;
        if (room)
            room->deleteLater();
    }
    _helloing = nullptr;
    QPointer<Switchboard> sb = _switchboard;
    // The carriers and the switchboard leave their members before the next wait. In the meantime
    // send answers that the routes are not set up, and refresh and apply return at once.
    _switchboard = nullptr;
    QPointer<Carrier> hub = _hub;
    _hub = nullptr;
    QPointer<Carrier> texts = _sms;
    _sms = nullptr;
    QPointer<lan::LanCarrier> local = _lan;
    _lan = nullptr;
    forgetLanTelling();
    if (_lora) {
        _lora->detach();
        _lora->deleteLater();
        _lora = nullptr;
    }
    if (_homes) {
        _homes->dispose();
        _homes->deleteLater();
        _homes = nullptr;
    }
    if (sb) {
        // The switchboard stops and ends before its carriers are deleted, since it works with them
        // until then.
        auto stopTask = sb->stop();
        co_await std::move(stopTask);
        if (sb) {
            auto disposeTask = stelvane::quietly(QStringLiteral("net"), QStringLiteral("the switchboard did not end"),
                                                 sb->dispose());
            co_await std::move(disposeTask);
        }
        if (!self)
            co_return;
        if (sb)
            sb->deleteLater();
    }
    if (hub)
        hub->deleteLater();
    if (texts)
        texts->deleteLater();
    if (local) {
        auto t = stelvane::quietly(QStringLiteral("net"), QStringLiteral("the local network did not end"),
                                   local->dispose());
        co_await std::move(t);
        if (!self)
            co_return;
        if (local)
            local->deleteLater();
    }
    {
        // Comes after the switchboard has ended, because that was given the seen record and
        // forward secrecy and could still have changed them.
        auto flushing = flushStores();
        co_await std::move(flushing);
    }
    if (!self)
        co_return;
    // The account's data goes last, since the steps above still use the setup, for instance for
    // the way out.
    _peers.clear();
    _friends.clear();
    _events.clear();
    _me.reset();
    _myKey.reset();
    _deviceId.clear();
    _setup = NetSetup{};
}

} // namespace quorvel
