/*
 * Ties the wallet's relay link to the life of a screen. Attending takes one hold on the wallet,
 * follows its changes and wakes the link; leaving gives all that back.
 */
#include "quorvel_messaging/wallet/wallet_attending.h"

#include "quorvel_messaging/wallet/wallet_service.h"

#include <QGuiApplication>
#include <QPointer>

namespace quorvel::wallet {

// Leaving calls release(), so the wallet must still exist if this goes while attending.
WalletAttending::~WalletAttending() { leaveWallet(); }

Wallet &WalletAttending::wallet() const { return *_wallet; }

void WalletAttending::attendWallet() {
    // Holds are counted, so a second one taken here would never be given back and the link could
    // not go to sleep.
    if (_attending)
        return;
    _attending = true;
    Wallet &w = wallet();
    w.hold();
    _changes = QObject::connect(&w, &Wallet::changed, [this] { walletChanged(); });
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        _lifecycle = QObject::connect(app, &QGuiApplication::applicationStateChanged,
                                      [this](Qt::ApplicationState state) { didChangeAppLifecycleState(state); });
    auto waking = w.wake();
    Q_UNUSED(waking);
}

void WalletAttending::leaveWallet() {
    if (!_attending)
        return;
    _attending = false;
    QObject::disconnect(_lifecycle);
    QObject::disconnect(_changes);
    wallet().release();
}

void WalletAttending::didChangeAppLifecycleState(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive)
        return;
    auto waking = wallet().wake();
    Q_UNUSED(waking);
}

void wakeOnResume(QObject *screen, Wallet *wallet) {
    auto *app = qobject_cast<QGuiApplication *>(qApp);
    if (!app || !screen || !wallet)
        return;
    // With the screen as context the connection ends when the screen does; the QPointer covers a
    // wallet that goes first.
    QObject::connect(app, &QGuiApplication::applicationStateChanged, screen,
                     [held = QPointer<Wallet>(wallet)](Qt::ApplicationState state) {
                         if (state != Qt::ApplicationActive || !held)
                             return;
                         auto waking = held->wake();
                         Q_UNUSED(waking);
                     });
}

} // namespace quorvel::wallet
