#pragma once

// The spaces service: every space the user can reach, the user's marks on
// them (read marks, archive, volumes, silenced people) kept in the settings
// store, and one room per space with counted holds. The service itself holds
// the room of every listed space so messages arrive while no screen shows it.

#include "quorvel_messaging/calls/leveler.h"
#include "quorvel_messaging/circles/read_only_room.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_base/user_error.h"
#include "stelvane_voice/rtc/voice_settings.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane {
class Timer;
template <typename T>
struct Pending;
}
namespace stelvane::crypto {
class NetSigner;
}
namespace stelvane::voice {
class RtcMedia;
class SoundDevices;
}

namespace quorvel {

class AppState;
class AutomodAssistant;
class Buddies;
class Friends;
class Me;
class ProfilePictures;
class HangoutRoom;
class HangoutStore;
class HangoutMessage;
class HubCarrier;
class HubVoiceRoute;
class FriendCalls;
struct FriendCallPorts;
class Net;
class RemoteCall;
class SmsSpaces;
class Typing;
class SpaceHistory;
class VoiceSession;
class Envelope;
struct HangoutMessage;
struct Received;

// A group of friends, as far as its voice space needs it.
struct SpaceGroup {
    QString id;
    QString name;
    bool left = false;
    QStringList others; // the members' ids but the user's
    struct Member {
        QString id;
        QString name; // its name, else its shown text
        bool me = false;
    };
    std::vector<Member> members;
};

class Circles;
class Groups;
class OpenSpaces;
// The groups model's groups, in its order, as their voice spaces need them.
std::vector<SpaceGroup> spaceGroupsOf(const Groups &groups);

// A friend, as far as invitations need one.
struct SpaceFriend {
    QString shown;
    bool accepted = false;
};

// What the call strip shows to invite the user into a call.
struct VoiceRing {
    VoiceChannel channel;
    QString from;
    qint64 at = 0;
    std::optional<QString> call;
    bool video = false;
    std::optional<QString> caller;
    bool invite = false;
    bool stored = false;

    // A stored offer: {"c", "f", "at"}.
    stelvane::Json toJson() const;
    static std::optional<VoiceRing> offerFromJson(const stelvane::Json &value);
    bool operator==(const VoiceRing &o) const {
        return channel.seed == o.channel.seed && from == o.from && at == o.at && call == o.call &&
               invite == o.invite && stored == o.stored;
    }
};

struct SpaceThreadEntry {
    QString root; // the root message's id
    int count = 0;
    qint64 lastAt = 0;
};

// A call that could not be joined; the sentence is shown as it is.
class CallError : public stelvane::UserError {
public:
    using UserError::UserError;
};

// A call that moved to another device of the user.
struct MovedCall {
    VoiceChannel channel;
};

// The notice that the call went on on another device: held at most ten
// minutes, dropped when that call ends, when it is dismissed or brought
// back, and by any new join.
class MovedAway : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 holdMs = 600000;
    explicit MovedAway(std::function<QCoro::Task<void>(VoiceChannel space)> join, QObject *parent = nullptr);

    const std::optional<MovedCall> &value() const { return _value; }
    void moved(const VoiceChannel &space);
    // Every look answer: an empty call room means the other call ended.
    void looked(const QString &callRoom, const QStringList &people);
    void dismiss();
    // Joins the moved call's space again here, without video.
    QCoro::Task<void> bringBack();

Q_SIGNALS:
    void changed();

private:
    std::function<QCoro::Task<void>(VoiceChannel)> _join;
    std::optional<MovedCall> _value;
    stelvane::Timer *_timer = nullptr;
};

// Whether a person shows a camera picture and whether they share a screen.
struct CallPicture {
    bool camera = false;
    bool screen = false;
    bool operator==(const CallPicture &) const = default;
};

// One who follows the live call (the open floor, a call add-on): handed the
// new call when one is made and none when it is dropped.
using CallFollower = std::function<void(VoiceSession *call)>;

// Notified on every change except room traffic and read marks.
class VoiceSaid : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed();
};

// The person's services the default ports below read: the profile (the
// user's names, and what the rooms tell of the user), the friends' port
// (read marks, who is a friend), the friend list and the others' pictures.
// Without them the names are empty and no one is a friend.
struct VoicePeople {
    QPointer<Me> me;
    QPointer<Friends> friends;
    QPointer<Buddies> buddies;
    QPointer<ProfilePictures> pictures;
};

// What the service reads of the rest of the app; each has a default.
struct VoicePorts {
    std::function<HubCarrier *()> carrier;
    std::function<std::vector<SpaceGroup>()> groups;
    std::function<QString()> myName;
    std::function<std::optional<QString>()> username;
    std::function<void(const QString &reason, bool on)> want;
    // Passes a read mark on to the user's other devices.
    std::function<void(const QString &chat, qint64 mark)> noteRead;
    // Wires a new room to the circles (posting rights, automod, keys).
    std::function<void(HangoutRoom &room)> wire;
    // The read-only grant of a circle's space, when it has one.
    std::function<std::optional<ReadOnlyRoom>(const VoiceChannel &space)> readOnlyFor;
    // A blended space as the circle the user speaks from in it.
    std::function<VoiceChannel(const VoiceChannel &space)> channelAs;
    // The kept secret of a key the user started over from; empty when none.
    std::function<QCoro::Task<QString>()> wasKey;
    // Carries the circles the old key owned over to the new id.
    std::function<QCoro::Task<bool>(std::shared_ptr<stelvane::crypto::NetSigner> old, QString newId)> carryCircles;
    SpaceHistory *history = nullptr;

    // Rings and invitations.
    std::function<std::optional<SpaceFriend>(const QString &id)> friendOf;
    // Sends a "voice" envelope to a person; true when it went out on a route.
    std::function<QCoro::Task<bool>(QString to, Envelope envelope, bool urgent)> send;
    // The account's own network id, when known.
    std::function<std::optional<QString>()> ownId;
    // The call room of the live call, when there is one.
    std::function<std::optional<QString>()> liveCallRoom;
    // Starts or stops a looping UI sound ("ringIn", "ringOut").
    std::function<void(const QString &sound, bool on)> loop;
    // The kinds this service hands on: friend calls and remote call control.
    std::function<void(const Received &received, bool fromSelf)> friendCalls;
    // The user turned a friend's call down.
    std::function<void(const VoiceRing &ring)> declineCall;
    std::function<void(const stelvane::Json &body, bool fromSelf)> remoteCall;
    // Usage events ("call_started"); nothing is reported without one.
    std::function<void(const QString &event, const stelvane::Json &properties)> capture;

    // The live call.
    std::function<bool(const VoiceChannel &space)> mayTalk;    // the circle's voice right
    std::function<bool(const VoiceChannel &space)> adminsOnly; // only the circle's admins join its call
    std::function<std::optional<stelvane::Json>(const VoiceChannel &space)> adminsOnlyJoin;
    std::function<bool(const QString &seed)> outOfBlend;
    std::function<bool(const VoiceChannel &space, const QString &person)> putOutOf;
    // Media with that person may go direct: the Direct route and a friend.
    std::function<bool(const QString &person)> directWith;
    std::function<bool()> pushToTalk;
    std::function<void(const QString &sound)> play; // "connected", "userMoved", "disconnected"...
    // The shared music's line: empty unless this device plays it.
    std::function<QString()> musicLine;
    // The machine's capture devices the default media open; one of its own when none.
    std::shared_ptr<stelvane::voice::SoundDevices> devices;
    std::function<std::shared_ptr<stelvane::voice::RtcMedia>(stelvane::voice::VoiceSettings settings,
                                                             std::function<std::optional<QVariantMap>()> relay,
                                                             std::function<bool()> keepsMicMuted)>
        makeMedia;
    // Friend calls: a ring answered here, whether a space is a friend
    // call's, and the call joined or left.
    std::function<void(const VoiceRing &ring)> answered;
    std::function<bool(const VoiceChannel &space)> isFriendCall;
    std::function<void(const VoiceChannel &space)> friendJoined;
    std::function<void(const VoiceChannel &space)> friendLeft;
};

class Voice : public QObject {
    Q_OBJECT
public:
    static constexpr int mostGone = 300;
    static constexpr qint64 offersFreshMs = 2592000000LL; // 30 days

    explicit Voice(VoicePorts ports = {}, QObject *parent = nullptr);
    ~Voice() override;

    // Once: loads the kept state and follows the network and the groups given.
    QCoro::Task<void> start(AppState *store, Net *net = nullptr, Groups *groups = nullptr);
    // The client's circles, which the default ports read and the rooms are
    // wired to; until then no space is a circle's.
    void useCircles(Circles *circles);
    Circles *circles() const;
    // The space history the rooms keep their messages in: the ports' or the
    // service's own.
    SpaceHistory *history() const { return _ports.history; }
    AppState *store() const;
    VoiceSaid *said() const { return _said; }
    // The automatic levelling of this client's live call.
    AutoLeveler &leveler() { return _leveler; }
    // Who is typing in the spaces' rooms.
    Typing &typing() const { return *_typing; }
    // The calls between two friends, made on first use on this service and
    // its network; the conversation screens call through it.
    FriendCalls *friendCalls();
    // What the client gives the friend calls (how a friend is reached, the
    // network); what it leaves empty is this service's own. Before first use.
    void useFriendCalls(FriendCallPorts ports);
    // The texted spaces' service, made on first use on the store's phone link.
    SmsSpaces *smsSpaces();

    // Every space known: the groups', the saved ones, the circles'; one
    // entry a seed, the first kept, except that a circle's copy of a space
    // stands in the place of a saved copy of it.
    std::vector<VoiceChannel> channels() const;
    void setCircled(std::vector<VoiceChannel> list);
    QCoro::Task<VoiceChannel> make(QString name, SpaceKind kind);
    QCoro::Task<void> forget(VoiceChannel space);
    const QStringList &gone() const { return _gone; }

    void archive(const VoiceChannel &space, bool on);
    bool archived(const VoiceChannel &space) const;

    void markRead(const VoiceChannel &space);
    // The seed of the space whose chat was last brought on screen, or none;
    // its chat sets and clears it, the mention alerts read it.
    const std::optional<QString> &spaceOnScreen() const { return _spaceOnScreen; }
    void setSpaceOnScreen(std::optional<QString> seed) { _spaceOnScreen = std::move(seed); }
    // A thread asked for from elsewhere (a circle's thread entry) just before
    // its space opens: the chat of that space takes it once.
    struct ThreadAsk {
        QString root, seed;
    };
    void askThread(QString root, QString seed);
    const std::optional<ThreadAsk> &threadAsked() const { return _threadAsked; }
    std::optional<ThreadAsk> takeThreadAsk(const QString &seed);
    // Another of the user's devices read the space up to mark; not told on.
    void readThere(const QString &seed, qint64 mark);
    std::optional<qint64> readMark(const QString &seed) const;
    int unreadIn(const VoiceChannel &space) const;
    int mentionsIn(const VoiceChannel &space) const;
    std::optional<HangoutMessage> lastMessage(const VoiceChannel &space) const;
    std::vector<SpaceThreadEntry> threadsIn(const VoiceChannel &space) const;

    double volumeOf(const QString &person) const;
    void setVolume(const QString &person, double volume);
    void setSilenced(const QString &person, bool on);
    bool silenced(const QString &person) const;

    // The interface sounds the calls play ("connected", "streamStarted"...)
    // and loop ("ringIn", "ringOut"; on false the loop stops); the friend
    // calls and the live call take them too.
    // The person's services the default ports read, given by start-up.
    void usePeople(VoicePeople people) { _people = std::move(people); }
    // Started with the settings store, and given every room opened.
    void useAssistant(AutomodAssistant *assistant);
    void useSounds(std::function<void(const QString &sound)> play,
                   std::function<void(const QString &sound, bool on)> loop);
    // What the call music plays, as the space's room says it ("" for none).
    void useMusicLine(std::function<QString()> line);
    // Where usage events go (the rooms' and friend calls' too); none: nowhere.
    void useUsage(std::function<void(const QString &event, const stelvane::Json &properties)> capture);
    QString musicLine() const { return _ports.musicLine ? _ports.musicLine() : QString(); }
    QCoro::Task<void> useInput(QString id, QString name);
    QCoro::Task<void> useOutput(QString id, QString name);
    QCoro::Task<void> useCamera(QString id, QString name = {});

    std::shared_ptr<stelvane::crypto::NetSigner> signer() const;
    std::optional<QString> me() const;
    std::optional<QString> ownerKey() const;
    QString myName() const;
    // "You", a friend's shown name, a group member's name, else "Someone".
    QString nameOf(const QString &person) const;

    // The live call. join returns when the call is joined and fails with
    // the sentence to show; joining the live call's space does nothing.
    QCoro::Task<void> join(VoiceChannel space, bool video = false);
    QCoro::Task<void> leave();
    VoiceSession *liveCall() const { return _live.get(); }
    stelvane::voice::RtcMedia *media() const { return _media.get(); }
    // The capture devices the calls' media open.
    const std::shared_ptr<stelvane::voice::SoundDevices> &devices() const { return _ports.devices; }
    // The space being joined, while a join runs.
    const std::optional<VoiceChannel> &joining() const { return _joining; }
    CallPicture pictureOf(const VoiceChannel &space, const QString &person) const;
    MovedAway &movedAway();
    // The floor of an open space's running call.
    OpenSpaces *openSpaces() const { return _openSpaces; }
    // The calls running on the account's other devices.
    RemoteCall *remote() { return remoteCall(); }
    // The call preferences from the "voice_" settings.
    stelvane::voice::VoiceSettings settings() const;
    // The settings changed: a live call takes them, keeping its devices.
    void settingsChanged();
    // The open floor follows the live call; handed the present one at once.
    void setOpenFloor(CallFollower follow);
    // The call's add-ons, in the order given; each handed the present call.
    void addCallFollower(CallFollower follow);
    // The shared music changed: the live call's room hears the new line.
    void musicChanged() { _sayMusic(); }

    void view(std::optional<VoiceChannel> space);
    const std::optional<VoiceChannel> &viewing() const { return _viewing; }

    // Rooms.
    const std::shared_ptr<HubVoiceRoute> &route() const { return _route; }
    // Made and wired when missing; none for group spaces or without a route.
    HangoutRoom *hangoutFor(const VoiceChannel &space);
    // Handed every batch newly stored in a room made from now on.
    using HeardListener = std::function<void(HangoutRoom &room, const std::vector<HangoutMessage> &added)>;
    void addHeardListener(HeardListener listener) { _heardBy.push_back(std::move(listener)); }
    HangoutRoom *heldHangout(const VoiceChannel &space) const;
    // Takes one hold; returns when the room is open.
    QCoro::Task<HangoutRoom *> hold(VoiceChannel space);
    // Gives one hold back; the last closes the room after this turn, once
    // the holder's parts are gone, unless it is held again meanwhile.
    QCoro::Task<void> release(VoiceChannel space);
    int holdsOf(const QString &seed) const { return _holds.value(seed, 0); }

    QStringList inChannel(const VoiceChannel &space) const;
    bool live(const VoiceChannel &space) const;
    std::optional<qint64> lastActive(const VoiceChannel &space) const;
    void sayMeEverywhere();
    QCoro::Task<void> carryOver();

    // Runs when the network changes: a new relay carrier gets a new route.
    void follow();
    // The groups model calls it on every change: group spaces come and go.
    void groupsChanged() { _look(); }

    // Rings.
    static constexpr qint64 groupRingMs = 30000;
    static constexpr qint64 friendRingMs = 35000;
    static constexpr qint64 ringSoundMs = 30000;
    static constexpr qint64 inviteYieldsMs = 30000;
    const std::optional<VoiceRing> &ringing() const { return _ringing; }
    // The friends it missed.
    QCoro::Task<QStringList> share(VoiceChannel space, QStringList friends);
    // How many members it reached.
    QCoro::Task<int> ring(SpaceGroup group);
    void ringFor(VoiceRing ring, std::function<void()> onTimeout);
    void clearRing(const VoiceRing &ring);
    void dismissRing();
    // Every envelope the network hands up.
    void received(const Received &received);

Q_SIGNALS:
    // A thread was asked for (askThread).
    void threadAskChanged();
    void changed();
    // The live call, its media or the space being joined changed, or the
    // live call itself did.
    void callChanged();

private:
    void _answerRingFor(const VoiceChannel &space);
    std::shared_ptr<stelvane::voice::RtcMedia> _callMedia(const stelvane::voice::VoiceSettings &prefs,
                                                          const std::shared_ptr<HubVoiceRoute> &route);
    std::shared_ptr<VoiceSession> _callSession(const VoiceChannel &space, const std::shared_ptr<HubVoiceRoute> &route,
                                               const std::shared_ptr<stelvane::voice::RtcMedia> &media,
                                               const stelvane::voice::VoiceSettings &prefs, bool moving);
    void _roomRules(VoiceSession *raw, QPointer<HangoutRoom> room, const VoiceChannel &space);
    void _fillNetPorts();
    void _fillCirclePorts();
    void _fillCallPorts();
    void _notify();
    void _callNotify();
    QCoro::Task<void> _join(VoiceChannel space, std::shared_ptr<HubVoiceRoute> route, bool video);
    void _enforce();
    void _sayPicture();
    void _sayMusic();
    void _followOpenFloor();
    void _followAddOns(VoiceSession *call);
    void _roomSaid();
    void _load();
    QCoro::Task<void> _keep();
    void _look();
    void _listenAll();
    void _saw(const QString &room);
    void _markGone(const QString &seed);
    void _unmarkGone(const QString &seed);
    void _keepPeople();
    void _keepRead();
    std::vector<HangoutMessage> _messagesOf(const VoiceChannel &space) const;
    std::optional<qint64> _newestAt(const VoiceChannel &space) const;
    QCoro::Task<bool> _carry(std::shared_ptr<stelvane::crypto::NetSigner> old, QString newId);
    void _set(const QString &key, const QString &value);
    void _invited(const QString &from, const stelvane::Json &body);
    void _rung(const QString &from, const stelvane::Json &body);
    void _ringIn(bool on);
    void _raiseOffer();
    bool _isLiveCall(const VoiceChannel &space) const;
    void _restart(stelvane::Timer *&timer, qint64 ms, std::function<void()> then);
    // Gives one hold back; the last closes the room at once.
    QCoro::Task<void> _releaseNow(VoiceChannel space);
    void _keepValue(const QString &key, const QString &value);

    VoicePorts _ports;
    std::vector<HeardListener> _heardBy;
    AutoLeveler _leveler;
    QPointer<AppState> _store;
    SmsSpaces *_smsSpaces = nullptr;
    FriendCalls *_friendCalls = nullptr;
    std::unique_ptr<FriendCallPorts> _friendCallPorts;
    // The network given at start; the default ports speak through it.
    QPointer<Net> _net;
    QPointer<AutomodAssistant> _assistant;
    QPointer<Groups> _groups;
    VoicePeople _people;
    QPointer<Circles> _circles;
    // The open floor of the live call, kept in the store given at start.
    OpenSpaces *_openSpaces = nullptr;
    // The call reports to the account's other devices, made on first use.
    RemoteCall *remoteCall();
    RemoteCall *_remoteCall = nullptr;
    VoiceSaid *_said;
    Typing *_typing;
    std::shared_ptr<HubVoiceRoute> _route;
    std::optional<VoiceChannel> _viewing;
    std::vector<VoiceChannel> _saved;
    std::vector<VoiceChannel> _circled;
    QStringList _gone;
    QStringList _archived; // insertion order
    std::map<QString, double> _volumes;
    QStringList _silenced;
    std::map<QString, qint64> _seen;
    std::map<QString, qint64> _read;
    std::optional<QString> _spaceOnScreen;
    std::optional<ThreadAsk> _threadAsked;
    std::map<QString, std::unique_ptr<HangoutRoom>> _rooms;
    QHash<QString, int> _holds;
    QSet<QString> _listened;
    QHash<QString, QStringList> _present;
    QMetaObject::Connection _lookWatch;
    bool _carrying = false;
    bool _carried = false; // the earlier key was carried over whole in this run
    bool _followsNet = false;
    bool _followsGroups = false;
    std::optional<VoiceRing> _ringing;
    std::vector<VoiceRing> _offers;
    QSet<QString> _dismissed;
    stelvane::Timer *_ringTimer = nullptr;
    stelvane::Timer *_ringInTimer = nullptr;
    stelvane::Timer *_ringOutTimer = nullptr;

    // The live call.
    std::shared_ptr<VoiceSession> _live;
    std::shared_ptr<stelvane::voice::RtcMedia> _media;
    std::shared_ptr<HubVoiceRoute> _liveRoute;
    std::optional<VoiceChannel> _joining;
    std::shared_ptr<stelvane::Pending<bool>> _leaving; // the leave under way
    QMetaObject::Connection _liveWatch;
    MovedAway *_movedAway = nullptr;
    CallFollower _openFloor;
    std::vector<CallFollower> _followers;
};

} // namespace quorvel
