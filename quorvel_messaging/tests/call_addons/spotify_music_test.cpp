// The shared call music of one device in a call: who is the DJ, what the
// DJ says and takes, the rate limit, Start and Stop, adding songs, the
// looks at the app and the receiving side's turns.

#include "quorvel_messaging/call_addons/spotify_music.h"

#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::testing::waitFor;

namespace {

// The tests put these ids at the end of a track link and expect them back alone, as in "play "
// followed by the id, so the link must be taken apart on the way.
const QString kSongA = QStringLiteral("4uLU6hMCjMI75M1A2tKUQC");
const QString kSongB = QStringLiteral("7GhIk7Il098yCjg4BQjzvb");

// The desktop app on a script: what it says, and what it was told.
class ScriptedSpotify : public SpotifyApp {
public:
    // All three true lets a start through. StartRefusalsAreKeptAndWorded turns them off in turn
    // and gets "system", "absent" and "closed", with the first false one deciding.
    MusicAble answer{true, true, true};
    SpotifyNow reading;
    // While set, a reading throws this code, and LooksFindSilenceAndTheAppsQuitting expects the
    // same code as the state's trouble.
    std::optional<QString> refuseReading;
    QStringList told;
    QCoro::Task<MusicAble> able() override { co_return answer; }
    QCoro::Task<SpotifyNow> now() override
    {
        if (refuseReading)
            throw SpotifyRefused(*refuseReading);
        // A copy: co_return would move the member out.
        const SpotifyNow copy = reading;
        co_return copy;
    }
    // The reading changes at once, as if the app obeyed without delay. Name and artist equal what
    // the fixture's lookup answers, so the next look finds the song that was asked for and not one
    // chosen by hand.
    QCoro::Task<void> play(QString track) override
    {
        told << "play " + track;
        reading.state = QStringLiteral("playing");
        reading.name = QStringLiteral("Looked up");
        reading.artist = QStringLiteral("Band");
        reading.position = MusicMs(0);
        reading.length = MusicMs(200000);
        co_return;
    }
    // Only the state changes: the song and its position stay in the reading, as in an app that is
    // paused.
    QCoro::Task<void> pause() override
    {
        told << "pause";
        reading.state = QStringLiteral("paused");
        co_return;
    }
    QCoro::Task<void> resume() override
    {
        told << "resume";
        reading.state = QStringLiteral("playing");
        co_return;
    }
};

// A capture whose level the test sets (a tone, or silence).
class ToneCapture : public MusicSource {
public:
    // Loud enough to count as music. The tests go down to 0.0001 for silence and back to 0.2 for
    // sound.
    double loud = 0.3;
    bool running = false;
    bool refuse = false;
    // The refusal comes before running is set, so a failed start leaves running false, which the
    // refusals test checks.
    QCoro::Task<void> begin() override
    {
        if (refuse)
            throw SpotifyRefused(QStringLiteral("sound"));
        running = true;
        co_return;
    }
    void end() override { running = false; }
    QCoro::Task<double> level() override { co_return loud; }
    // What losslessState answers, by listener id. Turning a way on or off doesn't change it, so
    // the test decides what the next look sees.
    std::map<QString, LosslessSeen> ways;
    QStringList turned;
    // Set: the answer waits until the test gives it.
    std::shared_ptr<stelvane::Pending<int>> rateLater;
    // The bool carries nothing: losslessState drops it and answers with ways. Its completion is
    // what lets the answer out.
    std::shared_ptr<stelvane::Pending<bool>> stateLater;
    // Raised before any waiting, so a look that hangs on the state has been counted already.
    int stateAsked = 0;
    QCoro::Task<int> rate() override
    {
        // The pointer is copied first, so a test may reset the member while this call still waits:
        // the waiting one keeps its own, and the next call answers at once.
        if (const auto later = rateLater) {
            auto waiting = stelvane::outcome<int>(later);
            const int r = co_await std::move(waiting);
            co_return r;
        }
        co_return 48000;
    }
    QCoro::Task<std::map<QString, LosslessSeen>> losslessState() override
    {
        ++stateAsked;
        if (const auto later = stateLater) {
            auto waiting = stelvane::outcome<bool>(later);
            co_await std::move(waiting);
        }
        // Copied after the wait, so a late answer tells the ways as they are then, not as they
        // were when asked.
        const auto copy = ways;
        co_return copy;
    }
    QCoro::Task<void> lossless(QString listener, bool on) override
    {
        turned << listener + (on ? " on" : " off");
        co_return;
    }
};

struct MusicFixture : ::testing::Test {
    // Declared first, so it is there before the call and the music and goes after them. Time
    // stands still until a test advances it, which makes limits such as 10 s exact.
    stelvane::FakeClock clock;
    VoiceChannel space = VoiceChannel::make(QStringLiteral("Lounge"), SpaceKind(SpaceKind::Voice), {});
    stelvane::voice::RtcMedia media{stelvane::voice::VoiceSettings{}};
    VoiceSession call{space, nullptr, &media, QStringLiteral("ME"), 510, true, std::nullopt,
                      [](const QString &) { return false; }};
    // Holds the "mu" messages alone; other messages of the call are opened and passed over. A
    // QVariantMap sorts its keys, so the order of fields can't be read here: sentTexts is for
    // that.
    std::vector<QVariantMap> sent;
    std::vector<QByteArray> sentTexts; // as they went, opened
    bool pluginIsOn = true;
    QSet<QString> mute; // members the room doesn't hear
    // Behind both setting and keep, as text, so a test can read what was stored and also plant a
    // value such as "loud" that is no number.
    QMap<QString, QString> settings;
    std::shared_ptr<ScriptedSpotify> app = std::make_shared<ScriptedSpotify>();
    std::shared_ptr<ToneCapture> capture = std::make_shared<ToneCapture>();
    // What was asked of the receiving side, in order: "ask zzzz" or "drop". Nothing answers, so a
    // test that needs a link calls linked itself.
    QStringList ear;
    bool earOnOldOffer = false;
    MusicWay way{MusicTo::unknown, QStringLiteral("abc"), 48000};
    int lookups = 0;
    std::unique_ptr<SpotifyMusic> music;

    // The order matters: the port, the members and the parts have to stand before followSession,
    // because following sends "hi" at once and the first test counts it.
    void SetUp() override
    {
        call.me = [] { return QStringLiteral("mmmm"); };
        call.sendPort = [this](const QString &, const QByteArray &bytes) {
            // Opened with the key the space derives, the same one arrive seals with. A message
            // sealed otherwise fails here; ASSERT leaves just this lambda, so the test itself goes
            // on.
            const auto plain = stelvane::crypto::NetCrypto::open(space._derive("voice key"), bytes);
            ASSERT_TRUE(plain);
            const auto m = QJsonDocument::fromJson(*plain).object().toVariantMap();
            if (m.value("t") == "mu") {
                sent.push_back(m);
                sentTexts.push_back(*plain);
            }
        };
        call.markJoined();
        call.addMember("aaaa");
        call.addMember("zzzz");
        MusicParts parts;
        parts.pluginOn = [this](VoiceSession *) { return pluginIsOn; };
        // Everyone is heard unless named in mute. The device's own "mmmm" goes through here too,
        // which is how the tests take away its right to choose songs.
        parts.roomSays = [this](VoiceSession *, const QString &id) { return !mute.contains(id); };
        // The same object each time, so what a test sets on app or capture counts for music that
        // is already running.
        parts.app = [this] { return std::static_pointer_cast<SpotifyApp>(app); };
        parts.source = [this] { return std::static_pointer_cast<MusicSource>(capture); };
        // Any track gets the same name and artist, the ones ScriptedSpotify::play reports, so the
        // looked-up song and the app's reading agree without a network.
        parts.lookup = [this](QString track) -> QCoro::Task<Song> {
            ++lookups;
            co_return Song{track, QStringLiteral("Looked up"), QStringLiteral("Band"), {}, MusicMs(0)};
        };
        parts.setting = [this](const QString &key, const QString &fallback) { return settings.value(key, fallback); };
        parts.keep = [this](const QString &key, const QString &value) { settings[key] = value; };
        parts.link.askDj = [this](const QString &dj) { ear << "ask " + dj; };
        parts.link.dropEar = [this] { ear << "drop"; };
        parts.link.earOld = [this] { return earOnOldOffer; };
        parts.link.way = [this]() -> QCoro::Task<MusicWay> {
            const MusicWay copy = way;
            co_return copy;
        };
        music = std::make_unique<SpotifyMusic>(std::move(parts));
        music->followSession(&call);
    }
    void TearDown() override
    {
        // Leaving comes first, while the call and its port still live: a DJ says "stop" on the way
        // out, and that goes through sendPort into sent.
        music->followSession(nullptr);
        music.reset();
    }
    // A "mu" through the call, sealed as a member sends it.
    void arrive(const QString &from, QVariantMap fields)
    {
        // The fields came by value, so adding the type here leaves the caller's map alone.
        fields.insert("t", "mu");
        const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(fields)).toJson(QJsonDocument::Compact);
        // Waits until the call has dealt with the message, so the next line of a test sees its
        // effect.
        waitFor(call._act(from, stelvane::crypto::NetCrypto::seal(space._derive("voice key"), json)));
    }
    // Made with the real toWire and not by hand, so it follows the format the code sends. The
    // detour through JSON text turns stelvane's Json into the QVariantMap that arrive takes; the
    // kind is added afterwards, since toWire's fields are the state alone.
    QVariantMap stateOf(const QString &name, bool playing = true) const
    {
        MusicState s;
        s.now = QueuedSong{1, Song{kSongA, name, QStringLiteral("Band"), {}, MusicMs(200000)}, "aaaa"};
        s.playing = playing;
        QVariantMap m = QJsonDocument::fromJson(stelvane::dumpJson(s.toWire())).object().toVariantMap();
        m.insert("k", "state");
        return m;
    }
    // Keeps the order of sending, so back() is the latest of its kind.
    std::vector<QVariantMap> sentOf(const QString &kind) const
    {
        std::vector<QVariantMap> out;
        for (const QVariantMap &m : sent)
            if (m.value("k") == kind)
                out.push_back(m);
        return out;
    }
    // Needs an app that can play, a capture that doesn't refuse and an own id that isn't muted. An
    // ASSERT in here ends the helper, not the test that called it.
    void becomeDj()
    {
        ASSERT_TRUE(waitFor(music->start()));
        ASSERT_TRUE(music->deck());
    }
};

} // namespace

TEST_F(MusicFixture, FollowingSaysHiAndAListenerAdoptsTheLowerIdWithinTenSeconds)
{
    // The "hi" went out in SetUp, when the call was followed.
    ASSERT_EQ(sentOf("hi").size(), 1u);
    arrive("zzzz", stateOf("From Z"));
    EXPECT_EQ(music->dj(), QStringLiteral("zzzz"));
    ASSERT_TRUE(music->state());
    EXPECT_EQ(music->state()->now->song.name, QStringLiteral("From Z"));
    EXPECT_EQ(ear, QStringList{"ask zzzz"}) << "a current song asks the DJ for a link";
    // A lower id within 10 s takes over; a higher one doesn't.
    clock.advance(4000);
    arrive("aaaa", stateOf("From A"));
    EXPECT_EQ(music->dj(), QStringLiteral("aaaa"));
    // Still inside the ten seconds, so it is the higher id that keeps zzzz out, not the time.
    arrive("zzzz", stateOf("From Z"));
    EXPECT_EQ(music->dj(), QStringLiteral("aaaa"));
    // "stop" from someone else is nothing; from the DJ, the music is forgotten.
    arrive("zzzz", {{"k", "stop"}});
    EXPECT_EQ(music->dj(), QStringLiteral("aaaa"));
    arrive("aaaa", {{"k", "stop"}});
    EXPECT_FALSE(music->dj());
    EXPECT_FALSE(music->state());
    // Someone not in the call is not heard at all.
    arrive("outs", stateOf("Stranger"));
    EXPECT_FALSE(music->dj());
}

TEST_F(MusicFixture, AfterTenSecondsTheDjKeepsTheRoleAndAMutedOneIsForgotten)
{
    arrive("zzzz", stateOf("From Z"));
    // Exactly 10000 ms: the time for a lower id to take over has then run out. In the test before,
    // aaaa came after 4000 ms and got the role.
    clock.advance(10000);
    arrive("aaaa", stateOf("From A"));
    EXPECT_EQ(music->dj(), QStringLiteral("zzzz"));
    // The DJ can no longer be heard: its states are ignored and it is forgotten.
    mute.insert("zzzz");
    arrive("zzzz", stateOf("Muted"));
    EXPECT_FALSE(music->dj());
    mute.clear();
    // With the DJ forgotten the role is free, so the first state heard sets it again.
    arrive("zzzz", stateOf("Back"));
    ASSERT_EQ(music->dj(), QStringLiteral("zzzz"));
    // The DJ leaves the call: forgotten at the next change of the call.
    call.members.erase(std::remove_if(call.members.begin(), call.members.end(),
                                      [](const auto &m) { return m.first == u"zzzz"; }),
                       call.members.end());
    // The member was taken out of the list directly, which tells nobody, so the music has to be
    // told by hand.
    music->callChanged();
    EXPECT_FALSE(music->dj());
}

TEST_F(MusicFixture, StartMakesTheDjWhoSaysItsStateAndAnswersHiAtTheLimit)
{
    // Open but not playing, so there is no song by hand for the deck to take over at the start.
    app->reading.state = QStringLiteral("paused");
    becomeDj();
    EXPECT_TRUE(capture->running);
    EXPECT_EQ(music->dj(), QStringLiteral("mmmm"));
    // Start says the state by itself, without waiting for anyone's "hi".
    ASSERT_EQ(sentOf("state").size(), 1u);
    EXPECT_FALSE(sentOf("state")[0].contains("to")) << "a broadcast";
    EXPECT_FALSE(waitFor(music->start())) << "already the DJ";
    // "hi" is answered to the asker alone, twelve times in ten seconds.
    sent.clear();
    // One more than the limit: twelve are answered and the thirteenth gets nothing.
    for (int i = 0; i < 13; ++i)
        arrive("aaaa", {{"k", "hi"}});
    const auto answers = sentOf("state");
    ASSERT_EQ(answers.size(), 12u);
    EXPECT_EQ(answers[0].value("to").toString(), QStringLiteral("aaaa"));
    // The shared limit: a "do" after those is ignored too.
    arrive("aaaa", {{"k", "do"}, {"to", "mmmm"}, {"w", "skip"}});
    EXPECT_TRUE(app->told.isEmpty());
    clock.advance(10000);
    arrive("aaaa", {{"k", "hi"}});
    // The twelve earlier asks are now 10 s old and count no more, so this one is answered: 12 + 1
    // = 13.
    EXPECT_EQ(sentOf("state").size(), 13u);
}

TEST_F(MusicFixture, StartRefusalsAreKeptAndWorded)
{
    // One start that must fail: what the app can do, whether the capture refuses, and the code
    // that should come of it.
    struct StartCase {
        MusicAble able;
        bool refuseCapture;
        const char *code;
    };
    for (const StartCase &c : {StartCase{{false, true, true}, false, "system"},
                               StartCase{{true, false, false}, false, "absent"},
                               StartCase{{true, true, false}, false, "closed"},
                               StartCase{{true, true, true}, true, "sound"}}) {
        // The four starts run on the same music one after another, so each also shows that a
        // failed start leaves the next one free to be tried.
        app->answer = c.able;
        capture->refuse = c.refuseCapture;
        EXPECT_FALSE(waitFor(music->start()));
        EXPECT_FALSE(music->starting());
        EXPECT_EQ(music->startWords(), MusicTrouble::mine(c.code)) << c.code;
        EXPECT_FALSE(music->deck());
        EXPECT_FALSE(capture->running);
    }
    EXPECT_EQ(MusicTrouble::mine("system"), QStringLiteral("Playing Spotify to a call needs Windows 10 version 2004 or later."));
    EXPECT_EQ(MusicTrouble::mine("other"), QStringLiteral("The music isn't playing."));
    EXPECT_EQ(MusicTrouble::theirs("absent"), QStringLiteral("Spotify isn't on their computer."));
    // A muted user or the plug-in off: no Start at all.
    mute.insert("mmmm");
    // Nothing but the mute stands in the way now. A start that got as far as trying would have
    // replaced the "sound" left by the last row.
    app->answer = {true, true, true};
    capture->refuse = false;
    EXPECT_FALSE(waitFor(music->start()));
    EXPECT_EQ(music->startWords(), MusicTrouble::mine("sound")) << "refused before it began: the last wording stays";
}

TEST_F(MusicFixture, TheDjPlaysWhatIsAddedTakesOthersAsksAndStopsAsTheLowerIdSpeaks)
{
    becomeDj();
    // No text back means the song was taken. Nothing was playing, so it doesn't wait in the queue
    // but goes to the app at once.
    EXPECT_EQ(waitFor(music->add("https://open.spotify.com/track/" + kSongA)), std::nullopt);
    EXPECT_EQ(app->told, QStringList{"play " + kSongA});
    ASSERT_TRUE(music->deck()->now);
    EXPECT_EQ(music->line(), QStringLiteral("Looked up"));
    // A listener adds a song and reorders, and may remove only their own.
    QVariantMap song = QJsonDocument::fromJson(stelvane::dumpJson(Song{kSongB, "Theirs", {}, {}, MusicMs(0)}.toWire()))
                           .object()
                           .toVariantMap();
    arrive("aaaa", {{"k", "do"}, {"to", "mmmm"}, {"w", "add"}, {"x", song}});
    // kSongA is playing, so the added song waits behind it.
    ASSERT_EQ(music->deck()->queue.songs().size(), 1u);
    // The deck gives out the id, so it is read back here and not assumed.
    const qint64 theirs = music->deck()->queue.songs()[0].id;
    EXPECT_TRUE(music->mayRemove(QueuedSong{99, {}, "aaaa"})) << "the DJ may remove any";
    arrive("zzzz", {{"k", "do"}, {"to", "mmmm"}, {"w", "rm"}, {"e", theirs}});
    EXPECT_EQ(music->deck()->queue.songs().size(), 1u) << "not zzzz's song";
    // The sender may remove this song; the address alone is wrong. The next line differs in
    // nothing but "to" and works.
    arrive("aaaa", {{"k", "do"}, {"to", "aaaa"}, {"w", "rm"}, {"e", theirs}});
    EXPECT_EQ(music->deck()->queue.songs().size(), 1u) << "not addressed to the DJ";
    arrive("aaaa", {{"k", "do"}, {"to", "mmmm"}, {"w", "rm"}, {"e", theirs}});
    EXPECT_TRUE(music->deck()->queue.isEmpty());
    // Someone the room doesn't hear can't command.
    mute.insert("zzzz");
    arrive("zzzz", {{"k", "do"}, {"to", "mmmm"}, {"w", "pause"}});
    // Still the one "play" from before: the muted member's pause didn't reach the app.
    EXPECT_EQ(app->told.size(), 1);
    mute.clear();
    arrive("zzzz", {{"k", "do"}, {"to", "mmmm"}, {"w", "pause"}});
    EXPECT_EQ(app->told.last(), QStringLiteral("pause"));
    // A lower id says its state within 10 s: this device stops and says so.
    sent.clear();
    arrive("aaaa", stateOf("Rival"));
    // No time has passed since the start, because the clock wasn't advanced, and "aaaa" is below
    // "mmmm": both conditions for giving way hold.
    EXPECT_FALSE(music->deck());
    EXPECT_EQ(sentOf("stop").size(), 1u);
    EXPECT_FALSE(capture->running);
}

TEST_F(MusicFixture, StopPausesAQueuedSongButNotOneStartedByHand)
{
    becomeDj();
    // This song came through the queue, so the music answers for it and pauses the app when it
    // stops.
    ASSERT_EQ(waitFor(music->add("https://open.spotify.com/track/" + kSongA)), std::nullopt);
    waitFor(music->stop());
    EXPECT_EQ(app->told.last(), QStringLiteral("pause"));
    EXPECT_FALSE(music->dj());

    app->told.clear();
    // A fresh reading clears what play left behind. The app now plays a song that no add asked
    // for, and becoming the DJ takes it as the deck's current one, marked takenByHand.
    app->reading = SpotifyNow{};
    app->reading.state = QStringLiteral("playing");
    app->reading.name = QStringLiteral("By hand");
    becomeDj();
    ASSERT_TRUE(music->deck()->now);
    EXPECT_TRUE(music->deck()->takenByHand);
    waitFor(music->stop());
    EXPECT_TRUE(app->told.isEmpty()) << "a song the DJ started keeps playing";
}

TEST_F(MusicFixture, LooksFindSilenceAndTheAppsQuitting)
{
    becomeDj();
    ASSERT_EQ(waitFor(music->add("https://open.spotify.com/track/" + kSongA)), std::nullopt);
    capture->loud = 0.0001;
    // Nine silent looks say nothing and the tenth makes it "silent", so a short quiet passage
    // raises no trouble. The clock stands still here: looks are counted, not seconds.
    for (int i = 0; i < 9; ++i)
        waitFor(music->look());
    EXPECT_FALSE(music->troubleWords());
    waitFor(music->look());
    ASSERT_TRUE(music->state());
    EXPECT_EQ(music->state()->trouble, QStringLiteral("silent"));
    EXPECT_EQ(music->troubleWords(), MusicTrouble::mine("silent"));
    capture->loud = 0.2;
    // One look that hears sound is enough to clear the trouble.
    waitFor(music->look());
    EXPECT_EQ(music->state()->trouble, QString());
    // The look's timer runs on the clock as well.
    capture->loud = 0.0001;
    // Silence takes several looks in a row, so within these 10 s the timer must have made them
    // without the test calling look.
    clock.advance(10000);
    EXPECT_EQ(music->state()->trouble, QStringLiteral("silent"));
    // The app quits: "closed", and the deck stops counting as playing.
    ASSERT_TRUE(app->onQuit);
    app->onQuit();
    // Shown at once, with no look in between.
    EXPECT_EQ(music->state()->trouble, QStringLiteral("closed"));
    EXPECT_FALSE(music->deck()->playing);
    // A refused reading shows its code; the next good one clears it.
    app->refuseReading = QStringLiteral("denied");
    waitFor(music->look());
    EXPECT_EQ(music->state()->trouble, QStringLiteral("denied"));
    app->refuseReading.reset();
    // Sound has to be back as well, since a silent capture could bring a trouble of its own and
    // hide that "denied" was cleared.
    capture->loud = 0.2;
    waitFor(music->look());
    EXPECT_EQ(music->state()->trouble, QString());
}

TEST_F(MusicFixture, AddRefusesWithoutADjForAMutedRoleAndWhenTheMusicStops)
{
    EXPECT_EQ(waitFor(music->add("https://open.spotify.com/track/" + kSongA)),
              QStringLiteral("Nobody is playing music here yet."));
    arrive("zzzz", stateOf("From Z"));
    // The DJ is zzzz and can be heard; what is muted is this device's own id, so the refusal is
    // about the one who adds.
    mute.insert("mmmm");
    EXPECT_EQ(waitFor(music->add("https://open.spotify.com/track/" + kSongA)),
              QStringLiteral("Your role in this space can't speak, so it can't choose songs."));
    EXPECT_FALSE(music->mayChoose());
    mute.clear();
    // Some refusal must come; its wording is left open here.
    EXPECT_TRUE(waitFor(music->add("not a link")).has_value());
    // On a listener the song goes to the DJ.
    sent.clear();
    // No text back means the ask was sent to the DJ, not that the DJ has taken the song.
    EXPECT_EQ(waitFor(music->add("https://open.spotify.com/track/" + kSongB)), std::nullopt);
    const auto asks = sentOf("do");
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0].value("to").toString(), QStringLiteral("zzzz"));
    EXPECT_EQ(asks[0].value("w").toString(), QStringLiteral("add"));
    // Inside "x" the key "t" holds the track id, while the message's own "t" is "mu". The two
    // don't clash because the song is a map of its own.
    EXPECT_EQ(asks[0].value("x").toMap().value("t").toString(), kSongB);
    // Commands of a listener go to the DJ too.
    music->skip();
    EXPECT_EQ(sentOf("do").back().value("w").toString(), QStringLiteral("skip"));
    music->move(3, 0);
    EXPECT_EQ(sentOf("do").back().value("i").toLongLong(), 0);
}

TEST_F(MusicFixture, LoudnessZeroDropsTheReceivingSideAndRaisingItAsksAgain)
{
    arrive("zzzz", stateOf("From Z"));
    ASSERT_EQ(ear, QStringList{"ask zzzz"});
    EXPECT_EQ(music->volume(), 60);
    // Nothing can be heard at 0, so the link is given up and not just turned down.
    music->setVolume(0);
    EXPECT_EQ(settings.value("spotify_volume"), QStringLiteral("0"));
    EXPECT_EQ(ear.last(), QStringLiteral("drop"));
    arrive("zzzz", stateOf("Still Z"));
    // Still "ask zzzz" and "drop": the DJ's state is taken in without a new ask.
    EXPECT_EQ(ear.size(), 2) << "none is asked for at loudness 0";
    // Above the range, so it is kept as 100. Going up from 0 asks the known DJ again at once,
    // without waiting for its next state.
    music->setVolume(140);
    EXPECT_EQ(music->volume(), 100);
    EXPECT_EQ(ear.last(), QStringLiteral("ask zzzz"));
    settings["spotify_volume"] = QStringLiteral("loud");
    // Text that is no number counts as the default 60, not as 0, which would drop the link.
    EXPECT_EQ(music->volume(), 60);
}

TEST_F(MusicFixture, FollowingAnotherCallWhileDjSaysStopToTheOldOne)
{
    becomeDj();
    sent.clear();
    // The "stop" must go out before the call is let go. TearDown leaves once more, so following
    // nothing twice has to be harmless.
    music->followSession(nullptr);
    EXPECT_EQ(sentOf("stop").size(), 1u);
    EXPECT_FALSE(music->deck());
    EXPECT_FALSE(music->session());
    EXPECT_FALSE(capture->running);
    // The hook on the call is taken off, so a later message can't reach music that has left.
    EXPECT_FALSE(call.onMusic);
}

TEST_F(MusicFixture, TheDjsDeskTurnsWaysAndTellsListenersWhy)
{
    becomeDj();
    // Gives the listener's link its id, "L1", against which the listener's words are checked
    // below.
    music->linked("aaaa", "L1");
    music->desk().asked("aaaa", true);
    music->desk().offered("aaaa", true);
    capture->ways["aaaa"] = LosslessSeen{1000, 0, true, false};
    waitFor(music->lookLossless());
    EXPECT_EQ(music->sentLossless(), 1);
    EXPECT_FALSE(music->capturedLow());
    // A word on another link is not taken; on its own link it is.
    arrive("aaaa", {{"k", "ll"}, {"to", "mmmm"}, {"l", "L0"}, {"w", 0}});
    // A look is what acts on a word, so it has to run before the empty list means anything.
    waitFor(music->lookLossless());
    EXPECT_TRUE(capture->turned.isEmpty());
    arrive("aaaa", {{"k", "ll"}, {"to", "mmmm"}, {"l", "L1"}, {"w", 0}});
    // Cleared before the look, so an "ll" found afterwards can come from this turn alone.
    sent.clear();
    waitFor(music->lookLossless());
    EXPECT_EQ(capture->turned, QStringList{"aaaa off"});
    EXPECT_TRUE(sentOf("ll").empty()) << "turned off by the listener: nothing to tell";
    arrive("aaaa", {{"k", "ll"}, {"to", "mmmm"}, {"l", "L1"}, {"w", 1}});
    waitFor(music->lookLossless());
    EXPECT_EQ(capture->turned.last(), QStringLiteral("aaaa on"));
    // Turning on is told to the listener, unlike turning off at the listener's own wish, and it
    // names the link it is about.
    ASSERT_EQ(sentOf("ll").size(), 1u);
    EXPECT_EQ(sentOf("ll")[0].value("l").toString(), QStringLiteral("L1"));
    EXPECT_EQ(sentOf("ll")[0].value("w").toString(), QString());
    // A dropped link leaves the desk; stopping clears it.
    music->dropLink("aaaa");
    EXPECT_FALSE(music->desk().has("aaaa"));
}

TEST_F(MusicFixture, AListenersLosslessWordsFollowTheWayTheSettingAndTheAnswer)
{
    arrive("zzzz", stateOf("From Z"));
    waitFor(music->lookWay());
    // The output's kind is unknown, so the user is asked, and until there is an answer "unknown"
    // is the reason shown.
    EXPECT_TRUE(music->asksHeadphones());
    EXPECT_EQ(music->losslessWords(), losslessWords(LosslessWhy::unknown));
    music->setHeadphones(true);
    // Looked at again after the answer, so the words follow it; no text then means nothing stands
    // in the way.
    waitFor(music->lookWay());
    EXPECT_TRUE(music->headphones());
    EXPECT_EQ(music->losslessWords(), std::nullopt);
    // Linked on an offer with no data channel: the DJ's version sends none.
    earOnOldOffer = true;
    // No look is needed: the age of the offer is asked for when the words are.
    EXPECT_EQ(music->losslessWords(), QStringLiteral("The DJ's version of Stelvane doesn't send it."));
    earOnOldOffer = false;
    // The answer is for that output only.
    way.id = QStringLiteral("other");
    waitFor(music->lookWay());
    // The answer was kept for "abc", and the output is now "other", so the question is open again.
    EXPECT_FALSE(music->headphones());
    EXPECT_EQ(music->bar(), LosslessWhy::unknown);
    music->setLossless(false);
    waitFor(music->lookWay());
    EXPECT_EQ(settings.value("spotify_lossless"), QStringLiteral("0"));
    // Being switched off comes before the unknown output as the reason, and the headphones
    // question is dropped with it.
    EXPECT_EQ(music->losslessWords(), losslessWords(LosslessWhy::off));
    EXPECT_FALSE(music->asksHeadphones());
}

TEST_F(MusicFixture, ALosslessLookThatGetsNoAnswerEndsAfterFourSecondsSoTheNextOneRuns)
{
    becomeDj();
    music->linked("aaaa", "L1");
    music->desk().asked("aaaa", true);
    music->desk().offered("aaaa", true);
    capture->ways["aaaa"] = LosslessSeen{1000, 0, true, false};
    // Two places where a look can hang, each on its own: first the rate gets no answer, then the
    // state of the ways. Both passes run on the same DJ, so the first must leave nothing behind
    // that blocks the second.
    for (const bool rateIsSilent : {true, false}) {
        SCOPED_TRACE(rateIsSilent ? "the rate" : "the ways' state");
        auto rateLater = std::make_shared<stelvane::Pending<int>>();
        auto stateLater = std::make_shared<stelvane::Pending<bool>>();
        if (rateIsSilent)
            capture->rateLater = rateLater;
        else
            capture->stateLater = stateLater;
        // Not waited for: the task runs as far as the unanswered question and stays there.
        auto stuck = music->lookLossless();
        // Read after the stuck look began. In the second pass that look has raised the counter
        // itself, so a further rise must come from another look.
        const int asked = capture->stateAsked;
        clock.advance(3900);
        // Comes back at once without asking the capture, because one look at a time is let in.
        waitFor(music->lookLossless());
        EXPECT_EQ(capture->stateAsked, asked) << "the unanswered look still runs";
        // From here on the capture answers at once.
        capture->rateLater.reset();
        capture->stateLater.reset();
        // 3900 + 100 = 4000 ms: the stuck look gives up and frees the place for the next.
        clock.advance(100);
        waitFor(std::move(stuck), 2000);
        waitFor(music->lookLossless());
        EXPECT_GT(capture->stateAsked, asked) << "4 seconds on, a look runs again";
        EXPECT_EQ(music->sentLossless(), 1);
        // A late answer goes nowhere.
        rateLater->complete(48000);
        stateLater->complete(true);
    }
}

// What a member's client reads first: "t", then the kind; a state's fields
// in their own order.
TEST_F(MusicFixture, AMusicMessageGoesWithItsTypeFirstAndAStatesFieldsInOrder)
{
    // Two adds put kSongA on the deck and kSongB in the queue, so the skip below has a song to go
    // to and a new state to say.
    becomeDj();
    ASSERT_EQ(waitFor(music->add("https://open.spotify.com/track/" + kSongA)), std::nullopt);
    ASSERT_EQ(waitFor(music->add("https://open.spotify.com/track/" + kSongB)), std::nullopt);
    sentTexts.clear();
    music->skip();
    QByteArray state;
    // Runs through to the end, so the last state sent is the one looked at.
    for (const QByteArray &text : sentTexts)
        if (text.contains("\"k\":\"state\""))
            state = text;
    ASSERT_FALSE(state.isEmpty());
    EXPECT_TRUE(state.startsWith("{\"t\":\"mu\",\"k\":\"state\",")) << state.toStdString();
    qsizetype last = 0;
    // Each key must come after the one before it. One that is missing gives -1 and fails as well,
    // since last starts at 0 and grows.
    for (const char *key : {"\"now\":", "\"p\":", "\"g\":", "\"q\":", "\"by\":"}) {
        const qsizetype at = state.indexOf(key);
        EXPECT_GT(at, last) << key << " in " << state.toStdString();
        last = at;
    }
    // The link's own kinds, too.
    ASSERT_FALSE(sentTexts.empty());
    for (const QByteArray &text : sentTexts)
        EXPECT_TRUE(text.startsWith("{\"t\":\"mu\",")) << text.toStdString();
}
