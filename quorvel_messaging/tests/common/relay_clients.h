/*
 * Builds whole messaging clients inside one test process and lets them meet over one relay. A
 * RelayClient owns a network facade with ports over it for the friend list, the groups and friend
 * messaging; what these send goes through their port into the facade, and what arrives comes back
 * to one handler that passes it on by the envelope's kind. The ports keep bare pointers to the
 * client's facade and friend list, so they are of use just while that client lives. Tests create
 * the clients, make them known to each other with introduce, start them on the relay's address,
 * and then befriend them.
 */
#pragma once

// Clients of the network on the project's relay, run in-process on
// loopback: each with its own keys, friend list, groups and friend
// messaging over real envelopes, the relay with its listener.

#include "quorvel_messaging/tests/common/loopback_relay.h"
#include "quorvel_messaging/tests/friends/friends_fixture.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/own_room.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_base/testing/wait.h"

#include <QHostAddress>
#include <QPointer>

#include <functional>
#include <memory>

namespace quorvel::relay_testing {

using namespace friends_testing;
using stelvane::crypto::KeysSigner;
using stelvane::testing::waitFor;

// Callers have to check the result: false means the condition still did not hold when the wait of
// 15000 ran out. befriend passes that on as its own false.
inline bool soon(const std::function<bool()> &done) { return stelvane::testing::pumpUntil(done, 15000); }

// Answers the phone link's preferences from memory.
class RelayTestPrefs : public SmsCalls {
public:
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override {
        if (method == u"prefs") {
            // The answer is a snapshot: a later setPref does not change a map already handed out.
            QVariantMap copy = prefs;
            co_return copy;
        }
        if (method == u"setPref") {
            const QVariantMap a = arguments.toMap();
            // Values are kept as strings whatever type was sent, so a number or a flag reads back
            // as text.
            prefs.insert(a.value("key").toString(), a.value("value").toString());
        }
        // setPref and any method not named above end here with an invalid QVariant and no error.
        co_return QVariant();
    }
    QVariantMap prefs;
};

// The friend list's port over a real network facade: envelopes go through
// the switchboard and the relay; the peers the network knows are the list's
// records with their pairwise keys.
class NetBuddiesPort : public FakeBuddiesPort {
public:
    using FakeBuddiesPort::FakeBuddiesPort;
    // Set by RelayClient after construction. While it is null, keep still stores the text and send
    // answers false.
    Net *net = nullptr;
    QCoro::Task<void> keep(QString text) override {
        // Stored ahead of the refresh because peers() reads this text; refreshed first, the
        // network would be offered the old records. Before the network has started there is
        // nothing to refresh.
        stored = text;
        ++keeps;
        if (net && net->started()) {
            auto t = net->refresh();
            co_await std::move(t);
        }
    }
    QCoro::Task<bool> send(QString id, Envelope envelope, bool sealed) override {
        if (!net || !net->switchboard())
            co_return false;
        // Someone the network does not know yet, such as a person just being asked, has no entry
        // there. A Peer with the id alone, without a pairwise key, lets the envelope be tried all
        // the same.
        Peer peer = net->byId(id).value_or(Peer{id, std::nullopt, std::nullopt, std::nullopt});
        SendOptions o;
        o.sealed = sealed;
        o.only = QSet<QString>{QStringLiteral("hub")};
        auto t = net->send(peer, envelope, o);
        co_return (co_await std::move(t)).sent();
    }
    // Derives every pairwise key anew from the own keys and the record's base64 key. A record
    // whose key yields none is left out, as is a blocked one; any other state passes, so a friend
    // request still unanswered is a peer too.
    std::vector<Peer> peers() const {
        std::vector<Peer> out;
        for (const Buddy &b : buddiesFromText(stored)) {
            const auto key = QByteArray::fromBase64(b.key.toLatin1());
            const auto pair = NetCrypto::conversationKey(self.keys, key);
            if (pair && !b.is("blocked"))
                out.push_back(Peer{b.id, *pair, std::nullopt, b.username});
        }
        return out;
    }
};

// The groups' port over the same network: the phone-link store's groups
// and rows in memory, members looked up in a directory of the test's people.
class NetGroupsPort : public GroupsPort {
public:
    Net *net = nullptr;
    Buddies *list = nullptr;
    QString own;
    QHash<QString, Json> directory; // address -> member entry {"i","k","a"}
    QHash<QString, Json> store;
    QList<std::tuple<QString, QString, QString>> inbox; // group, from, text
    qint64 nextRow = 1;

    // Turns the group state as it travels into the form the store keeps: "i", "k" and "a" become
    // "id", "key" and "address", and the separate admin list becomes a flag on each member. A
    // known group keeps its thread number, a new one gets the store's size plus one: with two
    // groups stored the next gets 3, while saving the first again leaves it at 1. Nothing is
    // written here, so draft can use it too.
    Json stored(const Json &state) {
        const QString id = stelvane::toQString(state.at("id").get<std::string>());
        QSet<QString> admins;
        for (const Json &a : state.at("admins"))
            admins.insert(stelvane::toQString(a.get<std::string>()));
        Json g{{"id", state.at("id")}, {"name", state.at("name")}, {"v", state.at("v")},
               {"thread", store.value(id, Json::object()).value("thread", qint64(store.size() + 1))}};
        Json members = Json::array();
        for (const Json &m : state.at("members")) {
            const QString i = stelvane::toQString(m.at("i").get<std::string>());
            Json entry{{"id", m.at("i")}, {"key", m.value("k", std::string())}, {"address", m.value("a", std::string())}};
            if (admins.contains(i))
                entry["admin"] = true;
            if (i == own)
                entry["me"] = true;
            members.push_back(entry);
        }
        g["members"] = members;
        if (state.contains("gone"))
            g["gone"] = true;
        return g;
    }
    QCoro::Task<Json> draft(QString id, QString name, QStringList addresses) override {
        Json members = Json::array();
        // The directory is keyed by address and the own entry is wanted by id, hence the search.
        // It is found because introduce enters each client in its own directory as well.
        for (auto it = directory.cbegin(); it != directory.cend(); ++it)
            if (stelvane::toQString(it->at("i").get<std::string>()) == own)
                members.push_back(*it);
        // An address that is not in the directory would give an empty entry without the "i" that
        // stored() reads, so pass addresses that member() accepts.
        for (const QString &a : addresses)
            members.push_back(directory.value(a));
        Json state{{"id", stelvane::toStd(id)}, {"name", stelvane::toStd(name)}, {"v", 1}, {"members", members},
                   {"admins", Json::array({stelvane::toStd(own)})}};
        co_return stored(state);
    }
    QCoro::Task<Json> save(Json state) override {
        // Built before the insert, since stored() looks up the group's old thread number in the
        // store. The insert then replaces the older entry of the same id.
        Json g = stored(state);
        store.insert(stelvane::toQString(state.at("id").get<std::string>()), g);
        co_return g;
    }
    QCoro::Task<QList<Json>> stored() override {
        QList<Json> out = store.values();
        co_return out;
    }
    QCoro::Task<void> note(QString, QString) override { co_return; }
    QCoro::Task<Json> member(QString address) override {
        if (!directory.contains(address))
            throw GroupsError(QStringLiteral("That person can't be added to a group."));
        co_return directory.value(address);
    }
    // Hands out row numbers from 1 but keeps no text; inbox holds received messages alone.
    QCoro::Task<qint64> storeOut(QString, QString) override { co_return nextRow++; }
    QCoro::Task<void> storeIn(QString g, QString from, QString text, qint64, QString) override {
        inbox.append({g, from, text});
        co_return;
    }
    QCoro::Task<void> rowState(qint64, QString) override { co_return; }
    QCoro::Task<void> keepOwed(QString) override { co_return; }
    // Nothing owed is kept, so Groups starts with none, whatever keepOwed was given.
    QCoro::Task<QString> owedKept() override { co_return QString(); }
    QCoro::Task<Delivery> send(Peer peer, Envelope envelope) override {
        SendOptions o;
        // Limits the send to the hub, so that a group message can't reach its member by another
        // way than the relay under test.
        o.only = QSet<QString>{QStringLiteral("hub")};
        auto t = net->send(std::move(peer), std::move(envelope), o);
        co_return co_await std::move(t);
    }
    std::optional<Peer> peer(const QString &id) const override { return net->byId(id); }
    bool internet() const override { return true; }
    // As the app's links: the relay reports the peer online.
    bool hereNow(const QString &id) const override {
        // No network, or no presence known for the id, counts as not here.
        const auto p = net ? net->presenceOfId(id) : std::nullopt;
        return p && p->online;
    }
    void wake(const Peer &) override {}
    bool isFriend(const QString &id) const override {
        const auto b = list->byId(id);
        return b && b->is("yes");
    }
    bool isBlocked(const QString &id) const override { return list->isBlocked(id); }
    QString ownId() const override { return own; }
    qint64 nowMs() const override { return stelvane::Clock::instance().nowMs(); }

    // In the order of arrival, with repeats: storeIn does not compare messages with earlier ones.
    QStringList textsOf(const QString &groupId) const {
        QStringList out;
        for (const auto &[g, from, text] : inbox)
            if (g == groupId)
                out.append(text);
        return out;
    }
};

// The friend messaging port's link over the same network: the end-to-end
// states are the list's friends by username; rows and settings in memory.
class NetFriendsLink : public FriendsLink {
public:
    Net *net = nullptr;
    Buddies *list = nullptr;
    QHash<qint64, QString> rows;
    qint64 nextRow = 1;
    QList<std::pair<QString, QString>> filedIn; // address, text
    QHash<QString, QString> prefs;

    // Lists all records as "on", not just the accepted ones; friendState tells them apart, "yes"
    // for a friend and an empty string for the rest.
    QCoro::Task<QList<E2eState>> states() override {
        QList<E2eState> out;
        for (const Buddy &b : list->records()) {
            E2eState s;
            s.address = QLatin1Char('@') + b.username;
            s.state = QStringLiteral("on");
            s.id = b.id;
            s.friendState = b.is("yes") ? QStringLiteral("yes") : QString();
            out.append(s);
        }
        co_return out;
    }
    QCoro::Task<void> setFriend(QString, QString) override { co_return; }
    QCoro::Task<E2eState> offerKeys(QString address) override {
        E2eState s;
        s.address = address;
        co_return s;
    }
    QList<std::pair<QString, QString>> filedOut; // address, text
    QCoro::Task<qint64> storeOut(QString address, QString text, qint64, QString, std::optional<QString>) override {
        filedOut.append({address, text});
        rows.insert(nextRow, QStringLiteral("stored"));
        // Returns the number the row was just filed under and then moves on: the first call files
        // row 1 and returns 1.
        co_return nextRow++;
    }
    QCoro::Task<void> rowState(qint64 row, QString state) override {
        rows[row] = state;
        co_return;
    }
    QCoro::Task<void> storeIn(QString address, QString text, qint64, QString) override {
        // Appends without looking at the message id, so a text delivered twice shows up twice here
        // and a test can notice it.
        filedIn.append({address, text});
        co_return;
    }
    QCoro::Task<void> dropRow(qint64 row) override {
        rows.remove(row);
        co_return;
    }
    QCoro::Task<Delivery> send(Peer peer, Envelope envelope, SendOptions options) override {
        // Replaces whatever ways the caller allowed; the other options go through unchanged.
        options.only = QSet<QString>{QStringLiteral("hub")};
        auto t = net->send(std::move(peer), std::move(envelope), std::move(options));
        co_return co_await std::move(t);
    }
    std::optional<Peer> peer(const QString &id) const override { return net->byId(id); }
    bool internet() const override { return true; }
    // As the app's links: the relay reports the peer online.
    bool hereNow(const QString &id) const override {
        const auto p = net ? net->presenceOfId(id) : std::nullopt;
        return p && p->online;
    }
    bool heldFor(const QString &) const override { return false; }
    bool nativePhone() const override { return false; }
    // set and keep write to the same map, so read gives the latest value from either.
    void set(const QString &k, const QString &v) override { prefs.insert(k, v); }
    void keep(const QString &k, const QString &v) override { prefs.insert(k, v); }
    QString read(const QString &k) const override { return prefs.value(k); }
    QCoro::Task<Delivery> sendMine(Envelope envelope, QString mode, bool hubOnly, bool relay) override {
        // Unlike send, this does not narrow the ways itself: the caller's hubOnly and relay
        // decide.
        auto t = net->sendMine(std::move(envelope), std::move(mode), hubOnly, relay);
        co_return co_await std::move(t);
    }
    std::optional<QString> thisDevice() const override {
        // Without an own id or a device id, as before the network has started, there is no device
        // to name.
        if (!net->me() || net->deviceId().isEmpty())
            return std::nullopt;
        return net->deviceId();
    }
    std::optional<QString> ownId() const override { return net->me(); }
    QString hubUrl() const override { return net->hubUrl(); }
    QCoro::Task<bool> probe() override {
        auto t = probeRelay(net->wayOut(), net->hubUrl());
        co_return co_await std::move(t);
    }
};

// The friend messaging's rows in the client's own store, as the running app
// keeps them; every change is told to the screens, every row state kept.
class StoreRelayLink : public NetFriendsLink {
public:
    explicit StoreRelayLink(Sms &store) : store(&store) {}
    // Not owned, and used without a check, so the store has to outlive the link's work. As
    // RelayClient takes the link in its constructor, the store must also exist before the client.
    QPointer<Sms> store;
    QStringList states; // every row state told, in order
    // Files the text twice, in the base's memory lists and in the store. The base's row number is
    // dropped and the store's is returned, so later rowState and dropRow calls name store rows.
    // Those two do not touch the base's rows map, which therefore stays at "stored"; read progress
    // from states or the store.
    QCoro::Task<qint64> storeOut(QString address, QString text, qint64 at, QString id,
                                 std::optional<QString> via) override {
        (void)co_await NetFriendsLink::storeOut(address, text, at, id, via);
        auto t = store->netTextOut(address, text, at, id, QStringLiteral("sending"));
        const qint64 row = co_await std::move(t);
        // Told after the write has finished, so a screen that reads again on this signal finds the
        // row.
        Q_EMIT store->changes(-1);
        co_return row;
    }
    QCoro::Task<void> rowState(qint64 row, QString state) override {
        // Noted before the store is asked, so the list keeps the order of the calls even if the
        // writes take time.
        states << state;
        auto t = store->netTextState(row, state);
        co_await std::move(t);
        Q_EMIT store->changes(-1);
    }
    QCoro::Task<void> storeIn(QString address, QString text, qint64 at, QString mid) override {
        (void)co_await NetFriendsLink::storeIn(address, text, at, mid);
        auto t = store->netTextIn(address, text, at, mid);
        (void)co_await std::move(t);
        Q_EMIT store->changes(-1);
    }
    QCoro::Task<void> dropRow(qint64 row) override {
        auto t = store->netTextDrop(row);
        co_await std::move(t);
        Q_EMIT store->changes(-1);
    }
};

inline TestAccount relayAccount(const QString &name) {
    TestAccount me;
    me.name = name;
    return me;
}

struct RelayClient {
    // link: the friend messaging's link; none: rows kept in memory.
    explicit RelayClient(const QString &name, std::shared_ptr<NetFriendsLink> link = nullptr)
        : RelayClient(relayAccount(name), NetCrypto::randomBytes(32), std::move(link)) {}
    // Another device of the same account: the same keys and own-devices key.
    RelayClient(const TestAccount &me, QByteArray own, std::shared_ptr<NetFriendsLink> link = nullptr)
        : ownKey(std::move(own)) {
        // Built from the bottom up: the list needs its port, the group port and the link need the
        // list. The address of net can be given out here, as all members are constructed before
        // this body runs.
        port = std::make_shared<NetBuddiesPort>(me);
        port->net = &net;
        list = std::make_unique<Buddies>(port);
        list->ownNetwork = [] { return true; };
        list->setOwn(OwnIdentity{me.id(), me.key()});
        groupPort = std::make_shared<NetGroupsPort>();
        groupPort->net = &net;
        groupPort->list = list.get();
        groupPort->own = me.id();
        groups = std::make_unique<Groups>(groupPort);
        friendsLink = link ? std::move(link) : std::make_shared<NetFriendsLink>();
        // A link passed in is tied to this client here, overwriting any earlier net and list, so
        // one link can't serve two clients.
        friendsLink->net = &net;
        friendsLink->list = list.get();
        friends = std::make_unique<Friends>(friendsLink);
    }
    void start(const QString &url) {
        state.set(QStringLiteral("net_hub"), url);
        started = true;
        NetSetup s;
        s.signer = std::make_shared<KeysSigner>(port->self.keys);
        s.ownKey = ownKey;
        // A callback and not a fixed list: each call reads the port's current records, so friends
        // added after the start are included.
        s.peers = [this]() -> QCoro::Task<std::vector<Peer>> {
            std::vector<Peer> copy = port->peers();
            co_return copy;
        };
        s.hubMaker = [this](const QString &address, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
            auto *c = new HubCarrier(std::move(sig), address, *net.wayOut(), parent);
            // Asks for the device id when the carrier needs it, not when the carrier is made.
            c->deviceId = [this] { return net.deviceId(); };
            return static_cast<Carrier *>(c);
        };
        // Set before net.start, so that nothing arriving right after the connection is lost. Group
        // envelopes return early and so never enter kinds; heard counts them and also the
        // strangers' envelopes, which come in by the signal below.
        net.onReceived([this](const Received &r) {
            ++heard;
            if (r.envelope.kind() == QLatin1String("group")) {
                ++heardGroup;
                // The handler can't wait, so the task is let go and runs on by itself. Its effects
                // may come after the handler has returned, which is why tests wait with soon().
                auto t = groups->heard(r);
                Q_UNUSED(t);
                return;
            }
            kinds.append(r.envelope.kind());
            // Texts, typing signs and every kind beginning with "mine" belong to friend messaging;
            // what is left, such as answers to friend requests, goes to the friend list.
            if (r.envelope.kind() == QLatin1String("text") || r.envelope.kind() == QLatin1String("typing") ||
                r.envelope.kind().startsWith(QLatin1String("mine"))) {
                auto t = friends->heard(r);
                Q_UNUSED(t);
                return;
            }
            auto t = list->heard(r);
            Q_UNUSED(t);
        });
        // Groups and friend messaging start before the network, so they are ready when it delivers
        // the first envelope.
        waitFor(groups->start());
        waitFor(friends->start());
        waitFor(net.start(&state, std::move(s)));
        // The switchboard is taken from the started network, hence after net.start. With context
        // as the receiver, the connection ends when the client goes.
        QObject::connect(net.switchboard(), &Switchboard::acked, &context, [this](const QString &id, const QString &peer) { friends->acked(id, peer); });
        // Strangers must reach a list with no friends yet.
        waitFor(net.want(QStringLiteral("friend requests"), true));
        QObject::connect(net.switchboard(), &Switchboard::strangers, &context, [this](const Stranger &s) {
            ++heard;
            auto t = list->heardHello(s.from, s.envelope);
            Q_UNUSED(t);
        });
    }
    // Null while there is no hub, and also if the hub is some other kind of carrier.
    HubCarrier *hub() const { return qobject_cast<HubCarrier *>(net.hub()); }
    const TestAccount &me() const { return port->self; }
    bool inOwnRoom() const { return net.ownRoom() && net.ownRoom()->in(); }

    QByteArray ownKey;
    bool started = false;
    QStringList kinds; // of everything handed up
    // The order of these three matters: state is built on phone and net is handed a pointer to
    // state. Destruction runs backwards, so net goes first and phone last.
    Sms phone{std::make_shared<RelayTestPrefs>()};
    AppState state{phone};
    Net net;
    QObject context;
    // Destroyed in reverse as well: friends and groups go before list, to which their ports hold
    // bare pointers, and all of them go before net.
    std::shared_ptr<NetBuddiesPort> port;
    std::unique_ptr<Buddies> list;
    std::shared_ptr<NetGroupsPort> groupPort;
    std::unique_ptr<Groups> groups;
    std::shared_ptr<NetFriendsLink> friendsLink;
    std::unique_ptr<Friends> friends;
    int heard = 0;
    int heardGroup = 0;
};

// Each client knows the others' keys and group directory entries.
inline void introduce(std::initializer_list<RelayClient *> clients) {
    // Also pairs each client with itself, so two clients make four rounds. The own directory entry
    // this creates is the one draft needs to put the creator in a group.
    for (RelayClient *c : clients)
        for (RelayClient *d : clients) {
            c->port->know(d->me());
            const QString address = QLatin1Char('@') + d->me().name;
            c->groupPort->directory.insert(address, Json{{"i", stelvane::toStd(d->me().id())},
                                                         {"k", stelvane::toStd(d->me().key())},
                                                         {"a", stelvane::toStd(address)}});
        }
}

// Both lists hold each other as friends.
inline bool areFriends(RelayClient &a, RelayClient &b) {
    // No record on either side counts as not friends, and so does a request that one side has not
    // accepted.
    const auto x = a.list->byId(b.me().id());
    const auto y = b.list->byId(a.me().id());
    return x && y && x->is("yes") && y->is("yes");
}

// A asks B by name, B accepts; false when it did not come about.
inline bool befriend(RelayClient &a, RelayClient &b) {
    // Needs introduce first, or the name finds nobody, and both clients started, since the request
    // travels over the relay.
    if (waitFor(a.list->lookup(b.me().name)) != BuddyLookup::someone)
        return false;
    waitFor(a.list->add(b.me().name, std::nullopt));
    // The request has to arrive before B can accept it; this wait also makes sure that the record
    // read in the next step is there.
    if (!soon([&] { return b.list->byId(a.me().id()).has_value(); }))
        return false;
    waitFor(b.list->accept(*b.list->byId(a.me().id())));
    // B's acceptance still has to travel back to A, so a second wait is needed.
    return soon([&] { return areFriends(a, b); });
}

} // namespace quorvel::relay_testing
