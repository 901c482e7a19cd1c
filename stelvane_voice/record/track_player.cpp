/*
 * Plays a headerless PCM file through a GStreamer pipeline that parses it, scales it with a volume
 * element and hands it to a sink. The constructor builds the pipeline and leaves it paused; the
 * other calls then work by state changes, seeks and property writes on it. Callers count in
 * samples and GStreamer in nanoseconds, so seek and position convert. The sink description is
 * shared by the whole process behind a mutex and read once per player, at construction.
 */
#include "stelvane_voice/record/track_player.h"

#include "stelvane_voice/gst/gst_internal.h"
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/record/pcm_mix.h"

#include <QFile>

#include <algorithm>
#include <mutex>

namespace stelvane::voice::record {

namespace {

std::mutex g_sinkLock;
QString g_sink = QStringLiteral("autoaudiosink");

QString sinkNow()
{
    std::lock_guard guard(g_sinkLock);
    return g_sink;
}

} // namespace

void TrackPlayer::setSink(const QString &sink)
{
    std::lock_guard guard(g_sinkLock);
    // Reaches only players made afterwards; an existing pipeline keeps its sink.
    g_sink = sink;
}

TrackPlayer::TrackPlayer(const QString &pcmPath)
{
    gst::ensureGst();
    const QString description = QStringLiteral(
        "filesrc name=src ! rawaudioparse format=pcm pcm-format=s16le sample-rate=48000 num-channels=1 "
        "! audioconvert ! volume name=gain ! audioconvert ! audioresample ! %1").arg(sinkNow());
    QString why;
    _pipeline = gst::parsePipeline(description, why);
    if (!_pipeline)
        throw RecordingError(QStringLiteral("The recording couldn't be opened (%1).").arg(why));
    GstElement *src = gst_bin_get_by_name(GST_BIN(_pipeline), "src");
    // Set as a property, not written into the description, so that spaces or quotes in the path
    // are never parsed as pipeline syntax.
    g_object_set(src, "location", QFile::encodeName(pcmPath).constData(), nullptr);
    gst_object_unref(src);
    _volume = gst_bin_get_by_name(GST_BIN(_pipeline), "gain");
    gst_element_set_state(_pipeline, GST_STATE_PAUSED);
    // Prerolled, so that a seek lands at once.
    if (gst_element_get_state(_pipeline, nullptr, nullptr, 10 * GST_SECOND) == GST_STATE_CHANGE_FAILURE) {
        // The destructor doesn't run when a constructor throws, so both references are given back
        // here, after the pipeline is stopped.
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        gst_object_unref(_volume);
        gst_object_unref(_pipeline);
        _pipeline = nullptr;
        throw RecordingError(QStringLiteral("The recording couldn't be opened (a track would not play)."));
    }
}

TrackPlayer::~TrackPlayer()
{
    if (_pipeline) {
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        gst_object_unref(_volume);
        gst_object_unref(_pipeline);
    }
}

void TrackPlayer::play() { gst_element_set_state(_pipeline, GST_STATE_PLAYING); }

void TrackPlayer::pause()
{
    gst_element_set_state(_pipeline, GST_STATE_PAUSED);
    gst_element_get_state(_pipeline, nullptr, nullptr, 2 * GST_SECOND);
}

void TrackPlayer::seek(qint64 sample)
{
    // Multiplying first keeps the fraction: at 48,000 samples a second, sample 72,000 becomes
    // 1,500,000,000 ns.
    const gint64 ns = gint64(std::max<qint64>(sample, 0)) * GST_SECOND / kRecordingRate;
    gst_element_seek_simple(_pipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), ns);
    // A flushing seek makes the pipeline preroll again; the wait for that is limited to 2 s.
    gst_element_get_state(_pipeline, nullptr, nullptr, 2 * GST_SECOND);
}

qint64 TrackPlayer::position() const
{
    gint64 ns = 0;
    if (!gst_element_query_position(_pipeline, GST_FORMAT_TIME, &ns) || ns < 0)
        return 0;
    return qint64(ns * kRecordingRate / GST_SECOND);
}

void TrackPlayer::setGain(double gain)
{
    // The clamped value is what gain() reports, so it matches what is applied.
    _gain = std::clamp(gain, 0.0, 2.0);
    g_object_set(_volume, "volume", _gain, nullptr);
}

} // namespace stelvane::voice::record
