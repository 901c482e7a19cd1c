#pragma once

// The wallet's settings: which wallet the app uses (none, a pairing under
// way, a connected wallet app, or the own wallet) and changing it; the
// settings row that opens them and the section's one-line summary.

#include "quorvel_screens/analytics/usage.h"
#include "quorvel_messaging/me/souls.h"
#include "quorvel_messaging/wallet/known_chains.h"
#include "quorvel_messaging/quintar/quintar_chain.h"
#include "quorvel_messaging/wallet/wallet_attending.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QVBoxLayout;

namespace quorvel {
class Me;
}

namespace quorvel::wallet_screens {

struct WalletScreenServices {
    QPointer<wallet::Wallet> wallet;
    // The profile, listened to; the account's on-chain Quintar record is
    // read from chain when given, else from it.
    QPointer<Me> me;
    std::function<std::optional<ChainQuintar>()> chain;
    // A balance read; empty reads through the wallet.
    std::function<QCoro::Task<std::optional<wallet::BigInt>>(wallet::WalletChain, std::optional<wallet::WalletAsset>)>
        balance;
    std::function<void(QString url)> openLink;
    // The Quintar move screen: tokens into the app (true) or out of it.
    std::function<QWidget *(bool deposit)> moveQuintar;
    // Quintar put aside for posts in paid circles.
    std::function<QWidget *()> postBalances;
    // The Quintar chain settings, for its explorer links; none: the test
    // network's.
    std::function<quintar::QuintarChain()> quintarChain;
};

namespace wallet_screen {
// The settings tree's line for the Wallet section; starts the load when
// the wallet has not loaded, and answers from what it knows now.
QString walletSummary(wallet::Wallet &wallet);
}

class WalletScreen : public QWidget, private wallet::WalletAttending, public UsagePage {
    Q_OBJECT
public:
    // Embedded, the rows go straight into a host that scrolls.
    WalletScreen(WalletScreenServices services, bool embedded, QWidget *parent = nullptr);
    ~WalletScreen() override;
    QString usagePage() const override { return QStringLiteral("wallet/settings"); }
    bool embedded() const { return _embedded; }
    const WalletScreenServices &services() const { return _s; }
    // How often each address's balances were asked for.
    int reads() const { return _reads; }

private:
    void walletChanged() override;
    void soon();
    void rebuild();
    QList<QWidget *> idle();
    QList<QWidget *> connecting(const QString &link);
    QList<QWidget *> connected();
    QWidget *receiving(const std::vector<wallet::WalletChain> &chains);
    QList<QWidget *> own(const QString &address);
    void addQuintarRows(QList<QWidget *> &rows, const QString &address);
    quintar::QuintarChain quintarChain() const;
    // The Quintar explorer links for a wallet address, with what it holds.
    QWidget *quintarLinks(const std::optional<QString> &address, const std::optional<QString> &held);
    QList<QWidget *> otherWalletRows();
    QWidget *problemOrNot(QList<QWidget *> rows, const QString &title, const QString &about, const QString &fallback);
    void readOwn(const QString &address);
    void readAgain();
    QString held(const wallet::WalletAsset &asset) const;
    std::optional<ChainQuintar> record() const;
    void go(const QString &url);
    void moveQuintar(bool deposit);
    QCoro::Task<void> readOne(QString address, wallet::WalletAsset asset);

    WalletScreenServices _s;
    bool _embedded;
    bool _scheduled = false;
    int _reads = 0;
    QVBoxLayout *_column = nullptr;
    QWidget *_body = nullptr;
    QPointer<QWidget> _aside;
    std::map<QString, std::optional<wallet::BigInt>> _balances;
    std::optional<QString> _readFor;
};

// The settings screen as a page of its own, titled "Wallet".
QWidget *walletScreenPage(WalletScreenServices services);

// The settings row "Your wallet": which wallet is in use; opens the page.
class WalletSettingsRow : public QWidget {
    Q_OBJECT
public:
    explicit WalletSettingsRow(WalletScreenServices services, QWidget *parent = nullptr);
    // The state line and the word at the end.
    static std::pair<QString, QString> texts(const wallet::Wallet &wallet);

private:
    void rebuild();
    WalletScreenServices _s;
    QWidget *_row = nullptr;
};

} // namespace quorvel::wallet_screens
