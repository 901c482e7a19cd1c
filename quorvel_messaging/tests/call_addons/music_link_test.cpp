// The music link between two devices of one call: the DJ's offers and their
// relay choice, the limits on what is taken, the listener's asks, answer and
// loudness; and on loopback, the music and its lossless stream arriving.

#include "quorvel_messaging/call_addons/merged_levels.h"
#include "quorvel_messaging/call_addons/music_link.h"
#include "quorvel_messaging/call_addons/music_receiver.h"
#include "quorvel_messaging/call_addons/music_source.h"

#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/rtc/music_ear.h"
#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

const QString kLinkSong = QStringLiteral("4uLU6hMCjMI75M1A2tKUQC");

// The app playing one song, doing what it is told.
class LinkSpotify : public SpotifyApp {
public:
    // A test can change this at any time, because now() copies it at each call.
    SpotifyNow reading;
    QStringList told;
    LinkSpotify()
    {
        reading.state = QStringLiteral("playing");
        reading.id = QStringLiteral("spotify:track:") + kLinkSong;
        reading.name = QStringLiteral("Tone");
        reading.artist = QStringLiteral("Band");
        reading.length = MusicMs(200000);
    }
    QCoro::Task<MusicAble> able() override { co_return MusicAble{true, true, true}; }
    QCoro::Task<SpotifyNow> now() override
    {
        const SpotifyNow copy = reading;
        co_return copy;
    }
    QCoro::Task<void> play(QString track) override
    {
        told << "play " + track;
        co_return;
    }
    QCoro::Task<void> pause() override
    {
        told << "pause";
        co_return;
    }
    QCoro::Task<void> resume() override
    {
        told << "resume";
        co_return;
    }
};

// A capture without media: offers are texts, and everything is noted.
class LinkTestSource : public MusicSource {
public:
    struct Offered {
        QString to;
        bool lossless, relayOnly;
    };
    std::vector<Offered> offers;
    QStringList answers, closed;
    std::vector<std::pair<QString, QVariantMap>> candidates;
    bool refuseAnswer = false;
    // This runs inside offer(), after the offer is noted and before its text is returned. Tests
    // use it to stop the capture or to find candidates at that moment.
    std::function<void()> whileOffering;
    QCoro::Task<void> begin() override { co_return; }
    void end() override {}
    QCoro::Task<double> level() override { co_return 0.3; }
    QCoro::Task<std::optional<QString>> offer(QString to, bool lossless, bool relayOnly, QVariantList) override
    {
        offers.push_back({to, lossless, relayOnly});
        if (whileOffering)
            whileOffering();
        // The number tells one offer's text from the next. The "m=application" part is what a
        // listener looks for to know that the offer brings a lossless way.
        co_return QStringLiteral("sdp-%1").arg(offers.size()) + (lossless ? "\r\nm=application" : "");
    }
    QCoro::Task<bool> answer(QString to, QString sdp) override
    {
        answers << to + ':' + sdp;
        // The answer is noted even when it is refused, so a test can tell a refused answer from
        // one that was never passed on.
        co_return !refuseAnswer;
    }
    QCoro::Task<void> candidate(QString to, QVariantMap c) override
    {
        candidates.emplace_back(to, c);
        co_return;
    }
    QCoro::Task<void> close(QString to) override
    {
        closed << to;
        co_return;
    }
};

// A receiving end without media.
class LinkTestEar : public stelvane::voice::MusicEar {
public:
    // This is the link's own callback, kept so that a test can play the connection coming up with
    // true and being lost with false.
    std::function<void(bool)> onState;
    QString offer, device;
    std::vector<QVariantMap> candidates;
    bool muted = false, closed = false, playingNow = false, allowed = false;
    // A volume of -1 is one the link would not set, so it shows that set() has not been called
    // yet.
    double volume = -1, loud = 0.5;
    QCoro::Task<double> level() override { co_return loud; }
    QCoro::Task<QString> takeOffer(QString sdp) override
    {
        offer = sdp;
        co_return QStringLiteral("answer");
    }
    void candidate(const QVariantMap &c) override { candidates.push_back(c); }
    void output(const QString &d) override { device = d; }
    void set(bool m, double v) override
    {
        muted = m;
        volume = v;
    }
    void playing(bool on) override { playingNow = on; }
    void lossless(bool on) override { allowed = on; }
    QCoro::Task<void> close() override
    {
        closed = true;
        co_return;
    }
};

// A player that takes everything and always has a little queued.
class LinkSink : public MusicSink {
public:
    qint64 frames = 0;
    bool isOpen = false;
    // It stays empty until the first set(), so a player never told anything differs from one told
    // to be heard.
    std::optional<bool> silent;
    QCoro::Task<bool> open(QString) override
    {
        isOpen = true;
        co_return true;
    }
    QCoro::Task<void> set(bool quiet, double) override
    {
        silent = quiet;
        co_return;
    }
    QCoro::Task<std::optional<SinkNow>> write(QByteArray pcm) override
    {
        // A frame is four bytes, so a chunk of 4096 bytes counts as 1024 frames.
        frames += pcm.size() / 4;
        co_return SinkNow{28800, 0};
    }
    QCoro::Task<void> clear() override { co_return; }
    QCoro::Task<void> close() override
    {
        isOpen = false;
        co_return;
    }
    QCoro::Task<void> output(QString) override { co_return; }
    QCoro::Task<MusicWay> way(QString) override { co_return MusicWay{MusicTo::headphones, "hp", 48000}; }
};

// One device of the call: its session, music and link.
struct LinkDevice {
    // The order of the fields matters on destruction, which runs from the last to the first. The
    // link goes before the music it points to, and the session before the media whose address it
    // was given.
    QString id;
    stelvane::voice::RtcMedia media{stelvane::voice::VoiceSettings{}};
    // The session asks for this through a callback each time, so a test can forbid direct media
    // after the session is made.
    bool direct = true;
    std::unique_ptr<VoiceSession> call;
    std::shared_ptr<LinkSpotify> app = std::make_shared<LinkSpotify>();
    std::shared_ptr<MusicSource> source;
    std::unique_ptr<SpotifyMusic> music;
    std::unique_ptr<MusicLink> link;
    // Music messages this device sent, opened and in order, noted whether or not they are
    // delivered.
    std::vector<QVariantMap> sent;
    QMap<QString, QString> settings;
    MusicWay way{MusicTo::headphones, "hp", 48000};
};

struct LinkPair : ::testing::Test {
    // Both sessions are made over this one channel, so they share the voice key that seals and
    // opens their messages.
    VoiceChannel space = VoiceChannel::make(QStringLiteral("Lounge"), SpaceKind(SpaceKind::Voice), {});
    LinkDevice dj, listener;
    std::vector<LinkTestEar *> ears;
    // With false, messages are noted in `sent` and go no further, so a test can drive one side
    // alone and write the other side's messages itself.
    bool deliver = true;
    // Deliveries are timers bound to this object. It is declared last and so destroyed first,
    // which drops the pending ones before the devices they refer to.
    QObject context;

    // Both devices must outlive what is made here, since the callbacks hold them by reference.
    // `other` may still be empty at this point and is looked at when a message is delivered.
    void make(LinkDevice &d, const QString &id, LinkDevice &other)
    {
        d.id = id;
        d.call = std::make_unique<VoiceSession>(space, nullptr, &d.media, id, 510, true, std::nullopt,
                                                [&d](const QString &) { return d.direct; });
        d.call->me = [id] { return id; };
        d.call->sendPort = [this, &d, &other](const QString &, const QByteArray &bytes) {
            // The bytes are opened only to note what they say. What is delivered is the sealed
            // original, so the receiving session does its own opening.
            const auto plain = stelvane::crypto::NetCrypto::open(space._derive("voice key"), bytes);
            ASSERT_TRUE(plain);
            const auto m = QJsonDocument::fromJson(*plain).object().toVariantMap();
            // Other kinds of message are neither noted nor delivered, so the two sessions hear
            // only music from each other.
            if (m.value("t") != "mu")
                return;
            d.sent.push_back(m);
            if (!deliver)
                return;
            // Another turn, as the call's messages come.
            QTimer::singleShot(0, &context, [&other, from = d.id, bytes] {
                if (other.call) {
                    auto acting = other.call->_act(from, bytes);
                    Q_UNUSED(acting);
                }
            });
        };
        d.call->markJoined();
        // The first device is made while the second has no id yet, so its id is worked out here:
        // "aaaa" gets "bbbb" and the other way round.
        d.call->addMember(other.id.isEmpty() ? (id == u"aaaa" ? QStringLiteral("bbbb") : QStringLiteral("aaaa")) : other.id);
        MusicParts parts;
        parts.pluginOn = [](VoiceSession *) { return true; };
        parts.app = [&d] { return std::static_pointer_cast<SpotifyApp>(d.app); };
        // The source is asked for when it is needed, so a test can set it after the devices are
        // made, as long as that is before the music starts.
        parts.source = [&d] { return d.source; };
        parts.setting = [&d](const QString &key, const QString &fallback) { return d.settings.value(key, fallback); };
        parts.keep = [&d](const QString &key, const QString &value) { d.settings[key] = value; };
        // Each look reads the field anew, so assigning `way` is how a test plugs in headphones.
        parts.link.way = [&d]() -> QCoro::Task<MusicWay> {
            const MusicWay copy = d.way;
            co_return copy;
        };
        d.music = std::make_unique<SpotifyMusic>(std::move(parts));
        d.link = std::make_unique<MusicLink>(d.music.get());
    }
    void SetUp() override
    {
        make(dj, QStringLiteral("aaaa"), listener);
        make(listener, QStringLiteral("bbbb"), dj);
    }
    // The call is let go first, then the link, then the music it points to. The 50 ms of event
    // loop at the end let tasks still under way finish while the sessions and media exist.
    void TearDown() override
    {
        for (LinkDevice *d : {&listener, &dj}) {
            d->music->followSession(nullptr);
            d->link.reset();
            d->music.reset();
        }
        pumpUntil([] { return false; }, 50);
    }
    // This replaces the link's factory, so it must run before an offer arrives, and again if the
    // link is made anew. The callbacks for candidates and for lossless changes are dropped: these
    // ears report neither.
    void fakeEars()
    {
        listener.link->makeEar = [this](QVariantList, bool, std::function<void(const QVariantMap &)>,
                                        std::function<void(bool)> onState,
                                        std::function<void(bool, std::optional<QString>)>) {
            auto *ear = new LinkTestEar;
            ear->onState = std::move(onState);
            // Ears stay listed in the order they were made, so `ears.back()` is the latest one
            // even after the link has closed it.
            ears.push_back(ear);
            return ear;
        };
    }
    void follow()
    {
        dj.music->followSession(dj.call.get());
        listener.music->followSession(listener.call.get());
    }
    std::vector<QVariantMap> sentOf(const LinkDevice &d, const QString &kind) const
    {
        std::vector<QVariantMap> out;
        for (const QVariantMap &m : d.sent)
            if (m.value("k") == kind)
                out.push_back(m);
        return out;
    }
    // A "mu" reaching a device from the other, sealed as members send it.
    void arrive(LinkDevice &to, const QString &from, QVariantMap fields)
    {
        fields.insert("t", "mu");
        const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(fields)).toJson(QJsonDocument::Compact);
        waitFor(to.call->_act(from, stelvane::crypto::NetCrypto::seal(space._derive("voice key"), json)));
    }
    // The condition is never met, so this always runs the event loop for 30 ms of real time. A
    // FakeClock does not move during it.
    void settle() { pumpUntil([] { return false; }, 30); }
};

// The same on a clock the test moves.
struct LinkFixture : LinkPair {
    // Waits of seconds pass when a test advances this clock. The loopback test uses LinkPair
    // without it, since real media needs real time.
    stelvane::FakeClock clock;
};

} // namespace

TEST_F(LinkFixture, OffersChooseTheRelayByTheAskAndIgnoreQuickRepeats)
{
    auto source = std::make_shared<LinkTestSource>();
    dj.source = source;
    deliver = false;
    follow();
    ASSERT_TRUE(waitFor(dj.music->start()));
    // The first value says that a relay is to be had. Without one the choice tried in the table
    // below would not exist.
    dj.link->callWays = [] { return MusicLink::Ways{true, {}}; };
    struct AskCase {
        QVariant n, ll;
        bool relayOnly, lossless;
    };
    // Two things decide: whether the listener wants lossless, and whether its ask has an even or
    // odd number. Repeated asks thus alternate between the direct path and the relay, and the wish
    // for lossless settles which comes first.
    const AskCase cases[] = {
        {0, 1, false, true},             // wants lossless: even asks go direct
        {1, 1, true, false},             // odd asks try the relay
        {0, 0, true, false},             // no lossless: even asks try the relay
        {1, 0, false, true},             // and odd ones go direct, with the way
        {QVariant(), QVariant(), true, false}, // an older version without "n"
    };
    for (const AskCase &c : cases) {
        SCOPED_TRACE(c.n.toString().toStdString() + "/" + c.ll.toString().toStdString());
        // Two seconds between asks keep each one clear of the limit on quick repeats. Emptying
        // `sent` then lets the case expect exactly one offer.
        clock.advance(2000);
        dj.sent.clear();
        QVariantMap ask{{"k", "ask"}, {"to", "aaaa"}};
        // A field without a value is left out of the message, which is how the last case looks
        // like an ask from an older device.
        if (c.n.isValid())
            ask.insert("n", c.n);
        if (c.ll.isValid())
            ask.insert("ll", c.ll);
        arrive(dj, "bbbb", ask);
        ASSERT_FALSE(source->offers.empty());
        EXPECT_EQ(source->offers.back().relayOnly, c.relayOnly);
        EXPECT_EQ(source->offers.back().lossless, c.lossless);
        const auto offers = sentOf(dj, "offer");
        ASSERT_EQ(offers.size(), 1u);
        EXPECT_EQ(offers[0].value("to"), "bbbb");
        EXPECT_EQ(offers[0].contains("r"), c.relayOnly);
        EXPECT_EQ(offers[0].value("l").toString().size(), 16);
        // The id sent in the offer is the one kept for this listener. Answers and candidates are
        // matched against it later.
        EXPECT_EQ(offers[0].value("l"), QVariant(dj.music->links().at("bbbb")));
        const auto told = sentOf(dj, "ll");
        const bool toldRelay = !told.empty() && told.back().value("w") == "relay";
        // The DJ explains the relay only to a listener whose ask had "ll", as the others have not
        // shown that they know the message.
        EXPECT_EQ(toldRelay, c.relayOnly && c.ll.isValid());
    }
    // A second ask 1.5 s later gets no offer.
    const size_t before = source->offers.size();
    // The first ask comes 2 s after the last one in the table and is answered. The one 1.5 s later
    // is not, so the count rises by one.
    clock.advance(2000);
    arrive(dj, "bbbb", {{"k", "ask"}, {"to", "aaaa"}, {"n", 2}, {"ll", 1}});
    clock.advance(1500);
    arrive(dj, "bbbb", {{"k", "ask"}, {"to", "aaaa"}, {"n", 3}, {"ll", 1}});
    EXPECT_EQ(source->offers.size(), before + 1);
    // Without a TURN entry, only whether media may go direct decides.
    dj.link->callWays = [] { return MusicLink::Ways{}; };
    // An even ask that wants lossless went direct in the first case of the table. Here it must
    // not, because direct media is forbidden, and that outweighs the ask.
    dj.direct = false;
    clock.advance(2000);
    arrive(dj, "bbbb", {{"k", "ask"}, {"to", "aaaa"}, {"n", 0}, {"ll", 1}});
    EXPECT_TRUE(source->offers.back().relayOnly);
    // The answer: only for the current link id; one refused drops the link.
    const QString link = dj.music->links().at("bbbb");
    arrive(dj, "bbbb", {{"k", "ans"}, {"to", "aaaa"}, {"l", "0000000000000000"}, {"sdp", "x"}});
    EXPECT_TRUE(source->answers.isEmpty());
    // The id is right this time, and the 24001 characters alone make the answer too long to be
    // passed on.
    arrive(dj, "bbbb", {{"k", "ans"}, {"to", "aaaa"}, {"l", link}, {"sdp", QString(24001, 'x')}});
    EXPECT_TRUE(source->answers.isEmpty());
    source->refuseAnswer = true;
    // Only this answer has both the right id and a fitting size, so it is the only one that
    // reaches the source. The refusal then removes the link and closes the connection.
    arrive(dj, "bbbb", {{"k", "ans"}, {"to", "aaaa"}, {"l", link}, {"sdp", "v=0"}});
    EXPECT_EQ(source->answers, QStringList{"bbbb:v=0"});
    EXPECT_FALSE(dj.music->links().count("bbbb"));
    EXPECT_EQ(source->closed, QStringList{"bbbb"});
}

TEST_F(LinkFixture, CandidatesAreCleanedAndRoutedByLinkId)
{
    auto source = std::make_shared<LinkTestSource>();
    dj.source = source;
    deliver = false;
    follow();
    ASSERT_TRUE(waitFor(dj.music->start()));
    // The first ask gets its offer with no clock moved: the limit on repeats has nothing to count
    // from yet.
    arrive(dj, "bbbb", {{"k", "ask"}, {"to", "aaaa"}, {"n", 0}, {"ll", 1}});
    const QString link = dj.music->links().at("bbbb");
    struct IceCase {
        QVariantMap c;
        bool taken;
        QString mid;
        int line;
    };
    // A candidate text that is too long drops the whole message, while a bad side field is only
    // replaced: the 45-character "sdpMid" becomes empty, and the line index 9 becomes 0.
    const IceCase cases[] = {
        {{{"candidate", QString(900, 'c')}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}, false, {}, 0},
        {{{"candidate", "candidate:1"}, {"sdpMid", QString(45, 'm')}, {"sdpMLineIndex", 1}}, true, "", 1},
        {{{"candidate", "candidate:2"}, {"sdpMid", "a"}, {"sdpMLineIndex", 9}}, true, "a", 0},
        {{{"candidate", "candidate:3"}, {"sdpMid", QVariant()}, {"sdpMLineIndex", 2}, {"extra", 1}}, true, "", 2},
    };
    for (const IceCase &c : cases) {
        // Cleared for each case, so the count shows whether this one message was taken.
        source->candidates.clear();
        arrive(dj, "bbbb", {{"k", "ice"}, {"to", "aaaa"}, {"l", link}, {"c", c.c}});
        ASSERT_EQ(source->candidates.size(), c.taken ? 1u : 0u) << c.c.value("candidate").toString().size();
        if (!c.taken)
            continue;
        const QVariantMap &got = source->candidates[0].second;
        // Exactly three fields go on to the connection, so the "extra" of the last case is gone.
        EXPECT_EQ(got.size(), 3);
        EXPECT_EQ(got.value("sdpMid").toString(), c.mid);
        EXPECT_EQ(got.value("sdpMLineIndex").toInt(), c.line);
    }
    source->candidates.clear();
    // The same candidate was taken above under the right id, so the id is the sole reason for
    // refusing it here.
    arrive(dj, "bbbb", {{"k", "ice"}, {"to", "aaaa"}, {"l", "ffffffffffffffff"}, {"c", cases[1].c}});
    EXPECT_TRUE(source->candidates.empty()) << "another link id";
}

TEST_F(LinkFixture, TheListenerAsksWithBackOffAnswersAndSetsItsLoudness)
{
    fakeEars();
    deliver = false;
    follow();
    // The DJ says what plays: the listener wants it and asks at 0, 4, 12 and 28 s.
    MusicState s;
    s.now = QueuedSong{1, Song{kLinkSong, "Tone", "Band", {}, MusicMs(200000)}, "aaaa"};
    s.playing = true;
    // The state goes through its wire form and back into a map, so the listener reads what a real
    // DJ would have sent.
    QVariantMap state = QJsonDocument::fromJson(stelvane::dumpJson(s.toWire())).object().toVariantMap();
    state.insert("k", "state");
    arrive(listener, "aaaa", state);
    ASSERT_EQ(listener.music->dj(), QStringLiteral("aaaa"));
    settle();
    // The gaps double from 4 s to 8 and 16, and then stay at 30 s where doubling would give 32.
    // With the first ask at 0 that makes six, at 0, 4, 12, 28, 58 and 88 s.
    for (const qint64 wait : {4000, 8000, 16000, 30000, 30000})
        clock.advance(wait);
    const auto asks = sentOf(listener, "ask");
    ASSERT_EQ(asks.size(), 6u);
    for (size_t i = 0; i < asks.size(); ++i) {
        // The number goes up with each ask: the DJ uses it to choose between the direct path and
        // the relay.
        EXPECT_EQ(asks[i].value("n").toInt(), int(i));
        EXPECT_EQ(asks[i].value("ll").toInt(), 1) << "headphones: no bar";
        EXPECT_EQ(asks[i].value("to"), "aaaa");
    }
    // An offer beyond the limits is ignored; one within them is answered.
    arrive(listener, "aaaa", {{"k", "offer"}, {"to", "bbbb"}, {"l", "1111222233334444"}, {"sdp", QString(24001, 's')}});
    settle();
    EXPECT_TRUE(ears.empty());
    arrive(listener, "aaaa", {{"k", "offer"}, {"to", "bbbb"}, {"l", "1111222233334444"}, {"sdp", "v=0 m=application"}});
    // The answer is made by a task that outlasts arrive(), so the event loop has to run until it
    // is sent.
    ASSERT_TRUE(pumpUntil([&] { return !sentOf(listener, "ans").empty(); }, 2000));
    ASSERT_EQ(ears.size(), 1u);
    EXPECT_EQ(sentOf(listener, "ans")[0].value("l"), "1111222233334444");
    // The "m=application" in the text tells the listener that this offer has a lossless way.
    // Headphones do not bar lossless, so the ear is allowed it as well.
    EXPECT_TRUE(listener.link->offerHasWay());
    EXPECT_TRUE(ears[0]->allowed);
    EXPECT_TRUE(ears[0]->playingNow);
    // Candidates of this link reach the ear; of another link, not.
    arrive(listener, "aaaa", {{"k", "ice"}, {"to", "bbbb"}, {"l", "1111222233334444"}, {"c", QVariantMap{{"candidate", "c1"}}}});
    // This one differs from the line above by its link id. A late candidate of a replaced link
    // would look the same.
    arrive(listener, "aaaa", {{"k", "ice"}, {"to", "bbbb"}, {"l", "9999222233334444"}, {"c", QVariantMap{{"candidate", "c2"}}}});
    ASSERT_EQ(ears[0]->candidates.size(), 1u);
    // Connected: the asks stop and start again from 0 after a loss.
    ears[0]->onState(true);
    EXPECT_TRUE(listener.music->earUp());
    EXPECT_FALSE(listener.link->asking());
    // Loudness: music volume 50 and speaker volume 150 give 0.75; deafened is muted.
    listener.media.settings.outVolume = 150;
    listener.music->setVolume(50);
    EXPECT_DOUBLE_EQ(ears[0]->volume, 0.75);
    EXPECT_FALSE(ears[0]->muted);
    // Setting the field tells nobody, so the volume is set again to make the link apply the
    // deafened state to the ear.
    listener.call->deafened = true;
    listener.music->setVolume(50);
    EXPECT_TRUE(ears[0]->muted);
    listener.call->deafened = false;
    listener.music->setVolume(50);
    EXPECT_FALSE(ears[0]->muted);
    const size_t asked = sentOf(listener, "ask").size();
    // The loss closes this ear and sends the next ask at once, with no clock moved. Its number is
    // 0, as for a first attempt.
    ears[0]->onState(false);
    ASSERT_TRUE(pumpUntil([&] { return sentOf(listener, "ask").size() == asked + 1; }, 2000));
    EXPECT_EQ(sentOf(listener, "ask").back().value("n").toInt(), 0);
    EXPECT_TRUE(ears[0]->closed);
}

TEST_F(LinkFixture, TheMusicLevelIsReadFiveTimesASecondWhileWatchedAndSeen)
{
    fakeEars();
    deliver = false;
    bool seen = true;
    listener.music.reset();
    listener.link.reset();
    // The parts were moved into the first SpotifyMusic, so a full set is built again, now with a
    // `seen` that the test controls.
    MusicParts parts;
    parts.pluginOn = [](VoiceSession *) { return true; };
    parts.seen = [&seen] { return seen; };
    parts.link.way = []() -> QCoro::Task<MusicWay> { co_return MusicWay{MusicTo::headphones, "hp", 48000}; };
    listener.music = std::make_unique<SpotifyMusic>(std::move(parts));
    listener.link = std::make_unique<MusicLink>(listener.music.get());
    // The first call changed the factory of the link that has just been replaced. The new link
    // needs its own.
    fakeEars();
    follow();
    MusicState s;
    s.now = QueuedSong{1, Song{kLinkSong, "Tone", "Band", {}, MusicMs(200000)}, "aaaa"};
    s.playing = true;
    QVariantMap state = QJsonDocument::fromJson(stelvane::dumpJson(s.toWire())).object().toVariantMap();
    state.insert("k", "state");
    arrive(listener, "aaaa", state);
    arrive(listener, "aaaa", {{"k", "offer"}, {"to", "bbbb"}, {"l", "1111222233334444"}, {"sdp", "v=0"}});
    ASSERT_TRUE(pumpUntil([&] { return !ears.empty(); }, 2000));
    // Being seen is not enough: levels are read only when somebody watches as well.
    EXPECT_FALSE(listener.music->readingLevels()) << "nobody watches";
    listener.music->watchLevels(true);
    EXPECT_TRUE(listener.music->readingLevels());
    struct LevelCase {
        double level, shown;
    };
    // The level shown is not the level read: 0.5 is shown as 0.25, 3.0 is held to 1.0, and 0.009
    // is too quiet and shown as exactly 0.
    for (const LevelCase c : {LevelCase{0.5, 0.25}, LevelCase{0.009, 0.0}, LevelCase{3.0, 1.0}}) {
        ears.back()->loud = c.level;
        // 200 ms is one reading at five a second. The reading is a task of its own, so its result
        // is waited for.
        clock.advance(200);
        ASSERT_TRUE(pumpUntil([&] { return listener.music->levels().value("music", -1) == c.shown; }, 2000)) << c.level;
    }
    // Out of sight, and with the last watcher gone, the map empties.
    seen = false;
    // The change has to be announced, since a test's flag cannot call by itself. Reading stops
    // while the watcher stays, so it can go on by itself once the music is seen again.
    listener.music->seenChanged();
    EXPECT_TRUE(listener.music->levels().isEmpty());
    EXPECT_FALSE(listener.music->readingLevels());
    seen = true;
    listener.music->seenChanged();
    EXPECT_TRUE(listener.music->readingLevels());
    listener.music->watchLevels(false);
    EXPECT_FALSE(listener.music->readingLevels());
    EXPECT_TRUE(listener.music->levels().isEmpty());
}

TEST_F(LinkFixture, PuttingOnHeadphonesAsksAgainForALosslessLink)
{
    fakeEars();
    deliver = false;
    // This is set before the call is followed, so that the first ask already knows of the
    // speakers.
    listener.way = MusicWay{MusicTo::speakers, "spk", 48000};
    follow();
    MusicState s;
    s.now = QueuedSong{1, Song{kLinkSong, "Tone", "Band", {}, MusicMs(200000)}, "aaaa"};
    s.playing = true;
    QVariantMap state = QJsonDocument::fromJson(stelvane::dumpJson(s.toWire())).object().toVariantMap();
    state.insert("k", "state");
    arrive(listener, "aaaa", state);
    settle();
    ASSERT_FALSE(sentOf(listener, "ask").empty());
    EXPECT_EQ(sentOf(listener, "ask").back().value("ll").toInt(), 0) << "speakers bar lossless";
    // An offer over the relay and without "m=application", which is what a listener that asked
    // with "ll" 0 may get.
    arrive(listener, "aaaa", {{"k", "offer"}, {"to", "bbbb"}, {"l", "1111222233334444"}, {"sdp", "v=0"}, {"r", 1}});
    ASSERT_TRUE(pumpUntil([&] { return !sentOf(listener, "ans").empty(); }, 2000));
    EXPECT_FALSE(ears.back()->allowed);
    ears.back()->onState(true);
    const size_t asked = sentOf(listener, "ask").size();
    // Headphones now: the way is read every 2 s, the link without a channel
    // is dropped and the next ask says "ll" 1 from the first ask again.
    listener.way = MusicWay{MusicTo::headphones, "hp", 48000};
    clock.advance(2000);
    ASSERT_TRUE(pumpUntil([&] { return sentOf(listener, "ask").size() == asked + 1; }, 2000));
    EXPECT_EQ(sentOf(listener, "ask").back().value("ll").toInt(), 1);
    // The count starts over, because number 0 with "ll" 1 is the ask that a DJ answers with a
    // direct, lossless offer.
    EXPECT_EQ(sentOf(listener, "ask").back().value("n").toInt(), 0);
    EXPECT_TRUE(ears.back()->closed);
}

// A listener hearing the DJ over a fake receiving end, the DJ's state and offer taken.
void hearTheDj(LinkPair &t, QVariantMap offer = {})
{
    MusicState s;
    s.now = QueuedSong{1, Song{kLinkSong, "Tone", "Band", {}, MusicMs(200000)}, "aaaa"};
    s.playing = true;
    QVariantMap state = QJsonDocument::fromJson(stelvane::dumpJson(s.toWire())).object().toVariantMap();
    state.insert("k", "state");
    t.arrive(t.listener, "aaaa", state);
    t.settle();
    QVariantMap o{{"k", "offer"}, {"to", "bbbb"}, {"l", "1111222233334444"}, {"sdp", "v=0"}};
    for (auto it = offer.cbegin(); it != offer.cend(); ++it)
        o.insert(it.key(), it.value());
    t.arrive(t.listener, "aaaa", o);
    // A failed ASSERT leaves only this helper, and the test that called it goes on. The wait is
    // for any answer sent so far, so it suits the first offer of a test.
    ASSERT_TRUE(pumpUntil([&] { return !t.sentOf(t.listener, "ans").empty(); }, 2000));
}

TEST_F(LinkFixture, AChangedSpeakerPlaysThereAndReadsTheWayAtOnce)
{
    fakeEars();
    deliver = false;
    listener.way = MusicWay{MusicTo::speakers, "spk", 48000};
    follow();
    // The offer comes over the relay, so the link has no lossless way and is worth replacing once
    // headphones are on.
    hearTheDj(*this, {{"r", 1}});
    ears.back()->onState(true);
    EXPECT_EQ(sentOf(listener, "ask").back().value("ll").toInt(), 0);
    const size_t asked = sentOf(listener, "ask").size();
    // Headphones chosen as the call's speaker: no wait for the 2 s reading.
    listener.way = MusicWay{MusicTo::headphones, "usb-phones", 48000};
    // The clock stands still, so the new ask can come only from the changed speaker and not from
    // the 2 s reading. The ear is given the new device too.
    listener.media.setSpeaker("usb-phones", "USB headphones");
    EXPECT_EQ(ears.back()->device, "usb-phones");
    ASSERT_TRUE(pumpUntil([&] { return sentOf(listener, "ask").size() == asked + 1; }, 2000));
    EXPECT_EQ(sentOf(listener, "ask").back().value("ll").toInt(), 1);
    // A dropped ear follows the speaker no longer.
    auto *old = ears.back();
    EXPECT_TRUE(old->closed);
    listener.media.setSpeaker("hdmi", "Screen");
    // The ear keeps the device it had when it was closed, which shows that it no longer gets
    // changes.
    EXPECT_EQ(old->device, "usb-phones");
}

TEST_F(LinkFixture, MergedLevelsShowTheMusicAsOneMoreVoiceWhileListened)
{
    fakeEars();
    deliver = false;
    follow();
    hearTheDj(*this);
    stelvane::voice::LevelsValue calls;
    // The call's own levels have a "music" entry here to show which source wins: the merged value
    // below is 0.25 from the music, not this 0.9.
    calls.set(stelvane::voice::LevelMap{{"aaaa", 0.3}, {"music", 0.9}});
    MergedLevels merged(&calls, listener.music.get());
    // Two merged levels are the same when they stand on the same two sources, so a widget can keep
    // the one it has. A different music makes them differ.
    MergedLevels same(&calls, listener.music.get()), other(&calls, dj.music.get());
    EXPECT_TRUE(merged.sameSources(same));
    EXPECT_FALSE(merged.sameSources(other));
    EXPECT_FALSE(listener.music->readingLevels());
    int told = 0;
    QObject::connect(&merged, &MergedLevels::changed, &context, [&told] { ++told; });
    merged.listen(true);
    // Listeners are counted, so the second call is not a repeat of the first. It takes two calls
    // with false to stop the reading.
    merged.listen(true);
    EXPECT_TRUE(listener.music->readingLevels()) << "listening reads the music";
    ears.back()->loud = 0.5;
    clock.advance(200);
    ASSERT_TRUE(pumpUntil([&] { return merged.value().get("music") == 0.25; }, 2000));
    EXPECT_EQ(merged.value().get("aaaa"), 0.3);
    EXPECT_EQ(merged.value().entries().front().first, "aaaa") << "the call's order stays";
    EXPECT_GT(told, 0);
    const int before = told;
    // One change in the call's levels gives one signal, and the value read afterwards is already
    // the new one.
    calls.set(stelvane::voice::LevelMap{{"aaaa", 0.4}});
    EXPECT_EQ(told, before + 1);
    EXPECT_EQ(merged.value().get("aaaa"), 0.4);
    merged.listen(false);
    EXPECT_TRUE(listener.music->readingLevels()) << "one listener is left";
    merged.listen(false);
    // One call more than there were listeners. The reading stays off and nothing else changes.
    merged.listen(false);
    EXPECT_FALSE(listener.music->readingLevels());
    // Without listeners no signal goes out, but value() still follows its sources, so the entry
    // that the call dropped is gone.
    calls.set(stelvane::voice::LevelMap{});
    EXPECT_EQ(told, before + 1) << "nobody listens";
    EXPECT_FALSE(merged.value().contains("aaaa"));
}

TEST_F(LinkFixture, TheCaptureEndingWhileAnOfferIsMadeSendsNoOffer)
{
    auto source = std::make_shared<LinkTestSource>();
    dj.source = source;
    deliver = false;
    follow();
    ASSERT_TRUE(waitFor(dj.music->start()));
    // The capture ends between the ask and the finished offer. By the time the offer's text comes
    // back there is no longer a link it could belong to.
    source->whileOffering = [this] { waitFor(dj.music->stop()); };
    arrive(dj, "bbbb", {{"k", "ask"}, {"to", "aaaa"}, {"n", 0}, {"ll", 1}});
    // The source was asked for an offer, so the missing message is due to the stop and not to an
    // ignored ask.
    EXPECT_EQ(source->offers.size(), 1u);
    EXPECT_TRUE(sentOf(dj, "offer").empty());
}

// Candidates gathered while the offer is made wait for it: the listener
// takes only candidates of the link its offer named.
TEST_F(LinkFixture, CandidatesFoundWhileOfferingGoAfterTheOffer)
{
    // One ask is enough for this test, and the source finds 65 candidates while it still works on
    // the offer, one more than may wait.
    auto source = std::make_shared<LinkTestSource>();
    dj.source = source;
    deliver = false;
    follow();
    ASSERT_TRUE(waitFor(dj.music->start()));
    source->whileOffering = [source] {
        for (int i = 0; i < 65; ++i)
            source->onIce("bbbb", {}, {{"candidate", QStringLiteral("candidate:%1").arg(i)}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}});
    };
    arrive(dj, "bbbb", {{"k", "ask"}, {"to", "aaaa"}, {"n", 0}, {"ll", 1}});
    // The function holds the source that holds the function. Emptying it breaks that circle, so
    // the source can be freed.
    source->whileOffering = nullptr;
    ASSERT_FALSE(dj.sent.empty());
    QStringList kinds;
    for (const QVariantMap &m : dj.sent)
        if (m.value("k") == "offer" || m.value("k") == "ice")
            kinds << m.value("k").toString();
    ASSERT_FALSE(kinds.isEmpty());
    EXPECT_EQ(kinds.front(), "offer");
    const auto ice = sentOf(dj, "ice");
    // Candidates 0 to 63 go out in the order they were found. The 65th, with number 64, is the one
    // dropped, so a full queue keeps the earlier ones.
    ASSERT_EQ(ice.size(), 64u) << "at most 64 wait";
    const QString link = dj.music->links().at("bbbb");
    for (size_t i = 0; i < ice.size(); ++i) {
        EXPECT_EQ(ice[i].value("l"), QVariant(link));
        EXPECT_EQ(ice[i].value("c").toMap().value("candidate"), QStringLiteral("candidate:%1").arg(i));
    }
    // Once the offer is out, a candidate goes at once.
    source->onIce("bbbb", {}, {{"candidate", "candidate:late"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}});
    EXPECT_EQ(sentOf(dj, "ice").size(), 65u);
}

// Two devices on loopback: the tone reaches the listener over Opus, and the
// lossless chunks over the "music" channel.
TEST_F(LinkPair, OnLoopbackTheMusicAndItsLosslessStreamArrive)
{
    stelvane::voice::gst::requireElements(stelvane::voice::gst::callElements());
    // The sound ends in app sinks, so no sound device is needed and the buffers can be counted.
    stelvane::voice::gst::PeerConnection::setPlaybackSinks({QStringLiteral("appsink"), QStringLiteral("appsink")});
    stelvane::voice::gst::PeerConnection::setLocalAddresses({QStringLiteral("127.0.0.1")});
    auto tone = stelvane::voice::gst::LocalTrack::open(
        QStringLiteral("audio"), QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5"));
    auto source = std::make_shared<TrackMusicSource>(tone);
    dj.source = source;
    auto sink = std::make_shared<LinkSink>();
    listener.link->makeSink = [sink] { return sink; };
    // An attempt that times out is dropped along with its ear. The QPointer then turns null
    // instead of dangling, which is why the waits below test it first.
    QPointer<stelvane::voice::RtcMusicEar> heard;
    // The link's own factory is kept and called from the new one, so the ear is a real one and the
    // test merely learns its address. A call to `makeEar` from inside would call itself.
    const auto made = listener.link->makeEar;
    listener.link->makeEar = [&, made](QVariantList servers, bool relayOnly, std::function<void(const QVariantMap &)> c,
                                       std::function<void(bool)> s, std::function<void(bool, std::optional<QString>)> l) {
        auto *ear = made(std::move(servers), relayOnly, std::move(c), std::move(s), std::move(l));
        heard = qobject_cast<stelvane::voice::RtcMusicEar *>(ear);
        return ear;
    };
    // The call is followed after the source, the player and the factory are in place, because asks
    // and offers start from here on their own.
    follow();
    ASSERT_TRUE(waitFor(dj.music->start()));
    ASSERT_TRUE(pumpUntil([&] { return listener.music->dj() == QStringLiteral("aaaa") && listener.music->state(); }, 5000));
    // The listener asks with "ll" 1 and hears the tone once connected.
    // A first attempt that times out under load is dropped and asked for again.
    ASSERT_TRUE(pumpUntil([&] { return listener.music->earUp(); }, 60000));
    EXPECT_EQ(sentOf(listener, "ask").front().value("ll").toInt(), 1);
    ASSERT_TRUE(heard);
    ASSERT_TRUE(pumpUntil([&] { return heard && !heard->tracks().empty() && heard->tracks().front()->buffers() > 10; }, 20000));
    // The last offer is looked at, since an attempt that failed leaves an earlier one in the list.
    const auto offer = sentOf(dj, "offer").back().value("sdp").toString();
    EXPECT_TRUE(offer.contains("m=application"));
    EXPECT_TRUE(offer.contains("maxaveragebitrate=510000"));
    EXPECT_TRUE(offer.contains("useinbandfec=0"));
    EXPECT_FALSE(sentOf(dj, "offer").back().contains("r"));
    // The offer's way opens with its channel; chunks of 1024 frames reach the listener's player.
    ASSERT_TRUE(pumpUntil([&] { return heard && heard->losslessReceiver(); }, 20000));
    ASSERT_TRUE(source->way("bbbb"));
    // A way exists as soon as the offer is made, but its channel opens only after the connection,
    // so the two are checked apart.
    ASSERT_TRUE(pumpUntil([&] { return source->way("bbbb")->open; }, 20000));
    // The state is read from the connection and comes as a task. The look at it also finds the
    // path, which has to be known before chunks are sent.
    ASSERT_TRUE(waitFor(source->losslessState()).at("bbbb").open);
    {
        const auto state = waitFor(source->losslessState());
        EXPECT_EQ(state.at("bbbb").relay, std::optional<bool>(false)) << "a direct path on loopback";
    }
    // The tone itself is cut into chunks of 1024 frames while the way exists.
    ASSERT_TRUE(pumpUntil([&] { return sink->frames >= 28800; }, 20000)) << sink->frames;
    EXPECT_GT(source->way("bbbb")->sent, 28);
    EXPECT_TRUE(sink->isOpen);
    // Both sides have to agree: no reason against lossless is shown, and the ear itself says that
    // it hears the stream.
    ASSERT_TRUE(pumpUntil([&] { return listener.music->losslessWords() == std::nullopt && heard->hearingLossless(); }, 20000));
    EXPECT_EQ(sink->silent, false);
    // Deafened: the track and the lossless player fall silent, and come back.
    listener.call->deafened = true;
    // Setting the volume applies the deafened state, to the Opus track and to the lossless player
    // alike. Silencing just one would leave the other to be heard.
    listener.music->setVolume(80);
    EXPECT_TRUE(heard->muted());
    EXPECT_EQ(sink->silent, true);
    listener.call->deafened = false;
    listener.music->setVolume(80);
    EXPECT_FALSE(heard->muted());
    EXPECT_EQ(sink->silent, false);
    EXPECT_DOUBLE_EQ(heard->volume(), 0.8);
    // A chunk of a newer version ends the lossless path: the Opus track is
    // heard again and the DJ is told, with the reason shown here.
    MusicChunk last;
    last.position = 0;
    last.frames = 1024;
    last.payload = QByteArray(4096, '\x10');
    // The chunk itself is well formed, with 1024 frames of four bytes in 4096. The first byte of
    // the written form is its version, and 2 is one this listener does not take.
    QByteArray newer = last.write();
    newer[0] = 2;
    source->push(newer);
    ASSERT_TRUE(pumpUntil([&] { return heard && !heard->losslessReceiver(); }, 10000));
    EXPECT_FALSE(heard->hearingLossless());
    EXPECT_FALSE(heard->muted());
    ASSERT_TRUE(pumpUntil([&] { return !sentOf(listener, "ll").empty(); }, 5000));
    // The "w" of 0 tells the DJ to send no more chunks. The reason is kept on the listener's side,
    // where losslessWords() shows it.
    EXPECT_EQ(sentOf(listener, "ll").back().value("w").toInt(), 0);
    EXPECT_FALSE(sentOf(listener, "ll").back().contains("s"));
    EXPECT_EQ(listener.music->losslessWords(), losslessWords(LosslessWhy::version));
    EXPECT_FALSE(sink->isOpen) << "the player closed with the path";
    EXPECT_TRUE(listener.music->earUp()) << "the Opus link stays";
}

// A capture whose native side cuts the chunks is told when packing starts
// and stops, by the ways it opens and closes; it never taps the track.
TEST(TrackMusicSourcePacks, ANativeCutterIsToldWhileSomeWayExists)
{
    stelvane::voice::gst::requireElements(stelvane::voice::gst::callElements());
    stelvane::voice::gst::PeerConnection::setLocalAddresses({QStringLiteral("127.0.0.1")});
    auto tone = stelvane::voice::gst::LocalTrack::open(QStringLiteral("audio"),
                                                       QStringLiteral("audiotestsrc is-live=true wave=sine freq=440"));
    TrackMusicSource source(tone);
    std::vector<bool> told;
    // Having this callback is what makes the source leave the cutting to others. It is set before
    // the first offer, so that no way opens unannounced.
    source.packs = [&](bool on) { told.push_back(on); };
    ASSERT_TRUE(waitFor(source.offer("bbbb", false, false, {})));
    EXPECT_TRUE(told.empty()) << "no way without lossless";
    ASSERT_TRUE(waitFor(source.offer("cccc", true, false, {})));
    ASSERT_TRUE(waitFor(source.offer("dddd", true, false, {})));
    // The second way brings no second call, because only the step from no way to one is told.
    EXPECT_EQ(told, std::vector<bool>{true});
    waitFor(source.close("cccc"));
    EXPECT_EQ(told, std::vector<bool>{true}) << "one way is left";
    // This ends the lossless way and not the connection. It was the last way, so packing stops
    // here, while closing "cccc" left one and said nothing.
    waitFor(source.lossless("dddd", false));
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    // The source would have to tap the track to cut chunks itself.
    EXPECT_FALSE(tone->soundTapped());
    source.end();
}

// The asks count from the first again for a DJ that stopped and plays again.
TEST_F(LinkFixture, AListenerCountsItsAsksFromTheFirstAgainWhenTheDjPlaysAgain)
{
    fakeEars();
    deliver = false;
    follow();
    MusicState s;
    s.now = QueuedSong{1, Song{kLinkSong, "Tone", "Band", {}, MusicMs(200000)}, "aaaa"};
    s.playing = true;
    QVariantMap state = QJsonDocument::fromJson(stelvane::dumpJson(s.toWire())).object().toVariantMap();
    state.insert("k", "state");
    arrive(listener, "aaaa", state);
    settle();
    // The asks so far are at 0, 4 and 12 s, numbered 0, 1 and 2, and the next gap would be 16 s.
    clock.advance(4000);
    clock.advance(8000);
    ASSERT_EQ(sentOf(listener, "ask").back().value("n").toInt(), 2);
    arrive(listener, "aaaa", {{"k", "stop"}});
    ASSERT_FALSE(listener.music->dj());
    // The same state as before, so what starts the count anew is the stop between the two.
    arrive(listener, "aaaa", state);
    settle();
    EXPECT_EQ(sentOf(listener, "ask").back().value("n").toInt(), 0);
    const size_t asked = sentOf(listener, "ask").size();
    // The gap is 4 s again and not the 16 s that were due before the stop.
    clock.advance(4000);
    ASSERT_EQ(sentOf(listener, "ask").size(), asked + 1) << "the next ask 4 seconds on";
    EXPECT_EQ(sentOf(listener, "ask").back().value("n").toInt(), 1);
}

// A call followed anew forgets when its members were last offered a link.
TEST_F(LinkFixture, FollowingTheCallAgainOffersAtOnceToAListenerJustOfferedTo)
{
    auto source = std::make_shared<LinkTestSource>();
    dj.source = source;
    deliver = false;
    follow();
    ASSERT_TRUE(waitFor(dj.music->start()));
    arrive(dj, "bbbb", {{"k", "ask"}, {"to", "aaaa"}, {"n", 0}, {"ll", 1}});
    ASSERT_EQ(source->offers.size(), 1u);
    // Leaving the call also ends the capture, so it has to be started again below before an ask
    // can be answered.
    dj.music->followSession(nullptr);
    dj.music->followSession(dj.call.get());
    ASSERT_TRUE(waitFor(dj.music->start()));
    // The clock has not moved since the first ask. Had the earlier offer been remembered, this ask
    // would fall under the limit on quick repeats and get nothing.
    arrive(dj, "bbbb", {{"k", "ask"}, {"to", "aaaa"}, {"n", 0}, {"ll", 1}});
    EXPECT_EQ(source->offers.size(), 2u);
}

// The DJ saying no reason takes away the listener's own earlier reason too.
TEST_F(LinkFixture, TheDjSayingNoReasonClearsTheListenersOwnReason)
{
    fakeEars();
    deliver = false;
    follow();
    hearTheDj(*this);
    // The way is read first, so that the speaker is known. Headphones put up no bar, and the words
    // below can then come only from a reason given by one of the two sides.
    waitFor(listener.music->lookWay());
    ASSERT_EQ(listener.music->bar(), std::nullopt);
    listener.music->earHeard(false, LosslessWhy::slow);
    ASSERT_EQ(listener.music->losslessWords(), losslessWords(LosslessWhy::slow));
    arrive(listener, "aaaa", {{"k", "ll"}, {"to", "bbbb"}, {"l", "1111222233334444"}, {"w", "full"}});
    EXPECT_EQ(listener.music->losslessWords(), losslessWords(LosslessWhy::slow)) << "its own reason comes first";
    // An empty "w" is the DJ saying that nothing is wrong. It takes away both the "full" from
    // before and the listener's own "slow".
    arrive(listener, "aaaa", {{"k", "ll"}, {"to", "bbbb"}, {"l", "1111222233334444"}, {"w", ""}});
    EXPECT_EQ(listener.music->losslessWords(), std::nullopt);
}

// A lossless way whose path goes through the relay is sent no chunks; one
// whose path is direct is, once the connection's statistics have said so.
// Both paths are direct on loopback: one listener's statistics are shown
// with its candidates as relayed ones.
TEST(TrackMusicSourcePath, AWayThroughTheRelayGetsNoChunksAndADirectOneDoes)
{
    stelvane::voice::gst::requireElements(stelvane::voice::gst::callElements());
    stelvane::voice::gst::PeerConnection::setPlaybackSinks({QStringLiteral("appsink"), QStringLiteral("appsink")});
    stelvane::voice::gst::PeerConnection::setLocalAddresses({QStringLiteral("127.0.0.1")});
    auto tone = stelvane::voice::gst::LocalTrack::open(QStringLiteral("audio"),
                                                       QStringLiteral("audiotestsrc is-live=true wave=sine freq=440"));
    TrackMusicSource source(tone);
    // With a cutter named, the source does not cut the tone itself. The chunks counted below are
    // therefore just those the test pushes.
    source.packs = [](bool) {};
    // The statistics are real except for one field: for the connection to "rrrr", each candidate
    // type is rewritten to "relay".
    source.readStats = [&source](stelvane::voice::gst::PeerConnection *c) -> QCoro::Task<stelvane::voice::StatsReports> {
        const bool relayed = c == source.connection(QStringLiteral("rrrr"));
        auto reading = c->getStats();
        stelvane::voice::StatsReports reports = co_await std::move(reading);
        for (stelvane::voice::StatsReport &r : reports)
            if (relayed && r.values.contains(QStringLiteral("candidateType")))
                r.values.insert(QStringLiteral("candidateType"), QStringLiteral("relay"));
        co_return reports;
    };
    QObject context;
    std::map<QString, QPointer<stelvane::voice::RtcMusicEar>> ears;
    // Candidates for an ear that is not listed, or is already gone, are dropped.
    source.onIce = [&ears](const QString &to, const QString &, const QVariantMap &c) {
        if (const auto it = ears.find(to); it != ears.end() && it->second)
            it->second->candidate(c);
    };
    for (const bool relayed : {true, false}) {
        const QString to = relayed ? QStringLiteral("rrrr") : QStringLiteral("dddd");
        SCOPED_TRACE(to.toStdString());
        bool up = false;
        auto ear = std::make_unique<stelvane::voice::RtcMusicEar>(
            QVariantList{}, false,
            [&source, to](const QVariantMap &c) {
                auto adding = source.candidate(to, c);
                Q_UNUSED(adding);
            },
            [&up](bool connected) { up = connected; });
        auto sink = std::make_shared<LinkSink>();
        // The ear's side speaks of reasons as words and LosslessEar as values, so the give-up
        // callback translates between them.
        ear->makeLossless = [sink](std::function<void(bool)> onHearing, std::function<void(QString)> onGiveUp) {
            return std::make_unique<LosslessEar>(sink, std::move(onHearing),
                                                 [onGiveUp](LosslessWhy why) { onGiveUp(losslessWord(why)); });
        };
        ear->lossless(true);
        // The ear is listed before the offer is made, since the source can find candidates from
        // that moment on.
        ears[to] = ear.get();
        const auto offer = waitFor(source.offer(to, true, false, {}));
        ASSERT_TRUE(offer);
        const QString answer = waitFor(ear->takeOffer(*offer));
        ASSERT_TRUE(waitFor(source.answer(to, answer)));
        // Two things are waited for, as the connection can be up before its channel is open.
        ASSERT_TRUE(pumpUntil([&] { return up && source.way(to) && source.way(to)->open; }, 30000))
            << "connected " << up << ", way open " << (source.way(to) && source.way(to)->open);
        MusicChunk chunk;
        chunk.frames = 1024;
        chunk.payload = QByteArray(4096, '\x01');
        // Until a look at the path, no chunk goes.
        source.push(chunk.write());
        // Zero holds for the direct listener as well: an open way whose path is not known yet is
        // treated like a relayed one.
        EXPECT_EQ(source.way(to)->sent, 0);
        std::optional<bool> seen;
        // Asking for the state is what makes the source look at the path. The first statistics may
        // not name one yet, so it is asked again until there is an answer.
        ASSERT_TRUE(pumpUntil([&] {
            seen = waitFor(source.losslessState()).at(to).relay;
            return seen.has_value();
        }, 10000));
        EXPECT_EQ(*seen, relayed);
        EXPECT_EQ(source.way(to)->direct, !relayed);
        source.push(chunk.write());
        // The relayed way stays at 0. The direct one reaches 1, so the chunk pushed before the
        // look was discarded and not kept for later.
        EXPECT_EQ(source.way(to)->sent, relayed ? 0 : 1);
        // The ear is taken off the list before it closes, so late candidates no longer reach it.
        // The source lives on for the second listener.
        ears.erase(to);
        waitFor(ear->close());
    }
    source.end();
}
