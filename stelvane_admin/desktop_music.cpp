/*
 * Carries the shared call music between the messaging code and the host behind the Spotify
 * channel, as named calls with a map of arguments. Outgoing calls pass through asked(), which
 * turns channel failures into SpotifyRefused with a code the music service knows. A capture starts
 * with begin(), which trades the host's track id for a track and builds the sender in _sending;
 * until then, and after end(), the listener methods return empty answers. Calls coming the other
 * way reach one handler, which finds the newest app and capture through weak pointers.
 */
#include "stelvane_admin/desktop_music.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_voice/platform_channel.h"
#include "stelvane_voice/sound/spotify_host.h"
#include "stelvane_voice/voice_fx.h"

#include <QVariantList>

namespace stelvane::admin {

using stelvane::Json;
using stelvane::voice::MissingPlugin;
using stelvane::voice::PlatformChannels;
using stelvane::voice::PlatformFailure;
using stelvane::voice::SpotifyHost;

namespace {

constexpr auto kTopic = u"spotify";

// One call on the channel, refusals as the music service reads them.
QCoro::Task<QVariant> asked(QString method, QVariantMap arguments = {})
{
    // Both failure types are turned into SpotifyRefused here, so the helpers below need just one
    // catch. A sentence that isMusicTrouble() knows passes through as it is; any other becomes
    // "failed".
    try {
        auto calling = PlatformChannels::invoke(SpotifyHost::channel, std::move(method), std::move(arguments));
        QVariant answer = co_await std::move(calling);
        co_return answer;
    } catch (const MissingPlugin &) {
        throw quorvel::SpotifyRefused(QStringLiteral("failed"));
    } catch (const PlatformFailure &refused) {
        const QString code = refused.sentence();
        throw quorvel::SpotifyRefused(quorvel::isMusicTrouble(code) ? code : QStringLiteral("failed"));
    }
}

// end() starts this and does not wait for it, so a refusal has no caller to reach and is logged
// here.
QCoro::Task<void> endCapture()
{
    try {
        auto ending = asked(QStringLiteral("end"));
        co_await std::move(ending);
    } catch (const quorvel::SpotifyRefused &) {
        logCaught(kTopic, QStringLiteral("the capture did not end"));
    }
}

// Started from the sender's packs hook without being awaited, so it too keeps its refusal to
// itself.
QCoro::Task<void> tellPacking(bool on)
{
    try {
        auto telling = asked(QStringLiteral("pack"), {{QStringLiteral("on"), on}});
        co_await std::move(telling);
    } catch (const quorvel::SpotifyRefused &) {
        logCaught(kTopic, QStringLiteral("packing was not switched"));
    }
}

} // namespace

// ---- The app ----

Json ChannelMusicHost::jsonOf(const QVariant &value)
{
    // Lists and maps are walked recursively. A type without a case, such as a byte array, and an
    // invalid variant both become a JSON null.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return stelvane::toStd(value.toString());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        Json list = Json::array();
        for (const QVariant &v : value.toList())
            list.push_back(jsonOf(v));
        return list;
    }
    case QMetaType::QVariantMap: {
        Json map = Json::object();
        const QVariantMap m = value.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            map[stelvane::toStd(it.key())] = jsonOf(it.value());
        return map;
    }
    default:
        return nullptr;
    }
}

QVariant ChannelMusicHost::variantOf(const Json &value)
{
    if (value.is_boolean())
        return value.get<bool>();
    // This test must come before is_number(), which is true for whole numbers as well: 3 leaves
    // here as a qlonglong, while 3.5 falls through and leaves as a double.
    if (value.is_number_integer())
        return qlonglong(value.get<qint64>());
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_array()) {
        QVariantList list;
        for (const Json &v : value)
            list.append(variantOf(v));
        return list;
    }
    if (value.is_object()) {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(QString::fromStdString(it.key()), variantOf(it.value()));
        return map;
    }
    // A JSON null ends here as an invalid QVariant.
    return {};
}

QCoro::Task<std::optional<Json>> ChannelMusicHost::ask(QString method, Json arguments)
{
    // Arguments that are not a JSON object give an empty map, so the method is still called,
    // without arguments.
    auto calling = asked(std::move(method), variantOf(arguments).toMap());
    const QVariant answer = co_await std::move(calling);
    // An invalid variant means the host gave no answer and returns nullopt. A valid answer of a
    // type jsonOf() has no case for returns a JSON null instead, so callers can tell the two
    // apart.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return jsonOf(answer);
}

// ---- The capture ----

ChannelMusicSource::ChannelMusicSource(TrackOf trackOf, stelvane::voice::VoiceSettings settings, QObject *parent)
    : QObject(parent), _trackOf(std::move(trackOf)), _settings(std::move(settings))
{
}

ChannelMusicSource::~ChannelMusicSource() = default;

QCoro::Task<void> ChannelMusicSource::begin()
{
    // Music mode switches off echo and gain handling whatever their own settings say: with music
    // and echo both on, "echo" is sent as false. The noise flag does not look at it and is true
    // just when the chosen mode comes out as "webrtc".
    const bool music = _settings.music;
    const bool webrtc =
        stelvane::voice::noiseOn(_settings, [](const QString &mode) { return stelvane::voice::VoiceFx::offers(mode); }) ==
        u"webrtc";
    // The capture may be destroyed while the host is answering, so members are reached after the
    // wait only once self has been checked.
    QPointer<ChannelMusicSource> self(this);
    auto beginning = asked(QStringLiteral("begin"), {{QStringLiteral("echo"), _settings.echo && !music},
                                                     {QStringLiteral("noise"), webrtc},
                                                     {QStringLiteral("gain"), _settings.gain && !music}});
    const QVariant answer = co_await std::move(beginning);
    // An answer that is not a string counts as no id, and so ends in the "sound" refusal.
    const QString id = answer.typeId() == QMetaType::QString ? answer.toString() : QString();
    stelvane::voice::gst::TrackRef track;
    if (self && !id.isEmpty() && _trackOf)
        track = _trackOf(id);
    // This also covers a capture that is gone: its track stays null, so the throw comes before
    // _sending is touched.
    if (!track)
        throw quorvel::SpotifyRefused(QStringLiteral("sound"));
    _sending = std::make_unique<quorvel::TrackMusicSource>(std::move(track));
    // These hooks read onIce and onLinkState when they fire, so a listener set or changed after
    // begin() is still the one called. They hold a bare this, which works because this object owns
    // the sender.
    _sending->onIce = [this](const QString &listener, const QString &link, const QVariantMap &c) {
        if (onIce)
            onIce(listener, link, c);
    };
    _sending->onLinkState = [this](const QString &listener, const QString &state) {
        if (onLinkState)
            onLinkState(listener, state);
    };
    _sending->packs = [](bool on) {
        auto telling = tellPacking(on);
        Q_UNUSED(telling);
    };
}

void ChannelMusicSource::end()
{
    // The sender is ended and dropped before the host is told, so a chunk that still arrives finds
    // no _sending and is ignored by push().
    if (_sending)
        _sending->end();
    _sending.reset();
    // A QCoro task starts running at the call and carries on after its handle is dropped, so end()
    // can return at once.
    auto ending = endCapture();
    Q_UNUSED(ending);
}

QCoro::Task<double> ChannelMusicSource::level()
{
    auto asking = asked(QStringLiteral("level"));
    const QVariant answer = co_await std::move(asking);
    // No answer reads as silence, 0.0. A refusal is not caught here and reaches the caller.
    co_return answer.isValid() ? answer.toDouble() : 0.0;
}

QCoro::Task<int> ChannelMusicSource::rate()
{
    auto asking = asked(QStringLiteral("rate"));
    const QVariant answer = co_await std::move(asking);
    co_return answer.isValid() ? answer.toInt() : 0;
}

QCoro::Task<std::map<QString, quorvel::LosslessSeen>> ChannelMusicSource::losslessState()
{
    // Without a sender there are no listeners to report on. The methods below open with the same
    // test, so a late call after end() does nothing or returns its empty value.
    if (!_sending)
        co_return std::map<QString, quorvel::LosslessSeen>{};
    auto reading = _sending->losslessState();
    co_return co_await std::move(reading);
}

QCoro::Task<void> ChannelMusicSource::lossless(QString listener, bool on)
{
    if (!_sending)
        co_return;
    auto switching = _sending->lossless(std::move(listener), on);
    co_await std::move(switching);
}

QCoro::Task<std::optional<QString>> ChannelMusicSource::offer(QString to, bool lossless, bool relayOnly, QVariantList servers)
{
    if (!_sending)
        co_return std::nullopt;
    auto offering = _sending->offer(std::move(to), lossless, relayOnly, std::move(servers));
    co_return co_await std::move(offering);
}

QCoro::Task<bool> ChannelMusicSource::answer(QString to, QString sdp)
{
    if (!_sending)
        co_return false;
    auto taking = _sending->answer(std::move(to), std::move(sdp));
    co_return co_await std::move(taking);
}

QCoro::Task<void> ChannelMusicSource::candidate(QString to, QVariantMap candidate)
{
    if (!_sending)
        co_return;
    auto adding = _sending->candidate(std::move(to), std::move(candidate));
    co_await std::move(adding);
}

QCoro::Task<void> ChannelMusicSource::close(QString to)
{
    if (!_sending)
        co_return;
    auto closing = _sending->close(std::move(to));
    co_await std::move(closing);
}

void ChannelMusicSource::push(const QByteArray &chunk)
{
    if (_sending)
        _sending->push(chunk);
}

// ---- The channel's handler ----

DesktopMusic::DesktopMusic(std::shared_ptr<SpotifyHost> host) : _host(std::move(host))
{
    // The handler captures this weak pointer and not this. Once the DesktopMusic is destroyed,
    // lock() fails and later calls from the host are dropped.
    const std::weak_ptr<Newest> newest = _newest;
    PlatformChannels::setHandler(SpotifyHost::channel, [newest](const QString &method, const QVariantMap &arguments) {
        const auto now = newest.lock();
        if (!now)
            return;
        if (method == u"quit") {
            if (const auto app = now->app.lock(); app && app->onQuit)
                app->onQuit();
        } else if (method == u"chunk") {
            const QVariant bytes = arguments.value(QStringLiteral("bytes"));
            // Bytes of another type are ignored, as is a chunk that arrives when no capture is
            // alive.
            if (const auto source = now->source.lock(); source && bytes.typeId() == QMetaType::QByteArray)
                source->push(bytes.toByteArray());
        }
    });
}

DesktopMusic::~DesktopMusic() = default;

std::shared_ptr<quorvel::SpotifyApp> DesktopMusic::app()
{
    auto host = std::make_shared<ChannelMusicHost>();
    // Held weakly, so this record does not keep the app alive. A second call replaces it, and
    // "quit" then goes to the newer app alone.
    _newest->app = host;
    return std::make_shared<quorvel::DesktopSpotify>(host);
}

std::shared_ptr<quorvel::MusicSource> DesktopMusic::source(const stelvane::voice::VoiceSettings &settings)
{
    // The capture keeps a weak pointer so that it does not prolong the host's life. With the host
    // gone the lookup returns null, and begin() refuses with "sound".
    const std::weak_ptr<SpotifyHost> host = _host;
    auto source = std::make_shared<ChannelMusicSource>(
        [host](const QString &id) {
            const auto h = host.lock();
            return h ? h->track(id) : nullptr;
        },
        settings);
    _newest->source = source;
    return source;
}

} // namespace stelvane::admin
