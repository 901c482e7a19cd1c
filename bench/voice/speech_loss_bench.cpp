// How well speech comes through lost sound packets: spoken clips are
// encoded in each way below, a share of the packets is dropped (the same
// draw for every way), and the decoder covers each gap by its own
// concealment or by the next packet's in-band correction. Every 10 ms block
// is scored against the clip itself, brought to 48 kHz and lined up with the
// decoded sound: a block is weak when its error is more than a tenth of its
// energy (below 10 dB), and the mean of the blocks' signal-to-error ratio is
// given too. Silent blocks of the clip are left out. Scored against the
// packets' own lossless decode instead, a way that spoils speech without
// any loss would look perfect.
//
// The ways:
//   plain10:       the call's settings (510 kb/s stereo, fixed rate,
//                  10 ms, in-band correction on) as a plain encoder runs
//                  them, told of no loss; the decoder conceals the gaps;
//   told10/told20: the same told the loss seen, in 10 or 20 ms packets;
//   stereo510_20:  what the call sent under loss before: 20 ms stereo at
//                  510 kb/s, planned for at least 15 %;
//   stereo384_20:  the same at 384 kb/s;
//   call:          what the call sends under loss now
//                  (SharedEncoder::underLoss);
//   call_conceal:  those packets, the decoder concealing only.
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

// How one way encodes.
struct Settings {
    int frameMs = 10;
    int bitrate = 510000;
    int channels = 2;
    bool fec = true;
    int told = 0; // the loss the encoder is told, in percent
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

// Pulls every sample of a pipeline's appsink named "out".
template <typename Each>
bool pullAll(const QString &line, Each each)
{
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(line.toUtf8().constData(), &error);
    if (!pipeline) {
        if (error)
            g_error_free(error);
        return false;
    }
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (;;) {
        GstSample *sample = nullptr;
        g_signal_emit_by_name(sink, "pull-sample", &sample);
        if (!sample)
            break;
        each(sample);
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return true;
}

// The clip itself at 48 kHz, one channel.
std::vector<gint16> original(const QString &clip)
{
    std::vector<gint16> out;
    pullAll(QStringLiteral("filesrc location=\"%1\" ! wavparse ! audioconvert ! audioresample "
                           "! audio/x-raw,format=S16LE,rate=48000,channels=1 ! appsink name=out sync=false")
                .arg(clip),
            [&](GstSample *sample) {
                GstMapInfo map;
                GstBuffer *buffer = gst_sample_get_buffer(sample);
                if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                    const auto *s = reinterpret_cast<const gint16 *>(map.data);
                    out.insert(out.end(), s, s + map.size / 2);
                    gst_buffer_unmap(buffer, &map);
                }
            });
    return out;
}

Encoded encode(const QString &clip, const Settings &how)
{
    Encoded out;
    const QString line = QStringLiteral(
                             "filesrc location=\"%1\" ! wavparse ! audioconvert ! audioresample "
                             "! audio/x-raw,rate=48000,channels=%2 ! opusenc bitrate=%3 bitrate-type=cbr frame-size=%4 "
                             "inband-fec=%5 packet-loss-percentage=%6 ! appsink name=out sync=false")
                             .arg(clip)
                             .arg(how.channels)
                             .arg(how.bitrate)
                             .arg(how.frameMs)
                             .arg(how.fec ? "true" : "false")
                             .arg(how.fec ? how.told : 0);
    pullAll(line, [&](GstSample *sample) {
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
    });
    return out;
}

struct Collected {
    std::vector<gint16> first; // the first channel, from time 0
};

GstFlowReturn collect(GstPad *pad, GstObject *, GstBuffer *buffer)
{
    auto *c = static_cast<Collected *>(gst_pad_get_element_private(pad));
    int channels = 2;
    if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
        gst_structure_get_int(gst_caps_get_structure(caps, 0), "channels", &channels);
        gst_caps_unref(caps);
    }
    GstMapInfo map;
    if (channels > 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const auto *s = reinterpret_cast<const gint16 *>(map.data);
        const size_t frames = map.size / 2 / size_t(channels);
        size_t at = GST_BUFFER_PTS_IS_VALID(buffer) ? size_t(gst_util_uint64_scale(GST_BUFFER_PTS(buffer), 48000, GST_SECOND)) : c->first.size();
        if (c->first.size() < at + frames)
            c->first.resize(at + frames, 0);
        for (size_t i = 0; i < frames; ++i)
            c->first[at + i] = s[size_t(channels) * i];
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
    return c.first;
}

// Where the decoded sound lines up with the clip: the shift, in samples,
// of the strongest correlation over the clip's loudest half second.
long lagOf(const std::vector<gint16> &clip, const std::vector<gint16> &got)
{
    constexpr size_t kWindow = 24000;
    constexpr long kMost = 2400;
    if (clip.size() < kWindow + 2 * kMost)
        return 0;
    size_t from = size_t(kMost);
    double loudest = -1;
    for (size_t at = size_t(kMost); at + kWindow + size_t(kMost) <= clip.size(); at += 4800) {
        double e = 0;
        for (size_t i = at; i < at + kWindow; i += 4)
            e += double(clip[i]) * clip[i];
        if (e > loudest) {
            loudest = e;
            from = at;
        }
    }
    long best = 0;
    double bestSum = -1e300;
    for (long lag = -kMost; lag <= kMost; ++lag) {
        double sum = 0;
        for (size_t i = from; i < from + kWindow; ++i) {
            const long j = long(i) + lag;
            if (j >= 0 && size_t(j) < got.size())
                sum += double(clip[i]) * got[size_t(j)];
        }
        if (sum > bestSum) {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

struct Score {
    qint64 blocks = 0, weak = 0;
    double snrSum = 0;
};

// Each 10 ms block of speech of the clip against the same time of the
// decoded sound, shifted by lag.
void score(const std::vector<gint16> &clip, const std::vector<gint16> &got, long lag, Score &s)
{
    constexpr size_t kBlock = 480;
    for (size_t at = 0; at + kBlock <= clip.size(); at += kBlock) {
        if (long(at) + lag < 0 || size_t(long(at) + lag) + kBlock > got.size())
            continue;
        double energy = 0, error = 0;
        for (size_t i = at; i < at + kBlock; ++i) {
            const double c = clip[i], d = double(got[size_t(long(i) + lag)]) - c;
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

struct Way {
    const char *name;
    Settings (*settings)(int loss);
    bool decoderFec;
};

Settings callUnderLoss(int loss)
{
    const auto under = SharedEncoder::underLoss(loss, 510000, true, 10);
    return {.frameMs = under.frameMs, .bitrate = int(under.bitrate), .channels = under.channels, .fec = true, .told = under.plannedLoss};
}

const Way kWays[] = {
    {"plain10", [](int) { return Settings{.frameMs = 10, .bitrate = 510000, .channels = 2, .fec = true, .told = 0}; }, true},
    {"told10", [](int loss) { return Settings{.frameMs = 10, .bitrate = 510000, .channels = 2, .fec = true, .told = loss}; }, true},
    {"told20", [](int loss) { return Settings{.frameMs = 20, .bitrate = 510000, .channels = 2, .fec = true, .told = loss}; }, true},
    {"stereo510_20", [](int loss) { return Settings{.frameMs = 20, .bitrate = 510000, .channels = 2, .fec = true, .told = std::max(loss, 15)}; }, true},
    {"stereo384_20", [](int loss) { return Settings{.frameMs = 20, .bitrate = 384000, .channels = 2, .fec = true, .told = std::max(loss, 15)}; }, true},
    {"call", callUnderLoss, true},
    {"call_conceal", callUnderLoss, false},
};

void BM_SpeechUnderLoss(benchmark::State &state)
{
    const int lossPercent = int(state.range(0));
    const Way &way = kWays[state.range(1)];
    const QStringList all = clips();
    if (all.isEmpty()) {
        state.SkipWithError("no spoken clips (set SPEECH_CLIPS)");
        return;
    }
    Score s;
    qint64 packets = 0, lostPackets = 0;
    for (auto _ : state) {
        quint32 seed = 20270102u;
        for (const QString &clip : all) {
            const std::vector<gint16> heard = original(clip);
            Encoded e = encode(clip, way.settings(lossPercent));
            if (e.packets.empty() || !e.caps || heard.empty()) {
                state.SkipWithError("a clip did not encode");
                return;
            }
            const std::vector<bool> none(e.packets.size(), false);
            const std::vector<bool> lost = lossOf(e, lossPercent, seed++);
            packets += qint64(lost.size());
            lostPackets += std::count(lost.begin(), lost.end(), true);
            // Lined up on the lossless decode, which has the codec's delay.
            const long lag = lagOf(heard, decode(e, none, way.decoderFec));
            score(heard, lossPercent ? decode(e, lost, way.decoderFec) : decode(e, none, way.decoderFec), lag, s);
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
    for (int loss : {0, 5, 15})
        for (size_t way = 0; way < std::size(kWays); ++way)
            benchmark::RegisterBenchmark(QStringLiteral("SpeechUnderLoss/%1/loss:%2").arg(kWays[way].name).arg(loss).toUtf8().constData(),
                                         BM_SpeechUnderLoss)
                ->Args({loss, long(way)})
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
