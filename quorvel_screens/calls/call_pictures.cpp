/*
 * Gathers the videos of the live call into a list of pictures, picks one and announces when the
 * pick changes. The first listener connects rewire() to the voice object; rewire() then follows
 * the call, its media and its sound levels, which lead to read() or heard(). read() rebuilds the
 * list, numbers it, drops a stale talker and hands the pick to set(), which stores it at once and
 * emits changed() one event loop turn later. The numbers in _order tell which picture is newest,
 * so they must be brought up to date before picking.
 */
#include "quorvel_screens/calls/call_pictures.h"

#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/roster.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"

#include <QTimer>
#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <algorithm>

namespace quorvel {

// Tied to context: if that object is destroyed before the next turn, fn does not run, so a lambda
// may capture it.
void afterBuild(QObject *context, std::function<void()> fn)
{
    // On the next turn of the event loop, so a notice never lands inside
    // the build that caused it.
    QTimer::singleShot(0, context, std::move(fn));
}

bool CallPictures::Picture::sameAs(const std::optional<Picture> &other) const
{
    // key() holds both the kind and the id, so one person's camera and screen count as different
    // pictures. Streams are compared by reference, not by content.
    return other && key() == other->key() && stream == other->stream && name == other->name && muted == other->muted &&
           icon == other->icon;
}

CallPictures::CallPictures(QPointer<Voice> voice, QObject *parent) : QObject(parent), _voice(std::move(voice)) {}

CallPictures::~CallPictures() { unwire(); }

std::vector<CallPictures::Picture> CallPictures::of(const Voice *voice, const VoiceSession &call,
                                                    const stelvane::voice::RtcMedia *media)
{
    // Without media there is neither an own stream nor a remote map, so the list comes out empty.
    if (!media)
        return of(voice, call, nullptr, nullptr, nullptr);
    return of(voice, call, media->screenStream(), media->camStream(), &media->remoteViews());
}

std::vector<CallPictures::Picture> CallPictures::of(const Voice *voice, const VoiceSession &call,
                                                    const stelvane::voice::gst::StreamRef &ownScreen,
                                                    const stelvane::voice::gst::StreamRef &ownCamera,
                                                    const QMap<QString, stelvane::voice::gst::StreamRef> *remote)
{
    std::vector<Picture> out;
    // The room only as it is held; reading pictures never opens one.
    const HangoutRoom *room = voice ? voice->heldHangout(call.channel) : nullptr;
    // The user adds at most one picture: with both running, the screen hides the camera.
    const stelvane::voice::gst::StreamRef own = ownScreen ? ownScreen : ownCamera;
    if (own) {
        Picture me;
        me.id = QStringLiteral("me");
        me.name = call.myName.isEmpty() ? QStringLiteral("You") : call.myName;
        me.stream = own;
        me.isScreen = ownScreen != nullptr;
        me.isMe = true;
        me.muted = call.muted || call.deafened;
        me.icon = QStringLiteral("mic-off");
        out.push_back(std::move(me));
    }
    if (!remote)
        return out;
    for (const auto &[id, member] : call.members) {
        if (!member.video)
            continue;
        // A member can be marked as having video before a stream is in the map. value() then gives
        // a null stream, and the member is left out until one is there.
        const auto stream = remote->value(id);
        if (!stream)
            continue;
        Picture p;
        p.id = id;
        p.name = voice ? voice->nameOf(id) : member.name;
        p.stream = stream;
        p.isScreen = member.screen;
        const bool silenced = voice && voice->silenced(id);
        const bool forAll = room && room->mutedForAll(id);
        // Any one of four reasons mutes the picture. The two that depend on the room count only
        // while the room is held.
        p.muted = member.muted || silenced || forAll || (room && !room->roster().can(id, Perm::speak));
        // The strongest reason gives the icon: a mute for all beats the user's own silencing,
        // which beats the rest. The icon is filled in for unmuted pictures too, so look at muted
        // first.
        p.icon = forAll ? QStringLiteral("lock") : silenced ? QStringLiteral("volume-x") : QStringLiteral("mic-off");
        out.push_back(std::move(p));
    }
    return out;
}

// With "camera:a" numbered 1, "screen:b" 2 and "camera:c" 3, the pick is b's screen even if a is
// talking. Once b stops sharing, a's camera wins as the talker's, and with no talker c's does as
// the newest.
std::optional<CallPictures::Picture> pickPicture(const std::vector<CallPictures::Picture> &pictures, bool screensOnly,
                                                 const CallPictures::Order &order, const std::optional<QString> &talker)
{
    std::vector<const CallPictures::Picture *> others;
    for (const auto &p : pictures)
        if ((!screensOnly || p.isScreen) && !p.isMe)
            others.push_back(&p);
    // A key without a number ranks as 0, behind the numbered ones. The sort is stable, so with an
    // empty order the first picture in the list wins.
    auto newestFirst = [&order](std::vector<const CallPictures::Picture *> list) {
        std::stable_sort(list.begin(), list.end(), [&order](const auto *a, const auto *b) {
            return order.value(a->key(), 0) > order.value(b->key(), 0);
        });
        return list;
    };
    std::vector<const CallPictures::Picture *> screens;
    for (const auto *p : others)
        if (p->isScreen)
            screens.push_back(p);
    if (!screens.empty())
        return *newestFirst(screens).front();
    if (talker)
        for (const auto *p : others)
            if (p->id == *talker && !p->isScreen)
                return *p;
    if (!others.empty())
        return *newestFirst(others).front();
    for (const auto &p : pictures)
        if ((!screensOnly || p.isScreen) && p.isMe)
            return p;
    return std::nullopt;
}

bool CallPictures::openFloor() const { return _call && _call->channel.kind.id() == SpaceKind::Open; }

// Passes no order or talker, since they affect which picture wins and not whether there is one.
bool CallPictures::anyIn(const VoiceSession &call) const
{
    const bool open = call.channel.kind.id() == SpaceKind::Open;
    return pickPicture(of(_voice, call, _voice ? _voice->media() : nullptr), open).has_value();
}

std::optional<CallPictures::Picture> CallPictures::current() const { return _wired ? _current : pick(); }

std::optional<CallPictures::Picture> CallPictures::pick() const
{
    VoiceSession *call = _voice ? _voice->liveCall() : nullptr;
    if (!call)
        return std::nullopt;
    const bool open = call->channel.kind.id() == SpaceKind::Open;
    return pickPicture(of(_voice, *call, _voice->media()), open, _order, _talker);
}

void CallPictures::addListener(QObject *listener)
{
    if (!listener || _listeners.contains(listener))
        return;
    _listeners.insert(listener);
    // A destroyed listener takes the same way out as one that leaves, so no dangling pointer stays
    // in the set.
    connect(listener, &QObject::destroyed, this, [this, listener] { removeListener(listener); });
    if (_wired)
        return;
    _wired = true;
    if (_voice) {
        _voiceWatch = connect(_voice, &Voice::changed, this, &CallPictures::rewire);
        _callWatch = connect(_voice, &Voice::callChanged, this, &CallPictures::rewire);
    }
    rewire();
}

void CallPictures::removeListener(QObject *listener)
{
    if (!_listeners.remove(listener))
        return;
    // Without this, a listener that leaves and comes back would have two connections to destroyed.
    disconnect(listener, &QObject::destroyed, this, nullptr);
    if (!_listeners.isEmpty() || !_wired)
        return;
    _wired = false;
    disconnect(_voiceWatch);
    disconnect(_callWatch);
    unwire();
    _call = nullptr;
    _media = nullptr;
    _levels = nullptr;
}

void CallPictures::unwire()
{
    for (const auto &c : std::as_const(_follows))
        disconnect(c);
    _follows.clear();
}

void CallPictures::rewire()
{
    VoiceSession *call = _voice ? _voice->liveCall() : nullptr;
    stelvane::voice::RtcMedia *media = _voice ? _voice->media() : nullptr;
    stelvane::voice::LevelsValue *levels = nullptr;
    // Levels come from the client's media first, then from the call's own; with no call there is
    // nobody to hear.
    if (call)
        levels = media ? &media->levels() : call->media ? &call->media->levels() : nullptr;
    // The last term catches objects that died. If the call is destroyed, _call turns null by
    // itself and equals the new null call, yet _follows still holds old connections, so a clean-up
    // is due. With nothing live and nothing followed, both sides are false and it counts as the
    // same.
    const bool same = call == _call && media == _media && levels == _levels && !_follows.isEmpty() == (call || media || levels);
    if (!same) {
        unwire();
        _call = call;
        _media = media;
        _levels = levels;
        if (call)
            _follows << connect(call, &VoiceSession::changed, this, &CallPictures::read);
        if (media) {
            _follows << connect(media, &stelvane::voice::RtcMedia::remoteViewsChanged, this, &CallPictures::read);
            _follows << connect(media, &stelvane::voice::RtcMedia::ownCameraChanged, this, &CallPictures::read);
            _follows << connect(media, &stelvane::voice::RtcMedia::ownScreenChanged, this, &CallPictures::read);
        }
        if (levels)
            _follows << connect(levels, &stelvane::voice::LevelsValue::changed, this, &CallPictures::heard);
    }
    // Read even when the objects are the same, since a name or a mute may have changed within
    // them.
    read();
}

void CallPictures::read()
{
    if (!_call) {
        _pictures.clear();
        _order.clear();
        _talker.reset();
        set(std::nullopt);
        return;
    }
    std::vector<Picture> pictures = of(_voice, *_call, _media);
    _counter = number(_order, _counter, pictures);
    // The talker is kept through silence, but dropped once their camera is gone, also when they
    // switch to a screen.
    if (_talker && std::none_of(pictures.begin(), pictures.end(), [this](const Picture &p) { return p.id == *_talker && !p.isScreen; }))
        _talker.reset();
    _pictures = std::move(pictures);
    set(pickPicture(_pictures, openFloor(), _order, _talker));
}

// With a=1, b=2 and counter 2, pictures b and c give b=2, c=3 and return 3. If a comes back it
// gets 4 and counts as newest, because numbers are not reused.
int CallPictures::number(Order &order, int counter, const std::vector<Picture> &pictures)
{
    QSet<QString> keys;
    for (const auto &p : pictures)
        keys.insert(p.key());
    for (auto it = order.begin(); it != order.end();)
        it = keys.contains(it.key()) ? std::next(it) : order.erase(it);
    for (const auto &p : pictures)
        if (!order.contains(p.key()))
            order.insert(p.key(), ++counter);
    return counter;
}

std::optional<QString> CallPictures::loudest(const std::vector<Picture> &pictures, const stelvane::voice::LevelMap &levels)
{
    std::optional<QString> found;
    // Both the floor and the best level so far. Levels of 0.03, 0.2 and 0.2 give the second
    // picture: the first is under the floor and the third is not above 0.2.
    double top = 0.04;
    for (const auto &p : pictures) {
        if (p.isMe || p.isScreen || p.muted)
            continue;
        const double level = levels.get(p.id).value_or(0);
        if (level > top) {
            top = level;
            found = p.id;
        }
    }
    return found;
}

void CallPictures::heard()
{
    const auto found = loudest(_pictures, _levels ? _levels->value() : stelvane::voice::LevelMap());
    // A pause finds nobody and leaves the last talker in place, so the picture does not jump
    // between sentences. An unchanged talker skips the rebuild, as levels change often.
    if (found && found != _talker) {
        _talker = found;
        read();
    }
}

void CallPictures::set(std::optional<Picture> picture)
{
    const bool differs = picture.has_value() != _current.has_value() || (picture && !picture->sameAs(_current));
    if (!differs)
        return;
    // Stored before the delayed signal, so a slot that calls current() gets the latest pick, even
    // after two changes in one turn.
    _current = std::move(picture);
    afterBuild(this, [this] { Q_EMIT changed(); });
}

} // namespace quorvel
