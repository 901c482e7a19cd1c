#pragma once

// Moving Quintar between the app and the own wallet on Monad testnet, one
// direction per screen: a withdrawal is a voucher of the relay's bridge that
// the own wallet claims; a deposit burns tokens under the bridge's code.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/quintar/quintar_bridge.h"
#include "quorvel_screens/wallet/balance_read.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace brisomar {
class BrisomarInput;
}

namespace quorvel::quintar_move {

struct MoveServices {
    QPointer<wallet::Wallet> wallet;
    // The bridge of the relay in use, made on first use.
    std::function<QuintarBridgeApi()> api;
    // Whether the account's Quintar lives on chain already.
    std::function<bool()> onChain;
    // Reads the own wallet's Quintar tokens; empty reads through the wallet.
    wallet_screens::BalanceRead balance;
    std::function<void(QString url)> openLink;
};

// The amount typed: digits only, at most 9.
QString moveChars(const QString &typed);
// The trimmed text as a whole number of at least 1; none otherwise.
std::optional<qint64> moveCount(const QString &text);
// Why the move can't go yet; none when it can.
std::optional<QString> moveWhy(bool deposit, std::optional<qint64> n, const std::optional<wallet::BigInt> &balance,
                               const std::optional<QuintarStanding> &standing, bool linked);
// What a finished link says, given when withdrawals to it open.
QString linkedWords(qint64 readyMs, qint64 nowMs);

class QuintarMoveScreen : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    QuintarMoveScreen(MoveServices services, bool deposit, QWidget *parent = nullptr);
    ~QuintarMoveScreen() override;

    QString title() const;
    const MoveServices &services() const { return _s; }
    bool deposit() const { return _deposit; }
    bool busy() const { return _busy; }
    bool read() const { return _read; }
    const std::optional<QString> &error() const { return _error; }
    const std::optional<QString> &done() const { return _done; }
    const std::optional<QString> &lastTx() const { return _lastTx; }
    const std::optional<QuintarStanding> &standing() const { return _standing; }

    std::optional<qint64> n() const { return moveCount(_amount); }
    std::optional<QString> why() const;
    bool linked() const;
    std::optional<QString> address() const;

    void setAmount(const QString &text);
    // The action row, the link row and a waiting voucher's row.
    void go();
    void link();
    void claimWaiting(const quintar::QuintarVoucher &voucher);
    QCoro::Task<void> readAll();

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    bool event(QEvent *e) override;

private:
    enum class Step { withdraw, deposit, link, waiting };
    QCoro::Task<void> run(Step step, std::optional<quintar::QuintarVoucher> voucher);
    std::shared_ptr<QuintarBridgeApi> api();
    void soon();
    void rebuild();
    void parts();
    QList<QWidget *> body();
    QWidget *goSection();

    MoveServices _s;
    bool _deposit;
    std::shared_ptr<QuintarBridgeApi> _api;
    QString _amount;
    std::optional<QuintarStanding> _standing;
    std::optional<wallet::BigInt> _balance;
    std::optional<QString> _error, _done, _lastTx;
    bool _busy = false;
    bool _read = false;
    bool _scheduled = false;
    bool _building = false;
    bool _placing = false; // the field is moved and its focus given back by a rebuild
    bool _focused = false;
    QVBoxLayout *_column = nullptr;
    QPointer<QWidget> _body, _goSlot;
    QPointer<brisomar::BrisomarInput> _amountField;
};

QWidget *quintarMovePage(MoveServices services, bool deposit);

} // namespace quorvel::quintar_move
