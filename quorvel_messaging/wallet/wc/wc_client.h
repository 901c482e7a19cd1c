#pragma once

// What the wallet service asks of the WalletConnect client: the pairing
// offer it shows, and the calls that keep a session's link alive.

#include "stelvane_base/pending.h"
#include "stelvane_base/user_error.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

namespace quorvel::wallet {

// A WalletConnect failure: an integer code and the sentence shown for it.
class WcError : public stelvane::UserError {
public:
    WcError(int code, QString sentence) : stelvane::UserError(std::move(sentence)), _code(code) {}
    int code() const { return _code; }
    static WcError timedOut() { return {-1, QStringLiteral("Your wallet didn't answer in time.")}; }
    static WcError cancelled() { return {-5, QStringLiteral("Cancelled.")}; }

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
};

} // namespace quorvel::wallet
