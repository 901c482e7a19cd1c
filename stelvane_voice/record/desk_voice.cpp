/*
 * Records a voice message from a GStreamer source into memory, up to a fixed length, and keeps it
 * as a WAV file; it also works out the playing time of WAV, Ogg and MP4 bytes. Once started, the
 * pipeline's appsink posts chunks through a bridge to the recorder, which stores them and measures
 * their loudness. Finishing writes the file and cancelling drops the samples. Both, like a new
 * start and destruction, first go through the same stop step, which leaves the samples alone.
 */
#include "stelvane_voice/record/desk_voice.h"

#include "stelvane_base/durable_file.h"
#include "stelvane_voice/gst/gst_internal.h"
#include "stelvane_voice/gst/gst_runtime.h"

#include <QDateTime>
#include <QDir>
#include <QtEndian>

#include <gst/app/gstappsink.h>

#include <algorithm>
#include <cmath>

namespace stelvane::voice::record {

namespace {

// Two bytes per mono sample, hence even; with even chunks the buffer fills to exactly this size.
constexpr qsizetype kMostBytes = qsizetype(DeskVoice::kSeconds) * DeskVoice::kRate * 2;

// These readers do not check bounds; callers must test the size before reading.
quint32 voiceLe32(const QByteArray &b, qsizetype at) {
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(b.constData() + at));
}
quint16 voiceLe16(const QByteArray &b, qsizetype at) {
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(b.constData() + at));
}
quint32 voiceBe32(const QByteArray &b, qsizetype at) {
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(b.constData() + at));
}
quint64 voiceBe64(const QByteArray &b, qsizetype at) {
    return qFromBigEndian<quint64>(reinterpret_cast<const uchar *>(b.constData() + at));
}

QByteArray wavOf(const QByteArray &pcm) {
    QByteArray out(44, '\0');
    auto put32 = [&out](qsizetype at, quint32 v) { qToLittleEndian(v, reinterpret_cast<uchar *>(out.data() + at)); };
    auto put16 = [&out](qsizetype at, quint16 v) { qToLittleEndian(v, reinterpret_cast<uchar *>(out.data() + at)); };
    out.replace(0, 4, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 100 bytes of sound give 136.
    put32(4, quint32(36 + pcm.size()));
    out.replace(8, 8, "WAVEfmt ");
    put32(16, 16);
    put16(20, 1); // PCM
    put16(22, 1); // mono
    put32(24, DeskVoice::kRate);
    put32(28, DeskVoice::kRate * 2);
    put16(32, 2);
    put16(34, 16);
    out.replace(36, 4, "data");
    put32(40, quint32(pcm.size()));
    return out + pcm;
}

// Walks the chunks after the 12-byte RIFF header. The byte rate must be met before the data chunk,
// otherwise the length is 0.
qint64 wavLength(const QByteArray &b) {
    quint32 byteRate = 0;
    for (qsizetype at = 12; at + 8 <= b.size();) {
        const QByteArray id = b.mid(at, 4);
        const quint32 size = voiceLe32(b, at + 4);
        if (id == "fmt " && size >= 16 && at + 8 + 16 <= b.size())
            byteRate = voiceLe32(b, at + 8 + 8);
        // A declared size beyond the end counts only the bytes present. At 32000 bytes per second,
        // 64000 bytes give 2000 ms.
        if (id == "data")
            return byteRate ? qint64(qMin<qint64>(size, b.size() - at - 8)) * 1000 / byteRate : 0;
        // Chunks are padded to an even length: one of 5 bytes at 12 puts the next at 26.
        at += 8 + qsizetype(size) + (size & 1);
    }
    return 0;
}

qint64 oggLength(const QByteArray &b) {
    // The rate and the samples to skip from the first packet; the length from
    // the last page's granule position.
    qint64 rate = 0;
    qint64 skip = 0;
    const qsizetype opus = b.indexOf("OpusHead");
    const qsizetype vorbis = b.indexOf("\x01vorbis");
    if (opus >= 0 && opus + 12 <= b.size()) {
        rate = 48000; // Opus granules count 48 kHz samples whatever the input rate
        skip = voiceLe16(b, opus + 10);
    } else if (vorbis >= 0 && vorbis + 16 <= b.size()) {
        rate = voiceLe32(b, vorbis + 12);
    }
    if (rate <= 0)
        return 0;
    // Searches backwards for a page with a positive granule position, since a page on which no
    // packet ends carries -1. For Opus, granule 96312 with 312 samples to skip gives 2000 ms.
    for (qsizetype at = b.lastIndexOf("OggS"); at >= 0;) {
        if (at + 14 <= b.size()) {
            const qint64 granule =
                qint64(qFromLittleEndian<quint64>(reinterpret_cast<const uchar *>(b.constData() + at + 6)));
            if (granule > 0)
                return std::max<qint64>(0, granule - skip) * 1000 / rate;
        }
        // Going on from -1 would make Qt search from the end again, and the loop would not finish.
        if (at == 0)
            break;
        at = b.lastIndexOf("OggS", at - 1);
    }
    return 0;
}

// The box of a type among the boxes from `from` to `to`: its content's start
// and end.
std::pair<qsizetype, qsizetype> boxIn(const QByteArray &b, qsizetype from, qsizetype to, const char *type) {
    for (qsizetype at = from; at + 8 <= to;) {
        qint64 size = voiceBe32(b, at);
        qsizetype head = 8;
        // A size of 1 means that a 64-bit size follows the type, and 0 that the box runs to the
        // end of its parent.
        if (size == 1 && at + 16 <= to) {
            size = qint64(voiceBe64(b, at + 8));
            head = 16;
        } else if (size == 0) {
            size = to - at;
        }
        if (size < head || at + size > to)
            return {-1, -1};
        if (b.mid(at + 4, 4) == type)
            return {at + head, at + qsizetype(size)};
        at += qsizetype(size);
    }
    return {-1, -1};
}

qint64 mp4Length(const QByteArray &b) {
    const auto [moov, moovEnd] = boxIn(b, 0, b.size(), "moov");
    if (moov < 0)
        return 0;
    const auto [mvhd, mvhdEnd] = boxIn(b, moov, moovEnd, "mvhd");
    if (mvhd < 0 || mvhd + 4 > mvhdEnd)
        return 0;
    // Version 1 has 64-bit times and duration, which moves the time scale from offset 12 to 20. A
    // duration of 1500 at scale 600 gives 2500 ms.
    const bool wide = b.at(mvhd) == 1;
    const qsizetype scaleAt = mvhd + 4 + (wide ? 16 : 8);
    if (scaleAt + (wide ? 12 : 8) > mvhdEnd)
        return 0;
    const quint32 scale = voiceBe32(b, scaleAt);
    const quint64 duration = wide ? voiceBe64(b, scaleAt + 4) : voiceBe32(b, scaleAt + 4);
    return scale ? qint64(duration * 1000 / scale) : 0;
}

} // namespace

DeskVoice::DeskVoice(Source source, QObject *parent) : QObject(parent), _source(std::move(source)) {
    _folder = QDir::temp().filePath(QStringLiteral("stelvane-voice"));
}

DeskVoice::~DeskVoice() { stop(); }

// Starting over discards a recording under way and its samples.
QVariantMap DeskVoice::start() {
    stop();
    _pcm.clear();
    _level = 0;
    _full = false;
    gst::ensureGst();
    const QString source = _source ? _source() : QStringLiteral("autoaudiosrc");
    const QString description =
        source + QStringLiteral(" ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=%1,channels=1,"
                                "layout=interleaved ! appsink name=out sync=false")
                     .arg(kRate);
    QString why;
    GstElement *pipeline = gst::parsePipeline(description, why);
    if (!pipeline)
        throw gst::MediaError(why.isEmpty() ? QStringLiteral("The microphone could not be started") : why);
    gst_object_set_name(GST_OBJECT(pipeline), "voice-message");
    gst::trackPipeline(pipeline);
    _bridge = std::make_shared<gst::Bridge>();
    _bridge->target = this;
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    GstAppSinkCallbacks callbacks{};
    // GStreamer calls this on a streaming thread, so it does not touch the recorder's state but
    // posts the bytes through the bridge.
    callbacks.new_sample = [](GstAppSink *s, gpointer data) -> GstFlowReturn {
        const QByteArray bytes = gst::pullSampleBytes(s);
        if (bytes.isEmpty())
            return GST_FLOW_OK;
        gst::Bridge &bridge = gst::bridgeOf(data);
        bridge.post([t = bridge.target, bytes] { static_cast<DeskVoice *>(t)->take(bytes); });
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, gst::bridgeData(_bridge),
                               [](gpointer data) { delete static_cast<gst::BridgeRef *>(data); });
    // Looking the sink up by name gave a reference of our own; the pipeline keeps its own.
    gst_object_unref(sink);
    // Set before playing, so that stop can release the pipeline on failure and take accepts
    // chunks.
    _pipeline = pipeline;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        stop();
        throw gst::MediaError(QStringLiteral("The microphone could not be started"));
    }
    return {{QStringLiteral("ok"), true}, {QStringLiteral("seconds"), kSeconds}};
}

void DeskVoice::take(const QByteArray &pcm) {
    if (!_pipeline || _full)
        return;
    const qsizetype room = kMostBytes - _pcm.size();
    // Cuts to the room left and to whole 16-bit samples: 321 bytes become 320.
    const QByteArray kept = pcm.left(std::max<qsizetype>(0, std::min(room, pcm.size())) & ~qsizetype(1));
    _pcm += kept;
    double sum = 0;
    const qsizetype samples = kept.size() / 2;
    for (qsizetype i = 0; i < samples; ++i) {
        const double v = qint16(voiceLe16(kept, i * 2)) / 32768.0;
        sum += v * v;
    }
    if (samples > 0) {
        // Decibels below full scale, -60 dB and less as silence.
        const double rms = std::sqrt(sum / double(samples));
        // Maps -60..0 dB to 0..1 for this chunk alone: an RMS of 0.1 is -20 dB, giving about 0.67.
        // Zero is handled apart because its logarithm is not finite.
        _level = rms > 0 ? std::clamp((20 * std::log10(rms) + 60) / 60, 0.0, 1.0) : 0.0;
    }
    // The pipeline stays up when full; further chunks are ignored and the level reads 0 until
    // finish or cancel.
    if (_pcm.size() >= kMostBytes)
        _full = true;
}

double DeskVoice::level() const { return _pipeline && !_full ? _level : 0.0; }

QVariantMap DeskVoice::finish() {
    if (!_pipeline)
        throw gst::MediaError(QStringLiteral("No voice message is being recorded."));
    stop();
    QDir().mkpath(_folder);
    const QString path =
        QDir(_folder).filePath(QStringLiteral("voice-%1.wav").arg(QDateTime::currentMSecsSinceEpoch()));
    QString error;
    // Moved out before writing, so the recorder holds no samples afterwards, whether or not the
    // write succeeds.
    const QByteArray pcm = std::exchange(_pcm, QByteArray());
    if (!durable::writeAtomic(path, wavOf(pcm), durable::Access::OwnerOnly, &error))
        throw gst::MediaError(QStringLiteral("The voice message could not be kept: %1").arg(error));
    return {{QStringLiteral("path"), path}, {QStringLiteral("millis"), qint64(pcm.size() / 2) * 1000 / kRate}};
}

void DeskVoice::cancel() {
    stop();
    _pcm.clear();
    _full = false;
}

// May be called repeatedly or with nothing running. The samples stay, because finish still needs
// them.
void DeskVoice::stop() {
    if (_bridge)
        _bridge->cut();
    _bridge.reset();
    if (_pipeline) {
        // GStreamer requires an element to be in the NULL state before its last reference goes.
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        gst_object_unref(_pipeline);
        _pipeline = nullptr;
    }
    _level = 0;
}

// Chooses the parser by the leading bytes, not a file name; unknown formats give 0, as do files
// whose length cannot be read.
qint64 DeskVoice::lengthOf(const QByteArray &bytes) {
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WAVE")
        return wavLength(bytes);
    if (bytes.startsWith("OggS"))
        return oggLength(bytes);
    if (bytes.size() >= 8 && bytes.mid(4, 4) == "ftyp")
        return mp4Length(bytes);
    return 0;
}

} // namespace stelvane::voice::record
