/*
 * Wires the friend list, the friends' port and the groups to the network in two steps.
 * startFriends comes first: it attaches the stores, reads the stored list and registers the intake
 * that sorts arriving envelopes by kind. hookFriendsToNet follows once the network has a
 * switchboard; it connects greetings, acknowledgements, the relay link and read marks, then starts
 * the port and the groups. Both share one FriendsOnNet per network, whose flags keep a repeated
 * call from registering the network handlers twice.
 */
#include "quorvel_messaging/friends/friends_start.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/friends/app_buddies_port.h"
#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/friend_devices.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_messaging/friends/strangers.h"
#include "quorvel_messaging/net/homes.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/switchboard.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/quietly.h"
#include "stelvane_base/user_error.h"

namespace quorvel {

namespace {

// Drops the yes-or-no answer of an intake, because taking passes on a task without a result.
QCoro::Task<void> taken(QCoro::Task<bool> intake) { co_await std::move(intake); }

// Callers let the returned task go at once. A QCoro task starts when it is called and runs on
// without its Task object, so the envelope is still taken.
QCoro::Task<void> taking(QCoro::Task<bool> intake) {
    auto t = taken(std::move(intake));
    auto q = stelvane::quietly(QStringLiteral("buddies"), QStringLiteral("taking an envelope"), std::move(t));
    co_await std::move(q);
}

// What the friends' start keeps on one network: whether it is hooked up yet,
// the relay link it follows and the record of friends' devices. A child of
// the network, so each client's start has its own.
class FriendsOnNet : public QObject {
public:
    // The name set here is what of() searches for; without it, each call of of() would make
    // another record with fresh flags.
    explicit FriendsOnNet(Net &net) : QObject(&net) { setObjectName(QString::fromLatin1(kName)); }
    static constexpr char kName[] = "quorvel-friends-on-net";

    // Finds the network's record or makes it on the first call, so the result is never null. The
    // class has no Q_OBJECT macro, so the search goes by object name and dynamic_cast confirms the
    // type.
    static FriendsOnNet *of(Net &net) {
        for (QObject *child : net.children())
            if (child->objectName() == QLatin1String(kName))
                if (auto *on = dynamic_cast<FriendsOnNet *>(child))
                    return on;
        return new FriendsOnNet(net);
    }

    bool listening = false;
    // Stays false while the network has no switchboard, so a later call of hookFriendsToNet can
    // still connect.
    bool hooked = false;
    // Guarded, so a deleted relay link reads as null and a new one at the same address is not
    // mistaken for it.
    QPointer<Carrier> followed;
    QMetaObject::Connection upAgain;
    // Both device records below are built on this store, so it has to exist before them.
    std::unique_ptr<AppMeStore> store;
    QPointer<FriendDevices> devices;
    QPointer<devices::StrangerDevices> strangers;
};

} // namespace

FriendDevices *friendDevices(Net &net) { return FriendsOnNet::of(net)->devices; }
devices::StrangerDevices *strangerDevices(Net &net) { return FriendsOnNet::of(net)->strangers; }

namespace {

// What the account's backup carries of the friend list, and takes back.
void tieAccountLists(AccountLists &lists, QPointer<Buddies> list, QPointer<Friends> port) {
    // Reads the list when it is called, not when it is tied, and gives an empty vector once the
    // list is gone.
    lists.friends = [list] {
        std::vector<stelvane::Json> out;
        if (list)
            for (const Buddy &b : list->friends())
                out.push_back(b.toJson());
        return out;
    };
    // Before the stored list is read, there may be friends in it.
    lists.noBuddies = [list] { return list && list->loaded() && list->records().isEmpty(); };
    lists.takeFriends = [list, port](std::vector<stelvane::Json> incoming) {
        stelvane::Json arr = stelvane::Json::array();
        for (stelvane::Json &j : incoming)
            arr.push_back(std::move(j));
        // Taken after the stored list is read, the catch-up follows then.
        auto catchUp = [port](int) {
            if (port)
                port->catchUpAgain();
        };
        return list ? list->takeFromAccountNow(arr, catchUp) : 0;
    };
    lists.catchUpAgain = [port] { if (port) port->catchUpAgain(); };
}

} // namespace

// The order matters: stores are attached, the list is read, the own identity is set, and listening
// comes last. A failure while reading or asking is logged and does not keep the listeners from
// being registered.
QCoro::Task<void> startFriends(AppState *state, Net &net, Groups &groups, Friends &friends, Buddies &buddies,
                               Account &account) {
    // Guarded, because the record goes with the network and is looked at again after the awaits
    // below.
    const QPointer<FriendsOnNet> on = FriendsOnNet::of(net);
    if (AppBuddiesPort *listPort = appPortOf(buddies)) {
        listPort->useState(state);
        listPort->useNet(&net);
    }
    attachFriends(friends, state, &net, &account);
    const QPointer<Groups> heldGroups(&groups);
    // The device records need the settings and are made once per network. Without settings they
    // stay null, and a second call keeps the first ones.
    if (state && !on->devices) {
        on->store = std::make_unique<AppMeStore>(*state);
        on->devices = new FriendDevices(on->store.get(), on);
        on->strangers = new devices::StrangerDevices(*on->store, {}, on);
    }
    attachStrangers(friends, on->strangers);
    if (AppBuddiesPort *listPort = appPortOf(buddies); listPort && on->devices)
        listPort->onForgetDevices = [devices = on->devices](const QString &id) {
            if (devices)
                devices->forget(id);
        };
    const QPointer<FriendDevices> devices = on->devices;
    const QPointer<Buddies> list(&buddies);
    const QPointer<Friends> port(&friends);
    tieAccountLists(account.profiles.lists, list, port);
    // A friend accepted or removed here reaches the account's backup soon.
    QObject::connect(&buddies, &Buddies::changed, &account, &Account::listsChanged, Qt::UniqueConnection);
    try {
        auto reading = list->load();
        co_await std::move(reading);
        // The list is tested again because it may have gone during the await.
        if (list && state && state->phone().ownNetwork()) {
            auto asking = state->phone().netIdentity();
            const NetIdentity id = co_await std::move(asking);
            // An id without a key, or a key without an id, sets nothing.
            if (!id.id.isEmpty() && !id.key.isEmpty() && list) {
                list->setOwn(OwnIdentity{id.id, QString::fromLatin1(id.key.toBase64())});
                list->setOwner(id.id);
                if (devices)
                    devices->setOwn(id.id);
            }
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"buddies", QStringLiteral("the friend list did not start: ") + stelvane::errorText(e));
    }
    // Listening before the network starts: nothing handed up is missed.
    if (on && !on->listening) {
        // The handlers below have no check of their own against doubles, so a second pass would
        // handle each envelope twice.
        on->listening = true;
        net.waitForOwnSaves([port]() -> QCoro::Task<void> {
            if (!port)
                co_return;
            auto settling = port->ownSettled();
            co_await std::move(settling);
        });
        // Sorts by kind between the friend list, the friends' port and the groups; another kind
        // has no effect here. A group envelope may come before the groups are started, and
        // Groups::heard then holds it until they are.
        net.onReceived([heldGroups, list, port](const Received &r) {
            const QString kind = r.envelope.kind();
            if (kind == QLatin1String("buddy") || kind == QLatin1String("vouch") || kind == QLatin1String("vouch-mine")) {
                if (!list)
                    return;
                auto t = taking(list->heard(r));
                Q_UNUSED(t);
            } else if (kind == QLatin1String("friend") || kind == QLatin1String("text") ||
                       kind == QLatin1String("typing") || kind == QLatin1String("mine") || kind == QLatin1String("mine-read") ||
                       kind == QLatin1String("mine-since")) {
                if (!port)
                    return;
                auto t = taking(port->heard(r));
                Q_UNUSED(t);
            } else if (kind == QLatin1String("group") && heldGroups) {
                auto t = taking(heldGroups->heard(r));
                Q_UNUSED(t);
            }
        });
        // An empty "replaces" means that no earlier device is named, and it is passed on as
        // nullopt.
        QObject::connect(&net, &Net::friendDeviceHeard, &net,
                         [devices](const QString &account, const QString &device, const QString &replaces, bool unnamedOld) {
                             if (devices)
                                 devices->heard(account, device,
                                                replaces.isEmpty() ? std::nullopt : std::optional<QString>(replaces),
                                                unnamedOld);
                         });
        QObject::connect(&net, &Net::unnamedOldSeen, &net, [devices](const QString &account) {
            if (devices)
                devices->sawUnnamedOld(account);
        });
    }
}

// The friends are told before the account's home moves; none once the list is gone.
static QCoro::Task<> tellBeforeLeaving(QPointer<Buddies> buddies) {
    if (!buddies)
        co_return;
    auto telling = buddies->tellBeforeLeaving();
    co_await std::move(telling);
}

void hookFriendsToNet(Sms &phone, Net &net, Groups &groups, Friends &friends, Buddies &buddies,
                      std::function<void(const QString &space, qint64 time)> spaceReadThere) {
    FriendsOnNet *on = FriendsOnNet::of(net);
    if (on->hooked || !net.switchboard())
        return;
    on->hooked = true;
    QPointer<Friends> port = &friends;
    // With the list as context, Qt cuts this connection when the list goes, so the plain pointer
    // is not used after that.
    QObject::connect(net.switchboard(), &Switchboard::strangers, &buddies, [list = &buddies](const Stranger &s) {
        if (s.envelope.kind() != QLatin1String("hello"))
            return;
        auto t = taking(list->heardHello(s.from, s.envelope));
        Q_UNUSED(t);
    });
    QObject::connect(net.switchboard(), &Switchboard::acked, &friends,
                     [port](const QString &id, const QString &peer) { port->acked(id, peer); });
    // Each time the relay link comes up, the port asks for what it missed.
    auto follow = [held = QPointer<Net>(&net), on = QPointer<FriendsOnNet>(on), port] {
        if (!on)
            return;
        Carrier *hub = held ? held->hub() : nullptr;
        // Net::changed may come while the relay link is the same; the connection is then left as
        // it is.
        if (hub == on->followed)
            return;
        // The old link is cut before the new one is followed. If link A gives way to B, A coming
        // up no longer reaches the port, and B coming up calls reconnected once.
        QObject::disconnect(on->upAgain);
        on->followed = hub;
        if (hub && port)
            on->upAgain = QObject::connect(hub, &Carrier::stateChanged, port, [port](CarrierState s) {
                if (s == CarrierState::up && port)
                    port->reconnected();
            });
    };
    // Run once by hand, since Net::changed tells of later changes and not of the link that is
    // already there.
    follow();
    QObject::connect(&net, &Net::changed, &net, follow);
    // Read marks from the other devices: the spaces and the conversations.
    QObject::connect(&friends, &Friends::readElsewhere, &net,
                     [port, link = QPointer<Sms>(&phone), spaceReadThere = std::move(spaceReadThere)](const QString &key, qint64 time) {
                         // A key with the prefix "s:" names a space: "s:ab12" calls spaceReadThere
                         // with "ab12". Other keys go to the phone link whole.
                         if (key.startsWith(QLatin1String("s:"))) {
                             if (spaceReadThere)
                                 spaceReadThere(key.mid(2), time);
                             return;
                         }
                         if (!link || !port)
                             return;
                         port->ownSave(stelvane::quietly(QStringLiteral("friends"),
                                                                       QStringLiteral("marking a conversation read"),
                                                                       link->netReadThere(key, time)));
                     });
    auto starting = stelvane::quietly(QStringLiteral("friends"), QStringLiteral("starting the friend port"),
                                      friends.start());
    Q_UNUSED(starting);
    // Opens the groups' intake: envelopes that arrived since startFriends wait in Groups::heard
    // until this start has read the stored groups.
    auto startingGroups = stelvane::quietly(QStringLiteral("groups"), QStringLiteral("starting the groups"),
                                            groups.start());
    Q_UNUSED(startingGroups);
    // Called at a later time, so it holds the list by a guarded pointer.
    if (Homes *homes = net.homes())
        homes->beforeLeaving = [list = QPointer<Buddies>(&buddies)] { return tellBeforeLeaving(list); };
}

} // namespace quorvel
