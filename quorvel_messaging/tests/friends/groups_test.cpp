/*
 * Runs Groups against an in-memory port, so group changes, texts and incoming messages can be
 * checked without a store or a network. A call on Groups goes through the port: save() fills the
 * store, send() records the envelope, note() the line shown to the user, and the tests then read
 * those records. Flags and sets on the port, such as unreached, held and up, choose how later
 * calls turn out, so a test sets them just before the step they concern. Several tests build a
 * second Groups on the same port, which sees what the first one saved once start() has run.
 */
#include "quorvel_messaging/friends/groups.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/stream_reader.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::testing::waitFor;

// Pads the number in base 16 to 32 characters, the length the tests expect of a group id. 100
// becomes 30 zeros followed by 64, so the digits in a printed id are not the decimal ones in the
// test.
QString groupsHexId(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); }

const QString kGroupsMe = groupsHexId(1);

// The phone-link store, the network and the friend list in memory.
class FakeGroupsPort : public GroupsPort {
public:
    QHash<QString, Json> store;           // group id -> stored form
    // Group id and text of each note, in the order they were written; the tests mostly read the
    // last one.
    QList<std::pair<QString, QString>> notes;
    // Row number to its latest state. A row starts as "stored" in storeOut() and is overwritten by
    // rowState(), so earlier states can't be seen afterwards.
    QHash<qint64, QString> rows;
    QList<std::tuple<QString, QString, QString>> inbox; // group, from, text
    qint64 nextRow = 1;
    // Each attempt to send, including those to unreached members. A count taken from here says
    // what Groups tried, not what arrived.
    QList<std::pair<Peer, Envelope>> sent;
    QSet<QString> known;     // ids the network knows
    QSet<QString> unreached; // sends to them do not go out
    QSet<QString> online;
    QSet<QString> friends;
    QSet<QString> blocked;
    QStringList woken;
    QString owedText;
    // When set, a send that reaches its member reports Handed::held instead of Handed::passed. It
    // has no effect on members in unreached.
    bool held = false;
    bool up = true;
    qint64 now = 1'700'000'000'000;

    // The stored form of a state, as the store answers it.
    Json stored(const Json &state) {
        // Turns the short wire form (i, k, a and a separate admins list) into the long stored form
        // (id, key, address and an admin flag on the member). Nothing is written here; draft() and
        // save() both use the result.
        const QString id = toQString(state.at("id").get<std::string>());
        const Json before = store.value(id, Json::object());
        QSet<QString> admins;
        for (const Json &a : state.at("admins"))
            admins.insert(toQString(a.get<std::string>()));
        // A group keeps the thread it was first saved with. A new one gets the store size plus 10,
        // so the first group is on thread 10 and the second on 11. draft() does not insert, so the
        // save that follows it works out the same number if nothing else was stored in between.
        Json g{{"id", state.at("id")}, {"name", state.at("name")}, {"v", state.at("v")},
               {"thread", before.value("thread", qint64(store.size() + 10))}};
        Json members = Json::array();
        for (const Json &m : state.at("members")) {
            const QString i = toQString(m.at("i").get<std::string>());
            Json entry{{"id", m.at("i")}, {"key", m.value("k", std::string())}, {"address", m.value("a", std::string())}};
            // Names are looked up when the state is stored, not when a note is written. A test has
            // to fill names before the change that stores the member, or the member is shown by
            // address.
            if (names.contains(i))
                entry["name"] = toStd(names.value(i));
            if (admins.contains(i))
                entry["admin"] = true;
            if (i == kGroupsMe)
                entry["me"] = true;
            members.push_back(entry);
        }
        g["members"] = members;
        if (state.contains("gone"))
            g["gone"] = true;
        return g;
    }
    QHash<QString, QString> names;

    // Ties an address to an id by its number: "+100" gives groupsHexId(100). Tests rely on this to
    // name a member by id after adding them by address.
    static QString idFor(const QString &address) { return groupsHexId(address.mid(1).toInt()); }

    QCoro::Task<Json> draft(QString id, QString name, QStringList addresses) override {
        Json members = Json::array();
        // The user is put first, and several tests count on it: they edit or erase members[0] to
        // change the user's own entry.
        members.push_back(Json{{"i", toStd(kGroupsMe)}, {"k", "kme"}, {"a", "+1"}});
        for (const QString &a : addresses)
            members.push_back(Json{{"i", toStd(idFor(a))}, {"k", "k"}, {"a", toStd(a)}});
        Json state{{"id", toStd(id)}, {"name", toStd(name)}, {"v", 1}, {"members", members},
                   {"admins", Json::array({toStd(kGroupsMe)})}};
        co_return stored(state);
    }
    std::shared_ptr<stelvane::web::Latch> saveGate; // saves wait for it when set
    QCoro::Task<Json> save(Json state) override {
        // The gate is copied into the coroutine, so the latch outlives the wait even if the test
        // resets saveGate meanwhile. The state is taken by value for the same reason: the caller's
        // copy may be gone when the save goes on.
        if (auto gate = saveGate) {
            auto waiting = gate->wait();
            co_await std::move(waiting);
        }
        Json g = stored(state);
        store.insert(toQString(state.at("id").get<std::string>()), g);
        co_return g;
    }
    QCoro::Task<QList<Json>> stored() override {
        QList<Json> out = store.values();
        co_return out;
    }
    QCoro::Task<void> note(QString groupId, QString text) override {
        notes.append({groupId, text});
        co_return;
    }
    QCoro::Task<Json> member(QString address) override {
        co_return Json{{"i", toStd(idFor(address))}, {"k", "k"}, {"a", toStd(address)}};
    }
    QCoro::Task<qint64> storeOut(QString, QString) override {
        rows.insert(nextRow, QStringLiteral("stored"));
        // The row is written under the current number and the counter moves on afterwards, so rows
        // count 1, 2, 3 over all Groups objects that share this port.
        co_return nextRow++;
    }
    QCoro::Task<void> storeIn(QString g, QString from, QString text, qint64, QString) override {
        inbox.append({g, from, text});
        co_return;
    }
    QCoro::Task<void> rowState(qint64 row, QString state) override {
        rows[row] = state;
        co_return;
    }
    QCoro::Task<void> keepOwed(QString text) override {
        owedText = text;
        co_return;
    }
    QCoro::Task<QString> owedKept() override {
        QString copy = owedText;
        co_return copy;
    }
    QCoro::Task<Delivery> send(Peer peer, Envelope envelope) override {
        // Recorded before the reachability check, so the envelope of a failed send can still be
        // looked up, as the test of owed states does. For an unreached peer the Delivery carries
        // only the id and otherwise keeps its defaults.
        sent.append({peer, envelope});
        Delivery d;
        d.id = envelope.id();
        if (!unreached.contains(peer.id)) {
            d.via = QStringLiteral("hub");
            d.handed = held ? Handed::held : Handed::passed;
        }
        co_return d;
    }
    std::optional<Peer> peer(const QString &id) const override {
        // An id outside known has no peer. SetUp() adds 100 to 159, which covers the addresses
        // used here; the user's own id is not among them.
        if (!known.contains(id))
            return std::nullopt;
        Peer p;
        p.id = id;
        return p;
    }
    bool internet() const override { return up; }
    bool hereNow(const QString &id) const override { return online.contains(id); }
    void wake(const Peer &peer) override { woken.append(peer.id); }
    bool isFriend(const QString &id) const override { return friends.contains(id); }
    bool isBlocked(const QString &id) const override { return blocked.contains(id); }
    QString ownId() const override { return kGroupsMe; }
    qint64 nowMs() const override { return now; }

    // Filters by receiver and by the "do" field of the body, keeping the order of sending, so
    // last() is the newest attempt.
    QList<Envelope> sentTo(const QString &id, const QString &action) const {
        QList<Envelope> out;
        for (const auto &[p, e] : sent)
            if (p.id == id && e.bodyText("do") == action)
                out.append(e);
        return out;
    }
};

// Gives n addresses from "+100" upwards: 3 gives "+100", "+101" and "+102". With 50 the last is
// "+149", which leaves "+150" free as one more person to add.
QStringList groupsAddresses(int n) {
    QStringList out;
    for (int i = 0; i < n; ++i)
        out.append(QStringLiteral("+%1").arg(100 + i));
    return out;
}

class GroupsTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeGroupsPort> port = std::make_shared<FakeGroupsPort>();
    // Must stay below port: members are initialised in order of declaration, and groups is built
    // from port.
    Groups groups{port};

    void SetUp() override {
        for (int i = 100; i < 160; ++i)
            port->known.insert(groupsHexId(i));
        // Starts on an empty store, so each test begins with no groups and nothing owed. What a
        // test later puts straight into the store is read by another Groups object that is started
        // afterwards.
        waitFor(groups.start());
    }
    Group make(QStringList addresses, QString name = QString()) { return waitFor(groups.create(name, addresses)); }
    // Dereferences the result unchecked, so it is only for ids the Groups object already has. It
    // returns a copy; call it again after a change.
    Group now(const QString &id) { return *groups.byId(id); }
    // Gives the sentence of the GroupsError, or an empty string if the task went through. Other
    // exceptions are not caught and fail the test.
    QString refusal(QCoro::Task<void> task) {
        try {
            waitFor(std::move(task));
        } catch (const GroupsError &e) {
            return e.sentence();
        }
        return QString();
    }
    QString createRefusal(const QStringList &addresses) {
        try {
            waitFor(groups.create(QString(), addresses));
        } catch (const GroupsError &e) {
            return e.sentence();
        }
        return QString();
    }
    // Builds a message as if it had come in from sender. It is sealed unless the test says
    // otherwise, since unsealed ones are refused.
    Received from(const QString &sender, Json body, bool sealed = true) {
        EnvelopeInit init;
        init.body = std::move(body);
        Received r;
        r.peer.id = sender;
        r.envelope = Envelope::make(QStringLiteral("group"), std::move(init));
        r.sealed = sealed;
        return r;
    }
};

TEST(GroupRecordTest, ReadsDefaultsAndTitles) {
    // A member without a name is shown by address, and that also becomes the title. A missing
    // version reads as 1 and a missing thread as -1.
    const auto bare = Group::from(Json{{"id", "g"}, {"members", Json::array({Json{{"id", "a"}, {"address", "+5"}}})}});
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->v, 1);
    EXPECT_EQ(bare->thread, -1);
    EXPECT_FALSE(bare->gone);
    EXPECT_EQ(bare->members[0].shown, QStringLiteral("+5"));
    EXPECT_EQ(bare->title(), QStringLiteral("+5"));
    EXPECT_FALSE(Group::from(Json{{"name", "x"}}));
    // Odd types are tolerated: 3.7 is cut to 3, and a "gone" that is text rather than a boolean
    // counts as false. Only the missing id above makes the whole record unreadable.
    EXPECT_EQ(Group::from(Json{{"id", "g"}, {"v", 3.7}, {"thread", 9.2}, {"gone", "yes"}})->v, 3);
    EXPECT_FALSE(Group::from(Json{{"id", "g"}, {"gone", "yes"}})->gone);

    const Json people{{"id", "g"},
                      {"members", Json::array({Json{{"id", "m"}, {"me", true}, {"name", "Me Myself"}},
                                               Json{{"id", "a"}, {"name", "Ana Lopez"}},
                                               Json{{"id", "b"}, {"name", "Bo"}}})}};
    // Without a group name the title comes from the others, never from the user: first names when
    // there are several, the full name when there is one, and "Unknown" when there is nobody.
    EXPECT_EQ(Group::from(people)->title(), QStringLiteral("Ana, Bo"));
    Json one = people;
    one["members"].erase(size_t(2));
    EXPECT_EQ(Group::from(one)->title(), QStringLiteral("Ana Lopez"));
    EXPECT_EQ(Group::from(Json{{"id", "g"}})->title(), QStringLiteral("Unknown"));
    EXPECT_EQ(Group::from(Json{{"id", "g"}, {"name", "Hikers"}})->title(), QStringLiteral("Hikers"));
}

TEST(GroupRecordTest, StateFormKeepsOrderAndGone) {
    const auto g = Group::from(Json{{"id", "g"},
                                    {"name", "N"},
                                    {"v", 4},
                                    {"members", Json::array({Json{{"id", "a"}, {"key", "ka"}, {"address", "+1"}, {"admin", true}},
                                                             Json{{"id", "b"}}})}});
    const Json s = g->state();
    // Compares the text, not the parsed value, so the order of the keys matters as well. The
    // members keep their order, absent keys and addresses are written as empty strings, and "gone"
    // is left out unless it is set.
    EXPECT_EQ(stelvane::dumpJson(s),
              QByteArray(R"({"id":"g","name":"N","v":4,"members":[{"i":"a","k":"ka","a":"+1"},{"i":"b","k":"","a":""}],"admins":["a"]})"));
    GroupStateChange leaving;
    leaving.gone = true;
    EXPECT_TRUE(g->state(leaving).at("gone").get<bool>());
}

TEST_F(GroupsTest, CreateChecksTheNumberOfPeople) {
    EXPECT_EQ(createRefusal({}), QStringLiteral("A group needs someone in it"));
    // The limit of 50 includes the user. 50 addresses would make 51 people and are refused; 49
    // make exactly 50 and pass, after which even one more person is too many.
    EXPECT_EQ(createRefusal(groupsAddresses(50)), QStringLiteral("A group can have 50 people"));
    const Group g = make(groupsAddresses(49), QStringLiteral("  Hikers "));
    EXPECT_EQ(g.members.size(), 50);
    EXPECT_EQ(g.id.size(), 32);
    EXPECT_EQ(g.name, QStringLiteral("Hikers"));
    EXPECT_EQ(port->notes.last().second, QStringLiteral("You made the group \"Hikers\""));
    EXPECT_EQ(port->sentTo(groupsHexId(100), QStringLiteral("state")).size(), 1);
    // The state is sent without its id. In the messages built for the intake test the id likewise
    // stands beside the state, under "g".
    EXPECT_FALSE(port->sentTo(groupsHexId(100), QStringLiteral("state"))[0].body().at("s").contains("id"));
    EXPECT_EQ(refusal(groups.add(g.id, QStringLiteral("+150"))), QStringLiteral("A group can have 50 people"));
    make({QStringLiteral("+100")});
    EXPECT_EQ(port->notes.last().second, QStringLiteral("You made the group"));
}

TEST_F(GroupsTest, AdminChangesRaiseTheVersionAndTellMembers) {
    port->names.insert(groupsHexId(101), QStringLiteral("Bo"));
    const Group g = make({QStringLiteral("+100")});
    waitFor(groups.add(g.id, QStringLiteral("+101")));
    EXPECT_EQ(now(g.id).v, 2);
    EXPECT_EQ(port->notes.last().second, QStringLiteral("You added Bo"));
    EXPECT_EQ(port->sentTo(groupsHexId(101), QStringLiteral("state")).size(), 1);

    const int before = int(port->sent.size());
    // A change that changes nothing must not raise the version or send anything; the count taken
    // before shows that no envelope went out.
    waitFor(groups.add(g.id, QStringLiteral("+101"))); // already in
    EXPECT_EQ(now(g.id).v, 2);
    EXPECT_EQ(port->sent.size(), before);

    waitFor(groups.setAdmin(g.id, groupsHexId(101), true));
    EXPECT_TRUE(now(g.id).member(groupsHexId(101))->admin);
    EXPECT_EQ(port->notes.last().second, QStringLiteral("You made Bo an admin"));
    waitFor(groups.setAdmin(g.id, groupsHexId(101), true)); // already
    EXPECT_EQ(now(g.id).v, 3);
    waitFor(groups.setAdmin(g.id, groupsHexId(101), false));
    EXPECT_EQ(port->notes.last().second, QStringLiteral("Bo is no longer an admin"));

    waitFor(groups.rename(g.id, QStringLiteral(" Trip ")));
    EXPECT_EQ(port->notes.last().second, QStringLiteral("You named the group \"Trip\""));
    const qint64 v = now(g.id).v;
    // The name is trimmed before it is compared, so "Trip  " equals the stored "Trip" and the
    // version stays. A name of blanks only is trimmed to nothing and does count as a change.
    waitFor(groups.rename(g.id, QStringLiteral("Trip  ")));
    EXPECT_EQ(now(g.id).v, v);
    waitFor(groups.rename(g.id, QStringLiteral("   ")));
    EXPECT_EQ(port->notes.last().second, QStringLiteral("You removed the group's name"));

    // The user's own entry and strangers are left alone.
    waitFor(groups.remove(g.id, kGroupsMe));
    // Neither removal counts. The version was 5 when v was read, clearing the name made it 6, and
    // it is still 6 here.
    waitFor(groups.remove(g.id, groupsHexId(140)));
    EXPECT_EQ(now(g.id).v, v + 1);

    waitFor(groups.remove(g.id, groupsHexId(100)));
    EXPECT_FALSE(now(g.id).member(groupsHexId(100)));
    EXPECT_EQ(port->notes.last().second, QStringLiteral("You removed +100"));
    // The removed member learns the new list, last.
    const auto toRemoved = port->sentTo(groupsHexId(100), QStringLiteral("state"));
    // The removed member is no longer in the list but still has to hear of it, so the state goes
    // to them too, after the others. It lists the two who remain: the user and Bo.
    EXPECT_EQ(port->sent.last().first.id, groupsHexId(100));
    EXPECT_EQ(toRemoved.last().body().at("s").at("members").size(), 2u);
}

TEST_F(GroupsTest, OnlyAdminsChangeAndLeavingEndsIt) {
    const Group g = make({QStringLiteral("+100"), QStringLiteral("+101")});
    // A copy where the user is an ordinary member.
    Json plain = port->store.value(g.id);
    // Takes the admin flag from the user, who is first in the list, and gives it to "+100". The
    // running groups object keeps its own copy, so only the one started next sees this.
    plain["members"][0].erase("admin");
    plain["members"][1]["admin"] = true;
    port->store.insert(g.id, plain);
    Groups other(port);
    waitFor(other.start());
    // The plus sign turns each lambda into a function pointer. Without it the four would have
    // different types and could not share one list.
    for (auto *task : {+[](Groups &x, const QString &id) { return x.rename(id, QStringLiteral("x")); },
                       +[](Groups &x, const QString &id) { return x.add(id, QStringLiteral("+102")); },
                       +[](Groups &x, const QString &id) { return x.remove(id, groupsHexId(101)); },
                       +[](Groups &x, const QString &id) { return x.setAdmin(id, groupsHexId(101), true); }})
        EXPECT_EQ(refusal(task(other, g.id)), QStringLiteral("Only an admin of the group can change it"));

    waitFor(groups.leave(g.id));
    EXPECT_TRUE(now(g.id).gone);
    // Leaving marks the copy as gone but does not raise the version. The user also stops being an
    // admin, although they made the group.
    EXPECT_EQ(now(g.id).v, 1);
    EXPECT_FALSE(now(g.id).amAdmin());
    EXPECT_EQ(port->notes.last().second, QStringLiteral("You left the group"));
    EXPECT_EQ(port->sentTo(groupsHexId(101), QStringLiteral("leave")).size(), 1);
    EXPECT_EQ(refusal(groups.rename(g.id, QStringLiteral("y"))), QStringLiteral("Not in that group"));
    EXPECT_EQ(refusal(groups.leave(g.id)), QStringLiteral("Not in that group"));
    // For a group that was left, sendText() answers false where rename() and leave() throw.
    EXPECT_FALSE(waitFor(groups.sendText(g.id, QStringLiteral("hi"))));
    EXPECT_EQ(refusal(groups.leave(groupsHexId(77))), QStringLiteral("Not in that group"));
}

TEST_F(GroupsTest, TextsMarkTheRowAndOweTheMissed) {
    const Group g = make({QStringLiteral("+100"), QStringLiteral("+101")});
    port->unreached.insert(groupsHexId(101));
    EXPECT_TRUE(waitFor(groups.sendText(g.id, QStringLiteral("hello"))));
    // One member reached is enough for "sent". The other one is put on the owed list with the
    // text, to be sent again later.
    EXPECT_EQ(port->rows.value(1), QStringLiteral("sent"));
    ASSERT_EQ(groups.owed().size(), 1);
    EXPECT_EQ(groups.owed()[0].to, groupsHexId(101));
    EXPECT_EQ(groups.owed()[0].t, QStringLiteral("hello"));

    port->unreached.insert(groupsHexId(100));
    // The result is true although the row ends as "failed": true tells that the text was stored as
    // a row, not that it arrived.
    EXPECT_TRUE(waitFor(groups.sendText(g.id, QStringLiteral("again"))));
    EXPECT_EQ(port->rows.value(2), QStringLiteral("failed"));
    EXPECT_EQ(groups.owed().size(), 1); // nobody got it: nothing owed

    // Only the user: stored and sent at once.
    Json alone = port->store.value(g.id);
    alone["id"] = toStd(groupsHexId(90));
    // Only the first entry, the user, is kept. With nobody to send to, the row must still end as
    // "sent" and not as "failed".
    alone["members"] = Json::array({alone["members"][0]});
    port->store.insert(groupsHexId(90), alone);
    Groups fresh(port);
    waitFor(fresh.start());
    EXPECT_TRUE(waitFor(fresh.sendText(groupsHexId(90), QStringLiteral("me"))));
    EXPECT_EQ(port->rows.value(3), QStringLiteral("sent"));

    port->up = false;
    EXPECT_FALSE(waitFor(groups.sendText(g.id, QStringLiteral("off"))));
    // Without internet the text is refused before a row is stored, so there are still the three
    // rows from above.
    EXPECT_EQ(port->rows.size(), 3);
    Groups idle(port);
    EXPECT_FALSE(waitFor(idle.sendText(g.id, QStringLiteral("not started"))));
}

TEST_F(GroupsTest, ChangesAtOnceEachRaiseTheVersion) {
    const Group g = make({QStringLiteral("+100")});
    // The store answers later: both changes are under way together.
    port->saveGate = std::make_shared<stelvane::web::Latch>();
    // Both tasks are started before the gate opens. If the second change worked from the state
    // before the first, both would be version 2 and one of them would be lost.
    auto first = groups.rename(g.id, QStringLiteral("One"));
    auto second = groups.add(g.id, QStringLiteral("+101"));
    port->saveGate->wake();
    waitFor(std::move(first));
    waitFor(std::move(second));
    EXPECT_EQ(now(g.id).v, 3);
    EXPECT_EQ(now(g.id).name, QStringLiteral("One"));
    EXPECT_TRUE(now(g.id).member(groupsHexId(101)));
    QList<qint64> versions;
    for (const Envelope &e : port->sentTo(groupsHexId(100), QStringLiteral("state")))
        versions.append(e.body().at("s").at("v").get<qint64>());
    // What the member was sent must go up without a gap or a repeat: 1 from making the group, 2
    // from the rename, 3 from the new member.
    EXPECT_EQ(versions, (QList<qint64>{1, 2, 3}));
}

TEST_F(GroupsTest, HeldSendsWakeThePhone) {
    const Group g = make({QStringLiteral("+100")});
    // Set after the group is made, so the only wake-up recorded comes from the text.
    port->held = true;
    waitFor(groups.sendText(g.id, QStringLiteral("hello")));
    EXPECT_EQ(port->woken, QStringList{groupsHexId(100)});
}

TEST_F(GroupsTest, OwedStatesCoalesceTextsStayAndTheListIsCapped) {
    const Group g = make({QStringLiteral("+100"), QStringLiteral("+101")});
    port->unreached.insert(groupsHexId(101));
    waitFor(groups.rename(g.id, QStringLiteral("a")));
    waitFor(groups.rename(g.id, QStringLiteral("b")));
    waitFor(groups.sendText(g.id, QStringLiteral("t1")));
    waitFor(groups.sendText(g.id, QStringLiteral("t2")));
    int states = 0, texts = 0;
    for (const auto &o : groups.owed())
        (o.t ? texts : states) += 1;
    EXPECT_EQ(states, 1);
    EXPECT_EQ(texts, 2);
    const QString newest = port->sentTo(groupsHexId(101), QStringLiteral("state")).last().id();
    EXPECT_EQ(groups.owed()[0].i, newest);

    QList<Groups::Owed> many;
    for (int i = 0; i < 310; ++i)
        many.append(Groups::Owed{g.id, groupsHexId(101), QStringLiteral("x%1").arg(i), i, QStringLiteral("t")});
    // There are 3 entries already, so 310 more make 313. The oldest 13 are dropped: those 3 and x0
    // to x9, which leaves x10 first. The list has to be written through keepOwed() within this
    // call, since owedText is read below without waiting.
    groups.owe(many);
    ASSERT_EQ(groups.owed().size(), 300);
    EXPECT_EQ(groups.owed().last().i, QStringLiteral("x309"));
    EXPECT_EQ(groups.owed().first().i, QStringLiteral("x10"));
    const auto kept = stelvane::parseJson(port->owedText.toUtf8());
    ASSERT_TRUE(kept && kept->is_array());
    EXPECT_EQ(kept->size(), 300u);
    EXPECT_EQ(stelvane::dumpJson(kept->at(0)).left(5), QByteArray(R"({"g":)"));

    // Read back at start and sent again once the member is reachable.
    port->unreached.clear();
    // A new object is needed because the owed list is read at start. After the sends go through,
    // the empty list must be written back too, or the texts would be sent again at the next start.
    Groups restarted(port);
    waitFor(restarted.start());
    EXPECT_TRUE(restarted.owed().isEmpty());
    EXPECT_EQ(stelvane::parseJson(port->owedText.toUtf8())->size(), 0u);
}

TEST_F(GroupsTest, TypingGoesOnlyToMembersOnline) {
    const Group g = make({QStringLiteral("+100"), QStringLiteral("+101")});
    port->online.insert(groupsHexId(100));
    // Both members can be reached, but only "+100" is online. Typing is sent without asking for an
    // acknowledgement.
    waitFor(groups.sendTyping(g.id, true));
    const auto typing = port->sentTo(groupsHexId(100), QStringLiteral("typing"));
    ASSERT_EQ(typing.size(), 1);
    EXPECT_FALSE(typing[0].ack());
    EXPECT_TRUE(port->sentTo(groupsHexId(101), QStringLiteral("typing")).isEmpty());
}

TEST_F(GroupsTest, IntakeTakesOnlyWhatChecks) {
    const Group g = make({QStringLiteral("+100"), QStringLiteral("+101")});
    waitFor(groups.setAdmin(g.id, groupsHexId(100), true)); // v 2
    const QString admin = groupsHexId(100), plain = groupsHexId(101), stranger = groupsHexId(120);
    auto stateFrom = [&](qint64 v, const QString &name) {
        // Starts from the copy as it is now, so a state differs only in version and name. The
        // calls in the forged list run after the rename and build on version 3.
        Json s = now(g.id).state();
        s.erase("id");
        s["v"] = v;
        s["name"] = toStd(name);
        return Json{{"g", toStd(g.id)}, {"do", "state"}, {"s", s}};
    };
    // A rename by an admin with a higher version is taken.
    EXPECT_TRUE(waitFor(groups.heard(from(admin, stateFrom(3, QStringLiteral("Renamed"))))));
    EXPECT_EQ(now(g.id).name, QStringLiteral("Renamed"));
    struct Forged {
        const char *what;
        Received r;
    };
    port->blocked.insert(stranger);
    // Cases with version 9 are newer than the copy, so their version can't be the reason for the
    // refusal. The case marked as older carries version 3, the same as the copy: a state must be
    // higher to be taken, not just equal.
    const Forged forged[] = {
        {"a non-admin's state", from(plain, stateFrom(9, QStringLiteral("Mine")))},
        {"an older version", from(admin, stateFrom(3, QStringLiteral("Old")))},
        {"unsealed", from(admin, stateFrom(9, QStringLiteral("Open")), false)},
        {"a stranger's text", from(groupsHexId(130), Json{{"g", toStd(g.id)}, {"do", "text"}, {"t", "hi"}})},
        {"a blocked id", from(stranger, Json{{"g", toStd(g.id)}, {"do", "text"}, {"t", "hi"}})},
        {"a bad group id", from(admin, Json{{"g", "../x"}, {"do", "text"}, {"t", "hi"}})},
        {"a new group from a stranger", from(groupsHexId(131), Json{{"g", toStd(groupsHexId(99))}, {"do", "state"},
                                                                    {"s", stateFrom(1, QString()).at("s")}})},
    };
    for (const Forged &f : forged)
        EXPECT_FALSE(waitFor(groups.heard(f.r))) << f.what;
    EXPECT_EQ(now(g.id).name, QStringLiteral("Renamed"));
    EXPECT_TRUE(port->inbox.isEmpty());

    EXPECT_TRUE(waitFor(groups.heard(from(plain, Json{{"g", toStd(g.id)}, {"do", "text"}, {"t", "hi"}}))));
    ASSERT_EQ(port->inbox.size(), 1);
    EXPECT_EQ(std::get<1>(port->inbox[0]), plain);

    // A member who leaves is taken out of the copy; the version stays.
    EXPECT_TRUE(waitFor(groups.heard(from(plain, Json{{"g", toStd(g.id)}, {"do", "leave"}}))));
    EXPECT_FALSE(now(g.id).member(plain));
    // An admin's next state, version 4, is therefore still higher and is accepted below.
    EXPECT_EQ(now(g.id).v, 3);

    // Removed by an admin: the copy is left.
    Json out = stateFrom(4, QStringLiteral("Renamed"));
    // The first entry is the user, so this state is a list without them. Taking it marks the copy
    // as gone rather than deleting it.
    out["s"]["members"].erase(size_t(0));
    EXPECT_TRUE(waitFor(groups.heard(from(admin, out))));
    EXPECT_TRUE(now(g.id).gone);
}

TEST_F(GroupsTest, ANewGroupFromAFriendWhoRunsIt) {
    const QString friendId = groupsHexId(100);
    port->friends.insert(friendId);
    const QString id = groupsHexId(55);
    Json s{{"name", "Club"},
           {"v", 1},
           {"members", Json::array({Json{{"i", toStd(friendId)}, {"k", "k"}, {"a", "+100"}},
                                    Json{{"i", toStd(kGroupsMe)}, {"k", "k"}, {"a", "+1"}}})},
           {"admins", Json::array({toStd(friendId)})}};
    // The same state with only the user as admin. Being a friend is not enough: the sender must be
    // an admin in the state they send. The refusal must leave no trace, or the good state with the
    // same version 1 would be turned down next.
    Json notRun = s;
    notRun["admins"] = Json::array({toStd(kGroupsMe)});
    EXPECT_FALSE(waitFor(groups.heard(from(friendId, Json{{"g", toStd(id)}, {"do", "state"}, {"s", notRun}}))));
    EXPECT_TRUE(waitFor(groups.heard(from(friendId, Json{{"g", toStd(id)}, {"do", "state"}, {"s", s}}))));
    const Group g = now(id);
    EXPECT_EQ(g.name, QStringLiteral("Club"));
    EXPECT_FALSE(g.amAdmin());
    EXPECT_TRUE(g.member(friendId)->admin);
    EXPECT_EQ(groups.ofThread(g.thread)->id, id);
}

} // namespace
} // namespace quorvel
