// A call's media on loopback: the CPU a full mesh costs per person, and
// the delay from a sound starting at one end to its level rising at the other
// (received media waits in a jitter buffer of PeerConnection::kLatencyMs,
// lowered from webrtcbin's 200 ms).

#include "bench/common/plain_webrtc.h"
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/gst/shared_encoder.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QUdpSocket>
#include <benchmark/benchmark.h>

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

using namespace stelvane::voice;

namespace {

class BenchDevices : public SoundDevices {
public:
    QCoro::Task<gst::StreamRef> open(QVariantMap constraints) override
    {
        auto stream = std::make_shared<gst::MediaStream>();
        stream->id = QStringLiteral("bench-%1").arg(++count);
        if (SoundDevices::wantsAudio(constraints))
            stream->tracks.push_back(gst::LocalTrack::open("audio", "audiotestsrc is-live=true wave=sine volume=0.5"));
        if (constraints.value("video").typeId() == QMetaType::QVariantMap)
            stream->tracks.push_back(gst::LocalTrack::open("video", "videotestsrc is-live=true ! video/x-raw,width=640,height=360,framerate=30/1"));
        co_return stream;
    }
    int count = 0;
};

template <typename Pred>
bool turnUntil(Pred pred, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!pred() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return pred();
}

template <typename T>
T settle(QCoro::Task<T> task)
{
    std::optional<T> out;
    auto run = [&](QCoro::Task<T> t) -> QCoro::Task<void> { out = co_await std::move(t); };
    auto running = run(std::move(task));
    turnUntil([&] { return out.has_value(); }, 20000);
    return *out;
}

void settleVoid(QCoro::Task<void> task)
{
    bool done = false;
    auto run = [&](QCoro::Task<void> t) -> QCoro::Task<void> { co_await std::move(t); done = true; };
    auto running = run(std::move(task));
    turnUntil([&] { return done; }, 20000);
}

// n people, each linked to every other, candidates crossing directly.
struct Mesh {
    std::shared_ptr<BenchDevices> devices = std::make_shared<BenchDevices>();
    std::vector<std::unique_ptr<RtcMedia>> people;

    explicit Mesh(int n, bool video)
    {
        for (int i = 0; i < n; ++i) {
            people.push_back(std::make_unique<RtcMedia>(devices, VoiceSettings{}));
            settleVoid(people.back()->start());
            if (video)
                settleVoid(people.back()->setVideo(true));
        }
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                link(i, j);
    }
    QString id(int i) const { return QStringLiteral("p%1").arg(i); }
    RtcPeer *peer(int from, int to)
    {
        RtcMedia *target = people[to].get();
        const QString back = id(from);
        return people[from]->peerWith(id(to), [target, back](QVariantMap c) {
            QTimer::singleShot(0, target, [target, back, c] {
                if (RtcPeer *p = target->peer(back))
                    p->addCandidate(c);
            });
        }, [] {});
    }
    void link(int i, int j)
    {
        RtcPeer *a = peer(i, j);
        RtcPeer *b = peer(j, i);
        const QString offer = settle(a->makeOffer());
        const QString answer = settle(b->takeOffer(offer));
        settleVoid(a->takeAnswer(answer));
    }
    bool connected()
    {
        for (size_t i = 0; i < people.size(); ++i)
            for (size_t j = 0; j < people.size(); ++j)
                if (i != j && people[i]->links().value(id(int(j)), PeerLink::connecting) != PeerLink::connected)
                    return false;
        return true;
    }
    ~Mesh()
    {
        for (auto &p : people)
            settleVoid(p->stop());
    }
};

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void setUp()
{
    gst::requireElements(gst::callElements());
    gst::PeerConnection::setPlaybackSinks({"appsink", "appsink"});
    gst::PeerConnection::setLocalAddresses({"127.0.0.1"});
}

void BM_MeshCpuPerPerson(benchmark::State &state)
{
    setUp();
    const int n = int(state.range(0));
    Mesh mesh(n, true);
    if (!turnUntil([&] { return mesh.connected(); }, 30000)) {
        state.SkipWithError("the mesh did not connect");
        return;
    }
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        // The event loop sleeps between events here: turning it by hand
        // would spin a core and count that as the mesh's.
        QEventLoop idle;
        QTimer::singleShot(3000, &idle, &QEventLoop::quit);
        idle.exec();
        const double cpu = cpuSeconds() - cpu0;
        state.SetIterationTime(double(wall.elapsed()) / 1000.0);
        // One process holds the whole mesh: a person's share is 1/n of it.
        state.counters["cpu_per_person_percent"] = 100.0 * cpu / (double(wall.elapsed()) / 1000.0) / n;
        // Each person encodes sound and pictures once, whatever n is.
        state.counters["encoders"] = gst::SharedEncoder::live();
    }
}
BENCHMARK(BM_MeshCpuPerPerson)->Arg(4)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MouthToEar(benchmark::State &state)
{
    setUp();
    Mesh mesh(2, false);
    if (!turnUntil([&] { return mesh.connected(); }, 30000)) {
        state.SkipWithError("the call did not connect");
        return;
    }
    RtcMedia &speaker = *mesh.people[0];
    RtcMedia &listener = *mesh.people[1];
    const auto heard = [&] {
        RtcPeer *p = listener.peer("p0");
        return p && !p->heardAudio().empty() ? p->heardAudio().front()->audioLevel() : 0.0;
    };
    turnUntil([&] { return heard() > 0.05; }, 10000);
    for (auto _ : state) {
        speaker.setMuted(true);
        turnUntil([&] { return heard() < 0.01; }, 5000);
        QElapsedTimer t;
        t.start();
        speaker.setMuted(false);
        if (!turnUntil([&] { return heard() > 0.05; }, 5000)) {
            state.SkipWithError("the sound did not arrive");
            return;
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_MouthToEar)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor to measure against: a plain webrtcbin mesh, one pipeline per
// end of each link with an encoder of its own, the call's Opus settings
// (10 ms frames, 510 kb/s constant, in-band error correction) and plain
// decoding with concealment; pictures as VP8 when asked.
struct PlainEnd {
    GstElement *pipeline = nullptr;
    GstElement *webrtc = nullptr;
    GstElement *mouth = nullptr; // the volume the end's sound goes through
    PlainEnd *other = nullptr;
    int person = 0;
};

// Where received sound is played: on the pipeline's clock, as a sound card
// would, in a form the ear below reads.
constexpr const char *kPlayedSound = "audioconvert ! audio/x-raw,format=S16LE ! fakesink sync=true signal-handoffs=true";

using bench_common::plainDescribe;
using bench_common::plainSet;

void plainMake(PlainEnd &end, bool video)
{
    QString description = QStringLiteral(
        "webrtcbin name=w bundle-policy=max-bundle latency=60 "
        "audiotestsrc is-live=true wave=sine volume=0.5 ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=2 "
        "! volume name=mouth ! opusenc bitrate=510000 bitrate-type=cbr frame-size=10 inband-fec=true ! rtpopuspay pt=96 "
        "! application/x-rtp,media=audio,encoding-name=OPUS,payload=96 ! w. ");
    if (video)
        description += QStringLiteral(
            "videotestsrc is-live=true ! video/x-raw,width=640,height=360,framerate=30/1 ! vp8enc deadline=1 "
            "! rtpvp8pay pt=97 ! application/x-rtp,media=video,encoding-name=VP8,payload=97 ! w. ");
    GError *error = nullptr;
    end.pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error)
        g_error_free(error);
    end.webrtc = bench_common::plainLoopbackWebrtc(end.pipeline);
    end.mouth = gst_bin_get_by_name(GST_BIN(end.pipeline), "mouth");
    g_signal_connect(end.webrtc, "on-ice-candidate", G_CALLBACK(+[](GstElement *, guint mline, gchar *c, gpointer data) {
                         g_signal_emit_by_name(static_cast<PlainEnd *>(data)->other->webrtc, "add-ice-candidate", mline, c);
                     }), &end);
    g_signal_connect(end.webrtc, "pad-added", G_CALLBACK(+[](GstElement *, GstPad *pad, gpointer data) {
                         if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
                             return;
                         GstCaps *caps = gst_pad_get_current_caps(pad);
                         if (!caps)
                             caps = gst_pad_query_caps(pad, nullptr);
                         const char *media = gst_structure_get_string(gst_caps_get_structure(caps, 0), "media");
                         const bool sound = !media || g_strcmp0(media, "video") != 0;
                         gst_caps_unref(caps);
                         const QString chain = sound
                             ? QStringLiteral("rtpopusdepay ! opusdec plc=true ! audioconvert ! %1").arg(QLatin1String(kPlayedSound))
                             : QStringLiteral("rtpvp8depay ! vp8dec ! videoconvert ! appsink sync=false max-buffers=2 drop=true");
                         GstElement *bin = gst_parse_bin_from_description(chain.toUtf8().constData(), TRUE, nullptr);
                         gst_bin_add(GST_BIN(static_cast<PlainEnd *>(data)->pipeline), bin);
                         gst_element_sync_state_with_parent(bin);
                         GstPad *sink = gst_element_get_static_pad(bin, "sink");
                         gst_pad_link(pad, sink);
                         gst_object_unref(sink);
                     }), &end);
    gst_element_set_state(end.pipeline, GST_STATE_PLAYING);
}

struct PlainMesh {
    std::vector<std::unique_ptr<PlainEnd>> ends;
    explicit PlainMesh(int n, bool video = false)
    {
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                auto a = std::make_unique<PlainEnd>();
                auto b = std::make_unique<PlainEnd>();
                a->other = b.get();
                b->other = a.get();
                a->person = i;
                b->person = j;
                plainMake(*a, video);
                plainMake(*b, video);
                GstWebRTCSessionDescription *offer = plainDescribe(a->webrtc, "create-offer");
                plainSet(a->webrtc, "set-local-description", offer);
                plainSet(b->webrtc, "set-remote-description", offer);
                GstWebRTCSessionDescription *answer = plainDescribe(b->webrtc, "create-answer");
                plainSet(b->webrtc, "set-local-description", answer);
                plainSet(a->webrtc, "set-remote-description", answer);
                gst_webrtc_session_description_free(offer);
                gst_webrtc_session_description_free(answer);
                ends.push_back(std::move(a));
                ends.push_back(std::move(b));
            }
    }
    bool connected() const
    {
        for (const auto &e : ends) {
            GstWebRTCPeerConnectionState state{};
            g_object_get(e->webrtc, "connection-state", &state, nullptr);
            if (state != GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED)
                return false;
        }
        return true;
    }
    ~PlainMesh()
    {
        for (auto &e : ends) {
            gst_element_set_state(e->pipeline, GST_STATE_NULL);
            gst_object_unref(e->mouth);
            gst_object_unref(e->webrtc);
            gst_object_unref(e->pipeline);
        }
    }
};

// The process's CPU share over three seconds of an idle event loop.
double idleCpuPercent()
{
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop idle;
    QTimer::singleShot(3000, &idle, &QEventLoop::quit);
    idle.exec();
    return 100.0 * (cpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0);
}

// Alone in a call: the microphone open and the loopback meter reading the
// user's own level; against the same process outside any call. Measured at
// once after the meter opened (its connections still checking their ways)
// and after 10 s alone in the call. Goal: the meter under 2 % of a core.
void BM_AloneInCallCpu(benchmark::State &state)
{
    setUp();
    const bool inCall = state.range(0) == 1;
    const int settleMs = int(state.range(1)) * 1000;
    std::unique_ptr<RtcMedia> media;
    if (inCall) {
        media = std::make_unique<RtcMedia>(std::make_shared<BenchDevices>(), VoiceSettings{});
        settleVoid(media->start());
        settleVoid(media->openMeterNow());
        if (!turnUntil([&] { return media->meterIn() && media->meterOut(); }, 10000)) {
            state.SkipWithError("the meter did not open");
            return;
        }
        if (settleMs > 0) {
            QEventLoop settling;
            QTimer::singleShot(settleMs, &settling, &QEventLoop::quit);
            settling.exec();
        }
    }
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        state.counters["cpu_percent"] = idleCpuPercent();
        state.SetIterationTime(double(wall.elapsed()) / 1000.0);
    }
    // Encoders running: a silenced meter needs none.
    state.counters["encoders"] = gst::SharedEncoder::live();
    if (media)
        settleVoid(media->stop());
}
BENCHMARK(BM_AloneInCallCpu)->ArgNames({"in_call", "after_s"})->Args({0, 0})->Args({1, 0})->Args({1, 10})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Sound only, this call media against the plain mesh: the CPU of one
// person's share (the process holds all n) for 2, 4 and 8 people.
void BM_SoundMeshCpuPerPerson(benchmark::State &state)
{
    setUp();
    const int n = int(state.range(0));
    const bool plain = state.range(1) == 1;
    std::unique_ptr<Mesh> mesh;
    std::unique_ptr<PlainMesh> floor;
    if (plain)
        floor = std::make_unique<PlainMesh>(n);
    else
        mesh = std::make_unique<Mesh>(n, false);
    if (!turnUntil([&] { return plain ? floor->connected() : mesh->connected(); }, 30000)) {
        state.SkipWithError("the mesh did not connect");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        state.counters["cpu_per_person_percent"] = idleCpuPercent() / n;
        state.SetIterationTime(double(wall.elapsed()) / 1000.0);
    }
}
BENCHMARK(BM_SoundMeshCpuPerPerson)->ArgNames({"people", "plain"})->ArgsProduct({{2, 4, 8}, {0, 1}})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The ear: every played block of sound passes here, on the playback clock,
// from the sinks' streaming threads. Once armed, the first loud block
// notes the time.
struct Ear {
    std::atomic<bool> armed{false};
    std::atomic<qint64> heardAtUs{0};
    std::atomic<qint64> lastLoudUs{0};
    // Played 10 ms blocks, and those of them weaker than half the tone's
    // level (a hole, or concealment fading out).
    std::atomic<qint64> blocks{0}, weakBlocks{0};
};
Ear g_ear;

gboolean earHook(GSignalInvocationHint *, guint nValues, const GValue *values, gpointer)
{
    if (nValues < 2)
        return TRUE;
    auto *buffer = static_cast<GstBuffer *>(g_value_get_boxed(&values[1]));
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return TRUE;
    int peak = 0;
    const auto *samples = reinterpret_cast<const qint16 *>(map.data);
    const gsize count = map.size / 2;
    for (gsize i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    // Blocks of 10 ms of 48 kHz stereo; the tone at volume 0.5 has an RMS
    // of about 11,600.
    constexpr gsize kBlock = 960;
    for (gsize at = 0; at + kBlock <= count; at += kBlock) {
        double sum = 0;
        for (gsize i = at; i < at + kBlock; ++i)
            sum += double(samples[i]) * samples[i];
        ++g_ear.blocks;
        if (std::sqrt(sum / kBlock) < 5800)
            ++g_ear.weakBlocks;
    }
    gst_buffer_unmap(buffer, &map);
    if (peak > 3000) {
        const qint64 now = g_get_monotonic_time();
        g_ear.lastLoudUs = now;
        if (g_ear.armed.exchange(false))
            g_ear.heardAtUs = now;
    }
    return TRUE;
}

void listen()
{
    static bool hooked = false;
    if (hooked)
        return;
    hooked = true;
    GstElementFactory *factory = gst_element_factory_find("fakesink");
    auto *loaded = GST_ELEMENT_FACTORY(gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory)));
    const GType type = gst_element_factory_get_element_type(loaded);
    g_type_class_ref(type); // kept: the hook lives as long as the process
    g_signal_add_emission_hook(g_signal_lookup("handoff", type), 0, earHook, nullptr, nullptr);
    gst_object_unref(loaded);
    gst_object_unref(factory);
}

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Mouth to ear: everyone quiet, then person 0 speaks; the time until the
// first loud block is played at any ear, the median of five tries.
double mouthToEarMs(const std::function<void(bool)> &speak, const std::function<void(bool)> &quietAll)
{
    std::vector<double> tries;
    quietAll(true);
    for (int i = 0; i < 5; ++i) {
        speak(false);
        // Quiet for half a second: concealment's tail is over.
        turnUntil([] { return g_get_monotonic_time() - g_ear.lastLoudUs.load() > 500000; }, 5000);
        g_ear.heardAtUs = 0;
        g_ear.armed = true;
        const qint64 spoke = g_get_monotonic_time();
        speak(true);
        if (!turnUntil([] { return g_ear.heardAtUs.load() != 0; }, 5000))
            return -1;
        tries.push_back(double(g_ear.heardAtUs.load() - spoke) / 1000.0);
    }
    quietAll(false);
    std::sort(tries.begin(), tries.end());
    return tries[tries.size() / 2];
}

// One size of call, this call media or the plain mesh, in a process of its
// own so that memory is its alone: prints "figures <mouth-to-ear ms> <CPU %
// per person> <MB per person>".
int measureOne(int n, bool plain, bool video)
{
    gst::requireElements(gst::callElements());
    gst::PeerConnection::setPlaybackSinks({QString::fromLatin1(kPlayedSound), QStringLiteral("appsink")});
    gst::PeerConnection::setLocalAddresses({"127.0.0.1"});
    listen();
    const qint64 before = residentKb();
    std::unique_ptr<Mesh> mesh;
    std::unique_ptr<PlainMesh> floor;
    if (plain)
        floor = std::make_unique<PlainMesh>(n, video);
    else
        mesh = std::make_unique<Mesh>(n, video);
    if (!turnUntil([&] { return plain ? floor->connected() : mesh->connected(); }, 60000))
        return 1;
    turnUntil([] { return false; }, 2000);
    const double cpu = idleCpuPercent() / n;
    const qint64 kb = residentKb() - before;
    std::function<void(bool)> speak, quietAll;
    if (plain) {
        speak = [&](bool on) {
            for (auto &e : floor->ends)
                if (e->person == 0)
                    g_object_set(e->mouth, "mute", gboolean(!on), nullptr);
        };
        quietAll = [&](bool quiet) {
            for (auto &e : floor->ends)
                g_object_set(e->mouth, "mute", gboolean(quiet), nullptr);
        };
    } else {
        speak = [&](bool on) { mesh->people[0]->setMuted(!on); };
        quietAll = [&](bool quiet) {
            for (auto &p : mesh->people)
                p->setMuted(quiet);
        };
    }
    const double ear = mouthToEarMs(speak, quietAll);
    std::printf("figures %.1f %.2f %.1f\n", ear, cpu, double(kb) / 1024.0 / n);
    std::fflush(stdout);
    return ear < 0 ? 1 : 0;
}

struct Figures {
    double earMs = -1, cpuPercent = -1, memoryMb = -1;
};
std::optional<Figures> measureAside(int n, bool plain, bool video)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--one"), QString::number(n), QString::number(int(plain)), QString::number(int(video))});
    if (!child.waitForFinished(300000))
        return std::nullopt;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith("figures ")) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() >= 4)
                return Figures{f[1].toDouble(), f[2].toDouble(), f[3].toDouble()};
        }
    return std::nullopt;
}

// The call beside a plain webrtcbin mesh at 2, 4 and 8 people, sound only
// and with pictures: mouth-to-ear on the playback clock, CPU and memory
// per person, each side in a fresh process.
void BM_CallBesidePlainMesh(benchmark::State &state)
{
    const int n = int(state.range(0));
    const bool video = state.range(1) == 1;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        const std::optional<Figures> ours = measureAside(n, false, video);
        const std::optional<Figures> floor = measureAside(n, true, video);
        state.SetIterationTime(double(wall.elapsed()) / 1000.0);
        if (!ours || !floor || ours->earMs < 0 || floor->earMs < 0) {
            state.SkipWithError("a mesh did not connect or was not heard");
            return;
        }
        state.counters["ear_ms"] = ours->earMs;
        state.counters["ear_plain_ms"] = floor->earMs;
        state.counters["ear_x"] = ours->earMs / floor->earMs;
        state.counters["cpu_pp"] = ours->cpuPercent;
        state.counters["cpu_pp_plain"] = floor->cpuPercent;
        state.counters["cpu_x"] = ours->cpuPercent / floor->cpuPercent;
        state.counters["mb_pp"] = ours->memoryMb;
        state.counters["mb_pp_plain"] = floor->memoryMb;
    }
}
BENCHMARK(BM_CallBesidePlainMesh)->ArgNames({"people", "video"})->ArgsProduct({{2, 4, 8}, {0, 1}})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Stands for one ICE address on loopback: what reaches it goes on to that
// address, what the address sends goes back to the last sender; sound
// packets (RTP payload type 96) are dropped at the given rate once lossy.
class LossyHop : public QObject {
public:
    LossyHop(QHostAddress address, quint16 port, QObject *parent) : QObject(parent), _address(std::move(address)), _port(port)
    {
        _socket.bind(QHostAddress::LocalHost, 0);
        connect(&_socket, &QUdpSocket::readyRead, this, [this] { forward(); });
    }
    quint16 port() const { return _socket.localPort(); }
    double loss = 0;

private:
    void forward()
    {
        while (_socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = _socket.receiveDatagram();
            const bool fromOwner = d.senderAddress().isEqual(_address) && d.senderPort() == _port;
            if (!fromOwner) {
                _other = d.senderAddress();
                _otherPort = quint16(d.senderPort());
            }
            if (fromOwner && _otherPort == 0)
                continue;
            const QByteArray data = d.data();
            const bool sound = data.size() > 12 && (quint8(data[0]) & 0xc0) == 0x80 && (quint8(data[1]) & 0x7f) == 96;
            if (sound && _random.generateDouble() < loss)
                continue;
            _socket.writeDatagram(data, fromOwner ? _other : _address, fromOwner ? _otherPort : _port);
        }
    }
    QUdpSocket _socket;
    QHostAddress _address;
    quint16 _port;
    QHostAddress _other;
    quint16 _otherPort = 0;
    QRandomGenerator _random{20261231u};
};

// Two people over a link that loses the given share of sound packets both
// ways: the share of played 10 ms blocks that are weak (a hole, or
// concealment fading), and whether the decoders took the far encoders'
// error correction.
void BM_SoundUnderLoss(benchmark::State &state)
{
    setUp();
    gst::PeerConnection::setPlaybackSinks({QString::fromLatin1(kPlayedSound), QStringLiteral("appsink")});
    listen();
    auto devices = std::make_shared<BenchDevices>();
    RtcMedia ann(devices, VoiceSettings{}), bob(devices, VoiceSettings{});
    settleVoid(ann.start());
    settleVoid(bob.start());
    std::vector<LossyHop *> hops;
    const auto cross = [&hops](RtcMedia *to, QString person, QVariantMap candidate) {
        QStringList f = candidate.value("candidate").toString().split(u' ');
        if (f.size() < 8 || f[2].compare("udp", Qt::CaseInsensitive) != 0 || f[7] != u"host")
            return;
        auto *hop = new LossyHop(QHostAddress(f[4]), quint16(f[5].toUInt()), to);
        hops.push_back(hop);
        f[5] = QString::number(hop->port());
        candidate.insert("candidate", f.join(u' '));
        QTimer::singleShot(0, to, [to, person, candidate] {
            if (RtcPeer *p = to->peer(person))
                p->addCandidate(candidate);
        });
    };
    RtcPeer *a = ann.peerWith("bob", [&](QVariantMap c) { cross(&bob, "ann", c); }, [] {});
    RtcPeer *b = bob.peerWith("ann", [&](QVariantMap c) { cross(&ann, "bob", c); }, [] {});
    const QString offer = settle(a->makeOffer());
    settleVoid(a->takeAnswer(settle(b->takeOffer(offer))));
    if (!turnUntil([&] { return ann.links().value("bob") == PeerLink::connected && bob.links().value("ann") == PeerLink::connected; },
                   30000)) {
        state.SkipWithError("the call did not connect");
        return;
    }
    const double loss = double(state.range(0)) / 100.0;
    for (LossyHop *hop : hops)
        hop->loss = loss;
    // The loss reaches each encoder through the far side's reports.
    turnUntil([] { return false; }, 5000);
    for (auto _ : state) {
        g_ear.blocks = 0;
        g_ear.weakBlocks = 0;
        QElapsedTimer wall;
        wall.start();
        turnUntil([] { return false; }, 10000);
        state.SetIterationTime(double(wall.elapsed()) / 1000.0);
        state.counters["weak_percent"] = g_ear.blocks ? 100.0 * double(g_ear.weakBlocks) / double(g_ear.blocks) : -1;
        state.counters["fec_on"] = (a->connection()->decodesWithFec() ? 1 : 0) + (b->connection()->decodesWithFec() ? 1 : 0);
    }
    settleVoid(ann.stop());
    settleVoid(bob.stop());
}
BENCHMARK(BM_SoundUnderLoss)->ArgName("loss_percent")->Arg(0)->Arg(5)->Arg(15)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--one") == 0)
        return measureOne(std::atoi(argv[2]), std::atoi(argv[3]) == 1, std::atoi(argv[4]) == 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
