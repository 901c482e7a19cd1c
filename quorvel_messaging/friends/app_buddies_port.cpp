/*
 * Answers the friend list's requests from the parts of the app that hold the data: the phone link,
 * the network, the profile, the moves and the pictures. appBuddies() builds the port, gives it the
 * people side and puts a Buddies on top; the state and the network are handed over separately
 * through useState() and useNet(). Until then calls fall back in different ways: those that need
 * the phone throw, sends return false, and remembered texts stay in memory. Failures of the homes
 * registry are reworded as MeError on the way.
 */
#include "quorvel_messaging/friends/app_buddies_port.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/me/cosmetics.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_error.h"
#include "quorvel_messaging/me/pictures.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/net/homes.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"

#include <QJsonDocument>

#include <stdexcept>

namespace quorvel {

// The network's homes registry as the friend list asks it.
class AppBuddiesPort::HomesView : public BuddiesHomes {
public:
    // The registry is held weakly: once it is gone, questions are answered with false or none, and
    // give() and forget() do nothing.
    explicit HomesView(Homes *homes) : _homes(homes) {}
    Homes *target() const { return _homes; }
    bool namesHere(const QStringList &a) const override { return _homes && _homes->namesHere(a); }
    bool sameNetwork(const QStringList &a) const override { return _homes && _homes->sameNetwork(a); }
    bool isHere(const QString &host) const override { return _homes && _homes->isHere(host); }
    bool sameNetworkHost(const QString &host) const override { return _homes && _homes->sameNetworkHost(host); }
    std::optional<QString> directoryHost() const override {
        return _homes ? _homes->directoryHost() : std::nullopt;
    }
    QCoro::Task<std::optional<FoundOnRelay>> whois(QString name, QString relay, bool dial) override {
        QPointer<Homes> homes = _homes;
        if (!homes)
            throw MeError(QStringLiteral("The network hasn't started yet."));
        try {
            auto asking = homes->whois(name, relay, dial);
            // Awaited inside the try, so that a HomeError raised during the lookup is caught here
            // as well as one raised at its start.
            co_return co_await std::move(asking);
        } catch (const HomeError &e) {
            throw MeError(e.sentence());
        }
    }
    void give(const stelvane::Json &record) override {
        if (_homes)
            _homes->give(record);
    }
    void forget(const QString &id) override {
        if (_homes)
            _homes->forget(id);
    }
    std::optional<stelvane::Json> ownRecord() const override {
        if (!_homes || !_homes->ownRecord())
            return std::nullopt;
        return _homes->ownRecord()->toJson();
    }

private:
    QPointer<Homes> _homes;
};

std::unique_ptr<Buddies> appBuddies(Me *me, Moves *moves, ProfilePictures *pictures) {
    auto port = std::make_shared<AppBuddiesPort>();
    port->usePeople(me, moves, pictures);
    auto made = std::make_unique<Buddies>(port);
    // The function shares ownership of the port, so the port lives at least as long as the
    // function does.
    made->ownNetwork = [port] { return port->ownNetwork(); };
    // A friend who moved to new keys is followed there, and one whose old
    // keys are claimed twice is marked contested, as the moves are heard.
    if (moves) {
        Buddies *list = made.get();
        // The list is the context of the connection, which ends with it, so the raw pointer isn't
        // used after the list is destroyed.
        QObject::connect(moves, &Moves::changedNow, list, [list] { list->foldSoon(); });
    }
    return made;
}

// Null when the list was built on another kind of port.
AppBuddiesPort *appPortOf(Buddies &buddies) { return dynamic_cast<AppBuddiesPort *>(buddies.port()); }

AppBuddiesPort::AppBuddiesPort() = default;
AppBuddiesPort::~AppBuddiesPort() = default;

void AppBuddiesPort::useState(AppState *state) { _state = state; }

void AppBuddiesPort::usePeople(Me *me, Moves *moves, ProfilePictures *pictures) {
    _me = me;
    _moves = moves;
    _pictures = pictures;
}

void AppBuddiesPort::useNet(Net *net) { _net = net; }

// Counts as an own network as long as no state has been given.
bool AppBuddiesPort::ownNetwork() const { return !_state || _state->phone().ownNetwork(); }

// The coroutines below call this in their bodies, so the exception reaches their caller through
// the awaited task.
Sms &AppBuddiesPort::phone() const {
    if (!_state)
        throw std::runtime_error("the friend list has no phone link yet");
    return _state->phone();
}

QCoro::Task<QString> AppBuddiesPort::kept() {
    auto reading = phone().buddiesKept();
    co_return co_await std::move(reading);
}

QCoro::Task<void> AppBuddiesPort::keep(QString listText) {
    auto keeping = phone().buddiesKeep(listText);
    co_await std::move(keeping);
    // The network is refreshed once the phone has kept the list; if keeping throws, no refresh
    // happens. The pointer is read after that wait, as the network may have gone meanwhile.
    if (QPointer<Net> net = _net; net && net->started()) {
        auto refreshing = net->refresh();
        co_await std::move(refreshing);
    }
}

// Without a state the text lasts as long as this port. Nothing is carried over later, so
// useState() must come before texts that recall() should still find.
void AppBuddiesPort::remember(const QString &key, const QString &text) {
    if (_state)
        _state->keep(key, text);
    else
        _memory.insert(key, text);
}

QString AppBuddiesPort::recall(const QString &key) {
    if (_state)
        return _state->choice(key, QString());
    return _memory.value(key);
}

QCoro::Task<bool> AppBuddiesPort::send(QString id, Envelope envelope, bool sealed) {
    QPointer<Net> net = _net;
    if (!net || !net->switchboard())
        co_return false;
    // A peer the network doesn't know is still tried, with its id and nothing else.
    Peer peer = net->byId(id).value_or(Peer{id, std::nullopt, std::nullopt, std::nullopt});
    SendOptions options;
    options.sealed = sealed;
    // Limits this message to the hub, whatever other carriers the network has.
    options.only = QSet<QString>{QStringLiteral("hub")};
    auto sending = net->send(peer, envelope, options);
    const Delivery d = co_await std::move(sending);
    co_return d.sent();
}

QCoro::Task<bool> AppBuddiesPort::sendMine(Envelope envelope, bool keep) {
    QPointer<Net> net = _net;
    if (!net)
        co_return false;
    auto sending = net->sendMine(std::move(envelope), keep ? QStringLiteral("kept") : QStringLiteral("live"));
    const Delivery d = co_await std::move(sending);
    co_return d.sent();
}

QCoro::Task<QByteArray> AppBuddiesPort::sign(QByteArray bytes) {
    auto signing = phone().netSign(bytes);
    co_return co_await std::move(signing);
}

QCoro::Task<WhoIs> AppBuddiesPort::whois(QString name) {
    QPointer<Me> me = _me;
    if (!me)
        throw MeError(QStringLiteral("The profile hasn't started yet."));
    auto asking = me->whois(name);
    co_return co_await std::move(asking);
}

BuddiesHomes *AppBuddiesPort::homes() {
    Homes *h = _net ? _net->homes() : nullptr;
    if (!h)
        return nullptr;
    // The view is made anew when the network has another registry or the old one was destroyed.
    // The port owns it, so a pointer from an earlier call ends with that change.
    if (!_homes || _homes->target() != h)
        _homes = std::make_unique<HomesView>(h);
    return _homes.get();
}

QCoro::Task<OwnIdentity> AppBuddiesPort::me() {
    auto asking = phone().netIdentity();
    const NetIdentity id = co_await std::move(asking);
    co_return OwnIdentity{id.id, QString::fromLatin1(id.key.toBase64())};
}

// Also null when the network's hub is another kind of carrier; the callers treat that like having
// no hub.
HubCarrier *AppBuddiesPort::hubNow() const { return _net ? qobject_cast<HubCarrier *>(_net->hub()) : nullptr; }

bool AppBuddiesPort::passedOn(const QString &id) const {
    HubCarrier *hub = hubNow();
    return hub && hub->passedOn(id);
}

std::optional<QString> AppBuddiesPort::refusedWhy(const QString &id) const {
    HubCarrier *hub = hubNow();
    if (!hub)
        return std::nullopt;
    // New keys explain more than the hub's own refusal, so they come first. Without a hub neither
    // is told.
    if (_moves && _moves->retired(id))
        return QStringLiteral("they started over with new keys");
    return hub->refusalOf(id);
}

// None means that the relay isn't known yet, which differs from false for a relay that doesn't
// federate.
std::optional<bool> AppBuddiesPort::relayFed() const {
    HubCarrier *hub = hubNow();
    if (!hub || !hub->relay())
        return std::nullopt;
    return hub->relay()->federates;
}

QCoro::Task<stelvane::Json> AppBuddiesPort::askPhone(stelvane::Json request) {
    // The phone link speaks in variant maps, so the request and the answer are both converted by
    // way of JSON text. An answer that can't be parsed becomes an empty object.
    const QVariantMap what = QJsonDocument::fromJson(stelvane::dumpJson(request)).toVariant().toMap();
    auto asking = phone().buddies(what);
    const QVariantMap answer = co_await std::move(asking);
    co_return stelvane::parseJson(QJsonDocument::fromVariant(answer).toJson(QJsonDocument::Compact))
        .value_or(stelvane::Json::object());
}

OwnProfile AppBuddiesPort::profile() const {
    OwnProfile p;
    // Without a profile just the wallet is filled in, if its source is set; the other fields keep
    // their defaults.
    if (!_me) {
        if (walletWord)
            p.wallet = walletWord();
        return p;
    }
    const Me &me = *_me;
    p.username = me.username().value_or(QString());
    p.displayName = me.displayName();
    p.bio = me.bio();
    p.picture = me.picture();
    p.pictureSharp = me.pictureSharp();
    p.status = me.status();
    p.shareLinks = me.shareLinks();
    for (auto it = me.links().begin(); it != me.links().end(); ++it)
        p.links.append({it.key(), it.value()});
    p.cosmetics = me.cosmetics();
    p.ownLinks = me.ownLinks();
    p.banner = me.banner();
    if (walletWord)
        p.wallet = walletWord();
    return p;
}

Moves *AppBuddiesPort::moves() {
    if (_moves)
        return _moves;
    if (!_noMoves)
        _noMoves = std::make_unique<Moves>();
    return _noMoves.get();
}

void AppBuddiesPort::confirmed(const QString &name, const QString &id) {
    if (onConfirmed)
        onConfirmed(name, id);
}

void AppBuddiesPort::usage(const QString &event) {
    if (onUsage)
        onUsage(event);
}

void AppBuddiesPort::keepPicture(const QString &id, const QString &picture) {
    if (_pictures)
        _pictures->keep(id, picture);
}

void AppBuddiesPort::forgetDevices(const QString &id) {
    if (onForgetDevices)
        onForgetDevices(id);
}

} // namespace quorvel
