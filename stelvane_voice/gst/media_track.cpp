/*
 * Carries captured sound and pictures from GStreamer's threads to senders, listeners and viewers.
 * LocalTrack::open() builds a capture pipeline whose "out" sink calls onSample(), which measures
 * the level, feeds the taps, runs the sound stage and gives each feed and inlet its own buffer.
 * Pictures for viewers take a second branch through a valve to offerFrame() and the FrameHub.
 * Separate locks guard the hub, the taps, the stage and the outputs; stop() ends the streaming
 * threads before it releases what they use.
 */
#include "stelvane_voice/gst/media_track.h"

#include "stelvane_voice/gst/frame_hub.h"
#include "stelvane_voice/gst/gst_internal.h"
#include "stelvane_voice/gst/gst_runtime.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace stelvane::voice::gst {

MediaTrack::MediaTrack(QString id, QString kind, QObject *parent)
    : QObject(parent), _id(std::move(id)), _kind(std::move(kind))
{
}

void MediaTrack::setEnabled(bool on) { _enabled = on; }

// Keeps running sums from which a reader gets the mean level between two readings, as the root of
// energy gained over time gained. A level of 0.5 held for 0.01 s adds 0.0025 to the energy and
// 0.01 to the duration. Load and store are separate steps, so there must be one writer at a time;
// onSample() calls this under _lock.
void MediaTrack::noteLevel(double level, double seconds)
{
    _level = level;
    _energy = _energy.load() + level * level * seconds;
    _duration = _duration.load() + seconds;
}

void MediaTrack::setSoundTap(SoundTap tap)
{
    std::lock_guard guard(_tapLock);
    _tap = std::move(tap);
    // wantSound() is told only of a change between no tap and some tap; replacing one tap by
    // another does not call it.
    const bool was = _tapped.exchange(bool(_tap));
    if (was != bool(_tap))
        wantSound(bool(_tap));
}

void MediaTrack::tapSound(const qint16 *samples, qsizetype count)
{
    std::lock_guard guard(_tapLock);
    // The tap runs under the lock, so once setSoundTap() has returned on another thread, the old
    // tap is no longer running.
    if (_tap && count > 0)
        _tap(samples, count);
}

void MediaTrack::setStereoTap(SoundTap tap)
{
    std::lock_guard guard(_tapLock);
    _stereoTap = std::move(tap);
    _stereoTapped = bool(_stereoTap);
}

void MediaTrack::tapStereo(const qint16 *samples, qsizetype count)
{
    // A check without the lock keeps untapped sound cheap. The tap is tested again below, as it
    // may be removed in between.
    if (!_stereoTapped.load())
        return;
    std::lock_guard guard(_tapLock);
    if (_stereoTap && count > 0)
        _stereoTap(samples, count);
}

std::shared_ptr<FrameHub> MediaTrack::frameHub()
{
    // The gate opens and closes under the hub's lock, so a streaming thread
    // that saw no hub cannot close it behind a new one.
    std::lock_guard guard(_hubLock);
    // The track holds the hub weakly: the viewers own it, and all of them share one while it
    // lives.
    std::shared_ptr<FrameHub> hub = _hub.lock();
    if (hub)
        return hub;
    // The last holder may let go on a streaming thread.
    hub = std::shared_ptr<FrameHub>(new FrameHub, [](FrameHub *h) { h->deleteLater(); });
    _hub = hub;
    wantFrames(true);
    return hub;
}

bool MediaTrack::framesWanted() const
{
    std::lock_guard guard(_hubLock);
    return !_hub.expired();
}

void MediaTrack::offerFrame(GstSample *sample)
{
    std::shared_ptr<FrameHub> hub;
    {
        std::lock_guard guard(_hubLock);
        hub = _hub.lock();
        if (!hub) {
            // Nobody reports the last viewer leaving; the next picture finds the hub gone and
            // closes the gate here.
            wantFrames(false);
            return;
        }
    }
    QSize source;
    // Converted outside _hubLock, on the strong reference taken above, so that a viewer asking for
    // the hub does not wait for a picture to be copied.
    QImage frame = FrameHub::imageOf(sample, hub->wanted(), &source);
    if (!frame.isNull())
        hub->offer(std::move(frame), source);
}

void MediaTrack::stop()
{
    if (_ended)
        return;
    // Set before the signal, so a receiver that calls stop() again returns at once and the end is
    // told only once.
    _ended = true;
    Q_EMIT endedNow();
}

LocalTrack::LocalTrack(QString id, QString kind) : MediaTrack(std::move(id), std::move(kind)) {}

std::shared_ptr<LocalTrack> LocalTrack::open(const QString &kind, const QString &source, QString id)
{
    ensureGst();
    if (id.isEmpty())
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Every capture is brought to one raw shape, so that a sender's branch
    // never renegotiates when its track is replaced.
    // Pictures also go, while someone draws them, through a closed-by-default
    // gate to a branch of their own in the drawing format (newest only).
    const QString out = QStringLiteral(" ! appsink name=out sync=false max-buffers=4 drop=true");
    // On the picture side, the leaky queue drops old pictures rather than hold up the branch to
    // the senders. The shut valve still forwards sticky events such as caps, and async=false keeps
    // the pipeline's start from waiting for a picture at "view".
    const QString description = kind == u"audio"
        ? source + QStringLiteral(" ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=2,layout=interleaved") + out
        : source + QStringLiteral(" ! videoconvert ! video/x-raw,format=I420 ! tee name=split ! queue") + out +
            QStringLiteral(" split. ! queue leaky=downstream max-size-buffers=1 ! valve name=gate drop=true drop-mode=forward-sticky-events "
                           "! videoconvert ! video/x-raw,format=BGRx ! appsink name=view sync=false async=false max-buffers=1 drop=true");
    QString why;
    GstElement *pipeline = parsePipeline(description, why);
    if (!pipeline)
        throw MediaError(QStringLiteral("The %1 source could not be opened: %2").arg(kind, why));
    static std::atomic<int> serial{0};
    gst_object_set_name(GST_OBJECT(pipeline), QStringLiteral("capture-%1").arg(++serial).toUtf8().constData());
    trackPipeline(pipeline);
    std::shared_ptr<LocalTrack> track(new LocalTrack(id, kind));
    // From here the track owns the pipeline, and its destructor takes it down.
    track->_pipeline = pipeline;
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *s, gpointer data) -> GstFlowReturn {
        onSample(static_cast<LocalTrack *>(data), GST_ELEMENT(s));
        return GST_FLOW_OK;
    };
    // The track outlives its pipeline: stop() takes the pipeline down first.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, track.get(), nullptr);
    gst_object_unref(sink);
    // Only the picture description has this sink; for sound the lookup gives null and _gate stays
    // null.
    if (GstElement *view = gst_bin_get_by_name(GST_BIN(pipeline), "view")) {
        GstAppSinkCallbacks shown{};
        shown.new_sample = [](GstAppSink *s, gpointer data) -> GstFlowReturn {
            if (GstSample *sample = gst_app_sink_pull_sample(s)) {
                static_cast<LocalTrack *>(data)->offerFrame(sample);
                gst_sample_unref(sample);
            }
            return GST_FLOW_OK;
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(view), &shown, track.get(), nullptr);
        gst_object_unref(view);
        track->_gate = gst_bin_get_by_name(GST_BIN(pipeline), "gate");
    }
    // Started last: from here the streaming threads may call back, so the callbacks and the gate
    // must already be in place.
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        track->stop();
        throw MediaError(QStringLiteral("The %1 source would not start.").arg(kind));
    }
    return track;
}

LocalTrack::~LocalTrack() { stop(); }

void LocalTrack::stop()
{
    if (_pipeline) {
        // Done without _lock: the change waits for the streaming threads, and one of them may
        // itself be waiting for _lock in onSample().
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        {
            std::lock_guard guard(_lock);
            if (_gate)
                gst_object_unref(_gate);
            _gate = nullptr;
        }
        gst_object_unref(_pipeline);
        _pipeline = nullptr;
    }
    {
        std::lock_guard guard(_lock);
        // Feeds were referenced when added and are released here; inlets are not owned and are
        // merely forgotten.
        for (GstAppSrc *src : _feeds)
            gst_object_unref(src);
        _feeds.clear();
        _inlets.clear();
    }
    MediaTrack::stop();
}

// Called with _hubLock held and then takes _lock. Code holding _lock must therefore not call
// frameHub(), framesWanted() or offerFrame(), or two threads could block each other.
void LocalTrack::wantFrames(bool on)
{
    std::lock_guard guard(_lock);
    if (_gate)
        g_object_set(_gate, "drop", gboolean(!on), nullptr);
}

// Empty until the first picture has come; after that it keeps the first picture's size.
QSize LocalTrack::size() const
{
    std::lock_guard guard(_lock);
    return _size;
}

void LocalTrack::addFeed(GstAppSrc *src)
{
    std::lock_guard guard(_lock);
    // A source added twice is kept once, or it would get every buffer twice.
    if (std::find(_feeds.begin(), _feeds.end(), src) == _feeds.end()) {
        gst_object_ref(src);
        _feeds.push_back(src);
    }
}

void LocalTrack::removeFeed(GstAppSrc *src)
{
    std::lock_guard guard(_lock);
    auto it = std::find(_feeds.begin(), _feeds.end(), src);
    if (it != _feeds.end()) {
        gst_object_unref(*it);
        _feeds.erase(it);
    }
}

void LocalTrack::addInlet(CaptureInlet *inlet)
{
    // The pointer is kept without ownership, so an inlet must be removed before it is destroyed.
    std::lock_guard guard(_lock);
    if (std::find(_inlets.begin(), _inlets.end(), inlet) == _inlets.end())
        _inlets.push_back(inlet);
}

// Under the lock the capture's thread holds while it hands a buffer over.
void LocalTrack::removeInlet(CaptureInlet *inlet)
{
    std::lock_guard guard(_lock);
    _inlets.erase(std::remove(_inlets.begin(), _inlets.end(), inlet), _inlets.end());
}

void LocalTrack::setStage(SoundStage stage)
{
    std::lock_guard guard(_stageLock);
    _stage = std::move(stage);
}

// The captured buffer as the stage rewrote it (a copy of its own), or none
// without a stage.
GstBuffer *LocalTrack::staged(GstBuffer *captured)
{
    std::lock_guard guard(_stageLock);
    if (!_stage)
        return nullptr;
    // A deep copy, because the stage writes into the samples and a plain copy would share its
    // memory with the captured buffer.
    GstBuffer *copy = gst_buffer_copy_deep(captured);
    GstMapInfo map;
    if (!gst_buffer_map(copy, &map, GST_MAP_READWRITE)) {
        gst_buffer_unref(copy);
        return nullptr;
    }
    // Bytes become 16-bit samples, both channels counted: 1920 bytes are 960 samples, or 10 ms of
    // stereo at 48000 Hz. The stage also runs while the track is disabled and is told so.
    _stage(reinterpret_cast<qint16 *>(map.data), qsizetype(map.size / 2), enabled());
    gst_buffer_unmap(copy, &map);
    return copy;
}

// What one sender gets of a captured buffer: the staged sound (sent), or
// silence while the microphone is disabled, as a browser sends; unstamped,
// since each sender stamps buffers on its own clock.
GstBuffer *LocalTrack::outgoing(GstBuffer *captured, GstBuffer *sent) const
{
    // This copy shares the sample memory but has its own timestamps, so clearing them below leaves
    // the other receivers' buffers as they were.
    GstBuffer *copy = enabled() ? gst_buffer_copy(sent) : nullptr;
    if (!copy) {
        // As long as the captured buffer, so the silence lasts as long as the sound it stands in
        // for.
        copy = gst_buffer_new_allocate(nullptr, gst_buffer_get_size(captured), nullptr);
        gst_buffer_memset(copy, 0, 0, gst_buffer_get_size(captured));
    }
    GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
    return copy;
}

// The capture's stereo as mono for the sound tap; silence while disabled.
void LocalTrack::tapCapture(LocalTrack *self, const qint16 *stereo, qsizetype count)
{
    // Starts as zeros, which is the silence a disabled track hands on. Otherwise each pair is
    // averaged as int, since two loud samples overflow 16 bits: 32767 and 32767 add up to 65534
    // and give 32767.
    std::vector<qint16> mono(size_t(count / 2));
    if (self->enabled())
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] = qint16((int(stereo[2 * i]) + int(stereo[2 * i + 1])) / 2);
    self->tapSound(mono.data(), qsizetype(mono.size()));
}

void LocalTrack::onSample(LocalTrack *self, GstElement *sink)
{
    GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample)
        return;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstCaps *caps = gst_sample_get_caps(sample);
    const bool sound = self->kind() == u"audio";
    // Held until the function returns, so feeds and inlets cannot be changed or released while a
    // buffer is being handed to them.
    std::lock_guard guard(self->_lock);
    if (!sound && caps && self->_size.isEmpty()) {
        const GstStructure *s = gst_caps_get_structure(caps, 0);
        int w = 0, h = 0;
        if (gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h))
            self->_size = QSize(w, h);
    }
    if (buffer && sound) {
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const auto *samples = reinterpret_cast<const gint16 *>(map.data);
            const gsize n = map.size / 2;
            double sum = 0;
            for (gsize i = 0; i < n; ++i)
                sum += double(samples[i]) * samples[i];
            if (self->soundTapped())
                tapCapture(self, samples, qsizetype(n));
            self->tapStereo(samples, qsizetype(n));
            gst_buffer_unmap(buffer, &map);
            // The root mean square over both channels, scaled to 0..1: samples all at 16384 give
            // 0.5. An empty buffer gives 0 instead of a division by zero.
            const double rms = n ? std::sqrt(sum / double(n)) / 32768.0 : 0.0;
            // A disabled track counts as level 0, but its time still runs on. With 960 samples, n
            // / 2 is 480 per channel, or 0.01 s.
            self->noteLevel(self->enabled() ? rms : 0.0, double(n / 2) / 48000.0);
        }
    }
    // The stage runs once per buffer, whatever the number of receivers, and after the level and
    // the taps, which therefore see the sound as captured.
    GstBuffer *sent = buffer && sound ? self->staged(buffer) : nullptr;
    if (!sent)
        sent = buffer;
    // A disabled picture track sends nothing, while disabled sound goes on as silence.
    if (buffer && (self->enabled() || sound)) {
        for (GstAppSrc *src : self->_feeds) {
            GstBuffer *copy = self->outgoing(buffer, sent);
            GstSample *out = gst_sample_new(copy, caps, nullptr, nullptr);
            gst_app_src_push_sample(src, out);
            gst_sample_unref(out);
            // The sample holds its own reference to the buffer, and pushing a sample does not take
            // it over, so both are released here.
            gst_buffer_unref(copy);
        }
        for (CaptureInlet *inlet : self->_inlets) {
            GstBuffer *copy = self->outgoing(buffer, sent);
            // Unlike feeds, inlets get the capture's timestamp back.
            GST_BUFFER_PTS(copy) = GST_BUFFER_PTS(buffer);
            inlet->take(copy, caps);
        }
    }
    // Only a staged copy is ours to release; the captured buffer belongs to the sample.
    if (sent != buffer)
        gst_buffer_unref(sent);
    self->noteBuffer();
    // Released last, since buffer and caps are only borrowed from it.
    gst_sample_unref(sample);
}

TrackRef MediaStream::first(const QString &kind) const
{
    // Entries may be null and are passed over, here and in stopAll(); the order of the list
    // decides which track of a kind is found.
    for (const TrackRef &t : tracks)
        if (t && t->kind() == kind)
            return t;
    return nullptr;
}

void MediaStream::stopAll() const
{
    for (const TrackRef &t : tracks)
        if (t)
            t->stop();
}

} // namespace stelvane::voice::gst
