#pragma once

// The network facade: the account's identity on the network, the known
// peers, the carriers and the switchboard, and the one door through which
// the rest of the app sends to people and hears what arrives.

#include "quorvel_messaging/net/carrier.h"
#include "quorvel_messaging/net/own_room.h"
#include "quorvel_messaging/net/places.h"
#include "quorvel_messaging/net/seen_envelopes.h"
#include "quorvel_messaging/net/switchboard.h"
#include "stelvane_crypto/forward_secrecy.h"
#include "stelvane_crypto/net_signer.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane {
class Timer;
}

namespace quorvel {

class HostedRelay;
class Moves;
class NameWatch;
class Net;
class PhoneTexts;
class Tunnel;

namespace lan {
class LanCarrier;
class LanSockets;
} // namespace lan

class ChoiceStore;
class HubCarrier;
class Homes;
class LoraCarrier;
class LoraRoute;
class RoutesKept;

// One line of the network's recent events.
struct NetEvent {
    QString text;
    std::optional<QString> via;
    qint64 at = 0;
};

// An account's presence as the relay reports it.
struct Presence {
    bool away = false;
    bool busy = false;
    std::optional<qint64> lastSeen;
    bool online = false;
};

struct HubRelay;
struct RelayCheck;

// What choosing a relay came to: the user said no, or the problem, or
// neither when the relay is in use now.
struct UseRelayResult {
    bool declined = false;
    std::optional<QString> problem;
};

struct NetTest {
    Delivery delivery;
    qint64 tookMs = 0;
};

// What the network start takes from the rest of the app: the identity, the
// peers, the secret store, the relay carrier's maker, the phone link's
// texts and the hosted relay's maker.
struct NetSetup {
    std::shared_ptr<stelvane::crypto::NetSigner> signer;
    // Asked for the signer when none is given (the phone link's identity).
    std::function<QCoro::Task<std::shared_ptr<stelvane::crypto::NetSigner>>()> identity;
    // Reads one secret of the phone link; none: no secrets are kept here.
    std::function<QCoro::Task<std::optional<QString>>(QString name)> secretRead;
    // Where the relay's pass phrase is kept (one text under "relay_pass");
    // none: in memory only.
    std::shared_ptr<stelvane::crypto::FsStore> passStore;
    // Whether this device follows a phone, and so runs no network of its
    // own; none: it does not.
    std::function<bool()> followsPhone;
    // The known peers (friends with their pairwise keys).
    std::function<QCoro::Task<std::vector<Peer>>()> peers;
    // The ids among the peers that are friends, given the set worked out
    // before; none: every peer. Asked only while the local network is on.
    std::function<QCoro::Task<QSet<QString>>(std::vector<Peer> peers, QSet<QString> before)> friendsAmong;
    // Calls changed whenever the peers may have changed (the preferences,
    // the buddy list) while context lives; none: read at the start only.
    std::function<QMetaObject::Connection(QObject *context, std::function<void()> changed)> peersChanged;
    // The account's own-devices key, when known.
    std::optional<QByteArray> ownKey;
    // Fetches the own-devices key when none is known yet; none: not fetched.
    std::function<QCoro::Task<std::optional<QByteArray>>()> mineKey;
    // Where forward-secrecy secrets are kept; in memory when none.
    std::shared_ptr<stelvane::crypto::FsStore> secrets;
    // Where the routes used lately are kept; none: not kept.
    std::shared_ptr<stelvane::crypto::FsStore> routesStore;
    // The account-moves record: whether an id started over with new keys.
    std::function<bool(const QString &id)> retired;
    // Makes the relay carrier for an address; none: the relay-server carrier.
    std::function<Carrier *(const QString &url, std::shared_ptr<stelvane::crypto::NetSigner> signer, QObject *parent)>
        hubMaker;
    // The way out the network follows and its relay carrier dials through;
    // none: the network follows none and the relay carrier keeps its own
    // default. The account-moves record the relay carrier uses; none: it
    // takes no move.
    Tunnel *wayOut = nullptr;
    Moves *moves = nullptr;
    // Makes the local network's sockets; none: no local-network route.
    std::function<std::unique_ptr<lan::LanSockets>()> lanGround;
    // Makes the phone's data texts for the SMS route (the route owns them);
    // none: the route never comes up.
    std::function<PhoneTexts *()> phoneTexts;
    // Makes the relay this app hosts, once the network is up; none: no
    // hosted relay.
    std::function<std::unique_ptr<HostedRelay>(Net &net)> hostedRelay;
};

class Net : public QObject, public PeerBook {
    Q_OBJECT
public:
    static constexpr int kMostEvents = 30;

    explicit Net(QObject *parent = nullptr);
    // On the client's folders: the routes and the ledger keep their files
    // under its kept root.
    explicit Net(Places places, QObject *parent = nullptr);
    ~Net() override;

    // The network's default relay address; a setting of the build that
    // tests point at a relay on loopback.
    static QString homeHub();
    static void setHomeHub(const QString &url);

    // The post-quantum choice as the start read it or it was last set; on
    // before the start.
    bool postQuantumNow() const { return _postQuantumNow; }

    // Starts the network once; later calls do nothing.
    QCoro::Task<void> start(ChoiceStore *state, NetSetup setup);
    QCoro::Task<void> shutdown();
    bool started() const { return _switchboard != nullptr; }
    // The relay hosted in this process, made after the start; none before.
    HostedRelay *hostedRelay() const { return _relayHost.get(); }
    const std::optional<QString> &setupProblem() const { return _setupProblem; }

    // Options name what differs from an ordinary send (metered carriers
    // allowed, only some carriers, urgent); no default arguments, which g++ 12
    // mishandles in coroutines.
    QCoro::Task<Delivery> send(Peer peer, Envelope envelope);
    QCoro::Task<Delivery> send(Peer peer, Envelope envelope, SendOptions options);
    QCoro::Task<NetTest> test(Peer peer, std::optional<QString> route);

    // Reasons to keep the relay link up even with the network off or no peers.
    QCoro::Task<void> want(QString reason, bool on);
    QCoro::Task<void> apply();
    QCoro::Task<void> refresh();

    bool on() const;
    bool lanOn() const;
    // The stored relay, or the default one when none is stored or the stored
    // address cannot be dialled.
    QString hubUrl() const;
    // A stored relay address found unusable at start: kept under
    // "net_hub_set_aside" and replaced by the default relay.
    const std::optional<QString> &hubSetAside() const { return _hubSetAside; }
    ChoiceStore *state() const;
    // Moves the device to the relay ("" for the default one): the home record
    // first, then a new relay carrier. An address that cannot be dialled is
    // refused with a UserError, and nothing changes.
    QCoro::Task<void> setHub(QString address, std::optional<HubRelay> relay);
    QCoro::Task<void> setHub(QString address, std::optional<HubRelay> relay, std::optional<QString> pass);
    // Checks the relay first and moves to it; switches the automatic choice off.
    QCoro::Task<UseRelayResult> useRelay(QString address);
    // askFirst: go on at all? decide: the user's answer once the check is in.
    struct RelayDecision {
        std::optional<QString> pass;
        bool yes = false;
    };
    using AskFirst = std::function<QCoro::Task<bool>(QString address)>;
    using Decide = std::function<QCoro::Task<RelayDecision>(QString address, RelayCheck check)>;
    QCoro::Task<UseRelayResult> useRelay(QString address, AskFirst askFirst, Decide decide);
    bool onDefaultHub() const { return hubUrl() == homeHub(); }
    // The relay id of the relay hosted in this app, or none.
    std::optional<QString> hostedHere() const;

    // Route switches (net_switches.cpp): each stores its choice, applies the
    // route set-up again where needed and tells listeners.
    QCoro::Task<void> setOn(bool on);
    QCoro::Task<void> setRoute(QString route, bool on);
    QCoro::Task<void> setLan(bool on);
    QCoro::Task<void> setDirect(bool on);
    bool directChosen() const;
    // The way out changed: the Direct route follows it and the relay redials.
    QCoro::Task<void> tunnelChanged();
    bool callDirectWith(const QString &id, const std::function<bool(const QString &)> &action) const;
    bool helpersOnly() const;
    void setHelpersOnly(bool on);
    bool postQuantum() const;
    void setPostQuantum(bool on);
    bool postQuantumElsewhere() const;
    static bool postQuantumIn(const QString &text);
    // Keeps the pass phrase for the relay in use and signs in again with it.
    QCoro::Task<void> setRelayPass(QString pass);
    static constexpr qint64 fsRetryMs = 30000;
    // Adds a line to the recent events.
    void addNote(const QString &text) { note(text, std::nullopt); }
    static bool isFormerDefaultHub(const QString &address);

    std::optional<Peer> byId(const QString &id) const override;
    std::vector<Peer> people() const;
    std::vector<Peer> friends() const;

    // The presence mode ("online", "away", "busy" or "invisible") and the
    // app's idle flag; both go to the relay and local-network carriers, and
    // each setting tells onlineShown.
    void setMode(const QString &mode);
    void setAway(bool away);
    bool away() const { return _away; }
    // Whether the user counts as online in the app: online or busy, not away.
    bool showsOnline() const;
    std::optional<Presence> presenceOfId(const QString &id) const;
    const QString &mode() const { return _mode; }
    // Accounts whose presence the relay is asked for besides the peers.
    void watch(const QStringList &ids);
    const QSet<QString> &watched() const { return _watched; }
    // Counts presence changes of the relay in use and changes of relay.
    int presenceTick() const { return _presenceTick; }

    Switchboard *switchboard() const { return _switchboard; }
    Carrier *hub() const { return _hub; }
    // The device's push registration that the relay keeps (none unless set);
    // setting it tells the relay carrier, and every carrier made later.
    const std::optional<stelvane::Json> &push() const { return _push; }
    void setPush(std::optional<stelvane::Json> push);
    Homes *homes() const { return _homes; }
    stelvane::crypto::ForwardSecrecy *forwardSecrecy() const { return _fs; }
    // Forgets which routes reached whom: the switchboard's record and the kept one.
    QCoro::Task<void> forgetRoutesUsed();
    // The kept files of the network: one file a key in the folders of the
    // kinds "routes" and "ledger". Each network's makers are replaceable;
    // each use asks for a new store.
    using StoreMaker = std::function<std::shared_ptr<stelvane::crypto::FsStore>()>;
    std::shared_ptr<stelvane::crypto::FsStore> defaultRoutesStore() const;
    std::shared_ptr<stelvane::crypto::FsStore> defaultLedgerStore() const;
    StoreMaker &routesStore() { return _routesMaker; }
    StoreMaker &ledgerStore() { return _ledgerMaker; }
    // What signing out forgets of the network, in order: the ledger's
    // entries, the route use, the username watch, then the ledger's and the
    // watch's settings. Failures are logged and passed over.
    QCoro::Task<void> forgetOnSignOut(NameWatch *watch, ChoiceStore *state);
    const QString &deviceId() const { return _deviceId; }
    const std::optional<QString> &me() const { return _me; }
    // The account's signing identity once the network has started.
    std::shared_ptr<stelvane::crypto::NetSigner> signer() const { return _setup.signer; }
    // The way out this network was started on; none before, or without one.
    Tunnel *wayOut() const { return _setup.wayOut; }
    // This account as a peer: its id with the own-devices key (fetched once
    // when not known yet); none before the identity or the key is known.
    QCoro::Task<std::optional<Peer>> mine();
    // The same from what is known now, without fetching.
    std::optional<Peer> mineNow() const;
    // Sends to the account's own other devices: route word "kept" (the relay
    // keeps it in the own-devices room for devices that come later) or "live";
    // hubOnly and relay as for own_room::sendToOwn.
    QCoro::Task<Delivery> sendMine(Envelope envelope, QString word);
    QCoro::Task<Delivery> sendMine(Envelope envelope, QString word, bool hubOnly, bool relay);
    OwnRoom *ownRoom() const { return _own.data(); }
    // A setting of the app's settings store: "" when unset or without a store;
    // stored without notifying.
    QString recall(const QString &key) const;
    void remember(const QString &key, const QString &text);
    static constexpr qint64 ownHelloEveryMs = 604800000LL;
    static constexpr qint64 ownHelloAgainMs = 60000;
    int helloMisses() const { return _helloMisses; }
    const std::vector<NetEvent> &events() const { return _events; }

    // The LoRa route: the board named (setting lora_host, "" for none), its
    // carrier, the friends heard by radio, and whether greetings are going.
    QString loraBoard() const;
    QCoro::Task<bool> setLoraBoard(QString place);
    LoraCarrier *lora() const;
    // The local-network carrier; none without local-network sockets.
    lan::LanCarrier *lan() const;
    // Counts every change of the local-network carrier (found devices,
    // links); lanChanged tells each. The facade's own listeners hear only of
    // newly linked accounts, at most once in lanSayEveryMs.
    int lanChanges() const { return _lanChanges; }
    static constexpr qint64 lanSayEveryMs = 20000;
    // Counts changes of the switchboard's record of the routes used lately;
    // routesUsedChanged tells each.
    int routesUsedChanges() const { return _routesUsedChanges; }
    std::vector<Peer> loraFriends() const;
    bool loraLooking() const;

    // Handlers of every envelope handed up, called in the order added.
    using ReceivedHandler = std::function<void(const Received &)>;
    int onReceived(ReceivedHandler handler);
    void dropHandler(int handle);
    // What the own-devices room waits for, once the arrivals are handled,
    // before it moves the point the relay replays from: the saves of
    // own-device state still running (the friend port's). None: nothing.
    using OwnSavesWait = std::function<QCoro::Task<void>()>;
    void waitForOwnSaves(OwnSavesWait wait) { _ownSavesWait = std::move(wait); }

    // Who a peer is, in words: name, else address, else the start of the id.
    static QString who(const Peer &peer);

Q_SIGNALS:
    void changed();
    void received(const quorvel::Received &received);
    // Forward secrecy heard a device of another account (replaces: the
    // device id it takes over from, or empty), or saw one of its devices
    // that still seals the older way without naming itself.
    void friendDeviceHeard(const QString &account, const QString &device, const QString &replaces, bool unnamedOld);
    void unnamedOldSeen(const QString &account);
    void presenceTicked(int tick);
    // Whether the user shows as online in Stelvane (online or busy, and not
    // away), told each time the mode or the idle flag is set.
    void onlineShown(bool online);
    void lanChanged(int changes);
    void routesUsedChanged(int changes);

private:
    QCoro::Task<void> readPeers();
    void startRelayHost();
    QCoro::Task<QString> deviceIdFor(ChoiceStore *state);
    void makeHomes(ChoiceStore *state);
    void makeForwardSecrecy(ChoiceStore *state);
    void makeSwitchboard(ChoiceStore *state, std::vector<Carrier *> carriers);
    void makeLan(std::vector<Carrier *> &carriers);
    std::vector<Carrier *> makeCarriers();
    void startRoutes(ChoiceStore *state);
    QCoro::Task<void> flushStores();
    std::vector<Peer> lanPeople() const;
    void lanChangedNow();
    void hostChanged();
    void tellLan();
    void forgetLanTelling();
    Carrier *hubFor(const QString &url, std::shared_ptr<stelvane::crypto::NetSigner> signer);
    void note(const QString &text, std::optional<QString> via);
    void setAsideUnusableHub();
    void onArrival(const Received &r);
    QCoro::Task<bool> restoredHere();
    void keepRoutes();
    QCoro::Task<void> drainTexts();
    QCoro::Task<void> seedRoutes(QPointer<Switchboard> sb, QPointer<RoutesKept> kept);
    // Relay pass phrases and the relay carrier's hooks (net_switches.cpp).
    struct JoinPass {
        QString pass;
        QString url;
    };
    QCoro::Task<std::optional<JoinPass>> _readJoinPass();
    QCoro::Task<void> _keepJoinPass(QString url, QString pass);
    std::optional<QString> _passFor(const QString &url) const;
    void fitHub(Carrier *carrier);
    HubCarrier *_presenceOf(HubCarrier *carrier);
    void _presenceChanged();
    bool _sayOnlineInStelvane();
    void _setDirect(bool on, bool keep);
    void _fsAgain();
    void followWayOut();
    // The own-devices room (net_own.cpp).
    void startOwn();
    void _ownAgain();
    void _ownLetGo(OwnRoom *room);
    QCoro::Task<void> _sayHere(QPointer<OwnRoom> room, bool soon);
    QCoro::Task<void> ownSettled();

    QPointer<ChoiceStore> _state;
    Places _places;
    NetSetup _setup;
    OwnSavesWait _ownSavesWait;
    Switchboard *_switchboard = nullptr;
    QPointer<Carrier> _hub;
    std::optional<stelvane::Json> _push;
    Homes *_homes = nullptr; // a child of this facade
    stelvane::crypto::ForwardSecrecy *_fs = nullptr;
    SeenEnvelopes *_seen = nullptr;
    QPointer<RoutesKept> _routesKept;
    LoraRoute *_lora = nullptr; // a child of this facade
    QPointer<lan::LanCarrier> _lan;
    int _lanChanges = 0;
    int _routesUsedChanges = 0;
    QSet<QString> _lanLinked;
    std::optional<qint64> _lanSaidAt;
    QPointer<stelvane::Timer> _lanTimer;
    QPointer<Carrier> _sms;
    std::vector<Peer> _peers;
    QSet<QString> _friends;
    std::optional<QString> _me;
    std::optional<QString> _setupProblem;
    std::vector<NetEvent> _events;
    std::optional<QString> _hubSetAside;
    QString _deviceId;
    bool _postQuantumNow = true;
    StoreMaker _routesMaker = [this] { return defaultRoutesStore(); };
    StoreMaker _ledgerMaker = [this] { return defaultLedgerStore(); };
    QString _mode = QStringLiteral("online");
    bool _away = false;
    QSet<QString> _watched;
    int _presenceTick = 0;
    QMetaObject::Connection _hubPresence;
    QSet<QString> _wants;
    std::vector<std::pair<int, ReceivedHandler>> _handlers;
    int _nextHandler = 1;
    bool _starting = false;
    std::vector<QMetaObject::Connection> _subs;
    std::unique_ptr<HostedRelay> _relayHost;
    std::optional<int> _hostState; // the hosted relay's state when last seen
    QPointer<PhoneTexts> _texts;
    std::optional<JoinPass> _joinPass;
    QPointer<stelvane::Timer> _fsRetry;
    bool _wayOutHooked = false;
    std::unique_ptr<Tunnel> _ownWayOut;
    // The own-devices room and its announcements.
    std::optional<QByteArray> _myKey;
    QPointer<OwnRoom> _own;
    QMetaObject::Connection _ownUp;
    QMetaObject::Connection _ownHeard;
    QPointer<stelvane::Timer> _helloRetry;
    bool _helloSoon = false;
    QPointer<OwnRoom> _helloing;
    int _helloMisses = 0;
};

} // namespace quorvel
