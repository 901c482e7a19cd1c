/*
 * Turns beacons, dialled connections and incoming connections into a set of keyed links that
 * packets can be sent on. Datagrams enter through heard() and become sightings with an address and
 * port, which dial() and connectTo() work from. Connections from the other side enter through
 * came() and take() instead. Both paths end in a LanLink, which adopt() takes in and listen()
 * reads from. The maps near the end hold the state these steps share, and several hold budgets or
 * past times that bound how often a step may run.
 */
#pragma once

// The local-network route: straight between the user's devices and friends'
// devices on the same Wi-Fi or wired network. Beacons that only those people
// can recognise make devices findable; a recognised device is linked by TCP
// after both sides proved they hold the same key, and packets travel sealed,
// numbered frames over the link.

#include "quorvel_messaging/net/carrier.h"
#include "quorvel_messaging/net/lan/lan_sockets.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace stelvane {
// Forward declarations are enough because Timer is held here by raw pointer and Pending through
// shared_ptr. Holding either by value would need the full definition in this header.
class Timer;
template <typename T>
struct Pending;
} // namespace stelvane

namespace quorvel::lan {

struct LanBeacon;

// The carrier's timings, in milliseconds.
struct LanPolicy {
    qint64 beatEvery = 5000;
    // Six beats long by default (30000 / 5000), so a device can miss several beacons in a row and
    // still count as present. Keep it well above beatEvery.
    qint64 seenFor = 30000;
    qint64 meetAfter = 2000;
    qint64 dialTimeout = 3000;
    qint64 knockWait = 1000;
    qint64 answerWait = 5000;
    qint64 keepAliveAfter = 20000;
    // Three keepAliveAfter periods (3 x 20000). At or below keepAliveAfter, an idle but healthy
    // link could count as dead before its keep-alive was due.
    qint64 deadAfter = 60000;
    qint64 redialAfter = 15000;
    qint64 sweepEvery = 10000;
    // Six hours: 6 x 3600000.
    qint64 reopenEvery = 21600000;
    bool quietWhenAway = false;
};

// A token bucket.
struct LanBucket {
    int size = 0;
    double rate = 0;
    // A double, so that a fraction of a token earned between two calls can be kept instead of
    // rounded away.
    double tokens = 0;
    qint64 at = 0;

    // The bucket starts full: make(5, 1, t) holds 5.0 tokens at time t, so a burst of five can
    // pass at once. A default-constructed bucket has size 0 and holds none.
    static LanBucket make(int size, double rate, qint64 now) { return {size, rate, double(size), now}; }
    void fill(qint64 now);
    bool take(qint64 now);
    bool full(qint64 now);
};

// One authenticated link to one device run.
struct LanLink : CarrierLink {
    QString id;  // the person's id
    QString run; // the other device's run id
    WirePtr wire;
    QByteArray sendKey;
    QByteArray openKey;
    bool open = true;
    qint64 heardAt = 0;
    qint64 saidAt = 0;
    LanBucket frameBudget;
    LanBucket dataBudget;
    // Each direction has its own key, epoch and count, because the two sides send at different
    // rates. Advance only the pair that belongs to the direction handled.
    quint32 sendEpoch = 0, sendCount = 0;
    quint32 openEpoch = 0, openCount = 0;

    LanLink(QString id, QString run, WirePtr wire, QByteArray sendKey, QByteArray openKey, qint64 now);
    // Seals and sends one frame (0 keep-alive, 1 data); false when closed.
    bool say(quint8 kind, const QByteArray &payload, qint64 now);
};
using LinkPtr = std::shared_ptr<LanLink>;

// What the screens see of one link.
struct LanLinked {
    QString id;
    QString address;
};

class LanCarrier : public Carrier {
    Q_OBJECT
public:
    using People = std::function<std::vector<Peer>()>;
    // Takes ownership of the sockets. The people come through a callback that returns a fresh
    // list, so refresh() carries no list itself.
    LanCarrier(std::unique_ptr<LanSockets> sockets, QString ownId, People people, LanPolicy policy,
               QObject *parent = nullptr);
    ~LanCarrier() override;

    QString id() const override { return QStringLiteral("lan"); }
    QString name() const override { return QStringLiteral("Local network"); }
    QString about() const override;
    std::optional<QString> problem() const override { return _problem; }
    CarrierTraits traits() const override { return CarrierTraits::lan(); }

    QCoro::Task<void> start() override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> setAway(bool away);
    QCoro::Task<void> setMode(QString mode);
    // The people changed.
    void refresh();
    QCoro::Task<void> dispose();

    bool reaches(const Peer &peer) const override;
    // The peer and bytes are taken by value so that the coroutine owns them while suspended. A
    // reference could dangle once the caller has moved on.
    QCoro::Task<Handed> send(Peer peer, QByteArray bytes) override;
    bool isLinkCarrier() const override { return true; }
    bool linked(const Peer &peer) const override;
    bool linkedToSomeone() const override;
    QCoro::Task<Handed> sendLinked(Peer peer, QByteArray bytes) override;
    QCoro::Task<Handed> sendOn(Peer peer, std::shared_ptr<CarrierLink> link, QByteArray bytes) override;

    // Distinct devices sighted or linked; one entry per linked device.
    int seen() const;
    QList<LanLinked> links() const;
    // A set, so a person with two linked devices appears once here but twice in links().
    QSet<QString> linkedAccounts() const;
    int changes() const { return _changes; }

    // One beacon pass, one clean-up; the timers run them.
    void beat();
    void sweep();
    // One datagram heard on the beacon port.
    void heard(const QByteArray &bytes, const QString &from);

    bool isOpen() const { return _air != nullptr; }
    const QString &runHex() const { return _runHex; }
    quint16 doorPort() const;
    int framesDropped() const { return _framesDropped; }
    int beaconsDropped() const { return _beaconsDropped; }
    const LanSockets &sockets() const { return *_sockets; }
    // The secure random source (tests fix nonces and run ids).
    void setRandom(std::function<QByteArray(int)> random) { _random = std::move(random); }

Q_SIGNALS:
    void changesChanged(int changes);

private:
    bool matchedKnown(const QStringList &known, const LanBeacon &beacon, const QString &from, qint64 t);
    std::optional<Peer> senderOf(const LanBeacon &beacon, const QString &from, const QSet<QString> &knownIds);
    void makeRoomFor(const QString &id);
    struct Seen {
        QString id;
        QString run;
        QString address;
        quint16 port = 0;
        qint64 at = 0;
    };
    struct Keyed {
        QByteArray from;
        QByteArray key;
    };

    // Joins person and device run: "ann" and "07" give "ann:07". Two devices of one person, or one
    // device after a new run id, therefore get separate entries.
    static QString keyOf(const QString &id, const QString &run) { return id + QLatin1Char(':') + run; }
    qint64 now() const;
    // Calls _random directly, so an empty function given to setRandom() would throw
    // std::bad_function_call here.
    QByteArray bytes(int count) const { return _random(count); }
    // Being away matters only when the policy asks for quiet: with _wanted and _away both true,
    // the result is true if quietWhenAway is false and false if it is true.
    bool wanted() const { return _wanted && !(_away && _policy.quietWhenAway); }

    QCoro::Task<void> settle();
    QCoro::Task<void> open();
    QCoro::Task<void> shut();
    QCoro::Task<void> reopen();
    void lostAir(int gen);
    void set(CarrierState state, std::optional<QString> problem);
    void bump();

    std::vector<Peer> everyone() const;
    std::vector<Peer> people() const;
    std::optional<Peer> person(const QString &id) const;
    std::optional<QByteArray> lanKey(const Peer &peer);
    bool allowed(const QString &address) const;

    void meet(const QString &id, const QString &run);
    QCoro::Task<bool> dial(QString id, QString run);
    // The sighting is a copy, so its entry in _seen may be replaced or erased while the connection
    // is still being made.
    QCoro::Task<bool> connectTo(Seen seen, QString device);
    LinkPtr linkTo(const QString &id, const QString &run) const;
    // Returns its own vector of shared pointers, so closing a link while walking the result
    // neither upsets the loop nor destroys the link in use.
    std::vector<LinkPtr> linksOf(const QString &id) const;
    bool adopt(const LinkPtr &link);
    // Holding the LinkPtr by value keeps the link alive across suspensions, even after it has left
    // _links.
    QCoro::Task<void> listen(LinkPtr link);
    void closeLink(const LinkPtr &link);
    void came(WirePtr wire);
    QCoro::Task<void> take(WirePtr wire);
    void dropPending(const WirePtr &wire);
    Handed put(const std::vector<LinkPtr> &links, const QByteArray &bytes);

    // Declared before _air and _door, so it is destroyed after them. Keep this order if members
    // are moved.
    std::unique_ptr<LanSockets> _sockets;
    QString _me;
    People _peopleOf;
    LanPolicy _policy;
    std::function<QByteArray(int)> _random;
    int _framesDropped = 0;
    int _beaconsDropped = 0;
    std::optional<QString> _problem;
    int _changes = 0;
    QByteArray _run = QByteArray(8, '\0');
    QByteArray _noiseKey = QByteArray(32, '\0');
    QString _runHex;
    qint64 _openedAt = 0;
    int _gen = 0;
    std::unique_ptr<LanAir> _air;
    std::unique_ptr<LanDoor> _door;
    QStringList _locals;
    stelvane::Timer *_beatTimer = nullptr;
    stelvane::Timer *_sweepTimer = nullptr;
    stelvane::Timer *_retry = nullptr;
    bool _wanted = false;
    bool _away = false;
    bool _invisible = false;
    bool _opening = false;
    std::map<QString, Seen> _seen;
    std::vector<LinkPtr> _links;
    // Shared ownership lets a waiter that holds a copy outlive the entry's removal from the map.
    std::map<QString, std::shared_ptr<stelvane::Pending<bool>>> _dialing;
    std::map<QString, stelvane::Timer *> _meeting;
    std::map<QString, qint64> _failedAt;
    std::map<QString, QList<qint64>> _dialedAt;
    QStringList _nobody; // oldest first
    // The same ids as _nobody, for quick lookup, while the list keeps their age. Change both
    // together, or an id dropped from one would linger in the other.
    QSet<QString> _nobodySet;
    LanBucket _beaconBudget, _knownBudget, _lookBudget, _dialBudget;
    std::map<QString, LanBucket> _fromAddress;
    std::map<LanWire *, std::pair<WirePtr, QString>> _pending;
    std::map<QString, QList<qint64>> _acceptedAt;
    std::map<QString, LanBucket> _fromPerson;
    std::map<QString, Keyed> _keys;
};

} // namespace quorvel::lan
