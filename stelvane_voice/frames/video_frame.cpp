/*
 * Draws one still picture from a video file with a GStreamer pipeline that is paused but not
 * played. playerFrame waits for the first frame, seeks to the time frameAt chooses, pulls the
 * frame held at the sink and has it encoded as PNG. It blocks, so videoFrame runs it on a worker
 * and bounds the whole wait.
 */
#include "stelvane_voice/frames/video_frame.h"

#include "stelvane_base/pending.h"
#include "stelvane_base/worker.h"
#include "stelvane_voice/gst/gst_runtime.h"

#include <QBuffer>
#include <QImage>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>

namespace stelvane::voice {

namespace {

// Limits a single wait. playerFrame has three of them, together up to 24 s, just within the 25 s
// of videoFrame.
constexpr GstClockTime stepNs = 8 * GST_SECOND;

// Waits for the pipeline to settle after a change of state or a seek.
bool settled(GstElement *pipeline) {
    GstState state = GST_STATE_NULL;
    return gst_element_get_state(pipeline, &state, nullptr, stepNs) == GST_STATE_CHANGE_SUCCESS &&
           state == GST_STATE_PAUSED;
}

std::optional<QByteArray> pngOf(GstSample *sample) {
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return std::nullopt;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return std::nullopt;
    // The image borrows the mapped memory, so the buffer may be unmapped only after the PNG is
    // written.
    const QImage frame(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                       int(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0)), QImage::Format_RGBX8888);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    const bool ok = frame.copy().save(&out, "PNG");
    gst_buffer_unmap(buffer, &map);
    if (!ok)
        return std::nullopt;
    return png;
}

} // namespace

qint64 frameAt(qint64 d) {
    constexpr qint64 second = 1000000;
    if (d <= 0)
        return second;
    // A 1.2 s video gives 0.6 s, a 5 s one 1 s because a tenth would be too early, and a 20 minute
    // one 60 s instead of 120.
    const qint64 floor = d >= 2 * second ? second : d / 2;
    return std::min(std::max(d / 10, floor), 60 * second);
}

std::optional<QByteArray> playerFrame(const QString &path) {
    gst::ensureGst();
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(
        "filesrc name=src ! decodebin ! videoconvert ! videoscale ! video/x-raw,format=RGBx ! appsink name=sink",
        &error);
    // An error can be set although a pipeline came back, so only a null pipeline counts as
    // failure.
    if (error)
        g_error_free(error);
    if (!pipeline)
        return std::nullopt;
    std::optional<QByteArray> png;
    GstElement *src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    if (src && sink) {
        g_object_set(src, "location", path.toUtf8().constData(), nullptr);
        g_object_set(sink, "sync", FALSE, nullptr);
        gst_element_set_state(pipeline, GST_STATE_PAUSED);
        if (settled(pipeline)) {
            gint64 duration = 0;
            // Zero stands for an unknown length, for which frameAt answers 1 s.
            if (!gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) || duration < 0)
                duration = 0;
            const qint64 at = frameAt(duration / 1000);
            const gint64 atNs = std::min<gint64>(at * 1000, duration > 0 ? duration - 1 : at * 1000);
            // The flush discards the frame held from the start so that the sink takes a new one.
            // Seeking to a key frame is quick, but the picture may lie somewhat away from atNs.
            gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                    GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), atNs);
            settled(pipeline); // goes on with what is drawn when the seek is slow
            if (GstSample *sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), stepNs)) {
                png = pngOf(sample);
                gst_sample_unref(sample);
            }
        }
    }
    // A pipeline has to be back in the NULL state before its last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    if (src)
        gst_object_unref(src);
    if (sink)
        gst_object_unref(sink);
    gst_object_unref(pipeline);
    return png;
}

QCoro::Task<std::optional<QByteArray>> videoFrame(QString path) {
    auto framing = stelvane::runAside([path] {
        try {
            return playerFrame(path);
        } catch (const std::exception &) {
            return std::optional<QByteArray>{}; // a media error is no frame
        }
    });
    auto bounded = stelvane::within<std::optional<QByteArray>>(25000, std::move(framing));
    // The outer optional is empty when time ran out, the inner one when there was no frame; the
    // caller sees both as none.
    const std::optional<std::optional<QByteArray>> got = co_await std::move(bounded);
    if (!got)
        co_return std::nullopt;
    co_return *got;
}

} // namespace stelvane::voice
