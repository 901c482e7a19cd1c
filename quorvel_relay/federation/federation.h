#pragma once

#include "quorvel_relay/federation/fed_config.h"
#include "quorvel_relay/federation/fed_dial.h"
#include "quorvel_relay/federation/hop_links.h"
#include "quorvel_relay/federation/manage_door.h"
#include "quorvel_relay/hub/hub_socket.h"
#include "quorvel_relay/hub/seams.h"
#include "quorvel_relay/store/linked_map.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace stelvane { class Timer; }

namespace quorvel::relay {
class HomeBook;
class HomeRecord;
struct HomeAddress;
class Moves;
struct MoveEntry;
}

namespace quorvel::relay::fed {

class CircleGrantsFile;
class PublicStore;

// The store of granted circle rooms' data, as the federation asks it.
class CircleKeeper {
public:
    virtual ~CircleKeeper() = default;
    // The answer to a storage request for a granted room, or none.
    virtual std::optional<stelvane::Json> answer(const stelvane::Json &request) = 0;
    virtual void dropRoom(const QString &room) = 0;
};

// A fixed-window counter.
struct Count {
    std::optional<qint64> since;
    qint64 used = 0;
    bool over(qint64 now, qint64 window) const { return !since || now - *since >= window; }
    bool take(qint64 now, qint64 window, qint64 limit, qint64 by = 1);
    void back(qint64 n = 1) { used = std::max<qint64>(0, used - n); }
};

// What one other relay may send this one.
struct Meter {
    Count frames, bytes, lookups, records, spare;
    bool over(qint64 now) const;
};

// What one local sender account, or one client place, may send away.
struct Sender {
    Count frames, bytes, newRelays;
    bool over(qint64 now) const;
};

struct Share {
    qint64 frames = 0;
    qint64 bytes = 0;
};

struct Peer;
struct Link;

// A frame waiting for, or in flight to, a peer.
struct Out {
    std::weak_ptr<Peer> peer;
    bool forStanding = false;
    int kind = 5;
    QString to, from;
    QString relay; // kind 6: the relay behind the peer
    QByteArray bytes;
    qint64 at = 0;
    Federation::PassAnswer done;
    bool told = false;
    std::weak_ptr<Link> link;
    qint64 sentAt = 0;
    bool retried = false;
    bool followed = false;
    bool queued = false;

    qint64 cost() const { return bytes.size() + 384; }
    void tell(std::optional<bool> answer, const QString &err);
};
using OutPtr = std::shared_ptr<Out>;

// One question to another relay.
struct Ask {
    QString name;                      // whois: the asked name
    std::optional<stelvane::Json> said; // a passed directory request
    qint64 at = 0;
    bool sent = false;
    bool answered = false;
    std::function<void(const stelvane::Json &)> reply;
    void answer(const stelvane::Json &value);
};
using AskPtr = std::shared_ptr<Ask>;

// Another relay as this one knows it.
struct Peer {
    QString key;
    std::optional<QString> url;
    std::optional<QString> relay;
    std::deque<OutPtr> queue;
    qint64 queuedBytes = 0;
    std::vector<AskPtr> asks;
    std::unordered_map<QString, Share> shares;
    Count frames, bytes; // allowances of local senders that are not established
    bool busy = false;
    int fails = 0;
    std::optional<qint64> nextTry;
    std::optional<qint64> refusedUntil;
    std::optional<qint64> pausedUntil;
    int pauses = 0;
    bool paused = false;
    qint64 lastUsed = 0;
    qint64 addedAt = 0;
    bool known = false;
    std::optional<QString> problem;
    bool stays = false;

    bool idle() const { return queue.empty() && asks.empty() && !busy; }
};
using PeerPtr = std::shared_ptr<Peer>;

// One signed-in link with another relay.
struct Link : HopWire {
    QPointer<HubSocket> socket;
    bool circle = false;
    bool circleStanding = false;
    qint64 heardAt = 0;
    int number = 0;
    QString id;
    std::optional<QString> url;
    bool dialled = false;
    bool standing = false;
    bool isVia = false;
    qint64 lastUsed = 0;
    qint64 createdAt = 0;
    quint32 counter = 0;
    std::unordered_map<quint32, OutPtr> inFlight;
    std::unordered_map<quint32, AskPtr> asked;
    store::LinkedMap<bool> given;     // "account:n:t" of home records given on it
    store::LinkedMap<bool> busyHomes; // accounts whose record the gate turned away as busy
    Count pings;
    std::optional<qint64> lastPingAt;
    std::optional<qint64> pingMs;
    // The via relay's word on this relay's public share.
    std::optional<QString> publicState;
    std::optional<qint64> publicWaitUntil;

    bool isOpen() const { return socket && socket->isOpen(); }
    void add(const QByteArray &bytes) const;
    void addText(const QString &text) const;
    bool wireOpen() const override { return isOpen(); }
    bool wireDialled() const override { return dialled; }
    void wireText(const stelvane::Json &object) override;
    void wireBinary(const QByteArray &bytes) override { add(bytes); }
    quint32 nextId() { counter = (counter + 1) & 0x7fffffff; if (!counter) counter = 1; return counter; }
};
using LinkPtr = std::shared_ptr<Link>;

// A dial whose sign-in is under way.
struct Hello {
    int grantsSent = 0;
    PeerPtr peer;
    QPointer<HubSocket> socket;
    qint64 deadline = 0;
    QByteArray theirChallenge;
    QString theirId;
    QByteArray theirKey;
    QByteArray ourChallenge;
    bool done = false;
    LinkPtr link;
};
using HelloPtr = std::shared_ptr<Hello>;

// Where frames for one account go.
struct Target {
    std::optional<QString> url;
    std::optional<QString> relay; // a peer named by relay id
    int kind = 5;
    QString behind; // kind 6: the relay id behind the url
    bool far = false;
};

// A home record's source budget.
struct Checks {
    Count hour, burst, share;
};

// The half of the relay that talks to other relays: its key and card, the
// links it dials, the peers it queues frames for, and the questions and
// records that travel between relays.
class Federation : public QObject, public relay::Federation {
    Q_OBJECT
public:
    using Dial = std::function<QCoro::Task<HubSocket *>(QString address)>;

    Federation(FedConfig config, std::optional<QString> folder, Dial dial, std::shared_ptr<HomeBook> book,
               QObject *parent = nullptr);
    ~Federation() override;

    // The relay core's side.
    bool isOff() const override { return _config.mode == FedMode::off; }
    stelvane::Json card() const override;
    QByteArray signReached(const QByteArray &challenge, const QString &name) const override;
    void start() override;
    void stop() override;
    bool hasQueued() const override;
    void bind(FederationCore core) override;
    void incoming(HubSocket *socket, const stelvane::Json &dial, const QByteArray &challenge,
                  const QString &from) override;
    bool pass(const QString &to, const QString &from, const QByteArray &payload, PassAnswer done,
              const QString &place) override;
    bool takes(const stelvane::Json &request) const override;
    void said(const QString &account, const stelvane::Json &request,
              std::function<void(const stelvane::Json &)> reply, const QString &place) override;

    const QString &id() const { return _id; }
    const QByteArray &key() const { return _key; }
    const FedConfig &config() const { return _config; }
    HomeBook &book() { return *_book; }
    bool stopped() const { return _stopped; }
    bool hosted() const { return !isOff() && !_config.via.isEmpty(); }

    struct ViaState {
        bool linked = false;
        bool stays = false;
        std::optional<qint64> nextTry;
        std::optional<QString> problem;
    };
    std::optional<ViaState> viaLink() const;

    static QByteArray reachedMessage(const QByteArray &challenge, const QString &name);
    QString placeMark(const QString &text);
    std::optional<int> homeLinkNumber() const { return std::nullopt; }
    bool guestLinkOpen(int number) const override;
    void roomBackTo(int linkNumber, quint32 number, bool text, const QByteArray &said) override;
    // A said part: 0 and UTF-8 text, or 1 and bytes; none when unreadable.
    static QByteArray _said(bool text, const QByteArray &said);
    static std::optional<std::pair<bool, QByteArray>> _unsaid(const QByteArray &part);
    static bool _hex(const stelvane::Json &value, int length);
    static QByteArray _unhex(const QString &text);
    static std::optional<QString> hubAt(const QString &text);
    static bool writePrivately(const QString &file, const QByteArray &bytes, QString *error = nullptr);
    static QByteArray _sized(const QString &text);
    static QByteArray dialBytes(const QString &theirId, const QByteArray &ourChallenge, const QString &address,
                                const QString &ownId, const QByteArray &theirChallenge, bool stay,
                                const QString &extra = {});
    static QByteArray answerBytes(const QString &theirId, const QByteArray &ourChallenge, const QString &address,
                                  const QString &ownId);
    static qint64 backoff(int n);
    static qint64 pauseAfter(int n);

    // Home records: the gate every record passes.
    QString _takeRecord(const stelvane::Json &record, const QString &source, bool byOwner = false,
                        std::optional<int> perHour = std::nullopt);

    // Room traffic for sockets whose rooms live elsewhere: never, here.
    bool roomsAway() const { return false; }
    bool roomTo(int number, const QString &account, const QString &device, const QByteArray &said,
                const QString &place);
    void roomEnded(int number);

    void tick();

    // Circle relays and grants.
    std::vector<stelvane::Json> _ownGrants() const;
    bool _circle() const { return !_ownGrants().empty(); }
    std::vector<stelvane::Json> _helloGrants() const;
    QSet<QString> ownGrantRooms() const;
    void _lookAtGrants(qint64 now);
    void setCircleStore(CircleKeeper *store) { _circleStore = store; }
    const QSet<QString> &withdrawnRooms() const { return _withdrawnRooms; }

    // The public share.
    bool _sharesPublic() const { return !isOff() && _config.sharePublic; }
    void _heardPublic(Link &link, const stelvane::Json &message);
    bool _publicFrame(const Link &link, const stelvane::Json &message) const;
    bool carriesSecondHop(const QString &fromRelay, const QString &toRelay) const;
    void _tickPublic(qint64 now);
    struct PublicShare {
        int count = 0;
        QString state;
        std::optional<qint64> wait;
    };
    PublicShare publicShare() const;
    PublicStore *publicStore() const { return _publicStore.get(); }

    // Hands an account's shared directory request to the directory relay.
    void passDir(const QString &account, const stelvane::Json &request,
                 std::function<void(const stelvane::Json &)> reply);

    // Account moves between relays.
    void tellMove(const MoveEntry &entry);
    bool _mayTakeMove(const Link &link, const QString &senderKey, const stelvane::Json &entry);
    void _takeMove(const stelvane::Json &statement, const QString &source, std::optional<int> perHour);
    bool farMoved(const QString &oldId) const { return _farMoved.contains(oldId); }

    // Seen by tests.
    const std::vector<LinkPtr> &links() const { return _links; }
    HopLinks &hops() { return _hops; }
    PeerPtr peerOf(const QString &key) const;
    std::size_t peerCount() const { return _peers.size(); }
    qint64 queuedTotal() const { return _queuedBytes; }
    void setRandom(std::function<QByteArray(int)> random) { _random = std::move(random); }
    QByteArray _sign(const QByteArray &message) const;

    // Peers and links.
    PeerPtr _peer(const QString &key, const std::optional<QString> &relay, const std::optional<QString> &url);
    PeerPtr _peerAt(const QString &url);
    PeerPtr _peerNamed(const QString &relay);
    LinkPtr _linkFor(const Peer &peer) const;
    bool _mayLink(const std::optional<QString> &relay, const std::optional<QString> &url, bool toLearn = false) const;
    bool _listed(const QSet<QString> &set, const std::optional<QString> &relay, const std::optional<QString> &url) const;
    void _wantLink(const PeerPtr &peer);
    void _failed(const PeerPtr &peer, const QString &why, bool refused = false);
    void _giveUp(const PeerPtr &peer);
    bool _refusedNow(const Peer &peer) const;
    bool _deadNow(const QString &url) const;
    bool _mayAddRelay(const QString &account, const QString &place);
    bool established(const QString &account) const;

    // Queue and pacing.
    QString _enqueue(const PeerPtr &peer, const OutPtr &out);
    void _dequeue(const OutPtr &out);
    void _pump(const PeerPtr &peer);
    void _fly(const LinkPtr &link, const OutPtr &out);
    Meter &_meter(const QString &key);
    Sender &_sender(const QString &account);
    Sender *_origin(const QString &place);
    bool _room();

    // Frames.
    bool _send(const Target &target, const QString &to, const QString &from, const QByteArray &payload,
               PassAnswer done, const QString &by, bool forStanding, const QString &place);
    std::optional<Target> _targetOf(const HomeRecord &record, bool forStanding = false) const;
    void _took(const LinkPtr &link, const QByteArray &frame, int headerLength, const QString &standingRelay);
    // A taken frame for one of our accounts, or passed on toward its home.
    void _tookForAccount(const LinkPtr &link, quint32 id, const QString &to, const QString &from, const QByteArray &payload);
    // A taken frame for an account behind a relay this one stands for.
    void _tookForStanding(const LinkPtr &link, quint32 id, const QString &to, const QString &from, const QByteArray &payload,
                          const QString &standingRelay);
    void _ackOrNak(const Link &link, quint32 id, const QString &err);
    PassAnswer _onwardAnswer(const LinkPtr &link, quint32 id); // back on the link, by the same id
    bool _speaksFor(const Link &link, const QString &account);
    bool _isSelf(const HomeAddress &address) const;
    bool _isSelfUrl(const QString &url) const;
    bool _mayStand(const QString &relay) const;
    void _give(const LinkPtr &link, const QString &account, bool again = false);
    void _changed();

private:
    struct In;

    // The steps of one tick, in the order it takes them.
    void _closeSlowHellos(qint64 now);
    void _tickLinks(qint64 now);
    void _tickPeers(qint64 now);
    void _keepLinksAwake(qint64 now);
    void _dialViaAgain();
    void _sweep(qint64 now);

    void _loadKey();
    QByteArray _freshScalar() const;
    QByteArray _randomBytes(int n) const;
    bool _viaOrKept(const QString &address) const;
    bool _isKeptUrl(const QString &address) const;
    QString _whoOf(const Link &link) const;
    // Own circle grants or managers make the via link worth watching.
    bool _staysAwake() const { return _awake; }

    void _open(PeerPtr peer, QString address);
    void _helloHeard(const HelloPtr &hello, const QString *text, const QByteArray *bytes);
    // Their hello with its challenge: we dial with ours (or find we reached ourselves).
    void _helloChallenged(const HelloPtr &hello, const stelvane::Json &m, const QString &address, bool viaOrKept);
    // Their answer to our dial: checked, then the link stands.
    void _helloAnswered(const HelloPtr &hello, const stelvane::Json &m, const QString &address, bool viaOrKept);
    void _helloNo(const HelloPtr &hello, const QString &why, bool refused = true);
    void _helloGone(const HelloPtr &hello);
    void _linked(const LinkPtr &link);
    void _lost(const LinkPtr &link);
    void _isMe(const PeerPtr &peer);
    void _admit(const std::shared_ptr<In> &in, const stelvane::Json &dial, const QByteArray &challenge);
    void _watch(const LinkPtr &link);

    void _heard(const LinkPtr &link, const QString *text, const QByteArray *bytes);
    void _tell(const Link &link, const stelvane::Json &object) const;
    void _answered(const LinkPtr &link, const stelvane::Json &answer);
    void _dropAnswered();
    void _sendAsks(const PeerPtr &peer, const LinkPtr &link);
    void _whoisHeard(const LinkPtr &link, const stelvane::Json &message);
    void _dirHeard(const LinkPtr &link, const stelvane::Json &message);
    void _homeHeard(const LinkPtr &link, const stelvane::Json &message);
    void _roomFrame(const LinkPtr &link, const QByteArray &frame);
    void _manageHeard(const LinkPtr &link, const stelvane::Json &message);
    void _moveHeard(const LinkPtr &link, const stelvane::Json &message);
    void _circleSaid(const LinkPtr &link, const stelvane::Json &message);
    void _hopOpened(const LinkPtr &link, const stelvane::Json &message);
    void _ownersAsked(const LinkPtr &link, const stelvane::Json &message);
    void _publicSaid(const LinkPtr &link, const stelvane::Json &message);
    void _sendGrants();
    void _forget(const LinkPtr &link, const QString &reason);
    Moves *_moves() const;
    void _whoisFromApp(const QString &account, const stelvane::Json &request,
                       std::function<void(const stelvane::Json &)> reply, const QString &place);
    void _dirFromRelay(const LinkPtr &link, quint32 q, const stelvane::Json &said);
    bool _mayLookUp(const QString &account);
    // Asks the directory relay who holds a name; answer gets {"id","key"} (and
    // "home"), or {"none": true} with a reason.
    void _askDirectory(const QString &name, std::function<void(const stelvane::Json &)> answer);
    stelvane::Json _checkedWhois(const stelvane::Json &answer, const QString &source);
public:
    ManageDoor &manage();
private:
    std::optional<int> _othersShare(const QString &source) const;
    // A source's counts, made the newest; the least used go past 50000.
    Checks &_checksOf(const QString &source);

    FedConfig _config;
    std::optional<QString> _folder;
    Dial _dial;
    std::shared_ptr<HomeBook> _book;
    DialGuard _dialGuard;
    std::function<QByteArray(int)> _random;
    FederationCore _core;

    QByteArray _scalar;
    QByteArray _key;
    QString _id;

    stelvane::Timer *_tickTimer = nullptr;
    stelvane::Timer *_saveTimer = nullptr;
    bool _stopped = false;
    bool _awake = false;
    std::unique_ptr<ManageDoor> _manage;
    HopLinks _hops;

    QHash<QString, PeerPtr> _peers;
    std::vector<LinkPtr> _links;
    std::vector<HelloPtr> _hellos;
    std::vector<std::shared_ptr<In>> _ins;

    store::LinkedMap<qint64> _meUrls;
    store::LinkedMap<std::pair<qint64, QString>> _believedKeys;
    store::LinkedMap<qint64> _linkedUrls;
    store::LinkedMap<qint64> _givenUpUrls;
    QByteArray _placeSecret;

    qint64 _queuedBytes = 0;
    qint64 _standingBytes = 0;
    std::unordered_map<QString, Share> _senderShares;
    store::LinkedMap<Meter> _meters;
    store::LinkedMap<Sender> _senders;
    store::LinkedMap<Sender> _origins;
    Count _newRelays; // relay-wide budget of relays named by new accounts
    store::LinkedMap<Checks> _checks;
    store::LinkedMap<Count> _lookups;
    store::LinkedMap<std::pair<stelvane::Json, qint64>> _directoryCache;
    Count _takesPerSecond;

    std::unique_ptr<CircleGrantsFile> _circleGrants;
    std::optional<qint64> _grantsLookedAt;
    QSet<QString> _withdrawnRooms;
    CircleKeeper *_circleStore = nullptr;
    std::unique_ptr<PublicStore> _publicStore;

    bool _merging = false;
    store::LinkedMap<bool> _farMoved;
    store::LinkedMap<Count> _movesByRelay;
    Count _movesPerDay;
};

} // namespace quorvel::relay::fed
