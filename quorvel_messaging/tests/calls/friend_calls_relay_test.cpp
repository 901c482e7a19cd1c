// Friend calls between two friends on the project's relay on loopback:
// the request rings the friend, who declines; the caller hangs up first;
// nobody answers; one of the friend's devices answers and the other stops;
// the rings sound on both sides through the interface sounds.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/looks/sounds.h"
#include "quorvel_messaging/net/envelope.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/own_room.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/tests/spaces/spaces_fixture.h"
#include "quorvel_messaging/spaces/friend_calls.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/tests/calls/call_relay.h"
#include "quorvel_messaging/tests/calls/heard_clips.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <QDateTime>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

bool callsSoon(const std::function<bool()> &done) { return stelvane::testing::pumpUntil(done, 15000); }

// One device of an account whose one friend is the other account.
struct CallDevice {
    CallDevice(QString name, NetKeys keys, QByteArray ownKey) : name(std::move(name)), keys(std::move(keys)), ownKey(std::move(ownKey)) {}

    void befriend(const CallDevice &other) {
        friendKeys = other.keys;
        friendRecord.id = other.keys.id();
        friendRecord.username = other.name;
        friendRecord.key = QString::fromLatin1(other.keys.publicKey().toBase64());
        friendRecord.state = QStringLiteral("yes");
    }

    void start(const QString &url) {
        VoicePorts v;
        v.carrier = [] { return static_cast<HubCarrier *>(nullptr); };
        v.groups = [] { return std::vector<SpaceGroup>(); };
        v.myName = [this] { return name; };
        v.want = [](const QString &, bool) {};
        v.wire = [](HangoutRoom &) {};
        v.friendOf = [this](const QString &id) -> std::optional<SpaceFriend> {
            if (id != friendRecord.id)
                return std::nullopt;
            return SpaceFriend{friendRecord.shown(), true};
        };
        v.ownId = [this] { return net.me(); };
        v.liveCallRoom = [this] { return liveRoom; };
        v.loop = [this](const QString &sound, bool on) { looped(sound, on); };
        v.friendCalls = [this](const Received &r, bool fromSelf) { calls->received(r, fromSelf); };
        v.declineCall = [this](const VoiceRing &r) { calls->decline(r); };
        voice = std::make_unique<Voice>(v);

        FriendCallPorts p;
        p.ownId = [this] { return net.me(); };
        p.peerOf = [this](const QString &id) { return net.byId(id); };
        p.send = [this](Peer peer, Envelope e, bool urgent) -> QCoro::Task<bool> {
            SendOptions o;
            o.urgent = urgent;
            o.only = QSet<QString>{QStringLiteral("hub")};
            auto t = net.send(std::move(peer), std::move(e), o);
            co_return (co_await std::move(t)).sent();
        };
        p.sendMine = [this](Envelope e) -> QCoro::Task<void> {
            auto t = net.sendMine(std::move(e), QStringLiteral("kept"), true, false);
            co_await std::move(t);
        };
        p.friendOf = [this](const QString &id) -> std::optional<Buddy> {
            if (id != friendRecord.id)
                return std::nullopt;
            return friendRecord;
        };
        p.apart = [](const Buddy &) { return false; };
        p.callNote = [this](QString address, QString body, qint64, bool out) -> QCoro::Task<void> {
            notes << address + u'|' + body + QString::fromLatin1(out ? "|out" : "|in");
            co_return;
        };
        p.myName = [this] { return name; };
        p.loop = [this](const QString &sound, bool on) { looped(sound, on); };
        p.capture = [](const QString &, const Json &) {};
        p.join = [this](VoiceChannel space, bool) -> QCoro::Task<void> {
            liveRoom = space.room();
            co_return;
        };
        p.leave = [this]() -> QCoro::Task<void> {
            liveRoom.reset();
            ++leaves;
            co_return;
        };
        p.liveCallRoom = [this] { return liveRoom; };
        p.voice = voice.get();
        calls = std::make_unique<FriendCalls>(p);

        state.set(QStringLiteral("net_hub"), url);
        NetSetup s;
        s.signer = std::make_shared<KeysSigner>(keys);
        s.ownKey = ownKey;
        s.peers = [this]() -> QCoro::Task<std::vector<Peer>> {
            std::vector<Peer> out;
            if (const auto pair = NetCrypto::conversationKey(keys, friendKeys->publicKey()))
                out.push_back(Peer{friendRecord.id, *pair, std::nullopt, friendRecord.username});
            co_return out;
        };
        s.hubMaker = [this](const QString &address, std::shared_ptr<stelvane::crypto::NetSigner> signer, QObject *parent) {
            auto *c = new HubCarrier(std::move(signer), address, *net.wayOut(), parent);
            c->deviceId = [this] { return net.deviceId(); };
            return static_cast<Carrier *>(c);
        };
        net.onReceived([this](const Received &r) {
            if (r.envelope.kind() == u"voice")
                ++voiceIn;
            voice->received(r);
        });
        waitFor(net.start(&state, std::move(s)));
        started = true;
    }
    HubCarrier *hub() const { return qobject_cast<HubCarrier *>(net.hub()); }
    bool inOwnRoom() const { return net.ownRoom() && net.ownRoom()->in() && net.ownRoom()->siblings(); }
    std::optional<QString> ringingCall() const { return voice->ringing() ? voice->ringing()->call : std::nullopt; }

    QString name;
    NetKeys keys;
    QByteArray ownKey;
    std::optional<NetKeys> friendKeys;
    Buddy friendRecord;
    AppState state;
    Net net;
    std::unique_ptr<Voice> voice;
    std::unique_ptr<FriendCalls> calls;
    QStringList notes;
    std::optional<QString> liveRoom;
    int leaves = 0;
    int voiceIn = 0;
    // Where the rings' looping sounds go (the client's Sounds in the app).
    std::function<void(const QString &sound, bool on)> looped = [](const QString &, bool) {};
    bool started = false;
};

class FriendCallsOverRelay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(callRelay.start());
        url = callRelay.url;
        maya.befriend(noor);
        noor.befriend(maya);
        noorToo.befriend(maya);
        maya.start(url);
        noor.start(url);
        ASSERT_TRUE(callsSoon([&] { return maya.hub()->signedIn() && noor.hub()->signedIn(); }));
    }
    void TearDown() override {
        for (CallDevice *d : {&maya, &noor, &noorToo})
            if (d->started)
                waitFor(d->net.shutdown());
        callRelay.stop();
    }
    // Maya calls Noor; true once Noor's first device rings for that call.
    bool mayaCalls() {
        if (!waitFor(maya.calls->call(maya.friendRecord, false)))
            return false;
        return callsSoon([&] { return noor.ringingCall() && noor.ringingCall() == maya.calls->pendingCall(); });
    }

    spaces_testing::SpacesPrefsScope phone;
    call_testing::CallRelay callRelay;
    QString url;
    CallDevice maya{"maya", NetKeys::generate(), NetCrypto::randomBytes(32)};
    CallDevice noor{"noor", NetKeys::generate(), NetCrypto::randomBytes(32)};
    CallDevice noorToo{"noor", noor.keys, noor.ownKey};
};

TEST_F(FriendCallsOverRelay, TheFriendIsRungAndDeclines) {
    ASSERT_TRUE(mayaCalls());
    const VoiceRing ring = *noor.voice->ringing();
    // Both sides reach the same call room.
    EXPECT_EQ(ring.channel.room(), *maya.liveRoom);
    EXPECT_EQ(ring.from, QStringLiteral("maya"));
    EXPECT_EQ(ring.caller, maya.keys.id());

    noor.voice->dismissRing();
    ASSERT_TRUE(callsSoon([&] { return maya.calls->notice() == QStringLiteral("noor declined"); }));
    EXPECT_FALSE(maya.calls->pendingCall());
    EXPECT_EQ(maya.notes, QStringList{"@noor|Declined · call|out"});
    EXPECT_EQ(maya.leaves, 1);
    EXPECT_TRUE(noor.notes.isEmpty());
}

TEST_F(FriendCallsOverRelay, TheCallerHangsUpFirst) {
    ASSERT_TRUE(mayaCalls());
    maya.calls->left(FriendCalls::channelWith(maya.keys.id(), noor.keys.id(), "noor"));
    EXPECT_EQ(maya.notes, QStringList{"@noor|Cancelled call|out"});
    ASSERT_TRUE(callsSoon([&] { return !noor.voice->ringing(); }));
    EXPECT_EQ(noor.notes, QStringList{"@maya|Missed call|in"});
}

TEST_F(FriendCallsOverRelay, NobodyAnswers) {
    // From here on the injectable clock runs the time-outs.
    stelvane::FakeClock clock(QDateTime::currentMSecsSinceEpoch());
    ASSERT_TRUE(mayaCalls());
    const int heard = noor.voiceIn;
    clock.advance(35000);
    EXPECT_FALSE(maya.calls->pendingCall());
    EXPECT_EQ(maya.calls->notice(), QStringLiteral("noor didn't answer"));
    EXPECT_EQ(maya.notes, QStringList{"@noor|No answer · call|out"});
    EXPECT_EQ(maya.leaves, 1);
    // Noor's ring ran out too; the cancel that follows adds no second note.
    EXPECT_FALSE(noor.voice->ringing());
    ASSERT_TRUE(callsSoon([&] { return noor.voiceIn > heard; }));
    EXPECT_EQ(noor.notes, QStringList{"@maya|Missed call|in"});
}

TEST_F(FriendCallsOverRelay, AnsweredOnOneDeviceStopsTheOther) {
    noorToo.start(url);
    ASSERT_TRUE(callsSoon([&] { return noorToo.hub()->signedIn() && noor.inOwnRoom() && noorToo.inOwnRoom(); }));
    ASSERT_TRUE(mayaCalls());
    ASSERT_TRUE(callsSoon([&] { return noorToo.ringingCall() == maya.calls->pendingCall(); }));

    // What joining the ringing space does on the first device.
    noor.calls->answered(*noor.voice->ringing());
    ASSERT_TRUE(callsSoon([&] { return !noorToo.voice->ringing(); }));
    EXPECT_TRUE(noorToo.notes.isEmpty());
    EXPECT_TRUE(noor.notes.isEmpty());
}

using call_testing::HeardClips;
using call_testing::packaged;
using call_testing::soxRms;

TEST_F(FriendCallsOverRelay, TheRingsSoundAtTheirLoudnessOnBothSidesAndStopWhenDeclined) {
    if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty())
        GTEST_SKIP() << "sox is not installed";
    auto mayaHears = std::make_shared<HeardClips>(), noorHears = std::make_shared<HeardClips>();
    Sounds mayaSounds(&maya.state, mayaHears), noorSounds(&noor.state, noorHears);
    maya.looped = [&](const QString &s, bool on) { mayaSounds.loopNamed(s, on); };
    noor.looped = [&](const QString &s, bool on) { noorSounds.loopNamed(s, on); };
    ASSERT_TRUE(mayaCalls());
    // The caller hears ringOut at the quiet loudness (33 % unless set), the
    // friend ringIn at full loudness, both looping.
    ASSERT_EQ(mayaHears->plays.size(), 1u);
    ASSERT_TRUE(callsSoon([&] { return !noorHears->plays.empty(); }));
    EXPECT_EQ(mayaSounds.looping(), UiSound::ringOut);
    EXPECT_EQ(noorSounds.looping(), UiSound::ringIn);
    EXPECT_TRUE(mayaHears->plays[0].second);
    EXPECT_TRUE(noorHears->plays[0].second);
    EXPECT_EQ(noorHears->plays[0].first, packaged(UiSound::ringIn));
    const double full = soxRms(packaged(UiSound::ringOut)), heard = soxRms(mayaHears->plays[0].first);
    ASSERT_GT(full, 0);
    EXPECT_NEAR(heard / full, 0.33, 0.01);
    // Declined: the friend's ring stops at once, the caller's once told.
    noor.voice->dismissRing();
    EXPECT_EQ(noorHears->stops, 1);
    ASSERT_TRUE(callsSoon([&] { return mayaHears->stops == 1; }));
    EXPECT_FALSE(mayaSounds.looping());
    EXPECT_FALSE(noorSounds.looping());
    // With the sounds off, a second call rings in silence.
    maya.state.set(QStringLiteral("sounds"), QStringLiteral("0"));
    noor.state.set(QStringLiteral("sounds"), QStringLiteral("0"));
    ASSERT_TRUE(mayaCalls());
    EXPECT_EQ(mayaHears->plays.size(), 1u);
    EXPECT_EQ(noorHears->plays.size(), 1u);
}

} // namespace
} // namespace quorvel
