#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"

namespace quorvel {

namespace {

// The port's link in the running app: the phone-link store, the network
// facade and the settings.
class AppFriendsLink : public FriendsLink {
public:
    QPointer<AppState> state;

    QCoro::Task<QList<E2eState>> states() override {
        auto t = Sms::instance().e2eList();
        co_return co_await std::move(t);
    }
    QCoro::Task<void> setFriend(QString address, QString s) override {
        auto t = Sms::instance().friendSet(address, s);
        co_await std::move(t);
    }
    QCoro::Task<E2eState> offerKeys(QString address) override {
        auto t = Sms::instance().e2eOffer(address);
        co_return co_await std::move(t);
    }
    QCoro::Task<qint64> storeOut(QString address, QString text, qint64 at, QString id,
                                 std::optional<QString> s) override {
        auto t = Sms::instance().netTextOut(address, text, at, id, s);
        co_return co_await std::move(t);
    }
    QCoro::Task<void> rowState(qint64 row, QString s) override {
        auto t = Sms::instance().netTextState(row, s);
        co_await std::move(t);
    }
    QCoro::Task<void> storeIn(QString address, QString text, qint64 at, QString id) override {
        auto t = Sms::instance().netTextIn(address, text, at, id);
        co_await std::move(t);
    }
    QCoro::Task<void> dropRow(qint64 row) override {
        auto t = Sms::instance().netTextDrop(row);
        co_await std::move(t);
    }
    QCoro::Task<Delivery> send(Peer peer, Envelope envelope, SendOptions options) override {
        Net &net = Net::instance();
        if (!net.switchboard()) {
            Delivery d;
            d.id = envelope.id();
            d.notes = QStringList{QStringLiteral("the routes are not set up")};
            co_return d;
        }
        auto t = net.send(std::move(peer), std::move(envelope), std::move(options));
        co_return co_await std::move(t);
    }
    std::optional<Peer> peer(const QString &id) const override { return Net::instance().byId(id); }
    bool internet() const override {
        Net &net = Net::instance();
        if (!net.switchboard() || !net.on())
            return false;
        for (Carrier *c : net.switchboard()->carriers()) {
            if (c->traits().metered || c->state() != CarrierState::up)
                continue;
            if (c->id() == QLatin1String("lan") && !c->linkedToSomeone())
                continue;
            return true;
        }
        return false;
    }
    bool hereNow(const QString &id) const override {
        const auto p = Net::instance().presenceOfId(id);
        return p && p->online;
    }
    bool heldFor(const QString &id) const override {
        auto *hub = qobject_cast<HubCarrier *>(Net::instance().hub());
        return hub && hub->waitingFor(id);
    }
    bool nativePhone() const override { return Sms::can(); }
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
        auto t = Net::instance().sendMine(std::move(envelope), std::move(mode), hubOnly, relay);
        co_return co_await std::move(t);
    }
    std::optional<QString> thisDevice() const override {
        Net &net = Net::instance();
        if (!net.me() || net.deviceId().isEmpty())
            return std::nullopt;
        return net.deviceId();
    }
    std::optional<QString> ownId() const override { return Net::instance().me(); }
    QString hubUrl() const override { return Net::instance().hubUrl(); }
};

std::shared_ptr<AppFriendsLink> appLink() {
    static auto link = std::make_shared<AppFriendsLink>();
    return link;
}

} // namespace

Friends &Friends::instance() {
    static Friends *port = new Friends(appLink());
    return *port;
}

// Attaches the settings store of the running app to the port's link.
void useFriendsSettings(AppState *state) { appLink()->state = state; }

} // namespace quorvel
