/*
 * Checks both halves of a call's screen sound: the listener asks a sharer and answers the offer it
 * gets, and the sharer hands out offers under link ids. Most tests drive one ScreenSound on a fake
 * clock, with SoundTestShare and SoundTestEar in place of media. from() feeds it a peer's message
 * through call.onShareSound, which is set only after followSession(), and sendPort opens what goes
 * out and keeps the "ss" messages in `sent` for sentOf() to pick from. One test instead joins two
 * complete sides and waits for sound to flow between them.
 */
#include "quorvel_messaging/calls/screen_sound.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/rtc/music_ear.h"

#include <QJsonDocument>
#include <QTimer>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace stelvane::voice;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

// The sharing side without media: offers are texts, everything is noted.
class SoundTestShare : public TrackShareSound {
public:
    SoundTestShare() : TrackShareSound(nullptr) {}
    // Makes offer() give nothing, as when no connection can be made.
    bool refuse = false;
    bool refuseAnswer = false;
    QStringList offeredTo, answers, closed;
    std::vector<bool> relayFlags;
    std::vector<std::pair<QString, QVariantMap>> candidates;

    QCoro::Task<std::optional<QString>> offer(QString person, bool relayOnly, QVariantList) override
    {
        // Noted before the refusal is looked at, so offeredTo counts failed tries too, and the
        // offer's number is the number of tries so far.
        offeredTo << person;
        relayFlags.push_back(relayOnly);
        if (refuse || _ended)
            co_return std::nullopt;
        co_return QStringLiteral("offer-%1").arg(offeredTo.size());
    }
    QCoro::Task<bool> answer(QString person, QString sdp) override
    {
        answers << person + u':' + sdp;
        co_return !refuseAnswer;
    }
    QCoro::Task<void> candidate(QString person, QVariantMap c) override
    {
        candidates.emplace_back(person, c);
        co_return;
    }
    QCoro::Task<void> end() override
    {
        // Besides marking the share as ended, this makes every later offer() give nothing.
        _ended = true;
        co_return;
    }
    QCoro::Task<void> close(QString person) override
    {
        closed << person;
        co_return;
    }
};

// The listening side without media.
class SoundTestEar : public MusicEar {
public:
    SoundTestEar(bool relayOnly, std::function<void(const QVariantMap &)> c, std::function<void(bool)> s)
        : relayOnly(relayOnly), onCandidate(std::move(c)), onState(std::move(s))
    {
    }
    bool relayOnly;
    std::function<void(const QVariantMap &)> onCandidate;
    std::function<void(bool)> onState;
    QString offer, device;
    std::vector<QVariantMap> candidates;
    bool muted = false, closed = false;
    // Stays at -1 until set() is first called, so a loudness that never arrived shows up.
    double volume = -1;

    QCoro::Task<QString> takeOffer(QString sdp) override
    {
        // Taking the offer does not report a connection; a test does that by calling
        // onState(true).
        offer = sdp;
        co_return QStringLiteral("answer-to-") + sdp;
    }
    void candidate(const QVariantMap &c) override { candidates.push_back(c); }
    void output(const QString &d) override { device = d; }
    void set(bool m, double v) override
    {
        muted = m;
        volume = v;
    }
    QCoro::Task<void> close() override
    {
        // Only noted here. The ear may be deleted afterwards, so tests accept either a null
        // pointer or this flag.
        closed = true;
        co_return;
    }
};

// One call with members, and a screen-sound service wired to fakes.
struct ScreenSoundFixture : ::testing::Test {
    // Declared first, so it is in place before the call and the service are built and is destroyed
    // after them.
    stelvane::FakeClock clock;
    VoiceChannel space = VoiceChannel::make(QStringLiteral("Screens"), SpaceKind(SpaceKind::Voice), {});
    AppState settings;
    bool relay = false;
    bool direct = false;
    RtcMedia media{VoiceSettings{}};
    // The last argument reads `direct` each time it is called, so a test can change the rule in
    // the middle of a call.
    VoiceSession call{space, nullptr, &media, QStringLiteral("ME"), 510, true, std::nullopt, [this](const QString &) { return direct; }};
    std::vector<QVariantMap> sent;
    SoundTestShare share;
    // Guarded pointers, because the service may delete an ear while the test still looks at it.
    std::vector<QPointer<SoundTestEar>> ears;
    // Declared last and so destroyed first, while the call, the share and the settings it points
    // to still exist.
    ScreenSound sound;

    void SetUp() override
    {
        call.me = [] { return QStringLiteral("me00"); };
        call.sendPort = [this](const QString &, const QByteArray &bytes) {
            // The bytes leave the call sealed, so they are opened with the key derived from the
            // same space before they can be read.
            const auto plain = stelvane::crypto::NetCrypto::open(space._derive("voice key"), bytes);
            ASSERT_TRUE(plain);
            const QVariantMap m = QJsonDocument::fromJson(*plain).object().toVariantMap();
            // Other call messages are dropped here, so counts taken from `sent` are about screen
            // sound alone.
            if (m.value("t").toString() == u"ss")
                sent.push_back(m);
        };
        call.markJoined();
        sound.store = [this] { return &settings; };
        sound.sourceHere = [this] { return &share; };
        sound.callWays = [this] { return ScreenSound::Ways{relay, {}}; };
        sound.makeEar = [this](QVariantList, bool relayOnly, std::function<void(const QVariantMap &)> c,
                               std::function<void(bool)> s) -> MusicEar * {
            auto *ear = new SoundTestEar(relayOnly, std::move(c), std::move(s));
            ears.emplace_back(ear);
            return ear;
        };
    }
    void TearDown() override { sound.followSession(nullptr); }

    // A member whose state says they share the screen, with sound or not.
    void member(const QString &id, bool screen, bool withSound)
    {
        if (!call.member(id))
            call.addMember(id);
        call.member(id)->screen = screen;
        if (screen && withSound)
            call.screenSoundPeople.insert(id);
        else
            call.screenSoundPeople.remove(id);
        Q_EMIT call.changed();
    }
    void from(const QString &who, QVariantMap m)
    {
        // Addresses the message to this side unless the test names another receiver, and
        // overwrites any "t" the test gave.
        m.insert("t", "ss");
        if (!m.contains("to"))
            m.insert("to", "me00");
        ASSERT_TRUE(call.onShareSound);
        call.onShareSound(who, m);
    }
    std::vector<QVariantMap> sentOf(const QString &k) const
    {
        std::vector<QVariantMap> out;
        for (const QVariantMap &m : sent)
            if (m.value("k") == k)
                out.push_back(m);
        return out;
    }
    void shareMine()
    {
        // Both flags are set before the one signal, so the service never sees a screen without its
        // sound in between.
        call.screen = true;
        call.screenSound = true;
        Q_EMIT call.changed();
    }
};

} // namespace

TEST_F(ScreenSoundFixture, AsksBackOffUntilAnOfferComes)
{
    sound.followSession(&call);
    member("aaaa", true, true);
    // Asks at 0, 4, 12, 28, 58 and 88 seconds, counting up.
    const qint64 at[] = {0, 4000, 12000, 28000, 58000, 88000};
    // The gaps are 4, 8, 16, 30 and 30 seconds: they double until 30 caps what would have been 32.
    qint64 now = 0;
    ASSERT_EQ(sentOf("ask").size(), 1u);
    EXPECT_EQ(sentOf("ask").back().value("n").toInt(), 0);
    for (int i = 1; i < 6; ++i) {
        // Stops one millisecond short of the due time to show that the ask does not come early.
        // For the third ask that is 12000 - 4000 - 1 = 7999, and the last millisecond follows
        // below.
        clock.advance(at[i] - now - 1);
        EXPECT_EQ(int(sentOf("ask").size()), i) << "before " << at[i];
        clock.advance(1);
        now = at[i];
        ASSERT_EQ(int(sentOf("ask").size()), i + 1) << "at " << at[i];
        EXPECT_EQ(sentOf("ask").back().value("n").toInt(), i);
        EXPECT_EQ(sentOf("ask").back().value("to").toString(), QStringLiteral("aaaa"));
    }

    // An offer stops the asking; the answer goes back with the link id.
    direct = true;
    // The "r" flag asks for a relay-only link and wins even though the call itself now allows a
    // direct one.
    from("aaaa", {{"k", "offer"}, {"l", "link-1"}, {"sdp", "v=0"}, {"r", 1}});
    ASSERT_EQ(ears.size(), 1u);
    EXPECT_TRUE(ears[0]->relayOnly);
    EXPECT_EQ(ears[0]->offer, QStringLiteral("v=0"));
    ASSERT_EQ(sentOf("ans").size(), 1u);
    EXPECT_EQ(sentOf("ans")[0].value("l").toString(), QStringLiteral("link-1"));
    EXPECT_EQ(sentOf("ans")[0].value("sdp").toString(), QStringLiteral("answer-to-v=0"));
    ears[0]->onState(true);
    EXPECT_TRUE(sound.hearing("aaaa"));
    // Far longer than the 30 second cap, so an ask still pending would have shown up; the count
    // stays at six.
    clock.advance(120000);
    EXPECT_EQ(sentOf("ask").size(), 6u);

    // Lost: the ear closes and asking starts over from 0.
    ears[0]->onState(false);
    // The seventh ask may need turns of the event loop after the loss, so it is waited for rather
    // than expected at once.
    ASSERT_TRUE(pumpUntil([&] { return sentOf("ask").size() == 7u; }, 5000));
    EXPECT_FALSE(sound.hearing("aaaa"));
    EXPECT_TRUE(ears[0].isNull() || ears[0]->closed);
    EXPECT_EQ(sentOf("ask").back().value("n").toInt(), 0);
}

// An ear whose link never connects is dropped when the next ask is due,
// and the sharer is asked again for a fresh link.
TEST_F(ScreenSoundFixture, AnEarThatNeverConnectsIsDroppedAtTheNextAsk)
{
    sound.followSession(&call);
    member("aaaa", true, true);
    ASSERT_EQ(sentOf("ask").size(), 1u);
    from("aaaa", {{"k", "offer"}, {"l", "link-1"}, {"sdp", "v=0"}});
    ASSERT_EQ(ears.size(), 1u);
    // The offer at 0 seconds does not move the deadline: the next ask is still due 4 seconds after
    // the first one.
    clock.advance(3999);
    EXPECT_EQ(sentOf("ask").size(), 1u);
    EXPECT_FALSE(ears[0]->closed);
    clock.advance(1);
    ASSERT_TRUE(pumpUntil([&] { return sentOf("ask").size() == 2u; }, 5000));
    EXPECT_TRUE(ears[0].isNull() || ears[0]->closed);
    EXPECT_FALSE(sound.earOf("aaaa"));
    // The count goes on to 1 here, whereas losing a link that had connected starts it again at 0.
    EXPECT_EQ(sentOf("ask").back().value("n").toInt(), 1);

    // The fresh offer's ear connects and stays past the next deadline.
    from("aaaa", {{"k", "offer"}, {"l", "link-2"}, {"sdp", "v=1"}});
    ASSERT_EQ(ears.size(), 2u);
    ears[1]->onState(true);
    // Goes well past the 8 second gap that follows the second ask, so a deadline still running
    // would have closed this ear.
    clock.advance(60000);
    EXPECT_EQ(sentOf("ask").size(), 2u);
    EXPECT_TRUE(sound.hearing("aaaa"));
    EXPECT_FALSE(ears[1]->closed);
}

TEST_F(ScreenSoundFixture, VolumeZeroWantsNobodyAndAFifthSharerWaits)
{
    sound.followSession(&call);
    // Five sharers for four places: the first four are asked in order, and the fifth waits until
    // one is free.
    for (const QString id : {"aaaa", "bbbb", "cccc", "dddd", "eeee"})
        member(id, true, true);
    member("ffff", true, false); // the screen without its sound
    EXPECT_EQ(sound.hearings(), (QStringList{"aaaa", "bbbb", "cccc", "dddd"}));
    QStringList asked;
    for (const QVariantMap &m : sentOf("ask"))
        asked << m.value("to").toString();
    EXPECT_EQ(asked, (QStringList{"aaaa", "bbbb", "cccc", "dddd"}));
    // Stopping this share frees a place, and the waiting sharer is asked straight away without the
    // clock moving.
    member("bbbb", false, false);
    EXPECT_TRUE(sound.hearings().contains("eeee"));
    EXPECT_EQ(sentOf("ask").back().value("to").toString(), QStringLiteral("eeee"));

    // Gives one sharer an ear while the others are only being asked, so volume 0 has to end both
    // states.
    from("aaaa", {{"k", "offer"}, {"l", "l1"}, {"sdp", "v=0"}});
    ASSERT_EQ(ears.size(), 1u);
    sound.setVolume(0);
    EXPECT_EQ(settings.choice("share_volume", ""), QStringLiteral("0"));
    EXPECT_TRUE(sound.hearings().isEmpty());
    ASSERT_TRUE(pumpUntil([&] { return ears[0].isNull() || ears[0]->closed; }, 5000));
    const auto asks = sentOf("ask").size();
    clock.advance(60000);
    EXPECT_EQ(sentOf("ask").size(), asks);
    sound.setVolume(100);
    // Four fresh asks go out at once, to aaaa, cccc, dddd and eeee, as bbbb no longer shares.
    EXPECT_EQ(sentOf("ask").size(), asks + 4);
}

TEST_F(ScreenSoundFixture, LoudnessFollowsVolumeOutputAndDeafen)
{
    settings.keep("share_volume", "50");
    media.settings.outVolume = 200;
    media.settings.output = QStringLiteral("speakers");
    sound.followSession(&call);
    member("aaaa", true, true);
    from("aaaa", {{"k", "offer"}, {"l", "l1"}, {"sdp", "v=0"}});
    ASSERT_EQ(ears.size(), 1u);
    // The share's own volume and the call's output volume multiply as percentages: 50% of 200% is
    // 1.0.
    EXPECT_DOUBLE_EQ(ears[0]->volume, 1.0);
    EXPECT_FALSE(ears[0]->muted);
    EXPECT_EQ(ears[0]->device, QStringLiteral("speakers"));
    call.deafened = true;
    Q_EMIT call.changed();
    EXPECT_TRUE(ears[0]->muted);

    struct Case {
        QString stored;
        int volume;
    };
    // A text that is no number gives 100, and numbers are held within 0 to 100, so 250 becomes 100
    // and -3 becomes 0. The store is changed behind the service's back, so volume() has to read it
    // anew each time.
    for (const Case &c : {Case{"x", 100}, Case{"250", 100}, Case{"-3", 0}, Case{"70", 70}}) {
        settings.keep("share_volume", c.stored);
        EXPECT_EQ(sound.volume(), c.volume) << c.stored.toStdString();
    }
}

TEST_F(ScreenSoundFixture, OffersAlternateRelayAndIgnoreQuickRepeats)
{
    // With both set, the ask's count decides: n = 0 gets a relay-only offer marked "r", while n =
    // 1 follows the call's rule, which allows direct links.
    relay = true;
    direct = true;
    sound.followSession(&call);
    // A listener needs no screen of their own, only to be a member of the call.
    member("bbbb", false, false);
    shareMine();
    ASSERT_EQ(sound.source(), &share);

    from("bbbb", {{"k", "ask"}, {"n", 0}});
    ASSERT_EQ(sentOf("offer").size(), 1u);
    EXPECT_EQ(sentOf("offer")[0].value("r").toInt(), 1);
    const QString first = sentOf("offer")[0].value("l").toString();
    EXPECT_EQ(first.size(), 16);

    // A repeated ask within 2 seconds of the last offer is ignored: nothing at 1999 milliseconds,
    // a new offer at 2000.
    clock.advance(1999);
    from("bbbb", {{"k", "ask"}, {"n", 1}});
    EXPECT_EQ(sentOf("offer").size(), 1u);
    clock.advance(1);
    from("bbbb", {{"k", "ask"}, {"n", 1}});
    ASSERT_EQ(sentOf("offer").size(), 2u);
    EXPECT_FALSE(sentOf("offer")[1].contains("r")); // the call's rule: direct is allowed
    // Each new offer gets its own link id and replaces the old one, which is how late messages for
    // the earlier link are told apart.
    const QString second = sentOf("offer")[1].value("l").toString();
    EXPECT_NE(second, first);

    // The old link's answer and candidates are ignored.
    from("bbbb", {{"k", "ans"}, {"l", first}, {"sdp", "old"}});
    from("bbbb", {{"k", "ice"}, {"l", first}, {"c", QVariantMap{{"candidate", "c1"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}}});
    EXPECT_TRUE(share.answers.isEmpty());
    EXPECT_TRUE(share.candidates.empty());
    from("bbbb", {{"k", "ans"}, {"l", second}, {"sdp", "new"}});
    EXPECT_EQ(share.answers, QStringList{"bbbb:new"});

    // A refused answer drops the link and closes its connection.
    share.refuseAnswer = true;
    // The link id is the current one, so this answer does reach the share, which now refuses it.
    from("bbbb", {{"k", "ans"}, {"l", second}, {"sdp", "again"}});
    EXPECT_FALSE(sound.linkTo("bbbb"));
    EXPECT_EQ(share.closed, QStringList{"bbbb"});

    // A failed offer leaves no link; messages from outside the call or to
    // someone else are ignored.
    share.refuse = true;
    // Moves past the 2 second limit, so that the ask reaches the failing offer and is not dropped
    // as a quick repeat.
    clock.advance(2000);
    from("bbbb", {{"k", "ask"}, {"n", 2}});
    EXPECT_FALSE(sound.linkTo("bbbb"));
    // Refused tries are in this count too, so an unchanged number shows that the share was not
    // even asked.
    const auto offers = share.offeredTo.size();
    // Waiting again leaves the sender who is no member, and the foreign receiver, as the only
    // reasons to ignore the next two asks.
    clock.advance(2000);
    from("zzzz", {{"k", "ask"}, {"n", 0}});
    from("bbbb", {{"k", "ask"}, {"n", 0}, {"to", "someone"}});
    EXPECT_EQ(share.offeredTo.size(), offers);

    // A listener who leaves loses the link; stopping the share ends it.
    share.refuse = false;
    clock.advance(2000);
    from("bbbb", {{"k", "ask"}, {"n", 0}});
    ASSERT_TRUE(sound.linkTo("bbbb"));
    // Emptying the list and signalling stands for the listener leaving; the link goes while the
    // share itself still runs.
    call.members.clear();
    Q_EMIT call.changed();
    EXPECT_FALSE(sound.linkTo("bbbb"));
    call.screen = false;
    Q_EMIT call.changed();
    EXPECT_EQ(sound.source(), nullptr);
    EXPECT_TRUE(share.ended());
}

TEST_F(ScreenSoundFixture, CandidatesAreCleanedAndRoutedByLinkId)
{
    sound.followSession(&call);
    member("aaaa", true, true);
    shareMine();
    // The same person both listens and shares here, so two links to them exist at once and only
    // the link id says where a candidate belongs.
    from("aaaa", {{"k", "ask"}, {"n", 1}});
    const QString mine = *sound.linkTo("aaaa");
    from("aaaa", {{"k", "offer"}, {"l", "theirs"}, {"sdp", "v=0"}});
    ASSERT_EQ(ears.size(), 1u);

    const QString longMid(40, u'm');
    // An over-long sdpMid of 40 characters is blanked and an index of 9 becomes 0, but the
    // candidate itself is still passed on.
    from("aaaa", {{"k", "ice"}, {"l", mine}, {"c", QVariantMap{{"candidate", "c-share"}, {"sdpMid", longMid}, {"sdpMLineIndex", 9}}}});
    // These values are within the limits, 39 characters and index 7, and arrive unchanged.
    from("aaaa", {{"k", "ice"}, {"l", "theirs"}, {"c", QVariantMap{{"candidate", "c-ear"}, {"sdpMid", QString(39, u'm')}, {"sdpMLineIndex", 7}}}});
    // A candidate text of 801 characters, and below it one that is no map, are dropped whole, so
    // the ear ends up with a single candidate.
    from("aaaa", {{"k", "ice"}, {"l", "theirs"}, {"c", QVariantMap{{"candidate", QString(801, u'x')}}}});
    from("aaaa", {{"k", "ice"}, {"l", "theirs"}, {"c", "not a map"}});
    ASSERT_EQ(share.candidates.size(), 1u);
    EXPECT_EQ(share.candidates[0].second.value("candidate").toString(), QStringLiteral("c-share"));
    EXPECT_EQ(share.candidates[0].second.value("sdpMid").toString(), QString());
    EXPECT_EQ(share.candidates[0].second.value("sdpMLineIndex").toInt(), 0);
    ASSERT_EQ(ears[0]->candidates.size(), 1u);
    EXPECT_EQ(ears[0]->candidates[0].value("candidate").toString(), QStringLiteral("c-ear"));
    EXPECT_EQ(ears[0]->candidates[0].value("sdpMid").toString().size(), 39);
    EXPECT_EQ(ears[0]->candidates[0].value("sdpMLineIndex").toInt(), 7);

    // Own candidates go out under the matching link id.
    share.onCandidate("aaaa", {{"candidate", "mine"}});
    ears[0]->onCandidate({{"candidate", "ears"}});
    const auto ice = sentOf("ice");
    ASSERT_EQ(ice.size(), 2u);
    EXPECT_EQ(ice[0].value("l").toString(), mine);
    EXPECT_EQ(ice[1].value("l").toString(), QStringLiteral("theirs"));

    // Over-long texts in an offer are ignored.
    from("aaaa", {{"k", "offer"}, {"l", QString(41, u'l')}, {"sdp", "v=0"}});
    // One character over is enough: a link id of 41 or an sdp of 24001 makes no new ear.
    from("aaaa", {{"k", "offer"}, {"l", "ok"}, {"sdp", QString(24001, u's')}});
    EXPECT_EQ(ears.size(), 1u);
}

// The call is left in both roles, with a listener linked and an ear open, so that letting go has
// to clear each side.
TEST_F(ScreenSoundFixture, FollowingAnotherCallDropsEverything)
{
    sound.followSession(&call);
    member("aaaa", true, true);
    shareMine();
    from("aaaa", {{"k", "ask"}, {"n", 0}});
    from("aaaa", {{"k", "offer"}, {"l", "l1"}, {"sdp", "v=0"}});
    ASSERT_EQ(ears.size(), 1u);
    sound.followSession(nullptr);
    // With the hook cleared, later messages of the old call no longer reach the service.
    EXPECT_FALSE(call.onShareSound);
    EXPECT_TRUE(share.ended());
    EXPECT_TRUE(sound.hearings().isEmpty());
    EXPECT_FALSE(sound.linkTo("aaaa"));
    ASSERT_TRUE(pumpUntil([&] { return ears[0].isNull() || ears[0]->closed; }, 5000));
}

namespace {

// Test sources behind the real capture seams: a tone for the microphone,
// a test picture for the screen and another tone for the screen's sound.
class ScreenSoundTestDevices : public SoundDevices {
public:
    // The strings are GStreamer pipeline descriptions. is-live makes a source deliver at the pace
    // of the clock, as a real device does.
    QString microphoneSource(const QString &) override { return QStringLiteral("audiotestsrc is-live=true volume=0.2"); }
    QString displaySource(const QString &) override
    {
        return QStringLiteral("videotestsrc is-live=true ! video/x-raw,width=160,height=120,framerate=15/1");
    }
    QString playbackMonitor() override { return QStringLiteral("audiotestsrc is-live=true wave=silence"); }
    QString screenSoundSource() override { return QStringLiteral("audiotestsrc is-live=true wave=sine freq=880 volume=0.6"); }
};

// One side of a two-person call with its own screen-sound service; call
// messages reach the other side sealed, on a later turn.
struct SoundSide {
    RtcMedia media;
    VoiceSession call;
    ScreenSound sound;
    AppState settings;
    // Must be set before this side sends anything, as sendPort reaches the peer through it.
    SoundSide *other = nullptr;
    QString id;

    // The media is declared before the call because the call keeps working with its address.
    // Direct links are allowed for everyone.
    SoundSide(std::shared_ptr<SoundDevices> devices, const VoiceChannel &space, const QString &who)
        : media(std::move(devices), VoiceSettings{}), call(space, nullptr, &media, who.toUpper(), 510, true, std::nullopt, [](const QString &) { return true; }), id(who)
    {
        call.me = [who] { return who; };
        call.sendPort = [this](const QString &, const QByteArray &bytes) {
            QPointer<VoiceSession> to(&other->call);
            const QString from = id;
            // The zero timer delivers on a later turn of the event loop, so sending never runs the
            // other side's code inside the sender's own call. The timer is tied to the receiving
            // session and does not fire once that is gone.
            QTimer::singleShot(0, &other->call, [to, from, bytes] {
                if (to) {
                    // The task is started but not awaited; it is given a name only so that its
                    // result counts as used.
                    auto acting = to->_act(from, bytes);
                    Q_UNUSED(acting);
                }
            });
        };
        sound.store = [this] { return &settings; };
    }
};

} // namespace

TEST(ScreenSoundCall, ListenerHearsTheSharedScreensSound)
{
    gst::requireElements(gst::callElements());
    // App sinks take the place of sound output, so no playback device is needed, and the loopback
    // address below keeps the connection on this machine.
    gst::PeerConnection::setPlaybackSinks({"appsink", "appsink"});
    gst::PeerConnection::setLocalAddresses({"127.0.0.1"});
    const auto devices = std::make_shared<ScreenSoundTestDevices>();
    {
        const VoiceChannel space = VoiceChannel::make(QStringLiteral("Film"), SpaceKind(SpaceKind::Voice), {});
        SoundSide alice(devices, space, "aaaa"), bob(devices, space, "bbbb");
        // Both sides are joined up, and know each other as members, before anything can be sent.
        alice.other = &bob;
        bob.other = &alice;
        alice.call.addMember("bbbb");
        bob.call.addMember("aaaa");
        alice.call.markJoined();
        bob.call.markJoined();
        alice.sound.followSession(&alice.call);
        bob.sound.followSession(&bob.call);

        ASSERT_TRUE(waitFor(alice.call.setScreen(true, true, QStringLiteral("screen")), 20000));
        ASSERT_TRUE(alice.call.screenSound);
        ASSERT_NE(alice.media.screenSoundShare(), nullptr);
        EXPECT_EQ(alice.sound.source(), alice.media.screenSoundShare());

        // Bob learns from the state message, asks, and hears it.
        ASSERT_TRUE(pumpUntil([&] { return bob.sound.sounds("aaaa"); }, 10000));
        ASSERT_TRUE(pumpUntil([&] { return bob.sound.hearing("aaaa"); }, 30000));
        // No makeEar was set for these sides, so the service built its own ear; the cast gets at
        // the tracks it received.
        auto *ear = dynamic_cast<RtcMusicEar *>(bob.sound.earOf("aaaa"));
        ASSERT_NE(ear, nullptr);
        // A connected link alone does not prove that sound arrives, so this waits until more than
        // ten buffers have come through.
        ASSERT_TRUE(pumpUntil([&] { return !ear->tracks().empty() && ear->tracks().front()->buffers() > 10; }, 20000));
        EXPECT_TRUE(alice.sound.linkTo("bbbb").has_value());

        // The share stops: the hearing goes with the sharer's sound.
        waitFor(alice.call.setScreen(false), 10000);
        EXPECT_EQ(alice.sound.source(), nullptr);
        ASSERT_TRUE(pumpUntil([&] { return !bob.sound.sounds("aaaa") && bob.sound.hearings().isEmpty(); }, 10000));
        // The services let go of their calls before the calls are left.
        alice.sound.followSession(nullptr);
        bob.sound.followSession(nullptr);
        waitFor(alice.call.leave(), 10000);
        waitFor(bob.call.leave(), 10000);
    }
}

TEST_F(ScreenSoundFixture, AtMostSixtyListenersAreLinked)
{
    sound.followSession(&call);
    shareMine();
    // The ids run from l000 to l060, so the last one is the sixty-first listener to ask and gets
    // no offer.
    for (int i = 0; i < 61; ++i) {
        const QString id = QStringLiteral("l%1").arg(i, 3, 10, QChar(u'0'));
        member(id, false, false);
        from(id, {{"k", "ask"}, {"n", 0}});
    }
    EXPECT_EQ(sentOf("offer").size(), 60u);
    EXPECT_FALSE(sound.linkTo("l060"));
    // One who has a link may still be offered anew.
    clock.advance(2000);
    // This listener already holds one of the sixty places, so the new offer replaces their link
    // and the total rises to 61 offers.
    from("l000", {{"k", "ask"}, {"n", 0}});
    EXPECT_EQ(sentOf("offer").size(), 61u);
}
