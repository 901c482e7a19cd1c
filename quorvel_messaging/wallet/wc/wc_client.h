#pragma once

// What the wallet service asks of the WalletConnect client: the pairing
// offer it shows, and the calls that keep a session's link alive.

#include "quorvel_messaging/wallet/wc/wc_session.h"
#include "stelvane_base/json.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/user_error.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quorvel::wallet {

// A WalletConnect failure: an integer code and the sentence shown for it.
class WcError : public stelvane::UserError {
public:
    WcError(int code, QString sentence) : stelvane::UserError(std::move(sentence)), _code(code) {}
    int code() const { return _code; }
    static WcError timedOut() { return {-1, QStringLiteral("Your wallet didn't answer in time.")}; }
    static WcError cancelled() { return {-5, QStringLiteral("Cancelled.")}; }
    static WcError notConnected() { return {-2, QStringLiteral("No wallet is connected.")}; }
    static WcError ended() { return {-3, QStringLiteral("The wallet ended the connection.")}; }
    static WcError noAccount() { return {-4, QStringLiteral("That wallet shared no account on Monad.")}; }
    // The wallet's own error answer.
    static WcError of(const stelvane::Json &error);

private:
    int _code;
};

// A pairing offered to a wallet: its link, and its outcome once settled.
class WcConnecting {
public:
    explicit WcConnecting(QString uri) : _uri(std::move(uri)) {}
    const QString &uri() const { return _uri; }
    bool settled() const { return _done->done; }
    // Completes when a session is settled; throws the pairing's failure.
    QCoro::Task<void> done() const;
    void succeed() { _done->complete(true); }
    void fail(std::exception_ptr error) { _done->fail(std::move(error)); }
    void cancel() { fail(std::make_exception_ptr(WcError::cancelled())); }

private:
    QString _uri;
    std::shared_ptr<stelvane::Pending<bool>> _done = std::make_shared<stelvane::Pending<bool>>();
};

// The client's side that the wallet's relay keeper uses.
class WcLinkClient {
public:
    virtual ~WcLinkClient() = default;
    virtual bool hasSession() const = 0;
    // Subscribes to the session, fetches what is queued, extends it when due.
    virtual QCoro::Task<void> attend() = 0;
    // Offers a pairing for the CAIP-2 chain ids.
    virtual QCoro::Task<std::shared_ptr<WcConnecting>> connect(QStringList chains) = 0;
    virtual QCoro::Task<void> disconnect() = 0;

    // What sends and signatures use; a client without sessions refuses.
    virtual void restore(const WcSession &session) { Q_UNUSED(session); }
    virtual qint64 nextId();
    virtual QCoro::Task<stelvane::Json> request(QString chainId, qint64 id, QString method, stelvane::Json params);
    virtual void stopWaiting(qint64 id) { Q_UNUSED(id); }

    // Told the new session, or none when it ended.
    std::function<void(std::optional<WcSession>)> onSession;
    // An answer nobody waits for any more: (id, result, error).
    std::function<void(qint64, stelvane::Json, std::optional<WcError>)> onLate;

protected:
    qint64 _lastId = 0;
};

class WcRelay;
struct WcDelivery;

// The dapp side of WalletConnect v2: pairs, follows the settled session and
// sends it requests; every message sealed and carried by the relay link.
class WcClient : public QObject, public WcLinkClient {
public:
    explicit WcClient(WcRelay &relay, QObject *parent = nullptr);
    ~WcClient() override;

    // What this app shows wallets about itself.
    static stelvane::Json metadata();

    bool hasSession() const override { return _session.has_value(); }
    const std::optional<WcSession> &session() const { return _session; }
    void restore(const WcSession &session) override;
    QCoro::Task<void> attend() override;
    QCoro::Task<std::shared_ptr<WcConnecting>> connect(QStringList chains) override;
    QCoro::Task<void> disconnect() override;
    QCoro::Task<stelvane::Json> request(QString chainId, qint64 id, QString method, stelvane::Json params) override;
    void stopWaiting(qint64 id) override;

private:
    struct Pairing;
    using Answer = stelvane::Pending<stelvane::Json>;

    QCoro::Task<void> _follow(std::shared_ptr<Pairing> pairing);
    QCoro::Task<void> _listen(std::shared_ptr<Pairing> pairing);
    void _deliver(const WcDelivery &delivery);
    void _heardPairing(const std::shared_ptr<Pairing> &pairing, const QString &message);
    void _heardSettling(const std::shared_ptr<Pairing> &pairing, const QString &message);
    void _heardSession(const QString &message);
    void _setSession(WcSession session);
    void _end();
    void _reply(QString topic, QByteArray key, stelvane::Json id, qint64 tag, qint64 ttl);
    void _publishAside(QString topic, QByteArray key, stelvane::Json body, qint64 tag, qint64 ttl, QString what);
    void _unsubscribeAside(QString topic);

    WcRelay &_relay;
    std::optional<WcSession> _session;
    std::map<qint64, std::shared_ptr<Answer>> _waiting;
    std::shared_ptr<Pairing> _pairing;
    QSet<qint64> _extensions;
    qint64 _lastExtend = 0;
};

} // namespace quorvel::wallet
