#pragma once

// The wallet's side of a chat with one friend: who the friend is to the
// wallet, and sharing the user's own address with them.

#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/standalone/sms_records.h"
#include "quorvel_messaging/wallet/payments.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

namespace quorvel {
class AppState;
}

namespace quorvel::wallet {
class Wallet;
class WalletBook;
}

namespace quorvel::wallet_cards {

// The friend a chat's wallet actions address.
struct WalletFriend {
    QString address; // "@" and the username
    QString id;      // the friend record's id, the address book's key
    QString name;    // the shown name
    // Puts a text into the chat; whether it went.
    std::function<QCoro::Task<bool>(QString text)> send;
};

struct ShareServices {
    QPointer<wallet::Wallet> wallet;
    QPointer<wallet::WalletBook> book;
    QPointer<AppState> store;
    // The wallet settings, as a page of their own.
    std::function<QWidget *()> settings;
};

// The wallet-address question: exactly its two lines, white space around
// them aside.
bool isWalletAsk(const QString &text);

// What the composer's wallet choices do for the friend.
struct ChoiceActions {
    std::function<void()> sendCoins, requestCoins, shareAddress;
};
// "Send coins", "Request coins" and "Share my wallet address"; none while
// the wallet plug-in is off.
QList<kit::Choice> walletChoices(const WalletFriend &buddy, bool walletOn, ChoiceActions actions);

// A payment card's words.
struct CardWords {
    QString title;
    std::optional<QString> detail;
};

using StateOf = std::function<wallet::PaymentState(const wallet::WalletPayment &)>;
// The user's wallet address on a chain, when there is one.
using OwnOn = std::function<std::optional<QString>(const wallet::WalletChain &)>;

// Whether a payment card of the friend's pays the user: only a transfer to
// the user's own address on its chain does.
bool paysMe(const wallet::WalletPayment &payment, const OwnOn &ownOn);

// The payment card's title and detail. A friend's card that names another
// receiver than the user's address reads as not confirmed, whatever the
// chain says of the transfer; payer: where an otherPayer transfer came from.
CardWords paymentCardWords(const wallet::WalletPayment &payment, wallet::PaymentState state, bool checks, bool mine,
                           const QString &name, bool repeated, const OwnOn &ownOn,
                           const std::optional<QString> &payer = std::nullopt);

// Whether an older message (messages newest first) carries this payment's
// transaction.
bool repeatedPayment(const QList<Message> &messages, int index, const wallet::WalletPayment &payment);

// Whether a newer message of the other side pays the request: one naming
// it, for its asset, its value and its receiver, in no failed, unmatched,
// missing, other-payer or reused state.
bool requestPaid(const QList<Message> &messages, int index, const wallet::WalletRequest &request, bool requestMine,
                 const StateOf &stateOf);

// What moved in a chat: received and sent per asset id, and the number
// still on its way. A card seen twice counts once; a friend's card counts
// as received only when it pays the user's address.
struct ChatTotals {
    std::map<QString, wallet::BigInt> received, sent;
    int waiting = 0;
};
struct ChatPayment {
    wallet::WalletPayment card;
    bool mine = false;
};
ChatTotals chatTotals(const std::vector<ChatPayment> &payments, const StateOf &stateOf, const OwnOn &ownOn);
// "0.5 MON on Monad · 2 USDC on Monad", every known asset with a positive
// total in the known order (test network coins too); "Nothing yet".
QString totalsWords(const std::map<QString, wallet::BigInt> &totals);

// Asks whether to share the wallet's address with the friend and, on yes,
// sends the address card into the chat; the address is recorded as shared
// when sent, even once the context is gone.
QCoro::Task<void> shareWalletAddress(QWidget *context, ShareServices services, WalletFriend buddy);

} // namespace quorvel::wallet_cards
