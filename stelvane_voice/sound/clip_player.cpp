/*
 * Plays each clip through a GStreamer pipeline of its own, kept in _runs until it is found
 * finished. play() leads to start(), which hands the whole clip to an appsrc and starts a 20 ms
 * timer. The timer calls poll(), which reads the pipelines' buses, removes finished runs, starts a
 * looping clip anew and stops the timer once no run is left. stop() only marks looping runs as
 * done and leaves their removal to poll().
 */
#include "stelvane_voice/sound/clip_player.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_voice/gst/gst_internal.h"
#include "stelvane_voice/gst/gst_runtime.h"

#include <gst/app/gstappsrc.h>

#include <QTimer>

#include <algorithm>

namespace stelvane::voice {

struct GstClipPlayer::Run {
    GstElement *pipeline = nullptr;
    QByteArray wav;
    bool loop = false;
    QString output;
    bool done = false;

    // This body runs before wav is destroyed, so the pipeline is shut down while the bytes its
    // buffer points to still exist.
    ~Run() {
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    }
};

GstClipPlayer::GstClipPlayer(QString sink, QObject *parent)
    : QObject(parent), _sink(std::move(sink)), _watch(new QTimer(this)) {
    // The media library starts at the first clip played, not with the player.
    _watch->setInterval(20);
    connect(_watch, &QTimer::timeout, this, &GstClipPlayer::poll);
}

GstClipPlayer::~GstClipPlayer() = default;

QString GstClipPlayer::sinkFor(const QString &output) {
    gst::ensureGst();
    if (!output.isEmpty()) {
        // The factory is looked up only to learn whether pulsesink is installed; the lookup
        // returns a reference that must be given back.
        if (GstElementFactory *f = gst_element_factory_find("pulsesink")) {
            gst_object_unref(f);
            QString id = output;
            // A quote or backslash would break the quoted value in the pipeline description, so
            // a"b becomes ab.
            id.remove(u'"').remove(u'\\');
            return QStringLiteral("pulsesink device=\"%1\"").arg(id);
        }
    }
    return QStringLiteral("autoaudiosink");
}

bool GstClipPlayer::looping() const {
    return std::any_of(_runs.begin(), _runs.end(), [](const auto &r) { return r->loop && !r->done; });
}

void GstClipPlayer::play(const QByteArray &wav, bool loop, const QString &output) {
    if (loop)
        stop(); // one loop at a time
    start(wav, loop, output);
}

void GstClipPlayer::start(const QByteArray &wav, bool loop, const QString &output) {
    gst::ensureGst();
    const QString sink = _sink.isEmpty() ? sinkFor(output) : _sink;
    QString why;
    GstElement *pipeline = gst::parsePipeline(
        QStringLiteral("appsrc name=src format=bytes ! wavparse ! audioconvert ! audioresample ! %1").arg(sink), why);
    if (!pipeline) {
        stelvane::devLog(u"sounds", QStringLiteral("no clip pipeline: %1").arg(why));
        return;
    }
    auto run = std::make_unique<Run>();
    run->pipeline = pipeline;
    // The buffer made below gets no free function and copies nothing, so the run must hold these
    // bytes for as long as its pipeline lives.
    run->wav = wav;
    run->loop = loop;
    run->output = output;
    GstElement *src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    // The clip in one buffer that shares the run's bytes.
    GstBuffer *buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, run->wav.data(), size_t(run->wav.size()),
                                                    0, size_t(run->wav.size()), nullptr, nullptr);
    // appsrc takes over the buffer, so only src is released here. The end of stream queued behind
    // it is what later tells poll() that the clip is over.
    gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    gst_object_unref(src);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        stelvane::devLog(u"sounds", QStringLiteral("a clip would not play"));
        // run was not stored yet, so leaving here destroys it and its pipeline with it.
        return;
    }
    _runs.push_back(std::move(run));
    _watch->start();
}

void GstClipPlayer::stop() {
    for (auto &r : _runs)
        if (r->loop)
            r->done = true;
    poll();
}

void GstClipPlayer::poll() {
    // Restarts are gathered and made after the walk, since start() appends to _runs and would
    // upset the loop over it.
    std::vector<std::pair<QByteArray, QString>> again;
    for (auto &r : _runs) {
        if (r->done)
            continue;
        GstBus *bus = gst_element_get_bus(r->pipeline);
        while (GstMessage *m = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
            // A looping clip that fails is not started again, so a broken one can't restart at
            // every tick.
            if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR)
                stelvane::devLog(u"sounds", QStringLiteral("a clip stopped on an error"));
            else if (r->loop)
                again.push_back({r->wav, r->output});
            r->done = true;
            gst_message_unref(m);
        }
        gst_object_unref(bus);
    }
    std::erase_if(_runs, [](const auto &r) { return r->done; });
    for (auto &[wav, output] : again)
        start(wav, true, output);
    if (_runs.empty())
        _watch->stop();
}

} // namespace stelvane::voice
