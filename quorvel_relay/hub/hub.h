#pragma once

#include "quorvel_relay/hub/wire.h"

#include "quorvel_relay/accounts/account_moves.h"
#include "quorvel_relay/accounts/presence.h"
#include "quorvel_relay/accounts/turn_credentials.h"
#include "quorvel_relay/hub/held_mail.h"
#include "quorvel_relay/hub/hub_records.h"
#include "quorvel_relay/hub/hub_socket.h"
#include "quorvel_relay/hub/keeping.h"
#include "quorvel_relay/hub/kept_boxes.h"
#include "quorvel_relay/hub/places.h"
#include "quorvel_relay/hub/rooms.h"
#include "quorvel_relay/hub/seams.h"
#include "quorvel_relay/hub/sign_in_words.h"
#include "stelvane_base/json.h"
#include "stelvane_base/web/ping_schedule.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>

namespace stelvane { class Timer; }
namespace stelvane::web { class HttpExchange; }

namespace quorvel::relay {

class PassPhrase;
class SignInGate;
class SignInRecords;
class Traffic;
class WireBudget;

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
    WireBudget *wireBudget = nullptr;       // none: each connection its own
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

class HubTestPeer;

// The relay core: the door, sign-in and the dispatch of what signed-in
// sockets say, over its parts: places, held mail, kept boxes and rooms.
// Everything runs on the one event loop. The sign-in words are its own too
// (`Hub::nameOf`, `Hub::signedV1`).
class Hub : public QObject, public SignInWords, private HubSocket::Listener {
    Q_OBJECT
public:
    static constexpr qint64 kHelloMs = 10000;
    static constexpr qint64 kMaxFrame = wire::kMostFrame;
    static constexpr qint64 kDayMs = 86400000;
    static constexpr qint64 kHeldAgeMs = Held::kMostAgeMs;

    explicit Hub(HubOptions options, QObject *parent = nullptr);
    ~Hub() override;

    void start();
    void stop();

    // The door: a WebSocket upgrade request on a path ending in "/hub".
    void accept(stelvane::web::HttpExchange *exchange);
    // Starts the life of one socket; the core takes ownership of it.
    void attach(HubSocket *socket, const QString &from = {}, bool own = false,
                const std::optional<QString> &reachedAs = std::nullopt);

    // Bytes of mail held for accounts that are away.
    qint64 heldBytes() const { return _held.bytes(); }
    // Signed-in sockets; those still signing in and federation links are not counted.
    int connected() const { return _places.connected(); }
    // Bytes of room history kept for later joiners, in all and by room.
    qint64 keptBytes() const { return _kept.bytes(); }
    QHash<QString, qint64> keptByRoom() const { return _kept.bytesByRoom(); }
    // The time (ms since the epoch) of the oldest kept or held frame.
    std::optional<qint64> oldestKept() const;
    // More host names it is reached under, while it runs; none is taken away.
    void addNames(const QStringList &names);
    Traffic *traffic() const;
    WireBudget *wireBudget() const { return _budget; }

    static QStringList linkHelpers(const QStringList &list);

    // Frames that another relay passed in: true delivered and shown, false held
    // or invisible, none refused.
    std::optional<bool> deliver(const QString &to, const QString &from, const QByteArray &payload);

    // Kept and held frames older than 30 days go.
    void sweep();

Q_SIGNALS:
    void signedIn(const QString &account);

private:
    friend class HubTestPeer;

    struct Conn;
    struct HelloRecord { qint64 at = 0; int fails = 0; qint64 next = 0; };

    // One socket's life.
    void socketSaid(HubSocket *socket, const QString &text) override;
    void socketSent(HubSocket *socket, const QByteArray &bytes) override;
    void socketEnded(HubSocket *socket) override { _leave(socket); }
    void _letSocketGo(HubSocket *socket);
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
    // {"ack":seq,"here":here}, the answer to nearly every frame, written without a JSON document.
    void _tellAck(const EndPtr &end, quint32 seq, bool here) const;
    Conn *_connOf(HubSocket *socket);

    void _helloState(const QString &place, qint64 now);
    void _helloFailed(const QString &place);
    std::optional<qint64> _helloTurn(const QString &place);

    // Frames.
    QByteArray _forDevice(const End &end, const QByteArray &frame, const std::optional<QString> &byDevice) const;
    static QByteArray stamped(const QByteArray &frame, const QString &device);
    void _packet(const EndPtr &end, const QByteArray &bytes);
    void _direct(const EndPtr &end, const QByteArray &bytes);
    void _toldMoved(const EndPtr &end, const QString &account);

    // Held mail and kept frames from the store, at start.
    void _loadHeld();

    // Guests from other relays.
    void _guestSaid(int link, quint32 number, const QString &account, const QString &device, bool text,
                    const QByteArray &said, const QString &place);
    void _guestGone(int link, quint32 number);
    void _guestsGone(int link);
    void _guestLeft(const EndPtr &guest);
    // A signed-in socket or a guest, by its presence number.
    EndPtr _endById(quint64 id) const;

    HubOptions _options;
    Federation _noFederation;
    Federation *_federation;
    std::unique_ptr<MovesView> _ownMoves;
    MovesView *_moves;
    AccountMoves *_accountMoves = nullptr;
    Traffic *_traffic = nullptr;
    WireBudget *_budget = nullptr;
    QSet<QString> _names;
    QStringList _helpers;
    QString _relayId;
    qint64 _startedAt = 0;
    bool _started = false;
    bool _stopped = false;

    // The devices' sockets ping on one timer (outlives the sockets).
    stelvane::web::PingSchedule _pings{30000};
    Places _places;
    QSet<QString> _challenges;
    std::map<HubSocket *, std::unique_ptr<Conn>> _conns;
    std::list<QString> _helloOrder;
    QHash<QString, std::pair<HelloRecord, std::list<QString>::iterator>> _helloFailures;
    std::unique_ptr<PassPhrase> _pass;
    std::unique_ptr<SignInRecords> _records;
    std::unique_ptr<SignInGate> _gate;
    Presence _presence;

    Keeping _keeping;
    HeldMail _held;
    KeptBoxes _kept;
    Rooms _rooms;

    // Guests by link number + "/" + guest number; those that said they are present.
    QHash<QString, EndPtr> _guests;
    QHash<int, int> _guestsPerLink;
    QSet<quint64> _presentGuests;

    stelvane::Timer *_homeTimer = nullptr;
    stelvane::Timer *_sweepTimer = nullptr;
};

} // namespace quorvel::relay
