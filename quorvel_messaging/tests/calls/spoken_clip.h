#pragma once

// Speech for call tests: the spoken clips of the speech recogniser's test
// data after a lead of silence, as one clip; that clip through a plain
// Opus encoder and decoder losing packets, as the call's settings run
// without the call; and the share of its 10 ms blocks of speech that came
// out weak (below 10 dB against the clip).

#include <gst/gst.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvel::call_testing {

struct SpokenClip {
    QString path;                 // a WAV file, 16 kHz mono
    std::vector<qint16> samples;  // the clip at 48 kHz, one channel
    qint64 speechFrom = 0;        // where the lead ends, in samples
};

// The clips after `leadSeconds` of silence, then a second of silence, made
// by sox into folder; an empty path when the clips or sox are missing.
inline SpokenClip spokenClip(const QString &folder, int leadSeconds)
{
    SpokenClip out;
    const QDir dir(QStringLiteral("/usr/share/pocketsphinx/test/data/librivox"));
    QStringList parts;
    for (const QString &f : dir.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name))
        parts << dir.filePath(f);
    if (parts.isEmpty())
        return out;
    const QString lead = QDir(folder).filePath(QStringLiteral("lead.wav"));
    const QString path = QDir(folder).filePath(QStringLiteral("spoken.wav"));
    const QString raw = QDir(folder).filePath(QStringLiteral("spoken-48k.raw"));
    auto sox = [](const QStringList &args) {
        QProcess p;
        p.start(QStringLiteral("sox"), args);
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    if (!sox({"-n", "-r", "16000", "-c", "1", "-b", "16", lead, "trim", "0", QString::number(leadSeconds)}))
        return out;
    if (!sox(QStringList{lead} + parts + QStringList{path, "pad", "0", "1"}))
        return out;
    if (!sox({path, "-t", "raw", "-r", "48000", "-e", "signed", "-b", "16", "-c", "1", raw}))
        return out;
    QFile f(raw);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray bytes = f.readAll();
    out.samples.resize(size_t(bytes.size() / 2));
    std::memcpy(out.samples.data(), bytes.constData(), out.samples.size() * 2);
    out.path = path;
    out.speechFrom = qint64(leadSeconds) * 48000;
    return out;
}

namespace plain_opus {

struct Packet {
    GstClockTime pts = 0, duration = 0;
    std::vector<guint8> bytes;
};

struct Collected {
    std::vector<qint16> first; // the first channel, from time 0
};

inline GstFlowReturn collect(GstPad *pad, GstObject *, GstBuffer *buffer)
{
    auto *c = static_cast<Collected *>(gst_pad_get_element_private(pad));
    int channels = 2;
    if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
        gst_structure_get_int(gst_caps_get_structure(caps, 0), "channels", &channels);
        gst_caps_unref(caps);
    }
    GstMapInfo map;
    if (channels > 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const auto *s = reinterpret_cast<const qint16 *>(map.data);
        const size_t frames = map.size / 2 / size_t(channels);
        const size_t at = GST_BUFFER_PTS_IS_VALID(buffer)
            ? size_t(gst_util_uint64_scale(GST_BUFFER_PTS(buffer), 48000, GST_SECOND)) : c->first.size();
        if (c->first.size() < at + frames)
            c->first.resize(at + frames, 0);
        for (size_t i = 0; i < frames; ++i)
            c->first[at + i] = s[size_t(channels) * i];
        gst_buffer_unmap(buffer, &map);
    }
    gst_buffer_unref(buffer);
    return GST_FLOW_OK;
}

} // namespace plain_opus

// The clip through GStreamer's own Opus encoder at the call's settings
// (510 kb/s, fixed rate, two channels, 10 ms packets, in-band correction
// on), a share of its packets lost at random, and its decoder concealing
// each gap or rebuilding it from the next packet: what the call's settings
// give without the call. At 48 kHz, one channel.
inline std::vector<qint16> plainOpusThroughLoss(const QString &wav, double lossRate, quint32 seed)
{
    using namespace plain_opus;
    gst_init(nullptr, nullptr);
    std::vector<Packet> packets;
    GstCaps *caps = nullptr;
    const QString line = QStringLiteral("filesrc location=\"%1\" ! wavparse ! audioconvert ! audioresample "
                                        "! audio/x-raw,rate=48000,channels=2 ! opusenc bitrate=510000 bitrate-type=cbr "
                                        "frame-size=10 inband-fec=true ! appsink name=out sync=false")
                             .arg(wav);
    GstElement *pipeline = gst_parse_launch(line.toUtf8().constData(), nullptr);
    if (!pipeline)
        return {};
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (;;) {
        GstSample *sample = nullptr;
        g_signal_emit_by_name(sink, "pull-sample", &sample);
        if (!sample)
            break;
        if (!caps)
            caps = gst_caps_copy(gst_sample_get_caps(sample));
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            packets.push_back({GST_BUFFER_PTS(buffer), GST_BUFFER_DURATION(buffer), {map.data, map.data + map.size}});
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    if (!caps)
        return {};

    Collected c;
    GstElement *dec = gst_element_factory_make("opusdec", nullptr);
    g_object_set(dec, "plc", TRUE, "use-inband-fec", TRUE, nullptr);
    GstPad *src = gst_pad_new("src", GST_PAD_SRC);
    GstPad *in = gst_pad_new("sink", GST_PAD_SINK);
    gst_pad_set_element_private(in, &c);
    gst_pad_set_chain_function(in, collect);
    GstPad *decSink = gst_element_get_static_pad(dec, "sink");
    GstPad *decSrc = gst_element_get_static_pad(dec, "src");
    gst_pad_set_active(src, TRUE);
    gst_pad_set_active(in, TRUE);
    gst_pad_link(src, decSink);
    gst_pad_link(decSrc, in);
    gst_element_set_state(dec, GST_STATE_PLAYING);
    gst_pad_push_event(src, gst_event_new_stream_start("plain"));
    gst_pad_push_event(src, gst_event_new_caps(caps));
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    gst_pad_push_event(src, gst_event_new_segment(&segment));
    QRandomGenerator random(seed);
    bool afterGap = false;
    for (const Packet &p : packets) {
        if (random.generateDouble() < lossRate) {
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
    gst_object_unref(in);
    gst_caps_unref(caps);
    return c.first;
}

// The shift, in samples, that best lines `got` up with the clip's speech:
// first by the energy of 10 ms blocks over up to `mostSeconds` either way,
// then sample by sample over the loudest second.
inline long lagOf(const SpokenClip &clip, const std::vector<qint16> &got, int mostSeconds)
{
    constexpr size_t kBlock = 480;
    auto energies = [](const std::vector<qint16> &s) {
        std::vector<double> e(s.size() / kBlock, 0.0);
        for (size_t b = 0; b < e.size(); ++b)
            for (size_t i = b * kBlock; i < (b + 1) * kBlock; ++i)
                e[b] += double(s[i]) * s[i];
        for (double &v : e)
            v = std::sqrt(v);
        return e;
    };
    const std::vector<double> a = energies(clip.samples), b = energies(got);
    const long most = long(mostSeconds) * 100;
    long coarse = 0;
    double best = -1;
    for (long lag = -most; lag <= most; ++lag) {
        double sum = 0;
        for (size_t i = size_t(clip.speechFrom / long(kBlock)); i < a.size(); ++i) {
            const long j = long(i) + lag;
            if (j >= 0 && size_t(j) < b.size())
                sum += a[i] * b[size_t(j)];
        }
        if (sum > best) {
            best = sum;
            coarse = lag;
        }
    }
    // The loudest second of speech.
    size_t from = size_t(clip.speechFrom);
    double loudest = -1;
    for (size_t at = size_t(clip.speechFrom); at + 48000 <= clip.samples.size(); at += 4800) {
        double e = 0;
        for (size_t i = at; i < at + 48000; i += 8)
            e += double(clip.samples[i]) * clip.samples[i];
        if (e > loudest) {
            loudest = e;
            from = at;
        }
    }
    long fine = coarse * long(kBlock);
    double bestSum = -1e300;
    for (long lag = coarse * long(kBlock) - 960; lag <= coarse * long(kBlock) + 960; ++lag) {
        double sum = 0;
        for (size_t i = from; i < from + 48000; ++i) {
            const long j = long(i) + lag;
            if (j >= 0 && size_t(j) < got.size())
                sum += double(clip.samples[i]) * got[size_t(j)];
        }
        if (sum > bestSum) {
            bestSum = sum;
            fine = lag;
        }
    }
    return fine;
}

struct SpeechScore {
    long blocks = 0, weak = 0;
    double weakShare() const { return blocks ? double(weak) / double(blocks) : 1.0; }
};

// Each 10 ms block of the clip's speech against `got` shifted by lag, each
// block taken where it lines up best within 10 ms of where the last good
// block did: a receiver's buffer moves the sound by a few milliseconds
// now and then (concealment adds or takes a little), which a listener does
// not hear as loss. Blocks of silence (below about -45 dB of full scale)
// are left out.
inline SpeechScore scoreSpeech(const SpokenClip &clip, const std::vector<qint16> &got, long lag)
{
    constexpr size_t kBlock = 480;
    constexpr long kDrift = 480;
    SpeechScore s;
    long here = lag;
    for (size_t at = size_t(clip.speechFrom); at + kBlock <= clip.samples.size(); at += kBlock) {
        double energy = 0;
        for (size_t i = at; i < at + kBlock; ++i)
            energy += double(clip.samples[i]) * clip.samples[i];
        if (energy / double(kBlock) < std::pow(32768.0 * 0.0056, 2))
            continue;
        double least = -1;
        long where = here;
        for (long l = here - kDrift; l <= here + kDrift; ++l) {
            if (long(at) + l < 0 || size_t(long(at) + l) + kBlock > got.size())
                continue;
            double error = 0;
            for (size_t i = at; i < at + kBlock && (least < 0 || error < least); ++i) {
                const double d = double(got[size_t(long(i) + l)]) - clip.samples[i];
                error += d * d;
            }
            if (least < 0 || error < least) {
                least = error;
                where = l;
            }
        }
        ++s.blocks;
        const bool good = least >= 0 && 10.0 * std::log10(energy / std::max(least, 1e-9)) >= 10.0;
        if (good)
            here = where;
        else
            ++s.weak;
    }
    return s;
}

} // namespace quorvel::call_testing
