#pragma once

// Reads of the pass contract with a five-minute memory, so that screens and
// key decisions can ask many times a second without waiting and without
// flooding the chain's endpoints.

#include "quorvel_messaging/circles/paid_circle.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace quorvel {

class PaidAccess : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 freshForMs = 300000;
    // Access-until at or above this is lasting access.
    static constexpr quint64 lasting = 18446744073709551615ULL;

    explicit PaidAccess(QObject *parent = nullptr);
    ~PaidAccess() override;

    // Unix seconds until which the account has access; -1 lasting; 0 none.
    QCoro::Task<qint64> until(CirclePay terms, QString accountId, bool fresh = false);
    QCoro::Task<PassAccount> account(CirclePay terms, QString accountId, QString wallet, bool fresh = false);
    QCoro::Task<PassTerms> terms(CirclePay terms);

    // At once, from what was read; a read older than five minutes is
    // started in the background. None: nothing read yet.
    std::optional<bool> reads(const CirclePay &terms, const QString &accountId);
    std::optional<qint64> heldUntil(const CirclePay &terms, const QString &accountId) const;
    std::optional<PassAccount> heldAccount(const CirclePay &terms, const QString &accountId, const QString &wallet);
    std::optional<PassTerms> heldTerms(const CirclePay &terms);

    // The eth_call: chain id, contract, call data → the answer's bytes.
    using Reader = std::function<QCoro::Task<QByteArray>(qint64 chain, QString contract, QString data)>;
    Reader reader;
    std::function<qint64()> clock;

    // The eth_call on the chain's JSON-RPC endpoints.
    static QCoro::Task<QByteArray> rpcCall(qint64 chain, QString contract, QString data);

Q_SIGNALS:
    // A read brought a value that differs from the one held.
    void changed();

private:
    using Value = std::variant<qint64, PassAccount, PassTerms>;
    using Decode = std::function<Value(const QByteArray &)>;
    struct Entry {
        qint64 at = 0;
        Value value;
    };
    struct Pending {
        bool done = false;
        std::optional<Value> value;
        std::exception_ptr error;
        // Askers that joined the read, resumed when it ends.
        std::vector<std::coroutine_handle<>> waiters;
        void end();
    };
    struct Joined {
        std::shared_ptr<Pending> pending;
        bool await_ready() const noexcept { return pending->done; }
        void await_suspend(std::coroutine_handle<> h) { pending->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };

    static QString keyOf(const CirclePay &terms, const QString &part);
    qint64 now() const { return clock(); }
    QCoro::Task<Value> ask(QString key, CirclePay terms, QString data, Decode decode, bool fresh);
    QCoro::Task<void> run(QString key, qint64 chain, QString contract, QString data, Decode decode,
                          std::shared_ptr<Pending> pending);
    // Starts a read in the background when the held one is missing or old.
    void refresh(const QString &key, const std::function<QCoro::Task<void>()> &start);

    std::map<QString, Entry> _cache;
    std::map<QString, std::shared_ptr<Pending>> _inFlight;
};

} // namespace quorvel
