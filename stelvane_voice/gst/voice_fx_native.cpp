/*
 * Changes what a call sends from its microphone: an effect can alter the sound, or live mode can
 * replace it with speech fed from outside while the microphone's own sound is handed out through
 * take. The capture's thread runs a stage that pushes each buffer into a small GStreamer pipeline
 * and overwrites the buffer in place with whatever output is already queued, so it never waits for
 * a result. The pipelines' own threads append to those queues, and the control calls arriving
 * through invoke switch modes and open pipelines on first use. The core's lock guards the queues
 * and flags that these threads share.
 */
#include "stelvane_voice/gst/voice_fx_native.h"

#include "stelvane_voice/gst/gst_internal.h"
#include "stelvane_voice/gst/gst_runtime.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace stelvane::voice::gst {

namespace {

// Used for what goes into the effects and the tap and for what comes out of the effects and the
// feeder, so the stage can exchange bytes with the capture's buffer without converting them.
const QString kCallCaps = QStringLiteral("audio/x-raw,format=S16LE,rate=48000,channels=2,layout=interleaved");
constexpr qsizetype kCallFrame = 4;                 // bytes of one 48 kHz stereo frame
constexpr qsizetype kPrimeBytes = 48000 * 4 / 12;   // 80 ms of effected sound before it is sent
constexpr qsizetype kStarvedBytes = 48000 * 4 / 2;  // half a second without effected sound
// Comes to 57600 bytes, a whole number of 4-byte frames, so trimming the queue to this size cannot
// swap left and right.
constexpr qsizetype kEffectedKeptBytes = 48000 * 4 * 3 / 10; // 300 ms at most behind the microphone

// True only if every named element is installed. GStreamer must be initialised first, which
// effectsPresent sees to.
bool present(const QStringList &factories)
{
    return std::all_of(factories.begin(), factories.end(), [](const QString &f) {
        GstElementFactory *factory = gst_element_factory_find(f.toUtf8().constData());
        if (factory)
            gst_object_unref(factory);
        // The reference is already given back here, so the pointer is only compared with null and
        // not followed.
        return factory != nullptr;
    });
}

} // namespace

// Names must match exactly. "none" has a row of its own, so switching effects off is told apart
// from an unknown name, which gives nullopt. Rows that stop early leave the remaining values at
// the struct's defaults.
std::optional<VoiceEffectSound> VoiceEffectSound::named(const QString &name)
{
    // pitch, low-pass, high-pass, echo ms, intensity, feedback, gain, waver Hz, depth
    static const QHash<QString, VoiceEffectSound> effects{
        {QStringLiteral("none"), {}},
        {QStringLiteral("feminine"), {1.45, 8000, 180, 1, 0, 0, 1.0}},
        {QStringLiteral("masculine"), {0.72, 6000, 20, 1, 0, 0, 1.1}},
        {QStringLiteral("deeper"), {0.85, 9000, 20, 1, 0, 0, 1.15}},
        {QStringLiteral("higher"), {1.2, 20000, 120, 1, 0, 0, 1.0}},
        {QStringLiteral("child"), {1.7, 6000, 300, 1, 0, 0, 0.9}},
        {QStringLiteral("older"), {0.9, 7000, 120, 35, 0.35, 0.3, 1.0, 5.5, 0.35}},
        {QStringLiteral("monster"), {0.55, 3000, 20, 60, 0.4, 0.35, 1.6}},
        {QStringLiteral("chipmunk"), {2.0, 20000, 20, 1, 0, 0, 1.0}},
        {QStringLiteral("robot"), {1.0, 20000, 150, 12, 0.8, 0.7, 0.8}},
        {QStringLiteral("radio"), {1.0, 3000, 500, 1, 0, 0, 1.6}},
    };
    const auto it = effects.find(name);
    if (it == effects.end())
        return std::nullopt;
    return *it;
}

// One small pipeline from an appsrc to an appsink whose output lands in a
// byte queue of the core.
struct Piped {
    // Both stay null until open has succeeded and are null again after close. Each holds a
    // reference of its own, which close gives back.
    GstElement *pipeline = nullptr;
    GstElement *in = nullptr;
    quint64 pushed = 0; // frames, for the timestamps
    // Goes back to 0 on close. feed compares it with the wanted rate, and since it accepts no rate
    // below 8000, a closed or failed feeder is opened again at the next call.
    int rate = 0;
    int channels = 0;
};

struct VoiceFxCore {
    std::mutex lock;
    bool live = false;
    bool effecting = false;
    bool primed = false;
    double waverHz = 0;
    double waverDepth = 0;
    // In radians, kept from one buffer to the next so that the waver runs on without a jump at
    // buffer edges.
    double waverPhase = 0;
    qsizetype starved = 0; // effected bytes the senders went without
    QByteArray effected; // the effects' output, 48 kHz stereo
    QByteArray fed;      // fed speech, 48 kHz stereo
    qint64 fedOnItsWay = 0; // fed bytes (at 48 kHz stereo) still being resampled
    QByteArray taken;    // the microphone, 16 kHz mono
    Piped fx, tap, feeder;

    // The sinks' callbacks hold a bare pointer to this core, so the pipelines must be stopped
    // while the lock and the queues still exist.
    ~VoiceFxCore()
    {
        close(fx);
        close(tap);
        close(feeder);
    }

    // Streaming thread of the capture.
    void stage(qint16 *stereo, qsizetype count, bool enabled);

    bool open(Piped &p, const QString &description, QByteArray VoiceFxCore::*queue, qsizetype kept, int rate, int channels);
    // Not under the lock: stopping waits for the pipeline's own threads.
    void close(Piped &p);

    static void push(Piped &p, const void *data, qsizetype bytes);
    static void fill(qint16 *out, qsizetype bytes, QByteArray &from);
    void waver(qint16 *stereo, qsizetype count);
};

namespace {
// What a sink's callback needs to know. The pointers to members let one callback serve all three
// queues.
struct SinkTarget {
    VoiceFxCore *core;
    QByteArray VoiceFxCore::*queue;
    qsizetype kept;
    qint64 VoiceFxCore::*onItsWay; // counted down as it arrives, when given
};
} // namespace

// Builds and starts a pipeline whose output goes into the given queue, of which the newest kept
// bytes remain. Takes the lock itself, so it must not be called with it held. On failure p is left
// as it was.
bool VoiceFxCore::open(Piped &p, const QString &description, QByteArray VoiceFxCore::*queue, qsizetype kept, int rate,
                       int channels)
{
    QString why;
    GstElement *pipeline = parsePipeline(description, why);
    if (!pipeline)
        return false;
    static std::atomic<int> serial{0};
    gst_object_set_name(GST_OBJECT(pipeline), QStringLiteral("voicefx-%1").arg(++serial).toUtf8().constData());
    trackPipeline(pipeline);
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    GstAppSinkCallbacks callbacks{};
    // Runs on the pipeline's streaming thread, hence the lock around the queue and the count.
    callbacks.new_sample = [](GstAppSink *s, gpointer data) -> GstFlowReturn {
        GstSample *sample = gst_app_sink_pull_sample(s);
        if (!sample)
            return GST_FLOW_OK;
        const auto *target = static_cast<SinkTarget *>(data);
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            std::lock_guard guard(target->core->lock);
            QByteArray &queue = target->core->*(target->queue);
            queue.append(reinterpret_cast<const char *>(map.data), qsizetype(map.size));
            if (target->onItsWay) {
                qint64 &left = target->core->*(target->onItsWay);
                // Held at zero because feed rounds its count down: 100 samples at 44100 Hz count
                // as 108 frames though they last 108.8. A negative count would make feed see more
                // room than there is.
                left = std::max<qint64>(0, left - qint64(map.size));
            }
            if (queue.size() > target->kept)
                queue.remove(0, queue.size() - target->kept); // the oldest go
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    // Belongs to the sink from the next call on, which deletes it through the destroy function.
    // Only the feeder's queue has sound on its way counted.
    auto *target = new SinkTarget{this, queue, kept, queue == &VoiceFxCore::fed ? &VoiceFxCore::fedOnItsWay : nullptr};
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, target,
                               [](gpointer data) { delete static_cast<SinkTarget *>(data); });
    gst_object_unref(sink);
    GstElement *in = gst_bin_get_by_name(GST_BIN(pipeline), "in");
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(in);
        gst_object_unref(pipeline);
        return false;
    }
    // Filled in only once the pipeline is started. Until then the capture's thread finds in null
    // and push does nothing.
    std::lock_guard guard(lock);
    p.pipeline = pipeline;
    p.in = in;
    p.pushed = 0;
    p.rate = rate;
    p.channels = channels;
    return true;
}

// Swaps the pipeline out under the lock, so the capture's thread can no longer push into it, and
// then stops it without the lock, which the sink's callback may be waiting for. Does nothing when
// p is not open.
void VoiceFxCore::close(Piped &p)
{
    Piped was;
    {
        std::lock_guard guard(lock);
        std::swap(was, p);
    }
    if (!was.pipeline)
        return;
    gst_element_set_state(was.pipeline, GST_STATE_NULL);
    gst_object_unref(was.in);
    gst_object_unref(was.pipeline);
}

// Null data pushes silence of the same length, so the pipeline's time goes on. The caller holds
// the lock when p is shared with the capture's thread, and the samples are 16 bits wide.
void VoiceFxCore::push(Piped &p, const void *data, qsizetype bytes)
{
    if (!p.in || bytes <= 0)
        return;
    const quint64 frames = quint64(bytes / (2 * p.channels));
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, gsize(bytes), nullptr);
    if (data)
        gst_buffer_fill(buffer, 0, data, gsize(bytes));
    else
        gst_buffer_memset(buffer, 0, 0, gsize(bytes));
    // Worked out from the running total of frames rather than by adding up durations, so rounding
    // does not pile up. With 1920-byte stereo buffers at 48 kHz, each holds 480 frames and the
    // third starts at 960 frames, or 20 ms.
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(p.pushed, GST_SECOND, guint64(p.rate));
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(frames, GST_SECOND, guint64(p.rate));
    p.pushed += frames;
    gst_app_src_push_buffer(GST_APP_SRC(p.in), buffer); // takes the buffer
}

// Moves whole frames out of the queue and fills the rest with silence. Asked for 1920 bytes with
// 1002 queued, it copies 1000, writes 920 zero bytes and leaves 2 in the queue.
void VoiceFxCore::fill(qint16 *out, qsizetype bytes, QByteArray &from)
{
    const qsizetype n = std::min(bytes, from.size()) / kCallFrame * kCallFrame;
    std::memcpy(out, from.constData(), size_t(n));
    std::memset(reinterpret_cast<char *>(out) + n, 0, size_t(bytes - n));
    from.remove(0, n);
}

// Lowers the volume in a slow sine. The gain swings between 1 and 1 - waverDepth, so for "older"
// between 1 and 0.65, 5.5 times a second. Both samples of a frame get the same gain, which keeps
// the stereo image still.
void VoiceFxCore::waver(qint16 *stereo, qsizetype count)
{
    if (waverDepth <= 0)
        return;
    const double step = 2 * M_PI * waverHz / 48000;
    for (qsizetype i = 0; i + 1 < count; i += 2) {
        const double gain = 1 - waverDepth * (0.5 + 0.5 * std::sin(waverPhase));
        stereo[i] = qint16(stereo[i] * gain);
        stereo[i + 1] = qint16(stereo[i + 1] * gain);
        waverPhase = std::fmod(waverPhase + step, 2 * M_PI);
    }
}

// Rewrites the capture's buffer in place without changing its length. count is in samples over
// both channels, so 960 is 10 ms. Live mode goes before effects, which get no sound while it is
// on.
void VoiceFxCore::stage(qint16 *stereo, qsizetype count, bool enabled)
{
    std::lock_guard guard(lock);
    const qsizetype bytes = count * 2;
    if (live) {
        // Nothing of the microphone goes out; the tap hears silence while muted.
        push(tap, enabled ? stereo : nullptr, bytes);
        fill(stereo, bytes, fed);
        return;
    }
    // No effect was ever opened, so the microphone goes out untouched.
    if (!fx.in)
        return;
    push(fx, stereo, bytes);
    if (!effecting) {
        // Without an effect the capture goes out as it is, while the effects
        // run on beside it with a little of their output in hand, so that the
        // next effect starts without a gap.
        if (effected.size() > kPrimeBytes)
            effected.remove(0, (effected.size() - kPrimeBytes) / kCallFrame * kCallFrame);
        // Judged afresh at each buffer while no effect is on. With 20000 bytes queued, the oldest
        // 4000 go and 16000 remain, which is just enough for the next effect to sound from its
        // first buffer.
        primed = effected.size() >= kPrimeBytes;
        return;
    }
    // A little of the effects' output is gathered first, so that their
    // uneven pace never leaves the senders short.
    if (!primed && effected.size() >= kPrimeBytes)
        primed = true;
    starved = primed && !effected.isEmpty() ? 0 : starved + bytes;
    if (primed) {
        fill(stereo, bytes, effected);
        waver(stereo, count);
    } else if (starved <= kStarvedBytes) {
        std::memset(stereo, 0, size_t(bytes));
    }
    // Effects that stopped giving sound leave the capture as it is: the call
    // goes on rather than falling silent.
}

VoiceFxNative::VoiceFxNative() : _core(std::make_shared<VoiceFxCore>()) {}

// Looked up at the first question, so that making the side costs nothing.
bool VoiceFxNative::effectsPresent() const
{
    // The answer is kept for the life of this object, so elements installed later go unnoticed
    // until a new one is made.
    if (!_effects) {
        ensureGst();
        _effects = present({"pitch", "audiocheblimit", "audioecho", "audioamplify", "audioconvert", "audioresample",
                            "appsrc", "appsink"});
    }
    return *_effects;
}

VoiceFxNative::~VoiceFxNative()
{
    // Takes the stage off a microphone that outlives this object, which would otherwise go on
    // being changed with nobody left to control it.
    if (auto microphone = _microphone.lock())
        microphone->setStage({});
}

std::shared_ptr<VoiceFxNative> VoiceFxNative::install()
{
    auto side = std::make_shared<VoiceFxNative>();
    PlatformChannels::install(QStringLiteral("quorvel/voicefx"), side);
    return side;
}

QStringList VoiceFxNative::modes() const
{
    QStringList out;
    if (effectsPresent())
        out << QStringLiteral("effects");
    out << QStringLiteral("live");
    return out;
}

// Moves the stage from the previous microphone to this one. The mode and the effect live in the
// core, so they carry over. A null microphone only takes the stage off the old one.
void VoiceFxNative::attach(const std::shared_ptr<LocalTrack> &microphone)
{
    if (auto was = _microphone.lock(); was && was != microphone)
        was->setStage({});
    _microphone = microphone;
    restage();
}

void VoiceFxNative::detach(const std::shared_ptr<LocalTrack> &microphone)
{
    auto was = _microphone.lock();
    // A detach for a microphone that has since been replaced must not take the stage off the new
    // one.
    if (!was || was != microphone)
        return;
    was->setStage({});
    _microphone.reset();
}

// The stage stands on the microphone only while it has work: live, an
// effect, or effects that were used.
void VoiceFxNative::restage()
{
    auto microphone = _microphone.lock();
    if (!microphone)
        return;
    bool working = false;
    {
        // Released before setStage is called, since the stage takes the same lock on the capture's
        // thread.
        std::lock_guard guard(_core->lock);
        // Once effects were used they run on, to switch without a gap.
        working = _core->live || _core->effecting || _core->fx.in != nullptr;
    }
    if (!working) {
        microphone->setStage({});
        return;
    }
    // The stage holds the core itself and not this object, so the core lasts as long as a stage
    // that may still be running.
    microphone->setStage([core = _core](qint16 *stereo, qsizetype count, bool enabled) { core->stage(stereo, count, enabled); });
}

// Returns false and changes nothing for an unknown name, or when the effects' elements are not
// installed. The pipeline is opened by the first real effect; "none" alone does not open it.
bool VoiceFxNative::setEffect(const QString &name)
{
    const std::optional<VoiceEffectSound> sound = VoiceEffectSound::named(name);
    if (!sound || !effectsPresent())
        return false;
    const bool on = name != u"none";
    if (on && !_core->fx.pipeline) {
        // Built once with settings that leave the sound nearly as it is; later effects only change
        // properties while it runs. max-delay is the ceiling for the echo's delay, 500 ms against
        // the 60 ms of the longest echo in the table. sync=false hands output over as soon as it
        // is ready instead of by the clock.
        const QString description =
            QStringLiteral("appsrc name=in format=time caps=\"%1\" ! audioconvert ! pitch name=pitch ! audioconvert "
                           "! audiocheblimit name=low mode=low-pass poles=4 cutoff=20000 "
                           "! audiocheblimit name=high mode=high-pass poles=4 cutoff=20 "
                           "! audioecho name=echo max-delay=500000000 delay=1000000 intensity=0 feedback=0 "
                           "! audioamplify name=amp amplification=1 ! audioconvert ! audioresample ! %1 "
                           "! appsink name=out sync=false")
                .arg(kCallCaps);
        if (!_core->open(_core->fx, description, &VoiceFxCore::effected, kEffectedKeptBytes, 48000, 2))
            return false;
    }
    if (GstElement *pipeline = _core->fx.pipeline) {
        const auto set = [pipeline](const char *element, auto apply) {
            if (GstElement *e = gst_bin_get_by_name(GST_BIN(pipeline), element)) {
                apply(e);
                gst_object_unref(e);
            }
        };
        set("pitch", [&](GstElement *e) { g_object_set(e, "pitch", double(sound->pitch), nullptr); });
        set("low", [&](GstElement *e) { g_object_set(e, "cutoff", double(sound->lowPassHz), nullptr); });
        set("high", [&](GstElement *e) { g_object_set(e, "cutoff", double(sound->highPassHz), nullptr); });
        set("echo", [&](GstElement *e) {
            // The delay is in nanoseconds. Effects without an echo still carry 1 ms here, and
            // their intensity of 0 makes it inaudible.
            g_object_set(e, "delay", guint64(sound->echoMs) * GST_MSECOND, "intensity", double(sound->echoIntensity),
                         "feedback", double(sound->echoFeedback), nullptr);
        });
        set("amp", [&](GstElement *e) { g_object_set(e, "amplification", double(sound->gain), nullptr); });
    }
    {
        std::lock_guard guard(_core->lock);
        _core->effecting = on;
        _core->waverHz = sound->waverHz;
        _core->waverDepth = sound->waverDepth;
    }
    restage();
    return true;
}

// Returns the state reached, so false stands both for switched off and for a tap that could not be
// opened. The tap stays open after switching off, and the next time needs no new pipeline.
bool VoiceFxNative::setLive(bool on)
{
    ensureGst();
    if (on && !_core->tap.pipeline) {
        const QString description =
            QStringLiteral("appsrc name=in format=time caps=\"%1\" ! audioconvert ! audioresample "
                           "! audio/x-raw,format=S16LE,rate=16000,channels=1,layout=interleaved ! appsink name=out sync=false")
                .arg(kCallCaps);
        if (!_core->open(_core->tap, description, &VoiceFxCore::taken, kTakeKeptBytes, 48000, 2))
            return false;
    }
    {
        // The queues are emptied on every switch, so speech queued in an earlier live spell is
        // neither taken nor sent in the next.
        std::lock_guard guard(_core->lock);
        _core->live = on;
        _core->taken.clear();
        _core->fed.clear();
        _core->fedOnItsWay = 0;
    }
    restage();
    return on;
}

QByteArray VoiceFxNative::take(qsizetype most)
{
    std::lock_guard guard(_core->lock);
    if (!_core->live || most <= 0)
        return {};
    // Rounded down to whole 16-bit samples, so that a reader asking for an odd number of bytes
    // does not split one.
    const qsizetype n = std::min(most, _core->taken.size()) / 2 * 2;
    QByteArray out = _core->taken.left(n);
    _core->taken.remove(0, n);
    return out;
}

// Takes 16-bit mono speech and returns how many of its bytes were accepted, which may be fewer
// than given when the queue is nearly full; the caller keeps the rest to offer again. Gives 0 when
// not live, for a rate out of range or when the feeder cannot be opened.
qsizetype VoiceFxNative::feed(const QByteArray &pcm, int rate)
{
    if (rate < 8000 || rate > 192000)
        return 0;
    ensureGst();
    {
        std::lock_guard guard(_core->lock);
        if (!_core->live)
            return 0;
    }
    // The rate is fixed in the pipeline's caps, so another rate needs another pipeline. This runs
    // outside the lock because close and open take it themselves.
    if (_core->feeder.rate != rate) {
        _core->close(_core->feeder);
        {
            std::lock_guard guard(_core->lock);
            _core->fedOnItsWay = 0; // what the old rate had on its way is gone
        }
        const QString description =
            QStringLiteral("appsrc name=in format=time caps=\"audio/x-raw,format=S16LE,rate=%1,channels=1,layout=interleaved\" "
                           "! audioconvert ! audioresample ! %2 ! appsink name=out sync=false")
                .arg(rate)
                .arg(kCallCaps);
        if (!_core->open(_core->feeder, description, &VoiceFxCore::fed, kFedKeptBytes, rate, 1))
            return 0;
    }
    std::lock_guard guard(_core->lock);
    // What fits beside the fed sound still waiting, converted or not.
    const qint64 room = (kFedKeptBytes - _core->fed.size() - _core->fedOnItsWay) / kCallFrame;
    // From frames at 48 kHz to bytes of mono at the given rate. Room for 4800 frames at 16000 Hz
    // is 1600 samples, or 3200 bytes.
    const qsizetype fits = qsizetype(room * rate / 48000) * 2;
    const qsizetype n = std::min(pcm.size() / 2 * 2, std::max<qsizetype>(fits, 0));
    VoiceFxCore::push(_core->feeder, pcm.constData(), n);
    // Counts the same sound as it will arrive: those 1600 samples become 4800 stereo frames, 19200
    // bytes. Without this, calls in quick succession would each see the queue as empty and
    // overfill it, and the oldest speech would be dropped.
    _core->fedOnItsWay += qint64(n / 2) * 48000 / rate * kCallFrame;
    return n;
}

// Maps the channel's method names onto the calls above. Missing arguments fall back to harmless
// values: no "on" means off, and no "rate" makes feed accept nothing.
QCoro::Task<QVariant> VoiceFxNative::invoke(QString method, QVariantMap arguments)
{
    if (method == u"modes") {
        QVariantList out;
        for (const QString &m : modes())
            out << m;
        co_return out;
    }
    if (method == u"effect")
        co_return setEffect(arguments.value(QStringLiteral("name")).toString());
    if (method == u"live")
        co_return setLive(arguments.value(QStringLiteral("on")).toBool());
    // By default up to 32000 bytes, one second of 16 kHz mono.
    if (method == u"take")
        co_return take(arguments.value(QStringLiteral("most"), 32000).toLongLong());
    if (method == u"feed") {
        const QVariant pcm = arguments.value(QStringLiteral("pcm"));
        // Anything but raw bytes is refused, since a QVariant holding text would otherwise convert
        // and be played as sound.
        if (pcm.typeId() != QMetaType::QByteArray)
            co_return 0;
        co_return int(feed(pcm.toByteArray(), arguments.value(QStringLiteral("rate")).toInt()));
    }
    throw PlatformFailure(QStringLiteral("This device does not offer %1.").arg(method));
}

} // namespace stelvane::voice::gst
