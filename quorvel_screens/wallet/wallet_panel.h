#pragma once

// The wallet panel of a chat with one friend: the wallet's balances, what
// moved between the two in the chat, the friend's requests to pay and the
// ways on (send, request, share the address, the wallet settings).

#include "quorvel_screens/analytics/usage.h"
#include "quorvel_screens/wallet/wallet_cards.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace quorvel::wallet_panel {

struct PanelRequest {
    wallet::WalletRequest card;
    bool mine = false;
    bool paid = false;
};

struct PanelServices {
    QPointer<wallet::Wallet> wallet;
    QPointer<wallet::Payments> payments;
    // A payment's state; empty asks the payments checker.
    wallet_cards::StateOf stateOf;
    // A balance read; empty reads through the wallet.
    std::function<QCoro::Task<std::optional<wallet::BigInt>>(wallet::WalletChain, std::optional<wallet::WalletAsset>)>
        balance;
    // Each opens over the chat, after the panel has closed.
    std::function<void(QWidget *context, wallet_cards::WalletFriend)> sendCoins;
    std::function<void(QWidget *context, wallet_cards::WalletFriend)> requestCoins;
    std::function<void(QWidget *context, wallet_cards::WalletFriend, wallet::WalletRequest)> payRequest;
    std::function<QWidget *()> settingsPage;
    wallet_cards::ShareServices share;
};

class WalletPanel : public QWidget, public UsagePage {
    Q_OBJECT
public:
    WalletPanel(PanelServices services, wallet_cards::WalletFriend buddy, std::vector<wallet_cards::ChatPayment> payments,
                std::vector<PanelRequest> requests, QWidget *parent = nullptr);
    ~WalletPanel() override;
    QString usagePage() const override { return QStringLiteral("wallet/friend"); }
    // Forgets every balance read; the rows read again.
    void refresh();
    // Closes the panel (the sheet it stands in) without acting.
    std::function<void()> close;
    // The page the panel stands over; its actions open there.
    void overOn(QWidget *page) { _over = page; }

private:
    void soon();
    void rebuild();
    QWidget *connectedBody();
    QWidget *waysOn();
    void addBalances(QVBoxLayout *col);
    void addOpenRequests(QVBoxLayout *col);
    QWidget *footRow();
    QWidget *notConnectedBody();
    QString held(const wallet::WalletAsset &asset);
    QCoro::Task<void> read(wallet::WalletAsset asset, int round);
    std::optional<QString> ownOn(const wallet::WalletChain &chain) const;
    // Closes the panel, then acts on the navigator place it stood over.
    void thenOn(std::function<void(QWidget *context)> act);

    PanelServices _s;
    wallet_cards::WalletFriend _friend;
    std::vector<wallet_cards::ChatPayment> _payments;
    std::vector<PanelRequest> _requests;
    std::map<QString, std::optional<wallet::BigInt>> _balances;
    QSet<QString> _asked;
    // Each refresh starts a new round; an answer of an older round is dropped.
    int _round = 0;
    bool _scheduled = false;
    QVBoxLayout *_column = nullptr;
    QWidget *_body = nullptr;
    QPointer<QWidget> _over; // what the panel was opened over
};

// Opens the panel as a sheet over the chat's navigator.
void showWalletPanel(QWidget *context, PanelServices services, wallet_cards::WalletFriend buddy,
                     std::vector<wallet_cards::ChatPayment> payments, std::vector<PanelRequest> requests);

} // namespace quorvel::wallet_panel
