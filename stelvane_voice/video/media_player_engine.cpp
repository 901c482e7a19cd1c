/*
 * Plays a video through libmpv, publishes its state as one VideoNow record and draws its pictures
 * into a QImage. open() starts the player, loads the source and waits for a length, an error or
 * the time limit. The player's threads touch the engine through Bridge alone, which queues the
 * work onto the engine's own thread; there drain() reads the waiting events and take() turns them
 * into new records. Pause, position and track changes therefore show in the record once the player
 * has reported them. Both release() and the destructor cut the bridge first and then free the
 * player on a worker thread.
 */
#include "stelvane_voice/video/media_player_engine.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"

#include <QGuiApplication>
#include <QLibrary>
#include <QPointer>
#include <QPainter>
#include <QThread>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <mpv/client.h>
#include <mpv/render.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <clocale>
#include <mutex>
#include <stdexcept>

namespace stelvane::voice::video {

// libmpv's calls, bound when a player first starts rather than with the
// program: the library brings some 150 shared libraries of its own.
#define STELVANE_MPV_CALLS(X) \
    X(mpv_create) \
    X(mpv_set_option_string) \
    X(mpv_initialize) \
    X(mpv_terminate_destroy) \
    X(mpv_error_string) \
    X(mpv_request_log_messages) \
    X(mpv_render_context_create) \
    X(mpv_set_wakeup_callback) \
    X(mpv_render_context_set_update_callback) \
    X(mpv_observe_property) \
    X(mpv_command) \
    X(mpv_wait_event) \
    X(mpv_set_property) \
    X(mpv_get_property) \
    X(mpv_set_property_string) \
    X(mpv_command_async) \
    X(mpv_get_property_string) \
    X(mpv_free) \
    X(mpv_render_context_free) \
    X(mpv_render_context_update) \
    X(mpv_render_context_render)

// Each field takes its type from the header's declaration. Adding a name to the list above gives
// both the field and its lookup in bindMpv().
struct MpvCalls {
#define STELVANE_MPV_FIELD(name) decltype(&::name) name = nullptr;
    STELVANE_MPV_CALLS(STELVANE_MPV_FIELD)
#undef STELVANE_MPV_FIELD
};

// Throws when the library or one of its calls is missing, so a table that is returned has no null
// entry. Sharing it lets the freeing task go on using it after the engine has gone.
static std::shared_ptr<const MpvCalls> bindMpv()
{
    // The QLibrary object is local, yet the library stays loaded when it goes out of scope, as
    // that takes an explicit unload().
    QLibrary library(QStringLiteral("mpv"), 2);
    if (!library.load())
        throw std::runtime_error("the video engine could not be opened: " + library.errorString().toStdString());
    auto calls = std::make_shared<MpvCalls>();
#define STELVANE_MPV_BIND(name)                                                      \
    calls->name = reinterpret_cast<decltype(&::name)>(library.resolve(#name));       \
    if (!calls->name)                                                                \
        throw std::runtime_error("the video engine lacks " #name);
    STELVANE_MPV_CALLS(STELVANE_MPV_BIND)
#undef STELVANE_MPV_BIND
    // Never unloaded: the player's threads may outlive any one engine.
    return calls;
}

namespace {

// These numbers are given to the player with each watched property and come back in
// reply_userdata, where take() switches on them.
enum Watch : quint64 {
    watchPause = 1,
    watchTime,
    watchDuration,
    watchCache,
    watchBuffering,
    watchTracks,
    watchAid,
    watchSid,
    watchWidth,
    watchHeight,
    watchEof,
};

// The cast drops what lies below a microsecond: 1.5 s becomes 1500000.
Micros fromSeconds(double s)
{
    return Micros(qint64(s * 1'000'000.0));
}

// Track ids come as integers and the other texts as strings. Both become text, so that an id can
// be compared with the player's aid and sid. Other formats give an empty string.
QString nodeText(const mpv_node &n)
{
    if (n.format == MPV_FORMAT_STRING)
        return QString::fromUtf8(n.u.string);
    if (n.format == MPV_FORMAT_INT64)
        return QString::number(n.u.int64);
    return {};
}

// The player reads numbers with the C locale only.
void initialiseOnce()
{
    // This must run before mpv_create(), which refuses to make a player under another numeric
    // locale. The setting holds for the whole process.
    static std::once_flag once;
    std::call_once(once, [] { std::setlocale(LC_NUMERIC, "C"); });
}

} // namespace

// What the player's threads reach: the engine while it lives, under a lock.
struct MediaPlayerEngine::Bridge {
    // Guards owner. The callbacks hold it while they queue their call, so freeAside() cannot clear
    // the owner and let the engine go in the middle of one.
    std::mutex lock;
    MediaPlayerEngine *owner = nullptr;
    // True from the queueing of a drain() until that drain() begins, so a burst of wakeups costs
    // one queued call.
    std::atomic<bool> eventsQueued{false};

    static void wakeup(void *data)
    {
        auto *b = static_cast<Bridge *>(data);
        std::lock_guard guard(b->lock);
        // The owner is tested first, so the flag is not set when no drain() will follow to clear
        // it.
        if (!b->owner || b->eventsQueued.exchange(true))
            return;
        MediaPlayerEngine *o = b->owner;
        // The player does not allow its functions to be called from inside this callback, so the
        // reading is left to the engine's thread. The engine is also the call's context: if it is
        // destroyed first, Qt drops the queued call.
        QMetaObject::invokeMethod(o, [o] { o->drain(); }, Qt::QueuedConnection);
    }
    static void frame(void *data)
    {
        auto *b = static_cast<Bridge *>(data);
        std::lock_guard guard(b->lock);
        if (!b->owner)
            return;
        MediaPlayerEngine *o = b->owner;
        QMetaObject::invokeMethod(o, [o] { o->takeFrame(); }, Qt::QueuedConnection);
    }
};

MediaPlayerEngine::MediaPlayerEngine() : MediaPlayerEngine(Options{}) {}

MediaPlayerEngine::MediaPlayerEngine(Options options, QObject *parent)
    : VideoEngine(parent), _options(std::move(options)), _bridge(std::make_shared<Bridge>())
{
}

MediaPlayerEngine::~MediaPlayerEngine()
{
    // After release() the handles are already null, and this does nothing more.
    freeAside();
}

// Makes the player ready for loadfile, or throws. The options must be set before mpv_initialize()
// and the renderer made after it. Until both handles are stored in the members, each failing step
// destroys the player itself, because freeAside() would not find it.
void MediaPlayerEngine::start()
{
    initialiseOnce();
    if (!_m)
        _m = bindMpv();
    mpv_handle *h = _m->mpv_create();
    if (!h)
        throw std::runtime_error("the media player could not be made");
    const auto opt = [this, h](const char *name, const char *value) { _m->mpv_set_option_string(h, name, value); };
    // Together with the lines on scripts and ytdl, this keeps the user's own mpv set-up from
    // changing how the engine behaves.
    opt("config", "no");
    opt("load-scripts", "no");
    opt("ytdl", "no");
    opt("osc", "no");
    opt("sub-auto", "no");
    opt("terminal", "no");
    opt("input-default-bindings", "no");
    opt("input-vo-keyboard", "no");
    // The picture goes to the render context made below; without this the player would open a
    // window of its own.
    opt("vo", "libmpv");
    opt("idle", "yes");
    // Holds the last picture at the end and keeps the file loaded, so that eof-reached can be
    // reported and play() can seek back to the start.
    opt("keep-open", "yes");
    opt("pause", "yes");
    // Subtitles as the player page draws them: white regular text on a box
    // of black at 0xAA, centred at the bottom; sized to the view (render).
    opt("sub-color", "#FFFFFFFF");
    // The first pair of digits is the opacity, so this is black at 0xAA.
    opt("sub-back-color", "#AA000000");
    opt("sub-border-size", "0");
    opt("sub-shadow-offset", "0");
    opt("sub-bold", "no");
    opt("sub-align-x", "center");
    opt("sub-align-y", "bottom");
    opt("sub-justify", "center");
    opt("sub-scale-by-window", "yes");
    for (const QString &e : std::as_const(_options.extra)) {
        // Splits at the first equals sign, so a value may hold more of them; ao=null gives ao and
        // null. An entry without a name or without the sign is passed over. Coming last, these can
        // replace the settings above.
        const qsizetype eq = e.indexOf(QLatin1Char('='));
        if (eq > 0)
            opt(e.left(eq).toUtf8().constData(), e.mid(eq + 1).toUtf8().constData());
    }
    if (const int rc = _m->mpv_initialize(h); rc < 0) {
        _m->mpv_terminate_destroy(h);
        throw std::runtime_error(_m->mpv_error_string(rc));
    }
    // Error texts arrive as events, and take() keeps the latest for use when loading fails.
    _m->mpv_request_log_messages(h, "error");

    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context *r = nullptr;
    if (const int rc = _m->mpv_render_context_create(&r, h, params); rc < 0) {
        _m->mpv_terminate_destroy(h);
        throw std::runtime_error(_m->mpv_error_string(rc));
    }
    _mpv = h;
    _render = r;
    {
        std::lock_guard guard(_bridge->lock);
        // Set before the callbacks are registered, because a wakeup that finds no owner returns
        // without queueing anything.
        _bridge->owner = this;
    }
    _m->mpv_set_wakeup_callback(h, &Bridge::wakeup, _bridge.get());
    _m->mpv_render_context_set_update_callback(r, &Bridge::frame, _bridge.get());

    // The player reports each watched property once at the start and then on every change, so the
    // record fills without separate reads.
    _m->mpv_observe_property(h, watchPause, "pause", MPV_FORMAT_FLAG);
    _m->mpv_observe_property(h, watchTime, "time-pos", MPV_FORMAT_DOUBLE);
    _m->mpv_observe_property(h, watchDuration, "duration", MPV_FORMAT_DOUBLE);
    _m->mpv_observe_property(h, watchCache, "demuxer-cache-time", MPV_FORMAT_DOUBLE);
    _m->mpv_observe_property(h, watchBuffering, "paused-for-cache", MPV_FORMAT_FLAG);
    _m->mpv_observe_property(h, watchTracks, "track-list", MPV_FORMAT_NODE);
    _m->mpv_observe_property(h, watchAid, "aid", MPV_FORMAT_STRING);
    _m->mpv_observe_property(h, watchSid, "sid", MPV_FORMAT_STRING);
    _m->mpv_observe_property(h, watchWidth, "dwidth", MPV_FORMAT_INT64);
    _m->mpv_observe_property(h, watchHeight, "dheight", MPV_FORMAT_INT64);
    _m->mpv_observe_property(h, watchEof, "eof-reached", MPV_FORMAT_FLAG);

    // Playback pauses when the application goes to the background and does
    // not resume by itself.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationSuspended || s == Qt::ApplicationHidden)
            pause();
    });
}

// The result is told through the record, as ready or as error; a std::exception thrown on the way
// ends up in error and does not reach the caller.
QCoro::Task<void> MediaPlayerEngine::open(QString source)
{
    // The engine can be destroyed while this waits. The pointer is then null, and no member may be
    // touched after the wait until it has been checked.
    QPointer<MediaPlayerEngine> self(this);
    std::optional<QString> failure;
    try {
        // Starting over a live player would overwrite its handles, and nothing could free it any
        // more.
        if (_mpv || disposed())
            throw std::runtime_error("the engine was opened before");
        start();
        // Made before loadfile is sent, so that the first length or error event has something to
        // settle.
        _started = std::make_shared<Pending<bool>>();
        const QString media = isAddress(source) ? source : QUrl::fromLocalFile(source).toString();
        const QByteArray m = media.toUtf8();
        const char *cmd[] = {"loadfile", m.constData(), nullptr};
        if (const int rc = _m->mpv_command(_mpv, cmd); rc < 0)
            throw std::runtime_error(_m->mpv_error_string(rc));
        // In milliseconds: an address gets longer than a local file.
        const qint64 wait = isAddress(source) ? 20'000 : 12'000;
        auto started = outcome<bool>(_started);
        auto waiting = within<bool>(wait, std::move(started));
        // An empty result means that the time ran out. An error from failStart() arrives as an
        // exception and goes to the catch below with the player's own words.
        const std::optional<bool> got = co_await std::move(waiting);
        if (!self)
            co_return;
        if (!got) {
            failure = QStringLiteral("it did not start");
        } else {
            // This publishes a record of its own, so now() has to be read after it; a copy taken
            // earlier would put the old aspect back.
            workOutAspect();
            VideoNow n = now();
            n.ready = true;
            publish(std::move(n));
        }
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self || !failure)
        co_return;
    VideoNow n = now();
    n.error = *failure;
    publish(std::move(n));
}

void MediaPlayerEngine::failStart(const QString &message)
{
    // The first result stands: an error that comes after the start, or after another error,
    // changes nothing here.
    if (_started && !_started->done)
        _started->fail(std::make_exception_ptr(std::runtime_error(message.toStdString())));
}

void MediaPlayerEngine::drain()
{
    // Cleared before reading, so that a wakeup during the loop queues another drain(). Clearing it
    // afterwards could wipe out that notice and leave events unread.
    _bridge->eventsQueued = false;
    // Checked anew each round, because take() publishes and a listener may release the player in
    // answer.
    while (_mpv) {
        // A wait of 0 returns at once, with MPV_EVENT_NONE when the queue is empty. The event and
        // its data last until the next call, so take() must copy what it keeps.
        const mpv_event *e = _m->mpv_wait_event(_mpv, 0);
        if (!e || e->event_id == MPV_EVENT_NONE)
            break;
        take(*e);
    }
}

void MediaPlayerEngine::take(const mpv_event &event)
{
    if (event.event_id == MPV_EVENT_LOG_MESSAGE) {
        // Graver levels have lower numbers, so error and fatal texts both pass the test below.
        // They are kept because the end-of-file event carries just a code.
        const auto *m = static_cast<const mpv_event_log_message *>(event.data);
        // A missing sound device leaves the picture playing: not a failure.
        if (m->log_level <= MPV_LOG_LEVEL_ERROR && !QByteArray(m->prefix).startsWith("ao"))
            _lastError = QString::fromUtf8(m->text).trimmed();
        return;
    }
    if (event.event_id == MPV_EVENT_END_FILE) {
        const auto *f = static_cast<const mpv_event_end_file *>(event.data);
        // Other reasons, such as a stop, are no failure. The logged text is preferred as the more
        // exact one; the library's general text for the code stands in when nothing was logged.
        if (f->reason == MPV_END_FILE_REASON_ERROR)
            failStart(_lastError.isEmpty() ? QString::fromUtf8(_m->mpv_error_string(f->error)) : _lastError);
        return;
    }
    // This event comes once a seek has landed. The flag is taken back in the same step, so that a
    // later seek in a paused video does not start it.
    if (event.event_id == MPV_EVENT_PLAYBACK_RESTART && std::exchange(_resumeAfterSeek, false)) {
        int no = 0;
        _m->mpv_set_property(_mpv, "pause", MPV_FORMAT_FLAG, &no);
        return;
    }
    if (event.event_id != MPV_EVENT_PROPERTY_CHANGE)
        return;
    const auto *p = static_cast<const mpv_event_property *>(event.data);
    // Cases that change this copy fall through to the one publish at the end. Those whose helper
    // publishes must return instead, as this older copy would undo the helper's change.
    VideoNow n = now();
    // A property that is unavailable for now comes without a value. Time, length, cache, pause and
    // buffering then keep what they had.
    const bool has = p->format != MPV_FORMAT_NONE && p->data;
    switch (event.reply_userdata) {
    case watchPause:
        if (has)
            _paused = *static_cast<int *>(p->data);
        // Worked out from both flags, here and at the end-of-file case, since either event can
        // come first.
        n.playing = !_paused && !_atEnd;
        break;
    case watchTime:
        if (has)
            n.position = fromSeconds(*static_cast<double *>(p->data));
        break;
    case watchDuration:
        if (has) {
            n.duration = fromSeconds(*static_cast<double *>(p->data));
            // The first length above zero is what open() waits for, so a source that gives no
            // length runs into the time limit. Later reports of a length find the wait already
            // done.
            if (n.duration > Micros(0) && _started && !_started->done)
                _started->complete(true);
        }
        break;
    case watchCache:
        if (has)
            n.buffered = fromSeconds(*static_cast<double *>(p->data));
        break;
    case watchBuffering:
        if (has)
            n.buffering = *static_cast<int *>(p->data);
        break;
    case watchTracks: {
        // Unlike the values above, a missing list empties the tracks.
        takeTrackList(has && p->format == MPV_FORMAT_NODE ? heldTracks(static_cast<const mpv_node *>(p->data)) : QList<Held>{});
        return;
    }
    case watchAid:
    case watchSid: {
        const QString v = has ? QString::fromUtf8(*static_cast<char **>(p->data)) : QStringLiteral("no");
        (event.reply_userdata == watchAid ? _aid : _sid) = v;
        // From now on takeTrackList() may work out the selection again. Before this _aid and _sid
        // hold nothing the player has said.
        _selectionSeen = true;
        takeSelection();
        return;
    }
    case watchWidth:
    case watchHeight:
        // Width and height change in separate events, so the pair is read afresh from the player;
        // mixing a new width with an old height would give a false shape.
        workOutAspect();
        return;
    case watchEof:
        // At the end the player may not report a pause of its own.
        _atEnd = has && *static_cast<int *>(p->data);
        n.playing = !_paused && !_atEnd;
        // The last time report can stop short of the end, say at 3.96 s of 4. Setting the full
        // length lets ended() hold, on which play() relies to start over.
        if (_atEnd)
            n.position = n.duration;
        break;
    default:
        return;
    }
    publish(std::move(n));
}

// Copies the tracks out of the player's node, which is lost with the next event. An entry of
// another shape is skipped, unknown keys are ignored, and a missing key leaves its field as Held
// sets it.
QList<MediaPlayerEngine::Held> MediaPlayerEngine::heldTracks(const mpv_node *node)
{
    QList<Held> list;
    if (node->format != MPV_FORMAT_NODE_ARRAY)
        return list;
    for (int i = 0; i < node->u.list->num; ++i) {
        const mpv_node &t = node->u.list->values[i];
        if (t.format != MPV_FORMAT_NODE_MAP)
            continue;
        Held h;
        for (int k = 0; k < t.u.list->num; ++k) {
            const QByteArray key(t.u.list->keys[k]);
            const mpv_node &v = t.u.list->values[k];
            if (key == "id")
                h.id = nodeText(v);
            else if (key == "type")
                h.type = nodeText(v);
            else if (key == "lang")
                h.lang = nodeText(v);
            else if (key == "title")
                h.title = nodeText(v);
            else if (key == "default" && v.format == MPV_FORMAT_FLAG)
                h.isDefault = v.u.flag;
        }
        list << h;
    }
    return list;
}

void MediaPlayerEngine::takeTrackList(QList<Held> list)
{
    // Kept beside the published tracks because it also holds the default mark that takeSelection()
    // needs, and because the choose methods look ids up in it.
    _list = std::move(list);
    QList<MediaTrack> audio, subtitles;
    for (const Held &h : std::as_const(_list)) {
        // These two words are settings of aid and sid, so a track by such an id could not be told
        // from the setting.
        if (h.id == QLatin1String("auto") || h.id == QLatin1String("no"))
            continue;
        if (h.type == QLatin1String("audio"))
            audio << MediaTrack{h.id, TrackKind::audio, h.lang, h.title};
        else if (h.type == QLatin1String("sub"))
            subtitles << MediaTrack{h.id, TrackKind::subtitle, h.lang, h.title};
    }
    VideoNow n = now();
    n.tracks.audio = std::move(audio);
    n.tracks.subtitles = std::move(subtitles);
    publish(std::move(n));
    // The list and the selection are reported in no fixed order, and an automatic subtitle can be
    // resolved only when both are there.
    if (_selectionSeen)
        takeSelection();
}

// Turns the player's aid and sid into the published selection. Audio is passed on as reported,
// auto included. A subtitle set to auto becomes the first track marked default, or none: with 3
// unmarked and 4 marked, 4 is published.
void MediaPlayerEngine::takeSelection()
{
    std::optional<QString> sub;
    if (_sid == QLatin1String("auto")) {
        for (const Held &h : std::as_const(_list))
            if (h.type == QLatin1String("sub") && h.isDefault && h.id != QLatin1String("auto") && h.id != QLatin1String("no")) {
                sub = h.id;
                break;
            }
    } else if (_sid != QLatin1String("no")) {
        sub = _sid;
    }
    VideoNow n = now();
    n.tracks.audioOn = _aid;
    n.tracks.subtitleOn = sub;
    publish(std::move(n));
}

void MediaPlayerEngine::workOutAspect()
{
    if (!_mpv)
        return;
    // The zeros remain when the player has no answer yet. The aspect is then left as it was, and
    // nothing is divided by zero.
    int64_t w = 0, h = 0;
    _m->mpv_get_property(_mpv, "dwidth", MPV_FORMAT_INT64, &w);
    _m->mpv_get_property(_mpv, "dheight", MPV_FORMAT_INT64, &h);
    if (w > 0 && h > 0) {
        VideoNow n = now();
        n.aspect = double(w) / double(h);
        publish(std::move(n));
    }
}

void MediaPlayerEngine::setText(const char *name, const QString &value)
{
    if (!_mpv)
        return;
    const QByteArray v = value.toUtf8();
    _m->mpv_set_property_string(_mpv, name, v.constData());
}

void MediaPlayerEngine::play()
{
    if (!_mpv)
        return;
    if (now().ended()) {
        // At the end the player pauses itself again until the seek has
        // landed: resume once it has.
        _resumeAfterSeek = true;
        // The record still shows the end after this call; the new position comes with the player's
        // next reports.
        seek(Micros(0));
        return;
    }
    int no = 0;
    _m->mpv_set_property(_mpv, "pause", MPV_FORMAT_FLAG, &no);
}

void MediaPlayerEngine::pause()
{
    if (!_mpv)
        return;
    int yes = 1;
    _m->mpv_set_property(_mpv, "pause", MPV_FORMAT_FLAG, &yes);
}

void MediaPlayerEngine::seek(Micros position)
{
    if (!_mpv)
        return;
    // Six decimals keep the microseconds: 3000000 becomes 3.000000. QByteArray::number() writes a
    // dot whatever the locale, as the player expects.
    const QByteArray at = QByteArray::number(double(position.count()) / 1'000'000.0, 'f', 6);
    const char *cmd[] = {"seek", at.constData(), "absolute", nullptr};
    // Sent without waiting, so the calling thread is not held up while the player seeks.
    _m->mpv_command_async(_mpv, 0, cmd);
}

void MediaPlayerEngine::setVolume(double volume)
{
    if (!_mpv)
        return;
    // The player counts in percent: 0.5 becomes 50.
    double v = volume * 100.0;
    _m->mpv_set_property(_mpv, "volume", MPV_FORMAT_DOUBLE, &v);
}

void MediaPlayerEngine::chooseAudio(const QString &id)
{
    // An id that is not in the list sends nothing. The list is empty before the first report and
    // after release(), so a call is harmless then too.
    for (const Held &h : std::as_const(_list))
        if (h.type == QLatin1String("audio") && h.id == id) {
            setText("aid", id);
            return;
        }
}

void MediaPlayerEngine::chooseSubtitle(const std::optional<QString> &id)
{
    // Switching off needs no track, so it skips the lookup; setText() still checks that there is a
    // player.
    if (!id) {
        setText("sid", QStringLiteral("no"));
        return;
    }
    for (const Held &h : std::as_const(_list))
        if (h.type == QLatin1String("sub") && h.id == *id) {
            setText("sid", *id);
            return;
        }
}

QString MediaPlayerEngine::property(const char *name) const
{
    if (!_mpv)
        return {};
    char *v = _m->mpv_get_property_string(_mpv, name);
    const QString out = v ? QString::fromUtf8(v) : QString();
    // The text was allocated by the library and must go back through its own function, which
    // accepts null as well.
    _m->mpv_free(v);
    return out;
}

// Lets go of the player without waiting for it. A second call finds no handle and returns, so
// release() followed by the destructor frees it once.
void MediaPlayerEngine::freeAside()
{
    {
        // Taking the lock waits for a callback that is just running; later ones find no owner and
        // leave the engine alone.
        std::lock_guard guard(_bridge->lock);
        _bridge->owner = nullptr;
    }
    // The members are null before the freeing begins, so the checks in the other methods stop any
    // further use of the handles.
    mpv_render_context *r = std::exchange(_render, nullptr);
    mpv_handle *h = std::exchange(_mpv, nullptr);
    if (!h)
        return;
    // Freeing waits for the player's threads: never on the UI thread. The
    // bridge lives until then, as the player may still call it.
    auto bridge = _bridge;
    (void)QtConcurrent::run([r, h, bridge, m = _m] {
        // The render context has to go before the player it draws for. The task works on its own
        // copies, as the engine may be gone by the time it runs.
        if (r)
            m->mpv_render_context_free(r);
        m->mpv_terminate_destroy(h);
    });
}

QCoro::Task<void> MediaPlayerEngine::release()
{
    // With the list empty, a later choice of a track by id finds nothing. The coroutine ends at
    // once and does not wait for the worker thread.
    _list.clear();
    _frame = {};
    freeAside();
    co_return;
}

MediaPlayerEngine::SubtitleFit MediaPlayerEngine::subtitleFit(double viewHeight)
{
    // The player scales its subtitle lengths from a 720-line picture to the
    // picture it draws: 32 logical pixels of text, 16 from the sides and 24
    // from the bottom, whatever the view's height.
    const double perPixel = 720.0 / std::max(1.0, viewHeight);
    // For a view 360 high each logical pixel is 2 player units, giving a font of 64 and margins of
    // 32 and 48.
    SubtitleFit fit;
    // The limits matter for very low views. At a height of 24 a pixel is 30 units: the font is
    // 960, but the margins of 480 and 720 are cut to 300 and 600.
    fit.fontSize = std::clamp(32 * perPixel, 1.0, 9000.0);
    fit.marginX = int(std::clamp(std::lround(16 * perPixel), 0L, 300L));
    fit.marginY = int(std::clamp(std::lround(24 * perPixel), 0L, 600L));
    return fit;
}

void MediaPlayerEngine::fitSubtitles(double viewHeight)
{
    // render() comes here for each picture, so the player is told again only when the height has
    // changed.
    if (!_mpv || viewHeight <= 0 || viewHeight == _subtitlesFor)
        return;
    _subtitlesFor = viewHeight;
    const SubtitleFit fit = subtitleFit(viewHeight);
    double font = fit.fontSize;
    _m->mpv_set_property(_mpv, "sub-font-size", MPV_FORMAT_DOUBLE, &font);
    int64_t x = fit.marginX, y = fit.marginY;
    _m->mpv_set_property(_mpv, "sub-margin-x", MPV_FORMAT_INT64, &x);
    _m->mpv_set_property(_mpv, "sub-margin-y", MPV_FORMAT_INT64, &y);
}

QImage MediaPlayerEngine::render(QSize size)
{
    if (!_render || size.isEmpty())
        return {};
    // The size is in picture pixels and the subtitle lengths in logical ones: 720 pixels at a
    // ratio of 2 are fitted as a height of 360.
    fitSubtitles(size.height() / pictureRatio());
    return drawFrame(size);
}

QImage MediaPlayerEngine::drawFrame(QSize size)
{
    // Asked on each call, as the player expects this after its update notice; the answer says
    // whether there is a new frame to draw.
    const bool newFrame = _m->mpv_render_context_update(_render) & MPV_RENDER_UPDATE_FRAME;
    // Another size needs a new buffer and a redraw even without a new frame, or a paused video
    // would stay black after a resize.
    if (_frame.size() != size) {
        _frame = QImage(size, QImage::Format_RGB32);
        _frame.fill(Qt::black);
    } else if (!newFrame) {
        // Same size and nothing new, so the last picture still holds.
        return _frame;
    }
    int sz[2] = {size.width(), size.height()};
    // Qt may pad its rows, so the length of a row in bytes is taken from the image and not worked
    // out from the width.
    size_t stride = size_t(_frame.bytesPerLine());
    // On a little-endian machine Format_RGB32 lies in memory as blue, green, red and an unused
    // byte, which is what bgr0 names. bits() gives the image its own data first if a caller still
    // shares it, so pictures handed out earlier do not change.
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, sz},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("bgr0")},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, _frame.bits()},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    _m->mpv_render_context_render(_render, params);
    return _frame;
}

void MediaPlayerEngine::takeFrame()
{
    // Listeners run first and may release the player, which is why _render is tested after this.
    Q_EMIT frameReady();
    // The player waits for each frame to be drawn: draw it small when no
    // view shows it (a hidden page, sound alone).
    if (!shown() && _render)
        drawFrame(QSize(16, 16));
}

} // namespace stelvane::voice::video
