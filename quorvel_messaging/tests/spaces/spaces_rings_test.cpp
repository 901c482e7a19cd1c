// Rings of the spaces service: invitations, group rings, friend-call rings,
// stored offers and the "voice" envelopes it hands on.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/looks/sounds.h"
#include "stelvane_voice/sound/clip_player.h"
#include "quorvel_messaging/net/carrier.h"
#include "quorvel_messaging/net/envelope.h"
#include "quorvel_messaging/tests/spaces/spaces_fixture.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;

const QString ringsFriend(32, QLatin1Char('f'));
const QString ringsAsked(32, QLatin1Char('a'));
const QString ringsMe(32, QLatin1Char('e'));

// Wraps a body as a "voice" envelope from the given sender, ready to be passed straight to
// received() without any transport.
Received ringsEnvelope(const QString &from, Json body) {
    Received r;
    r.peer.id = from;
    r.envelope = Envelope::make(QStringLiteral("voice"), {.body = std::move(body)});
    return r;
}

// The space's kind is left out, though share() sends one as "k", so received() has to list an
// invitation without it.
Json ringsInvite(const VoiceChannel &space) {
    return Json{{"t", "channel"}, {"s", stelvane::toStd(space.seed)}, {"n", stelvane::toStd(space.name)}, {"by", "F"}};
}

// A service whose ports write down what it asks of them. The ports read the fixture's members at
// the time of the call, so a test can change who is reachable or which call is live after the
// service has started.
class SpacesRings : public ::testing::Test {
protected:
    void SetUp() override {
        VoicePorts p;
        p.carrier = [] { return static_cast<HubCarrier *>(nullptr); };
        p.groups = [this] { return groups; };
        p.myName = [] { return QStringLiteral("Ann"); };
        p.username = [] { return std::optional<QString>(); };
        p.want = [](const QString &, bool) {};
        p.wire = [](HangoutRoom &) {};
        p.history = &history;
        // Three answers are possible: Fran is an accepted friend, Asa is known but not accepted,
        // and nobody else is known.
        p.friendOf = [](const QString &id) -> std::optional<SpaceFriend> {
            if (id == ringsFriend)
                return SpaceFriend{QStringLiteral("Fran"), true};
            if (id == ringsAsked)
                return SpaceFriend{QStringLiteral("Asa"), false};
            return std::nullopt;
        };
        // The attempt is written down whether or not it arrives; the result tells the service if
        // the person was reached.
        p.send = [this](QString to, Envelope e, bool urgent) -> QCoro::Task<bool> {
            sent.push_back({to, e.body(), urgent});
            co_return reachable.contains(to);
        };
        p.ownId = [] { return std::optional<QString>(ringsMe); };
        p.liveCallRoom = [this] { return liveRoom; };
        // Keeps the last state per sound. A sound that was never looped has no entry, which the
        // tests tell apart from one that was stopped.
        p.loop = [this](const QString &sound, bool on) { sounds[sound] = on; };
        // This port and remoteCall write to the same list, so the order across both can be
        // checked.
        p.friendCalls = [this](const Received &r, bool fromSelf) { handed.push_back({r.envelope.bodyText("t"), fromSelf}); };
        p.remoteCall = [this](const Json &body, bool fromSelf) {
            handed.push_back({stelvane::jsonString(body, "t"), fromSelf});
        };
        // A ring without a call id is noted as an empty string, so an unexpected decline still
        // shows up.
        p.declineCall = [this](const VoiceRing &r) { declined.push_back(r.call.value_or(QString())); };
        p.capture = [this](const QString &event, const Json &properties) { captured.push_back({event, properties}); };
        ports = p;
    }
    // Starting reads the settings, so whatever a test wants loaded must be kept before this call.
    std::unique_ptr<Voice> started() {
        auto v = std::make_unique<Voice>(ports);
        waitFor(v->start(&settings));
        return v;
    }
    struct Sent {
        QString to;
        Json body;
        bool urgent;
    };

    // Declared first, so it is in place before the other members and outlives them. The timers
    // below run when a test advances it.
    stelvane::FakeClock clock;
    spaces_testing::SpacesPrefsScope phone;
    AppState settings{phone.link};
    SpaceHistory history;
    VoicePorts ports;
    // One group with Fran as the only other member; Asa is deliberately outside it.
    std::vector<SpaceGroup> groups{{"g1", "Pals", false, {ringsFriend}, {}}};
    std::vector<Sent> sent;
    QSet<QString> reachable;
    std::optional<QString> liveRoom;
    std::map<QString, bool> sounds;
    std::vector<std::pair<QString, bool>> handed;
    QStringList declined;
    std::vector<std::pair<QString, Json>> captured;
};

TEST_F(SpacesRings, AnInvitationCountsOnlyFromAnAcceptedFriend) {
    auto v = started();
    const VoiceChannel space = VoiceChannel::make("Den", SpaceKind(SpaceKind::Text), {});
    // Being known is not enough: Asa's invitation neither rings nor adds to the list.
    v->received(ringsEnvelope(ringsAsked, ringsInvite(space)));
    EXPECT_FALSE(v->ringing());
    EXPECT_TRUE(v->channels().size() == 1u); // the group's space alone

    // a friend's call rings; the invitation still lists the space
    VoiceRing call;
    call.channel = VoiceChannel::make("Call", SpaceKind(SpaceKind::Voice), {});
    call.from = "Fran";
    call.at = stelvane::nowMs();
    call.call = "c1";
    // There is room for one ring at a time, so this call decides what the invitations below may
    // do.
    v->ringFor(call, {});
    v->received(ringsEnvelope(ringsFriend, ringsInvite(space)));
    ASSERT_TRUE(v->ringing());
    EXPECT_EQ(v->ringing()->call, std::optional<QString>("c1"));
    ASSERT_EQ(v->channels().size(), 2u);
    EXPECT_EQ(v->channels()[1].seed, space.seed);
    // The invited space is also written to the settings, so it would be listed after a restart.
    EXPECT_TRUE(settings.choice("voice_channels", "").contains(space.seed));

    // thirty seconds on, an invitation replaces the ring
    clock.advance(30000);
    const VoiceChannel other = VoiceChannel::make("Nook", SpaceKind(SpaceKind::Voice), {});
    v->received(ringsEnvelope(ringsFriend, ringsInvite(other)));
    ASSERT_TRUE(v->ringing());
    EXPECT_TRUE(v->ringing()->invite);
    EXPECT_EQ(v->ringing()->channel.seed, other.seed);
    // The envelope says "F"; the name shown is the one the friend is known by here.
    EXPECT_EQ(v->ringing()->from, "Fran");
}

TEST_F(SpacesRings, AnInvitationIntoTheLiveCallListsWithoutRinging) {
    auto v = started();
    const VoiceChannel space = VoiceChannel::make("Live", SpaceKind(SpaceKind::Voice), {});
    // Set before the invitation comes in: the invited room is the one the user is already talking
    // in.
    liveRoom = space.room();
    v->received(ringsEnvelope(ringsFriend, ringsInvite(space)));
    EXPECT_FALSE(v->ringing());
    EXPECT_EQ(v->channels().size(), 2u);
}

TEST_F(SpacesRings, AGroupRingSoundsKeepsItsPlaceAndEndsAfterThirtySeconds) {
    auto v = started();
    // Asa claims to ring g1 but is not among its members, so the ring is dropped.
    v->received(ringsEnvelope(ringsAsked, Json{{"t", "ring"}, {"g", "g1"}, {"n", "Asa"}})); // not a member
    EXPECT_FALSE(v->ringing());
    // The sender is a friend, but the user has no group with this id.
    v->received(ringsEnvelope(ringsFriend, Json{{"t", "ring"}, {"g", "nope"}}));
    EXPECT_FALSE(v->ringing());

    v->received(ringsEnvelope(ringsFriend, Json{{"t", "ring"}, {"g", "g1"}, {"n", "Fran"}}));
    ASSERT_TRUE(v->ringing());
    EXPECT_EQ(v->ringing()->channel.group, std::optional<QString>("g1"));
    EXPECT_TRUE(sounds["ringIn"]);

    // Still inside the thirty seconds, so the invitation is kept from taking over the ring.
    clock.advance(29000);
    v->received(ringsEnvelope(ringsFriend, ringsInvite(VoiceChannel::make("X", SpaceKind(SpaceKind::Text), {}))));
    ASSERT_TRUE(v->ringing());
    EXPECT_FALSE(v->ringing()->invite); // the group ring stays

    // 29000 + 1000 ms makes exactly thirty seconds since the group ring. The invitation that came
    // in between does not rise afterwards.
    clock.advance(1000);
    EXPECT_FALSE(v->ringing()); // dismissed at thirty seconds
    EXPECT_FALSE(sounds["ringIn"]);
}

TEST_F(SpacesRings, AGroupRingForTheLiveCallIsSilent) {
    auto v = started();
    liveRoom = VoiceChannel::ofGroup("g1", "Pals").room();
    v->received(ringsEnvelope(ringsFriend, Json{{"t", "ring"}, {"g", "g1"}, {"n", "Fran"}}));
    // The ring is still shown; only its sound is held back, because the user is already in that
    // call.
    EXPECT_TRUE(v->ringing());
    // count() comes first because the subscript would add an entry for a sound that was never
    // asked for.
    EXPECT_FALSE(sounds.count("ringIn") && sounds["ringIn"]);
    // A ring without the ringer's name shows who the sender is known as.
    v->received(ringsEnvelope(ringsFriend, Json{{"t", "ring"}, {"g", "g1"}}));
    ASSERT_TRUE(v->ringing());
    EXPECT_EQ(v->ringing()->from, "Fran");
}

TEST_F(SpacesRings, AFriendCallRingTimesOutAfterThirtyFiveSeconds) {
    auto v = started();
    VoiceRing call;
    call.channel = VoiceChannel::make("Call", SpaceKind(SpaceKind::Voice), {});
    call.call = "c9";
    call.at = stelvane::nowMs();
    int timedOut = 0;
    v->ringFor(call, [&] { ++timedOut; });
    // One millisecond short of 35000, so this check and the next pin the exact moment of the
    // timeout.
    clock.advance(34999);
    EXPECT_TRUE(v->ringing());
    clock.advance(1);
    EXPECT_FALSE(v->ringing());
    EXPECT_EQ(timedOut, 1);
    // Running out of time calls the ring's own callback, not declineCall. Only a dismissal is
    // passed on as a decline.
    EXPECT_TRUE(declined.isEmpty()); // cleared, not declined

    v->ringFor(call, [&] { ++timedOut; });
    v->dismissRing();
    EXPECT_EQ(declined, QStringList{"c9"});
    // This goes past the thirty-five seconds of the dismissed ring; had its timer still counted,
    // timedOut would become 2.
    clock.advance(40000);
    EXPECT_EQ(timedOut, 1); // an old timer does nothing
}

TEST_F(SpacesRings, SharingAndRingingReportWhomTheyReached) {
    auto v = started();
    // The result lists the people who were not reached. A group's own space is not sent to anyone,
    // so Fran comes back and nothing goes out.
    EXPECT_EQ(waitFor(v->share(VoiceChannel::ofGroup("g1", "Pals"), {ringsFriend})), QStringList{ringsFriend});
    EXPECT_TRUE(sent.empty());

    VoiceChannel space = VoiceChannel::make("Den", SpaceKind(SpaceKind::Text), {});
    reachable = {ringsFriend};
    // Both were tried, and Asa alone was out of reach, so sent holds two entries and the result
    // one.
    EXPECT_EQ(waitFor(v->share(space, {ringsFriend, ringsAsked})), QStringList{ringsAsked});
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body, (Json{{"t", "channel"},
                                  {"s", stelvane::toStd(space.seed)},
                                  {"n", "Den"},
                                  {"k", "text"},
                                  {"by", "Ann"}}));
    EXPECT_FALSE(sent[0].urgent);

    reachable.clear();
    // ring() returns how many people it reached, the opposite of share(). With nobody reached, the
    // outgoing tone never starts.
    EXPECT_EQ(waitFor(v->ring(groups[0])), 0);
    EXPECT_FALSE(sounds.count("ringOut"));
    reachable = {ringsFriend};
    EXPECT_EQ(waitFor(v->ring(groups[0])), 1);
    // A ring is urgent, unlike the shared invitation above.
    EXPECT_TRUE(sent.back().urgent);
    EXPECT_EQ(sent.back().body, (Json{{"t", "ring"}, {"g", "g1"}, {"n", "Ann"}}));
    // Checked first because back() on an empty vector is undefined.
    ASSERT_FALSE(captured.empty());
    EXPECT_EQ(captured.back().first, "call_started");
    // The size counts the user too: Fran and the user make 2.
    EXPECT_EQ(captured.back().second, (Json{{"kind", "group"}, {"size", 2}}));
    EXPECT_TRUE(sounds["ringOut"]);
    // Nobody answered, so the outgoing tone stops by itself after thirty seconds.
    clock.advance(30000);
    EXPECT_FALSE(sounds["ringOut"]);
}

TEST_F(SpacesRings, StoredOffersRiseOneAtATime) {
    const qint64 now = stelvane::nowMs();
    const VoiceChannel a = VoiceChannel::make("A", SpaceKind(SpaceKind::Voice), {});
    const VoiceChannel b = VoiceChannel::make("B", SpaceKind(SpaceKind::Voice), {});
    const VoiceChannel saved = VoiceChannel::make("S", SpaceKind(SpaceKind::Voice), {});
    const VoiceChannel old = VoiceChannel::make("Old", SpaceKind(SpaceKind::Voice), {});
    auto offer = [](const VoiceChannel &c, qint64 at) { return Json{{"c", c.toJson()}, {"f", "Fran"}, {"at", at}}; };
    // The space S is already in the stored list, which makes the offer for it below pointless.
    settings.keep("voice_channels", QString::fromUtf8(stelvane::dumpJson(Json::array({saved.toJson()}))));
    // Of the five offers, the first is 2592000000 ms, or thirty days, old; the second is for a
    // listed space; the third has no space in it. That leaves A and then B.
    settings.keep("voice_offers", QString::fromUtf8(stelvane::dumpJson(Json::array(
                                      {offer(old, now - 2592000000LL), offer(saved, now), Json{{"f", "bad"}},
                                       offer(a, now), offer(b, now)}))));
    auto v = started();
    ASSERT_TRUE(v->ringing());
    EXPECT_TRUE(v->ringing()->stored);
    EXPECT_EQ(v->ringing()->channel.seed, a.seed);
    // Dismissing one offer brings up the next, and after B there is nothing left to raise.
    v->dismissRing();
    ASSERT_TRUE(v->ringing());
    EXPECT_EQ(v->ringing()->channel.seed, b.seed);
    v->dismissRing();
    EXPECT_FALSE(v->ringing());
}

TEST_F(SpacesRings, CallAndRemoteKindsAreHandedOnWithTheOwnFlag) {
    auto v = started();
    v->received(ringsEnvelope(ringsFriend, Json{{"t", "call"}}));
    // The sender is the user's own id, as from another of their devices, so the flag is true.
    v->received(ringsEnvelope(ringsMe, Json{{"t", "answered"}}));
    v->received(ringsEnvelope(ringsMe, Json{{"t", "rcc"}, {"v", 1}}));
    // A kind the service does not know is dropped without reaching either port.
    v->received(ringsEnvelope(ringsFriend, Json{{"t", "other"}}));
    Received notVoice = ringsEnvelope(ringsFriend, Json{{"t", "call"}});
    // The same body under another envelope kind: the kind is looked at before "t", so this is not
    // taken for a call.
    notVoice.envelope = Envelope::make(QStringLiteral("chat"), {.body = Json{{"t", "call"}}});
    v->received(notVoice);
    const std::vector<std::pair<QString, bool>> want{{"call", false}, {"answered", true}, {"rcc", true}};
    EXPECT_EQ(handed, want);
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// A clip player that keeps what it is asked.
struct RingClips : stelvane::voice::ClipPlayer {
    // The bytes as they reached the player, paired with whether they should loop.
    std::vector<std::pair<QByteArray, bool>> plays;
    int stops = 0;
    void play(const QByteArray &wav, bool loop, const QString &) override { plays.push_back({wav, loop}); }
    void stop() override { ++stops; }
};

TEST_F(SpacesRings, TheClientsSoundsLoopTheRingAtFullLoudnessUntilItEnds) {
    auto v = started();
    auto player = std::make_shared<RingClips>();
    const QByteArray clip = QByteArray("RIFF....WAVEdata") + QByteArray::fromHex("02000000" "3075");
    // The loader returns the same clip for whatever name is asked, so the test does not depend on
    // which sound stands for a ring.
    Sounds ui(&settings, player, [clip](const QString &) { return clip; });
    // From here on the ring goes to the client's sounds and so to the player, not to the fixture's
    // loop port.
    v->useSounds([&ui](const QString &s) { ui.playNamed(s); }, [&ui](const QString &s, bool on) { ui.loopNamed(s, on); });
    v->received(ringsEnvelope(ringsFriend, Json{{"t", "ring"}, {"g", "g1"}, {"n", "Fran"}}));
    ASSERT_EQ(player->plays.size(), 1u);
    EXPECT_TRUE(player->plays[0].second);
    // Comparing the bytes with the clip shows that no volume change was worked into the samples.
    EXPECT_EQ(player->plays[0].first, clip) << "the ring plays at full loudness";
    clock.advance(30000);
    // The ring ends at thirty seconds, and that stops the loop once.
    EXPECT_EQ(player->stops, 1);
}

} // namespace
} // namespace quorvel
