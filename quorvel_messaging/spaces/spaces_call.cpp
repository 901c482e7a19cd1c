// The spaces service's live call: joining with its checks, the rules applied
// while it runs, leaving, and the notice of a call moved to another device.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/hub_voice_route.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/calls/leveler.h"
#include "quorvel_messaging/spaces/roster.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_base/pending.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QJsonDocument>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using stelvane::voice::RtcMedia;
using stelvane::voice::VoiceSettings;

namespace {

// The failure of a leave that nobody else waits for: logged, not passed on.
QCoro::Task<void> waitQuietly(std::shared_ptr<stelvane::Pending<bool>> leaving) {
    // No earlier leave is under way, so there is nothing to wait for.
    if (!leaving)
        co_return;
    try {
        auto w = stelvane::outcome(std::move(leaving));
        co_await std::move(w);
    } catch (const std::exception &e) {
        stelvane::devLog(u"voice", QStringLiteral("an earlier leave failed: %1").arg(stelvane::errorText(e)));
    }
}

} // namespace

// ---- The moved-call notice ----

MovedAway::MovedAway(std::function<QCoro::Task<void>(VoiceChannel)> join, QObject *parent)
    : QObject(parent), _join(std::move(join)) {}

void MovedAway::moved(const VoiceChannel &space) {
    // One timer serves every notice: a second move replaces the call shown and gets the full
    // holdMs, without being cut short by the countdown of the first.
    if (_timer)
        _timer->stop();
    else {
        _timer = stelvane::Clock::instance().createTimer(this);
        _timer->setSingleShot(true);
        connect(_timer, &stelvane::Timer::timeout, this, &MovedAway::dismiss);
    }
    _value = MovedCall{space};
    _timer->start(holdMs);
    Q_EMIT changed();
}

// An empty list for the moved call's own room means nobody is left there to go back to, so the
// notice goes. News of other rooms, or a list with people in it, changes nothing.
void MovedAway::looked(const QString &callRoom, const QStringList &people) {
    if (people.isEmpty() && _value && _value->channel.room() == callRoom)
        dismiss();
}

void MovedAway::dismiss() {
    if (_timer)
        _timer->stop();
    // With no notice up there is no signal either, so callers such as _join() can dismiss without
    // checking first.
    if (!_value)
        return;
    _value.reset();
    Q_EMIT changed();
}

QCoro::Task<void> MovedAway::bringBack() {
    if (!_value)
        co_return;
    // The space is copied out first, since dismiss() resets _value and the channel goes with it.
    const VoiceChannel space = _value->channel;
    dismiss();
    auto t = _join(space);
    co_await std::move(t);
}

// Made on first use and owned by this object, so the captured pointer stays valid as long as the
// notice does. A call brought back is joined without the camera.
MovedAway &Voice::movedAway() {
    if (!_movedAway)
        _movedAway = new MovedAway([this](VoiceChannel space) { return join(std::move(space), false); }, this);
    return *_movedAway;
}

// ---- Preferences ----

VoiceSettings Voice::settings() const {
    if (!_store)
        return VoiceSettings{};
    // Every "voice_" key, the processing ones too.
    const QPointer<AppState> st = _store;
    return VoiceSettings::read([st](const QString &key, const QString &fallback) { return st->choice(key, fallback); });
}

void Voice::settingsChanged() {
    if (RtcMedia *media = _media.get()) {
        VoiceSettings fresh = settings();
        // The devices in use stay: a live call changes them only when asked.
        fresh.input = media->settings.input;
        fresh.inputName = media->settings.inputName;
        fresh.output = media->settings.output;
        fresh.outputName = media->settings.outputName;
        fresh.camera = media->settings.camera;
        fresh.cameraName = media->settings.cameraName;
        // This replaces the settings as a whole, so the device fields have to be carried over
        // before it.
        media->settings = fresh;
        for (const QString &person : media->peers())
            media->setPeerVolume(person, volumeOf(person));
    }
    _notify();
}

// ---- Followers ----

void Voice::_callNotify() {
    Q_EMIT callChanged();
    _notify();
}

// The new follower hears of the present call at once, joined or not, and gets null when there is
// none.
void Voice::setOpenFloor(CallFollower follow) {
    _openFloor = std::move(follow);
    _followOpenFloor();
}

void Voice::addCallFollower(CallFollower follow) {
    if (!follow)
        return;
    _followers.push_back(follow);
    // A follower added in mid-call gets that call right away. One still being joined counts as
    // none here: _join() reports it through _followAddOns() once it is in.
    follow(_live && _live->joined ? _live.get() : nullptr);
}

void Voice::_followOpenFloor() {
    if (_openFloor)
        _openFloor(_live.get());
}

void Voice::_followAddOns(VoiceSession *call) {
    // The loop runs over a copy, so a follower that adds another while being called does not upset
    // the iteration.
    const std::vector<CallFollower> followers = _followers;
    for (const CallFollower &f : followers)
        f(call);
}

// ---- Joining ----

QCoro::Task<void> Voice::join(VoiceChannel space, bool video) {
    // Records the refusal under a short reason and builds the error with the sentence to show. It
    // does not throw by itself, so each check below has to throw what it returns.
    auto refuse = [&](const char *reason, const QString &sentence) {
        _ports.capture(QStringLiteral("call_failed"), Json{{"reason", reason}, {"video", video}});
        return CallError(sentence);
    };
    // Held by value, so the route lasts through the waits below even if _route is replaced
    // meanwhile.
    std::shared_ptr<HubVoiceRoute> route = _route;
    if (!route || !route->carrier())
        throw refuse("no_relay", QStringLiteral("The relay server isn't connected."));
    if (!(space.kind == SpaceKind(SpaceKind::Voice) || space.kind == SpaceKind(SpaceKind::Open)))
        throw refuse("no_voice", space.name + QStringLiteral(" is a ") + space.kind.label().toLower() +
                                     QStringLiteral(" space, with no voice."));
    if (!_ports.mayTalk(space))
        throw refuse("role", _ports.adminsOnly(space)
                                 ? QStringLiteral("Only the circle's admins can join ") + space.name + u'.'
                                 : QStringLiteral("Your role in this circle can't talk in voice spaces."));
    if (space.blended && _ports.outOfBlend(space.seed))
        throw refuse("blend", QStringLiteral("Your circle is no longer in this blend."));

    _ports.capture(QStringLiteral("call_joined"), Json{{"video", video}});
    // Joining the room that is already live, or already being joined, ends quietly here instead of
    // leaving and starting over.
    if (_live && _live->channel.room() == space.room())
        co_return;
    if (_joining && _joining->room() == space.room())
        co_return;
    _joining = space;
    _callNotify();

    QPointer<Voice> self(this);
    std::exception_ptr failed;
    try {
        auto t = _join(space, route, video);
        co_await std::move(t);
    } catch (...) {
        // The failure is kept back so that the joining mark is cleared on both paths before the
        // caller sees it.
        failed = std::current_exception();
    }
    // Another join may have taken the mark during the wait. If A was being joined and the user
    // picked B, _joining now names B, and the end of A's join must not clear it.
    if (self && _joining && _joining->room() == space.room()) {
        _joining.reset();
        _callNotify();
    }
    if (failed)
        std::rethrow_exception(failed);
}

// A ring for the joined space is answered by joining it.
void Voice::_answerRingFor(const VoiceChannel &space) {
    if (_ringing && _ringing->channel.room() == space.room()) {
        // The port is handed the ring itself, so this comes before the reset below.
        if (_ringing->call)
            _ports.answered(*_ringing);
        if (_ringTimer)
            _ringTimer->stop();
        _ringing.reset();
        _ringIn(false);
    }
}

// The call's media, with the volumes and silences the user set.
std::shared_ptr<RtcMedia> Voice::_callMedia(const VoiceSettings &prefs, const std::shared_ptr<HubVoiceRoute> &route) {
    QPointer<HubCarrier> carrier = route->carrier();
    // The relay details are read from the carrier each time they are asked for, not fixed now. A
    // carrier that is gone, or that holds no ICE object, gives nothing.
    auto relay = [carrier]() -> std::optional<QVariantMap> {
        if (!carrier || !carrier->ice() || !carrier->ice()->is_object())
            return std::nullopt;
        return QJsonDocument::fromJson(stelvane::dumpJson(*carrier->ice())).toVariant().toMap();
    };
    std::shared_ptr<RtcMedia> media = _ports.makeMedia(prefs, relay, _ports.pushToTalk);
    // Volumes are held between silence and double: a stored 2.5 becomes 2.0, and -1 becomes 0.
    for (const auto &[person, volume] : _volumes)
        media->setPeerVolume(person, std::clamp(volume, 0.0, 2.0));
    for (const QString &person : _silenced)
        media->setPeerMuted(person, true);
    return media;
}

std::shared_ptr<VoiceSession> Voice::_callSession(const VoiceChannel &space, const std::shared_ptr<HubVoiceRoute> &route,
                                                  const std::shared_ptr<RtcMedia> &media, const VoiceSettings &prefs, bool moving) {
    auto call = std::make_shared<VoiceSession>(space, route.get(), media.get(), myName(), prefs.audioKbps(),
                                               prefs.audioStereo(), _ports.username(), _ports.directWith);
    if (auto admins = _ports.adminsOnlyJoin(space))
        call->adminsOnlyJoin = stelvane::dumpJson(*admins);
    call->playSound = _ports.play;
    // The call seals with the client's circle and blend keys.
    call->circleKeys = [circles = _circles]() -> CircleKeys * { return circles ? circles->keys() : nullptr; };
    if (_circles)
        call->blendKeys = _circles->blends()->keys;
    call->capture = [this](const QString &event, const QVariantMap &properties) {
        // The map goes through compact JSON text to become the port's type. Text that doesn't
        // parse is sent as an empty object, so the event itself still counts.
        _ports.capture(event, stelvane::parseJson(QJsonDocument::fromVariant(properties).toJson(QJsonDocument::Compact))
                                  .value_or(Json::object()));
    };
    // The callbacks below are stored in the call, so they capture a bare pointer. A shared one
    // would make the call own itself and never be freed.
    VoiceSession *raw = call.get();
    call->onEnd = [this, raw] {
        // A call that has been replaced may still report its end, and that must not hang up the
        // one that is live now.
        if (_live.get() != raw)
            return;
        auto t = leave();
        Q_UNUSED(t);
    };
    if (moving)
        call->joinSound = QStringLiteral("userMoved");
    call->onMovedAway = [this, raw, space] {
        if (_live.get() != raw)
            return;
        // The lambda captures nothing and takes what it needs as parameters, because those are
        // copied into the coroutine. Captures would die with the closure when this handler
        // returns, while leave() is still being waited for.
        auto body = [](QPointer<Voice> self, VoiceChannel space) -> QCoro::Task<void> {
            auto t = self->leave();
            co_await std::move(t);
            // The notice comes up only after the call here has been left, and not at all if this
            // object went away during the wait.
            if (self)
                self->movedAway().moved(space);
        };
        auto t = body(QPointer<Voice>(this), space);
        Q_UNUSED(t);
    };
    return call;
}

// Who the room puts out and who listens follow the space's room.
void Voice::_roomRules(VoiceSession *raw, QPointer<HangoutRoom> room, const VoiceChannel &space) {
    raw->putOut = [this, room, space](const QString &person) {
        return (room && room->roster().banned.count(person) > 0) || _ports.putOutOf(space, person);
    };
    // The call and the room may know the user under different ids, so the call's own id is turned
    // into the room's before asking. Once the room is gone, nobody counts as listening.
    raw->listens = [room, raw](const QString &person) {
        if (!room)
            return false;
        return room->listens(person == raw->me() ? room->me() : person);
    };
    // Tells the room the user is in its call; leave() takes it back with false.
    room->sayMe(true);
}

QCoro::Task<void> Voice::_join(VoiceChannel space, std::shared_ptr<HubVoiceRoute> route, bool video) {
    QPointer<Voice> self(this);
    bool moving = false;
    if (_live && _live->joined) {
        _live->movingOn = true; // no end-of-call sound for the call left behind
        moving = true;
    }
    // Run even when no call is live: leave() then waits for an earlier one still winding down, so
    // two calls don't overlap.
    auto leaving = leave();
    co_await std::move(leaving);
    if (!self)
        co_return;
    movedAway().dismiss();

    _answerRingFor(space);

    const VoiceSettings prefs = settings();
    std::shared_ptr<RtcMedia> media = _callMedia(prefs, route);
    _media = media;

    auto call = _callSession(space, route, media, prefs, moving);
    VoiceSession *raw = call.get();
    // Set before the next wait, so that the checks after it can tell whether this call is still
    // the current one.
    _live = call;
    _liveRoute = route;
    _followOpenFloor();
    _callNotify();

    auto holding = hold(space);
    QPointer<HangoutRoom> room = co_await std::move(holding);
    // A leave, or a join of another space, may have run during the wait. The state then belongs to
    // that one, and this join stops without touching it.
    if (!self || _live.get() != raw)
        co_return;
    if (room) {
        if (room->removedNote()) {
            const QString note = *room->removedNote();
            // This call was never joined, so its state is cleared here without leave(). The hold
            // taken above is given back before the note goes out as the join's error.
            _live.reset();
            _media.reset();
            _liveRoute.reset();
            _followOpenFloor();
            _callNotify();
            auto r = release(space);
            co_await std::move(r);
            throw CallError(note);
        }
        _roomRules(raw, room, space);
    }
    _saw(space.room());
    // The connection is kept so that leave() can cut it.
    _liveWatch = connect(raw, &VoiceSession::changed, this, [this, raw, space] {
        _callNotify();
        _enforce();
        _sayPicture();
        // Checked on each change while the call has members, so the port can hear of the same call
        // more than once.
        if (_live.get() == raw && !raw->members.empty() && _ports.isFriendCall(space))
            _ports.friendJoined(space);
    });
    _callNotify();

    std::exception_ptr failed;
    try {
        // The camera starts only if it was asked for and the room allows video. With no room held,
        // asking is enough.
        const bool camera = video && (!room || room->can(Perm::video));
        auto joining = call->join(camera);
        co_await std::move(joining);
        if (!self || _live.get() != raw)
            co_return;
        // With push to talk on, the call starts muted until the user holds to speak.
        if (_ports.pushToTalk())
            call->setMuted(true, true);
        _enforce();
        // Add-ons learn of the call only now that it is joined, in step with what
        // addCallFollower() reports.
        _followAddOns(raw);
        _sayMusic();
        _leveler.follow(&media->levels(), media.get());
    } catch (...) {
        // C++ allows no co_await inside a catch block, so the failure is kept and the clean-up
        // waits below.
        failed = std::current_exception();
    }
    if (failed) {
        // Only this join's own call is left; one that has taken its place meanwhile stays.
        if (self && _live.get() == raw) {
            auto t = leave();
            co_await std::move(t);
        }
        std::rethrow_exception(failed);
    }
}

// ---- Leaving ----

QCoro::Task<void> Voice::leave() {
    QPointer<Voice> self(this);
    const std::shared_ptr<VoiceSession> call = _live;
    const std::shared_ptr<RtcMedia> media = _media; // lives until the call has left
    if (call) {
        Json properties = Json::object();
        // Whole seconds, rounded down: 61,999 ms counts as 61. A call without a start time reports
        // no length.
        if (call->startedAt)
            properties["seconds"] = (stelvane::nowMs() - *call->startedAt) / 1000;
        properties["screen"] = call->screen;
        properties["video"] = call->video;
        _ports.capture(QStringLiteral("call_left"), properties);
    }
    // Cleared before the first wait, so callbacks of the old call that compare themselves with
    // _live stop acting and a new join finds no live call.
    _live.reset();
    _followAddOns(nullptr);
    HangoutRoom *room = call ? heldHangout(call->channel) : nullptr;
    if (room)
        room->sayMusic(QString());
    _followOpenFloor();
    _ports.loop(QStringLiteral("ringOut"), false);
    _media.reset();
    _leveler.follow(nullptr, nullptr);
    _liveRoute.reset();
    if (call)
        _ports.friendLeft(call->channel);

    // Nothing to leave, but an earlier leave may still be running. Waiting for it here lets
    // _join() rely on leave() alone.
    if (!call) {
        auto w = waitQuietly(_leaving);
        co_await std::move(w);
        if (self)
            _callNotify();
        co_return;
    }

    // Changes the call reports while winding down must no longer run the rules or the picture
    // updates.
    disconnect(_liveWatch);
    if (room) {
        room->sayPicture(false, false);
        room->sayMe(false);
    }
    _callNotify();

    // One leave at a time: this one goes after the one under way. The media
    // is held until the call that uses it has left.
    auto mine = std::make_shared<stelvane::Pending<bool>>();
    auto body = [](QPointer<Voice> self, std::shared_ptr<stelvane::Pending<bool>> before,
                   std::shared_ptr<VoiceSession> call, std::shared_ptr<RtcMedia> media, bool hadRoom,
                   std::shared_ptr<stelvane::Pending<bool>> done) -> QCoro::Task<void> {
        try {
            // Its failure is only logged, so one bad leave does not block the next in line.
            auto w = waitQuietly(std::move(before));
            co_await std::move(w);
            auto l = call->leave();
            co_await std::move(l);
            if (hadRoom && self) {
                auto r = self->release(call->channel);
                co_await std::move(r);
            }
            done->complete(true);
        } catch (...) {
            // The pending is settled on failure too; otherwise this leave, and any queued behind
            // it, would wait forever.
            done->fail(std::current_exception());
        }
        Q_UNUSED(media);
    };
    // The older pending is taken before its place is filled, or the leave would wait for itself.
    // With A under way, B waits for A, and a later C waits for B.
    auto before = _leaving;
    _leaving = mine;
    // A QCoro task starts running at once, up to its first real wait, so _leaving is already set
    // by then.
    auto running = body(self, before, call, media, room != nullptr, mine);
    std::exception_ptr failed;
    try {
        auto w = stelvane::outcome(mine);
        co_await std::move(w);
    } catch (...) {
        failed = std::current_exception();
    }
    if (!self)
        co_return;
    // If a later leave has queued up, _leaving is that one's, and clearing it would let the next
    // join start too early.
    if (_leaving == mine)
        _leaving.reset();
    _callNotify();
    if (failed)
        std::rethrow_exception(failed);
}

// ---- Rules while the call runs ----

void Voice::_enforce() {
    VoiceSession *call = _live.get();
    RtcMedia *media = _media.get();
    if (!call || !media)
        return;
    // Group calls are run without a hangout room, so for them only the user's own silences count
    // and the rest is skipped.
    HangoutRoom *room = call->channel.group ? nullptr : heldHangout(call->channel);
    for (const auto &[person, member] : call->members)
        media->setPeerMuted(person, silenced(person) || (room && !room->heard(person)));
    if (!room)
        return;
    // Someone removed while the call runs is taken out of it, and no further rule matters.
    if (room->removedNote()) {
        auto t = leave();
        Q_UNUSED(t);
        return;
    }
    call->notHeard = !room->heard(room->me());
    // Losing the right to be heard mutes the user, but getting it back does not unmute: that stays
    // the user's choice. It does lower a raised hand, whose request has been met.
    if (call->notHeard && !call->muted)
        call->setMuted(true);
    if (!call->notHeard && call->handRaised)
        call->raiseHand(false);
    call->relink();
    call->videoLocked = !room->can(Perm::video);
    // The one video permission covers both the camera and the shared screen, so losing it stops
    // both.
    if (call->videoLocked) {
        if (call->video) {
            auto t = call->setVideo(false);
            Q_UNUSED(t);
        }
        if (call->screen) {
            auto t = call->setScreen(false);
            Q_UNUSED(t);
        }
    }
}

void Voice::_sayPicture() {
    VoiceSession *call = _live.get();
    if (!call)
        return;
    // A shared screen takes precedence: with camera and screen both on, the room is told false and
    // true.
    if (HangoutRoom *room = heldHangout(call->channel))
        room->sayPicture(call->video && !call->screen, call->screen);
}

void Voice::_sayMusic() {
    VoiceSession *call = _live.get();
    if (!call)
        return;
    if (HangoutRoom *room = heldHangout(call->channel))
        room->sayMusic(_ports.musicLine());
}

CallPicture Voice::pictureOf(const VoiceChannel &space, const QString &person) const {
    // For the live call, its own members decide and the user goes by "me". Somebody not found
    // there has no picture, even if the room lists one. Other spaces are answered from the held
    // room, if there is one.
    if (_live && _live->channel.room() == space.room()) {
        if (person == u"me")
            return {_live->video && !_live->screen, _live->screen};
        if (const VoiceMember *m = _live->member(person))
            return {m->video && !m->screen, m->screen};
        return {};
    }
    const HangoutRoom *room = heldHangout(space);
    const HangoutPerson *p = room ? room->person(person) : nullptr;
    if (!p)
        return {};
    return {p->camera, p->screen};
}

} // namespace quorvel
