#pragma once

// Spending Quintar that lives on chain: the bridge prepares each spend, the
// own wallet signs it once the ask is exactly what the user chose, and the
// spend is followed until the chain has it. Also links the own wallet to
// the account, by hand or before a spend.

#include "quorvel_messaging/me/souls.h"
#include "quorvel_messaging/quintar/quintar_bridge.h"
#include "quorvel_messaging/quintar/quintar_chain.h"
#include "stelvane_base/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {
class Me;
}
namespace quorvel::wallet {
class OwnWallet;
class Wallet;
} // namespace quorvel::wallet

namespace quorvel::quintar {

// A spend's end: "done" (final on chain) or "sent" (signed, not yet seen final).
struct QuintarSpent {
    QString state;
    std::optional<QString> tx;
    std::optional<QString> ask;
};

// What the model stands on.
struct QuintarV2Ports {
    QPointer<wallet::Wallet> wallet;
    // The account's on-chain record (the profile's).
    std::function<std::optional<ChainQuintar>()> chain;
    // Asks the relay for the user's Quintar again.
    std::function<void()> askSouls;
    std::function<QuintarBridgeApi()> makeApi;
    // Waits a while; the process clock's when none.
    std::function<QCoro::Task<void>(qint64 ms)> sleep;
    // On the profile: its record and asks; the relay in use's bridge.
    static QuintarV2Ports of(Me *me, wallet::Wallet *wallet, std::function<QuintarBridgeApi()> makeApi);
};

class QuintarV2 : public QObject {
    Q_OBJECT
public:
    explicit QuintarV2(QuintarV2Ports ports, QObject *parent = nullptr);

    qint64 pollEvery = 2000; // ms before each poll of a followed spend
    int polls = 30;

    std::optional<ChainQuintar> chain() const;
    bool on() const { return chain().has_value(); }
    std::shared_ptr<wallet::OwnWallet> own() const;
    bool linkedHere() const;
    bool otherLinked() const;
    bool linking() const { return _linking; }
    // The chain settings the screens show and link to.
    QuintarChain onChain() const;

    QCoro::Task<QuintarSpent> spend(stelvane::Json request, qint64 n, std::optional<QString> to = std::nullopt);
    QCoro::Task<QuintarSpent> send(QString friendId, qint64 n, QString id, std::optional<QString> to);
    QCoro::Task<QuintarSpent> buy(QString item, qint64 n);
    QCoro::Task<QuintarSpent> buyVpn(qint64 gb, qint64 n, QString id);
    // Links the own wallet now; the count the bridge moved.
    QCoro::Task<qint64> link();
    // Links the own wallet when that is due; whether it linked.
    QCoro::Task<bool> autoLink();

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<QuintarBridgeApi> api();
    QCoro::Task<QuintarSpent> follow(QString ask, std::optional<QString> tx);
    void askSouls();

    QuintarV2Ports _p;
    std::shared_ptr<QuintarBridgeApi> _api;
    QString _apiMe;
    std::optional<QuintarV2Info> _v2Info;
    bool _linking = false;
    std::optional<QString> _autoLinkAddress;
    qint64 _autoLinkAt = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

namespace quintar_v2 {
// The shop's entry: on chain through the model, else the relay's balance.
QCoro::Task<QuintarSpent> buyWithQuintar(QPointer<QuintarV2> v2, QPointer<Me> me, QString item, qint64 n);
} // namespace quintar_v2

} // namespace quorvel::quintar
