// Two clients of one call on loopback, the DJ playing a 440 Hz tone to one
// listener for two minutes (STELVANE_BENCH_SECONDS to change it): once with
// the lossless stream heard, once over the Opus link alone. Printed: the
// process's CPU seconds per second of music for each, their ratio (lossless
// over Opus), and the lossless run's dropped chunks, gaps and single-frame
// corrections. Both clients are in this process, so the CPU is the DJ's and
// the listener's together. Wanted: no drops and no gaps; the ratio is
// recorded, with no goal set for it.

#include "quorvel_messaging/call_addons/music_link.h"
#include "quorvel_messaging/call_addons/music_receiver.h"
#include "quorvel_messaging/call_addons/music_source.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/rtc/music_ear.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

using namespace quorvel;

namespace {

// Runs a music link between two devices inside one process and measures the CPU time it takes.
// runFor() builds a DJ and a listener, joins each one's sendPort to the other's call, gives the DJ
// a test tone and the listener a sink driven by the clock, waits until the listener hears the
// music, then measures over a fixed span. ToneApp answers for the player with one song that stays
// the same. Messages between the devices are posted to the Qt event loop, so they arrive only
// while pumpUntil() runs it.
class ToneApp : public SpotifyApp {
public:
    ToneApp()
    {
        reading.state = QStringLiteral("playing");
        reading.id = QStringLiteral("spotify:track:4uLU6hMCjMI75M1A2tKUQC");
        reading.name = QStringLiteral("Tone");
        reading.artist = QStringLiteral("Band");
        reading.length = MusicMs(600000);
    }
    SpotifyNow reading;
    QCoro::Task<MusicAble> able() override { co_return MusicAble{true, true, true}; }
    QCoro::Task<SpotifyNow> now() override
    {
        const SpotifyNow copy = reading;
        co_return copy;
    }
    QCoro::Task<void> play(QString) override { co_return; }
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> resume() override { co_return; }
};

// A player that plays in real time: its backlog falls as the clock runs.
class ClockSink : public MusicSink {
public:
    QElapsedTimer clock;
    // Frames on the clock's scale, 48 to the millisecond, so that written minus played is the
    // backlog.
    qint64 written = 0, playedFrom = 0;
    QCoro::Task<bool> open(QString) override
    {
        // Must come before write() and clear(), because an unstarted QElapsedTimer has no defined
        // elapsed time.
        clock.start();
        co_return true;
    }
    QCoro::Task<void> set(bool, double) override { co_return; }
    QCoro::Task<std::optional<SinkNow>> write(QByteArray pcm) override
    {
        const qint64 played = clock.elapsed() * 48;
        if (written < played) // ran dry: play on from now
            written = played;
        // A frame is 4 bytes, two 16-bit samples. At 100 ms 4,800 frames have played; with 5,000
        // written, a chunk of 4,096 bytes adds 1,024 and the backlog is 1,224. Had only 4,000 been
        // written, the count would first rise to 4,800 and the backlog would be 1,024.
        written += pcm.size() / 4;
        co_return SinkNow{written - played, 0};
    }
    QCoro::Task<void> clear() override
    {
        // Moving the count to the clock's present frame makes the backlog zero.
        written = clock.elapsed() * 48;
        co_return;
    }
    QCoro::Task<void> close() override { co_return; }
    QCoro::Task<void> output(QString) override { co_return; }
    QCoro::Task<MusicWay> way(QString) override { co_return MusicWay{MusicTo::headphones, "hp", 48000}; }
};

// Members are destroyed from the bottom up, so the link goes before the music it points to, and
// the call before its media. makeDevice() stores references to the Device in callbacks, so it must
// stay at one address.
struct Device {
    QString id;
    stelvane::voice::RtcMedia media{stelvane::voice::VoiceSettings{}};
    std::unique_ptr<VoiceSession> call;
    std::shared_ptr<MusicSource> source;
    std::unique_ptr<SpotifyMusic> music;
    std::unique_ptr<MusicLink> link;
    QMap<QString, QString> settings;
};

// User plus system time of all the process's threads, media threads included. Only the difference
// between two readings is of use.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop, looking every 20 ms, until done or ms have passed.
bool pumpUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QEventLoop loop;
        // The nested loop sleeps between events until this timer ends it, so waiting itself adds
        // little to the measured CPU. The wait can run over by about one such step.
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Asked once more, so a condition met during the last step still counts as success.
    return done();
}

struct Run {
    double cpuPerSecond = 0;
    qint64 dropped = 0;
    int gaps = 0, evened = 0, lates = 0;
    bool heardLossless = false;
};

void makeDevice(Device &d, const QString &id, Device &other, const VoiceChannel &space, QObject &context, bool lossless)
{
    d.id = id;
    d.call = std::make_unique<VoiceSession>(space, nullptr, &d.media, id, 510, true, std::nullopt,
                                            [](const QString &) { return true; });
    d.call->me = [id] { return id; };
    // The zero timer puts delivery off to a later pass of the event loop, so the other side never
    // runs inside the sender's own call. The bytes are captured by value, since the caller's
    // reference may be gone by then.
    d.call->sendPort = [&other, id, &context](const QString &, const QByteArray &bytes) {
        QTimer::singleShot(0, &context, [&other, id, bytes] {
            // A message sent before the other device has its call is dropped.
            if (other.call) {
                // A QCoro task starts at once and runs on after its Task object is gone, so it is
                // not awaited here.
                auto acting = other.call->_act(id, bytes);
                Q_UNUSED(acting);
            }
        });
    };
    d.call->markJoined();
    d.call->addMember(other.id.isEmpty() ? QStringLiteral("bbbb") : other.id);
    MusicParts parts;
    parts.pluginOn = [](VoiceSession *) { return true; };
    parts.app = [] { return std::static_pointer_cast<SpotifyApp>(std::make_shared<ToneApp>()); };
    // Looked up at each request, because runFor() sets the source only after the device is made.
    parts.source = [&d] { return d.source; };
    d.settings["spotify_lossless"] = lossless ? "1" : "0";
    parts.setting = [&d](const QString &key, const QString &fallback) { return d.settings.value(key, fallback); };
    // Changes stay in this device's own map, so neither the other device nor the next run sees
    // them.
    parts.keep = [&d](const QString &key, const QString &value) { d.settings[key] = value; };
    parts.link.way = []() -> QCoro::Task<MusicWay> { co_return MusicWay{MusicTo::headphones, "hp", 48000}; };
    d.music = std::make_unique<SpotifyMusic>(std::move(parts));
    d.link = std::make_unique<MusicLink>(d.music.get());
}

std::optional<Run> runFor(int seconds, bool lossless)
{
    const VoiceChannel space = VoiceChannel::make(QStringLiteral("Lounge"), SpaceKind(SpaceKind::Voice), {});
    QObject context;
    Device dj, listener;
    // Both names are set before either device is made, since each one adds the other as a member
    // by name.
    dj.id = QStringLiteral("aaaa");
    listener.id = QStringLiteral("bbbb");
    makeDevice(dj, dj.id, listener, space, context, true);
    // The DJ's lossless setting is on in both runs; only the listener's differs.
    makeDevice(listener, listener.id, dj, space, context, lossless);
    // A live source gives out samples at the pace of the clock; otherwise the tone would be made
    // as fast as it is taken.
    auto tone = stelvane::voice::gst::LocalTrack::open(
        QStringLiteral("audio"), QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5"));
    auto source = std::make_shared<TrackMusicSource>(tone);
    dj.source = source;
    auto sink = std::make_shared<ClockSink>();
    listener.link->makeSink = [sink] { return sink; };
    // Turns null by itself when the ear is deleted, which is why each later use tests it first.
    QPointer<stelvane::voice::RtcMusicEar> heard;
    // The link's own maker is kept and called from the new one, so the ear is the real one and
    // only a pointer to it is noted.
    const auto made = listener.link->makeEar;
    listener.link->makeEar = [&heard, made](QVariantList servers, bool relayOnly, std::function<void(const QVariantMap &)> c,
                                            std::function<void(bool)> s, std::function<void(bool, std::optional<QString>)> l) {
        auto *ear = made(std::move(servers), relayOnly, std::move(c), std::move(s), std::move(l));
        heard = qobject_cast<stelvane::voice::RtcMusicEar *>(ear);
        return ear;
    };
    dj.music->followSession(dj.call.get());
    listener.music->followSession(listener.call.get());
    auto starting = dj.music->start();
    Q_UNUSED(starting);
    if (!pumpUntil([&] { return listener.music->earUp() && heard && !heard->tracks().empty(); }, 60000))
        return std::nullopt;
    // The lossless run also waits for the lossless stream itself, so the span leaves out the time
    // before it is heard.
    if (lossless && !pumpUntil([&] { return heard && heard->hearingLossless(); }, 20000))
        return std::nullopt;
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // The condition is never true, so this runs the event loop for the whole span.
    pumpUntil([] { return false; }, seconds * 1000);
    Run r;
    // Divides by the time that really passed, as the wait can run over: 6 CPU seconds in 120 give
    // 0.05.
    r.cpuPerSecond = (cpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0);
    if (const LosslessWay *way = source->way(QStringLiteral("bbbb")))
        r.dropped = way->dropped;
    // Without a lossless receiver the cast gives null and the counts stay at 0.
    if (heard)
        if (auto *ear = dynamic_cast<LosslessEar *>(heard->losslessReceiver())) {
            r.gaps = ear->gaps();
            r.evened = ear->evened();
            r.lates = ear->lates();
        }
    r.heardLossless = heard && heard->hearingLossless();
    listener.music->followSession(nullptr);
    dj.music->followSession(nullptr);
    listener.link.reset();
    dj.link.reset();
    // Lets messages and timers already queued run while the devices and the context they refer to
    // still exist.
    pumpUntil([] { return false; }, 200);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    stelvane::voice::gst::requireElements(stelvane::voice::gst::callElements());
    // Sound goes to fakesink, so no audio device is needed.
    stelvane::voice::gst::PeerConnection::setPlaybackSinks({QStringLiteral("fakesink"), QStringLiteral("fakesink")});
    stelvane::voice::gst::PeerConnection::setLocalAddresses({QStringLiteral("127.0.0.1")});
    const int seconds = qEnvironmentVariableIsSet("STELVANE_BENCH_SECONDS") ? qEnvironmentVariableIntValue("STELVANE_BENCH_SECONDS") : 120;
    const auto opus = runFor(seconds, false);
    const auto lossless = runFor(seconds, true);
    if (!opus || !lossless) {
        // When both runs fail, the Opus one is named.
        std::fprintf(stderr, "the %s run did not connect\n", !opus ? "Opus" : "lossless");
        return 1;
    }
    std::printf("seconds %d\n", seconds);
    std::printf("opus link: %.4f CPU s per s\n", opus->cpuPerSecond);
    std::printf("lossless: %.4f CPU s per s (heard %s), dropped %lld, gaps %d, late %d, corrections %d\n",
                lossless->cpuPerSecond, lossless->heardLossless ? "yes" : "no", (long long)lossless->dropped,
                lossless->gaps, lossless->lates, lossless->evened);
    // For example, 0.06 against 0.05 prints 1.20: lossless takes a fifth more CPU.
    std::printf("ratio lossless/opus: %.2f\n", lossless->cpuPerSecond / opus->cpuPerSecond);
    return 0;
}
