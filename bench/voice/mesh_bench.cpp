// A call's media on loopback: the CPU a full mesh costs per person, and
// the delay from a sound starting at one end to its level rising at the other
// (received media waits in a jitter buffer of PeerConnection::kLatencyMs,
// lowered from webrtcbin's 200 ms).

#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/gst/shared_encoder.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <sys/resource.h>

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
// (10 ms frames, 510 kb/s constant, in-band error correction) and the
// same decoding (concealment and error correction on).
struct PlainEnd {
    GstElement *pipeline = nullptr;
    GstElement *webrtc = nullptr;
    PlainEnd *other = nullptr;
};

GstWebRTCSessionDescription *plainDescribe(GstElement *webrtc, const char *what)
{
    GstPromise *promise = gst_promise_new();
    g_signal_emit_by_name(webrtc, what, nullptr, promise);
    gst_promise_wait(promise);
    GstWebRTCSessionDescription *desc = nullptr;
    gst_structure_get(gst_promise_get_reply(promise), what[7] == 'o' ? "offer" : "answer",
                      GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
    gst_promise_unref(promise);
    return desc;
}

void plainSet(GstElement *webrtc, const char *which, GstWebRTCSessionDescription *desc)
{
    GstPromise *promise = gst_promise_new();
    g_signal_emit_by_name(webrtc, which, desc, promise);
    gst_promise_wait(promise);
    gst_promise_unref(promise);
}

void plainMake(PlainEnd &end)
{
    GError *error = nullptr;
    end.pipeline = gst_parse_launch(
        "webrtcbin name=w bundle-policy=max-bundle latency=60 "
        "audiotestsrc is-live=true wave=sine volume=0.5 ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=2 "
        "! opusenc bitrate=510000 bitrate-type=cbr frame-size=10 inband-fec=true ! rtpopuspay pt=96 "
        "! application/x-rtp,media=audio,encoding-name=OPUS,payload=96 ! w.",
        &error);
    if (error)
        g_error_free(error);
    end.webrtc = gst_bin_get_by_name(GST_BIN(end.pipeline), "w");
    GObject *ice = nullptr;
    g_object_get(end.webrtc, "ice-agent", &ice, nullptr);
    gboolean added = FALSE;
    g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
    g_object_unref(ice);
    g_signal_connect(end.webrtc, "on-ice-candidate", G_CALLBACK(+[](GstElement *, guint mline, gchar *c, gpointer data) {
                         g_signal_emit_by_name(static_cast<PlainEnd *>(data)->other->webrtc, "add-ice-candidate", mline, c);
                     }), &end);
    g_signal_connect(end.webrtc, "pad-added", G_CALLBACK(+[](GstElement *, GstPad *pad, gpointer data) {
                         if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
                             return;
                         GstElement *bin = gst_parse_bin_from_description(
                             "rtpopusdepay ! opusdec plc=true use-inband-fec=true ! audioconvert ! appsink sync=false", TRUE, nullptr);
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
    explicit PlainMesh(int n)
    {
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                auto a = std::make_unique<PlainEnd>();
                auto b = std::make_unique<PlainEnd>();
                a->other = b.get();
                b->other = a.get();
                plainMake(*a);
                plainMake(*b);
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
// user's own level; against the same process outside any call.
void BM_AloneInCallCpu(benchmark::State &state)
{
    setUp();
    const bool inCall = state.range(0) == 1;
    std::unique_ptr<RtcMedia> media;
    if (inCall) {
        media = std::make_unique<RtcMedia>(std::make_shared<BenchDevices>(), VoiceSettings{});
        settleVoid(media->start());
        settleVoid(media->openMeterNow());
        if (!turnUntil([&] { return media->meterIn() && media->meterOut(); }, 10000)) {
            state.SkipWithError("the meter did not open");
            return;
        }
    }
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        state.counters["cpu_percent"] = idleCpuPercent();
        state.SetIterationTime(double(wall.elapsed()) / 1000.0);
    }
    if (media)
        settleVoid(media->stop());
}
BENCHMARK(BM_AloneInCallCpu)->ArgName("in_call")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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


} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
