/*
 * Lets group chats work on the app's store, network and friend list. Groups, their messages and
 * the owed list are kept by the phone store, which is reached through the Friends object and not
 * by a pointer of its own, so these calls throw until the friends are attached. Sending and
 * presence go to the network, while friendship, blocks and the own id come from the Buddies list.
 * The queries answer false or empty when their service is missing. appGroups ties the three
 * together and hands the port to a new Groups.
 */
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"

#include <QJsonDocument>
#include <QPointer>

namespace quorvel {

namespace {

using stelvane::Json;

// Text that does not parse becomes an error for the user, with the second argument ending the
// sentence: "member" gives "The phone answered no member."
Json jsonOf(const QString &text, const char *what) {
    auto j = stelvane::parseJson(text.toUtf8());
    if (!j)
        throw GroupsError(QStringLiteral("The phone answered no %1.").arg(QLatin1String(what)));
    return *j;
}

// The groups' port in the running app: the phone-link store, the network
// and the friend port.
class AppGroupsPort : public GroupsPort {
public:
    QPointer<Net> net;
    QPointer<Friends> friends;
    QPointer<Buddies> buddies;

    QCoro::Task<Json> draft(QString id, QString name, QStringList addresses) override {
        auto t = friendsPhone(friends).groupDraft(id, name, addresses);
        const QString text = co_await std::move(t);
        co_return jsonOf(text, "group");
    }
    QCoro::Task<Json> save(Json state) override {
        auto t = friendsPhone(friends).groupSave(QString::fromUtf8(stelvane::dumpJson(state)));
        const QVariantMap saved = co_await std::move(t);
        // The store answers a save with a variant map, unlike draft and member, which answer text.
        // Writing it out as JSON and parsing it again gives callers the same type from all three.
        const Json group = jsonOf(QString::fromUtf8(QJsonDocument::fromVariant(saved).toJson(QJsonDocument::Compact)),
                                  "group");
        // The network is refreshed after the store has the group and before the caller gets it.
        // The pointer is tested here because the network can go away during the save.
        if (net) {
            auto refreshing = net->refresh();
            co_await std::move(refreshing);
        }
        co_return group;
    }
    QCoro::Task<QList<Json>> stored() override {
        auto t = friendsPhone(friends).groupList();
        const QString text = co_await std::move(t);
        QList<Json> out;
        const Json list = jsonOf(text, "groups");
        // An answer that parses but is not an array counts as no groups; one that does not parse
        // has already thrown.
        if (list.is_array())
            for (const Json &g : list)
                out.append(g);
        co_return out;
    }
    QCoro::Task<void> note(QString groupId, QString text) override {
        auto t = friendsPhone(friends).groupNote(groupId, text);
        co_await std::move(t);
    }
    QCoro::Task<Json> member(QString address) override {
        auto t = friendsPhone(friends).groupMember(address);
        const QString text = co_await std::move(t);
        co_return jsonOf(text, "member");
    }
    QCoro::Task<qint64> storeOut(QString groupId, QString text) override {
        auto t = friendsPhone(friends).groupTextOut(groupId, text);
        co_return co_await std::move(t);
    }
    QCoro::Task<void> storeIn(QString groupId, QString from, QString text, qint64 at, QString envelopeId) override {
        auto t = friendsPhone(friends).groupTextIn(groupId, from, text, at, envelopeId);
        co_await std::move(t);
    }
    QCoro::Task<void> rowState(qint64 row, QString state) override {
        auto t = friendsPhone(friends).groupTextState(row, state);
        co_await std::move(t);
    }
    QCoro::Task<void> keepOwed(QString listText) override {
        // The owed list lives among the phone's preferences; owedKept reads it back by the same
        // key, so the two must stay equal.
        auto t = friendsPhone(friends).setPref(QStringLiteral("groups_owed"), listText);
        co_await std::move(t);
    }
    QCoro::Task<QString> owedKept() override {
        auto t = friendsPhone(friends).prefs();
        const QHash<QString, QString> prefs = co_await std::move(t);
        // A key that was not yet written reads as an empty string.
        co_return prefs.value(QStringLiteral("groups_owed"));
    }
    QCoro::Task<Delivery> send(Peer peer, Envelope envelope) override {
        // The caller gets its envelope's id back with the reason, not an exception.
        if (!net || !net->switchboard()) {
            Delivery d;
            d.id = envelope.id();
            d.notes = QStringList{QStringLiteral("the routes are not set up")};
            co_return d;
        }
        auto t = net->send(std::move(peer), std::move(envelope));
        co_return co_await std::move(t);
    }
    std::optional<Peer> peer(const QString &id) const override { return net ? net->byId(id) : std::nullopt; }
    bool internet() const override { return friends && friends->available(); }
    bool hereNow(const QString &id) const override {
        const auto p = net ? net->presenceOfId(id) : std::nullopt;
        return p && p->online;
    }
    void wake(const Peer &peer) override {
        if (friends)
            friends->wakePhone(peer);
    }
    bool isFriend(const QString &id) const override {
        const auto b = buddies ? buddies->byId(id) : std::nullopt;
        // Someone asked, invited or contested is in the list too, but does not count as a friend
        // for groups.
        return b && b->state == QLatin1String("yes");
    }
    bool isBlocked(const QString &id) const override { return buddies && buddies->isBlocked(id); }
    QString ownId() const override {
        if (!buddies)
            return QString();
        const auto &own = buddies->own();
        // Empty until the friend list has been given its own identity.
        return own ? own->id : QString();
    }
    qint64 nowMs() const override { return stelvane::Clock::instance().nowMs(); }
};

} // namespace

// The port holds guarded pointers and owns none of the three, so they may be destroyed before the
// groups are. The result is a raw pointer that is handed the given parent.
Groups *appGroups(Net &net, Friends *friends, Buddies *buddies, QObject *parent) {
    auto port = std::make_shared<AppGroupsPort>();
    port->net = &net;
    port->friends = friends;
    port->buddies = buddies;
    return new Groups(std::move(port), parent);
}

} // namespace quorvel
