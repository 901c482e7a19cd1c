#pragma once

// This device's end of a circle's sealed control room on the relay:
// manifests, joins, removals and the key traffic (inbox announcements, key
// asks, key boxes and hints), with the rank delay that lets one member
// answer for all.

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "stelvane_base/json.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace stelvane {
class Timer;
}
namespace stelvane::crypto {
class NetSigner;
}

namespace quorvel {

class HubVoiceRoute;
struct RoomEvent;
struct RoomPacket;

class CircleRoom : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 rankStepMs = 250;
    static constexpr int mostRanks = 12;
    static constexpr qint64 outWithinMs = 600000;
    static constexpr int mostQueuedSays = 100;
    static constexpr int mostHeldPackets = 200;
    static constexpr int mostAsks = 50;
    static constexpr int mostInboxesEach = 8;

    struct Hooks {
        std::function<void(const QString &from, const stelvane::Json &message)> relaysHeard;
        std::function<void(CircleRoom *room, const QString &from)> relaysAsked;
        std::function<qint64(const QString &account)> epochsAfter;
        std::function<void()> rotateKey;
        std::function<void()> bannedFrom;
        std::function<std::shared_ptr<stelvane::crypto::NetSigner>()> currentSigner;
        std::function<bool(const QString &account)> mayHaveKey;
        std::function<void(const Circle &circle, const CircleManifest &manifest)> heardManifest;
        std::function<void(const QString &old, const QString &now)> heardWas;
        std::function<void(const stelvane::Json &move)> heardMove;
        std::function<void(const QString &from, const QString &name, qint64 at)> heardJoined;
    };

    CircleRoom(Circle circle, std::shared_ptr<HubVoiceRoute> route, CircleKeys *keys, Hooks hooks,
               QObject *parent = nullptr);
    ~CircleRoom() override;

    QCoro::Task<void> open();
    QCoro::Task<void> close();
    // Waits at most the time (none: as long as it takes) for the room to be
    // joined; false when closed first or on time-out.
    QCoro::Task<bool> joinedWithin(std::optional<qint64> ms);

    void say(const CircleManifest &manifest);
    void sayJoined(const QString &name, qint64 at);
    void sayRelay(const stelvane::Json &message, bool keep = true);
    // Sealed with the circle's base key: what a device without the newest
    // key must still read (asks, joins, key messages).
    void sayPlain(const stelvane::Json &message, bool keep = false);
    // Epoch-sealed and kept; queued while the newest key is missing.
    void sayEpoch(const stelvane::Json &message, bool keep = true);
    QCoro::Task<void> askKey();
    void askKeyNow();
    QCoro::Task<void> keysOnComing();

    static QByteArray outMessage(const QString &seed, const QString &to, qint64 at);
    static QByteArray wasMessage(const QString &seed, const QString &id);
    static QString roomHashOf(const Circle &circle);

    QString me() const;
    std::shared_ptr<stelvane::crypto::NetSigner> signer() const;
    const Circle &circle() const { return _circle; }
    void setCircle(Circle circle) { _circle = std::move(circle); }
    const QSet<QString> &members() const { return _members; }
    bool isOpen() const { return _open; }
    std::optional<bool> joined() const { return _joined; }
    std::optional<qint64> joinedAt() const { return _joinedAt; }
    const std::map<QString, CircleInbox> &inboxes() const { return _inboxes; }
    std::vector<CircleInbox> inboxList() const;
    // Keeps an announced inbox, at most 8 per account, newest last.
    void keepInbox(const CircleInbox &inbox);

    // The delay for this device's rank among those present, the member
    // concerned left out.
    qint64 rankDelay(const QString &concerned) const;

Q_SIGNALS:
    void joinedChanged();

private:
    void heard(const QString &from, const QByteArray &bytes);
    void event(const RoomEvent &e);
    void ask();
    void send(const QByteArray &bytes, bool keep);
    void timer(const QString &key, qint64 ms, std::function<void()> fire);
    void cancel(const QString &key);
    void setJoined(bool on);
    void hintMember(const QString &member, qint64 ke);
    void keyCame();
    void heardKeyBoxes(const QString &from, const stelvane::Json &m);
    void changeAgainAfterSplit();
    void heardKeyAsk(const QString &from, const QByteArray &raw, const stelvane::Json &m);
    void heardSync(const QString &from, const stelvane::Json &m);
    void heardOut(const QString &from, const stelvane::Json &m);
    void heardWasMessage(const QString &from, const stelvane::Json &m);
    QCoro::Task<void> sendOut(QString to);
    bool mayHave(const QString &account) const;

    Circle _circle;
    std::shared_ptr<HubVoiceRoute> _route;
    QPointer<CircleKeys> _keys;
    bool _hasKeys = false;
    Hooks _hooks;
    QHash<QString, qint64> _outSent;
    std::optional<bool> _joined;
    std::optional<qint64> _joinedAt;
    QSet<QString> _members;
    std::vector<QMetaObject::Connection> _subs;
    std::map<QString, stelvane::Timer *> _timers;
    bool _open = false;
    bool _rejoining = false;

    // Key traffic.
    struct QueuedSay {
        bool keep;
        stelvane::Json what;
    };
    struct HeldPacket {
        QByteArray bytes;
        QString from;
    };
    struct Deferred {
        qint64 after;
        CircleInbox inbox;
        qint64 since;
    };
    std::deque<QueuedSay> _queuedSays;
    std::deque<HeldPacket> _heldPackets;
    QHash<QString, qint64> _askSeen;
    std::vector<std::pair<QString, QByteArray>> _heldAsks;
    std::map<QString, CircleInbox> _inboxes;
    std::vector<QString> _inboxOrder;
    std::optional<qint64> _lastKeyAsk;
    qint64 _knownAtAsk = 0;
    std::vector<std::pair<QString, Deferred>> _deferredAsks;
};

} // namespace quorvel
