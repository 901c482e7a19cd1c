// The music app's host on a bus and a sound server of the test's own: a
// player put on a private bus stands for the app, a tone played into a
// private sound server under the app's name stands for its sound.

#include "fake_player.h"
#include "private_bus.h"

#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/platform_channel.h"
#include "stelvane_voice/sound/app_bus.h"
#include "stelvane_voice/sound/app_capture.h"
#include "stelvane_voice/sound/music_chunks.h"
#include "stelvane_voice/sound/spotify_host.h"

#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/sound_server.h"
#include "stelvane_base/testing/wait.h"

#include <gst/gst.h>

#include <QDBusObjectPath>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace stelvane::voice;
using desktop_music_testing::PlayerOnBus;
using desktop_music_testing::PrivateBus;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

const QString kApp = QStringLiteral("org.mpris.MediaPlayer2.spotify");
// An id of 22 characters; the tests lengthen or prefix it to get ids that must be refused.
const QString kTrack = QStringLiteral("4uLU6hMCjMI75M1A2tKUQC");

// The trouble code the call was refused with, or an empty string when it went through. Exceptions
// of another type are not caught and fail the test.
QString refusal(SpotifyHost &host, const QString &method, QVariantMap arguments = {})
{
    try {
        waitFor(host.invoke(method, std::move(arguments)));
    } catch (const PlatformFailure &e) {
        return e.sentence();
    }
    return {};
}

// Calls the native side makes back, as the app would get them.
struct Heard {
    QStringList methods;
    std::vector<QByteArray> chunks;
    // The handler holds a pointer to this object, so the destructor has to take it away again. A
    // chunk is counted in both lists.
    Heard()
    {
        PlatformChannels::setHandler(SpotifyHost::channel, [this](const QString &method, const QVariantMap &arguments) {
            methods << method;
            if (method == u"chunk")
                chunks.push_back(arguments.value(QStringLiteral("bytes")).toByteArray());
        });
    }
    ~Heard() { PlatformChannels::setHandler(SpotifyHost::channel, {}); }
};

// The host is declared last and so destroyed first, while its bus and folder still exist.
struct AppOnPrivateBus : ::testing::Test {
    PrivateBus bus;
    QTemporaryDir dir;
    std::unique_ptr<SpotifyHost> host;

    void SetUp() override
    {
        ASSERT_FALSE(bus.start().isEmpty()) << "dbus-daemon did not start";
        // No sound server here: the system can't capture.
        host = std::make_unique<SpotifyHost>(SpotifySetup{"unix:" + dir.filePath("none"), bus.address()});
    }
    QVariant call(const QString &method, QVariantMap arguments = {})
    {
        return waitFor(host->invoke(method, std::move(arguments)));
    }
};

} // namespace

// readingOf needs no bus: the rows give it raw player properties. Times come in microseconds and
// leave in milliseconds, 61500000 as 61500. Negative times become 0, an unknown state counts as
// stopped, and the track id may be an object path or a plain string.
TEST(AppBusReadings, APlayersPropertiesReadAsTheChannelsMap)
{
    struct Case {
        const char *what;
        QString bus, status;
        QVariantMap metadata;
        qint64 positionUs;
        QVariantMap expected;
    };
    // The reading of a player that tells nothing. The rows state just what differs from it, so a
    // key too many or too few also fails the comparison.
    const QVariantMap none{{"app", "spotify"}, {"state", "stopped"}, {"id", ""},    {"name", ""},
                           {"artist", ""},     {"art", ""},          {"length", 0}, {"position", 0}};
    auto with = [](QVariantMap m, const QVariantMap &changes) {
        for (auto it = changes.begin(); it != changes.end(); ++it)
            m[it.key()] = it.value();
        return m;
    };
    const Case cases[] = {
        {"a song",
         kApp,
         "Playing",
         {{"mpris:trackid", QVariant::fromValue(QDBusObjectPath("/com/spotify/track/" + kTrack))},
          {"xesam:title", "Song"},
          {"xesam:artist", QStringList{"One", "Two"}},
          {"mpris:artUrl", "https://i.scdn.co/image/ab67"},
          {"mpris:length", qlonglong(215000000)}},
         61500000,
         with(none, {{"state", "playing"}, {"id", "spotify:track:" + kTrack}, {"name", "Song"}, {"artist", "One, Two"},
                     {"art", "https://i.scdn.co/image/ab67"}, {"length", 215000}, {"position", 61500}})},
        {"an advertisement by its track id",
         kApp,
         "Paused",
         {{"mpris:trackid", "/com/spotify/ad/abc123"}, {"mpris:length", quint64(30000000)}},
         0,
         with(none, {{"state", "paused"}, {"id", "spotify:ad:abc123"}, {"length", 30000}})},
        {"the id from the address, and an odd state",
         kApp,
         "Buffering",
         {{"xesam:url", "https://open.spotify.com/track/" + kTrack + "?si=x"}, {"xesam:title", "T"}},
         -5,
         with(none, {{"id", "spotify:track:" + kTrack}, {"name", "T"}})},
        {"another player: its name without the instance, no id of the app",
         "org.mpris.MediaPlayer2.vlc.instance4242",
         "Playing",
         {{"mpris:trackid", "/org/videolan/vlc/playlist/7"}, {"xesam:artist", "Someone"}, {"mpris:length", -1}},
         1000,
         with(none, {{"app", "vlc"}, {"state", "playing"}, {"artist", "Someone"}, {"position", 1}})},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AppBus::readingOf(c.bus, c.status, c.metadata, c.positionUs), c.expected) << c.what;
}

TEST_F(AppOnPrivateBus, AbleSaysWhatTheBusShows)
{
    const QVariantMap gone{{"system", false}, {"installed", false}, {"running", false}};
    EXPECT_EQ(call("able").toMap(), gone) << "no sound server, no app";
    bus.offer(kApp);
    // A player the bus could start counts as installed, not as running.
    const QVariantMap installed{{"system", false}, {"installed", true}, {"running", false}};
    // Polled, because the bus may take a moment to see the new service file.
    EXPECT_TRUE(pumpUntil([&] { return call("able").toMap() == installed; }, 5000));
    PlayerOnBus app(bus.address(), kApp);
    ASSERT_TRUE(app.registered);
    const QVariantMap running{{"system", false}, {"installed", true}, {"running", true}};
    EXPECT_EQ(call("able").toMap(), running);
    app.leave();
    EXPECT_FALSE(call("able").toMap()["running"].toBool());
}

TEST_F(AppOnPrivateBus, NowReadsEveryPlayerOnTheBus)
{
    PlayerOnBus app(bus.address(), kApp);
    PlayerOnBus other(bus.address(), "org.mpris.MediaPlayer2.vlc.instance7");
    ASSERT_TRUE(app.registered && other.registered);
    // The fields are set after the player joined the bus; they are read when the host asks, so
    // this is early enough.
    app.player.status = "Playing";
    app.player.positionUs = 2500000;
    app.player.metadata = {{"mpris:trackid", QVariant::fromValue(QDBusObjectPath("/com/spotify/track/" + kTrack))},
                           {"xesam:title", "Heard"},
                           {"xesam:artist", QStringList{"Band"}},
                           {"mpris:length", qlonglong(180000000)}};
    other.player.metadata = {{"xesam:title", "A film"}};
    // Both players live on this thread and answer from its event loop, so the host's reads finish
    // while waitFor lets the loop run.
    const QVariantList now = call("now").toList();
    ASSERT_EQ(now.size(), 2);
    QVariantMap mine, theirs;
    // The order of the players is not fixed, so each reading is sorted by its app.
    for (const QVariant &r : now)
        (r.toMap()["app"] == "spotify" ? mine : theirs) = r.toMap();
    EXPECT_EQ(mine["state"], "playing");
    EXPECT_EQ(mine["id"], "spotify:track:" + kTrack);
    EXPECT_EQ(mine["name"], "Heard");
    EXPECT_EQ(mine["artist"], "Band");
    EXPECT_EQ(mine["length"].toLongLong(), 180000);
    EXPECT_EQ(mine["position"].toLongLong(), 2500);
    EXPECT_EQ(theirs["app"], "vlc");
    EXPECT_EQ(theirs["name"], "A film");
    EXPECT_EQ(theirs["state"], "stopped");
}

// positionUs stays 0 at first, as with a player that doesn't report it, so the host has to count
// the time itself: from zero for a new song, onwards while playing, held while paused.
TEST_F(AppOnPrivateBus, APlayerThatNeverTellsItsPositionRunsOnTheClock)
{
    PlayerOnBus app(bus.address(), kApp);
    ASSERT_TRUE(app.registered);
    app.player.status = "Playing";
    app.player.metadata = {{"xesam:title", "One"}, {"mpris:length", qlonglong(200000000)}};
    const auto position = [&] { return call("now").toList().value(0).toMap()["position"].toLongLong(); };
    EXPECT_LT(position(), 500);
    // A condition that is never true makes this a pause of 700 ms in which the event loop keeps
    // running.
    pumpUntil([] { return false; }, 700);
    const qint64 ran = position();
    EXPECT_GE(ran, 700);
    // The upper limit is wide so that a slow machine doesn't fail the test.
    EXPECT_LT(ran, 5000);
    app.player.status = "Paused";
    const qint64 paused = position();
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(position(), paused) << "held while paused";
    app.player.status = "Playing";
    // There is no track id here, so the title is what tells the songs apart.
    app.player.metadata["xesam:title"] = "Two";
    EXPECT_LT(position(), 500) << "a new song starts at zero";
    // A player that tells its position is taken at its word.
    app.player.positionUs = 42000000;
    // Equal to the millisecond although the state is playing: no time of the host's own clock is
    // added.
    EXPECT_EQ(position(), 42000);
}

TEST_F(AppOnPrivateBus, PressesReachTheAppAndRefusalsAreTroubleCodes)
{
    EXPECT_EQ(refusal(*host, "play", {{"id", kTrack}}), "closed") << "not running";
    EXPECT_EQ(refusal(*host, "pause"), "closed");
    PlayerOnBus app(bus.address(), kApp);
    ASSERT_TRUE(app.registered);
    call("play", {{"id", kTrack}});
    call("pause");
    call("resume");
    // The app gets the bare id with the prefix for a track; the order shows that each press
    // arrived once.
    EXPECT_EQ(app.player.pressed, (QStringList{"OpenUri spotify:track:" + kTrack, "Pause", "Play"}));
    // One character too many, an id that already has the prefix, a number, and no value. The app
    // is running here, so the answer is about the song and not "closed".
    for (const QVariant &bad : {QVariant(kTrack + "x"), QVariant("spotify:track:" + kTrack), QVariant(42), QVariant()})
        EXPECT_EQ(refusal(*host, "play", {{"id", bad}}), "song") << bad.toString().toStdString();
    // Still three: the refused ids never reached the player.
    EXPECT_EQ(app.player.pressed.size(), 3);
    EXPECT_FALSE(refusal(*host, "bogus").isEmpty());
}

TEST_F(AppOnPrivateBus, TheAppLeavingTheBusCallsQuit)
{
    Heard heard;
    // The host is used before the app joins, so it also has to notice an app that comes later.
    call("able");
    auto app = std::make_unique<PlayerOnBus>(bus.address(), kApp);
    ASSERT_TRUE(app->registered);
    PlayerOnBus other(bus.address(), "org.mpris.MediaPlayer2.vlc");
    other.leave();
    // The other player has left by now. Silence for 300 ms shows that the host tells the app's
    // name from others.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return !heard.methods.isEmpty(); }, 300)) << "another player left";
    app.reset();
    // The whole list is compared, so a second call or another method before it would fail.
    EXPECT_TRUE(pumpUntil([&] { return heard.methods == QStringList{"quit"}; }, 5000)) << heard.methods.join(",").toStdString();
}

TEST(AppBusWithoutABus, NothingIsThereAndNothingFails)
{
    stelvane::testing::EnvScope noBus("DBUS_SESSION_BUS_ADDRESS", "");
    QTemporaryDir dir;
    SpotifyHost host(SpotifySetup{"unix:" + dir.filePath("none"), ""});
    EXPECT_EQ(waitFor(host.invoke("able", {})).toMap(),
              (QVariantMap{{"system", false}, {"installed", false}, {"running", false}}));
    EXPECT_EQ(waitFor(host.invoke("now", {})).toList(), QVariantList());
    EXPECT_EQ(refusal(host, "resume"), "closed");
    EXPECT_EQ(refusal(host, "begin", {{"echo", true}, {"noise", true}, {"gain", true}}), "sound");
    EXPECT_EQ(waitFor(host.invoke("rate", {})).toInt(), 0);
    EXPECT_EQ(waitFor(host.invoke("level", {})).toDouble(), 0.0);
    // Packing and ending without a capture must simply pass: an exception from either would fail
    // the test.
    waitFor(host.invoke("pack", {{"on", true}}));
    waitFor(host.invoke("end", {}));
}

namespace {

// The app's sound: a tone played into the server under the app's name.
class AppTone {
public:
    // The capture finds streams by application.name, so the tone carries the app's name there. The
    // source is live and delivers in real time, like a playing app.
    AppTone(const QString &server, const QString &app)
    {
        gst::ensureGst();
        const QString description =
            QStringLiteral("audiotestsrc is-live=true freq=440 volume=0.5 ! audio/x-raw,rate=48000,channels=2 ! "
                           "pulsesink server=\"%1\" stream-properties=\"props,application.name=%2\"")
                .arg(server, app);
        GError *error = nullptr;
        // The parser can return a pipeline together with an error, so the two are checked apart
        // from each other.
        _pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
        if (error)
            g_error_free(error);
        if (_pipeline)
            gst_element_set_state(_pipeline, GST_STATE_PLAYING);
    }
    ~AppTone()
    {
        if (!_pipeline)
            return;
        // GStreamer wants an element in the NULL state before its last reference goes.
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        gst_object_unref(_pipeline);
    }
    // Tells that the pipeline was built, not that sound has arrived: the tests poll the server for
    // the stream.
    bool playing() const { return _pipeline; }

private:
    GstElement *_pipeline = nullptr;
};

// The server's streams and sinks as its own tool lists them.
QString pactl(const QString &server, const QStringList &arguments)
{
    // Gives an empty string when the tool is missing or prints nothing within five seconds, which
    // callers see as an empty list.
    QProcess p;
    p.start(QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + server} + arguments);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The sink each of the app's streams plays on.
QStringList sinksOfApp(const QString &server, const QString &app)
{
    const QString sinks = pactl(server, {"list", "sinks", "short"});
    // From sink index to name, as the streams refer to their sink by index.
    QMap<QString, QString> names;
    for (const QString &line : sinks.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split('\t');
        if (f.size() > 1)
            names[f[0]] = f[1];
    }
    QStringList on;
    const QString streams = pactl(server, {"list", "sink-inputs"});
    QString sink;
    for (const QString &line : streams.split('\n')) {
        const QString t = line.trimmed();
        // In the long listing a stream's sink line comes before its properties, so the last one
        // seen belongs to the application name found below. An index without a known name stays as
        // it is, for a sink that appeared between the two calls.
        if (t.startsWith("Sink: "))
            sink = names.value(t.mid(6), t.mid(6));
        if (t == QStringLiteral("application.name = \"%1\"").arg(app))
            on << sink;
    }
    return on;
}

// A sound server for each test. Streams begin on its sink "musictest", which the tests expect them
// to return to.
struct AppOnPrivateServer : ::testing::Test {
    stelvane::testing::SoundServer sound;
    QString address;
    void SetUp() override
    {
        address = sound.start();
        ASSERT_FALSE(address.isEmpty()) << sound.why().toStdString();
    }
};

} // namespace

TEST_F(AppOnPrivateServer, TheCaptureTakesTheAppsSoundAndPacksItInOrder)
{
    AppTone tone(address, "spotify");
    // A second app as the control: its stream must stay where it is while the first one is taken.
    AppTone otherTone(address, "othermusic");
    ASSERT_TRUE(tone.playing() && otherTone.playing());
    // The stream has to be on the server before the capture begins; the test below covers the
    // other order.
    ASSERT_TRUE(pumpUntil([&] { return sinksOfApp(address, "spotify") == QStringList{"musictest"}; }, 10000));
    // Declared before the host and so destroyed after it: the handler stays in place while the
    // host can still send chunks.
    Heard heard;
    // The bus address leads nowhere, which shows that the capture works without one.
    SpotifyHost host(SpotifySetup{address, "unix:path=/nonexistent"});
    const QString id = waitFor(host.invoke("begin", {{"echo", true}, {"noise", false}, {"gain", true}})).toString();
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(host.track(id));
    EXPECT_FALSE(host.track("another"));
    EXPECT_EQ(waitFor(host.invoke("rate", {})).toInt(), 48000);
    // The app's stream plays into the capture's sink; the other stays put.
    EXPECT_TRUE(pumpUntil([&] {
        const QStringList on = sinksOfApp(address, "spotify");
        return on.size() == 1 && on[0].startsWith("stelvane_music_");
    }, 5000)) << sinksOfApp(address, "spotify").join(",").toStdString();
    EXPECT_EQ(sinksOfApp(address, "othermusic"), QStringList{"musictest"});
    EXPECT_TRUE(pumpUntil([&] { return waitFor(host.invoke("level", {})).toDouble() > 0.05; }, 5000));
    EXPECT_TRUE(heard.chunks.empty()) << "no chunks before packing";

    waitFor(host.invoke("pack", {{"on", true}}));
    // Twenty chunks of 1024 frames are about 0.43 seconds of sound at 48 kHz.
    ASSERT_TRUE(pumpUntil([&] { return heard.chunks.size() >= 20; }, 10000)) << heard.chunks.size();
    waitFor(host.invoke("pack", {{"on", false}}));
    // Lets chunks that were already on their way arrive before they are counted.
    pumpUntil([] { return false; }, 200);
    const size_t packed = heard.chunks.size();
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return heard.chunks.size() != packed; }, 300)) << "packing stopped";
    // The first chunk may start at any position; from then on each must begin where the one before
    // it ended.
    qint64 next = -1;
    int loud = 0;
    for (const QByteArray &c : heard.chunks) {
        // Twelve bytes of header, then 1024 frames of two 16-bit samples.
        ASSERT_EQ(c.size(), 12 + 1024 * 4);
        const auto *b = reinterpret_cast<const uchar *>(c.constData());
        EXPECT_EQ(b[0], 1);
        EXPECT_EQ(b[1], 0) << "PCM";
        EXPECT_EQ(qFromLittleEndian<quint16>(b + 2), 1024);
        EXPECT_EQ(qFromLittleEndian<quint16>(b + 10), 4096);
        // The position has 48 bits: the lower 32 at byte 4, the upper 16 at byte 8.
        const qint64 position = qint64(qFromLittleEndian<quint16>(b + 8)) << 32 | qFromLittleEndian<quint32>(b + 4);
        if (next >= 0) {
            EXPECT_EQ(position, next) << "chunks follow each other";
        }
        next = position + 1024;
        int peak = 0;
        for (int i = 0; i < 2048; ++i)
            peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(b + 12 + 2 * i))));
        // At half volume the tone peaks near 16000, and a chunk of 21 ms holds about nine of its
        // periods, so a chunk full of tone passes 4000 easily. More than half must do so, which
        // leaves room for a quiet start.
        loud += peak > 4000;
    }
    EXPECT_GT(loud, int(heard.chunks.size()) / 2) << "the tone is in them";

    waitFor(host.invoke("end", {}));
    EXPECT_FALSE(host.track(id));
    EXPECT_EQ(waitFor(host.invoke("rate", {})).toInt(), 0);
    // The return of the stream is waited for; by then the capture's sink and its loopback must be
    // gone as well.
    EXPECT_TRUE(pumpUntil([&] { return sinksOfApp(address, "spotify") == QStringList{"musictest"}; }, 5000))
        << "the stream is back: " << sinksOfApp(address, "spotify").join(",").toStdString();
    EXPECT_FALSE(pactl(address, {"list", "sinks", "short"}).contains("stelvane_music_")) << "the capture's sink went";
    EXPECT_FALSE(pactl(address, {"list", "modules", "short"}).contains("module-loopback"));
}

TEST_F(AppOnPrivateServer, AStreamTheAppOpensLaterIsTakenToo)
{
    // The name is written with a capital here and without one in the stream below: matching has to
    // ignore case.
    AppCapture capture(address, "Spotify");
    ASSERT_TRUE(waitFor(capture.reachable()));
    // Begins while the app has no stream at all, so success must not depend on finding one.
    ASSERT_TRUE(capture.begin());
    AppTone tone(address, "spotify");
    ASSERT_TRUE(tone.playing());
    EXPECT_TRUE(pumpUntil([&] {
        const QStringList on = sinksOfApp(address, "spotify");
        return on.size() == 1 && on[0].startsWith("stelvane_music_");
    }, 10000)) << sinksOfApp(address, "spotify").join(",").toStdString();
    capture.end();
    EXPECT_TRUE(pumpUntil([&] { return sinksOfApp(address, "spotify") == QStringList{"musictest"}; }, 5000));
}

TEST_F(AppOnPrivateServer, TheAppIsStillHeardWhereItPlayed)
{
    // The user plays the app on another output than the default one.
    pactl(address, {"load-module", "module-null-sink", "sink_name=headphones", "rate=48000"});
    // The default must still be the first sink, or a capture that just used the default would pass
    // too.
    ASSERT_EQ(pactl(address, {"get-default-sink"}).trimmed(), "musictest");
    AppTone tone(address, "spotify");
    ASSERT_TRUE(tone.playing());
    ASSERT_TRUE(pumpUntil([&] { return !sinksOfApp(address, "spotify").isEmpty(); }, 10000));
    // The tone is the only stream at this point, so the first field of the listing is its index.
    const QString stream = pactl(address, {"list", "sink-inputs", "short"}).section('\t', 0, 0);
    pactl(address, {"move-sink-input", stream, "headphones"});
    ASSERT_TRUE(pumpUntil([&] { return sinksOfApp(address, "spotify") == QStringList{"headphones"}; }, 5000));
    AppCapture capture(address, "spotify");
    ASSERT_TRUE(capture.begin());
    // The capture's sink plays on where the app played.
    const auto loopbackOn = [&] {
        QString sinks = pactl(address, {"list", "sinks", "short"}), on;
        QMap<QString, QString> names;
        for (const QString &line : sinks.split('\n', Qt::SkipEmptyParts))
            names[line.section('\t', 0, 0)] = line.section('\t', 1, 1);
        for (const QString &line : pactl(address, {"list", "sink-inputs", "short"}).split('\n', Qt::SkipEmptyParts))
            if (line.contains("module-loopback"))
                on = names.value(line.section('\t', 1, 1));
        return on;
    };
    EXPECT_TRUE(pumpUntil([&] { return loopbackOn() == "headphones"; }, 5000)) << loopbackOn().toStdString();
    capture.end();
    // The stream goes back to the output it was taken from, not to the default one.
    EXPECT_TRUE(pumpUntil([&] { return sinksOfApp(address, "spotify") == QStringList{"headphones"}; }, 5000))
        << sinksOfApp(address, "spotify").join(",").toStdString();
}

TEST(MusicChunkCutter, TheHeaderCarriesFramesPositionAndLength)
{
    // The four values given cover both signs and both ends of the range; the remaining 28 are
    // zero.
    const qint16 samples[32] = {1, -1, 32767, -32768};
    const QByteArray c = ChunkCutter::chunkOf((qint64(0x1234) << 32) | 0x89abcdef, samples, 16);
    ASSERT_EQ(c.size(), 12 + 64);
    // In little-endian order: version byte 01, format 00, 16 frames (1000), the low half of the
    // position (efcdab89), its high part (3412) and 64 bytes of samples (4000).
    EXPECT_EQ(c.left(12).toHex(), "01001000efcdab8934124000");
    EXPECT_EQ(c.mid(12, 8).toHex(), "0100ffffff7f0080");
}

TEST(MusicChunkCutter, UnevenBuffersBecomeWholeChunksThatFollowEachOther)
{
    ChunkCutter cutter;
    std::vector<QByteArray> chunks;
    std::vector<qint16> ramp(2 * 4200);
    // Each value is its own index, at most 8399, so a sample in a chunk tells where it came from.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = qint16(i);
    // These 100 frames must not count: the first chunk below still starts at position 0.
    cutter.add(ramp.data(), 200); // before a sink: dropped
    cutter.set([&](QByteArray c) { chunks.push_back(std::move(c)); });
    size_t at = 0;
    // The sums 1000, 1048, 1049, 3149 and 4200 cross a multiple of 1024 once, then twice within
    // one call, then once more. add() takes samples, so frames are doubled.
    for (const size_t frames : {1000, 48, 1, 2100, 1051}) {
        cutter.add(ramp.data() + at, qsizetype(frames * 2));
        at += frames * 2;
    }
    ASSERT_EQ(chunks.size(), 4u) << "4200 frames: four whole chunks, 104 frames held";
    for (size_t n = 0; n < chunks.size(); ++n) {
        const auto *b = reinterpret_cast<const uchar *>(chunks[n].constData());
        EXPECT_EQ(qFromLittleEndian<quint32>(b + 4), n * 1024);
        EXPECT_EQ(qFromLittleEndian<qint16>(b + 12), qint16(n * 2048)) << "no sample lost or doubled";
        // Byte 4094 of the payload is its last sample, number 2047. For the fourth chunk the
        // values run from 6144 to 8191.
        EXPECT_EQ(qFromLittleEndian<qint16>(b + 12 + 4094), qint16(n * 2048 + 2047));
    }
    cutter.set({});
    // Enough for four more chunks, but with the sink gone none may come.
    cutter.add(ramp.data(), qsizetype(ramp.size()));
    EXPECT_EQ(chunks.size(), 4u);
}
