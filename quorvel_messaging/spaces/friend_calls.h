#pragma once

// One-to-one calls between two friends. The call runs in an ordinary voice
// space both sides compute from their two network ids; this service carries
// what surrounds it: the call request, the ring on the friend's devices,
// cancelling, declining, telling the user's own devices that a call was
// answered, the no-answer time-out and the call notes in the friend's chat.

#include "quorvel_messaging/friends/buddy.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_messaging/net/carrier.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace stelvane {
class Timer;
}

namespace quorvel {

class Envelope;
class Net;
class Sms;
class Voice;
struct VoiceRing;

// What friend calls reach of the rest of the app; each has a default.
struct FriendCallPorts {
    // The network: the own id, a peer by id, sends.
    std::function<std::optional<QString>()> ownId;
    std::function<std::optional<Peer>(const QString &id)> peerOf;
    // True when the envelope went out on some route.
    std::function<QCoro::Task<bool>(Peer peer, Envelope envelope, bool urgent)> send;
    // To the account's own other devices, kept by the relay; not looked at.
    std::function<QCoro::Task<void>(Envelope envelope)> sendMine;
    // The friend list; none: no one is a friend, nor apart.
    std::function<std::optional<Buddy>(const QString &id)> friendOf;
    std::function<bool(const Buddy &friendRecord)> apart;
    // A call note in a chat thread (address, body, at, out); may fail.
    std::function<QCoro::Task<void>(QString address, QString body, qint64 at, bool out)> callNote;
    // Where the default call note is filed: the phone link's threads.
    QPointer<Sms> phone;
    // The network the default sends and look-ups go through.
    QPointer<Net> net;
    // The user's shown name; none: "Someone".
    std::function<QString()> myName;
    // Starts or stops a looping UI sound ("ringOut").
    std::function<void(const QString &sound, bool on)> loop;
    std::function<void(const QString &event, const stelvane::Json &properties)> capture;
    // The spaces service: joining and leaving the live call, its room, rings.
    std::function<QCoro::Task<void>(VoiceChannel space, bool video)> join;
    std::function<QCoro::Task<void>()> leave;
    std::function<std::optional<QString>()> liveCallRoom;
    QPointer<Voice> voice;
};

class FriendCalls : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 noAnswerMs = 35000;
    static constexpr qint64 freshRequestMs = 65000;

    // Made by the spaces service, its ports over that service and its network.
    explicit FriendCalls(FriendCallPorts ports = {}, QObject *parent = nullptr);
    ~FriendCalls() override;

    static VoiceChannel channelWith(const QString &first, const QString &second, const QString &name);
    static bool isCall(const VoiceChannel &space);
    // What the conversation screen shows for a friend calls cannot reach.
    // relayTalks: the user's relay passes messages to other relays.
    static QString callElsewhereWords(const QString &name, const QString &relay, bool relayTalks);

    // Places a call; true when the friend was asked and the ring-out started.
    QCoro::Task<bool> call(Buddy friendRecord, bool video);
    // A friend-call envelope the spaces service hands on; false when its "i"
    // is not a text or its "t" is not one of the four kinds.
    bool received(const Received &received, bool fromSelf);
    // The user dismissed or answered an incoming friend call.
    void decline(const VoiceRing &ring);
    void answered(const VoiceRing &ring);
    // The live call in a friend-call space changed while someone is in it.
    void joined(const VoiceChannel &space);
    // The user left the call in that space.
    void left(const VoiceChannel &space);

    // The outcome lines "<name> declined" and "<name> didn't answer".
    const std::optional<QString> &notice() const { return _notice; }
    // The pending outgoing call's id, when one is pending.
    std::optional<QString> pendingCall() const;

Q_SIGNALS:
    void noticeChanged();

private:
    struct Outgoing {
        QString id;
        Buddy friendRecord;
        bool video = false;
        VoiceChannel space;
        stelvane::Timer *timer = nullptr;
    };

    void _unanswered(const std::shared_ptr<Outgoing> &outgoing);
    void _cancel(std::shared_ptr<Outgoing> outgoing, const QString &reason); // by value: it may be the pending one
    void _missed(const Buddy &friendRecord, bool video);
    void _note(const Buddy &friendRecord, const QString &body, bool out);
    void _settle(); // the pending call is over: timer and ring-out stop
    void _sendTo(const QString &id, const stelvane::Json &body, bool urgent);
    void _setNotice(const QString &text);
    QString _myName() const;
    static QString _addressOf(const Buddy &friendRecord);
    Voice *_voice() const;

    FriendCallPorts _ports;
    std::shared_ptr<Outgoing> _pending;
    std::optional<QString> _notice;
};

} // namespace quorvel
