/*
 * Answers the music app's channel: invoke checks the arguments and passes the methods on to
 * Native, which outside Windows forwards them to the app's bus connection and to the capture of
 * its sound. Two things travel the other way. A quit seen on the bus goes through Native's onQuit
 * to the channel, and chunks made while packing are queued to _context's thread and delivered from
 * there. Packing takes effect only once a capture has begun.
 */
#include "stelvane_voice/sound/spotify_host.h"

#include "stelvane_voice/sound/spotify_native.h"

#ifndef Q_OS_WIN
#include "stelvane_voice/sound/app_bus.h"
#include "stelvane_voice/sound/app_capture.h"
#endif

#include <QRegularExpression>

namespace stelvane::voice {

namespace {

// Exactly 22 ASCII letters or digits. The \z is the very end of the text, where $ would also let a
// trailing newline through. The id is later joined to an address, so nothing else may pass.
bool isTrackId(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9]{22}\\z"));
    return re.match(text).hasMatch();
}

// Only a real bool that is true counts: a missing key, the number 1 or the text "true" gives
// false.
bool flag(const QVariantMap &arguments, const char *key)
{
    const QVariant v = arguments.value(QLatin1String(key));
    return v.typeId() == QMetaType::Bool && v.toBool();
}

} // namespace

#ifndef Q_OS_WIN

// The app's player on the session bus and its streams on the sound server.
struct SpotifyHost::Native::Parts {
    AppBus bus;
    AppCapture capture;
    Parts(const SpotifySetup &setup) : bus(setup.bus, setup.app), capture(setup.server, setup.app) {}
};

SpotifyHost::Native::Native(SpotifySetup setup) : parts(std::make_unique<Parts>(setup))
{
    // The outer onQuit is looked up when the app quits, not here, since SpotifyHost sets it after
    // this object is made.
    parts->bus.onQuit = [this] {
        if (onQuit)
            onQuit();
    };
}

SpotifyHost::Native::~Native() = default;

QCoro::Task<QVariantMap> SpotifyHost::Native::able()
{
    auto reaching = parts->capture.reachable();
    const bool reached = co_await std::move(reaching);
    // Both sides are needed: the bus to drive the app and the sound server to capture it.
    const bool system = parts->bus.connected() && reached;
    auto asking = parts->bus.installed();
    const bool installed = co_await std::move(asking);
    auto checking = parts->bus.running();
    const bool running = co_await std::move(checking);
    co_return QVariantMap{{QStringLiteral("system"), system},
                          {QStringLiteral("installed"), installed},
                          {QStringLiteral("running"), running}};
}

QCoro::Task<QVariantList> SpotifyHost::Native::now()
{
    auto reading = parts->bus.now();
    co_return co_await std::move(reading);
}

QCoro::Task<void> SpotifyHost::Native::play(QString track)
{
    // A closed app is refused with its trouble code before any address is sent.
    auto checking = parts->bus.running();
    if (!co_await std::move(checking))
        throw PlatformFailure(QStringLiteral("closed"));
    auto opening = parts->bus.open(QStringLiteral("spotify:track:") + track);
    co_await std::move(opening);
}

QCoro::Task<void> SpotifyHost::Native::pause()
{
    auto pausing = parts->bus.pause();
    co_await std::move(pausing);
}

QCoro::Task<void> SpotifyHost::Native::resume()
{
    auto resuming = parts->bus.resume();
    co_await std::move(resuming);
}

// The app's own stream is taken before it reaches a loudspeaker: there is
// no echo to cancel nor room noise in it, and levelling would pump the
// music, so the call's flags leave it as it is.
gst::TrackRef SpotifyHost::Native::begin(bool echo, bool noise, bool gain)
{
    Q_UNUSED(echo);
    Q_UNUSED(noise);
    Q_UNUSED(gain);
    return parts->capture.begin();
}

void SpotifyHost::Native::end() { parts->capture.end(); }
const gst::TrackRef &SpotifyHost::Native::track() const { return parts->capture.track(); }
double SpotifyHost::Native::level() const { return parts->capture.level(); }
int SpotifyHost::Native::rate() const { return parts->capture.rate(); }
void SpotifyHost::Native::pack(ChunkSink sink) { parts->capture.pack(std::move(sink)); }

#endif

SpotifyHost::SpotifyHost(SpotifySetup setup) : _native(std::make_unique<Native>(std::move(setup)))
{
    _native->onQuit = [] { PlatformChannels::deliver(channel, QStringLiteral("quit"), {}); };
}

// _context is declared after _native and so is destroyed before it, while the chunk sink holds a
// bare pointer to _context. The capture therefore has to end here, before any member goes.
SpotifyHost::~SpotifyHost()
{
    // No chunk is made once this returns, so none reaches the context after it.
    _native->end();
}

std::shared_ptr<SpotifyHost> SpotifyHost::install(SpotifySetup setup)
{
    auto host = std::make_shared<SpotifyHost>(std::move(setup));
    PlatformChannels::install(channel, host);
    return host;
}

// An empty id never matches, so the "" that "begin" answers when it has no track finds nothing
// here.
gst::TrackRef SpotifyHost::track(const QString &id) const
{
    const gst::TrackRef &t = _native->track();
    return t && !id.isEmpty() && t->id() == id ? t : nullptr;
}

void SpotifyHost::_pack(bool on)
{
    // Without a capture "on" works as off and is not remembered: it has to be sent again after
    // "begin".
    if (!on || !_native->track()) {
        _native->pack({});
        return;
    }
    QObject *context = _context.get();
    // Handed over on this thread; dropped with the context, which outlives
    // every chunk made (packing stops before it goes).
    _native->pack([context](QByteArray chunk) {
        // Calls posted to one object run in the order they were posted, so the chunks keep theirs.
        QMetaObject::invokeMethod(
            context,
            [chunk = std::move(chunk)] {
                PlatformChannels::deliver(channel, QStringLiteral("chunk"), {{QStringLiteral("bytes"), chunk}});
            },
            Qt::QueuedConnection);
    });
}

QCoro::Task<QVariant> SpotifyHost::invoke(QString method, QVariantMap arguments)
{
    Native &native = *_native;
    if (method == u"able") {
        auto asking = native.able();
        co_return QVariant(co_await std::move(asking));
    }
    if (method == u"now") {
        auto reading = native.now();
        co_return QVariant(co_await std::move(reading));
    }
    if (method == u"play") {
        // The type is checked as well as the text, so a number is refused and not turned into a
        // string.
        const QVariant id = arguments.value(QStringLiteral("id"));
        if (id.typeId() != QMetaType::QString || !isTrackId(id.toString()))
            throw PlatformFailure(QStringLiteral("song"));
        auto playing = native.play(id.toString());
        co_await std::move(playing);
        co_return QVariant();
    }
    if (method == u"pause" || method == u"resume") {
        if (method == u"pause") {
            auto pausing = native.pause();
            co_await std::move(pausing);
        } else {
            auto resuming = native.resume();
            co_await std::move(resuming);
        }
        co_return QVariant();
    }
    if (method == u"begin") {
        const gst::TrackRef t = native.begin(flag(arguments, "echo"), flag(arguments, "noise"), flag(arguments, "gain"));
        co_return QVariant(t ? t->id() : QString());
    }
    if (method == u"end") {
        native.end();
        co_return QVariant();
    }
    if (method == u"level")
        co_return QVariant(native.level());
    if (method == u"rate")
        co_return QVariant(native.rate());
    if (method == u"pack") {
        _pack(flag(arguments, "on"));
        co_return QVariant();
    }
    throw PlatformFailure(QStringLiteral("No method %1 on the music app's channel.").arg(method));
}

} // namespace stelvane::voice
