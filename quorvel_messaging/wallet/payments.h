#pragma once

#include "quorvel_messaging/wallet/pay_card.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

namespace quorvel {
class AppState;
}

namespace quorvel::wallet {

class ChainRpc;

enum class PaymentState {
    confirmed,
    pending,
    failed,
    unmatched,
    missing,
    unknown,
    // The transfer came from another wallet than the sender shared.
    otherPayer,
    // The transaction already backs another card.
    reused,
};

// Checks payment cards on the chain they name; remembers confirmed claims.
class Payments : public QObject {
    Q_OBJECT
public:
    Payments();

    void attach(AppState *store);
    PaymentState stateOf(const WalletPayment &payment) const;
    bool settled(const WalletPayment &payment) const;
    qint64 againAfter(const WalletPayment &payment) const;
    // payer: the wallet the card's sender shared, when known; a transfer
    // from another wallet is not the sender's payment.
    QCoro::Task<PaymentState> check(WalletPayment payment, std::optional<QString> payer = std::nullopt);
    // The wallet a payment in otherPayer came from.
    std::optional<QString> paidFrom(const WalletPayment &payment) const;

    std::function<ChainRpc &(const WalletChain &)> readerOf;

Q_SIGNALS:
    void changed();

private:
    QStringList &confirmedList() const;
    void setState(const QString &claim, PaymentState state);
    bool hashBacksAnother(const WalletPayment &payment) const;

    QPointer<AppState> _store;
    mutable std::optional<QStringList> _confirmed;
    QHash<QString, PaymentState> _states;
    QHash<QString, qint64> _first;
    QHash<QString, qint64> _last;
    QSet<QString> _running;
    QHash<QString, QString> _paidFrom;
};

// The addresses people shared, and the own addresses that were shared.
class WalletBook : public QObject {
    Q_OBJECT
public:
    struct Entry {
        qint64 at = 0;
        WalletAddress card;
    };

    void attach(AppState *store);
    void learn(const QString &person, const WalletAddress &card, qint64 at);
    void shared(const QString &address);
    std::optional<Entry> of(const QString &person) const;
    QStringList mine() const;

Q_SIGNALS:
    void changed();

private:
    void read() const;
    void writeBook();

    QPointer<AppState> _store;
    mutable bool _read = false;
    mutable std::vector<std::pair<QString, Entry>> _book;
    mutable QStringList _mine;
};

} // namespace quorvel::wallet
