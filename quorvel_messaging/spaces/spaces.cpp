/*
 * Keeps the user's spaces and the rooms open for them, with their read marks, volumes and kept
 * settings, and follows the hub they are reached through. What it needs from outside goes through
 * _ports, where the constructor fills gaps with closures that read the members when called.
 * start() sets the store, loads the kept state and calls follow(), which builds a route once a
 * carrier exists; _look() then asks who is present and _listenAll() holds a room for each listed
 * space that is not a group. Rooms are owned by _rooms and found by seed, while _holds counts who
 * needs one open. Coroutines here test a guarded pointer after an await before they touch the
 * service again.
 */
#include "quorvel_messaging/spaces/spaces.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/hub_voice_route.h"
#include "quorvel_messaging/circles/sms_space.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/pictures.h"
#include "quorvel_messaging/net/carrier.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/switchboard.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/spaces/automod_assistant.h"
#include "quorvel_messaging/spaces/app_hangout_store.h"
#include "quorvel_messaging/spaces/friend_calls.h"
#include "quorvel_messaging/spaces/hangout_moderation.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/open_space.h"
#include "quorvel_messaging/spaces/remote_call.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_messaging/typing.h"
#include "quorvel_messaging/spaces/space_wiring.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QCoro/QCoroTimer>
#include <QHash>

#include <algorithm>
#include <stdexcept>

namespace quorvel {

using stelvane::Json;

namespace {

// Settings keys shared by _load() and the writers below. With a key renamed, what is already kept
// under the former one would no longer be read.
const QString kChannels = QStringLiteral("voice_channels");
const QString kSeen = QStringLiteral("voice_seen");
const QString kRead = QStringLiteral("voice_read");
const QString kGone = QStringLiteral("voice_gone");
const QString kArchived = QStringLiteral("voice_archived");
const QString kPeople = QStringLiteral("voice_people");

QByteArray compact(const Json &value) { return stelvane::dumpJson(value); }

Json textList(const QStringList &items) {
    Json out = Json::array();
    for (const QString &s : items)
        out.push_back(stelvane::toStd(s));
    return out;
}

// The kept value of a key when it parses and passes the shape check; a
// value that does not is logged and skipped, the other keys still load.
std::optional<Json> keptValue(AppState *store, const QString &key, const char *fallback, bool list) {
    // A key that was not set yet yields the fallback, which parses and has the right shape, so a
    // first run loads as empty and logs nothing.
    const QString text = store->choice(key, QString::fromLatin1(fallback));
    auto value = stelvane::parseJson(text.toUtf8());
    if (!value || (list ? !value->is_array() : !value->is_object())) {
        stelvane::devLog(u"voice", QStringLiteral("kept %1 is unreadable; left as it is").arg(key));
        return std::nullopt;
    }
    return value;
}

// Joins seed, kind, name and blended flag of the spaces in list order, so a rename or a swap of
// two spaces gives another text. Other fields, such as ownerKey, do not count as a difference.
QString fingerprint(const std::vector<VoiceChannel> &list) {
    QString out;
    for (const VoiceChannel &c : list)
        out += c.seed + c.kind.name() + c.name + QLatin1String(c.blended ? "true" : "false");
    return out;
}

} // namespace

// Groups the user has left are included and flagged: channels() drops them, while nameOf() can
// still name their members. The user appears in members but not in others.
std::vector<SpaceGroup> spaceGroupsOf(const Groups &groups) {
    std::vector<SpaceGroup> out;
    for (const Group &g : groups.all()) {
        SpaceGroup s;
        s.id = g.id;
        s.name = g.name;
        s.left = g.gone;
        for (const GroupMember &m : g.members) {
            if (!m.me)
                s.others.append(m.id);
            s.members.push_back({m.id, m.label(), m.me});
        }
        out.push_back(std::move(s));
    }
    return out;
}

namespace {

// The key the spaces were last carried from, kept in the phone link's secrets.
QCoro::Task<QString> keptWasKey(QPointer<Sms> phone) {
    // Gives an empty text when there is no phone link or no kept key; the length test in
    // carryOver() then passes over it.
    if (!phone)
        co_return QString();
    auto t = phone->secretRead(QStringLiteral("was_key"));
    const std::optional<QString> kept = co_await std::move(t);
    co_return kept.value_or(QString());
}

// Carries the circles the old key owned over to the new id; with no
// circles there is nothing to carry.
QCoro::Task<bool> carryCirclesOf(QPointer<Circles> circles, std::shared_ptr<stelvane::crypto::NetSigner> old, QString id) {
    // Carrying needs a signer that holds its keys here. Another kind gives false, which makes
    // _carry() report an incomplete carry-over, whereas missing circles count as done.
    auto keys = std::dynamic_pointer_cast<stelvane::crypto::KeysSigner>(old);
    if (!keys)
        co_return false;
    if (!circles)
        co_return true;
    auto t = circles->carryOver(keys, id);
    co_return co_await std::move(t);
}

} // namespace

Voice::Voice(VoicePorts ports, QObject *parent)
    : QObject(parent), _ports(std::move(ports)), _said(new VoiceSaid), _typing(new Typing(this)) {
    _said->setParent(this);
    // Both flags must be read before the fill calls, which put a default in these ports;
    // afterwards a port that was handed in looks the same as a default one. start() uses the flags
    // to decide which signals to connect.
    _followsNet = !_ports.carrier;
    _followsGroups = !_ports.groups;
    _fillNetPorts();
    _fillCirclePorts();
    _fillCallPorts();
}

// Ports not handed in reach the network and the people lists.
void Voice::_fillNetPorts() {
    // The default closures look at _net, _store and the people lists at call time. They are made
    // in the constructor, when start() has not set these yet, and begin to work without being
    // replaced.
    if (!_ports.carrier)
        _ports.carrier = [this] { return _net ? qobject_cast<HubCarrier *>(_net->hub()) : nullptr; };
    if (!_ports.myName)
        _ports.myName = [this] { return _people.me ? _people.me->shownName() : QString(); };
    if (!_ports.username)
        _ports.username = [this] { return _people.me ? _people.me->username() : std::nullopt; };
    if (!_ports.want)
        _ports.want = [this](const QString &reason, bool on) {
            if (!_net)
                return;
            auto t = _net->want(reason, on);
            Q_UNUSED(t);
        };
    if (!_ports.noteRead)
        _ports.noteRead = [this](const QString &chat, qint64 mark) {
            if (_people.friends)
                _people.friends->noteRead(chat, mark);
        };
    if (!_ports.wasKey)
        _ports.wasKey = [this] { return keptWasKey(_store ? &_store->phone() : nullptr); };
    if (!_ports.friendOf)
        _ports.friendOf = [this](const QString &id) -> std::optional<SpaceFriend> {
            const auto b = _people.buddies ? _people.buddies->byId(id) : std::nullopt;
            if (!b)
                return std::nullopt;
            return SpaceFriend{b->shown(), b->is("yes")};
        };
    if (!_ports.send)
        _ports.send = [this](QString to, Envelope envelope, bool urgent) -> QCoro::Task<bool> {
            QPointer<Net> net = _net;
            if (!net)
                co_return false;
            std::optional<Peer> peer = net->byId(to);
            // The user's own id is answered by mine() and not by the byId() result. That wait is
            // why net is tested once more before sending.
            if (net->me() == to) {
                auto asking = net->mine();
                peer = co_await std::move(asking);
            }
            if (!peer || !net)
                co_return false;
            SendOptions options;
            options.urgent = urgent;
            auto t = net->send(*peer, std::move(envelope), options);
            const Delivery d = co_await std::move(t);
            co_return d.sent();
        };
    if (!_ports.ownId)
        _ports.ownId = [this] { return _net ? _net->me() : std::nullopt; };
    if (!_ports.directWith)
        _ports.directWith = [this](const QString &person) {
            if (!_net)
                return false;
            return _net->callDirectWith(person, [friends = _people.friends](const QString &id) {
                return friends && friends->isFriend(friends->addressOf(id).value_or(QString()));
            });
        };
    if (!_ports.pushToTalk)
        _ports.pushToTalk = [this] { return _store && _store->flag(QStringLiteral("push_to_talk"), false); };
}
// Ports not handed in reach the circles.
void Voice::_fillCirclePorts() {
    if (!_ports.groups)
        _ports.groups = [this] { return _groups ? spaceGroupsOf(*_groups) : std::vector<SpaceGroup>{}; };
    if (!_ports.wire)
        _ports.wire = [this](HangoutRoom &room) {
            // Without circles a room stays unwired. With them, the first wired room also brings
            // the texted spaces into being, through smsSpaces().
            if (_circles)
                wireSpaceRoom(room, *_circles, smsSpaces());
        };
    if (!_ports.history)
        _ports.history = new SpaceHistory(this);
    if (!_ports.readOnlyFor)
        _ports.readOnlyFor = [this](const VoiceChannel &space) {
            return _circles ? _circles->readOnlyRoomFor(space) : std::nullopt;
        };
    if (!_ports.channelAs)
        _ports.channelAs = [this](const VoiceChannel &space) {
            return _circles ? _circles->blends()->channelAs(space) : space;
        };
    if (!_ports.carryCircles)
        _ports.carryCircles = [this](std::shared_ptr<stelvane::crypto::NetSigner> old, QString id) {
            return carryCirclesOf(_circles, std::move(old), std::move(id));
        };
    if (!_ports.mayTalk)
        _ports.mayTalk = [this](const VoiceChannel &space) {
            // Without circles talking is allowed, and the admin and put-out checks below answer
            // no, so plain spaces work by themselves.
            return !_circles || _circles->allows(space, CirclePerm::voice);
        };
    if (!_ports.adminsOnly)
        _ports.adminsOnly = [this](const VoiceChannel &space) { return _circles && _circles->isAdminsOnly(space); };
    if (!_ports.adminsOnlyJoin)
        _ports.adminsOnlyJoin = [this](const VoiceChannel &space) {
            return _circles ? _circles->adminsOnlyJoinFor(space) : std::nullopt;
        };
    if (!_ports.outOfBlend)
        _ports.outOfBlend = [this](const QString &seed) { return _circles && _circles->blends()->outOf(seed); };
    if (!_ports.putOutOf)
        _ports.putOutOf = [this](const VoiceChannel &space, const QString &person) {
            return _circles && _circles->putOutOf(space, person);
        };
}
// Ports not handed in reach the friend calls and the media.
void Voice::_fillCallPorts() {
    if (!_ports.liveCallRoom)
        _ports.liveCallRoom = [this]() -> std::optional<QString> {
            if (!_live)
                return std::nullopt;
            return _live->channel.room();
        };
    if (!_ports.loop)
        _ports.loop = [](const QString &, bool) {};
    // The friend calls are made when the first event arrives, not here, which leaves time for
    // useFriendCalls() to hand in their ports.
    if (!_ports.friendCalls)
        _ports.friendCalls = [this](const Received &r, bool fromSelf) { friendCalls()->received(r, fromSelf); };
    if (!_ports.declineCall)
        _ports.declineCall = [this](const VoiceRing &ring) { friendCalls()->decline(ring); };
    if (!_ports.remoteCall)
        _ports.remoteCall = [this](const Json &body, bool fromSelf) { remoteCall()->received(body, fromSelf); };
    if (!_ports.capture)
        _ports.capture = [](const QString &, const Json &) {};
    if (!_ports.play)
        _ports.play = [](const QString &) {};
    if (!_ports.musicLine)
        _ports.musicLine = [] { return QString(); };
    if (!_ports.devices)
        _ports.devices = std::make_shared<stelvane::voice::SoundDevices>();
    // Copies the shared devices into the closure, so the devices default has to be in place before
    // this line; in the other order the media would get a null pointer.
    if (!_ports.makeMedia)
        _ports.makeMedia = [devices = _ports.devices](stelvane::voice::VoiceSettings settings,
                                                      std::function<std::optional<QVariantMap>()> relay,
                                                      std::function<bool()> keepsMicMuted) {
            return std::make_shared<stelvane::voice::RtcMedia>(devices, std::move(settings), std::move(relay),
                                                               std::move(keepsMicMuted));
        };
    if (!_ports.answered)
        _ports.answered = [this](const VoiceRing &ring) { friendCalls()->answered(ring); };
    if (!_ports.isFriendCall)
        _ports.isFriendCall = [](const VoiceChannel &space) { return FriendCalls::isCall(space); };
    if (!_ports.friendJoined)
        _ports.friendJoined = [this](const VoiceChannel &space) { friendCalls()->joined(space); };
    if (!_ports.friendLeft)
        _ports.friendLeft = [this](const VoiceChannel &space) { friendCalls()->left(space); };
}

// The rooms are members and go after this body has run, which is why the call and its media are
// reset here by hand. The watch is cut first so that ending the call does not signal back into a
// service being destroyed.
Voice::~Voice() {
    // The call's peers and media go before the rooms they were made beside.
    disconnect(_liveWatch);
    _live.reset();
    _media.reset();
}

AppState *Voice::store() const { return _store.data(); }

void Voice::_notify() {
    Q_EMIT changed();
    Q_EMIT _said->changed();
}

// Room changes raise changed() but leave _said alone; _notify() raises both. Listeners of _said
// are therefore not woken by each room change.
void Voice::_roomSaid() { Q_EMIT changed(); }

// Before start() there is no store, and the write is dropped without a word; the same holds for
// _keepValue().
void Voice::_set(const QString &key, const QString &value) {
    if (_store)
        _store->set(key, value);
}

void Voice::_keepValue(const QString &key, const QString &value) {
    if (_store)
        _store->keep(key, value);
}

// ---- Start and kept state ----

FriendCalls *Voice::friendCalls() {
    // Made on first use from the ports given to useFriendCalls(), with the gaps filled here. The
    // phone link and the network are read at this moment, while the closures look at the members
    // when called.
    if (!_friendCalls) {
        FriendCallPorts ports = _friendCallPorts ? *_friendCallPorts : FriendCallPorts{};
        if (!ports.voice)
            ports.voice = this;
        // Goes through _ports.loop at each call, so sounds set later with useSounds() reach friend
        // calls that already exist.
        if (!ports.loop)
            ports.loop = [this](const QString &sound, bool on) { _ports.loop(sound, on); };
        if (!ports.phone)
            ports.phone = _store ? &_store->phone() : nullptr;
        if (!ports.net)
            ports.net = _net;
        if (!ports.friendOf)
            ports.friendOf = [this](const QString &id) { return _people.buddies ? _people.buddies->byId(id) : std::nullopt; };
        if (!ports.apart)
            ports.apart = [this](const Buddy &b) { return _people.buddies && _people.buddies->apart(b); };
        if (!ports.myName)
            ports.myName = [this] { return _people.me ? _people.me->shownName() : QString(); };
        if (!ports.capture)
            ports.capture = [this](const QString &event, const Json &properties) { _ports.capture(event, properties); };
        _friendCalls = new FriendCalls(std::move(ports), this);
    }
    return _friendCalls;
}

void Voice::useFriendCalls(FriendCallPorts ports) {
    // The ports are copied when the friend calls are made, so later ones would have no effect; the
    // caller gets an exception instead.
    if (_friendCalls)
        throw std::logic_error("the friend calls are already made; their ports come before first use");
    _friendCallPorts = std::make_unique<FriendCallPorts>(std::move(ports));
}

void Voice::useSounds(std::function<void(const QString &)> play, std::function<void(const QString &, bool)> loop) {
    // An empty function leaves the present sound in place. A running call holds its own copy of
    // the play function, so it is handed the new one as well.
    if (play)
        _ports.play = std::move(play);
    if (loop)
        _ports.loop = std::move(loop);
    if (_live)
        _live->playSound = _ports.play;
}

void Voice::useUsage(std::function<void(const QString &event, const Json &properties)> capture) {
    // An empty function puts back one that does nothing, since the callers of _ports.capture do
    // not test it.
    _ports.capture = capture ? std::move(capture) : [](const QString &, const Json &) {};
}

void Voice::useMusicLine(std::function<QString()> line) {
    // As with the usage port, an empty function becomes one that gives no text. The line is then
    // said at once, without waiting for the next change.
    _ports.musicLine = line ? std::move(line) : [] { return QString(); };
    _sayMusic();
}

RemoteCall *Voice::remoteCall() {
    if (!_remoteCall) {
        RemoteCallPorts ports;
        ports.net = _net;
        // This service's own call, not another client's.
        ports.voice = this;
        _remoteCall = new RemoteCall(std::move(ports), this);
    }
    return _remoteCall;
}

SmsSpaces *Voice::smsSpaces() {
    if (!_smsSpaces) {
        // Made on first use, possibly before start(). If there is a store already it is handed
        // over at the end, otherwise start() does that.
        _smsSpaces = new SmsSpaces(_store ? &_store->phone() : nullptr, this);
        // The texted spaces are the service's own: the profile is read as they ask.
        _smsSpaces->myNumber = [this] { return _people.me ? _people.me->number() : std::nullopt; };
        _smsSpaces->myName = [this] {
            const Me *me = _people.me;
            if (!me)
                return QString();
            // A display name of blanks counts as none: "  " trims to nothing, so the username is
            // used, and an empty text when there is no username either.
            const QString shown = me->displayName().trimmed();
            return shown.isEmpty() ? me->username().value_or(QString()) : shown;
        };
        _smsSpaces->circles = [this] { return _circles.data(); };
        // A member is named as the spaces know them, and the lines of a texted
        // space go to its room.
        _smsSpaces->nameOf = [this](const QString &id) { return nameOf(id); };
        // roomFor returns a plain pointer, so something must own the face behind it. This one slot
        // does, and the next roomFor call replaces it: a returned pointer is good until then,
        // unless something else shares the face.
        auto face = std::make_shared<std::shared_ptr<SmsRoom>>();
        _smsSpaces->roomFor = [this, face](const VoiceChannel &space) -> SmsRoom * {
            // Makes the room if it is not held yet; the result is null for a group space, or while
            // there is no route.
            HangoutRoom *room = hangoutFor(space);
            *face = room ? smsRoomOf(*room) : nullptr;
            return face->get();
        };
        if (_store)
            _smsSpaces->setStore(_store.data());
    }
    return _smsSpaces;
}

void Voice::useCircles(Circles *circles) { _circles = circles; }

void Voice::useAssistant(AutomodAssistant *assistant) { _assistant = assistant; }

Circles *Voice::circles() const { return _circles.data(); }

QCoro::Task<void> Voice::start(AppState *store, Net *net, Groups *groups) {
    // A second start, or one without a store, changes nothing. The store pointer doubles as the
    // mark that the service has started.
    if (_store || !store)
        co_return;
    _store = store;
    _net = net;
    _groups = groups;
    // The texted spaces keep their people in the same settings.
    if (_smsSpaces)
        _smsSpaces->setStore(store);
    if (!_openSpaces)
        _openSpaces = new OpenSpaces(this);
    _openSpaces->setState(store);
    if (_assistant) {
        QPointer<AppState> kept(store);
        _assistant->start(
            [kept](const QString &key, const QString &fallback) { return kept ? kept->choice(key, fallback) : fallback; },
            [kept](const QString &key, const QString &value) {
                if (kept)
                    kept->set(key, value);
            });
    }
    // Comes before follow(), since the rooms and read marks made there use the history only if it
    // is on.
    if (_ports.history && !_ports.history->on())
        _ports.history->ready();
    // Must run before follow(). That call lists the spaces and gives a fresh read mark to those
    // without one, so with the kept marks not yet loaded, unread messages would turn read and the
    // kept marks be overwritten.
    _load();
    if (_followsGroups && groups)
        connect(groups, &Groups::changed, this, &Voice::groupsChanged);
    if (_followsNet) {
        // remoteCall() copies _net into its ports when it is first made, so it is called after
        // _net has been set above.
        remoteCall()->watch();
        setOpenFloor([floor = QPointer<OpenSpaces>(_openSpaces)](VoiceSession *call) {
            if (floor)
                floor->followSession(call);
        });
        if (_net) {
            connect(_net, &Net::changed, this, [this] { follow(); });
            // The network may hold this callback longer than the service lives, hence the guard.
            _net->onReceived([self = QPointer<Voice>(this)](const Received &r) {
                if (self)
                    self->received(r);
            });
        }
    }
    // Does nothing if the carrier is not there yet; the Net::changed connection above calls it
    // again later.
    follow();
    _raiseOffer();
    co_return;
}

void Voice::_load() {
    AppState *store = _store.data();
    // Each key on its own: one unreadable value must not keep the others
    // from loading, or the next write would drop what was never read.
    if (auto v = keptValue(store, kChannels, "[]", true)) {
        std::vector<VoiceChannel> saved;
        for (const Json &item : *v)
            if (auto c = VoiceChannel::fromJson(item))
                saved.push_back(*c);
        _saved = std::move(saved);
    }
    if (auto v = keptValue(store, kSeen, "{}", false))
        for (auto it = v->begin(); it != v->end(); ++it)
            if (auto at = stelvane::jsonInteger(it.value()))
                _seen[stelvane::toQString(it.key())] = *at;
    // Accepts numbers written with a fraction or exponent too, by way of a double. Times in
    // milliseconds fit: a double is exact for whole numbers up to 2 to the power of 53.
    if (auto v = keptValue(store, kRead, "{}", false))
        for (auto it = v->begin(); it != v->end(); ++it)
            if (it.value().is_number())
                _read[stelvane::toQString(it.key())] = qint64(it.value().get<double>());
    if (auto v = keptValue(store, kGone, "[]", true))
        for (const Json &item : *v)
            if (item.is_string())
                _gone.append(stelvane::toQString(item.get<std::string>()));
    if (auto v = keptValue(store, kArchived, "[]", true))
        for (const Json &item : *v)
            if (item.is_string() && !_archived.contains(stelvane::toQString(item.get<std::string>())))
                _archived.append(stelvane::toQString(item.get<std::string>()));
    if (auto v = keptValue(store, QStringLiteral("voice_offers"), "[]", true)) {
        // Offers age out here: with a freshness span of 1000 and the time at 5000, one from 4000
        // is dropped and one from 4001 stays.
        const qint64 since = stelvane::nowMs() - offersFreshMs;
        for (const Json &item : *v) {
            auto offer = VoiceRing::offerFromJson(item);
            if (!offer || offer->at <= since)
                continue;
            // An offer for a space that is already saved has nothing left to offer. This relies on
            // the channels having been loaded first, above.
            const bool saved = std::any_of(_saved.begin(), _saved.end(),
                                           [&](const VoiceChannel &c) { return c.seed == offer->channel.seed; });
            if (!saved)
                _offers.push_back(*offer);
        }
    }
    // One object holds both parts, as _keepPeople() writes it: "v" maps a person to a volume and
    // "m" lists the silenced. Either part may be missing or misshapen without losing the other.
    if (auto v = keptValue(store, kPeople, "{}", false)) {
        auto vols = v->find("v");
        if (vols != v->end() && vols->is_object())
            for (auto it = vols->begin(); it != vols->end(); ++it)
                if (it.value().is_number())
                    _volumes[stelvane::toQString(it.key())] = it.value().get<double>();
        auto muted = v->find("m");
        if (muted != v->end() && muted->is_array())
            for (const Json &item : *muted)
                if (item.is_string())
                    _silenced.append(stelvane::toQString(item.get<std::string>()));
    }
}

// ---- The list ----

std::vector<VoiceChannel> Voice::channels() const {
    // The list runs groups, saved, circled, and the first space with a given seed wins. With saved
    // A and B and circled B' and C, the joined list is A, B', B', C and the result A, B', C: B
    // keeps its place in the list but comes from the circle.
    std::vector<VoiceChannel> joined;
    for (const SpaceGroup &g : _ports.groups())
        if (!g.left)
            joined.push_back(VoiceChannel::ofGroup(g.id, g.name));
    // A saved copy of a circle's space (kept from an invitation that came
    // before the circle did) knows nothing of its circle and would be sealed
    // with the wrong keys: in its place stands the circle's own.
    QHash<QString, const VoiceChannel *> circled;
    // The map points into _circled, which holds because the list does not change before the
    // function returns.
    for (const VoiceChannel &c : _circled)
        if (!circled.contains(c.seed))
            circled.insert(c.seed, &c);
    for (const VoiceChannel &c : _saved) {
        const auto own = circled.constFind(c.seed);
        joined.push_back(own != circled.cend() ? **own : c);
    }
    joined.insert(joined.end(), _circled.begin(), _circled.end());
    std::vector<VoiceChannel> out;
    QSet<QString> seen;
    for (VoiceChannel &c : joined)
        if (!seen.contains(c.seed)) {
            // The seed is read before the space is moved out on the next line.
            seen.insert(c.seed);
            out.push_back(std::move(c));
        }
    return out;
}

void Voice::setCircled(std::vector<VoiceChannel> list) {
    // Compared before the move below, which replaces the old list.
    const bool differ = fingerprint(_circled) != fingerprint(list);
    _circled = std::move(list);
    if (differ)
        _look();
    // A copy, so that a list set anew while the grants go out does not pull the loop's elements
    // away. The loop runs even when the fingerprint is unchanged, because a read-only grant can
    // change without it.
    const std::vector<VoiceChannel> circled = _circled;
    for (const VoiceChannel &space : circled)
        if (HangoutRoom *room = heldHangout(space)) {
            // A blended space is given no grant, whatever the port would say for it.
            auto grant = space.blended ? std::nullopt : _ports.readOnlyFor(space);
            auto t = room->moderation().setReadOnly(std::move(grant));
            Q_UNUSED(t);
        }
}

QCoro::Task<VoiceChannel> Voice::make(QString name, SpaceKind kind) {
    // A blank name becomes "Voice" or the label of the kind, so a made space has a name in either
    // case.
    QString shown = name.trimmed();
    if (shown.isEmpty())
        shown = kind == SpaceKind(SpaceKind::Voice) ? QStringLiteral("Voice") : kind.label();
    // With no signer yet the owner key is empty.
    VoiceChannel space = VoiceChannel::make(shown, kind, ownerKey().value_or(QString()));
    std::vector<VoiceChannel> saved = _saved;
    saved.push_back(space);
    _saved = std::move(saved);
    auto t = _keep();
    co_await std::move(t);
    co_return space;
}

// Writes the saved list and then lists again, which opens rooms for new spaces and releases those
// of dropped ones. Nothing is awaited inside, so the work is done by the time the call returns.
QCoro::Task<void> Voice::_keep() {
    Json list = Json::array();
    for (const VoiceChannel &c : _saved)
        list.push_back(c.toJson());
    _set(kChannels, QString::fromUtf8(compact(list)));
    _look();
    co_return;
}

QCoro::Task<void> Voice::forget(VoiceChannel space) {
    QPointer<Voice> self(this);
    // Leaves a running call in this space before the space is dropped. The service may be
    // destroyed during that wait, so it is tested before more members are used.
    if (_live && _live->channel.room() == space.room()) {
        auto l = leave();
        co_await std::move(l);
        if (!self)
            co_return;
    }
    _markGone(space.seed);
    std::vector<VoiceChannel> saved;
    for (const VoiceChannel &c : _saved)
        if (c.seed != space.seed)
            saved.push_back(c);
    // Only the saved copy goes. A space that a group or a circle also brings stays in channels();
    // for others, _keep() leads to _listenAll(), which releases the room.
    _saved = std::move(saved);
    if (_route)
        _route->unlook(space.room());
    auto t = _keep();
    co_await std::move(t);
}

void Voice::_markGone(const QString &seed) {
    // Takes the seed out before appending it, so it is held once and counts as the newest. With a
    // limit of 3, marking a in [a, b, c] gives [b, c, a], and marking d then pushes out the oldest
    // and gives [c, a, d].
    _gone.removeAll(seed);
    _gone.append(seed);
    while (_gone.size() > mostGone)
        _gone.removeFirst();
    _set(kGone, QString::fromUtf8(compact(textList(_gone))));
}

void Voice::_unmarkGone(const QString &seed) {
    // The setting is written only if the seed was there to remove.
    if (_gone.removeAll(seed) > 0)
        _set(kGone, QString::fromUtf8(compact(textList(_gone))));
}

void Voice::archive(const VoiceChannel &space, bool on) {
    const bool has = _archived.contains(space.seed);
    // Returning here spares a write and a signal, and keeps a seed from being appended twice.
    if (has == on)
        return;
    if (on)
        _archived.append(space.seed);
    else
        _archived.removeAll(space.seed);
    _set(kArchived, QString::fromUtf8(compact(textList(_archived))));
    _notify();
}

bool Voice::archived(const VoiceChannel &space) const { return _archived.contains(space.seed); }

// ---- Messages, read marks, threads ----

std::vector<HangoutMessage> Voice::_messagesOf(const VoiceChannel &space) const {
    // Group spaces have no hangout room. For others a held room answers from what it has in
    // memory, and otherwise the stored messages are read, so a last message can be shown without
    // opening the room.
    if (space.group)
        return {};
    if (HangoutRoom *room = heldHangout(space))
        return room->messages();
    if (_store) {
        AppHangoutStore stored(_store.data(), _ports.history && _ports.history->on() ? _ports.history : nullptr);
        return stored.messages(space.hangoutRoom());
    }
    return {};
}

std::optional<qint64> Voice::_newestAt(const VoiceChannel &space) const {
    std::optional<qint64> newest;
    // Goes by the largest time and not by the last entry, so the order of the list does not
    // matter.
    for (const HangoutMessage &m : _messagesOf(space))
        if (!newest || m.at > *newest)
            newest = m.at;
    return newest;
}

void Voice::_keepRead() {
    Json marks = Json::object();
    for (const auto &[seed, at] : _read)
        marks[stelvane::toStd(seed)] = at;
    _keepValue(kRead, QString::fromUtf8(compact(marks)));
}

std::optional<qint64> Voice::readMark(const QString &seed) const {
    auto it = _read.find(seed);
    if (it == _read.end())
        return std::nullopt;
    return it->second;
}

void Voice::readThere(const QString &seed, qint64 mark) {
    // Marks only move forward: with 500 kept, a mark of 400 is ignored. Unlike markRead(), this
    // does not call noteRead, so taking in a mark does not pass it on again.
    if (readMark(seed).value_or(0) >= mark)
        return;
    _read[seed] = mark;
    _keepRead();
    Q_EMIT changed();
}

void Voice::markRead(const VoiceChannel &space) {
    // Reads up to the newest message, or up to now in a space with none. Using the message's own
    // time keeps a message that carries a later time unread.
    const qint64 mark = _newestAt(space).value_or(stelvane::nowMs());
    if (readMark(space.seed).value_or(0) >= mark)
        return;
    _read[space.seed] = mark;
    _keepRead();
    if (_ports.noteRead)
        _ports.noteRead(QStringLiteral("s:") + space.seed, mark);
    Q_EMIT changed();
}

void Voice::askThread(QString root, QString seed) {
    // There is one slot: a new ask replaces one that was not taken yet.
    _threadAsked = ThreadAsk{std::move(root), std::move(seed)};
    Q_EMIT threadAskChanged();
}

std::optional<Voice::ThreadAsk> Voice::takeThreadAsk(const QString &seed) {
    // An ask meant for another space is left in the slot for that space to take.
    if (!_threadAsked || _threadAsked->seed != seed)
        return std::nullopt;
    std::optional<ThreadAsk> taken = std::move(_threadAsked);
    // Moving from an optional leaves it holding a value, so without this reset the same ask could
    // be taken again.
    _threadAsked.reset();
    return taken;
}

int Voice::unreadIn(const VoiceChannel &space) const {
    HangoutRoom *room = heldHangout(space);
    // Counts in held rooms only; for a space whose room was not made the answer is 0, and stored
    // messages are not read.
    if (!room)
        return 0;
    const qint64 mark = readMark(space.seed).value_or(0);
    const QString mine = room->me();
    // With the mark at 100 and messages at 90, 110 and 120, the last from the user, the count is
    // 1. A space with no mark counts from 0, so all messages of others with a positive time are
    // unread.
    return int(std::count_if(room->messages().begin(), room->messages().end(), [&](const HangoutMessage &m) {
        return m.at > mark && !HangoutRoom::samePerson(m.from, mine);
    }));
}

int Voice::mentionsIn(const VoiceChannel &space) const {
    HangoutRoom *room = heldHangout(space);
    if (!room)
        return 0;
    const qint64 mark = readMark(space.seed).value_or(0);
    const QString mine = room->me();
    // The same test as unreadIn() with one more condition, so this count cannot exceed the unread
    // one for the same messages.
    return int(std::count_if(room->messages().begin(), room->messages().end(), [&](const HangoutMessage &m) {
        return m.at > mark && !HangoutRoom::samePerson(m.from, mine) && room->mentionsMe(m);
    }));
}

std::optional<HangoutMessage> Voice::lastMessage(const VoiceChannel &space) const {
    const auto list = _messagesOf(space);
    // Walks back from the end past thread replies, so the answer follows the order of the list and
    // not the times.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (!it->thread)
            return *it;
    return std::nullopt;
}

std::vector<SpaceThreadEntry> Voice::threadsIn(const VoiceChannel &space) const {
    const auto list = _messagesOf(space);
    // The ids are gathered in a pass of their own, so a reply is matched even if its root stands
    // later in the list.
    QSet<QString> ids;
    for (const HangoutMessage &m : list)
        ids.insert(m.id);
    std::vector<SpaceThreadEntry> entries;
    // Maps a root to its index in entries. An index stays right when the vector grows, where a
    // pointer would not.
    QHash<QString, size_t> at;
    for (const HangoutMessage &m : list) {
        // Replies whose root is not among the messages are left out. With replies to r1 at 10 and
        // 30, to r2 at 20 and to an absent x at 40, the result is r1 with 2 replies, last at 30,
        // then r2 with 1, last at 20.
        if (!m.thread || !ids.contains(*m.thread))
            continue;
        auto found = at.find(*m.thread);
        if (found == at.end()) {
            found = at.insert(*m.thread, entries.size());
            entries.push_back({*m.thread, 0, 0});
        }
        SpaceThreadEntry &e = entries[*found];
        e.count += 1;
        e.lastAt = std::max(e.lastAt, m.at);
    }
    // Latest reply first; threads with equal times stay in the order of their first replies in the
    // list.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SpaceThreadEntry &a, const SpaceThreadEntry &b) { return a.lastAt > b.lastAt; });
    return entries;
}

// ---- People ----

double Voice::volumeOf(const QString &person) const {
    auto it = _volumes.find(person);
    // 1.0 is the volume of a person whose volume was not set.
    return it == _volumes.end() ? 1.0 : it->second;
}

void Voice::setVolume(const QString &person, double volume) {
    // Kept between 0 and 2, so 3.5 is stored as 2. The stored value, not the argument, goes to the
    // media.
    _volumes[person] = std::clamp(volume, 0.0, 2.0);
    if (_media)
        _media->setPeerVolume(person, _volumes[person]);
    _keepPeople();
}

void Voice::setSilenced(const QString &person, bool on) {
    if (on && !_silenced.contains(person))
        _silenced.append(person);
    if (!on)
        _silenced.removeAll(person);
    // Told to the running media at once; with no call the choice is just kept.
    if (_media)
        _media->setPeerMuted(person, on);
    _enforce();
    _keepPeople();
}

bool Voice::silenced(const QString &person) const { return _silenced.contains(person); }

void Voice::_keepPeople() {
    // Writes the shape _load() reads back, so the "v" and "m" keys have to change in both places
    // together. Listeners are told here, which is why the two setters do not do it themselves.
    Json v = Json::object();
    for (const auto &[id, volume] : _volumes)
        v[stelvane::toStd(id)] = volume;
    Json people{{"v", v}, {"m", textList(_silenced)}};
    _set(kPeople, QString::fromUtf8(compact(people)));
    _notify();
}

// The choice is written before the switch is awaited, so it stays kept even if the switch fails or
// the service goes meanwhile. An empty id clears the name too.
QCoro::Task<void> Voice::useInput(QString id, QString name) {
    _set(QStringLiteral("voice_input"), id);
    _set(QStringLiteral("voice_input_name"), id.isEmpty() ? QString() : name);
    QPointer<Voice> self(this);
    // The local shared pointer keeps the media alive during the wait, even if the call ends and
    // _media is reset.
    if (std::shared_ptr<stelvane::voice::RtcMedia> live = _media) {
        auto switching = live->setInput(id, name);
        co_await std::move(switching);
        if (!self)
            co_return;
    }
    _notify();
}

QCoro::Task<void> Voice::useOutput(QString id, QString name) {
    _set(QStringLiteral("voice_output"), id);
    _set(QStringLiteral("voice_output_name"), id.isEmpty() ? QString() : name);
    // A plain pointer is enough here, since nothing is awaited while it is used.
    if (stelvane::voice::RtcMedia *live = _media.get())
        live->setSpeaker(id, id.isEmpty() ? QString() : name);
    _notify();
    co_return;
}

QCoro::Task<void> Voice::useCamera(QString id, QString name) {
    _set(QStringLiteral("voice_camera"), id);
    _set(QStringLiteral("voice_camera_name"), id.isEmpty() ? QString() : name);
    QPointer<Voice> self(this);
    if (std::shared_ptr<stelvane::voice::RtcMedia> live = _media) {
        // A camera that fails to open is logged and the choice stays kept, so the next attempt
        // uses it; listeners are still told below.
        try {
            auto switching = live->setCamera(id, name);
            co_await std::move(switching);
        } catch (const std::exception &e) {
            stelvane::devLog(u"voice", QStringLiteral("camera ") + id + QStringLiteral(" not opened: ") +
                                           stelvane::errorText(e));
        }
        if (!self)
            co_return;
    }
    _notify();
}

// ---- Identity ----

std::shared_ptr<stelvane::crypto::NetSigner> Voice::signer() const {
    // The route's signer comes first, as it is the one the rooms are made with. The carrier's
    // serves until a route exists.
    if (_route)
        return _route->signer();
    if (HubCarrier *c = _ports.carrier())
        return c->signer();
    return nullptr;
}

std::optional<QString> Voice::me() const {
    // Looks at the route alone, so there is no id before follow() has built one, even when
    // signer() can already answer from the carrier.
    if (!_route || !_route->signer())
        return std::nullopt;
    return _route->signer()->id();
}

std::optional<QString> Voice::ownerKey() const {
    auto s = signer();
    if (!s)
        return std::nullopt;
    return stelvane::crypto::NetCrypto::hex(s->publicKey());
}

QString Voice::myName() const { return _ports.myName(); }

QString Voice::nameOf(const QString &person) const {
    // Names are tried in order: the user, the running call, friends, groups, then "Someone".
    // Without a route me() is empty and equals no person, so this test fails and the search goes
    // on.
    if (person == me())
        return QStringLiteral("You");
    if (_live)
        if (const VoiceMember *m = _live->member(person)) {
            const QString name = names::bareName(m->name);
            if (!name.isEmpty())
                return name;
        }
    if (const auto f = _ports.friendOf(person); f && !f->shown.isEmpty())
        return f->shown;
    for (const SpaceGroup &g : _ports.groups())
        for (const SpaceGroup::Member &m : g.members)
            if (m.id == person) {
                // Catches the user's own entry in a group when its id did not match me() above.
                if (m.me)
                    return QStringLiteral("You");
                const QString name = names::bareName(m.name);
                return name.isEmpty() ? QStringLiteral("Someone") : name;
            }
    return QStringLiteral("Someone");
}

void Voice::view(std::optional<VoiceChannel> space) {
    _viewing = std::move(space);
    _notify();
}

// ---- Rooms ----

HangoutRoom *Voice::heldHangout(const VoiceChannel &space) const {
    auto it = _rooms.find(space.seed);
    return it == _rooms.end() ? nullptr : it->second.get();
}

HangoutRoom *Voice::hangoutFor(const VoiceChannel &space) {
    // Group spaces have no room here, so callers must expect null.
    if (space.group)
        return nullptr;
    // A blended space that belongs to a circle is opened through the channel the port picks for
    // it, which may name another circle than the one passed in.
    const bool speaksFrom = space.blended && space.circle;
    if (HangoutRoom *room = heldHangout(space)) {
        if (speaksFrom) {
            const VoiceChannel as = _ports.channelAs(space);
            // That choice can change while a room is held, so it is compared at each request, and
            // the room is updated only when the circle differs.
            if (as.circle != room->channel().circle)
                room->updateChannel(as);
        }
        return room;
    }
    // A room needs a route for its signer, so none is made before follow() has found a carrier.
    if (!_route)
        return nullptr;
    const VoiceChannel channel = speaksFrom ? _ports.channelAs(space) : space;
    std::shared_ptr<HangoutStore> store;
    if (_store)
        store = std::make_shared<AppHangoutStore>(_store.data(),
                                                  _ports.history && _ports.history->on() ? _ports.history : nullptr);
    auto room = std::make_unique<HangoutRoom>(channel, myName(), _route, _route->signer(), false, store,
                                              _ports.username());
    room->useTyping(_typing);
    room->usePeople(_people.me, _people.pictures);
    room->useHistory(_ports.history);
    // The wiring sets hooks of its own, so it runs before the onHeard hook is wrapped below; the
    // other way round it would overwrite the wrapper.
    if (_ports.wire)
        _ports.wire(*room);
    if (_assistant)
        _assistant->watch(*room);
    // Tested once, when the room is made; the list itself is read again at each batch.
    if (!_heardBy.empty()) {
        // After the room's own listeners (mentions, texted spaces) have seen the batch.
        auto before = room->hooks.onHeard;
        // Tested before each listener, since an earlier one may have caused the room to go.
        QPointer<HangoutRoom> held(room.get());
        room->hooks.onHeard = [this, before, held](const std::vector<HangoutMessage> &added) {
            if (before)
                before(added);
            for (const auto &listener : _heardBy)
                if (held)
                    listener(*held, added);
        };
    }
    room->hooks.onRoster = [this](const Roster &) { _enforce(); };
    room->hooks.usage = [this](const QString &event, const Json &properties) { _ports.capture(event, properties); };
    connect(room.get(), &HangoutRoom::changed, this, [this] { _roomSaid(); });
    // Taken before the move on the next line leaves the local pointer empty.
    HangoutRoom *out = room.get();
    _rooms[space.seed] = std::move(room);
    return out;
}

QCoro::Task<HangoutRoom *> Voice::hold(VoiceChannel space) {
    // Makes the room if need be, counts the caller in and opens it. Each hold needs a release() to
    // match, or the count stays above zero and the room stays open.
    HangoutRoom *room = hangoutFor(space);
    if (!room)
        co_return nullptr;
    // Counted before the open is awaited: a release meanwhile counts it.
    _holds[space.seed] = _holds.value(space.seed, 0) + 1;
    // A name changed in the profile since the room was made goes out from
    // here on; a profile that has no name yet leaves the room's own.
    if (const QString name = myName(); !name.isEmpty())
        room->setMyName(name);
    // The room may go while it opens; the caller then gets null and not a dangling pointer.
    QPointer<HangoutRoom> guard(room);
    auto t = room->open();
    co_await std::move(t);
    co_return guard.data();
}

QCoro::Task<void> Voice::release(VoiceChannel space) {
    // With a count of 2 this leaves 1 and the room stays open. With 1, or no entry at all, the
    // entry is removed and the room closes after one turn of the event loop.
    if (_holds.value(space.seed, 1) > 1) {
        _holds[space.seed] -= 1;
        co_return;
    }
    _holds.remove(space.seed);
    // The holder's own parts go in the same turn, and what they still send
    // as they go (a chat's pending deletes) reaches the room before it closes.
    QPointer<Voice> self(this);
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // Someone may have held the space again during that turn, and then the room stays open for
    // them.
    if (!self || self->_holds.contains(space.seed))
        co_return;
    auto t = self->_releaseNow(space);
    co_await std::move(t);
}

QCoro::Task<void> Voice::_releaseNow(VoiceChannel space) {
    // After release() has removed the entry, the default of 1 leads straight to the close.
    // _listenAll() calls this directly and gives back the one hold it took, without the extra
    // turn.
    const int count = _holds.value(space.seed, 1);
    if (count > 1) {
        _holds[space.seed] = count - 1;
        co_return;
    }
    _holds.remove(space.seed);
    // A closed room stays in _rooms, so the next hold() opens the same object again with its hooks
    // in place.
    if (HangoutRoom *room = heldHangout(space)) {
        auto t = room->close();
        co_await std::move(t);
    }
}

// Brings the held rooms in line with the list: spaces that are no longer listed are released,
// changed ones updated and new ones held. _listened records which seeds this function has a hold
// on, so a space is counted once however often this runs.
void Voice::_listenAll() {
    if (!_route)
        return;
    std::vector<VoiceChannel> wanted;
    QSet<QString> wantedSeeds;
    for (const VoiceChannel &c : channels())
        if (!c.group) {
            wanted.push_back(c);
            wantedSeeds.insert(c.seed);
        }
    // Loops over a copy, because the set loses entries inside the loop.
    for (const QString &seed : QSet<QString>(_listened)) {
        if (wantedSeeds.contains(seed))
            continue;
        _listened.remove(seed);
        // The count test comes first since indexing the map with an unknown seed would insert an
        // empty room.
        if (HangoutRoom *room = _rooms.count(seed) ? _rooms[seed].get() : nullptr) {
            auto t = _releaseNow(room->channel());
            Q_UNUSED(t);
        }
    }
    for (const VoiceChannel &space : wanted) {
        if (HangoutRoom *room = heldHangout(space)) {
            const VoiceChannel &was = room->channel();
            // Compares only kind, name, blending and owner key, so a difference in another field
            // does not by itself update the room here.
            if (!(was.kind == space.kind) || was.name != space.name || was.blended != space.blended ||
                was.ownerKey != space.ownerKey)
                room->updateChannel(space);
        }
        if (_listened.contains(space.seed))
            continue;
        // Noted before the hold starts, so another pass begun meanwhile does not take a second
        // one.
        _listened.insert(space.seed);
        // A space listed for the first time starts out as read: with its newest message at 500 the
        // mark becomes 500, and a later one at 600 is the first unread.
        if (!readMark(space.seed)) {
            _read[space.seed] = _newestAt(space).value_or(stelvane::nowMs());
            _keepRead();
        }
        // The lambda captures nothing and takes what it needs as parameters. Those live in the
        // coroutine's own frame, whereas captures would be gone when this block ends with the room
        // still opening.
        auto body = [](QPointer<Voice> self, VoiceChannel space) -> QCoro::Task<void> {
            try {
                auto t = self->hold(space);
                co_await std::move(t);
            } catch (const std::exception &e) {
                stelvane::devLog(u"voice", QStringLiteral("room of a listed space not opened: %1")
                                               .arg(QString::fromUtf8(e.what())));
            }
        };
        auto t = body(QPointer<Voice>(this), space);
        Q_UNUSED(t);
    }
}

void Voice::follow() {
    HubCarrier *carrier = _ports.carrier();
    if (!carrier)
        return;
    // Called at start and at each change of the network, so most calls can end here; going on with
    // the same carrier would build a new route and move the rooms for nothing.
    if (_route && _route->carrier() == carrier)
        return;
    // The watch on the earlier carrier is cut first, so its late answers do not mix with those of
    // the new one.
    disconnect(_lookWatch);
    _route = std::make_shared<HubVoiceRoute>(carrier, carrier->signer());
    // Rooms made before are moved to the new route and not rebuilt, so pointers and holds on them
    // remain good.
    for (auto &[seed, room] : _rooms) {
        auto t = room->useRoute(_route);
        Q_UNUSED(t);
    }
    _lookWatch = connect(carrier, &HubCarrier::looked, this, [this](const QStringList &members, const QString &room) {
        // An empty answer is stored as well, which is how a room that everyone left stops showing
        // as live. The seen time moves only when someone was there.
        _present[room] = members;
        if (!members.isEmpty())
            _saw(room);
        movedAway().looked(room, members);
        _notify();
    });
    // Comes after the connection above, so the answers to these looks are heard.
    _look();
}

void Voice::_look() {
    if (!_route)
        return;
    const auto list = channels();
    // The network is wanted while there is at least one space; with an empty list the want is
    // taken back.
    _ports.want(QStringLiteral("voice"), !list.empty());
    // Presence is asked for voice and open spaces only; other kinds are still held open by
    // _listenAll() below.
    if (HubCarrier *carrier = _route->carrier())
        for (const VoiceChannel &c : list)
            if (c.kind == SpaceKind(SpaceKind::Voice) || c.kind == SpaceKind(SpaceKind::Open))
                carrier->look(c.room(), c.voiceToken());
    _listenAll();
    _notify();
}

void Voice::_saw(const QString &room) {
    // Filed under the room id and not the seed, as the read marks are; lastActive() looks it up
    // the same way.
    _seen[room] = stelvane::nowMs();
    Json seen = Json::object();
    for (const auto &[id, at] : _seen)
        seen[stelvane::toStd(id)] = at;
    _keepValue(kSeen, QString::fromUtf8(compact(seen)));
}

QStringList Voice::inChannel(const VoiceChannel &space) const { return _present.value(space.room()); }

bool Voice::live(const VoiceChannel &space) const {
    // The user's own call counts as live even before the hub has reported who is in the room.
    return !inChannel(space).isEmpty() || (_live && _live->channel.room() == space.room());
}

std::optional<qint64> Voice::lastActive(const VoiceChannel &space) const {
    // A live space is active now, so the kept time matters only once it is empty. No value means
    // that nobody was seen there.
    if (live(space))
        return stelvane::nowMs();
    auto it = _seen.find(space.room());
    if (it == _seen.end())
        return std::nullopt;
    return it->second;
}

void Voice::sayMeEverywhere() {
    // Closed rooms stay in the map, so they are passed over here.
    for (auto &[seed, room] : _rooms)
        if (room->isOpen())
            room->sayMe();
}

// ---- Carry-over to a new key ----

QCoro::Task<void> Voice::carryOver() {
    auto current = signer();
    // _carrying keeps two runs from overlapping while one waits, and _carried ends the matter once
    // a run has gone through completely.
    if (!_store || !current || _carrying || _carried || !_ports.wasKey)
        co_return;
    _carrying = true;
    QPointer<Voice> self(this);
    try {
        auto read = _ports.wasKey();
        const QString was = co_await std::move(read);
        if (!self)
            co_return;
        // A key scalar of 32 bytes is 64 hex digits; a text of another length, the empty one
        // included, means there is no earlier key to carry from.
        if (was.size() == 64) {
            auto keys = stelvane::crypto::NetKeys::fromScalar(stelvane::crypto::NetCrypto::unhex(was));
            // The same id means the key did not change. Nothing is marked as carried then, so a
            // later call compares again.
            if (keys.id() != current->id()) {
                auto old = std::make_shared<stelvane::crypto::KeysSigner>(keys);
                auto t = _carry(old, current->id());
                const bool carried = co_await std::move(t);
                // One that did not go through all the way runs again at the
                // next route change.
                if (self && carried)
                    self->_carried = true;
            }
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"voice", QStringLiteral("carry-over stopped: %1").arg(QString::fromUtf8(e.what())));
    }
    // Reached after a failure too, since the handler above swallows it; without this a later run
    // would be refused.
    if (self)
        self->_carrying = false;
}

// Carries the circles first, then has the old key make the new id an admin of the saved spaces it
// owned. The result is true only if no step fell short. A refused space turns it false but does
// not stop the others, and the whole run is repeated later.
QCoro::Task<bool> Voice::_carry(std::shared_ptr<stelvane::crypto::NetSigner> old, QString newId) {
    QPointer<Voice> self(this);
    bool result = true;
    if (_ports.carryCircles) {
        auto t = _ports.carryCircles(old, newId);
        result = co_await std::move(t);
        if (!self)
            co_return false;
    }
    const QString oldOwner = stelvane::crypto::NetCrypto::hex(old->publicKey());
    // A copy, because the saved list can change during the waits in the loop.
    const std::vector<VoiceChannel> saved = _saved;
    for (const VoiceChannel &space : saved) {
        // Spaces of a circle are left to the circles' own carry-over, and those owned by another
        // key were not the old key's to hand on.
        if (space.circle || space.ownerKey != oldOwner)
            continue;
        auto h = hold(space);
        HangoutRoom *room = co_await std::move(h);
        if (!self)
            co_return false;
        if (!room) {
            result = false;
            continue;
        }
        bool granted = false;
        // The exception is kept for later because C++ does not allow co_await inside a catch
        // handler, and the hold on the room has to be released first.
        std::exception_ptr failed;
        try {
            auto g = room->moderation().grantAdminAs(old, newId);
            granted = co_await std::move(g);
        } catch (...) {
            failed = std::current_exception();
        }
        if (!self)
            co_return false;
        if (failed) {
            auto r = release(space);
            co_await std::move(r);
            // Thrown on only after the release, so the count is back where it was. The remaining
            // spaces are not tried; carryOver() logs the error and leaves _carried unset.
            std::rethrow_exception(failed);
        }
        if (!granted)
            result = false;
        auto r = release(space);
        co_await std::move(r);
        if (!self)
            co_return false;
    }
    co_return result;
}

} // namespace quorvel
