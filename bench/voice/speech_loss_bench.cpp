// How well lost sound packets are covered on speech: spoken clips are
// encoded as the call encodes them, a share of the packets is dropped (the
// same draw for every way), and the decoder covers each gap by its own
// concealment or by the next packet's in-band correction. Every 10 ms block
// is scored against the same packets decoded without loss: a block is weak
// when its error is more than a tenth of its energy (below 10 dB), and the
// mean of the blocks' signal-to-error ratio is given too. Silent blocks are
// left out.
//
// The ways, each as the call can run:
//   conceal10 / conceal20:     no correction, 10 or 20 ms packets, the
//                              decoder's concealment only;
//   correct20_seen:            in-band correction planned for the loss seen
//                              (20 ms packets, as the call switches to under
//                              loss), the decoder taking it;
//   correct20_planned:         planned for at least the share the call
//                              plans for (the call's own way);
//   correct20_planned_conceal: those packets, the decoder concealing only.
//
// Run: bench_voice_speech_loss_bench [--benchmark_filter=...]; the clips are
// SPEECH_CLIPS (colon separated WAV files), else the spoken test clips of
// the speech recogniser's package where it is installed.

#include "stelvane_voice/gst/shared_encoder.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <QDir>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using stelvane::voice::gst::SharedEncoder;

namespace {

struct Packet {
    GstClockTime pts = 0, duration = 0;
    std::vector<guint8> bytes;
};

struct Encoded {
    std::vector<Packet> packets;
    GstCaps *caps = nullptr;
};

QStringList clips()
{
    const QString named = QString::fromLocal8Bit(qgetenv("SPEECH_CLIPS"));
    if (!named.isEmpty())
        return named.split(u':', Qt::SkipEmptyParts);
    QStringList out;
    const QDir dir(QStringLiteral("/usr/share/pocketsphinx/test/data/librivox"));
    for (const QString &f : dir.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name))
        out << dir.filePath(f);
    return out;
}

// One clip through the call's encoder settings: 48 kHz stereo, 510 kb/s
// fixed, the given packet length, correction and expected loss.
Encoded encode(const QString &clip, int frameMs, bool fec, int lossPercent)
{
    Encoded out;
    const QString line = QStringLiteral(
                             "filesrc location=\"%1\" ! wavparse ! audioconvert ! audioresample "
                             "! audio/x-raw,rate=48000,channels=2 ! opusenc bitrate=510000 bitrate-type=cbr frame-size=%2 "
                             "inband-fec=%3 packet-loss-percentage=%4 ! appsink name=out sync=false")
                             .arg(clip)
                             .arg(frameMs)
                             .arg(fec ? "true" : "false")
                             .arg(lossPercent);
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(line.toUtf8().constData(), &error);
    if (!pipeline) {
        if (error)
            g_error_free(error);
        return out;
    }
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (;;) {
        GstSample *sample = nullptr;
        g_signal_emit_by_name(sink, "pull-sample", &sample);
        if (!sample)
            break;
        if (!out.caps)
            out.caps = gst_caps_copy(gst_sample_get_caps(sample));
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            Packet p;
            p.pts = GST_BUFFER_PTS(buffer);
            p.duration = GST_BUFFER_DURATION(buffer);
            p.bytes.assign(map.data, map.data + map.size);
            out.packets.push_back(std::move(p));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return out;
}

struct Collected {
    std::vector<gint16> left; // the first channel, from time 0
};

GstFlowReturn collect(GstPad *pad, GstObject *, GstBuffer *buffer)
{
    auto *c = static_cast<Collected *>(gst_pad_get_element_private(pad));
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const auto *s = reinterpret_cast<const gint16 *>(map.data);
        const size_t frames = map.size / 4;
        size_t at = GST_BUFFER_PTS_IS_VALID(buffer) ? size_t(gst_util_uint64_scale(GST_BUFFER_PTS(buffer), 48000, GST_SECOND)) : c->left.size();
        if (c->left.size() < at + frames)
            c->left.resize(at + frames, 0);
        for (size_t i = 0; i < frames; ++i)
            c->left[at + i] = s[2 * i];
        gst_buffer_unmap(buffer, &map);
    }
    gst_buffer_unref(buffer);
    return GST_FLOW_OK;
}

// The packets through the decoder in this thread, a gap event for each lost
// one; with correction the decoder rebuilds a gap from the packet after it.
std::vector<gint16> decode(const Encoded &e, const std::vector<bool> &lost, bool useFec)
{
    Collected c;
    GstElement *dec = gst_element_factory_make("opusdec", nullptr);
    g_object_set(dec, "plc", TRUE, "use-inband-fec", gboolean(useFec), nullptr);
    GstPad *src = gst_pad_new("src", GST_PAD_SRC);
    GstPad *sink = gst_pad_new("sink", GST_PAD_SINK);
    gst_pad_set_element_private(sink, &c);
    gst_pad_set_chain_function(sink, collect);
    GstPad *decSink = gst_element_get_static_pad(dec, "sink");
    GstPad *decSrc = gst_element_get_static_pad(dec, "src");
    gst_pad_set_active(src, TRUE);
    gst_pad_set_active(sink, TRUE);
    gst_pad_link(src, decSink);
    gst_pad_link(decSrc, sink);
    gst_element_set_state(dec, GST_STATE_PLAYING);
    gst_pad_push_event(src, gst_event_new_stream_start("speech"));
    gst_pad_push_event(src, gst_event_new_caps(e.caps));
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    gst_pad_push_event(src, gst_event_new_segment(&segment));
    bool afterGap = false;
    for (size_t i = 0; i < e.packets.size(); ++i) {
        const Packet &p = e.packets[i];
        if (lost[i]) {
            gst_pad_push_event(src, gst_event_new_gap(p.pts, p.duration));
            afterGap = true;
            continue;
        }
        GstBuffer *b = gst_buffer_new_memdup(p.bytes.data(), p.bytes.size());
        GST_BUFFER_PTS(b) = p.pts;
        GST_BUFFER_DURATION(b) = p.duration;
        if (afterGap)
            GST_BUFFER_FLAG_SET(b, GST_BUFFER_FLAG_DISCONT);
        afterGap = false;
        gst_pad_push(src, b);
    }
    gst_pad_push_event(src, gst_event_new_eos());
    gst_element_set_state(dec, GST_STATE_NULL);
    gst_object_unref(decSink);
    gst_object_unref(decSrc);
    gst_object_unref(dec);
    gst_object_unref(src);
    gst_object_unref(sink);
    return c.left;
}

struct Score {
    qint64 blocks = 0, weak = 0;
    double snrSum = 0;
};

void score(const std::vector<gint16> &clean, const std::vector<gint16> &got, Score &s)
{
    constexpr size_t kBlock = 480;
    const size_t n = std::min(clean.size(), got.size());
    for (size_t at = 0; at + kBlock <= n; at += kBlock) {
        double energy = 0, error = 0;
        for (size_t i = at; i < at + kBlock; ++i) {
            const double c = clean[i], d = double(got[i]) - c;
            energy += c * c;
            error += d * d;
        }
        // Below about -45 dB of full scale the block is silence.
        if (energy / double(kBlock) < std::pow(32768.0 * 0.0056, 2))
            continue;
        const double snr = std::clamp(10.0 * std::log10(energy / std::max(error, 1e-9)), -10.0, 40.0);
        ++s.blocks;
        if (snr < 10.0)
            ++s.weak;
        s.snrSum += snr;
    }
}

// The packets lost: the same share of packets whatever their length, from
// a fixed draw.
std::vector<bool> lossOf(const Encoded &e, int lossPercent, quint32 seed)
{
    QRandomGenerator random(seed);
    std::vector<bool> out;
    for (const Packet &p : e.packets) {
        bool lost = false;
        const int tens = std::max<int>(1, int(p.duration / (10 * GST_MSECOND)));
        for (int t = 0; t < tens; ++t)
            lost = (random.generateDouble() < double(lossPercent) / 100.0 / double(tens)) || lost;
        out.push_back(lost);
    }
    return out;
}

enum Way { conceal10, conceal20, correctSeen, correctPlanned, correctPlannedConceal };

void BM_SpeechUnderLoss(benchmark::State &state)
{
    const int lossPercent = int(state.range(0));
    const Way way = Way(state.range(1));
    const QStringList all = clips();
    if (all.isEmpty()) {
        state.SkipWithError("no spoken clips (set SPEECH_CLIPS)");
        return;
    }
    const int frameMs = way == conceal10 ? 10 : 20;
    const bool encoderFec = way >= correctSeen;
    const bool decoderFec = way == correctSeen || way == correctPlanned;
    Score s;
    qint64 packets = 0, lostPackets = 0;
    for (auto _ : state) {
        quint32 seed = 20270102u;
        for (const QString &clip : all) {
            const int told = way == correctSeen ? lossPercent : std::max(lossPercent, SharedEncoder::kPlannedLossAtLeast);
            Encoded e = encode(clip, frameMs, encoderFec, encoderFec ? told : 0);
            if (e.packets.empty() || !e.caps) {
                state.SkipWithError("a clip did not encode");
                return;
            }
            const std::vector<bool> none(e.packets.size(), false);
            const std::vector<bool> lost = lossOf(e, lossPercent, seed++);
            packets += qint64(lost.size());
            lostPackets += std::count(lost.begin(), lost.end(), true);
            score(decode(e, none, decoderFec), decode(e, lost, decoderFec), s);
            gst_caps_unref(e.caps);
        }
    }
    state.counters["weak_percent"] = s.blocks ? 100.0 * double(s.weak) / double(s.blocks) : -1;
    state.counters["mean_snr_db"] = s.blocks ? s.snrSum / double(s.blocks) : 0;
    state.counters["lost_percent"] = packets ? 100.0 * double(lostPackets) / double(packets) : 0;
    state.counters["speech_blocks"] = double(s.blocks);

}

} // namespace

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    const char *names[] = {"conceal10", "conceal20", "correct20_seen", "correct20_planned", "correct20_planned_conceal"};
    for (int loss : {5, 15})
        for (int way = 0; way < 5; ++way)
            benchmark::RegisterBenchmark(QStringLiteral("SpeechUnderLoss/%1/loss:%2").arg(names[way]).arg(loss).toUtf8().constData(),
                                         BM_SpeechUnderLoss)
                ->Args({loss, way})
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
