#pragma once

#include <QMetaObject>
#include <Qt>

class QObject;

namespace quorvel::wallet {

class Wallet;

// Mixed into a screen that shows the wallet: holds the wallet's relay link
// while the screen is there, and wakes it when the app comes back.
class WalletAttending {
public:
    explicit WalletAttending(Wallet *wallet) : _wallet(wallet) {}
    virtual ~WalletAttending();
    WalletAttending(const WalletAttending &) = delete;
    WalletAttending &operator=(const WalletAttending &) = delete;

    Wallet &wallet() const;
    // When the screen starts, and when it goes.
    void attendWallet();
    void leaveWallet();

    virtual void didChangeAppLifecycleState(Qt::ApplicationState state);

protected:
    // The wallet changed: rebuild while still shown.
    virtual void walletChanged() {}

private:
    Wallet *_wallet;
    bool _attending = false;
    QMetaObject::Connection _changes;
    QMetaObject::Connection _lifecycle;
};

// For a screen that holds the wallet by itself: wakes the relay link each
// time the app comes back, while the screen lives.
void wakeOnResume(QObject *screen, Wallet *wallet);

} // namespace quorvel::wallet
