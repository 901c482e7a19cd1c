/*
 * Plays the call music through one PulseAudio stream and tells what kind of output a sink is.
 * Channel calls enter at invoke: opening a player and reading an output wait for the server, so
 * these two go through runAside, while the other methods run where they are called. They share one
 * Pulse, whose context and stream are touched under the threaded loop's lock; callbacks on the
 * loop's thread wake the waits and keep the underrun count. A player has to be open before a write
 * is taken, and a write answers with the backlog and that count.
 */
#include "stelvane_voice/sound/music_host.h"

#include "stelvane_base/worker.h"
#include "stelvane_voice/sound/pulse_link.h"

#include <pulse/pulseaudio.h>

#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace stelvane::voice {

namespace {

constexpr int kRate = 48000, kFrameBytes = 4;
// What the server keeps ahead of the sink, and has before it starts playing.
constexpr int kAheadFrames = 9600;
// Timing read longer ago than this is asked for again.
constexpr pa_usec_t kTimingAgeUs = 50000;

using pulse::Locked;
using pulse::propOf;

// An unknown type gives the empty word, which lets kindOf go on to the port's name and the form
// factor. A type with no word of its own, such as HDMI, gives "other", which kindOf takes for
// speakers outside Bluetooth.
QString portTypeWord(const pa_sink_port_info *port)
{
    if (!port)
        return {};
    switch (port->type) {
    case PA_DEVICE_PORT_TYPE_HEADPHONES:
        return QStringLiteral("headphones");
    case PA_DEVICE_PORT_TYPE_HEADSET:
        return QStringLiteral("headset");
    case PA_DEVICE_PORT_TYPE_HANDSET:
        return QStringLiteral("handset");
    case PA_DEVICE_PORT_TYPE_HANDSFREE:
        return QStringLiteral("handsfree");
    case PA_DEVICE_PORT_TYPE_SPEAKER:
        return QStringLiteral("speaker");
    case PA_DEVICE_PORT_TYPE_UNKNOWN:
        return {};
    default:
        return QStringLiteral("other");
    }
}

} // namespace

// The loop, the connection to the server and the one player. Every member
// is read and written under the loop's lock.
struct MusicHost::Pulse {
    QString server;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    qint64 underruns = 0, written = 0;
    bool started = false; // playing since it last started; running dry counts only then

    std::once_flag tried;

    explicit Pulse(QString at) : server(std::move(at)) {}

    // The loop's thread starts when the sound server is first asked (from
    // whichever thread), not with the host, which the console makes while
    // it starts.
    bool ready()
    {
        // Tried once only: if the loop cannot be made or started, it stays null and later calls
        // answer false without another try.
        std::call_once(tried, [this] {
            loop = pa_threaded_mainloop_new();
            if (loop && pa_threaded_mainloop_start(loop) < 0) {
                pa_threaded_mainloop_free(loop);
                loop = nullptr;
            }
        });
        return loop != nullptr;
    }
    ~Pulse()
    {
        if (!loop)
            return;
        {
            // The stream and then its context are let go under the lock while the loop still runs.
            // The block ends before the stop, because stopping waits for the loop's thread, which
            // needs the lock to finish.
            Locked hold(loop);
            dropStream();
            dropContext();
        }
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }

    static void wakeStream(pa_stream *, void *self) { pa_threaded_mainloop_signal(static_cast<Pulse *>(self)->loop, 0); }
    // Counts at most one underrun for each start of playing. The first report clears the flag, so
    // further ones add nothing until the server starts again: began, dry, dry counts 1.
    static void ranDry(pa_stream *, void *self)
    {
        auto *p = static_cast<Pulse *>(self);
        if (p->started)
            ++p->underruns;
        p->started = false;
    }
    static void began(pa_stream *, void *self) { static_cast<Pulse *>(self)->started = true; }
    // Under the lock: frames written and not yet played.
    qint64 queued() const
    {
        pa_usec_t usec = 0;
        int negative = 0;
        // Latency is in microseconds: 200000 gives 200000 * 48000 / 1000000 = 9600 frames, and a
        // negative one counts as nothing queued. The call fails while no timing has come in; then
        // the byte indexes stand in, and after them the total of bytes written.
        if (pa_stream_get_latency(stream, &usec, &negative) == 0)
            return negative ? 0 : qint64(usec * kRate / 1000000);
        if (const pa_timing_info *t = pa_stream_get_timing_info(stream); t && !t->write_index_corrupt && !t->read_index_corrupt)
            return std::max<qint64>(0, (t->write_index - t->read_index) / kFrameBytes);
        return written / kFrameBytes;
    }

    void dropStream()
    {
        if (!stream)
            return;
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream, nullptr, nullptr);
        pa_stream_set_started_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
    void dropContext() { pulse::dropContext(context); }

    // Under the lock: a ready connection, made when there is none.
    bool connected()
    {
        if (context && pa_context_get_state(context) == PA_CONTEXT_READY)
            return true;
        // A stream belongs to its context, so it goes before connectContext replaces that.
        dropStream();
        return pulse::connectContext(loop, context, server, "Stelvane call music");
    }

    // Under the lock: waits for an operation to finish.
    void finish(pa_operation *op) { pulse::finish(loop, context, op); }

    // Makes the player anew: an earlier stream is dropped and the counts start from 0. It blocks
    // until the server accepts or refuses the stream, and a refused one is not kept.
    bool open(const QString &device)
    {
        if (!ready())
            return false;
        Locked hold(loop);
        if (!connected())
            return false;
        dropStream();
        const pa_sample_spec format{PA_SAMPLE_S16LE, uint32_t(kRate), 2};
        stream = pa_stream_new(context, "Call music", &format, nullptr);
        if (!stream)
            return false;
        underruns = 0;
        written = 0;
        started = false;
        pa_stream_set_state_callback(stream, &Pulse::wakeStream, this);
        pa_stream_set_underflow_callback(stream, &Pulse::ranDry, this);
        pa_stream_set_started_callback(stream, &Pulse::began, this);
        // Room for four seconds, though the server is asked to keep only
        // 0.2 s ahead: the backlog is the receiver's, not the server's.
        // Playing starts once those 0.2 s are in, and stops on running dry:
        // started on less, a sink already playing another stream takes each
        // of the first writes as it comes and runs dry between them.
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(4 * kRate * kFrameBytes);
        attr.tlength = uint32_t(kAheadFrames * kFrameBytes);
        attr.prebuf = uint32_t(kAheadFrames * kFrameBytes);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        const QByteArray name = device.toUtf8();
        // The client refreshes the timing by itself and estimates between readings, so queued gets
        // a latency without waiting for the server.
        const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_playback(stream, name.isEmpty() ? nullptr : name.constData(), &attr, flags, nullptr,
                                       nullptr) < 0) {
            dropStream();
            return false;
        }
        for (;;) {
            // The state is read under the lock before each wait, so a change that has already come
            // is seen here and not waited for. The wait itself releases the lock.
            const pa_stream_state_t s = pa_stream_get_state(stream);
            if (s == PA_STREAM_READY)
                return true;
            if (!PA_STREAM_IS_GOOD(s)) {
                dropStream();
                return false;
            }
            pa_threaded_mainloop_wait(loop);
        }
    }

    QVariantMap way(const QString &device)
    {
        QVariantMap answer{{QStringLiteral("to"), QStringLiteral("none")}};
        if (!ready())
            return answer;
        Locked hold(loop);
        if (!connected())
            return answer;
        struct Found {
            bool any = false;
            QString id;
            int rate = 0;
            OutputFacts facts;
        } found;
        const QByteArray name = device.isEmpty() ? QByteArray("@DEFAULT_SINK@") : device.toUtf8();
        // The callback runs on the loop's thread and writes into these locals, so finish has to
        // wait for the query before they go out of scope.
        struct Call {
            Pulse *pulse;
            Found *found;
        } call{this, &found};
        auto each = [](pa_context *, const pa_sink_info *info, int eol, void *self) {
            auto *k = static_cast<Call *>(self);
            Found *f = k->found;
            // One call brings the sink and another, with eol set, ends the list. The info is valid
            // only during the call, hence the copies into strings.
            if (eol == 0 && info && !f->any) {
                f->any = true;
                f->id = QString::fromUtf8(info->name);
                f->rate = int(info->sample_spec.rate);
                f->facts.portType = portTypeWord(info->active_port);
                f->facts.portName = info->active_port ? QString::fromUtf8(info->active_port->name) : QString();
                f->facts.bus = propOf(info->proplist, "device.bus");
                f->facts.formFactor = propOf(info->proplist, "device.form_factor");
                f->facts.profile = propOf(info->proplist, "bluetooth.protocol");
                if (f->facts.profile.isEmpty())
                    f->facts.profile = propOf(info->proplist, "api.bluez5.profile");
            }
            if (eol != 0)
                pa_threaded_mainloop_signal(k->pulse->loop, 0);
        };
        finish(pa_context_get_sink_info_by_name(context, name.constData(), each, &call));
        if (!found.any)
            return answer;
        return {{QStringLiteral("to"), kindOf(found.facts)},
                {QStringLiteral("id"), found.id},
                {QStringLiteral("rate"), found.rate}};
    }
};

MusicHost::MusicHost(QString server) : _pulse(std::make_shared<Pulse>(std::move(server))) {}

MusicHost::~MusicHost() = default;

std::shared_ptr<MusicHost> MusicHost::install(QString server)
{
    auto host = std::make_shared<MusicHost>(std::move(server));
    PlatformChannels::install(channel, host);
    return host;
}

// Bluetooth is settled first, by its profile; elsewhere a known port type decides before the
// port's name or the form factor is looked at. So a port typed "speaker" with the form factor
// "headset" gives "speakers", while the same form factor with no port type gives "headphones".
QString MusicHost::kindOf(const OutputFacts &facts)
{
    const QString profile = facts.profile.toLower();
    if (facts.bus == u"bluetooth") {
        // A headset's call profiles carry the microphone too, at a call's quality.
        if (profile.contains(u"head_unit") || profile.contains(u"headset") || profile.contains(u"handsfree") ||
            profile.contains(u"hsp") || profile.contains(u"hfp"))
            return QStringLiteral("call");
        if (facts.formFactor == u"speaker" || facts.portType == u"speaker")
            return QStringLiteral("speakers");
        return QStringLiteral("headphones");
    }
    if (facts.portType == u"headphones" || facts.portType == u"headset")
        return QStringLiteral("headphones");
    if (!facts.portType.isEmpty())
        return QStringLiteral("speakers");
    const QString port = facts.portName.toLower();
    if (port.contains(u"headphone") || facts.formFactor == u"headphones" || facts.formFactor == u"headset")
        return QStringLiteral("headphones");
    if (port.contains(u"speaker") || facts.formFactor == u"speaker" || facts.formFactor == u"internal")
        return QStringLiteral("speakers");
    return QStringLiteral("unknown");
}

QVariant MusicHost::_write(const QByteArray &pcm)
{
    Pulse &p = *_pulse;
    if (!p.ready())
        throw PlatformFailure(QStringLiteral("No sound server."));
    Locked hold(p.loop);
    if (!p.stream || pa_stream_get_state(p.stream) != PA_STREAM_READY)
        throw PlatformFailure(QStringLiteral("The player is not open."));
    // Only whole frames go in: of 4098 bytes 4096 are written and the last 2 left out. Less than
    // one frame writes nothing and still answers the counts.
    const qsizetype whole = pcm.size() - pcm.size() % kFrameBytes;
    // With no free callback PulseAudio copies the samples during the call, so pcm need not outlive
    // it.
    if (whole > 0 && pa_stream_write(p.stream, pcm.constData(), size_t(whole), nullptr, 0, PA_SEEK_RELATIVE) < 0)
        throw PlatformFailure(QStringLiteral("The player took no samples."));
    p.written += whole;
    // Fresh timing for the next answer once the last reading is old.
    if (const pa_timing_info *t = pa_stream_get_timing_info(p.stream); !t || pa_timeval_age(&t->timestamp) > kTimingAgeUs)
        if (pa_operation *op = pa_stream_update_timing_info(p.stream, nullptr, nullptr))
            pa_operation_unref(op);
    // The request above is not waited for, so this answer still rests on the earlier timing.
    const qint64 queued = p.queued();
    return QVariantList{queued, p.underruns};
}

QCoro::Task<QVariant> MusicHost::invoke(QString method, QVariantMap arguments)
{
    // The lambdas below hold a share of Pulse, so it lasts until they finish even if the host goes
    // meanwhile.
    const std::shared_ptr<Pulse> pulse = _pulse;
    const QString device = arguments.value(QStringLiteral("device")).toString();
    if (method == u"open") {
        auto opening = runAside([pulse, device] { return pulse->open(device); });
        const bool ok = co_await std::move(opening);
        co_return QVariant(ok);
    }
    if (method == u"way") {
        auto reading = runAside([pulse, device] { return pulse->way(device); });
        const QVariantMap way = co_await std::move(reading);
        co_return QVariant(way);
    }
    if (method == u"write")
        co_return _write(arguments.value(QStringLiteral("pcm")).toByteArray());
    if (!pulse->ready())
        co_return QVariant();
    Locked hold(pulse->loop);
    pa_stream *stream = pulse->stream;
    // Without a ready stream "clear", "set" and "output" do nothing and answer null. "close" does
    // not ask for one, so it also lets go of a stream that has failed.
    const bool live = stream && pulse->context && pa_stream_get_state(stream) == PA_STREAM_READY;
    if (method == u"close") {
        pulse->dropStream();
    } else if (method == u"clear" && live) {
        if (pa_operation *op = pa_stream_flush(stream, nullptr, nullptr))
            pa_operation_unref(op);
        // The silence after a clear is no underrun: ranDry counts nothing until playing starts
        // again.
        pulse->started = false;
    } else if (method == u"set" && live) {
        // A missing volume means 1.0 and a missing "silent" means false, so each "set" settles
        // both. The factor is linear while PulseAudio's scale is cubic: 0.5 becomes about 0.79 of
        // the normal volume.
        const double volume = std::clamp(arguments.value(QStringLiteral("volume"), 1.0).toDouble(), 0.0, 4.0);
        pa_cvolume cv;
        pa_cvolume_set(&cv, 2, pa_sw_volume_from_linear(volume));
        const uint32_t index = pa_stream_get_index(stream);
        if (pa_operation *op = pa_context_set_sink_input_volume(pulse->context, index, &cv, nullptr, nullptr))
            pa_operation_unref(op);
        const int silent = arguments.value(QStringLiteral("silent")).toBool() ? 1 : 0;
        if (pa_operation *op = pa_context_set_sink_input_mute(pulse->context, index, silent, nullptr, nullptr))
            pa_operation_unref(op);
    } else if (method == u"output" && live) {
        // A move needs a sink's name, so an empty device becomes the server's own word for its
        // default sink.
        const QByteArray name = device.isEmpty() ? QByteArray("@DEFAULT_SINK@") : device.toUtf8();
        if (pa_operation *op = pa_context_move_sink_input_by_name(pulse->context, pa_stream_get_index(stream),
                                                                   name.constData(), nullptr, nullptr))
            pa_operation_unref(op);
    } else if (method != u"clear" && method != u"set" && method != u"output") {
        throw PlatformFailure(QStringLiteral("No method %1 on the music channel.").arg(method));
    }
    co_return QVariant();
}

} // namespace stelvane::voice
