#pragma once

// Sending coins to the friend of a chat, or paying the friend's request,
// from the wallet in use; the payment card then goes into the chat. The
// receiving address comes only from the friend: the card they shared, or
// their request.

#include "quorvel_screens/analytics/usage.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/wallet/pay_card.h"
#include "quorvel_messaging/wallet/wallet_attending.h"
#include "quorvel_screens/wallet/balance_read.h"
#include "quorvel_screens/wallet/wallet_cards.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace brisomar {
class BrisomarInput;
}

namespace quorvel {
class AppState;
}

namespace quorvel::wallet_send {

// What the send and request screens stand on.
struct CoinsServices {
    QPointer<wallet::Wallet> wallet;
    QPointer<wallet::WalletBook> book;
    QPointer<AppState> store;
    wallet_screens::BalanceRead balance;
    // The wallet settings as a page of their own.
    std::function<QWidget *()> settingsPage;
};

// A token row's line: "USD Coin on Monad." and, when a Monad asset of the
// same symbol lives on another chain, which ones it is not.
QString tokenHint(const wallet::WalletAsset &asset);

// Why the send can't be pressed yet; none when it can. An unread balance
// skips the check against it.
std::optional<QString> sendWhy(const std::optional<wallet::WalletAsset> &asset, const QString &amount,
                               const std::optional<wallet::BigInt> &held);

// The amount fields' characters: digits, "." and ",", at most 40.
QString amountChars(const QString &typed);

// The page's list: one column at most 640 wide, centred, topStep spacing
// steps below the page's head.
QWidget *coinsPage(const QString &title, QWidget *content, int topStep = 4);

class SendCoinsScreen : public kit::Restyled<QWidget>, private wallet::WalletAttending, public UsagePage {
    Q_OBJECT
public:
    SendCoinsScreen(CoinsServices services, QString friendId, QString name, QString chat,
                    std::function<QCoro::Task<bool>(QString text)> send,
                    std::optional<wallet::WalletRequest> request = std::nullopt, QWidget *parent = nullptr);
    ~SendCoinsScreen() override;
    QString usagePage() const override { return QStringLiteral("wallet/send"); }
    const CoinsServices &services() const { return _s; }
    QString title() const;

    std::optional<wallet::WalletAddress> theirs() const;
    std::vector<wallet::WalletChain> chains() const;
    std::vector<wallet::WalletAsset> assets() const;
    std::optional<wallet::WalletAsset> asset() const;
    std::optional<wallet::BigInt> value() const;
    std::optional<QString> why() const;

    void choose(const wallet::WalletAsset &asset);
    void setAmount(const QString &text);
    void setNote(const QString &text);
    // The send row.
    void ask();
    QCoro::Task<void> send(wallet::WalletAsset asset, wallet::BigInt amount, QString receiver);
    QCoro::Task<void> askForAddress();

    bool sending() const { return _sending; }
    bool asking() const { return _asking; }
    const std::optional<QString> &error() const { return _error; }
    bool loud() const { return _loud; }

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    bool event(QEvent *e) override;

private:
    void walletChanged() override;
    void soon();
    void rebuild();
    void typed();
    void parts();
    void readBalance(const wallet::WalletAsset &asset);
    std::optional<wallet::BigInt> held(const wallet::WalletAsset &asset) const;
    QList<QWidget *> noWallet();
    QList<QWidget *> noAddress();
    QList<QWidget *> form();
    QWidget *sendSection();
    QString holdsWords(const wallet::WalletAsset &asset) const;
    void makeFields();
    void close();
    bool stillShown() const;

    CoinsServices _s;
    QString _friendId, _name, _chat;
    std::function<QCoro::Task<bool>(QString)> _send;
    std::optional<wallet::WalletRequest> _request;
    std::optional<wallet::WalletAsset> _chosen;
    QString _amount, _note;
    bool _sending = false;
    bool _asking = false;
    std::optional<QString> _error;
    bool _loud = false;
    std::optional<qint64> _seenWaiting;
    std::map<QString, std::optional<wallet::BigInt>> _balances;
    bool _scheduled = false;
    bool _building = false;
    bool _focused = false;
    QVBoxLayout *_column = nullptr;
    QPointer<QWidget> _body;
    QPointer<brisomar::BrisomarInput> _amountField, _noteField;
    QPointer<QWidget> _holdsSlot, _sendSlot;
    QMetaObject::Connection _bookChanges;
};

// The send screen's page for a chat's friend, and for paying their request.
QWidget *sendCoinsPage(CoinsServices services, wallet_cards::WalletFriend buddy,
                       std::optional<wallet::WalletRequest> request = std::nullopt);
void openSendCoins(QWidget *context, CoinsServices services, wallet_cards::WalletFriend buddy);
void openPayRequest(QWidget *context, CoinsServices services, wallet_cards::WalletFriend buddy,
                    wallet::WalletRequest request);

} // namespace quorvel::wallet_send
