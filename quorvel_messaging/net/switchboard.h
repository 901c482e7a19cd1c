#pragma once

// The switchboard: every envelope to a peer goes through it. It seals the
// envelope, picks the carriers, splits the packet to their size, waits for
// the acknowledgement, and takes arrivals in one queue.

#include "quorvel_messaging/net/carrier.h"
#include "quorvel_messaging/net/envelope.h"
#include "quorvel_messaging/net/seen_envelopes.h"
#include "stelvane_crypto/forward_secrecy.h"
#include "stelvane_crypto/packet.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

template <typename V>
using InsertionMap = stelvane::crypto::InsertionMap<V>;

// The outcome of every send through the switchboard; sends never throw.
struct Delivery {
    QString id;
    std::optional<QString> via; // none when it was not sent
    Handed handed = Handed::passed;
    bool acked = false;
    QStringList notes;

    bool sent() const { return via.has_value(); }
    // For logs: "Delivery(<id> via hub, acked)" or "Delivery(<id> not sent: <why>; <why>)".
    QString toString() const;
};

struct SendOptions {
    // The arrival being answered: the answer goes only by its carrier, on
    // its link where the carrier has links.
    std::optional<Arrived> answering;
    bool linksOnly = false;
    bool metered = false;
    std::optional<QSet<QString>> only;
    bool sealed = true;
    bool urgent = false;
};

// An unsealed introduction from someone the network does not know.
struct Stranger {
    std::optional<QString> address;
    Envelope envelope;
    QString from;
    QString via;
};

// Who the network knows: the facade answers it.
class PeerBook {
public:
    virtual ~PeerBook() = default;
    virtual std::optional<Peer> byId(const QString &id) const = 0;
};

class Switchboard : public QObject {
    Q_OBJECT
public:
    static constexpr int kMostUnacked = 200;
    static constexpr qint64 kRememberMs = 300'000;
    static constexpr qint64 kRingResendMs = 35'000;
    static constexpr qint64 kAskKeysEveryMs = 600'000;
    static constexpr qint64 kPassWindowMs = 600'000;
    static constexpr qint64 kPassBudget = 262'144;
    static constexpr int kMostFresh = 2000;
    static constexpr int kMostWaiting = 128;
    static constexpr int kMostUsed = 200;
    static constexpr qint64 kOldNoteWindowMs = 300'000;

    // fs and seen may be null (no forward secrecy, no kept record).
    Switchboard(std::vector<Carrier *> carriers, stelvane::crypto::ForwardSecrecy *fs, QString me, PeerBook *net,
                SeenEnvelopes *seen, QObject *parent = nullptr);
    ~Switchboard() override;

    const QString &me() const { return _me; }
    SeenEnvelopes *seen() const { return _seen; }

    // Whether the account-moves record says an id started over with new keys.
    std::function<bool(const QString &id)> retired;

    QCoro::Task<Delivery> send(Peer peer, Envelope envelope, SendOptions options = {});
    // The carriers that may take something for the peer now, in preference order.
    std::vector<Carrier *> routes(const Peer &peer, bool metered = false,
                                  const std::optional<QSet<QString>> &only = std::nullopt) const;

    // Registry.
    void add(Carrier *carrier);
    void remove(const QString &id);
    Carrier *carrier(const QString &id) const;
    // Registered carriers in preference order, without the only-named ones.
    std::vector<Carrier *> carriers() const;
    void start();
    QCoro::Task<void> stop();
    QCoro::Task<void> dispose();
    // The user switched a route off: it is stopped and no longer used.
    void switchOff(const QString &id);
    void switchOn(const QString &id);
    const QSet<QString> &off() const { return _off; }

    // Route use.
    const InsertionMap<RouteUse> &used() const { return _used; }
    void clearUsed();
    void seedUsed(const InsertionMap<RouteUse> &kept);

    // Views for the facade and tests.
    int changes() const { return _changes; }
    int usedChanges() const { return _usedChanges; }
    int dropped() const { return _dropped; }
    // Whether the envelope is still unacknowledged by some peer it went to.
    bool isUnacked(const QString &envelopeId) const;
    // Whether an envelope of that id is remembered, or waited on, for any peer.
    bool outToSomeone(const QString &envelopeId) const;
    int unackedCount() const { return int(_unacked.size()); }
    // Arrivals still queued or being handled.
    int queued() const { return int(_queue.size()) + (_draining ? 1 : 0); }

Q_SIGNALS:
    void received(const quorvel::Received &received);
    void strangers(const quorvel::Stranger &stranger);
    // Only the peer the envelope went to can acknowledge it.
    void acked(const QString &envelopeId, const QString &peerId);
    void changed();
    void usedChanged();
    // An arrival was handled or dropped (tests wait on it).
    void arrivalDone();

private:
    struct Unacked {
        Peer peer;
        Envelope envelope;
        qint64 at = 0;
        bool metered = false;
        std::optional<QSet<QString>> only;
        bool wide = false;
        QSet<QString> named;
    };
    struct Registered {
        QPointer<Carrier> carrier;
        QMetaObject::Connection arrivals;
        QMetaObject::Connection states;
    };
    class AckGate;
    struct Wire;
    // An arrival's packet, opened: its bytes, or why it was dropped, or
    // handled already (kept for keys that are still to come).
    struct Opened {
        std::optional<QByteArray> bytes;
        std::optional<QString> dropped;
        bool replay = false;
        bool handled = false;
    };

    bool fsLoaded() const { return _fs && _fs->loaded(); }
    std::vector<Carrier *> inOrder() const;
    int bigRoom() const;
    bool onlyNamed(const QString &id) const;
    QByteArray oldSealed(const QByteArray &key, const QByteArray &body, const QString &peerId, bool directed) const;
    std::optional<QString> refusal(const Peer &peer, const SendOptions &options) const;
    QCoro::Task<Delivery> sendThrough(std::vector<QPointer<Carrier>> candidates, Peer peer, Envelope envelope,
                                      SendOptions o, Wire w, Delivery out);
    QCoro::Task<std::optional<Wire>> seal(Peer peer, Envelope envelope, bool sealed);
    QByteArray packetFor(Wire &wire, Carrier *carrier, const Peer &peer, const Envelope &envelope,
                         bool sealed) const;
    std::shared_ptr<AckGate> gateFor(const QString &peerId, const QString &envelopeId);
    static QCoro::Task<bool> ackOrTimeout(std::shared_ptr<AckGate> gate, qint64 timeoutMs);
    void remember(const Peer &peer, const Envelope &envelope, bool metered, const std::optional<QSet<QString>> &only);
    void sendAgain(const Peer &peer);
    std::optional<QString> byOpenLink(const Peer &peer, const std::vector<Carrier *> &later,
                                      const std::function<QByteArray(Carrier *)> &packetFor);
    void use(const QString &peerId, const std::optional<QString> &cameBy, const std::optional<QString> &sentBy);
    void bump();

    void enqueue(const Arrived &arrival, bool link);
    QCoro::Task<void> drain();
    QCoro::Task<void> arrivedOne(Arrived arrival);
    std::optional<QString> senderDoubt(const stelvane::crypto::Packet &parsed, const Arrived &arrival) const;
    QCoro::Task<Opened> open(stelvane::crypto::Packet packet, std::optional<Peer> peer, Arrived arrival);
    void tookAck(const Peer &from, const Envelope &ack);
    std::optional<stelvane::crypto::Packet> whole(const QList<stelvane::crypto::Packet> &candidates) const;
    bool fresh(const QString &key);
    void olderNote(const Peer &peer, const Envelope &envelope, const stelvane::crypto::Packet &packet,
                   const QString &via);
    void askForKeys(const Peer &peer, const Arrived &arrival);
    void passOn(const stelvane::crypto::Packet &packet, const QString &via);
    QCoro::Task<void> passAlong(std::vector<QPointer<Carrier>> candidates, QByteArray packet, QString tag,
                                bool passedBefore);
    void drop(const Arrived &arrival, const QString &why) const;

    QString _me;
    PeerBook *_net = nullptr;
    QPointer<stelvane::crypto::ForwardSecrecy> _fs;
    QPointer<SeenEnvelopes> _seen;
    QStringList _order{QStringLiteral("hub"), QStringLiteral("p2p"), QStringLiteral("lan"), QStringLiteral("sms")};
    QSet<QString> _off;
    InsertionMap<Registered> _carriers;
    // Both by peer id and envelope id.
    QHash<QString, std::shared_ptr<AckGate>> _waiters;
    InsertionMap<Unacked> _unacked;
    QHash<QString, qint64> _askedKeys;
    QHash<QString, int> _pending;
    int _dropped = 0;
    std::deque<std::pair<Arrived, bool>> _queue;
    bool _draining = false;
    InsertionMap<bool> _freshIds;
    QSet<QString> _passing;
    qint64 _passedBytes = 0;
    std::optional<qint64> _passWindow;
    stelvane::crypto::PartJoiner _joiner;
    InsertionMap<RouteUse> _used;
    int _changes = 0;
    int _usedChanges = 0;
    bool _disposed = false;
};

} // namespace quorvel
