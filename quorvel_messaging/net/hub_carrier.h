#pragma once

#include "quorvel_messaging/net/carrier.h"
#include "quorvel_messaging/net/hub_link.h"
#include "quorvel_messaging/net/tunnel.h"
#include "stelvane_base/json.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane {
class Timer;
}
namespace stelvane::crypto {
class NetSigner;
}

namespace quorvel {

class Moves;
class Tunnel;

// An event of a joined relay room. Exactly one of members, came, went,
// dropped and out is set.
struct RoomEvent {
    QString room;
    std::optional<QStringList> members;
    std::optional<QString> came;
    std::optional<QString> went;
    bool dropped = false;
    bool replaced = false;
    bool out = false;
};

// A room or reaction frame from the relay.
struct RoomPacket {
    QByteArray bytes;
    QString from;
    QString room;
};

// The ids of a room's mark room.
struct RoomMark {
    std::optional<QString> base;
    QString mark;
    QString token;
};

namespace hub_detail {
template <typename T>
struct Waiter;
}

// The relay-server carrier: one long-lived link from this device to the
// account's relay. Direct sends, rooms, presence and directory requests all
// go over it.
class HubCarrier : public Carrier {
    Q_OBJECT
public:
    static constexpr qint64 sendWaitMs = 8000;
    static constexpr qint64 joinWaitMs = 8000;
    static constexpr qint64 joinSettlesMs = 30000;
    static constexpr qint64 markWaitMs = 2000;
    static constexpr int mostOldLinks = 4;
    static constexpr int mostRefusals = 500;
    static constexpr int mostRoomProbes = 150;

    // Dials url through way, the client's way out.
    HubCarrier(std::shared_ptr<stelvane::crypto::NetSigner> signer, QString url, Tunnel &way,
               QObject *parent = nullptr);
    ~HubCarrier() override;

    // Carrier
    QString id() const override { return QStringLiteral("hub"); }
    QString name() const override { return QStringLiteral("Relay server"); }
    QString about() const override;
    std::optional<QString> problem() const override { return _lastError; }
    CarrierTraits traits() const override { return CarrierTraits::hub(); }
    QCoro::Task<void> start() override;
    QCoro::Task<void> stop() override;
    bool reaches(const Peer &) const override { return _signedIn; }
    QCoro::Task<Handed> send(Peer peer, QByteArray bytes) override;
    bool hasQuiet() const override { return true; }
    QCoro::Task<Handed> sendQuiet(Peer peer, QByteArray bytes) override;

    const QString &url() const { return _url; }
    const std::shared_ptr<stelvane::crypto::NetSigner> &signer() const { return _signer; }
    std::optional<QString> lastError() const { return _lastError; }
    bool started() const { return _started; }
    bool signedIn() const { return _signedIn; }
    qint64 signedInAt() const { return _signedInAt; }
    bool linked() const { return _link != nullptr; }
    std::optional<QString> passState() const { return _passState; }
    const std::optional<HubRelay> &relay() const { return _relay; }
    bool reacts() const { return _reacts; }
    bool adminRooms() const { return _adminRooms; }
    bool quiet() const { return _quiet; }
    bool oneLink() const { return _oneLink; }
    bool hosted() const { return _hosted; }
    bool asksPass() const { return _asksPass; }
    const QStringList &helpers() const { return _helpers; }
    std::optional<QString> roomsKeeper() const { return _roomsKeeper; }
    // Whether the retry timer is set, and when it fires (ms from now).
    bool retrying() const;
    int losses() const { return _losses; }

    // Redials at once after dropping the current link with the reason.
    void redial(const QString &reason);
    // Whether the relay answers on the current link within the time.
    QCoro::Task<bool> alive(qint64 timeoutMs, bool rooms = false);
    bool sayHandles(const stelvane::Json &message);
    void watch(const QStringList &ids);
    void setPush(std::optional<stelvane::Json> settings);
    void setMode(const QString &mode);
    QString mode() const { return _mode; }
    void setAwayNow(bool away);
    bool awayNow() const { return _awayNow; }
    // Forgets the pass phrase answer and signs in again.
    void passAgain();
    bool passedOn(const QString &id) const { return _passedOn.contains(id); }
    std::optional<QString> refusalOf(const QString &id) const;
    bool waitingFor(const QString &id) const { return _waiting.contains(id); }

    // Presence of other people as the relay tells it.
    const QSet<QString> &here() const { return _here; }
    const QSet<QString> &away() const { return _away; }
    const QSet<QString> &busy() const { return _busy; }
    std::optional<qint64> seenAt(const QString &id) const;
    int presence() const { return _presence; }

    // Rooms.
    QCoro::Task<QStringList> join(QString room, QString token, std::function<qint64()> after = {},
                                  std::optional<stelvane::Json> ro = std::nullopt,
                                  std::function<void(std::optional<qint64>)> settled = {});
    void leave(const QString &room);
    bool joins(const QString &room) const;
    void sendRoom(const QString &room, const QByteArray &bytes, bool keep = false);
    void sendRoomTo(const QString &room, const QString &member, const QByteArray &bytes);
    void sendReaction(const QString &room, const QByteArray &bytes);
    void anchorRoom(const QString &room, const stelvane::Json &settings);
    void look(const QString &room, const QString &token);
    void unlook(const QString &room);
    void forgetJoinedAt(const QString &room);
    std::optional<QStringList> lookAnswer(const QString &room) const;
    const std::optional<stelvane::Json> &ice() const { return _ice; }
    static RoomMark markOf(const QString &room, const QString &token, const std::optional<QString> &owner);

    // The name the relay is reached as.
    static QString hostOf(const QString &address);
    static QByteArray signedV1(const QByteArray &challenge);
    static QByteArray signedV2(const QString &host, const QByteArray &challenge);
    // Whether a hello proves that the relay answering is the one a
    // "quorvel-relay://" address names.
    static bool relayProves(const stelvane::Json &hello, const QString &address);

    // Hooks installed by the network facade and the homes.
    std::function<std::optional<QString>()> passPhrase;
    std::function<std::vector<stelvane::Json>()> firstSay;
    std::function<void(const QString &id)> keptHere;
    std::function<void()> noHome;
    std::function<std::optional<qint64>(const QString &room)> joinedAtOf;
    std::function<void(const QString &room, qint64 at)> keepJoinedAt;
    // Takes a move statement for the old account id; false when refused.
    std::function<bool(const stelvane::Json &move, const QString &forOld)> takeMove;
    // This device's id (32 hex digits), or empty.
    std::function<QString()> deviceId;
    // Dials the relay; the ordinary dial unless a test puts its own.
    std::function<QCoro::Task<HubLink *>(QString address)> dial;
    // Told the onion address a relay names in its hello.
    std::function<void(const QString &host, const QString &onion)> learnOnion;
    // The way out and the moves record the hooks above use; the way out
    // the carrier was made with, and the process's moves record, unless
    // the network facade is given others.
    void useWayOut(Tunnel *way);
    void useMoves(Moves *moves);

Q_SIGNALS:
    void roomEvent(const quorvel::RoomEvent &event);
    void roomPacket(const quorvel::RoomPacket &packet);
    void roomReaction(const quorvel::RoomPacket &packet);
    void looked(const QStringList &members, const QString &room);
    void homes(const stelvane::Json &message);
    void handles(const stelvane::Json &message);
    void helpersChanged(const QStringList &helpers);
    void presenceChanged(int presence);

private:
    struct Probe;
    struct Mark;
    using SendWaiter = hub_detail::Waiter<Handed>;
    using JoinWaiter = hub_detail::Waiter<QStringList>;

    void _connect();
    QCoro::Task<> _dialNow();
    void _said(HubLink *link, const QString *text, const QByteArray *bytes);
    void _saidBytes(HubLink *link, const QByteArray &bytes);
    void _saidText(HubLink *link, const stelvane::Json &m);
    QCoro::Task<> _hello(QPointer<HubLink> link, stelvane::Json hello);
    void _signInAnswer(const stelvane::Json &m);
    void _lost(const QString &sentence, std::optional<qint64> againMs = std::nullopt);
    void _gone(HubLink *link);
    void _drop(const QString &reason, bool replaced = false);
    void _answered(HubLink *link, const QString &probeId, bool room);
    void _ack(const stelvane::Json &m);
    void _nak(const stelvane::Json &m);
    void _presenceSaid(const stelvane::Json &m);
    void _roomAnswer(HubLink *link, const stelvane::Json &m);
    void _marked(HubLink *link, const QString &mark);
    void _settle(HubLink *link, const QString &room, qint64 at);
    void _askMark(HubLink *link, const QString &mark);
    void _joinedAtLater(const QString &room, qint64 at);
    qint64 _afterFor(const QString &room) const;
    stelvane::Json _joinMessage(const QString &room) const;
    QCoro::Task<Handed> _send(Peer peer, QByteArray bytes, bool quiet);
    void _say(const stelvane::Json &message);
    void _sayOn(HubLink *link, const stelvane::Json &message);
    bool _awaySaid() const { return _awayNow || _mode == u"away"; }
    QString _hubMode() const;
    void _refuse(const QString &id, const QString &sentence);
    void _setPresence(QSet<QString> here, QSet<QString> away, QSet<QString> busy);

    std::shared_ptr<stelvane::crypto::NetSigner> _signer;
    QString _url;
    std::optional<QString> _lastError;
    QPointer<HubLink> _link;
    bool _started = false;
    bool _dialling = false;
    bool _signedIn = false;
    qint64 _signedInAt = 0;
    std::deque<QPointer<HubLink>> _oldLinks;
    stelvane::Timer *_retry = nullptr;
    int _losses = 0;
    std::optional<QString> _passState;
    std::optional<HubRelay> _relay;
    bool _reacts = false, _adminRooms = false, _quiet = false, _oneLink = false, _hosted = false, _asksPass = false;
    quint32 _pingSeq = 0;
    std::map<QString, std::shared_ptr<Probe>> _probes;
    QString _mode = QStringLiteral("online");
    bool _awayNow = false;
    std::optional<stelvane::Json> _push;
    QSet<QString> _watched;
    QStringList _helpers;
    std::optional<QString> _roomsKeeper;

    // Direct sends.
    quint32 _seq = 0;
    QHash<quint32, QString> _sentTo;
    QHash<quint32, std::shared_ptr<SendWaiter>> _pendingSends;
    QSet<QString> _waiting;
    QSet<QString> _passedOn;
    std::vector<std::pair<QString, QString>> _refusals; // oldest first

    // Presence.
    QSet<QString> _here, _away, _busy;
    QHash<QString, qint64> _seenAt;
    int _presence = 0;

    // Rooms.
    std::vector<std::pair<QString, QString>> _joined; // in join order
    QHash<QString, stelvane::Json> _anchors;
    struct Settle {
        std::function<qint64()> after;
        std::function<void(std::optional<qint64>)> settled;
    };
    QHash<QString, Settle> _settles;
    QHash<QString, std::shared_ptr<JoinWaiter>> _joining;
    QHash<QString, qint64> _joinedAt;
    std::vector<std::pair<QString, QString>> _lookTokens; // in look order
    QHash<QString, QStringList> _lookAnswers;
    QSet<QString> _markRooms;
    std::map<QString, std::shared_ptr<Mark>> _marks;
    QSet<QString> _settledNow;
    std::optional<stelvane::Json> _ice;
};

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::RoomEvent)
Q_DECLARE_METATYPE(quorvel::RoomPacket)
