// Friend calls over fake ports: placing a call, its endings (picked up,
// declined, no answer, hung up), the ring on this device and who may end it.

#include "quorvel_messaging/net/envelope.h"
#include "quorvel_messaging/spaces/friend_calls.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/words.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;

const QString callsMe(32, u'e');
const QString callsFran(32, u'f');
const QString callsAsa(32, u'a');   // asked, not accepted
const QString callsNobody(32, u'0');

struct FriendCallsFixture : ::testing::Test {
    struct Sent {
        QString to;
        Json body;
        bool urgent;
    };
    struct Note {
        QString address, body;
        bool out;
    };

    stelvane::FakeClock clock;
    std::optional<QString> own = callsMe;
    QSet<QString> unreachable;
    QSet<QString> apart;
    std::optional<QString> liveRoom;
    std::vector<Sent> sent;
    std::vector<Json> mine;
    std::vector<Note> notes;
    std::vector<VoiceChannel> joins;
    int leaves = 0;
    std::map<QString, bool> loops;
    std::unique_ptr<Voice> voice;
    std::unique_ptr<FriendCalls> calls;

    static Buddy buddy(const QString &id, const QString &username, const char *state) {
        Buddy b;
        b.id = id;
        b.username = username;
        b.state = QString::fromLatin1(state);
        return b;
    }
    const Buddy fran = buddy(callsFran, "fran", "yes");
    const Buddy asa = buddy(callsAsa, "asa", "asked");

    void SetUp() override {
        VoicePorts v;
        v.carrier = [] { return static_cast<HubCarrier *>(nullptr); };
        v.groups = [] { return std::vector<SpaceGroup>(); };
        v.myName = [] { return QStringLiteral("Ann"); };
        v.want = [](const QString &, bool) {};
        v.wire = [](HangoutRoom &) {};
        v.ownId = [this] { return own; };
        v.liveCallRoom = [this] { return liveRoom; };
        v.loop = [](const QString &, bool) {};
        v.friendCalls = [this](const Received &r, bool fromSelf) { calls->received(r, fromSelf); };
        v.declineCall = [this](const VoiceRing &r) { calls->decline(r); };
        voice = std::make_unique<Voice>(v);

        FriendCallPorts p;
        p.ownId = [this] { return own; };
        p.peerOf = [](const QString &id) -> std::optional<Peer> {
            if (id == callsNobody)
                return std::nullopt;
            return Peer{id, QByteArray(32, 'k'), std::nullopt, std::nullopt};
        };
        p.send = [this](Peer peer, Envelope e, bool urgent) -> QCoro::Task<bool> {
            sent.push_back({peer.id, e.body(), urgent});
            co_return !unreachable.contains(peer.id);
        };
        p.sendMine = [this](Envelope e) -> QCoro::Task<void> {
            mine.push_back(e.body());
            co_return;
        };
        p.friendOf = [this](const QString &id) -> std::optional<Buddy> {
            if (id == callsFran)
                return fran;
            if (id == callsAsa)
                return asa;
            return std::nullopt;
        };
        p.apart = [this](const Buddy &b) { return apart.contains(b.id); };
        p.callNote = [this](QString address, QString body, qint64, bool out) -> QCoro::Task<void> {
            notes.push_back({address, body, out});
            co_return;
        };
        p.myName = [] { return QString(); };
        p.loop = [this](const QString &sound, bool on) { loops[sound] = on; };
        p.capture = [](const QString &, const Json &) {};
        p.join = [this](VoiceChannel space, bool) -> QCoro::Task<void> {
            joins.push_back(space);
            liveRoom = space.room();
            co_return;
        };
        p.leave = [this]() -> QCoro::Task<void> {
            ++leaves;
            liveRoom.reset();
            co_return;
        };
        p.liveCallRoom = [this] { return liveRoom; };
        p.voice = voice.get();
        calls = std::make_unique<FriendCalls>(p);
    }

    Received from(const QString &id, Json body, qint64 ageMs = 0) {
        Received r;
        r.peer.id = id;
        r.envelope = Envelope::make(QStringLiteral("voice"), {.body = std::move(body), .at = clock.nowMs() - ageMs});
        return r;
    }
    QStringList noteTexts() const {
        QStringList out;
        for (const Note &n : notes)
            out << n.address + u'|' + n.body + QString::fromLatin1(n.out ? "|out" : "|in");
        return out;
    }
    std::vector<Sent> sentOf(const char *t) const {
        std::vector<Sent> out;
        for (const Sent &s : sent)
            if (s.body.value("t", std::string()) == t)
                out.push_back(s);
        return out;
    }
};

TEST_F(FriendCallsFixture, TheCallsSpaceAndWords) {
    const VoiceChannel one = FriendCalls::channelWith(callsMe, callsFran, "Fran");
    const VoiceChannel two = FriendCalls::channelWith(callsFran, callsMe, "Ann");
    EXPECT_EQ(one.seed, two.seed);
    EXPECT_EQ(one.room(), two.room());
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(one.seed).hasMatch());
    EXPECT_NE(one.seed, FriendCalls::channelWith(callsMe, callsAsa, "Asa").seed);
    EXPECT_TRUE(FriendCalls::isCall(one));
    EXPECT_EQ(one.kind, SpaceKind(SpaceKind::Voice));
    EXPECT_FALSE(one.mine || one.blended || one.circle || one.adminKey);
    EXPECT_FALSE(FriendCalls::isCall(VoiceChannel::make("Den", SpaceKind(SpaceKind::Voice), {})));

    EXPECT_EQ(FriendCalls::callElsewhereWords("Fran", "far.example.org", true),
              "Calls don't reach another relay yet. Fran is on far.example.org; you can still write to each other.");
    EXPECT_EQ(FriendCalls::callElsewhereWords("Fran", "", false),
              "Calls don't reach another relay yet. Fran is on another one, and your relay doesn't pass messages "
              "to theirs.");
}

TEST_F(FriendCallsFixture, ACallThatIsDeclined) {
    ASSERT_TRUE(waitFor(calls->call(fran, true)));
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0].seed, FriendCalls::channelWith(callsMe, callsFran, "fran").seed);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, callsFran);
    EXPECT_TRUE(sent[0].urgent);
    const QString id = QString::fromStdString(sent[0].body["i"].get<std::string>());
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{16}$").match(id).hasMatch());
    EXPECT_EQ(sent[0].body, (Json{{"t", "call"}, {"i", id.toStdString()}, {"v", true}, {"n", "Someone"}}));
    EXPECT_TRUE(loops["ringOut"]);

    // A decline from someone else, or for another call, changes nothing.
    EXPECT_TRUE(calls->received(from(callsAsa, {{"t", "decline"}, {"i", id.toStdString()}}), false));
    EXPECT_TRUE(calls->received(from(callsFran, {{"t", "decline"}, {"i", "0000000000000000"}}), false));
    EXPECT_EQ(calls->pendingCall(), id);

    EXPECT_TRUE(calls->received(from(callsFran, {{"t", "decline"}, {"i", id.toStdString()}}), false));
    EXPECT_FALSE(calls->pendingCall());
    EXPECT_FALSE(loops["ringOut"]);
    EXPECT_EQ(calls->notice(), QStringLiteral("fran declined"));
    EXPECT_EQ(leaves, 1);
    EXPECT_EQ(noteTexts(), QStringList{"@fran|Declined · video call|out"});
    // The no-answer time finds nothing pending.
    clock.advance(35000);
    EXPECT_EQ(notes.size(), 1u);
    EXPECT_TRUE(sentOf("cancel").empty());
}

// The outcome lines and the calls-elsewhere sentence are the app's words:
// looked up whole, the name (and relay) put in after.
TEST_F(FriendCallsFixture, TheOutcomesAreSaidInTheLanguageInUse) {
    struct Table {
        Table() {
            stelvane::words::setTranslator([](const QString &text) {
                if (text == u"{name} declined")
                    return QStringLiteral("{name} hat abgelehnt");
                if (text == u"{name} didn't answer")
                    return QStringLiteral("{name} hat nicht geantwortet");
                if (text == u"another one")
                    return QStringLiteral("einem anderen");
                if (text.startsWith(u"Calls don't reach another relay yet. {name} is on {relay},"))
                    return QStringLiteral("Anrufe erreichen kein anderes Relay. {name} ist auf {relay}.");
                return text;
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;
    ASSERT_TRUE(waitFor(calls->call(fran, false)));
    const std::string id = sent[0].body["i"].get<std::string>();
    EXPECT_TRUE(calls->received(from(callsFran, {{"t", "decline"}, {"i", id}}), false));
    EXPECT_EQ(calls->notice(), QStringLiteral("fran hat abgelehnt"));
    ASSERT_TRUE(waitFor(calls->call(fran, false)));
    clock.advance(35000);
    EXPECT_EQ(calls->notice(), QStringLiteral("fran hat nicht geantwortet"));
    EXPECT_EQ(FriendCalls::callElsewhereWords("{relay}", "", false),
              QStringLiteral("Anrufe erreichen kein anderes Relay. {relay} ist auf einem anderen."));
}

TEST_F(FriendCallsFixture, NoAnswerAfter35Seconds) {
    ASSERT_TRUE(waitFor(calls->call(fran, false)));
    const Json id = sent[0].body["i"];
    clock.advance(34999);
    EXPECT_TRUE(calls->pendingCall());
    clock.advance(1);
    EXPECT_FALSE(calls->pendingCall());
    ASSERT_EQ(sentOf("cancel").size(), 1u);
    EXPECT_EQ(sentOf("cancel")[0].body, (Json{{"t", "cancel"}, {"i", id}}));
    EXPECT_FALSE(sentOf("cancel")[0].urgent);
    EXPECT_EQ(noteTexts(), QStringList{"@fran|No answer · call|out"});
    EXPECT_EQ(calls->notice(), QStringLiteral("fran didn't answer"));
    EXPECT_EQ(leaves, 1);
    EXPECT_FALSE(loops["ringOut"]);

    // Another call that the user moved away from is not left for it.
    ASSERT_TRUE(waitFor(calls->call(fran, false)));
    liveRoom = QStringLiteral("elsewhere");
    clock.advance(35000);
    EXPECT_EQ(leaves, 1);
}

TEST_F(FriendCallsFixture, PickedUpOrHungUpFirst) {
    ASSERT_TRUE(waitFor(calls->call(fran, false)));
    const VoiceChannel space = joins.back();
    calls->joined(FriendCalls::channelWith(callsMe, callsAsa, "asa")); // another space
    EXPECT_TRUE(calls->pendingCall());
    calls->joined(space);
    EXPECT_FALSE(calls->pendingCall());
    EXPECT_FALSE(loops["ringOut"]);
    clock.advance(35000);
    EXPECT_TRUE(notes.empty());

    ASSERT_TRUE(waitFor(calls->call(fran, true)));
    calls->left(space);
    EXPECT_FALSE(calls->pendingCall());
    EXPECT_EQ(sentOf("cancel").size(), 1u);
    EXPECT_EQ(noteTexts(), QStringList{"@fran|Cancelled video call|out"});
    EXPECT_FALSE(calls->notice());
}

TEST_F(FriendCallsFixture, CallsThatCannotGo) {
    own.reset();
    EXPECT_FALSE(waitFor(calls->call(fran, false)));
    own = callsMe;
    EXPECT_FALSE(waitFor(calls->call(buddy(callsNobody, "nobody", "yes"), false)));
    apart.insert(callsFran);
    EXPECT_FALSE(waitFor(calls->call(fran, false)));
    EXPECT_TRUE(joins.empty());
    EXPECT_TRUE(sent.empty());

    // Not sent: the space stays joined and nothing is pending.
    apart.clear();
    unreachable.insert(callsFran);
    EXPECT_FALSE(waitFor(calls->call(fran, false)));
    EXPECT_EQ(joins.size(), 1u);
    EXPECT_EQ(leaves, 0);
    EXPECT_FALSE(calls->pendingCall());
    EXPECT_FALSE(loops["ringOut"]);
}

TEST_F(FriendCallsFixture, AnIncomingCallRingsOrIsNoted) {
    struct Case {
        const char *what;
        QString sender;
        qint64 age;
        bool video;
        bool apart;
        bool rings;
        QStringList notes;
    };
    const Case cases[] = {
        {"fresh", callsFran, 0, true, false, true, {}},
        {"65000 ms old", callsFran, 65000, false, false, true, {}},
        {"65001 ms old", callsFran, 65001, false, false, false, {"@fran|Missed call|in"}},
        {"from a friend not accepted", callsAsa, 0, false, false, false, {}},
        {"from no friend", callsNobody, 0, false, false, false, {}},
        {"from a friend on another relay", callsFran, 0, true, true, false,
         {"@fran|Missed video call · calls don't reach another relay yet|in"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        notes.clear();
        apart.clear();
        if (c.apart)
            apart.insert(c.sender);
        EXPECT_TRUE(calls->received(from(c.sender, {{"t", "call"}, {"i", "c1"}, {"v", c.video}, {"n", "X"}}, c.age), false));
        ASSERT_EQ(voice->ringing().has_value(), c.rings);
        EXPECT_EQ(noteTexts(), c.notes);
        if (!c.rings)
            continue;
        const VoiceRing &ring = *voice->ringing();
        EXPECT_EQ(ring.channel.seed, FriendCalls::channelWith(callsMe, callsFran, "fran").seed);
        EXPECT_EQ(ring.channel.name, QStringLiteral("fran"));
        EXPECT_EQ(ring.from, QStringLiteral("fran"));
        EXPECT_EQ(ring.call, QStringLiteral("c1"));
        EXPECT_EQ(ring.caller, callsFran);
        EXPECT_EQ(ring.video, c.video);
        EXPECT_FALSE(ring.invite || ring.stored);
        // Unanswered, it ends with a missed note.
        clock.advance(35000);
        EXPECT_FALSE(voice->ringing());
        EXPECT_EQ(noteTexts(), QStringList{c.video ? "@fran|Missed video call|in" : "@fran|Missed call|in"});
    }
}

TEST_F(FriendCallsFixture, WhoMayEndARing) {
    auto ring = [&] { calls->received(from(callsFran, {{"t", "call"}, {"i", "c1"}, {"v", false}}), false); };
    ring();
    // Only the caller calls it off, and only for its own call.
    calls->received(from(callsAsa, {{"t", "cancel"}, {"i", "c1"}}), false);
    calls->received(from(callsFran, {{"t", "cancel"}, {"i", "c2"}}), false);
    ASSERT_TRUE(voice->ringing());
    EXPECT_TRUE(notes.empty());
    calls->received(from(callsFran, {{"t", "cancel"}, {"i", "c1"}}), false);
    EXPECT_FALSE(voice->ringing());
    EXPECT_EQ(noteTexts(), QStringList{"@fran|Missed call|in"});
    // Once gone, a repeated cancel writes nothing more.
    calls->received(from(callsFran, {{"t", "cancel"}, {"i", "c1"}}), false);
    EXPECT_EQ(notes.size(), 1u);

    // "answered" counts only from the user's own devices, for this call.
    ring();
    calls->received(from(callsFran, {{"t", "answered"}, {"i", "c1"}}), false);
    calls->received(from(callsMe, {{"t", "answered"}, {"i", "c2"}}), true);
    ASSERT_TRUE(voice->ringing());
    calls->received(from(callsMe, {{"t", "answered"}, {"i", "c1"}}), true);
    EXPECT_FALSE(voice->ringing());
    EXPECT_EQ(notes.size(), 1u);
}

TEST_F(FriendCallsFixture, AnsweringAndDismissingHereTellTheOthers) {
    calls->received(from(callsFran, {{"t", "call"}, {"i", "c1"}, {"v", false}}), false);
    calls->answered(*voice->ringing());
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0], (Json{{"t", "answered"}, {"i", "c1"}}));
    EXPECT_TRUE(sent.empty());

    voice->dismissRing();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, callsFran);
    EXPECT_EQ(sent[0].body, (Json{{"t", "decline"}, {"i", "c1"}}));
    EXPECT_FALSE(sent[0].urgent);
    EXPECT_EQ(mine.size(), 2u);

    // A ring without a call id or caller is no friend call.
    VoiceRing plain;
    calls->decline(plain);
    calls->answered(plain);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(mine.size(), 2u);
}

TEST_F(FriendCallsFixture, WhatCountsAsAFriendCallEnvelope) {
    EXPECT_FALSE(calls->received(from(callsFran, {{"t", "call"}, {"i", 5}}), false));
    EXPECT_FALSE(calls->received(from(callsFran, {{"t", "call"}}), false));
    EXPECT_FALSE(calls->received(from(callsFran, {{"t", "hello"}, {"i", "c1"}}), false));
    for (const char *t : {"call", "cancel", "decline", "answered"})
        EXPECT_TRUE(calls->received(from(callsNobody, {{"t", t}, {"i", "c1"}}), false)) << t;
    EXPECT_FALSE(voice->ringing());
    EXPECT_TRUE(notes.empty());
}

} // namespace
} // namespace quorvel
