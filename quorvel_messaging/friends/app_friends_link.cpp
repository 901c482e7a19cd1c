/*
 * Serves the friends code from the running app: each call goes on to the phone store, the network
 * facade, the settings or the account. The link starts out with empty pointers, which
 * attachFriends and attachStrangers fill later, so its methods have to cope with a missing
 * service, by throwing, by a plain default or by a Delivery that names the reason. The pointers
 * are guarded, so a service that is destroyed reads as missing again. The relay probe stands apart
 * from this state: it dials a link of its own, waits for a greeting and lets the link go.
 */
#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/friends/strangers.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/hub_link.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/web/stream_reader.h"

#include <stdexcept>

namespace quorvel {

namespace {

// The two limits run one after the other, so a relay that answers the dial late and then stays
// silent holds the probe for up to about 10 seconds.
constexpr qint64 kProbeDialMs = 5000;
constexpr qint64 kProbeHelloMs = 5000;

// Closes a probe's link without waiting on it; close errors do not matter.
void letGo(QPointer<HubLink> link) {
    if (!link)
        return;
    // The link is a parameter and not a capture: a coroutine keeps its parameters in its own
    // frame, while this lambda is gone as soon as letGo returns.
    auto closing = [](QPointer<HubLink> link) -> QCoro::Task<void> {
        try {
            auto t = link->close();
            co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"friends", QStringLiteral("a probe's link did not close: ") + stelvane::errorText(e));
        }
        // The link can be destroyed while its close is awaited, hence the second test of the
        // guarded pointer.
        if (link)
            link->deleteLater();
    };
    // Dropping a QCoro task does not cancel it, so the close runs on by itself.
    auto t = closing(link);
    Q_UNUSED(t);
}

// The dial, let go of when it comes after the probe stopped waiting.
struct ProbeDial {
    // Shared by the probe and its dial: the probe sets it when its time is up, the dial reads it
    // once it is through.
    bool abandoned = false;
};

QCoro::Task<QPointer<HubLink>> dialForProbe(std::shared_ptr<ProbeDial> dial, QPointer<Tunnel> way, QString url) {
    if (!way)
        throw std::runtime_error("no way out");
    auto dialling = hub_link::dialHub(url, way.data());
    QPointer<HubLink> link = co_await std::move(dialling);
    // Nobody waits for this link any more, so unless it is closed here it would stay open with no
    // holder.
    if (dial->abandoned) {
        letGo(link);
        co_return QPointer<HubLink>();
    }
    co_return link;
}

// The port's link in the running app: the phone-link store, the network
// facade and the settings.
class AppFriendsLink : public FriendsLink {
public:
    QPointer<AppState> state;
    QPointer<Net> net;
    QPointer<devices::StrangerDevices> strangers;
    QPointer<Account> account;

    // Throws before the app state is attached, and with it each store call below; the plain
    // queries test the state themselves and answer a default.
    Sms &phone() const {
        if (!state)
            throw std::runtime_error("the friends have no phone link yet");
        return state->phone();
    }

    QCoro::Task<QList<E2eState>> states() override {
        auto t = phone().e2eList();
        co_return co_await std::move(t);
    }
    QCoro::Task<void> setFriend(QString address, QString s) override {
        auto t = phone().friendSet(address, s);
        co_await std::move(t);
    }
    QCoro::Task<E2eState> offerKeys(QString address) override {
        auto t = phone().e2eOffer(address);
        co_return co_await std::move(t);
    }
    QCoro::Task<qint64> storeOut(QString address, QString text, qint64 at, QString id,
                                 std::optional<QString> s) override {
        auto t = phone().netTextOut(address, text, at, id, s);
        co_return co_await std::move(t);
    }
    QCoro::Task<void> rowState(qint64 row, QString s) override {
        auto t = phone().netTextState(row, s);
        co_await std::move(t);
    }
    QCoro::Task<void> storeIn(QString address, QString text, qint64 at, QString id) override {
        auto t = phone().netTextIn(address, text, at, id);
        co_await std::move(t);
    }
    QCoro::Task<void> dropRow(qint64 row) override {
        auto t = phone().netTextDrop(row);
        co_await std::move(t);
    }
    QCoro::Task<Delivery> send(Peer peer, Envelope envelope, SendOptions options) override {
        // Missing routes are answered with the envelope's id and a note rather than an exception,
        // unlike sendMine below.
        if (!net || !net->switchboard()) {
            Delivery d;
            d.id = envelope.id();
            d.notes = QStringList{QStringLiteral("the routes are not set up")};
            co_return d;
        }
        auto t = net->send(std::move(peer), std::move(envelope), std::move(options));
        co_return co_await std::move(t);
    }
    std::optional<Peer> peer(const QString &id) const override { return net ? net->byId(id) : std::nullopt; }
    bool internet() const override {
        if (!net || !net->switchboard() || !net->on())
            return false;
        // One carrier that is up and not metered is enough, but the local network counts only
        // while someone is linked. With "lan" up and nobody on it, and a metered carrier up as
        // well, the answer is false.
        for (Carrier *c : net->switchboard()->carriers()) {
            if (c->traits().metered || c->state() != CarrierState::up)
                continue;
            if (c->id() == QLatin1String("lan") && !c->linkedToSomeone())
                continue;
            return true;
        }
        return false;
    }
    bool hereNow(const QString &id) const override {
        const auto p = net ? net->presenceOfId(id) : std::nullopt;
        return p && p->online;
    }
    bool heldFor(const QString &id) const override {
        // The cast gives null for a missing hub and for a hub of another carrier type; both count
        // as holding nothing.
        auto *hub = net ? qobject_cast<HubCarrier *>(net->hub()) : nullptr;
        return hub && hub->waitingFor(id);
    }
    bool nativePhone() const override { return !state || state->phone().can(); }
    void set(const QString &key, const QString &value) override {
        if (state)
            state->set(key, value);
    }
    void keep(const QString &key, const QString &value) override {
        if (state)
            state->keep(key, value);
    }
    QString read(const QString &key) const override { return state ? state->choice(key, QString()) : QString(); }
    QCoro::Task<Delivery> sendMine(Envelope envelope, QString mode, bool hubOnly, bool relay) override {
        if (!net)
            throw std::runtime_error("the friends have no network yet");
        auto t = net->sendMine(std::move(envelope), std::move(mode), hubOnly, relay);
        co_return co_await std::move(t);
    }
    std::optional<QString> thisDevice() const override {
        // A device id alone is not enough: the network must know the own account too.
        if (!net || !net->me() || net->deviceId().isEmpty())
            return std::nullopt;
        return net->deviceId();
    }
    std::optional<QString> ownId() const override { return net ? net->me() : std::nullopt; }
    std::optional<QString> accountAddress() const override {
        return account ? account->address() : FriendsLink::accountAddress();
    }
    std::optional<QString> accountDevice() const override {
        if (!account)
            return FriendsLink::accountDevice();
        return account->device();
    }
    QString hubUrl() const override { return net ? net->hubUrl() : Net::homeHub(); }
    QString deviceLabel() const override { return AppAccountProfiles::deviceName(); }
    QSet<QString> linkedNames() const override { return strangers ? strangers->linkedNames() : QSet<QString>(); }
    QCoro::Task<std::optional<QString>> vouchesFor(QString a, QString device, QString handle) override {
        const QPointer<Account> held = account;
        if (!held)
            co_return std::nullopt;
        auto asking = held->vouchesFor(std::move(a), std::move(device), std::move(handle));
        co_return co_await std::move(asking);
    }
    QCoro::Task<bool> probe() override {
        // Without a network the way is null, which makes the dial throw "no way out" and the probe
        // answer false.
        auto t = probeRelay(net ? net->wayOut() : nullptr, hubUrl());
        co_return co_await std::move(t);
    }
    // The store tells of a changed friend list as of changed settings.
    QMetaObject::Connection followStates(QObject *context, std::function<void()> changed) override {
        // Before the state is attached this returns an empty connection, and attaching later does
        // not make up for it, so attachFriends has to come first.
        if (!state)
            return {};
        return QObject::connect(&state->phone(), &Sms::prefsChanged, context, std::move(changed));
    }
};

} // namespace

// Works in two bounded steps, the dial and then the first message. A dial that fails or times out
// gives false instead of an exception.
QCoro::Task<bool> probeRelay(Tunnel *way, QString url) {
    auto dial = std::make_shared<ProbeDial>();
    QPointer<HubLink> link;
    try {
        auto dialling = dialForProbe(dial, QPointer<Tunnel>(way), url);
        auto bounded = stelvane::within<QPointer<HubLink>>(kProbeDialMs, std::move(dialling));
        const std::optional<QPointer<HubLink>> got = co_await std::move(bounded);
        if (!got) {
            // The dial itself is still running at this point; the flag makes it close its link if
            // it gets one after all.
            dial->abandoned = true;
            stelvane::devLog(u"friends", QStringLiteral("the relay did not answer the probe's dial in time"));
            co_return false;
        }
        link = *got;
    } catch (const std::exception &e) {
        stelvane::devLog(u"friends", QStringLiteral("the probe's dial failed: ") + stelvane::errorText(e));
        co_return false;
    } catch (...) {
        stelvane::devLog(u"friends", QStringLiteral("the probe's dial failed"));
        co_return false;
    }
    if (!link)
        co_return false;
    // The first text, any bytes, the link's end or the time limit can complete this. Only a text
    // containing "hello" in its quotes gives true; another first text gives false at once, without
    // waiting for a second one.
    auto first = std::make_shared<stelvane::Pending<bool>>();
    // Owns the three connections and the timer, so that destroying it cuts them all off together.
    auto context = std::make_unique<QObject>();
    QObject::connect(link.data(), &HubLink::saidText, context.get(),
                     [first](const QString &text) { first->complete(text.contains(QLatin1String("\"hello\""))); });
    QObject::connect(link.data(), &HubLink::saidBytes, context.get(), [first] { first->complete(false); });
    QObject::connect(link.data(), &HubLink::gone, context.get(), [first] { first->complete(false); });
    std::weak_ptr<stelvane::Pending<bool>> weak = first;
    stelvane::Clock::instance().singleShot(kProbeHelloMs, context.get(), [weak] {
        if (auto f = weak.lock())
            f->complete(false);
    });
    // Begun only after the handlers are connected, since a Qt signal sent before that would be
    // lost.
    link->begin();
    auto waiting = stelvane::outcome<bool>(first);
    const bool hello = co_await std::move(waiting);
    // Cut off before the close, so that the link's own ending no longer reaches the handlers.
    context.reset();
    letGo(link);
    co_return hello;
}

// The list comes with an unattached link: until attachFriends is called, its store calls throw.
std::unique_ptr<Friends> appFriends() { return std::make_unique<Friends>(std::make_shared<AppFriendsLink>()); }

void attachStrangers(Friends &friends, devices::StrangerDevices *strangers) {
    // A list that runs on another kind of link fails the cast and is left as it is.
    if (auto *link = dynamic_cast<AppFriendsLink *>(friends.link()))
        link->strangers = strangers;
}

void attachFriends(Friends &friends, AppState *state, Net *net, Account *account) {
    if (auto *link = dynamic_cast<AppFriendsLink *>(friends.link())) {
        link->state = state;
        link->net = net;
        link->account = account;
    }
}

// A null list, a list on another link and a list not yet attached all end in the same exception,
// so callers have one case to handle.
Sms &friendsPhone(const Friends *friends) {
    auto *link = friends ? dynamic_cast<AppFriendsLink *>(friends->link()) : nullptr;
    if (!link)
        throw std::runtime_error("the friends have no phone link yet");
    return link->phone();
}

} // namespace quorvel
