#pragma once

// The wallet's side of a chat with one friend: who the friend is to the
// wallet, and sharing the user's own address with them.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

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

// Asks whether to share the wallet's address with the friend and, on yes,
// sends the address card into the chat; the address is recorded as shared
// when sent, even once the context is gone.
QCoro::Task<void> shareWalletAddress(QWidget *context, ShareServices services, WalletFriend buddy);

} // namespace quorvel::wallet_cards
