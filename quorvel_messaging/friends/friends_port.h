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
#include <QMap>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <deque>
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

namespace devices {
class StrangerDevices;
}

class Account;
class AppState;
class Buddies;
class Friends;
class Groups;
class Tunnel;
class Net;
class Sms;

// The running app's friends' port, on a link of its own; start-up makes it
// once for each client.
std::unique_ptr<Friends> appFriends();
// Attaches the running app's settings and the network the friends' port
// sends through to a port made above (before it starts).
void attachFriends(Friends &friends, AppState *state, Net *net, Account *account = nullptr);
// The running app's groups, sending through net, asking the friends' port
// whether the internet is there and the friend list who is a friend;
// start-up makes them once.
Groups *appGroups(Net &net, Friends *friends, Buddies *buddies, QObject *parent = nullptr);
// The phone link of the settings attached to friends; throws before they are.
Sms &friendsPhone(const Friends *friends);

// The account's stranger devices and linked relays on the store start-up
// keeps for friends; what the port's linkedNames read.
void attachStrangers(Friends &friends, devices::StrangerDevices *strangers);

// The text form of a send's outcome, for logs.
QString deliveryText(const Delivery &d);

// The one send of a text to a friend that chats, payment cards and files
// hand on: each send goes through the port while it is there and gives
// false once it is gone.
std::function<QCoro::Task<bool>(QString address, QString text)> friendTextSender(QPointer<Friends> friends);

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

    // The user's own devices. Sends to them as the network facade does
    // (mode "kept": the relay keeps it for devices away; "" for none);
    // never throws for a missing network.
    virtual QCoro::Task<Delivery> sendMine(Envelope envelope, QString mode, bool hubOnly, bool relay) = 0;
    // This device's id on the network, none while it has no identity.
    virtual std::optional<QString> thisDevice() const = 0;
    // The account's own id: what envelopes from the user's devices come from.
    virtual std::optional<QString> ownId() const = 0;
    // The account's address and its id for this device; the network's
    // identity stands in where no account is attached.
    virtual std::optional<QString> accountAddress() const { return ownId(); }
    virtual std::optional<QString> accountDevice() const { return thisDevice(); }
    virtual QString hubUrl() const = 0;
    // This device's shown name; "" when unknown.
    virtual QString deviceLabel() const { return {}; }
    // The names of the relays the account is linked to.
    virtual QSet<QString> linkedNames() const { return {}; }
    // The directory's word on an account, a device and a relay device id.
    virtual QCoro::Task<std::optional<QString>> vouchesFor(QString, QString, QString) { co_return std::nullopt; }
    // Whether the relay answers: dials it and waits for its greeting; false
    // on any failure or time-out. Never throws.
    virtual QCoro::Task<bool> probe() = 0;
    // Runs changed, on context, each time the states may have changed in the
    // store on their own (a friend by username accepted, say); none: never.
    virtual QMetaObject::Connection followStates(QObject *context, std::function<void()> changed) {
        Q_UNUSED(context);
        Q_UNUSED(changed);
        return {};
    }
};

// Dials the relay at url through way (5 s) and waits at most 5 s for its
// first message: true when that is a text with "\"hello\"" in it. The link
// is closed in every case; failures, time-outs and no way out give false.
QCoro::Task<bool> probeRelay(Tunnel *way, QString url);

// What the port knows of the account's own devices, each fact read afresh
// from the link when asked.
struct OwnDevices {
    std::function<std::optional<QString>()> account; // the account's address
    std::function<std::optional<QString>()> device;  // this device's id
    std::function<QString()> deviceLabel;
    std::function<bool()> hasIdentity;
    std::function<QSet<QString>()> linkedNames;
    // The account's name when the directory says the account, the device and
    // the relay's device id go together; none otherwise.
    std::function<QCoro::Task<std::optional<QString>>(QString account, QString device, QString handle)> vouches;

    struct Here {
        QString device;
        QString shownName;
    };
    // This device, or none while neither the account nor an identity is known.
    std::optional<Here> here() const;
};

class Friends : public QObject {
    Q_OBJECT
public:
    static constexpr int kMostSeen = 1000;
    // Envelopes that may wait for the first start; the oldest go first.
    static constexpr int kMostEarly = 400;
    static constexpr qint64 kWatchMs = 10'000;
    static constexpr qint64 kGiveUpMs = 72LL * 3'600'000;
    static constexpr qint64 kWakeEveryMs = 600'000;
    static constexpr qint64 kLookEveryMs = 600'000;
    static constexpr qint64 kHeldResendMs = 3'600'000;
    static constexpr int kMostCopies = 300;
    static constexpr int kLongestCopy = 59'392;
    static constexpr qint64 kStaleCopyMs = 1'800'000;
    static constexpr qint64 kReadAfterMs = 400;
    static constexpr int kMarksPerEnvelope = 400;
    static constexpr int kMostMarkTries = 5;
    static constexpr qint64 kSinceEveryMs = 600'000;
    static constexpr qint64 kSinceBackMs = 2'592'000'000LL; // 30 days
    static constexpr qint64 kSinceOverlapMs = 120'000;
    static constexpr qint64 kKeptAskForMs = 21'600'000;     // 6 hours
    static constexpr qint64 kForcedAskAfterMs = 150'000;
    static constexpr int kMostAskings = 6;
    static constexpr int kMostLogged = 500;
    static constexpr int kMostAnswered = 200;

    explicit Friends(std::shared_ptr<FriendsLink> link, QObject *parent = nullptr);
    FriendsLink *link() const { return _link.get(); }
    ~Friends() override;
    // The own devices' facts, made on first use.
    const OwnDevices &own() const;
    // This device as the user's other devices know it; none while neither
    // the account nor the network's identity is known.
    std::optional<QString> thisDevice() const;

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
    // While friend messaging was not seen working, probes the relay at most
    // every ten minutes; an answer marks it available and notifies.
    QCoro::Task<void> look();
    // Completes once no save of own-device state is pending, however many
    // start meanwhile. The network awaits it before moving its replay point.
    QCoro::Task<void> ownSettled();
    // Runs a save of own-device state that ownSettled waits for.
    void ownSave(QCoro::Task<void> save);
    bool offers(const E2eState &state) const;
    QList<E2eState> friends() const;
    static QHash<QString, QString> whoIs(const QList<E2eState> &states, const std::function<bool(const E2eState &)> &acts);

    // Friendship steps.
    QCoro::Task<void> add(QString address);
    QCoro::Task<void> accept(QString address);
    QCoro::Task<void> decline(QString address);
    QCoro::Task<void> remove(QString address);
    QCoro::Task<void> refresh();

    // A "friend", "text" or "typing" envelope from a contact's agreement:
    // the other side of the steps above, a friend's text for the store, or
    // a friend's typing sign (told by typing()). Anything unsealed, from an
    // unknown agreement, or a text or typing sign from someone who is no
    // friend is dropped with a log line. Gives whether it was taken.
    QCoro::Task<bool> heard(Received received);

    // Texts and typing.
    QCoro::Task<bool> sendText(QString address, QString text);
    QCoro::Task<void> sendTyping(QString address, bool on);
    QCoro::Task<void> resend(bool all);
    // An acknowledgement from peerId: a text's row is settled only when the
    // text went to that peer, an own-device part only when it came from the
    // own account.
    void acked(const QString &envelopeId, const QString &peerId);
    // Wakes the person's phone, at most once in ten minutes (groups use it).
    void wakePhone(const Peer &peer) { wake(peer); }
    const std::optional<QString> &lastRefusal() const { return _lastRefusal; }

    // The user's own devices: copies of texts sent here, read marks, and
    // catch-up of what this device missed while it was away.
    // A conversation ("@" handle) or space ("s:" seed) was read up to time.
    void noteRead(const QString &key, qint64 time, bool passedOn = false);
    // Asks the other devices for everything of the last 30 days again.
    void catchUpAgain();
    // The relay link is back: asks for what was missed, or as soon as the
    // spacing between asks allows.
    void reconnected();
    QCoro::Task<void> askSince(bool force = false, bool inTurn = false);
    QCoro::Task<void> sendCopies(bool all = false);
    QCoro::Task<void> sendRead();
    void resendOwn(bool all = false);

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

    struct Copy {
        QString envelopeId;
        stelvane::Json body;
        qint64 at = 0;
        int tries = 0;
        qint64 due = 0;
        qint64 firstSent = 0;
        bool busy = false;
        bool again = false;
    };
    using Marks = QMap<QString, qint64>;
    struct MarksInFlight {
        qint64 at = 0;
        bool fresh = false;
        Marks marks;
    };
    // "sent" < "kept" < "got" < "end"
    enum class AskState { sent, kept, got, end };
    struct Asking {
        QString nonce;
        QString envelopeId;
        qint64 at = 0;
        qint64 since = 0;
        QMap<QString, qint64> by;
        bool again = false;
        bool inTurn = false;
        QString relay;
        AskState state = AskState::sent;
        int tries = 1;
        qint64 next = 0;
        qint64 heardAt = 0;
    };
    const QList<Copy> &copies() const { return _copies; }
    const Marks &marksOut() const { return _marksOut; }
    const QHash<QString, MarksInFlight> &marksInFlight() const { return _marksInFlight; }
    int marksTries() const { return _marksTries; }
    const QList<Asking> &askings() const { return _askings; }
    bool askLater() const { return _askLater; }
    // The latest mark heard from another device for a key, 0 when none.
    qint64 readThere(const QString &key) const { return _marksHeard.value(key, 0); }
    static bool raise(Asking &asking, AskState state);

Q_SIGNALS:
    void changed();
    // Another of the user's devices read a conversation or space up to time.
    void readElsewhere(const QString &key, qint64 time);
    // The friend at address started or stopped typing; at: the sender's time.
    void typing(const QString &address, bool on, qint64 at);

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

    // Own devices (friends_own.cpp).
    QCoro::Task<void> copy(QString address, QString envelopeId, QString text, qint64 at, bool out, bool fresh = false,
                           bool passedOn = false);
    std::optional<QString> holdCopy(const stelvane::Json &body);
    QCoro::Task<std::optional<bool>> sendCopy(QString envelopeId, bool again = false);
    Copy *copyOf(const QString &envelopeId);
    void dropCopy(const QString &envelopeId);
    void sentOnce(Copy &copy);
    void keepCopiesOut();
    QCoro::Task<bool> sendMarks(Marks marks, QString mode, bool relay = true, bool watched = false);
    void readAgain(bool all);
    void keepReadOut();
    void againLater();
    QCoro::Task<void> askingAgain(bool all = false);
    QCoro::Task<Delivery> sendAsking(Asking asking, QString deviceId);
    QMap<QString, qint64> sinceBy() const;
    void keepAskings();
    Asking *askingOf(const QString &nonce);
    Asking *currentAsk();
    bool ownWaits();
    void readOwnQueues();
    std::shared_ptr<stelvane::web::Latch> trackOwnSave(QCoro::Task<void> save);
    QCoro::Task<Delivery> sendMineSafely(Envelope envelope, QString mode, bool hubOnly, bool relay);
    // What came from the user's other devices.
    QCoro::Task<bool> heardMine(Received received);
    QCoro::Task<void> takeCopy(Envelope envelope);
    void takeMarks(const Envelope &envelope);
    QCoro::Task<void> answerAsk(Envelope envelope);
    void takeAnswer(const Envelope &envelope);
    // The texts this device can answer a catch-up with.
    void log(const QString &address, const QString &text, const QString &id, qint64 at, bool out);
    void tookAt(qint64 at);

    std::shared_ptr<FriendsLink> _link;
    mutable std::optional<OwnDevices> _own;
    bool _running = false;
    QMetaObject::Connection _statesFollowed;
    bool _wasAvailable = false;
    std::optional<qint64> _lastLook; // steady ms of the last probe
    // Saves of own-device state still running; each leaves when it ends.
    QHash<quint64, std::shared_ptr<stelvane::web::Latch>> _ownSaves;
    quint64 _ownSaveCount = 0;
    QHash<QString, E2eState> _states;
    QList<QString> _stateOrder;
    QHash<QString, QString> _aliases;
    QHash<QString, qint64> _lastWake;
    QHash<QString, qint64> _awaitingAck;
    QList<Out> _outbox;
    QStringList _seenIds;
    stelvane::Timer *_watch = nullptr;
    std::optional<QString> _lastRefusal;

    QList<Copy> _copies;
    bool _copiesBusy = false;
    bool _copiesAgain = false;
    bool _copiesAgainAll = false;
    int _copiesFrom = 0;
    Marks _marksOut;
    Marks _marksHeard;
    QSet<QString> _marksFresh;
    QHash<QString, MarksInFlight> _marksInFlight;
    int _marksTries = 0;
    stelvane::Timer *_marksTimer = nullptr;
    QList<Asking> _askings;
    std::optional<QString> _currentAsk; // its nonce
    qint64 _lastAskAt = 0;
    bool _askBusy = false;
    bool _askAgain = false;
    int _forcedAsks = 0;
    bool _askLater = false;
    stelvane::Timer *_askTimer = nullptr;
    stelvane::Json _log; // oldest first: {"a","t","i","at","o"}
    QSet<QString> _takingIds;   // copies being filed now
    QStringList _answeredAsks;  // nonces of catch-up asks answered here
    // Woken once the first start has read the states: envelopes that come
    // earlier wait for it instead of being dropped.
    std::shared_ptr<stelvane::web::Latch> _ready;
    // Envelopes waiting for that first start, oldest first; a waiter pushed
    // out by the kMostEarly-th after it is let go at once, untaken.
    struct EarlyTurn;
    std::deque<std::shared_ptr<EarlyTurn>> _early;
    void takeEarly(bool taken);
};

} // namespace quorvel
