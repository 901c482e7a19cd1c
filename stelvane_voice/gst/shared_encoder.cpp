#include "stelvane_voice/gst/shared_encoder.h"

#include "stelvane_voice/gst/gst_internal.h"
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/media_track.h"

#include "stelvane_base/dev_log.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/rtp/gstrtpbuffer.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace stelvane::voice::gst {

namespace {

std::atomic<int> g_live{0};
std::atomic<int> g_serial{0};

std::mutex g_poolLock;
std::vector<std::weak_ptr<SharedEncoder>> g_pool;

// Whether a VP8 packet begins a key frame: the payload descriptor, then the
// first byte of the frame, whose lowest bit is 0 on key frames.
bool startsKeyFrame(const guint8 *p, guint len)
{
    if (len < 1)
        return false;
    const bool extended = p[0] & 0x80;
    const bool start = p[0] & 0x10;
    const int partition = p[0] & 0x07;
    guint i = 1;
    if (extended) {
        if (len < 2)
            return false;
        const guint8 flags = p[1];
        i = 2;
        if (flags & 0x80) { // picture id, one or two bytes
            if (i >= len)
                return false;
            i += (p[i] & 0x80) ? 2 : 1;
        }
        if (flags & 0x40) // TL0PICIDX
            ++i;
        if (flags & 0x30) // TID / KEYIDX
            ++i;
    }
    if (!start || partition != 0 || i >= len)
        return false;
    return (p[i] & 0x01) == 0;
}

// The sound encoder's entry point answers for a live source, as a live
// entry point element would.
gboolean inletQuery(GstPad *pad, GstObject *parent, GstQuery *query)
{
    if (GST_QUERY_TYPE(query) != GST_QUERY_LATENCY)
        return gst_pad_query_default(pad, parent, query);
    gst_query_set_latency(query, TRUE, 0, GST_CLOCK_TIME_NONE);
    return TRUE;
}

} // namespace

EncodedFeed::EncodedFeed(GstAppSrc *src_, std::uint32_t ssrc_, int payload_)
    : src(GST_APP_SRC(gst_object_ref(src_))), ssrc(ssrc_), payload(payload_), seq(std::uint16_t(g_random_int()))
{
}

EncodedFeed::~EncodedFeed() { gst_object_unref(src); }

GstBuffer *EncodedFeed::restamp(const SharedEncoder *source, GstBuffer *in, int clockRate, bool video)
{
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(in, GST_MAP_READ, &rtp))
        return nullptr;
    const std::uint32_t ts = gst_rtp_buffer_get_timestamp(&rtp);
    const bool key = video && waitsForKey
        && startsKeyFrame(static_cast<const guint8 *>(gst_rtp_buffer_get_payload(&rtp)), gst_rtp_buffer_get_payload_len(&rtp));
    gst_rtp_buffer_unmap(&rtp);
    if (video && waitsForKey) {
        // Pictures that follow no key frame cannot be decoded at the far end.
        if (!key)
            return nullptr;
        waitsForKey = false;
    }
    const std::uint64_t now = std::uint64_t(g_get_monotonic_time()) * 1000;
    if (source != from) {
        // Another encoder's clock: carry on from where this stream was.
        if (started) {
            const auto elapsed = std::uint64_t(double(now - lastNs) * clockRate / 1e9);
            tsShift = std::int64_t(std::uint32_t(lastTs + std::uint32_t(elapsed))) - std::int64_t(ts);
        }
        from = source;
    }
    // A shallow copy: mapping it for writing below copies the packet's
    // memory for this sender, and nothing else of the buffer.
    GstBuffer *out = gst_buffer_copy(in);
    GstRTPBuffer w = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(out, GST_MAP_READWRITE, &w)) {
        gst_buffer_unref(out);
        return nullptr;
    }
    const auto stamped = std::uint32_t(std::int64_t(ts) + tsShift);
    gst_rtp_buffer_set_ssrc(&w, ssrc);
    gst_rtp_buffer_set_seq(&w, seq++);
    gst_rtp_buffer_set_payload_type(&w, guint8(payload));
    gst_rtp_buffer_set_timestamp(&w, stamped);
    gst_rtp_buffer_unmap(&w);
    // The connection stamps buffers on its own clock.
    GST_BUFFER_PTS(out) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DTS(out) = GST_CLOCK_TIME_NONE;
    lastTs = stamped;
    lastNs = now;
    started = true;
    return out;
}

void EncodedFeed::requestKey()
{
    std::shared_ptr<SharedEncoder> encoding;
    {
        std::lock_guard guard(lock);
        encoding = encoder.lock();
    }
    if (encoding)
        encoding->forceKeyUnit();
}

std::shared_ptr<SharedEncoder> SharedEncoder::of(const std::shared_ptr<LocalTrack> &track, const EncodeClass &cls)
{
    std::lock_guard guard(g_poolLock);
    g_pool.erase(std::remove_if(g_pool.begin(), g_pool.end(), [](const auto &w) { return w.expired(); }), g_pool.end());
    for (const auto &w : g_pool)
        if (auto e = w.lock(); e && e->_track == track.get() && e->_class == cls)
            return e;
    std::shared_ptr<SharedEncoder> made(new SharedEncoder(track, cls));
    g_pool.push_back(made);
    return made;
}

SharedEncoder::SharedEncoder(const std::shared_ptr<LocalTrack> &track, EncodeClass cls)
    : _track(track.get()), _source(track), _class(std::move(cls))
{
    ensureGst();
    const bool sound = _class.kind == u"audio";
    // Sound is pushed in from the capture's thread, which encodes it: a
    // thread of the encoder's own would only be woken for each buffer.
    // Pictures come through an entry point whose own thread encodes; one
    // that falls behind drops the oldest.
    const QString chain = sound
        ? QStringLiteral("audioconvert name=first ! audioresample ! audio/x-raw,rate=48000,channels=2 "
                         "! opusenc name=enc frame-size=%1 ! rtpopuspay pt=96 ! appsink name=out sync=false async=false")
              .arg(_class.frameMs)
        : QStringLiteral("appsrc name=in is-live=true do-timestamp=true format=time leaky-type=downstream max-buffers=4 "
                         "! videoconvert ! videorate name=rate drop-only=true ! videoscale ! capsfilter name=size "
                         "! vp8enc name=enc deadline=1 cpu-used=8 error-resilient=partitions keyframe-max-dist=60 "
                         "! rtpvp8pay pt=97 picture-id-mode=15-bit ! appsink name=out sync=false");
    QString why;
    _pipeline = parsePipeline(chain, why);
    if (!_pipeline)
        throw MediaError(QStringLiteral("The %1 encoder could not be made: %2").arg(_class.kind, why));
    gst_object_set_name(GST_OBJECT(_pipeline), QStringLiteral("encoder-%1").arg(++g_serial).toUtf8().constData());
    trackPipeline(_pipeline);
    _encoder = gst_bin_get_by_name(GST_BIN(_pipeline), "enc");
    if (sound)
        openSound();
    else
        openPictures();
    GstElement *sink = gst_bin_get_by_name(GST_BIN(_pipeline), "out");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *s, gpointer data) -> GstFlowReturn {
        onPacket(static_cast<SharedEncoder *>(data), GST_ELEMENT(s));
        return GST_FLOW_OK;
    };
    // The pipeline stops in the destructor before this object goes.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    gst_object_unref(sink);
    if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        release();
        throw MediaError(QStringLiteral("The %1 encoder would not start.").arg(_class.kind));
    }
    ++g_live;
    if (sound)
        track->addInlet(this);
    else
        track->addFeed(GST_APP_SRC(_input));
}

// Sound: the entry point the capture's thread pushes into, the encoder's
// settings, and the packet length changed between two buffers.
void SharedEncoder::openSound()
{
    GstElement *first = gst_bin_get_by_name(GST_BIN(_pipeline), "first");
    GstPad *entry = gst_element_get_static_pad(first, "sink");
    _inlet = gst_pad_new("inlet", GST_PAD_SRC);
    gst_pad_set_query_function(_inlet, inletQuery);
    gst_pad_set_active(_inlet, TRUE);
    gst_pad_link(_inlet, entry);
    gst_object_unref(entry);
    gst_object_unref(first);
    g_object_set(_encoder, "bitrate", gint(underLoss(0, _class.bitrate, _class.fec, _class.frameMs).bitrate),
                 "dtx", gboolean(_class.dtx), "inband-fec", gboolean(_class.fec), nullptr);
    gst_util_set_object_arg(G_OBJECT(_encoder), "bitrate-type", _class.cbr ? "cbr" : "vbr");
    GstPad *pad = gst_element_get_static_pad(_encoder, "sink");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *sink, GstPadProbeInfo *, gpointer data) -> GstPadProbeReturn {
            auto *self = static_cast<SharedEncoder *>(data);
            const int ms = self->_wantedPacketMs.exchange(0);
            const int rate = self->_wantedBitrate.exchange(0);
            if (ms > 0 || rate > 0) {
                GstElement *encoder = gst_pad_get_parent_element(sink);
                if (ms > 0)
                    gst_util_set_object_arg(G_OBJECT(encoder), "frame-size", QByteArray::number(ms).constData());
                if (rate > 0)
                    g_object_set(encoder, "bitrate", gint(rate), nullptr);
                gst_object_unref(encoder);
            }
            return GST_PAD_PROBE_OK;
        },
        this, nullptr);
    gst_object_unref(pad);
}

// Pictures: the entry point with a thread of its own, the rate, and the
// scale-down.
void SharedEncoder::openPictures()
{
    _input = gst_bin_get_by_name(GST_BIN(_pipeline), "in");
    g_object_set(_encoder, "target-bitrate",
                 gint(std::clamp<std::int64_t>(_class.bitrate ? _class.bitrate : 2000000, 100000, 100000000)), nullptr);
    GstElement *rate = gst_bin_get_by_name(GST_BIN(_pipeline), "rate");
    g_object_set(rate, "max-rate", gint(std::max(1, _class.maxRate)), nullptr);
    gst_object_unref(rate);
    // The size is fixed once, from the capture's first caps: the scaled
    // picture never changes shape while this encoder runs.
    if (_class.scale > 1.0) {
        GstElement *size = gst_bin_get_by_name(GST_BIN(_pipeline), "size");
        GstPad *pad = gst_element_get_static_pad(_input, "src");
        auto *scale = new double(_class.scale);
        gst_pad_add_probe(
            pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
            [](GstPad *, GstPadProbeInfo *info, gpointer data) -> GstPadProbeReturn {
                GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
                if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
                    return GST_PAD_PROBE_OK;
                auto *filter = static_cast<GstElement *>(g_object_get_data(G_OBJECT(data), "stelvane-size"));
                const double by = *static_cast<double *>(g_object_get_data(G_OBJECT(data), "stelvane-scale"));
                GstCaps *caps = nullptr;
                gst_event_parse_caps(event, &caps);
                int w = 0, h = 0;
                const GstStructure *s = gst_caps_get_structure(caps, 0);
                if (filter && gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h)) {
                    // Even sizes: the encoder works on 2×2 blocks of colour.
                    const int tw = std::max(2, int(std::lround(w / by)) & ~1);
                    const int th = std::max(2, int(std::lround(h / by)) & ~1);
                    GstCaps *target = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, tw, "height", G_TYPE_INT, th,
                                                          "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
                    g_object_set(filter, "caps", target, nullptr);
                    gst_caps_unref(target);
                }
                return GST_PAD_PROBE_OK;
            },
            _input, nullptr);
        g_object_set_data_full(G_OBJECT(_input), "stelvane-size", size, gst_object_unref);
        g_object_set_data_full(G_OBJECT(_input), "stelvane-scale", scale, [](gpointer p) { delete static_cast<double *>(p); });
        gst_object_unref(pad);
    }
}

void SharedEncoder::release()
{
    if (_input)
        gst_object_unref(_input);
    if (_inlet) {
        gst_pad_set_active(_inlet, FALSE);
        gst_object_unref(_inlet);
    }
    if (_caps)
        gst_caps_unref(_caps);
    gst_object_unref(_encoder);
    gst_object_unref(_pipeline);
}

SharedEncoder::~SharedEncoder()
{
    // Once out of the capture's hands, nothing pushes into the pipeline.
    if (auto track = _source.lock()) {
        if (_input)
            track->removeFeed(GST_APP_SRC(_input));
        if (_inlet)
            track->removeInlet(this);
    }
    if (_pipeline) {
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        release();
        --g_live;
    }
    std::lock_guard guard(_lock);
    for (const FeedRef &f : _feeds) {
        std::lock_guard hold(f->lock);
        f->encoder.reset();
    }
}

int SharedEncoder::live() { return g_live.load(); }

void SharedEncoder::add(const FeedRef &feed)
{
    bool joinedRunning = false;
    {
        std::lock_guard guard(_lock);
        if (std::find(_feeds.begin(), _feeds.end(), feed) != _feeds.end())
            return;
        std::lock_guard hold(feed->lock);
        feed->encoder = weak_from_this();
        feed->waitsForKey = _class.kind == u"video";
        joinedRunning = !_feeds.empty();
        _feeds.push_back(feed);
    }
    // A new encoder starts with a key frame; a running one is asked for one.
    if (joinedRunning && _class.kind == u"video")
        forceKeyUnit();
}

void SharedEncoder::remove(const FeedRef &feed)
{
    std::lock_guard guard(_lock);
    auto it = std::find(_feeds.begin(), _feeds.end(), feed);
    if (it == _feeds.end())
        return;
    {
        std::lock_guard hold(feed->lock);
        if (feed->encoder.lock().get() == this)
            feed->encoder.reset();
    }
    _feeds.erase(it);
}

std::size_t SharedEncoder::feeds() const
{
    std::lock_guard guard(_lock);
    return _feeds.size();
}

void SharedEncoder::retuneLoss()
{
    if (_class.kind != u"audio" || !_encoder)
        return;
    int worst = 0;
    {
        std::lock_guard guard(_lock);
        for (const FeedRef &f : _feeds)
            worst = std::max(worst, f->loss);
    }
    // A little loss left, or none reported for less than kBackAfterMs, keeps
    // what runs: a report of a second may find no loss of a few percent, and
    // each swing of the settings is heard. Told of a little loss at the full
    // rate, the encoder would spoil speech (kBitrateUnderLoss).
    const std::int64_t now = g_get_monotonic_time() / 1000;
    if (worst >= kLongPacketsAtLoss)
        _lossAtMs = now;
    if (worst > 0 && worst < kLongPacketsAtLoss)
        return;
    if (worst == 0 && _lossAtMs >= 0 && now - _lossAtMs < kBackAfterMs)
        return;
    const LossTuning tuned = underLoss(worst, _class.bitrate, _class.fec, _class.frameMs);
    if (tuned.plannedLoss != expectedLoss())
        g_object_set(_encoder, "packet-loss-percentage", gint(std::clamp(tuned.plannedLoss, 0, 100)), nullptr);
    // Changed on the encoder's own thread, between two buffers: set from
    // here, the encoder could meet a frame cut to the other length.
    _wantedPacketMs = tuned.frameMs != packetMs() ? tuned.frameMs : 0;
    _wantedBitrate = tuned.bitrate != bitrate() ? int(tuned.bitrate) : 0;
}

SharedEncoder::LossTuning SharedEncoder::underLoss(int worstLoss, std::int64_t bitrate, bool fec, int frameMs)
{
    LossTuning t;
    t.bitrate = std::clamp<std::int64_t>(bitrate ? bitrate : 510000, 4000, 650000);
    t.frameMs = frameMs;
    t.plannedLoss = std::max(worstLoss, 0);
    if (worstLoss >= kLongPacketsAtLoss && fec) {
        // Told only the few percent it sees, the encoder carries too little
        // to rebuild a lost packet of speech.
        t.plannedLoss = std::max(worstLoss, kPlannedLossAtLeast);
        // The codec's in-band correction rebuilds a lost packet from the
        // next one; it pays best on packets of 20 ms (10 ms more delay).
        t.frameMs = std::max(frameMs, 20);
        t.bitrate = std::min(t.bitrate, kBitrateUnderLoss);
    }
    return t;
}

std::int64_t SharedEncoder::bitrate() const
{
    if (_class.kind != u"audio" || !_encoder)
        return 0;
    gint rate = 0;
    g_object_get(_encoder, "bitrate", &rate, nullptr);
    return rate;
}

int SharedEncoder::packetMs() const
{
    if (_class.kind != u"audio" || !_encoder)
        return 0;
    gint frame = 0;
    g_object_get(_encoder, "frame-size", &frame, nullptr);
    return frame;
}

int SharedEncoder::expectedLoss() const
{
    if (_class.kind != u"audio" || !_encoder)
        return 0;
    gint loss = 0;
    g_object_get(_encoder, "packet-loss-percentage", &loss, nullptr);
    return loss;
}

void SharedEncoder::forceKeyUnit()
{
    if (_class.kind != u"video" || !_encoder)
        return;
    GstPad *pad = gst_element_get_static_pad(_encoder, "src");
    gst_pad_send_event(pad, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
    gst_object_unref(pad);
}

// The capture's thread, under the capture's lock: the stream's opening
// events before the first buffer, then each buffer stamped on this
// pipeline's clock as it comes in, and encoded before the call returns.
void SharedEncoder::take(GstBuffer *buffer, GstCaps *caps)
{
    if (!_begun) {
        GstEvent *start = gst_event_new_stream_start(GST_OBJECT_NAME(_pipeline));
        gst_event_set_group_id(start, gst_util_group_id_next());
        gst_pad_push_event(_inlet, start);
    }
    if (caps && !(_caps && gst_caps_is_equal(caps, _caps))) {
        gst_caps_replace(&_caps, caps);
        gst_pad_push_event(_inlet, gst_event_new_caps(caps));
        // The capture gives 16-bit samples.
        int rate = 0, channels = 0;
        const GstStructure *s = gst_caps_get_structure(caps, 0);
        if (gst_structure_get_int(s, "rate", &rate) && gst_structure_get_int(s, "channels", &channels))
            _bytesPerSecond = rate * channels * 2;
    }
    if (!_begun) {
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        gst_pad_push_event(_inlet, gst_event_new_segment(&segment));
        _begun = true;
    }
    stamp(buffer);
    const GstFlowReturn flow = gst_pad_push(_inlet, buffer);
    if (flow < GST_FLOW_EOS && !_refused) {
        _refused = true;
        devLog(u"gst", QStringLiteral("the sound encoder refused the capture's sound: %1")
                           .arg(QString::fromLatin1(gst_flow_get_name(flow))));
    }
}

// The sound's time is the capture's own, moved once to this pipeline's
// clock at the first buffer's arrival: the packets' RTP time follows the
// samples, also when the capture's thread is held up and its buffers then
// come in a burst, and keeps the gaps the capture's time has. It never steps
// back; without a time of the capture's, it counts the samples.
void SharedEncoder::stamp(GstBuffer *buffer)
{
    GstClock *clock = gst_element_get_clock(_pipeline);
    if (!clock)
        return;
    const GstClockTime now = gst_clock_get_time(clock);
    const GstClockTime base = gst_element_get_base_time(_pipeline);
    gst_object_unref(clock);
    const GstClockTime arrived = now > base ? now - base : 0;
    const GstClockTime captured = GST_BUFFER_PTS(buffer);
    const bool first = _nextPts == GST_CLOCK_TIME_NONE;
    if (first && GST_CLOCK_TIME_IS_VALID(captured))
        _captureShift = std::int64_t(arrived) - std::int64_t(captured);
    GstClockTime pts = first ? arrived : _nextPts;
    if (GST_CLOCK_TIME_IS_VALID(captured))
        pts = GstClockTime(std::max<std::int64_t>(0, std::int64_t(captured) + _captureShift));
    if (!first && pts < _nextPts)
        pts = _nextPts;
    const GstClockTime length =
        _bytesPerSecond > 0 ? gst_util_uint64_scale(gst_buffer_get_size(buffer), GST_SECOND, std::uint64_t(_bytesPerSecond)) : 0;
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_DTS(buffer) = pts;
    GST_BUFFER_DURATION(buffer) = length;
    _nextPts = pts + length;
}

void SharedEncoder::onPacket(SharedEncoder *self, GstElement *sink)
{
    GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample)
        return;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    const bool video = self->_class.kind == u"video";
    const int clockRate = video ? 90000 : 48000;
    if (buffer) {
        std::lock_guard guard(self->_lock);
        for (const FeedRef &f : self->_feeds) {
            GstBuffer *out = nullptr;
            {
                std::lock_guard hold(f->lock);
                out = f->restamp(self, buffer, clockRate, video);
            }
            if (out)
                gst_app_src_push_buffer(f->src, out);
        }
    }
    gst_sample_unref(sample);
}

} // namespace stelvane::voice::gst
