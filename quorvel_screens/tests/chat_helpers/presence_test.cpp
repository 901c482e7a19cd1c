// Merged presence: which of the app network's and the outside networks'
// answers wins, and a live avatar following the merged changes.

#include "quorvel_screens/chat_helpers/presence.h"
#include "quorvel_screens/kit/avatar.h"

#include <QApplication>
#include <QHash>

#include <gtest/gtest.h>

namespace quorvel::chat_helpers {
namespace {

// Checks how Presence merges two sources for one person: the app's relay, asked by id, and the
// inbox of outside networks, asked by address. The rig holds both as plain tables and hands them
// over as Presence::Sources. A lookup first turns a username or address into an id where it can,
// then weighs the two answers and gives one back with its network's name. The avatar test adds the
// consumer side: a live avatar asks the lookup of the scope around it and asks again when
// changes() is emitted.
class FakeInbox : public InboxPresences {
public:
    QHash<QString, InboxPresence> known;
    std::optional<InboxPresence> presenceOfAddress(const QString &address) const override {
        const auto it = known.constFind(address);
        return it == known.cend() ? std::nullopt : std::optional(*it);
    }
};

// presence is declared last because its sources read the tables above it through this. For the
// same reason a rig must not be moved or copied.
struct PresenceRig {
    FakeInbox inbox;
    // Written out in full because plain Presence means the merged lookup in this namespace.
    QHash<QString, quorvel::Presence> relay; // by id
    QHash<QString, QString> usernames;       // username -> id
    QHash<QString, QString> addresses;       // address -> id
    QSet<QString> beyond;
    QStringList asked;
    Presence presence{[this] {
        Presence::Sources s;
        s.idOfUsername = [this](const QString &u) -> std::optional<QString> {
            return usernames.contains(u) ? std::optional(usernames[u]) : std::nullopt;
        };
        s.idOfAddress = [this](const QString &a) -> std::optional<QString> {
            // Kept so that a test can show that an address was never looked up here.
            asked << a;
            return addresses.contains(a) ? std::optional(addresses[a]) : std::nullopt;
        };
        s.beyondFederation = [this](const QString &id) { return beyond.contains(id); };
        s.relay = [this](const QString &id) -> std::optional<quorvel::Presence> {
            return relay.contains(id) ? std::optional(relay[id]) : std::nullopt;
        };
        s.inbox = &inbox;
        return s;
    }()};
};

// Last-seen times on both sides are counted back from this one instant, so that two of them can be
// equal to the millisecond.
const qint64 kNow = 1'800'000'000'000;

TEST(MergedPresence, WhichAnswerWins) {
    struct Case {
        const char *what;
        std::optional<quorvel::Presence> own;
        std::optional<InboxPresence> outside;
        std::optional<QString> network; // of the answer; none: no answer
    };
    // Of the three flags, the first is online and the second away.
    const InboxPresence awayOutside{QStringLiteral("Chatly"), false, true, false, std::nullopt, std::nullopt};
    // The one outside answer with ready-made words for its time; seen2h has just the time.
    const InboxPresence seen10m{QStringLiteral("Chatly"), false, false, false,
                                QDateTime::fromMSecsSinceEpoch(kNow - 600'000), QStringLiteral("10 minutes ago")};
    const InboxPresence seen2h{QStringLiteral("Chatly"), false, false, false,
                               QDateTime::fromMSecsSinceEpoch(kNow - 7'200'000), std::nullopt};
    const InboxPresence onlineOutside{QStringLiteral("Chatly"), true, false, false, std::nullopt, std::nullopt};
    const InboxPresence unseenOutside{QStringLiteral("Chatly"), false, false, false, std::nullopt, std::nullopt};
    quorvel::Presence online;
    online.online = true;
    quorvel::Presence offline2h;
    offline2h.lastSeen = kNow - 7'200'000;
    quorvel::Presence offline10m;
    offline10m.lastSeen = kNow - 600'000;
    quorvel::Presence offlineUnseen;
    // Being online wins over away or offline. With both offline the later time wins: kNow -
    // 600,000 beats kNow - 7,200,000, whichever side has it. Equal times go to the outside
    // network, and a side without a time loses to one that has it.
    const Case cases[] = {
        {"online here, away outside", online, awayOutside, QStringLiteral("Stelvane")},
        {"seen later outside", offline2h, seen10m, QStringLiteral("Chatly")},
        {"seen later here", offline10m, seen2h, QStringLiteral("Stelvane")},
        {"seen at the same time", offline10m, seen10m, QStringLiteral("Chatly")},
        {"online outside, offline here", offline10m, onlineOutside, QStringLiteral("Chatly")},
        {"no time here", offlineUnseen, seen2h, QStringLiteral("Chatly")},
        {"no time outside", offline2h, unseenOutside, QStringLiteral("Stelvane")},
        {"only here", offline2h, std::nullopt, QStringLiteral("Stelvane")},
        {"only outside", std::nullopt, seen2h, QStringLiteral("Chatly")},
        {"nowhere", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        // A new rig per case, so that no answer is left over from the case before.
        PresenceRig r;
        // Joins the two sources: the relay knows this person as id1, the inbox by the address
        // itself.
        r.addresses[QStringLiteral("+15550001")] = QStringLiteral("id1");
        if (c.own)
            r.relay[QStringLiteral("id1")] = *c.own;
        if (c.outside)
            r.inbox.known[QStringLiteral("+15550001")] = *c.outside;
        const auto got = r.presence.of(QStringLiteral("+15550001"));
        // Compares optionals, so the case with no answer at all goes through the same check.
        EXPECT_EQ(got ? std::optional(got->network) : std::nullopt, c.network) << c.what;
        if (got && got->network == u"Stelvane") {
            // The app's own network gives a time without words, so whoever shows it has to word
            // it.
            EXPECT_EQ(got->lastSeenText, std::nullopt) << c.what;
        }
    }
}

TEST(MergedPresence, AddressForms) {
    PresenceRig r;
    r.usernames[QStringLiteral("ana")] = QStringLiteral("id-ana");
    quorvel::Presence online;
    online.online = true;
    r.relay[QStringLiteral("id-ana")] = online;
    r.relay[QStringLiteral("id-far")] = online;
    // Has an id and an online report from the relay, so nothing but the beyond entry can hold the
    // answer back.
    r.addresses[QStringLiteral("far")] = QStringLiteral("id-far");
    r.beyond.insert(QStringLiteral("id-far"));
    // The inbox is asked with the whole text, @ included, while usernames are looked up without
    // it, as ana above shows.
    r.inbox.known[QStringLiteral("@nobody")] = InboxPresence{QStringLiteral("Chatly"), true, false, false, {}, {}};
    r.inbox.known[QStringLiteral("chatly:42")] = InboxPresence{QStringLiteral("Chatly"), false, true, false, {}, {}};

    EXPECT_EQ(r.presence.quorvelIdOf(QStringLiteral("@ana")), QStringLiteral("id-ana"));
    EXPECT_EQ(r.presence.of(QStringLiteral("@ana"))->network, QStringLiteral("Stelvane"));
    // A username of no friend: only the inbox's answer for that text.
    EXPECT_EQ(r.presence.of(QStringLiteral("@nobody"))->network, QStringLiteral("Chatly"));
    // A network part goes straight to the inbox.
    EXPECT_TRUE(r.presence.of(QStringLiteral("chatly:42"))->away);
    // The prefix marks the address as an outside one, so no id is sought for it.
    EXPECT_FALSE(r.asked.contains(QStringLiteral("chatly:42")));
    EXPECT_EQ(r.presence.quorvelIdOf(QStringLiteral("chatly:42")), std::nullopt);
    // Beyond a federated relay: the relay cannot know, whatever it reports.
    EXPECT_EQ(r.presence.ofId(QStringLiteral("id-far")), std::nullopt);
    // The inbox has no entry for far either, so dropping the relay's answer leaves none.
    EXPECT_EQ(r.presence.of(QStringLiteral("far")), std::nullopt);
}

TEST(MergedPresence, ALiveAvatarFollowsTheLookupOfItsScope) {
    PresenceRig r;
    r.addresses[QStringLiteral("+1555")] = QStringLiteral("id1");
    // Makes r.presence the lookup for avatars placed below the scope's content.
    kit::PresenceLookupScope scope(&r.presence);
    auto *holder = new QWidget;
    scope.setContent(holder);
    auto *avatar = new kit::Avatar({{QStringLiteral("+1555"), QStringLiteral("Ana"), {}}}, 40);
    avatar->setLive(true);
    // Set live but still without a parent, the avatar has no scope to ask and shows no dot.
    EXPECT_EQ(avatar->dot(), nullptr);
    avatar->setParent(holder);
    EXPECT_EQ(avatar->dot(), nullptr); // offline: the bare face
    quorvel::Presence online;
    online.online = true;
    r.relay[QStringLiteral("id1")] = online;
    // The table is plain data that tells nobody of a change; the signal is what makes the avatar
    // look again.
    Q_EMIT r.presence.changes();
    // Stops the test here if there is no dot, since the next lines dereference it.
    ASSERT_NE(avatar->dot(), nullptr);
    EXPECT_EQ(avatar->dot()->objectName(), QStringLiteral("presence-online"));
    EXPECT_EQ(avatar->dot()->accessibleName(), QStringLiteral("Online on Stelvane"));
    r.relay.remove(QStringLiteral("id1"));
    Q_EMIT r.presence.changes();
    // The dot is gone again, so dot() has to be asked afresh after a change and its pointer not
    // kept.
    EXPECT_EQ(avatar->dot(), nullptr);
    // Two people: never live.
    auto *two = new kit::Avatar({{QStringLiteral("+1555"), QStringLiteral("Ana"), {}}, {QStringLiteral("b"), QStringLiteral("B"), {}}},
                                40, holder);
    two->setLive(true);
    r.relay[QStringLiteral("id1")] = online;
    Q_EMIT r.presence.changes();
    EXPECT_EQ(two->dot(), nullptr);
    // The same signal reached the avatar of one person, so the missing dot above is due to there
    // being two people and not to a lost notice.
    EXPECT_NE(avatar->dot(), nullptr);
}

} // namespace
} // namespace quorvel::chat_helpers
