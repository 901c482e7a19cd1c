#pragma once

// The own-devices room: one relay room that only the account's own devices
// can join, named from the own-devices key. It gives the switchboard two
// routes, "own" (the relay keeps what is sent for devices that come later)
// and "own-live" (only the devices present now get it), remembers the
// sibling devices it heard and the point the relay replays kept messages from.

#include "quorvel_messaging/net/carrier.h"
#include "quorvel_messaging/net/switchboard.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

class HubCarrier;
class OwnRoom;
struct RoomEvent;
struct RoomPacket;

// One route of the own-devices room as a carrier.
class OwnRoute : public Carrier {
    Q_OBJECT
public:
    OwnRoute(OwnRoom *room, QString id, bool kept);

    QString id() const override { return _id; }
    QString name() const override { return QStringLiteral("Relay server"); }
    QString about() const override;
    std::optional<QString> problem() const override;
    CarrierTraits traits() const override { return CarrierTraits::own(); }
    QCoro::Task<void> start() override;
    QCoro::Task<void> stop() override;
    bool reaches(const Peer &peer) const override;
    QCoro::Task<Handed> send(Peer peer, QByteArray bytes) override;
    bool hasQuiet() const override { return true; }
    QCoro::Task<Handed> sendQuiet(Peer peer, QByteArray bytes) override;

    bool kept() const { return _kept; }

private:
    friend class OwnRoom;
    void follow(CarrierState state) { setState(state); }

    QPointer<OwnRoom> _room;
    QString _id;
    bool _kept = false;
};

class OwnRoom : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 joinWaitMs = 5000;
    static constexpr qint64 keptWaitMs = 5000;
    static constexpr int kMostHeard = 8;
    static constexpr qint64 kHeardForMs = 5184000000LL; // 60 days
    static constexpr qint64 kTellEveryMs = 3600000;     // 1 hour
    static constexpr int kMostKept = 1000;
    static constexpr int kLongestDevice = 64;

    struct Names {
        QString base;
        QString room;
        QString token;
    };
    struct Unframed {
        QString device;
        QByteArray payload;
    };
    using Recall = std::function<QString(const QString &key)>;
    using Remember = std::function<void(const QString &key, const QString &text)>;
    using SettleWait = std::function<QCoro::Task<void>()>;

    // The room's names for an own-devices key and the owner's public key bytes.
    static Names namesOf(const QByteArray &key, const QByteArray &owner);
    static QByteArray frame(const QString &device, const QByteArray &payload);
    static std::optional<Unframed> unframe(const QByteArray &bytes);

    // device: this device's id on the network.
    OwnRoom(SettleWait settled, HubCarrier *carrier, QByteArray key, Recall recall, Remember remember, QString device,
            QObject *parent = nullptr);
    ~OwnRoom() override;

    void start();
    QCoro::Task<void> dispose();
    bool isFor(const HubCarrier *carrier, const QByteArray &key) const;

    // The sibling devices heard, least recently heard first, with when.
    bool siblings();
    std::vector<std::pair<QString, qint64>> heard();
    // The account's id: the relay carrier's signing identity.
    QString me() const;
    const QString &room() const { return _names.room; }
    const QString &token() const { return _names.token; }
    const QString &base() const { return _names.base; }
    const QString &device() const { return _device; }
    HubCarrier *carrier() const;
    OwnRoute *kept() const { return _kept; }
    OwnRoute *live() const { return _live; }
    CarrierState state() const { return _state; }
    bool in() const { return _in; }
    bool disposed() const { return _disposed; }

    // The relay that keeps the carrier's rooms, as the settings name it.
    QString keeper() const;
    // Where the relay replays kept messages from (ms), from the last settle.
    qint64 after() const;

    // Whether the room is joined, once a join under way ends (at most 5 s).
    QCoro::Task<bool> whenIn();
    // A join is under way: asked, not yet confirmed.
    bool coming() const;
    // One kept send per envelope id: a second send of a held envelope is
    // answered at once, and sends of one envelope under way share one.
    QCoro::Task<Delivery> keepOnce(QString id, std::function<QCoro::Task<Delivery>()> send);
    bool isKept(const QString &id) const { return std::find(_keptIds.begin(), _keptIds.end(), id) != _keptIds.end(); }

    // Sends framed bytes into the room; the relay keeps them when keep is set.
    QCoro::Task<Handed> put(QByteArray payload, bool keep);
    // The relay keeps its rooms itself, apart from the shared rooms relay.
    bool apart() const;

Q_SIGNALS:
    void stateChanged(quorvel::CarrierState state);
    void arrived(const quorvel::Arrived &arrival);
    // A sibling device heard for the first time.
    void firstHeard(const QString &device);

private:
    struct Keeping;

    bool named() const;
    QString atKey() const;
    QString heardKey() const;
    void join();
    void settledAt(std::optional<qint64> at);
    QCoro::Task<void> storeSettle(QString key, qint64 at);
    void hubChanged();
    void event(const RoomEvent &e);
    void packet(const RoomPacket &p);
    void hear(const QString &device);
    void forget();
    void readHeard();
    void restate();
    static QCoro::Task<void> runKept(std::shared_ptr<Keeping> keeping, std::function<QCoro::Task<Delivery>()> send);

    Names _names;
    QPointer<HubCarrier> _carrier;
    QString _device;
    QByteArray _mineKey;
    Recall _recall;
    Remember _remember;
    SettleWait _settled;
    OwnRoute *_kept = nullptr;
    OwnRoute *_live = nullptr;
    CarrierState _state = CarrierState::off;
    bool _in = false;
    bool _started = false;
    bool _disposed = false;
    bool _settling = false;
    std::vector<QMetaObject::Connection> _subs;
    std::vector<std::pair<QString, qint64>> _heardAt; // least recently heard first
    QHash<QString, qint64> _toldAt;
    std::vector<QString> _keptIds; // oldest first
    QHash<QString, std::shared_ptr<Keeping>> _keeping;
};

namespace own_room {

// Sends an envelope to the account's own devices: through the room by the
// route word ("kept" or "live") and, with relay, by the relay as well.
QCoro::Task<Delivery> sendToOwn(QPointer<Switchboard> switchboard, Peer me, Envelope envelope, bool hubOnly,
                                QPointer<OwnRoom> room, bool relay, QString word);

} // namespace own_room

} // namespace quorvel
