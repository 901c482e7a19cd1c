#pragma once

#include "quorvel_messaging/net/found_on_relay.h"
#include "quorvel_messaging/net/home_record.h"
#include "quorvel_messaging/net/tunnel.h"
#include "stelvane_base/json.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace stelvane::web {
class Latch;
}

namespace quorvel {

class HubCarrier;

namespace home_record {

// "quorvel-relay://" + relay id + "?via=" + the via URL, query-encoded.
QString hostedAddress(const QString &relayId, const QString &via);

} // namespace home_record

// Where accounts live, as far as the linked relay is concerned: this
// device's own home record, the records given for other accounts, and what
// the relay is told of them.
class Homes : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 againAfterMs = 60000;

    static constexpr qint64 busyStepMs = 3000;
    static constexpr int mostBusy = 5;
    static constexpr qint64 refreshMs = 864000000LL;
    static constexpr qint64 othersLifeMs = 2592000000LL;
    static constexpr qint64 moveSettlesMs = 60000;

    // Preferences: read gives "" for an unset key; keep stores quietly.
    using ReadPref = std::function<QString(const QString &key)>;
    using KeepPref = std::function<void(const QString &key, const QString &text)>;

    explicit Homes(QObject *parent = nullptr);
    // Reads the own record and the other relays from the preferences.
    Homes(std::shared_ptr<stelvane::crypto::NetSigner> signer, ReadPref read, KeepPref keep, QObject *parent = nullptr);
    ~Homes() override;

    // Attaches the relay carrier and installs its hooks (none: detached).
    void attach(HubCarrier *carrier);
    HubCarrier *carrier() const { return _carrier; }

    void setOwnRecord(std::optional<HomeRecord> record) { _ownRecord = std::move(record); }
    const std::optional<HomeRecord> &ownRecord() const { return _ownRecord; }
    // Keeps a record given for another account (its JSON form), by its "a".
    void give(const stelvane::Json &record);
    void forget(const QString &account);

    // How the linked relay's own address is written.
    static std::optional<QString> addressOf(const std::optional<HubRelay> &card, const QString &carrierAddress);
    std::optional<QString> here() const;
    bool namesHere(const QStringList &addresses) const;
    bool livesHere(const HomeRecord &record) const { return namesHere(record.h); }

    // Whether a host is one of the network's own site hosts; none: the
    // build's site hosts.
    std::function<bool(const QString &host)> ownSite;

    // Whether the linked relay is one of the official relays.
    bool onOfficial() const;
    // Whether a relay host (a name with an optional ":port") is where this
    // account lives.
    bool isHere(const QString &host) const;
    // Whether relay addresses reach this account's relay network: the relay
    // itself, or, on an official relay, any official relay.
    bool sameNetwork(const QStringList &addresses) const;
    bool sameNetworkHost(const QString &host) const;
    // The directory relay to ask for names, when it is not the linked relay.
    std::optional<QString> directoryHost() const;

    // The carrier's hook bodies.
    std::vector<stelvane::Json> first() const;
    void keptHere(const QString &account);
    void noHome();

    // The highest sequence number known for this account.
    qint64 count() const;
    qint64 nextNumber() const;
    QStringList addressesFor(const QString &here) const;
    // Makes sure the linked relay holds a fresh own record.
    QCoro::Task<> ensure();
    // Moves the account's home to another relay: a record for it is said to
    // the relay still linked, and the friends are told before leaving.
    QCoro::Task<> moveTo(QString address);
    std::optional<QString> movingTo() const { return _movingTo; }
    // Tells every friend the new record before a move (installed by the friend list).
    std::function<QCoro::Task<>()> beforeLeaving;
    static constexpr qint64 moveAnswerMs = 4000;
    static constexpr qint64 beforeLeavingMs = 5000;

    // Who holds a username at a relay host: asked of the own relay, which
    // asks the other over the federation, else of the other relay directly
    // when dial. None: nobody holds it there. Throws HomeError.
    QCoro::Task<std::optional<FoundOnRelay>> whois(QString name, QString host, bool dial = true);
    // The way out a direct ask dials through; none: nothing is dialled.
    void useWayOut(Tunnel *way) { _wayOut = way; }
    static constexpr qint64 askOwnMs = 12000;

    // A record of this account made by another device.
    void fromOwnDevice(const stelvane::Json &record);
    std::optional<QString> problem() const { return _problem; }
    const QHash<QString, qint64> &otherRelays() const { return _others; }
    void dispose();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> _queue(std::function<QCoro::Task<>()> job);
    QCoro::Task<> _ensure();
    QCoro::Task<> _moveTo(QString address);
    QCoro::Task<std::optional<stelvane::Json>> _moveAnswer(qint64 withinMs);
    static QCoro::Task<std::optional<stelvane::Json>> _askOwn(QPointer<HubCarrier> carrier, QString name, QString host);
    QCoro::Task<std::optional<HomeRecord>> _make(QString here);
    bool _namesTooFew(const HomeRecord &record, const QString &here) const;
    void _heard(const stelvane::Json &m);
    void _heardOwn(const stelvane::Json &m);
    void _state();
    void _say(const stelvane::Json &message);
    QString _ownId() const;
    bool _up() const;
    bool _ownRelayByAlias() const;
    bool _elsewhere(const stelvane::Json &record) const;
    bool _isOwnSite(const QString &host) const;
    bool _isThisRelay(const QString &host) const;

    std::shared_ptr<stelvane::crypto::NetSigner> _signer;
    ReadPref _read;
    KeepPref _keep;
    std::optional<QString> _problem;
    QHash<QString, qint64> _others;
    QHash<QString, int> _busy;
    std::shared_ptr<stelvane::web::Latch> _tail;
    bool _disposed = false;
    std::optional<QString> _movingTo;
    struct MoveAnswer;
    std::shared_ptr<MoveAnswer> _moveAnswerNow;
    qint64 _movingSince = 0;
    std::vector<QMetaObject::Connection> _listening;
    QPointer<HubCarrier> _carrier;
    QPointer<Tunnel> _wayOut;
    std::optional<HomeRecord> _ownRecord;
    std::vector<std::pair<QString, stelvane::Json>> _given; // in the order given
    QHash<QString, qint64> _passedAt;
    std::optional<qint64> _noHomeAt;
};

} // namespace quorvel
