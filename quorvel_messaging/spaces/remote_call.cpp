/*
 * Lets one person's devices see and steer each other's calls. Once watch() is called, local
 * changes are gathered by a short timer and sent as an "rcs" report, which is repeated while the
 * call lasts; "rcq" asks the others for theirs and "rcc" carries a command. What arrives goes
 * through received(), which fills _states or acts on the local call. Screens read _states through
 * shown() and act through ask(), hide() and switchHere(). All contact with the network and the
 * call goes through the functions in _ports.
 */
#include "quorvel_messaging/spaces/remote_call.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/envelope.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/spaces/guarded_call.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quorvel {

using stelvane::Json;

namespace {

const QString kVoice = QStringLiteral("voice");

bool isOne(const Json &body, const char *key) {
    auto it = body.find(key);
    return it != body.end() && stelvane::jsonInteger(*it) == 1;
}

// A whole number cut from a JSON number, or none.
std::optional<qint64> wholeOf(const Json &value) {
    if (!value.is_number())
        return std::nullopt;
    const double d = value.get<double>();
    if (!std::isfinite(d))
        return std::nullopt;
    // The clamp comes before the cast because converting a double beyond the range of qint64 is
    // undefined. The fraction is cut towards zero, so 49.9 gives 49 and -2.7 gives -2.
    return qint64(std::trunc(std::clamp(d, -1e15, 1e15)));
}

// Goes by the stored type, so a text such as "50" does not count although QVariant could convert
// it. Bool is left out too.
bool isNumber(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Checks the type first, since toBool() would also accept nonzero numbers and many texts.
bool isTrue(const QVariant &v) { return v.typeId() == QMetaType::Bool && v.toBool(); }

// The label this device reports itself by.
QString platformLabel() {
#ifdef Q_OS_WIN
    return QStringLiteral("Windows PC");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("Mac");
#else
    return QStringLiteral("Linux PC");
#endif
}

} // namespace

RemoteCallState RemoteCallState::copyWith(std::optional<bool> deafened_, std::optional<bool> muted_,
                                          std::optional<int> volume_) const {
    RemoteCallState s = *this;
    if (deafened_)
        s.deafened = *deafened_;
    if (muted_)
        s.muted = *muted_;
    if (volume_)
        s.volume = *volume_;
    return s;
}

// Adds to the channel's own JSON the fields remoteChannelOf reads back, so the keys in both must
// agree. "b" is written only when set and reads as false when absent.
Json remoteChannelJson(const VoiceChannel &space) {
    Json j = space.toJson();
    if (space.group)
        j["g"] = stelvane::toStd(*space.group);
    if (space.circle)
        j["c"] = stelvane::toStd(*space.circle);
    if (space.blended)
        j["b"] = 1;
    if (space.adminKey)
        j["a"] = stelvane::toStd(*space.adminKey);
    return j;
}

std::optional<VoiceChannel> remoteChannelOf(const Json &value) {
    auto space = VoiceChannel::fromJson(value);
    if (!space)
        return std::nullopt;
    space->group = stelvane::jsonText(value, "g");
    space->circle = stelvane::jsonText(value, "c");
    space->adminKey = stelvane::jsonText(value, "a");
    space->blended = isOne(value, "b");
    return space;
}

// ---- Construction and defaults ----

RemoteCall::RemoteCall(RemoteCallPorts ports, QObject *parent) : QObject(parent), _ports(std::move(ports)) {
    // Each port the caller left empty gets a default below. The defaults hold QPointers, which
    // turn null if the network or voice object is destroyed first, so they test them at the time
    // of the call.
    const QPointer<Net> net = _ports.net;
    // Failures end here as a log line, because _send drops the task and nobody would see the
    // exception.
    if (!_ports.sendMine)
        _ports.sendMine = [net](Envelope envelope) -> QCoro::Task<void> {
            try {
                if (!net)
                    throw std::runtime_error("no network");
                auto t = net->sendMine(std::move(envelope), QStringLiteral("live"), true, true);
                co_await std::move(t);
            } catch (const std::exception &e) {
                stelvane::devLog(u"voice", QStringLiteral("call report not sent: %1").arg(stelvane::errorText(e)));
            }
        };
    if (!_ports.deviceId)
        _ports.deviceId = [net] { return net ? net->deviceId() : QString(); };
    if (!_ports.label)
        _ports.label = [] { return platformLabel(); };
    const QPointer<Voice> voice = _ports.voice;
    // A call that is still connecting counts as no call, so it is neither reported nor open to
    // commands.
    if (!_ports.now)
        _ports.now = [voice]() -> std::optional<CallHere> {
            VoiceSession *call = voice ? voice->liveCall() : nullptr;
            if (!call || !call->connected)
                return std::nullopt;
            return CallHere{call->channel, call->deafened, call->notHeard, call->muted, voice->settings().outVolume};
        };
    // Both connections use the given context object, so they end when it is destroyed.
    if (!_ports.changes)
        _ports.changes = [voice](QObject *context, std::function<void()> changed) {
            if (!voice)
                return;
            QObject::connect(voice->said(), &VoiceSaid::changed, context, changed);
            if (AppState *store = voice->store())
                QObject::connect(store, &AppState::changed, context, changed);
        };
    if (!_ports.join)
        _ports.join = [voice](VoiceChannel space) { return joinWhileThere(voice, std::move(space), false); };
    if (!_ports.leave)
        _ports.leave = [voice] { return leaveWhileThere(voice); };
    if (!_ports.setVolume)
        _ports.setVolume = [voice](int volume) {
            if (!voice)
                return;
            if (AppState *store = voice->store())
                store->set(QStringLiteral("voice_out_volume"), QString::number(volume));
            voice->settingsChanged();
        };
    if (!_ports.setMuted)
        _ports.setMuted = [voice](bool on) {
            if (VoiceSession *call = voice ? voice->liveCall() : nullptr)
                call->setMuted(on);
        };
    if (!_ports.setDeafened)
        _ports.setDeafened = [voice](bool on) {
            if (VoiceSession *call = voice ? voice->liveCall() : nullptr)
                call->setDeafened(on);
        };
}

RemoteCall::~RemoteCall() = default;

// The timer belongs to this object and comes back stopped; the caller starts it.
stelvane::Timer *RemoteCall::_timer(bool single, std::function<void()> then) {
    stelvane::Timer *t = stelvane::Clock::instance().createTimer(this);
    t->setSingleShot(single);
    connect(t, &stelvane::Timer::timeout, this, std::move(then));
    return t;
}

// ---- Reporting ----

void RemoteCall::watch() {
    // A second call would double the connections, the sweep and the questions.
    if (_watching)
        return;
    _watching = true;
    _ports.changes(this, [this] { _changed(); });
    _sweep = _timer(false, [this] { _forget(); });
    _sweep->start(sweepMs);
    _changed();
    for (const qint64 at : {firstAskMs, secondAskMs}) {
        stelvane::Timer *ask = _timer(true, [this] {
            if (_watching)
                _send(Json{{"t", "rcq"}, {"d", stelvane::toStd(_ports.deviceId())}});
        });
        // Connected after the sending slot, so it runs second. Without it the spent timers would
        // stay until this object is destroyed.
        connect(ask, &stelvane::Timer::timeout, ask, &QObject::deleteLater);
        ask->start(at);
    }
}

// Each change restarts the wait, so a burst, such as dragging a volume slider, leads to one report
// quietMs after the last change. Listeners on this device are told at once.
void RemoteCall::_changed() {
    if (!_debounce)
        _debounce = _timer(true, [this] { _say(false); });
    _debounce->stop();
    _debounce->start(quietMs);
    Q_EMIT changed();
}

std::optional<Json> RemoteCall::_state() const {
    const std::optional<CallHere> here = _ports.now();
    if (!here)
        return std::nullopt;
    Json s = Json::object();
    s["c"] = remoteChannelJson(here->channel);
    s["m"] = here->muted ? 1 : 0;
    s["f"] = here->deafened ? 1 : 0;
    s["o"] = std::clamp(here->volume, 0, 200);
    if (here->locked)
        s["l"] = 1;
    return s;
}

// Sends the state if it differs from the last one sent, or in any case when again is true. The end
// of a call is sent once: _lastSaid is cleared with it, so later rounds without a call stay
// silent.
void RemoteCall::_say(bool again) {
    const std::optional<Json> state = _state();
    const QString device = _ports.deviceId();
    if (!state) {
        if (_repeat) {
            _repeat->deleteLater();
            _repeat = nullptr;
        }
        if (!_lastSaid)
            return;
        _lastSaid.reset();
        _send(Json{{"t", "rcs"}, {"d", stelvane::toStd(device)}, {"e", 1}});
        return;
    }
    // Only the call's state is compared; the device id and label are added afterwards.
    const QByteArray text = stelvane::dumpJson(*state);
    if (_lastSaid == text && !again)
        return;
    _lastSaid = text;
    // Other devices drop a report older than staleMs, so an unchanged call has to be repeated.
    // repeatMs must stay below staleMs, or a running call would vanish from them between repeats.
    if (!_repeat) {
        _repeat = _timer(false, [this] { _say(true); });
        _repeat->start(repeatMs);
    }
    Json body{{"t", "rcs"}, {"d", stelvane::toStd(device)}, {"n", stelvane::toStd(_ports.label())}};
    // The state's keys c, m, f, o and l share one object with t, d and n, so a new state key must
    // not reuse those three.
    for (auto it = state->begin(); it != state->end(); ++it)
        body[it.key()] = it.value();
    _send(std::move(body));
}

// The task is dropped on purpose: the coroutine runs on without its handle, and callers do not
// wait for delivery.
void RemoteCall::_send(Json body) {
    auto envelope = Envelope::make(kVoice, {.body = std::move(body)});
    auto t = _ports.sendMine(std::move(envelope));
    Q_UNUSED(t);
}

// Drops devices that went silent without sending an end. An entry exactly staleMs old still stays.
void RemoteCall::_forget() {
    const qint64 before = stelvane::nowMs() - staleMs;
    const auto was = _states.size();
    std::erase_if(_states, [&](const RemoteCallState &s) { return s.seen < before; });
    if (_states.size() != was)
        Q_EMIT changed();
}

// ---- Receiving ----

RemoteCallState *RemoteCall::_held(const QString &device) {
    auto it = std::find_if(_states.begin(), _states.end(), [&](const RemoteCallState &s) { return s.device == device; });
    return it == _states.end() ? nullptr : &*it;
}

// True means the body is one of the three kinds handled here, even if it is then ignored; false
// leaves it to the caller.
bool RemoteCall::received(const Json &body, bool mine) {
    const QString t = stelvane::jsonString(body, "t");
    if (t != u"rcs" && t != u"rcc" && t != u"rcq")
        return false;
    const std::optional<QString> device = stelvane::jsonText(body, "d");
    // Devices act only on messages from the same person, and skip their own reports that come back
    // to them.
    if (!mine || !device || device->isEmpty() || *device == _ports.deviceId())
        return true;
    // The answer must be forced with true, since an unchanged state would otherwise not be sent
    // again. Without a call there is no answer.
    if (t == u"rcq") {
        if (_ports.now())
            _say(true);
    } else if (t == u"rcs") {
        _heard(*device, body);
    } else {
        _commanded(body);
    }
    return true;
}

void RemoteCall::_heard(const QString &device, const Json &body) {
    _forget();
    if (isOne(body, "e")) {
        const auto was = _states.size();
        std::erase_if(_states, [&](const RemoteCallState &s) { return s.device == device; });
        if (_states.size() != was)
            Q_EMIT changed();
        return;
    }
    const auto c = body.find("c");
    // A report without a readable channel changes nothing, and an earlier entry for the device
    // stays until it goes stale.
    const std::optional<VoiceChannel> space = c == body.end() ? std::nullopt : remoteChannelOf(*c);
    if (!space)
        return;
    RemoteCallState s;
    s.device = device;
    const QString name = stelvane::jsonString(body, "n");
    s.name = name.isEmpty() ? QStringLiteral("other device") : name;
    s.channel = *space;
    s.muted = isOne(body, "m");
    s.deafened = isOne(body, "f");
    const auto o = body.find("o");
    // A missing or non-numeric volume reads as 100. wholeOf can return up to 1e15, so the value is
    // brought into int range before it is narrowed.
    s.volume = o == body.end() ? 100 : int(std::clamp<qint64>(wholeOf(*o).value_or(100), INT_MIN, INT_MAX));
    s.locked = isOne(body, "l");
    // Uses this device's clock rather than a time from the sender, so clocks that differ between
    // devices do not affect staleness.
    s.seen = stelvane::nowMs();
    if (RemoteCallState *held = _held(device)) {
        // A call the device moved to another space shows again.
        if (held->channel.room() != s.channel.room()) {
            // The separator keeps device "ab" from matching keys of device "abc".
            const QString prefix = device + u'|';
            // Walks a copy, because removing from _hidden while iterating over it would invalidate
            // the iterator.
            for (const QString &key : QSet<QString>(_hidden))
                if (key.startsWith(prefix))
                    _hidden.remove(key);
        }
        *held = s;
    } else {
        _states.push_back(s);
    }
    Q_EMIT changed();
}

// A command reaches all of the person's devices, so only the one named in "to" obeys, and only
// during a call.
void RemoteCall::_commanded(const Json &body) {
    if (stelvane::jsonString(body, "to") != _ports.deviceId() || !_ports.now())
        return;
    const QString command = stelvane::jsonString(body, "c");
    const auto v = body.find("v");
    // Anything but a JSON true counts as off, a missing value included.
    const bool on = v != body.end() && v->is_boolean() && v->get<bool>();
    if (command == u"mute") {
        _ports.setMuted(on);
    } else if (command == u"deafen") {
        _ports.setDeafened(on);
    } else if (command == u"volume") {
        if (v == body.end())
            return;
        // 250 is set as 200 and -5 as 0; a value that is not a number leaves the volume alone.
        if (auto whole = wholeOf(*v))
            _ports.setVolume(int(std::clamp<qint64>(*whole, 0, 200)));
    } else if (command == u"leave") {
        // The pointer is a parameter, not a capture: parameters are copied into the coroutine's
        // frame, while captures would die with the lambda when this branch ends, possibly before
        // leave() finishes.
        auto body2 = [](QPointer<RemoteCall> self) -> QCoro::Task<void> {
            try {
                auto t = self->_ports.leave();
                co_await std::move(t);
            } catch (const std::exception &e) {
                stelvane::devLog(u"voice", QStringLiteral("remote leave failed: %1").arg(stelvane::errorText(e)));
            }
        };
        auto t = body2(QPointer<RemoteCall>(this));
        Q_UNUSED(t);
    }
}

// ---- What the screens read and do ----

std::optional<RemoteCallState> RemoteCall::shown() const {
    // The room of the local call is skipped, so a call this device has joined is not offered
    // again. Of the rest, the entry heard from last wins, and on equal times the one earlier in
    // _states.
    const std::optional<CallHere> here = _ports.now();
    const std::optional<QString> room = here ? std::optional<QString>(here->channel.room()) : std::nullopt;
    const RemoteCallState *best = nullptr;
    for (const RemoteCallState &s : _states) {
        if ((room && s.channel.room() == *room) || _hidden.contains(s.key()))
            continue;
        if (!best || s.seen > best->seen)
            best = &s;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

void RemoteCall::hide(const RemoteCallState &state) {
    _hidden.insert(state.key());
    Q_EMIT changed();
}

// Changes the held copy at once so the screen follows without waiting; the device's next report
// overwrites the guess. The command is sent even if no entry is held.
void RemoteCall::ask(const RemoteCallState &state, const QString &command, const QVariant &value) {
    if (RemoteCallState *held = _held(state.device)) {
        if (command == u"mute") {
            // While the entry is locked, an unmute is sent but not shown; the display waits for
            // the device's report. Muting shows at once.
            if (!held->locked)
                held->muted = isTrue(value);
            else if (isTrue(value))
                held->muted = true;
        } else if (command == u"deafen") {
            held->deafened = isTrue(value);
        } else if (command == u"volume") {
            if (isNumber(value))
                held->volume = value.toInt();
        } else if (command == u"leave") {
            // held points into _states and must not be used after this erase.
            std::erase_if(_states, [&](const RemoteCallState &s) { return s.device == state.device; });
        }
        Q_EMIT changed();
    }
    Json body{{"t", "rcc"},
              {"d", stelvane::toStd(_ports.deviceId())},
              {"to", stelvane::toStd(state.device)},
              {"c", stelvane::toStd(command)}};
    // The JSON type matters to the receiver: mute and deafen accept only a boolean, volume only a
    // number. Any other type of value is left out of the message.
    if (value.typeId() == QMetaType::Bool)
        body["v"] = value.toBool();
    else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        body["v"] = value.toDouble();
    else if (isNumber(value))
        body["v"] = value.toLongLong();
    _send(std::move(body));
}

// The state is taken by value because a reference might not outlive the wait for the join. The
// entry goes before joining, so the switch stops being offered at once; if the join throws, the
// awaiting caller gets the exception, and the other device's next report brings the entry back.
QCoro::Task<void> RemoteCall::switchHere(RemoteCallState state) {
    const auto was = _states.size();
    std::erase_if(_states, [&](const RemoteCallState &s) { return s.device == state.device; });
    if (_states.size() != was)
        Q_EMIT changed();
    auto t = _ports.join(state.channel);
    co_await std::move(t);
}

} // namespace quorvel
