#pragma once

#include "quorvel_messaging/friends/voice_channel.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane::voice {
class RtcMedia;
class RtcPeer;
class VoicePeer;
} // namespace stelvane::voice

namespace stelvane {
class Timer;
}

namespace quorvel {

class BlendKeys;
class CircleKeys;
class HubVoiceRoute;
struct RoomEvent;

// How far a join has come: the room before it starts, then the microphone
// while the media starts, the relay while the call room is joined, done.
enum class JoinStep { room, microphone, relay, done };

// One other person in the call, as their last state message told.
struct VoiceMember {
    QString name;
    bool muted = false;
    bool video = false;
    bool screen = false;
    bool hand = false;
    bool wantsCaptions = false;
    // Joined from the space's link rather than as one of its people: their
    // state says so with "g" (older peers send none and read as no guest).
    bool guest = false;
    // The username their state tells ("u"); none when it tells none.
    std::optional<QString> username;
    // The recording they make ("r", with video "rv"), and the recordings of
    // others they said yes to ("ry"), no to ("rn"), yes with video ("rp").
    std::optional<QString> recording;
    bool recordingVideo = false;
    QStringList consented, refused, consentedVideo;
};

// One live call in one space: its signalling over the space's call room
// and the peer links of its full mesh. Call messages are JSON maps sealed
// with the space's "voice key" under the label "call"; they are best effort.
class VoiceSession : public QObject {
    Q_OBJECT
public:
    VoiceSession(VoiceChannel channel, HubVoiceRoute *route, stelvane::voice::RtcMedia *media, QString myName,
                 int kbps, bool stereo, std::optional<QString> username, std::function<bool(const QString &)> directRule,
                 QObject *parent = nullptr);
    ~VoiceSession() override;

    // Ports with production defaults (the relay route, no sound, no
    // analytics); tests and the spaces service replace them.
    std::function<void(const QString &room, const QByteArray &bytes)> sendPort;
    std::function<void(const QString &room)> leavePort;
    std::function<QString()> me;
    std::function<void(const QString &sound)> playSound;     // "disconnected", "streamStarted", "streamEnded"
    std::function<void(const QString &event, const QVariantMap &properties)> capture;
    std::function<bool(const QString &person)> listens;       // a stage's audience; none: everyone speaks
    std::function<bool(const QString &person)> putOut;        // banned from the space; none: nobody
    QPointer<BlendKeys> blendKeys;                             // none: an empty store of the call's own
    std::function<CircleKeys *()> circleKeys;                  // none, or none returned: no circle's call
    // Joins the call room; none: the route's carrier, with adminsOnlyJoin.
    std::function<QCoro::Task<QStringList>(QString room, QString token)> joinPort;

    // Set by the spaces service before joining.
    std::optional<QByteArray> adminsOnlyJoin;                  // the relay's admins-only record, compact JSON
    std::function<void()> onEnd;                               // the relay put the user out of the call
    std::function<void()> onMovedAway;                         // the user joined this call on another device
    QString joinSound = QStringLiteral("connected");

    // Handler slots of the add-ons, called for the kinds they take while the
    // call is joined: the screen's sound ("ss": sender, message),
    // captions ("cap" whose x is a text: sender, text, final) and the open
    // floor ("os" and "osg": sender, message as parsed, numbers kept whole
    // or not). The owner tag tells whose open-floor handler is in place.
    std::function<void(const QString &from, const QVariantMap &message)> onShareSound;
    std::function<void(const QString &from, const QString &text, bool final)> onCaption;
    std::function<void(const QString &from, const nlohmann::ordered_json &message)> openFloor;
    const void *openFloorOwner = nullptr;
    // The call music ("mu": sender, message), watching together ("wt":
    // sender, message) and the soundboard ("sb" whose s is a text: sender, id).
    std::function<void(const QString &from, const QVariantMap &message)> onMusic;
    std::function<void(const QString &from, const QVariantMap &message)> onWatch;
    std::function<void(const QString &from, const QString &sound)> onSound;

    const VoiceChannel channel;
    stelvane::voice::RtcMedia *const media;
    const QString myName;
    const std::optional<QString> username;
    const int kbps;
    const bool stereo;
    const QString joinId;

    bool joined = false;
    bool movingOn = false;
    bool leaving = false;
    bool muted = false, deafened = false, video = false, screen = false, screenSound = false;
    bool handRaised = false, wantsCaptions = false, videoLocked = false, keysMissing = false;
    // The user came into the call from the space's link (told to the others).
    bool asGuest = false;
    std::optional<QString> recordingId;
    bool recordingVideo = false;
    QStringList consented, refused, consentedVideo;

    // Joining: connected from the room's join until the call is left;
    // relayLost while the room's link is down; notHeard locks the microphone.
    bool connected = false, relayLost = false, notHeard = false;
    JoinStep joinStep = JoinStep::room;
    std::optional<qint64> startedAt; // ms since the epoch, when the join began
    std::optional<qint64> joinedAt;  // ms since the epoch, when the join finished

    // Members in arrival order, and the peers by person.
    std::vector<std::pair<QString, VoiceMember>> members;
    std::map<QString, QPointer<stelvane::voice::RtcPeer>> peers;
    QSet<QString> unlinked, offeredByMe, offeredAgain, relayOnlyPeople, retried, screenSoundPeople;
    std::map<QString, qint64> offeredAt;
    std::map<QString, qint64> answeredAt; // when the user last answered each one's offer (ms since the epoch)

    // Mending links that are not up: the timer's period, and the waits
    // before a new offer when the user's id sorts first or not, and the
    // extra wait while no link state is known.
    const int mendEveryMs = 2000;
    const int mendFirstMs = 3000;
    const int mendOtherMs = 10000;
    const int mendUnknownMs = 15000;
    // A link whose connection is up but whose sound stopped (a blackout
    // that may pass) is mended only after this long without sound.
    const int mendQuietMs = 30000;
    std::map<QString, qint64> mendSince; // steady time this round of mending began
    // When each member the relay put out of the room went (steady ms): one
    // who comes back within returnMs gets a fresh connection at once.
    std::map<QString, qint64> wentAt;
    // Members not in the room when its link came back, until they come.
    QSet<QString> absentAtBack;
    static constexpr qint64 returnMs = 600000;
    std::map<QString, int> mendCount;
    bool roomDown = false;
    // A fresh offer after the way came back is not replaced again within
    // this long (links coming up one after another).
    const int wayBackHoldMs = 3000;

    // Offers held back while the user's own offer to that person waits
    // for its answer (both sides offered at once), with the candidates
    // that came meanwhile.
    std::map<QString, QVariantMap> keptOffers;
    std::map<QString, std::vector<QVariantMap>> keptCandidates;
    std::map<QString, QPointer<stelvane::Timer>> keptTimers;

    // Offers are taken one at a time per person: the people whose offer is
    // being answered, and the latest offer that came meanwhile.
    QSet<QString> answering;
    std::map<QString, QVariantMap> nextOffers;

    // Sending.
    void _say(const QVariantMap &message);
    // The same for a message already written as compact JSON text.
    void _sayText(const QByteArray &json);
    std::optional<QByteArray> _seal(const QByteArray &bytes);
    void _sayState();
    // A music message: "t": "mu" first, then the fields, in their order.
    void sayMusic(const QVariantMap &fields);
    void sayMusicInOrder(const nlohmann::ordered_json &fields);
    void sayShareSound(const QVariantMap &fields);
    void sayWatch(const QVariantMap &fields);
    // {"t": "sb", "s": id}.
    void saySound(const QString &id);
    // {"t": "cap", "x": the text's last 600 characters, "f": final}.
    void sayCaption(const QString &text, bool final);
    void setWantsCaptions(bool on);
    // Whether the others are told the user joined from the space's link.
    void setGuest(bool on);
    void _sayEnded();

    // Links.
    bool _links(const QString &person) const;
    bool mayGoDirect(const QString &person) const;
    QCoro::Task<void> _offer(QString person, bool again = false, std::optional<bool> relayOnly = std::nullopt);
    stelvane::voice::RtcPeer *_peerFor(const QString &person, bool relayOnly = false);
    void relink();
    void _dropKept(const QString &person);
    QCoro::Task<void> leave();
    bool anyoneWantsCaptions() const;

    // Starts the media, joins the call room (at most 15 s) and links with
    // everyone present; the failure of either goes to the caller.
    static constexpr qint64 joinRoomMs = 15000;
    QCoro::Task<void> join(bool video);
    void setMuted(bool on, bool quiet = false);
    void setDeafened(bool on);
    void raiseHand(bool on);
    void _event(const RoomEvent &event);

    // The least of joining and receiving: the room is joined, members come
    // and go, and offers, answers and candidates are taken.
    void markJoined();
    void addMember(const QString &person, VoiceMember member = {});
    VoiceMember *member(const QString &person);
    QCoro::Task<void> _act(QString from, QByteArray sealed);
    void _heardMe(const QString &from, const QVariantMap &m);
    bool _holdBack(const QString &from, const QVariantMap &m);
    QCoro::Task<void> _takeAnswer(QString from, QVariantMap m);
    void _heardCandidate(const QString &from, const QVariantMap &m);
    void _failed(const QString &person, stelvane::voice::RtcPeer *peer);
    // The user's offer to the person waits for its answer.
    bool _offerPending(const QString &person) const;
    void _mendAll();
    // The way to the others is back (the room after a drop, or a link's
    // media): links that are not up are offered afresh at once, in place of
    // tries begun while nothing got through, and their waits start over.
    void _wayBack(bool roomBack);
    // Sound came again on the person's replaced connection: their way is
    // clear, and a new try goes at once instead of at the next mend.
    void _pathBack(const QString &person);
    // A circle or blend key arrived.
    void _keyCame();

    // Pictures.
    QCoro::Task<void> setVideo(bool on);
    QCoro::Task<bool> setScreen(bool on, bool sound = false, std::optional<QString> source = std::nullopt);

    // Recordings: the user's own (recordingId), the ones members make
    // (recording id to member id, in member order), and the user's answer to
    // one, told to the call.
    std::vector<std::pair<QString, QString>> recordingsByOthers() const;
    bool takesVideo(const QString &recording) const;
    void answerRecording(const QString &recording, bool yes);

Q_SIGNALS:
    void changed();

private:
    void _linksMoved();
    QSet<QString> _linkedUp; // people whose link was last seen connected
    // When media first got through again in this run of way-back signs, and
    // when the last one came (ms since the epoch): a sign more than
    // wayBackHoldMs after the last starts a new run.
    std::optional<qint64> _wayBackFrom;
    qint64 _wayBackLast = 0;
    QCoro::Task<void> _answer(QString from, QVariantMap offer);
    QCoro::Task<void> _answerOne(QString from, QVariantMap offer);
    void _takeKept(const QString &person);
    void _dropOwn(const QString &person);
    bool _keyHeld();
    std::optional<QByteArray> _open(const QByteArray &sealed);
    QByteArray _baseKey() const;
    bool _blendRoom() const;
    bool _circleRoom() const;
    CircleKeys *_circleKeys() const;
    BlendKeys &_blends() const;
    mutable std::unique_ptr<BlendKeys> _ownBlendKeys;

    void _listen();
    void _unlisten();
    QCoro::Task<QStringList> _joinRoom();
    void _dropMember(const QString &person);
    // A member gone from the room: dropped, with the end sound when nobody
    // is left.
    void _memberWent(const QString &person);
    // Drops those of absentAtBack whose link is down; whether any went.
    bool _absentGone();

    HubVoiceRoute *_route = nullptr;
    std::function<bool(const QString &)> _directRule;
    std::vector<QMetaObject::Connection> _subscriptions;
    std::optional<qint64> _lastEndedSound;
    QPointer<stelvane::Timer> _mendTimer;
};

} // namespace quorvel
