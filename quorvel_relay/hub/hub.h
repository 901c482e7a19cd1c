#pragma once

#include "quorvel_relay/hub/wire.h"

#include "quorvel_relay/accounts/account_moves.h"
#include "quorvel_relay/accounts/pass_phrase.h"
#include "quorvel_relay/accounts/presence.h"
#include "quorvel_relay/accounts/sign_in_gate.h"
#include "quorvel_relay/accounts/sign_in_records.h"
#include "quorvel_relay/accounts/turn_credentials.h"
#include "quorvel_relay/hub/hub_socket.h"
#include "quorvel_relay/hub/seams.h"
#include "stelvane_base/json.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane { class Timer; }
namespace stelvane::web { class HttpExchange; }

namespace quorvel::relay {

class WireBudget;
class Traffic;

struct RelayPlace {
    QString city;
    double lat = 0;
    double lon = 0;
    stelvane::Json toJson() const;
};

// What the host gives the relay core; the core reads no file at construction.
struct HubOptions {
    std::optional<QString> folder;
    Federation *federation = nullptr;       // none: no federation (off)
    qint64 heldBudget = 25165824;
    std::optional<QString> heldFolder;
    QStringList helpers;
    bool mayKeep = false;
    QStringList names;
    QString relayId;
    std::optional<RelayPlace> place;
    qint64 keptBudget = 8388608;
    WireBudget *wireBudget = nullptr;       // none: the shared budget
    MovesView *moves = nullptr;             // none: account moves on the folder, or in memory without one
    QString passPhrase;                     // empty: the relay asks for none
    TurnConfig turn;                        // TURN servers given to rooms' members
    Traffic *traffic = nullptr;             // none: the wire budget's (metering off without one)
    // Makes the held store on a folder; none: the relay's segment-log store.
    std::function<std::unique_ptr<HeldKeeper>(const QString &folder)> makeStore;
    // The network's account and handle directories, where this relay keeps
    // them: the signed-in account and its request; none: refused as usual.
    std::function<std::optional<stelvane::Json>(const QString &account, const stelvane::Json &request)> directory;
};

// One held or kept frame.
struct Held {
    std::optional<QByteArray> bytes;
    qint64 at = 0;
    qint64 storeId = 0;
    qint64 size = 0; // length << 9 | mail flag 256 | kind byte
    quint64 place = 0;
    // mail only
    std::optional<QString> byDevice;
    quint64 from = 0;
    // kept only: the token hash the frame was kept under when it differs from its box's
    QString hash;

    static qint64 sizeWord(qint64 length, bool mail, int kind) { return (length << 9) | (mail ? 256 : 0) | (kind & 0xff); }
    qint64 length() const { return size >> 9; }
    int kind() const { return int(size & 0xff); }
    bool isMail() const { return (size & 256) != 0; }
    bool quiet() const { return kind() == 8; }
};
using HeldPtr = std::shared_ptr<Held>;

// What one network place uses of the relay's keeping.
struct PlaceUse {
    qint64 keptBytes = 0, keptFrames = 0, keptBoxes = 0, heldBytes = 0, heldFrames = 0;
    bool idle() const { return !keptBytes && !keptFrames && !keptBoxes && !heldBytes && !heldFrames; }
};

// A refilling allowance of signature checks.
struct Allowance {
    double tokens = 0;
    qint64 filledAt = 0;
    bool has(double n, qint64 now, double rate, double most);
    bool full(qint64 now) { return has(2000, now, 20, 2000); }
};

// One signed-in account socket.
struct End {
    quint64 id = 0; // its name in presence
    QString account;
    QString place;
    QPointer<HubSocket> socket;
    QString device;
    bool stamps = false;
    bool greetsOne = false;
    bool away = false;
    QSet<QString> rooms;
    QSet<QString> looking;
    QSet<QString> toldMoved;
    Allowance allowance{400, 0};
    bool isOpen() const { return socket && socket->isOpen(); }
};
using EndPtr = std::shared_ptr<End>;

struct Room {
    QString tokenHash;
    QString place;
    bool used = false;
    std::optional<QString> owner;
    QString ownerAccount;
    QSet<QString> admins;
    bool adminsOnly = false;
    qint64 grantsVersion = -1;
    // account -> its sockets in the room, in join order
    std::vector<std::pair<QString, std::vector<EndPtr>>> members;

    std::vector<EndPtr> *socketsOf(const QString &account);
    QStringList accounts() const;
    void removeAccount(const QString &account);
};
using RoomPtr = std::shared_ptr<Room>;

struct KeptBox {
    QString hash;
    quint64 place = 0;
    std::deque<HeldPtr> frames;
    qint64 bytes = 0;
    qint64 inMemory = 0;
    int reactions = 0;
};
using KeptBoxPtr = std::shared_ptr<KeptBox>;

// The relay core: signed-in account sockets, delivery of sealed frames,
// held mail and rooms. Everything runs on the one event loop.
class Hub : public QObject {
    Q_OBJECT
public:
    static constexpr int kMostOpen = 200;
    static constexpr int kMostPerPlace = 50;
    static constexpr int kMostEndsPerAccount = 8;
    static constexpr qint64 kHelloMs = 10000;
    static constexpr qint64 kMaxFrame = wire::kMostFrame;
    static constexpr qint64 kDayMs = 86400000;
    static constexpr qint64 kHeldAgeMs = 30 * kDayMs;

    explicit Hub(HubOptions options, QObject *parent = nullptr);
    ~Hub() override;

    void start();
    void stop();
    bool stopped() const { return _stopped; }

    // The door: a WebSocket upgrade request on a path ending in "/hub".
    void accept(stelvane::web::HttpExchange *exchange);
    // Starts the life of one socket; the core takes ownership of it.
    void attach(HubSocket *socket, const QString &from = {}, bool own = false,
                const std::optional<QString> &reachedAs = std::nullopt);

    int connected() const;
    int openCount() const { return _open; }
    Traffic *traffic() const;
    WireBudget *wireBudget() const { return _budget; }
    qint64 startedAt() const { return _startedAt; }
    MovesView &moves() { return *_moves; }
    PassPhrase &passPhrase() { return *_pass; }
    SignInRecords &signInRecords() { return *_records; }
    Presence &presence() { return _presence; }

    // Places (client addresses as counted for limits).
    static QString clientOf(const std::optional<QHostAddress> &peer, const std::optional<QString> &forwarded);
    static QString placeOf(const QString &address);
    static bool _privateAddress(const QHostAddress &address);
    static bool _placeKnown(const QString &place);
    static quint64 _placeNo(const QString &place);

    static QStringList linkHelpers(const QStringList &list);
    static QSet<QString> hubNames(const QStringList &list);
    static QString nameOf(const QByteArray &key);
    static QString anchoredName(const QByteArray &base, const QByteArray &owner);
    static QString adminsOnlyName(const QByteArray &base, const QByteArray &owner);
    static QByteArray signedV1(const QByteArray &challenge);
    static QByteArray signedV2(const QString &host, const QByteArray &challenge);
    static bool _hex(const stelvane::Json &value, int length);

    // Frames that another relay passed in: true delivered and shown, false held
    // or invisible, none refused.
    std::optional<bool> deliver(const QString &to, const QString &from, const QByteArray &payload);
    QByteArray _forDevice(const End &end, const QByteArray &frame, const std::optional<QString> &byDevice) const;
    static QByteArray stamped(const QByteArray &frame, const QString &device);
    bool _isHere(const QString &account) const;
    bool _present(const QString &account) const;
    bool _shown(const QString &account) const;
    // Here, seen here before, or living here (no home book without a federation).
    bool _knows(const QString &account) const { return _presence.knows(account, false); }

    // Held mail.
    bool _hold(const QString &account, const QByteArray &frame, const std::optional<QString> &byDevice = std::nullopt,
               const QString &place = {});
    int toRead(const QString &account) const;
    int heldCount() const { return int(_heldCount); }
    qint64 heldBytes() const { return _heldBytes; }
    qint64 heldInMemory() const { return _heldInMemory; }
    int heldFor(const QString &account) const;
    void sweep();

    // Rooms.
    int roomCount() const { return int(_rooms.size()); }
    int keptCount() const { return int(_keptCount); }

Q_SIGNALS:
    void signedIn(const QString &account);

private:
    struct Conn;
    struct HelloRecord { qint64 at = 0; int fails = 0; qint64 next = 0; };

    // One socket's life.
    void _heardText(Conn *conn, const QString &text);
    void _heardBinary(Conn *conn, const QByteArray &bytes);
    void _signIn(Conn *conn, const stelvane::Json &hello, bool pacedRetry);
    void _fullSignIn(Conn *conn, const stelvane::Json &hello, const QString &account);
    void _bad(Conn *conn, const QString &err, bool counted);
    void _leave(HubSocket *socket);
    void _retire(const QString &account);
    bool _moved(const QString &account) const;
    std::optional<stelvane::Json> _moveOf(const QString &account) const;
    bool _invisible(const QString &account) const;
    void _dispatch(const EndPtr &end, stelvane::Json message);
    void _tell(HubSocket *socket, const stelvane::Json &object) const;
    void _tellEnd(const EndPtr &end, const stelvane::Json &object) const { _tell(end->socket, object); }
    Conn *_connOf(HubSocket *socket);

    void _helloState(const QString &place, qint64 now);
    void _helloFailed(const QString &place);
    std::optional<qint64> _helloTurn(const QString &place);

    // Frames.
    void _packet(const EndPtr &end, const QByteArray &bytes);
    void _direct(const EndPtr &end, const QByteArray &bytes);
    void _roomFrame(const EndPtr &end, const QByteArray &bytes);
    void _toldMoved(const EndPtr &end, const QString &account);

    // Held mail internals.
    HeldKeeper *_heldStore();
    bool _mayStore() const;
    bool _storeUsable();
    void _mailIn(const HeldPtr &held);
    void _mailOut(const HeldPtr &held);
    PlaceUse *_useOf(quint64 place);
    void _useDone(quint64 place);
    void _unstore(const HeldPtr &held);
    std::vector<MaybeBytes> _read(const std::vector<HeldPtr> &frames);
    void _holdAgain(const QString &account, const std::vector<HeldPtr> &frames);
    void _loadHeld();
    void _handOver(HubSocket *socket, std::vector<HeldPtr> frames,
                   std::function<QByteArray(const HeldPtr &, const QByteArray &)> as,
                   std::function<void(size_t)> notGiven = nullptr, std::function<void()> gone = nullptr);

    // Rooms and kept frames.
    void _roomSaid(const EndPtr &end, const stelvane::Json &message);
    void _join(const EndPtr &end, const stelvane::Json &message);
    void _leaveRoom(const EndPtr &end, const QString &key);
    void _look(const EndPtr &end, const stelvane::Json &name, const stelvane::Json &token);
    void _unlook(const EndPtr &end, const QString &name);
    RoomPtr _looked(const QString &name) const;
    void _showLookers(const QString &name);
    void _roomGone(const QString &key);
    std::optional<QString> _roomWas(const QString &key);
    QString _keyIn(const EndPtr &end, const QString &name) const;
    static QString _nameOfKey(const QString &key);
    void _onlyAdmins(const QString &key, const RoomPtr &room);
    void _outOfRooms(const EndPtr &end);
    void _takeGrants(const EndPtr &end, const RoomPtr &room, const stelvane::Json &from);
    bool _mayCheck(const EndPtr &end, int n);
    void _grantGood(const QString &key, const QString &value);
public:
    static QByteArray grantsMessage(const QString &owner, qint64 version, const std::vector<std::pair<QString, QString>> &grants);
    static QByteArray grantMessage(const QString &owner, const QString &account);
private:
    void _keep(const QString &key, const QString &hash, quint64 place, const QByteArray &frame);
    std::vector<HeldPtr> _keptFor(const KeptBoxPtr &box, qint64 now, const stelvane::Json &after) const;
    void _trimRoom(const QString &key);
    void _trimKept();
    void _dropKeptFront(const QString &key, const KeptBoxPtr &box);
    void _keptIn(const KeptBoxPtr &box, const HeldPtr &held);
    void _keptOut(const KeptBoxPtr &box, size_t count, size_t start = 0);
    void _keptBoxGone(const QString &key);

    // Guests from other relays.
    void _guestSaid(int link, quint32 number, const QString &account, const QString &device, bool text,
                    const QByteArray &said, const QString &place);
    void _guestGone(int link, quint32 number);
    void _guestsGone(int link);
    void _guestLeft(const EndPtr &guest);

    HubOptions _options;
    Federation _noFederation;
    Federation *_federation;
    std::unique_ptr<MovesView> _ownMoves;
    MovesView *_moves;
    AccountMoves *_accountMoves = nullptr;
    Traffic *_traffic = nullptr;
    WireBudget *_budget;
    QSet<QString> _names;
    QStringList _helpers;
    QString _relayId;
    qint64 _startedAt = 0;
    bool _started = false;
    bool _stopped = false;

    int _open = 0;
    QHash<QString, int> _socketsByPlace;
    QSet<QString> _challenges;
    std::map<HubSocket *, std::unique_ptr<Conn>> _conns;
    QHash<QString, std::vector<EndPtr>> _ends;
    std::list<QString> _helloOrder;
    QHash<QString, std::pair<HelloRecord, std::list<QString>::iterator>> _helloFailures;
    std::unique_ptr<PassPhrase> _pass;
    std::unique_ptr<SignInRecords> _records;
    std::unique_ptr<SignInGate> _gate;
    Presence _presence;
    quint64 _nextEnd = 0;

    // Held mail.
    bool _storeMade = false;
    std::unique_ptr<HeldKeeper> _store;
    QHash<QString, std::deque<HeldPtr>> _heldMail;
    qint64 _heldBytes = 0;
    qint64 _heldCount = 0;
    qint64 _heldInMemory = 0;
    std::map<quint64, PlaceUse> _usesByPlace;

    // Rooms and kept frames.
    QHash<QString, RoomPtr> _rooms;
    QHash<QString, int> _roomCounts;
    std::list<std::pair<QString, std::pair<qint64, QString>>> _endedRooms;
    QHash<QString, std::vector<std::pair<std::weak_ptr<End>, QString>>> _lookers;
    std::list<std::pair<QString, KeptBoxPtr>> _keptOrder;
    QHash<QString, std::list<std::pair<QString, KeptBoxPtr>>::iterator> _keptBoxes;
    qint64 _keptBytes = 0;
    qint64 _keptCount = 0;
    qint64 _keptInMemory = 0;
    std::list<std::pair<QString, QString>> _grantOrder;
    QHash<QString, std::list<std::pair<QString, QString>>::iterator> _grants;
    QHash<QString, Allowance> _checkAllowances;

    // Guests by link number + "/" + guest number; those that said they are present.
    QHash<QString, EndPtr> _guests;
    QHash<int, int> _guestsPerLink;
    QSet<quint64> _presentGuests;

    stelvane::Timer *_homeTimer = nullptr;
    stelvane::Timer *_sweepTimer = nullptr;
};

} // namespace quorvel::relay
