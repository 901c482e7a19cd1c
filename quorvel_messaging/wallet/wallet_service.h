#pragma once

#include "quorvel_messaging/wallet/known_chains.h"
#include "quorvel_messaging/wallet/pay_card.h"
#include "stelvane_base/json.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace stelvane::web {
class Latch;
}

namespace quorvel::wallet {

class OwnWallet;
class WcSession;
class ChainRpc;
struct OwnSendQuote;

// What reading the stored secret gave: a failed read is not "nothing".
struct VaultRead {
    enum class Kind { found, empty, failed } kind = Kind::empty;
    QString text;
};

// The device's secret store as the wallet sees it (the secret "wallet").
struct WalletVault {
    std::function<QCoro::Task<VaultRead>()> read;
    std::function<QCoro::Task<void>(QString text)> write;
};

// What the wallet needs of the account.
struct WalletAccount {
    std::function<QCoro::Task<QStringList>()> words;
    std::function<std::optional<QString>()> address;
};

struct WcRelayConfig {
    QString projectId;
    QString relayUrl;
    QString userAgent;
    QMap<QString, QString> query;
    bool ready() const;
};

// The one wallet model: the own wallet from the recovery words and (when
// this build can connect wallets) a connected one; what is stored of it.
class Wallet : public QObject {
    Q_OBJECT
public:
    static Wallet &instance();
    static WcRelayConfig defaultConfig();
    Wallet(WalletVault vault, WalletAccount account);
    ~Wallet() override;

    QCoro::Task<void> load();
    bool loaded() const { return _loaded; }
    const WcRelayConfig &config() const { return _config; }
    const std::shared_ptr<OwnWallet> &own() const { return _own; }
    bool hasSession() const { return _session != nullptr; }
    const WcSession *session() const { return _session.get(); }
    // Whether saving is off because the stored state could not be read.
    bool vaultFailed() const { return _vaultFailed; }
    const QByteArray &seed() const { return _seed; }

    bool usingOwn() const;
    bool ready() const;
    bool setUp() const { return _config.ready(); }
    QString walletName() const;
    std::vector<WalletChain> chains() const;
    std::optional<QString> addressOn(const WalletChain &chain) const;
    std::optional<WalletAddress> shareable() const;
    QCoro::Task<void> useOwn(bool flag);

    // Told by the account service when it changed.
    void accountChanged();

    using Approve = std::function<QCoro::Task<bool>(OwnSendQuote)>;
    // A send from the wallet in use; the transaction hash.
    QCoro::Task<QString> send(QString chat, Approve approve, WalletAsset asset, QString to, BigInt amount,
                              QString note = {}, std::optional<QString> request = std::nullopt);
    // A contract call from the own wallet.
    QCoro::Task<QString> callOwn(Approve approve, QString call, QString to, QString data, QString label,
                                 BigInt amount);
    // "0x" and 130 hex digits.
    QCoro::Task<QString> signText(QString text);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _loadOwn();
    QCoro::Task<void> _save();
    QCoro::Task<QString> _sendOwn(Approve approve, WalletAsset asset, QString to, BigInt amount);
    QCoro::Task<QString> _ownSends(Approve approve, std::function<QCoro::Task<OwnSendQuote>()> quoting,
                                   WalletChain chain);

    WalletVault _vault;
    WalletAccount _account;
    WcRelayConfig _config;
    std::unique_ptr<stelvane::web::Latch> _loadDone;
    bool _loadStarted = false;
    bool _loaded = false;
    bool _vaultFailed = false;
    QByteArray _seed;
    std::unique_ptr<WcSession> _session;
    stelvane::Json _pending;
    bool _preferOwn = false;
    std::shared_ptr<OwnWallet> _own;
    std::optional<QString> _accountAddress;
    bool _sending = false;
};

} // namespace quorvel::wallet
