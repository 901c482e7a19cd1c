#pragma once

// The friend messaging port: the end-to-end state of every friend address,
// the friendship steps between app users, and texts and typing signs sent
// to friends with acknowledgements, resends and the state of each stored row.

#include "quorvel_messaging/net/carrier.h"
#include "quorvel_messaging/net/envelope.h"
#include "quorvel_messaging/net/switchboard.h"
#include "quorvel_messaging/standalone/sms_records.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace stelvane {
class Timer;
namespace web {
class Latch;
}
}

namespace quorvel {

class AppState;

// Attaches the running app's settings to the port (before it starts).
void useFriendsSettings(AppState *state);

// The text form of a send's outcome, for logs.
QString deliveryText(const Delivery &d);

// What the port takes from the phone-link store and the network.
class FriendsLink {
public:
    virtual ~FriendsLink() = default;
    virtual QCoro::Task<QList<E2eState>> states() = 0;
    virtual QCoro::Task<void> setFriend(QString address, QString state) = 0;
    virtual QCoro::Task<E2eState> offerKeys(QString address) = 0;
    virtual QCoro::Task<qint64> storeOut(QString address, QString text, qint64 at, QString envelopeId,
                                         std::optional<QString> state) = 0;
    virtual QCoro::Task<void> rowState(qint64 row, QString state) = 0;
    // Files a friend's text; the store keeps one row per envelope id.
    virtual QCoro::Task<void> storeIn(QString address, QString text, qint64 at, QString envelopeId) = 0;
    virtual QCoro::Task<void> dropRow(qint64 row) = 0;
    // Never throws; a missing switchboard gives "the routes are not set up".
    virtual QCoro::Task<Delivery> send(Peer peer, Envelope envelope, SendOptions options) = 0;
    virtual std::optional<Peer> peer(const QString &id) const = 0;
    virtual bool internet() const = 0;
    // Whether the relay reports the account online now.
    virtual bool hereNow(const QString &id) const = 0;
    // Whether the relay said it holds frames waiting for that peer.
    virtual bool heldFor(const QString &id) const = 0;
    virtual bool nativePhone() const = 0;
    // Settings: set notifies, keep does not; read gives "" when unset.
    virtual void set(const QString &key, const QString &value) = 0;
    virtual void keep(const QString &key, const QString &value) = 0;
    virtual QString read(const QString &key) const = 0;
};

class Friends : public QObject {
    Q_OBJECT
public:
    static constexpr int kMostSeen = 1000;
    static constexpr qint64 kWatchMs = 10'000;
    static constexpr qint64 kGiveUpMs = 72LL * 3'600'000;
    static constexpr qint64 kWakeEveryMs = 600'000;
    static constexpr qint64 kHeldResendMs = 3'600'000;

    static Friends &instance();
    explicit Friends(std::shared_ptr<FriendsLink> link, QObject *parent = nullptr);
    ~Friends() override;

    // Starts the port: reads the kept outbox and seen ids, refreshes the
    // states and begins the resend watch. Stopping ends the watch.
    QCoro::Task<void> start();
    void stop();
    bool running() const { return _running; }

    static QString digits(const QString &address);
    static qint64 resendAfter(int tries);
    static int progress(const E2eState &state);
    static std::optional<QString> refusalIn(const QStringList &reasons);

    std::optional<E2eState> of(const QString &address) const;
    std::optional<QString> idOf(const QString &address) const;
    bool isFriend(const QString &address) const;
    std::optional<QString> addressOf(const QString &peerId) const;
    std::optional<Peer> peerFor(const QString &address) const;
    bool available() const;
    bool offers(const E2eState &state) const;
    QList<E2eState> friends() const;
    static QHash<QString, QString> whoIs(const QList<E2eState> &states, const std::function<bool(const E2eState &)> &acts);

    // Friendship steps.
    QCoro::Task<void> add(QString address);
    QCoro::Task<void> accept(QString address);
    QCoro::Task<void> decline(QString address);
    QCoro::Task<void> remove(QString address);
    QCoro::Task<void> refresh();

    // A "friend" or "text" envelope from a contact's agreement: the other
    // side of the steps above, or a friend's text for the store. Anything
    // unsealed, from an unknown agreement, or a text from someone who is no
    // friend is dropped with a log line. Gives whether it was taken.
    QCoro::Task<bool> heard(Received received);

    // Texts and typing.
    QCoro::Task<bool> sendText(QString address, QString text);
    QCoro::Task<void> sendTyping(QString address, bool on);
    QCoro::Task<void> resend(bool all);
    void acked(const QString &envelopeId);
    // Wakes the person's phone, at most once in ten minutes (groups use it).
    void wakePhone(const Peer &peer) { wake(peer); }
    const std::optional<QString> &lastRefusal() const { return _lastRefusal; }

    struct Out {
        QString id;
        QString address;
        std::optional<QString> peerId;
        QString words;
        qint64 row = 0;
        qint64 first = 0;
        qint64 next = 0;
        int tries = 0;
    };
    const QList<Out> &outbox() const { return _outbox; }
    const QStringList &seenIds() const { return _seenIds; }
    bool watching() const { return _watch != nullptr; }

Q_SIGNALS:
    void changed();

private:
    std::optional<E2eState> whose(const QString &peerId) const;
    bool actsOn(const E2eState &state) const;
    QCoro::Task<void> setStep(QString address, QString state);
    QCoro::Task<void> say(QString address, QString word, bool metered);
    QCoro::Task<void> ask(QString address, bool metered);
    QCoro::Task<bool> note(QString text);
    void failForOthers();
    void see(const QString &id);
    void saveOut();
    void watchOut();
    void wake(const Peer &peer);
    QCoro::Task<Delivery> sendSafely(Peer peer, Envelope envelope, SendOptions options);

    std::shared_ptr<FriendsLink> _link;
    bool _running = false;
    bool _wasAvailable = false;
    QHash<QString, E2eState> _states;
    QList<QString> _stateOrder;
    QHash<QString, QString> _aliases;
    QHash<QString, qint64> _lastWake;
    QHash<QString, qint64> _awaitingAck;
    QList<Out> _outbox;
    QStringList _seenIds;
    stelvane::Timer *_watch = nullptr;
    std::optional<QString> _lastRefusal;
    // Woken once the first start has read the states: envelopes that come
    // earlier wait for it instead of being dropped.
    std::shared_ptr<stelvane::web::Latch> _ready;
};

} // namespace quorvel
