// The spaces service's rings: invitations into spaces, group rings, friend
// call rings and stored offers, and the "voice" envelopes it handles.

#include "quorvel_messaging/net/carrier.h"
#include "quorvel_messaging/net/envelope.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

#include <algorithm>

namespace quorvel {

using stelvane::Json;

namespace {

const QString kRingIn = QStringLiteral("ringIn");
const QString kRingOut = QStringLiteral("ringOut");

} // namespace

// Only the channel, the sender and the time are written. The flags are left out, and
// offerFromJson() sets invite and stored itself.
Json VoiceRing::toJson() const { return Json{{"c", channel.toJson()}, {"f", stelvane::toStd(from)}, {"at", at}}; }

std::optional<VoiceRing> VoiceRing::offerFromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    const auto f = value.find("f");
    const auto at = value.find("at");
    const auto c = value.find("c");
    // Any missing field, or one of the wrong type, drops the whole offer rather than giving a
    // half-filled ring.
    if (f == value.end() || !f->is_string() || at == value.end() || c == value.end())
        return std::nullopt;
    const auto when = stelvane::jsonInteger(*at);
    const auto channel = VoiceChannel::fromJson(*c);
    if (!when || !channel)
        return std::nullopt;
    VoiceRing r;
    r.channel = *channel;
    r.from = stelvane::toQString(f->get<std::string>());
    r.at = *when;
    r.invite = true;
    r.stored = true;
    return r;
}

bool Voice::_isLiveCall(const VoiceChannel &space) const {
    const auto live = _ports.liveCallRoom();
    return live && *live == space.room();
}

void Voice::_restart(stelvane::Timer *&timer, qint64 ms, std::function<void()> then) {
    // A fresh timer is made each time, since a reused one would keep its old connection and run
    // the earlier action too. deleteLater() matters because this can be reached from the old
    // timer's own timeout.
    if (timer)
        timer->deleteLater();
    timer = stelvane::Clock::instance().createTimer(this);
    timer->setSingleShot(true);
    connect(timer, &stelvane::Timer::timeout, this, std::move(then));
    timer->start(ms);
}

void Voice::received(const Received &r) {
    const Envelope &e = r.envelope;
    if (e.kind() != u"voice" || !e.body().is_object())
        return;
    const QString t = e.bodyText("t");
    const auto own = _ports.ownId();
    // True when the envelope came under the user's own id; the call ports are told so they can
    // treat it apart from a friend's.
    const bool fromSelf = own && *own == r.peer.id;
    if (t == u"channel")
        _invited(r.peer.id, e.body());
    else if (t == u"ring")
        _rung(r.peer.id, e.body());
    else if (t == u"call" || t == u"cancel" || t == u"decline" || t == u"answered")
        _ports.friendCalls(r, fromSelf);
    else if (t == u"rcs" || t == u"rcc" || t == u"rcq")
        _ports.remoteCall(e.body(), fromSelf);
}

void Voice::_invited(const QString &from, const Json &body) {
    const auto buddy = _ports.friendOf(from);
    // Invitations count only from accepted friends; others neither ring nor add a space.
    if (!buddy || !buddy->accepted)
        return;
    // The space's own fields only: whether a space is the user's own is
    // this device's to say, never the inviter's.
    Json fields = Json::object();
    for (const char *key : {"s", "n", "o", "k"})
        if (const auto it = body.find(key); it != body.end())
            fields[key] = *it;
    const auto invited = VoiceChannel::fromJson(fields);
    if (!invited)
        return;
    // A space listed already (a circle's, say) stays as listed: the
    // inviter's copy knows nothing of its circle and would be sealed with
    // the wrong keys.
    const std::vector<VoiceChannel> listed = channels();
    const auto known = std::find_if(listed.begin(), listed.end(),
                                    [&](const VoiceChannel &c) { return c.seed == invited->seed; });
    const VoiceChannel space = known != listed.end() ? *known : *invited;
    const qint64 now = stelvane::nowMs();
    // An invitation takes the place of another invitation at once, but of a call's ring only when
    // that is at least inviteYieldsMs old. It shows without sound, as _ringIn() isn't called.
    if (!_isLiveCall(space) && (!_ringing || _ringing->invite || now - _ringing->at >= inviteYieldsMs)) {
        VoiceRing r;
        r.channel = space;
        // The name the user sees for this friend comes first, then the one the invitation gives,
        // then nameOf().
        r.from = !buddy->shown.isEmpty() ? buddy->shown : stelvane::jsonString(body, "by");
        if (r.from.isEmpty())
            r.from = nameOf(from);
        r.at = now;
        r.invite = true;
        _ringing = r;
        _notify();
    }
    // The space is added even if no ring was shown above, so an invitation that arrives during a
    // call is not lost.
    if (known == listed.end()) {
        _unmarkGone(space.seed);
        std::vector<VoiceChannel> list = _saved;
        list.push_back(space);
        _saved = std::move(list);
        auto t = _keep();
        Q_UNUSED(t);
    }
}

void Voice::_rung(const QString &from, const Json &body) {
    const QString groupId = stelvane::jsonString(body, "g");
    std::optional<SpaceGroup> group;
    for (const SpaceGroup &g : _ports.groups())
        if (!g.left && g.id == groupId)
            group = g;
    // The ring counts only if the user is still in the group and the sender is one of its others.
    if (!group || !group->others.contains(from))
        return;
    VoiceRing r;
    // The group's name comes from this device's own list, not from the sender.
    r.channel = VoiceChannel::ofGroup(group->id, group->name);
    r.from = stelvane::jsonString(body, "n");
    if (r.from.isEmpty())
        r.from = nameOf(from);
    r.at = stelvane::nowMs();
    _ringing = r;
    // With the user already in that call the ring is still set, only without sound.
    if (!_isLiveCall(r.channel))
        _ringIn(true);
    _restart(_ringTimer, groupRingMs, [this, r] {
        // An invitation can take over _ringing without touching this timer, so the timeout
        // dismisses only the ring it was started for.
        if (_ringing && *_ringing == r)
            dismissRing();
    });
    _notify();
}

QCoro::Task<QStringList> Voice::share(VoiceChannel space, QStringList friends) {
    // Group spaces aren't passed on by invitation, so every friend is returned as not reached.
    if (space.group)
        co_return friends;
    QString by = myName();
    if (by.isEmpty())
        by = QStringLiteral("Someone");
    Json body{{"t", "channel"}, {"s", stelvane::toStd(space.seed)}, {"n", stelvane::toStd(space.name)}};
    if (!space.ownerKey.isEmpty())
        body["o"] = stelvane::toStd(space.ownerKey);
    if (!(space.kind == SpaceKind(SpaceKind::Voice)))
        body["k"] = stelvane::toStd(space.kind.name());
    body["by"] = stelvane::toStd(by);
    QPointer<Voice> self(this);
    QStringList missed;
    for (const QString &id : friends) {
        bool went = false;
        try {
            auto t = _ports.send(id, Envelope::make(QStringLiteral("voice"), {.body = body}), false);
            // A send that answers false and one that throws count the same: the friend is listed
            // as missed and the others still get theirs.
            went = co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"voice", QStringLiteral("invitation not sent: %1").arg(QString::fromUtf8(e.what())));
        }
        if (!self)
            co_return missed;
        if (!went)
            missed.append(id);
    }
    co_return missed;
}

QCoro::Task<int> Voice::ring(SpaceGroup group) {
    // The size counts the user too: three others make a group of 4.
    _ports.capture(QStringLiteral("call_started"),
                   Json{{"kind", "group"}, {"size", qint64(group.others.size()) + 1}});
    QString name = myName();
    if (name.isEmpty())
        name = QStringLiteral("Someone");
    const Json body{{"t", "ring"}, {"g", stelvane::toStd(group.id)}, {"n", stelvane::toStd(name)}};
    QPointer<Voice> self(this);
    int reached = 0;
    for (const QString &id : group.others) {
        bool went = false;
        try {
            auto t = _ports.send(id, Envelope::make(QStringLiteral("voice"), {.body = body}), true);
            went = co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"voice", QStringLiteral("ring not sent: %1").arg(QString::fromUtf8(e.what())));
        }
        if (!self)
            co_return reached;
        if (went)
            ++reached;
    }
    // The outgoing sound plays only if at least one ring went out, and stops by itself after
    // ringSoundMs.
    if (reached > 0) {
        _ports.loop(kRingOut, true);
        _restart(_ringOutTimer, ringSoundMs, [this] { _ports.loop(kRingOut, false); });
    }
    co_return reached;
}

void Voice::ringFor(VoiceRing ring, std::function<void()> onTimeout) {
    _ringing = ring;
    const auto live = _ports.liveCallRoom();
    if (!(live && *live == ring.channel.room()))
        _ringIn(true);
    _restart(_ringTimer, friendRingMs, [this, ring, onTimeout] {
        if (!_ringing || !(*_ringing == ring))
            return;
        // Running out of time is not a refusal, so this uses clearRing(): unlike dismissRing(), it
        // neither declines the call nor marks the space as dismissed. The caller's action runs
        // once the ring is gone.
        clearRing(ring);
        if (onTimeout)
            onTimeout();
    });
    _notify();
}

void Voice::_ringIn(bool on) {
    // The earlier timer is stopped first, or it could cut a new ring's sound short. The sound ends
    // after ringSoundMs even if the ring is still shown.
    if (_ringInTimer)
        _ringInTimer->stop();
    _ports.loop(kRingIn, on);
    if (on)
        _restart(_ringInTimer, ringSoundMs, [this] { _ports.loop(kRingIn, false); });
}

void Voice::clearRing(const VoiceRing &ring) {
    // A late request for a ring that has since been replaced must not take down the new one.
    if (!_ringing || !(*_ringing == ring))
        return;
    if (_ringTimer)
        _ringTimer->stop();
    _ringing.reset();
    _ringIn(false);
    _raiseOffer();
    _notify();
}

void Voice::dismissRing() {
    if (_ringTimer)
        _ringTimer->stop();
    // Noted before the reset, so that _raiseOffer() below doesn't bring the same offer straight
    // back.
    if (_ringing && _ringing->stored)
        _dismissed.insert(_ringing->channel.seed);
    if (_ringing && _ringing->call && _ports.declineCall)
        _ports.declineCall(*_ringing);
    _ringing.reset();
    _ringIn(false);
    _raiseOffer();
    _notify();
}

void Voice::_raiseOffer() {
    // A stored offer never pushes out a ring already shown; it waits until that one is cleared or
    // dismissed.
    if (_ringing)
        return;
    // The first offer that still makes sense is raised: not dismissed, not the call the user is
    // in, and not a space already saved. With offers A and B and A saved, B is shown.
    for (const VoiceRing &offer : _offers) {
        if (_dismissed.contains(offer.channel.seed) || _isLiveCall(offer.channel))
            continue;
        const bool saved = std::any_of(_saved.begin(), _saved.end(),
                                       [&](const VoiceChannel &c) { return c.seed == offer.channel.seed; });
        if (saved)
            continue;
        _ringing = offer;
        break;
    }
    _notify();
}

} // namespace quorvel
