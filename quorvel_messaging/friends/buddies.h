#pragma once

// The user's friend list: one record per person the user has to do with,
// the requests between them, blocking, the profile told to friends, moved
// keys, vouches, and the intake of the friend envelopes that arrive.

#include "quorvel_messaging/friends/buddies_port.h"
#include "quorvel_messaging/friends/buddy.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace stelvane {
class Timer;
}

namespace quorvel {

class LookupBudget;

class Vouches;
struct Received;

enum class BuddyLookup { nobody, you, someone, elsewhere };

// A claim on a contested friend's old keys: (new id, new key in base64).
using MoveClaim = std::pair<QString, QString>;

class Buddies : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kCarryDelayMs = 180'000;
    static constexpr int kMostFormerIds = 8;
    static constexpr int kBannerApart = 55296;

    // The app's list, over the app's port.
    explicit Buddies(std::shared_ptr<BuddiesPort> port, QObject *parent = nullptr);
    BuddiesPort *port() const { return _port.get(); }
    ~Buddies() override;

    // Whether friend operations run here (true on this console); tests may
    // replace it.
    std::function<bool()> ownNetwork;
    // The budget of username lookups at the relay, given by start-up; none:
    // refusals are not counted.
    LookupBudget *lookups = nullptr;
    // Where friends' activities go, given by start-up: the phone's whole set
    // (a map from id to activity) and one person's cleared; empty: not kept.
    std::function<void(const stelvane::Json &)> activitiesHeard;
    std::function<void(const QString &)> activityGone;

    // Reads the stored list into memory, keeping records already in memory;
    // every change waits for it, so a save never drops stored records.
    QCoro::Task<void> load();
    bool loaded() const { return _loaded; }
    bool remote() const { return !ownNetwork(); }
    // A request to the phone whose list this computer follows; the answer's
    // "list" replaces the records here.
    QCoro::Task<stelvane::Json> askRemote(stelvane::Json request);

    // Queries.
    const QList<Buddy> &records() const { return _records; }
    QList<Buddy> friends() const { return inState("yes"); }
    QList<Buddy> requests() const { return inState("invited"); }
    QList<Buddy> asked() const { return inState("asked"); }
    QList<Buddy> blocked() const { return inState("blocked"); }
    QList<Buddy> shownFriends() const { return onePerUsername(friends()); }
    static QList<Buddy> onePerUsername(const QList<Buddy> &list);
    std::optional<Buddy> byId(const QString &id) const;
    std::optional<Buddy> byAddress(const QString &address) const;
    bool elsewhere(const Buddy &b) const;
    bool sameNetwork(const Buddy &b) const;
    bool beyond(const Buddy &b) const { return !sameNetwork(b); }
    bool apart(const Buddy &b) const;
    QList<Buddy> roomFriends() const;
    std::optional<Buddy> standingFor(const QString &handle) const;
    QString relayOf(const Buddy &b) const;
    bool relayTalks() const;
    std::optional<Buddy> blockedFor(const QString &handle) const;
    bool isBlocked(const QString &id) const;
    // A friend's wallet address on a chain, while their signed word checks.
    std::optional<QString> walletOf(const QString &id, qint64 chain) const;

    // The signed-in account; until it is set, vouching and safety numbers
    // are off and the home telling record is not written.
    void setOwn(std::optional<OwnIdentity> own);
    const std::optional<OwnIdentity> &own() const { return _own; }
    void setOwner(const QString &owner);

    // Changes.
    QCoro::Task<int> takeFromAccount(stelvane::Json list);
    // The same for callers that cannot wait: with the stored list read,
    // memory changes at once and the save runs on its own. Before that, the
    // merge waits for the read (a stored record, a blocked person's say, is
    // never overwritten by one merged ahead of it): 0 now, and later hears
    // how many were taken when any were.
    int takeFromAccountNow(const stelvane::Json &list, std::function<void(int taken)> later = {});
    QCoro::Task<Buddy> add(QString address, std::optional<QString> keyPrefix);
    QCoro::Task<Buddy> accept(Buddy record);
    QCoro::Task<void> decline(Buddy record);
    QCoro::Task<void> remove(Buddy record);
    QCoro::Task<BuddyLookup> lookup(QString address);
    static bool goodAddress(const QString &address);
    static bool keyMatches(const QString &id, const QString &key, const QString &prefix);
    static QString busyWords(const QString &username, std::optional<qint64> freesBy);
    bool unreached(const Buddy &b) const { return _unreached.contains(b.id); }
    std::optional<QString> unreachedWhy(const Buddy &b) const;

    // Blocking.
    QCoro::Task<void> block(QString id, QString username, QString key);
    QCoro::Task<void> unblock(Buddy record);

    // The profile told to friends and the carrying of held vouches.
    QCoro::Task<void> shareProfile();
    QCoro::Task<bool> tellProfile(QString id, QString step);
    stelvane::Json publicProfile() const;
    stelvane::Json sealedProfile(const QString &id);
    stelvane::Json carryBody(const QString &id);
    QString carryHash();
    // (banner to send apart, body)
    std::pair<std::optional<QString>, stelvane::Json> toldProfile(const QString &id, const QString &step);
    void carrySoon(std::optional<qint64> delayMs = std::nullopt);
    bool carryPending() const { return _carryPending; }
    QCoro::Task<void> carryNow();

    // Homes.
    QCoro::Task<void> tellBeforeLeaving();
    QCoro::Task<void> tellHome(QString id);
    const QHash<QString, qint64> &homeSent() const { return _sent; }

    // Moved keys.
    QCoro::Task<int> foldMoves();
    // Folds again once the account moves changed; the list read first.
    void foldSoon();
    QCoro::Task<void> chooseMove(Buddy record, QString newId);
    QList<MoveClaim> claimsFor(const Buddy &record) const;
    std::optional<QString> contestedOld(const Buddy &record) const;
    static Buddy claimant(const Buddy &record, const MoveClaim &claim);

    // Vouches.
    Vouches &vouches();
    bool vouchesHere() const;
    std::optional<QDateTime> vouchRunsOut(const Buddy &b);
    QCoro::Task<void> vouch(Buddy record, bool yes);
    QCoro::Task<void> syncVouches(bool ask, bool keep);
    QCoro::Task<void> hideVouches(bool hidden);
    QList<Buddy> vouchersOf(const std::optional<Buddy> &record);
    bool ownDevicesAsked() const { return _ownAsked; }

    // Intake: an unsealed "hello" from a stranger, and sealed envelopes of
    // the kinds "buddy", "vouch" and "vouch-mine". Anything forged or from a
    // blocked id is dropped with a log line; gives whether it was taken.
    QCoro::Task<bool> heardHello(QString from, Envelope envelope);
    QCoro::Task<bool> heard(Received received);

Q_SIGNALS:
    void changed();

private:
    std::optional<stelvane::Json> farHome(const FoundOnRelay &found, const QString &name, const QString &relay,
                                          QString &storeAs);
    QList<Buddy> inState(const char *state) const;
    int mergeFromAccount(const stelvane::Json &list);
    QCoro::Task<void> loaded_();
    void put(const Buddy &b);
    void replaceInPlace(const Buddy &b);
    bool dropId(const QString &id);
    QCoro::Task<void> save();
    QCoro::Task<WhoIs> whoisPlain(QString name);
    std::optional<stelvane::Json> newerOf(const std::optional<stelvane::Json> &first,
                                          const std::optional<stelvane::Json> &second) const;
    QCoro::Task<bool> sendAsk(Buddy record, QString ownKey);
    QCoro::Task<std::pair<bool, QString>> lookUpWhy(QString username, QString id, bool dial, Buddy record);
    QCoro::Task<void> sendWord(QString id, QString word);
    void keepTold();
    void dropVouches(const QString &id);
    void forgetPerson(const QString &id);
    Buddy withProfile(const Buddy &b, const stelvane::Json &body) const;
    void takeCarriedVouches(const QString &friendId, const stelvane::Json &body);
    bool drop(const QString &from, const QString &kind, const QString &why) const;
    QCoro::Task<void> takeVouchMine(stelvane::Json body);

    std::shared_ptr<BuddiesPort> _port;
    QList<Buddy> _records;
    bool _loaded = false;
    QSet<QString> _unreached;
    std::optional<OwnIdentity> _own;
    QString _owner;
    QHash<QString, qint64> _sent;
    QHash<QString, qint64> _told;
    Vouches *_vouches = nullptr;
    bool _ownAsked = false;
    QString _lastRemote;
    stelvane::Timer *_carryTimer = nullptr;
    bool _carryPending = false;
};

} // namespace quorvel
