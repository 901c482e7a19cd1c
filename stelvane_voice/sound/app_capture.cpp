/*
 * Diverts one app's streams into a null sink on the PulseAudio server and opens a GStreamer track
 * on that sink's monitor. begin() connects and calls divert(), which loads the modules and
 * subscribes to stream events; from then on heard() and take() move later streams on the loop's
 * thread. Server calls are asynchronous: a method starts an operation, finish() waits for it, and
 * the callback fills a struct on the waiting method's stack and signals. release() undoes
 * divert(), and runs after a failed begin(), from end() and from Pulse's destructor.
 */
#include "stelvane_voice/sound/app_capture.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/worker.h"
#include "stelvane_voice/platform_channel.h"
#include "stelvane_voice/sound/music_chunks.h"
#include "stelvane_voice/sound/pulse_link.h"

#include <pulse/pulseaudio.h>

#include <QAtomicInt>
#include <QCoreApplication>
#include <QRegularExpression>

#include <map>
#include <mutex>

namespace stelvane::voice {

namespace {

using pulse::Locked;
using pulse::propOf;

} // namespace

// The loop, the connection, our sink and its loopback, and the app's
// streams moved into it (each with the sink it came from). Read and
// written under the loop's lock.
struct AppCapture::Pulse {
    QString server, app;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    QString sinkName;
    // take() moves nothing while this is invalid, so streams can't be sent to a sink that isn't
    // there.
    uint32_t sinkIndex = PA_INVALID_INDEX;
    uint32_t sinkModule = PA_INVALID_INDEX, loopModule = PA_INVALID_INDEX;
    // Stream index to the index of its earlier sink: {7: 2} sends stream 7 back to sink 2.
    std::map<uint32_t, uint32_t> moved;
    std::shared_ptr<ChunkCutter> cutter = std::make_shared<ChunkCutter>();

    // One attempt only: when the loop fails to start, later calls of started() return false
    // without trying again.
    std::once_flag tried;

    Pulse(QString at, QString name) : server(std::move(at)), app(std::move(name).toLower()) {}

    // The loop's thread starts when the sound server is first asked, not
    // with the capture, which the console makes while it starts.
    bool started()
    {
        std::call_once(tried, [this] {
            loop = pa_threaded_mainloop_new();
            // A loop that did not start is freed and nulled, so a non-null loop means its thread
            // was started.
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
            Locked hold(loop);
            release();
            dropContext();
        }
        // Stopping joins the loop's thread, which needs the lock to finish, so the lock has to be
        // let go before this.
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }

    // An operation that ends with a success flag, waited for by finish().
    static void done(pa_context *, int, void *self) { pa_threaded_mainloop_signal(static_cast<Pulse *>(self)->loop, 0); }

    void dropContext() { pulse::dropContext(context); }

    bool connected()
    {
        if (context && pa_context_get_state(context) == PA_CONTEXT_READY)
            return true;
        return pulse::connectContext(loop, context, server, "Stelvane call music capture");
    }

    void finish(pa_operation *op) { pulse::finish(loop, context, op); }

    // What a callback brings back to the method that waits. It lives on that method's stack, so
    // the method must not return before finish() does.
    struct Answer {
        Pulse *pulse = nullptr;
        uint32_t index = PA_INVALID_INDEX;
        QString text = {};
    };

    // Returns PA_INVALID_INDEX when the module can't be loaded: the answer starts with it, and the
    // library reports a failure by it.
    uint32_t load(const char *module, const QString &arguments)
    {
        Answer answer{this};
        auto loaded = [](pa_context *, uint32_t index, void *self) {
            auto *a = static_cast<Answer *>(self);
            a->index = index;
            pa_threaded_mainloop_signal(a->pulse->loop, 0);
        };
        finish(pa_context_load_module(context, module, arguments.toUtf8().constData(), loaded, &answer));
        return answer.index;
    }
    void unload(uint32_t &module)
    {
        if (module != PA_INVALID_INDEX && context)
            finish(pa_context_unload_module(context, module, &Pulse::done, this));
        // Forgetting the index makes a second unload do nothing.
        module = PA_INVALID_INDEX;
    }

    QString defaultSink()
    {
        Answer answer{this};
        auto told = [](pa_context *, const pa_server_info *info, void *self) {
            auto *a = static_cast<Answer *>(self);
            if (info && info->default_sink_name)
                a->text = QString::fromUtf8(info->default_sink_name);
            pa_threaded_mainloop_signal(a->pulse->loop, 0);
        };
        finish(pa_context_get_server_info(context, told, &answer));
        return answer.text;
    }

    uint32_t sinkIndexOf(const QString &name)
    {
        Answer answer{this};
        // The library calls this with eol 0 for the entry and once more with eol nonzero, at the
        // end or on an error. Only that last call may wake the waiter.
        auto each = [](pa_context *, const pa_sink_info *info, int eol, void *self) {
            auto *a = static_cast<Answer *>(self);
            if (eol == 0 && info)
                a->index = info->index;
            if (eol != 0)
                pa_threaded_mainloop_signal(a->pulse->loop, 0);
        };
        finish(pa_context_get_sink_info_by_name(context, name.toUtf8().constData(), each, &answer));
        return answer.index;
    }

    // One matching property is enough, but the whole value must match: for app "spotify",
    // "Spotify" passes and "spotify-helper" does not. app was lowered in the constructor.
    bool isApp(const pa_proplist *props) const
    {
        for (const char *key : {PA_PROP_APPLICATION_NAME, PA_PROP_APPLICATION_ID, PA_PROP_APPLICATION_PROCESS_BINARY})
            if (propOf(props, key).toLower() == app)
                return true;
        return false;
    }

    // On the loop's thread: one of the app's streams goes into our sink.
    void take(const pa_sink_input_info *info)
    {
        // A stream already in our sink is left alone; recording it would make our own sink the
        // place to return it to.
        if (!info || sinkIndex == PA_INVALID_INDEX || info->sink == sinkIndex || !isApp(info->proplist))
            return;
        // emplace keeps an entry that exists, so a stream seen twice before its move takes effect
        // keeps its first origin.
        moved.emplace(info->index, info->sink);
        // This runs on the loop's thread, where waiting would block the very thread that brings
        // the answer. Dropping the reference does not cancel the move.
        if (pa_operation *op = pa_context_move_sink_input_by_index(context, info->index, sinkIndex, nullptr, nullptr))
            pa_operation_unref(op);
    }
    static void eachStream(pa_context *, const pa_sink_input_info *info, int eol, void *self)
    {
        auto *p = static_cast<Pulse *>(self);
        if (eol == 0)
            p->take(info);
        else
            pa_threaded_mainloop_signal(p->loop, 0);
    }
    // A stream the app opens later goes the same way.
    static void heard(pa_context *c, pa_subscription_event_type_t type, uint32_t index, void *self)
    {
        // An event carries only the stream's index, so its properties have to be asked for before
        // take() can tell whose it is.
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT && kind == PA_SUBSCRIPTION_EVENT_NEW)
            if (pa_operation *op = pa_context_get_sink_input_info(c, index, &Pulse::eachStream, self))
                pa_operation_unref(op);
        // A closed stream is forgotten, so release() doesn't try to move it.
        if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT && kind == PA_SUBSCRIPTION_EVENT_REMOVE)
            static_cast<Pulse *>(self)->moved.erase(index);
    }

    // The sink the app plays on now (its first stream's), else the default.
    QString onwardSink()
    {
        struct Found {
            Pulse *pulse;
            uint32_t sink = PA_INVALID_INDEX;
        } found{this};
        auto each = [](pa_context *, const pa_sink_input_info *info, int eol, void *self) {
            auto *f = static_cast<Found *>(self);
            // Only the first match counts: with the app's streams on sinks 3 and 5, the answer is
            // 3.
            if (eol == 0 && info && f->sink == PA_INVALID_INDEX && f->pulse->isApp(info->proplist))
                f->sink = info->sink;
            if (eol != 0)
                pa_threaded_mainloop_signal(f->pulse->loop, 0);
        };
        finish(pa_context_get_sink_input_info_list(context, each, &found));
        if (found.sink == PA_INVALID_INDEX)
            return defaultSink();
        // The loopback module is given its sink by name, so the index is turned into one. If the
        // sink has vanished meanwhile, the text stays empty and the default is used.
        Answer answer{this};
        auto named = [](pa_context *, const pa_sink_info *info, int eol, void *self) {
            auto *a = static_cast<Answer *>(self);
            if (eol == 0 && info)
                a->text = QString::fromUtf8(info->name);
            if (eol != 0)
                pa_threaded_mainloop_signal(a->pulse->loop, 0);
        };
        finish(pa_context_get_sink_info_by_index(context, found.sink, named, &answer));
        return answer.text.isEmpty() ? defaultSink() : answer.text;
    }

    // Our sink, its way on to where the app played, and the app's streams in it.
    bool divert()
    {
        static QAtomicInt serial;
        // The process id and a counter keep names apart between processes and between captures in
        // one process: stelvane_music_4120_0, then stelvane_music_4120_1.
        sinkName = QStringLiteral("stelvane_music_%1_%2").arg(QCoreApplication::applicationPid()).arg(serial.fetchAndAddRelaxed(1));
        // Asked before our sink exists and before a stream moves; later the answer could be our
        // own sink, and the loopback would feed itself.
        const QString onward = onwardSink();
        sinkModule = load("module-null-sink", QStringLiteral("sink_name=%1 rate=%2 channels=2 "
                                                             "sink_properties=device.description=Call-music")
                                                  .arg(sinkName)
                                                  .arg(rateHz));
        sinkIndex = sinkModule == PA_INVALID_INDEX ? PA_INVALID_INDEX : sinkIndexOf(sinkName);
        if (sinkIndex == PA_INVALID_INDEX)
            return false;
        // The loopback's source is pinned to our monitor, while its output may still be moved to
        // another speaker. With no onward sink the capture goes on without a loopback.
        if (!onward.isEmpty())
            loopModule = load("module-loopback", QStringLiteral("source=%1.monitor sink=%2 latency_msec=40 "
                                                                "source_dont_move=true sink_dont_move=false")
                                                     .arg(sinkName, onward));
        // Subscribing comes before listing, so a stream opened between the two is not missed. It
        // may turn up in both, which take() copes with.
        pa_context_set_subscribe_callback(context, &Pulse::heard, this);
        finish(pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT, &Pulse::done, this));
        finish(pa_context_get_sink_input_info_list(context, &Pulse::eachStream, this));
        return true;
    }

    // Under the lock: the streams back where they came from, our sink gone.
    void release()
    {
        // Without a sink module there is nothing to undo, so this can be called after a failed
        // divert() or a second time.
        if (!context || sinkModule == PA_INVALID_INDEX)
            return;
        // With the callback gone, heard() no longer erases from moved while the loop below walks
        // it and waits.
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        finish(pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_NULL, &Pulse::done, this));
        // Streams leave before the modules are unloaded, so each goes back to its own earlier sink
        // where that still exists.
        for (const auto &[stream, sink] : moved)
            finish(pa_context_move_sink_input_by_index(context, stream, sink, &Pulse::done, this));
        moved.clear();
        unload(loopModule);
        // Streams whose sink went meanwhile fall back to the default one.
        unload(sinkModule);
        sinkIndex = PA_INVALID_INDEX;
    }
};

AppCapture::AppCapture(QString server, QString app) : _pulse(std::make_shared<Pulse>(std::move(server), std::move(app)))
{
}

AppCapture::~AppCapture() { end(); }

QCoro::Task<bool> AppCapture::reachable()
{
    // The worker holds its own share, so Pulse outlives an AppCapture destroyed while the server
    // is being asked.
    const std::shared_ptr<Pulse> pulse = _pulse;
    if (!pulse->started())
        co_return false;
    // A server that is slow to answer holds a worker, not the UI.
    auto asking = runAside([pulse] {
        Locked hold(pulse->loop);
        return pulse->connected();
    });
    co_return co_await std::move(asking);
}

gst::TrackRef AppCapture::begin()
{
    if (_track)
        return _track;
    Pulse &p = *_pulse;
    // The address goes into a pipeline's description: only an address's characters.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:@\\[\\]-]*\\z"));
    // An empty address passes; a quote, a space or "!" does not. \z is used since $ would also
    // accept a newline at the end.
    if (!p.started() || !plain.match(p.server).hasMatch())
        throw PlatformFailure(QStringLiteral("sound"));
    QString device;
    {
        Locked hold(p.loop);
        if (!p.connected() || !p.divert()) {
            // divert() may have loaded the sink and then failed to find its index, so even a
            // failure here needs undoing.
            p.release();
            throw PlatformFailure(QStringLiteral("sound"));
        }
        device = p.sinkName + QStringLiteral(".monitor");
    }
    const QString server = p.server.isEmpty() ? QString() : QStringLiteral("server=\"%1\" ").arg(p.server);
    try {
        _track = gst::LocalTrack::open(QStringLiteral("audio"), QStringLiteral("pulsesrc %1device=%2").arg(server, device));
    } catch (const std::exception &) {
        logCaught(u"spotify", QStringLiteral("the music app's sound was not captured"));
        // The app already plays into our sink at this point; without the release it would stay
        // diverted with no track to show for it.
        Locked hold(p.loop);
        p.release();
        throw PlatformFailure(QStringLiteral("sound"));
    }
    // The tap shares the cutter alone, so the streaming thread doesn't reach into Pulse.
    const std::shared_ptr<ChunkCutter> cutter = p.cutter;
    _track->setStereoTap([cutter](const qint16 *samples, qsizetype count) { cutter->add(samples, count); });
    return _track;
}

void AppCapture::end()
{
    // set() takes the cutter's lock, so a chunk being handed over is finished first, and the old
    // sink isn't called after this.
    pack({});
    // The track reads our sink's monitor, so it stops before release() removes the sink.
    if (_track) {
        _track->setStereoTap({});
        _track->stop();
        _track.reset();
    }
    // No loop means the sound server was never asked, or the loop failed to start, so nothing was
    // diverted.
    if (!_pulse->loop)
        return;
    Locked hold(_pulse->loop);
    _pulse->release();
}

// The cutter exists from construction, so a sink may be set before begin(). end() clears it, so it
// must be set again for the next capture.
void AppCapture::pack(ChunkSink sink) { _pulse->cutter->set(std::move(sink)); }

} // namespace stelvane::voice
