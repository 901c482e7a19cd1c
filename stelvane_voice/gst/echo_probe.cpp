/*
 * Ties two separate pipelines together by a name: open() starts one that feeds a playback source
 * into a uniquely named webrtcechoprobe, and withEchoCancelling() writes that name into the
 * webrtcdsp of a capture description. So open() comes first, and its result is held while the
 * capture runs. Letting go of the last reference takes the probe's pipeline down.
 */
#include "stelvane_voice/gst/echo_probe.h"

#include "stelvane_voice/gst/gst_internal.h"
#include "stelvane_voice/gst/gst_runtime.h"

#include <atomic>

namespace stelvane::voice::gst {

namespace {
std::atomic<int> g_serial{0};
} // namespace

std::shared_ptr<EchoProbe> EchoProbe::open(const QString &source)
{
    ensureGst();
    requireElements({QStringLiteral("webrtcechoprobe"), QStringLiteral("webrtcdsp")});
    std::shared_ptr<EchoProbe> probe(new EchoProbe());
    probe->_name = QStringLiteral("echo-probe-%1").arg(++g_serial);
    const QString description = QStringLiteral("%1 ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000 "
                                               "! webrtcechoprobe name=%2 ! fakesink sync=false")
                                    .arg(source, probe->_name);
    QString why;
    GstElement *pipeline = parsePipeline(description, why);
    if (!pipeline)
        throw MediaError(QStringLiteral("What is played could not be followed for echo cancelling: %1").arg(why));
    gst_object_set_name(GST_OBJECT(pipeline), QStringLiteral("capture-echo-%1").arg(g_serial.load()).toUtf8().constData());
    // Renamed before this call, because trackPipeline() copies the name the pipeline has at that
    // moment.
    trackPipeline(pipeline);
    // Handed over before the start, so that a throw below lets the destructor stop and release the
    // pipeline.
    probe->_pipeline = pipeline;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw MediaError(QStringLiteral("What is played could not be followed for echo cancelling."));
    return probe;
}

EchoProbe::~EchoProbe()
{
    if (_pipeline) {
        // An element must be back in the NULL state before its last reference goes; this also ends
        // its streaming threads.
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        gst_object_unref(_pipeline);
    }
}

QString withEchoCancelling(const QString &source, const QString &probe, bool noiseSuppression, bool gainControl)
{
    // The canceller finds its own delay: the probe hears the output's
    // monitor, whose lag behind the played sound is not known here.
    return QStringLiteral("%1 ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000 "
                          "! webrtcdsp name=echo probe=%2 echo-cancel=true delay-agnostic=true extended-filter=true "
                          "noise-suppression=%3 gain-control=%4")
        .arg(source, probe, noiseSuppression ? QStringLiteral("true") : QStringLiteral("false"),
             gainControl ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace stelvane::voice::gst
