/*
 * Keeps one shared playback record per followed call and moves the local player to match it.
 * Messages from the call enter through _heard, which checks them, builds a Watching and lets
 * _apply correct the player; start, user and stop go the other way, changing the record and
 * sending it with sayWatch. A position is stored with the steady time it was taken at, so the
 * current one is computed on demand. followSession must have set a call before start or user does
 * anything, and moving to another call drops the record, the rate history and the heartbeat.
 */
#include "quorvel_messaging/call_addons/watch_together.h"

#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_voice/video/video_engine.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace quorvel {

using stelvane::voice::video::Micros;
using stelvane::voice::video::VideoEngine;

namespace {

qint64 steadyNow()
{
    return stelvane::Clock::instance().monotonicMs();
}

} // namespace

// ---- The shared state ----

Micros Watching::now() const
{
    if (!playing)
        return position;
    // Milliseconds become microseconds: a record made at 10 s and read 2500 ms later gives
    // 10,000,000 + 2,500,000.
    return position + Micros((steadyNow() - atMs) * 1000);
}

// Position and time stamp must change together, since now() counts from atMs; the file, space and
// starter are carried over.
Watching Watching::moved(bool nowPlaying, Micros at) const
{
    Watching w = *this;
    w.playing = nowPlaying;
    w.position = at;
    w.atMs = steadyNow();
    return w;
}

QVariantMap Watching::toWire() const
{
    const auto f = QJsonDocument::fromJson(stelvane::dumpJson(file.toJson())).object().toVariantMap();
    // The stored position is sent, not now(), so senders take a fresh record first. It is cut to
    // milliseconds: 1,234,567 becomes 1234.
    return {{QStringLiteral("f"), f},
            {QStringLiteral("s"), space},
            {QStringLiteral("p"), qint64(position.count() / 1000)},
            {QStringLiteral("g"), playing}};
}

std::optional<Watching> Watching::fromWire(const QString &from, const QVariantMap &message)
{
    const QVariant f = message.value(QStringLiteral("f"));
    const QVariant s = message.value(QStringLiteral("s"));
    if (f.typeId() != QMetaType::QVariantMap || s.typeId() != QMetaType::QString)
        return std::nullopt;
    const auto json = stelvane::parseJson(QJsonDocument(QJsonObject::fromVariantMap(f.toMap())).toJson(QJsonDocument::Compact));
    if (!json)
        return std::nullopt;
    auto file = SpaceFile::fromJson(*json, from);
    if (!file)
        return std::nullopt;
    qint64 ms = 0;
    if (message.contains(QStringLiteral("p"))) {
        const QVariant p = message.value(QStringLiteral("p"));
        bool ok = false;
        const double n = p.toDouble(&ok);
        const auto type = p.typeId();
        const bool number = type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong ||
                            type == QMetaType::UInt || type == QMetaType::ULongLong;
        if (!number || !ok || !std::isfinite(n))
            return std::nullopt;
        // The clamp keeps the cast defined and leaves room for the later * 1000: 9.0e18 still fits
        // a qint64. A missing "p" stays at zero.
        ms = qint64(std::trunc(std::clamp(n, -9.0e15, 9.0e15)));
    }
    const QVariant g = message.value(QStringLiteral("g"));
    Watching w;
    w.file = std::move(*file);
    w.space = s.toString();
    w.by = from;
    w.position = Micros(ms * 1000);
    // A missing "g", or one that is no bool, means paused.
    w.playing = g.typeId() == QMetaType::Bool && g.toBool();
    // The receiver's own clock is used, because steady clocks of two devices can't be compared.
    w.atMs = steadyNow();
    return w;
}

std::optional<VoiceChannel> filesSpaceOf(const QString &seed, const Circles *circles, const Voice *voice)
{
    // Either source may be null and is then skipped. The first match wins.
    if (circles) {
        for (const Circle &c : circles->circles())
            for (const CircleSpace &s : c.manifest.ordered())
                if (s.id == seed)
                    return c.channelOf(s);
    }
    if (voice) {
        for (const VoiceChannel &ch : voice->channels())
            if (ch.seed == seed)
                return ch;
    }
    return std::nullopt;
}

// ---- The service ----

WatchTogether::WatchTogether(WatchSetup setup, QObject *parent) : QObject(parent), _setup(std::move(setup)) {}

WatchTogether::~WatchTogether()
{
    // The call may outlive this object, so its handler is taken back.
    if (_call)
        _call->onWatch = nullptr;
}

VoiceSession *WatchTogether::session() const
{
    return _call;
}

VideoEngine *WatchTogether::engine() const
{
    return _engine;
}

void WatchTogether::follow()
{
    followSession(_setup.liveCall ? _setup.liveCall() : nullptr);
}

void WatchTogether::followSession(VoiceSession *call)
{
    // Following the same call again must not lose the record or stop the heartbeat.
    if (call == _call.data())
        return;
    if (_call)
        _call->onWatch = nullptr;
    _call = call;
    _watching.reset();
    _rate.clear();
    _stopBeat();
    if (call) {
        // The call stores this handler, so both ends are held weakly, and a message from a call no
        // longer followed is dropped.
        call->onWatch = [self = QPointer<WatchTogether>(this), call = QPointer<VoiceSession>(call)](
                            const QString &from, const QVariantMap &message) {
            if (self && call && self->_call == call)
                self->_heard(from, message);
        };
    }
    Q_EMIT changed();
}

void WatchTogether::_stopBeat()
{
    if (_heartbeat) {
        _heartbeat->stop();
        // _beat can get here from the timer's own timeout, so the timer is deleted later and not
        // at once.
        _heartbeat->deleteLater();
    }
    _heartbeat = nullptr;
}

void WatchTogether::start(const SpaceFile &file, const VoiceChannel &space)
{
    if (!_call)
        return;
    Watching w;
    w.file = file;
    w.space = space.seed;
    w.by = QStringLiteral("me");
    w.playing = true;
    w.atMs = steadyNow();
    _watching = w;
    _call->sayWatch(w.toWire());
    // A second start replaces the old timer, so only one heartbeat runs.
    _stopBeat();
    stelvane::Timer *timer = stelvane::Clock::instance().createTimer(this);
    connect(timer, &stelvane::Timer::timeout, this, &WatchTogether::_beat);
    _heartbeat = timer;
    timer->start(heartbeatMs);
    Q_EMIT changed();
}

void WatchTogether::_beat()
{
    // Once another member's file has replaced the record, or it has ended, the next beat stops the
    // timer. While paused the timer runs on without sending.
    if (_watching && _call && _watching->by == u"me") {
        if (_engine && _watching->playing) {
            // The player's real position replaces the computed one, so a stall here reaches the
            // others too.
            _watching = _watching->moved(_engine->now().playing, _engine->now().position);
            _call->sayWatch(_watching->toWire());
        }
        return;
    }
    _stopBeat();
}

void WatchTogether::user(bool playing, Micros position)
{
    if (!_watching || !_call)
        return;
    // The starter is left as it was, so a pause by someone else doesn't move the heartbeat to
    // them.
    _watching = _watching->moved(playing, position);
    _call->sayWatch(_watching->toWire());
    Q_EMIT changed();
}

void WatchTogether::stop()
{
    if (_call)
        _call->sayWatch({{QStringLiteral("e"), true}});
    _watching.reset();
    _stopBeat();
    Q_EMIT changed();
}

bool WatchTogether::_allowed(const QString &from)
{
    const qint64 now = steadyNow();
    auto &times = _rate[from];
    // A sliding window: after 12 messages between 0 and 1100 ms, one at 5000 is refused, and one
    // at 10001 fits because the first has expired. Refused messages are not counted.
    while (!times.empty() && now - times.front() > rateWindowMs)
        times.pop_front();
    if (times.size() >= size_t(rateMessages))
        return false;
    times.push_back(now);
    return true;
}

void WatchTogether::_heard(const QString &from, const QVariantMap &message)
{
    // Only a member of this call moves everyone's player, and not at any rate.
    if (!_call || !_call->member(from) || !_allowed(from))
        return;
    const QVariant e = message.value(QStringLiteral("e"));
    // An end carries no file, so it is handled before fromWire would reject it.
    if (e.typeId() == QMetaType::Bool && e.toBool()) {
        _watching.reset();
        Q_EMIT changed();
        return;
    }
    auto next = Watching::fromWire(from, message);
    if (!next)
        return;
    if (_watching && _watching->file.id == next->file.id)
        next->by = _watching->by;
    _watching = std::move(next);
    _apply();
    Q_EMIT changed();
}

void WatchTogether::attach(VideoEngine *engine)
{
    _engine = engine;
    _apply();
    // With no shared record the file simply plays; otherwise _apply has already decided.
    if (!_watching && engine)
        engine->play();
    Q_EMIT changed();
}

void WatchTogether::detach(VideoEngine *engine)
{
    // A late detach from an earlier page must not drop the engine attached since.
    if (engine && engine == _engine.data())
        _engine = nullptr;
    Q_EMIT changed();
}

void WatchTogether::_apply()
{
    if (!_engine || !_watching || !_engine->now().ready)
        return;
    QPointer<VideoEngine> engine = _engine;
    const Micros target = _watching->now();
    // Small differences are left alone so playback doesn't jump at each message: 1.2 s off stays,
    // 2 s off seeks.
    if (std::llabs((engine->now().position - target).count()) > mostDriftUs)
        engine->seek(target);
    // The engine may be gone after the seek, which the weak pointer shows.
    if (!engine)
        return;
    if (_watching->playing && !engine->now().playing)
        engine->play();
    else if (!_watching->playing && engine->now().playing)
        engine->pause();
}

} // namespace quorvel
