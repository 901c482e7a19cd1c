/*
 * Runs a small GStreamer pipeline beside a sound capture. The capture pushes its raw buffers into
 * the appsrc, they are converted and resampled, and the appsink hands the bytes through a bridge
 * to the tap's callback. The bridge stands between the streaming thread and the tap, so the
 * destructor cuts it before it takes anything else apart.
 */
#include "stelvane_voice/gst/pcm_tap.h"

#include "stelvane_voice/gst/gst_internal.h"
#include "stelvane_voice/gst/gst_runtime.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <atomic>

namespace stelvane::voice::gst {

namespace {
std::atomic<int> g_serial{0};
}

std::unique_ptr<PcmTap> PcmTap::open(std::shared_ptr<LocalTrack> track, int rate, int channels,
                                     std::function<void(const QByteArray &)> onPcm)
{
    ensureGst();
    if (!track || track->kind() != u"audio")
        throw MediaError(QStringLiteral("Only a sound capture can be tapped."));
    const QString description =
        QStringLiteral("appsrc name=in is-live=true format=time ! audioconvert ! audioresample "
                       "! audio/x-raw,format=S16LE,rate=%1,channels=%2,layout=interleaved ! appsink name=out sync=false")
            .arg(rate)
            .arg(channels);
    QString why;
    GstElement *pipeline = parsePipeline(description, why);
    if (!pipeline)
        throw MediaError(QStringLiteral("The sound could not be tapped: %1").arg(why));
    gst_object_set_name(GST_OBJECT(pipeline), QStringLiteral("capture-tap-%1").arg(++g_serial).toUtf8().constData());
    trackPipeline(pipeline);
    std::unique_ptr<PcmTap> tap(new PcmTap());
    tap->_track = std::move(track);
    tap->_pipeline = pipeline;
    tap->_onPcm = std::move(onPcm);
    tap->_bridge = std::make_shared<Bridge>();
    tap->_bridge->target = tap.get();
    tap->_src = gst_bin_get_by_name(GST_BIN(pipeline), "in");
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    // The appsink copies this struct, so a local one will do. The bridge reference given with it
    // belongs to the appsink, which deletes it through the destroy notify.
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *s, gpointer data) -> GstFlowReturn {
        const QByteArray bytes = pullSampleBytes(s);
        // An empty pull is passed over with an OK, since an error here would end the stream.
        if (bytes.isEmpty())
            return GST_FLOW_OK;
        Bridge &bridge = bridgeOf(data);
        bridge.post([t = bridge.target, bytes] {
            auto *self = static_cast<PcmTap *>(t);
            if (self->_onPcm)
                self->_onPcm(bytes);
        });
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, bridgeData(tap->_bridge),
                               [](gpointer data) { delete static_cast<BridgeRef *>(data); });
    gst_object_unref(sink);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw MediaError(QStringLiteral("The sound tap would not start."));
    tap->_track->addFeed(GST_APP_SRC(tap->_src));
    return tap;
}

PcmTap::~PcmTap()
{
    if (_bridge)
        _bridge->cut();
    // The capture pushes into the appsrc until it is removed, so this comes before the reference
    // is dropped and the pipeline stops.
    if (_track && _src)
        _track->removeFeed(GST_APP_SRC(_src));
    if (_src)
        gst_object_unref(_src);
    if (_pipeline) {
        // An element has to be in the NULL state before its last reference goes.
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        gst_object_unref(_pipeline);
    }
}

} // namespace stelvane::voice::gst
