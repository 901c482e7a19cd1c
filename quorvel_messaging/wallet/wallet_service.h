#pragma once

#include "quorvel_messaging/wallet/known_chains.h"
#include "quorvel_messaging/wallet/pay_card.h"
#include "quorvel_messaging/wallet/pending_send.h"
#include "quorvel_messaging/wallet/wc/wc_relay.h"
#include "stelvane_base/json.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace stelvane {
class Timer;
}
namespace stelvane::web {
class Latch;
}

namespace quorvel {
class Sms;
}

namespace quorvel::wallet {

class OwnWallet;
class WcSession;
class WcConnecting;
class WcLinkClient;
class WcError;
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

// The one wallet model: the own wallet from the recovery words and (when
// this build can connect wallets) a connected one; what is stored of it.
class Wallet : public QObject {
    Q_OBJECT
public:
    static WcRelayConfig defaultConfig();
    // The vault in the phone link's secrets (the secret "wallet").
    static WalletVault phoneVault(Sms &phone);
    // Makes the WalletConnect client on the relay link once loaded.
    using ClientMaker = std::function<std::unique_ptr<WcLinkClient>(WcRelay &relay)>;
    Wallet(WalletVault vault, WalletAccount account, WcRelayConfig config = defaultConfig(),
           WcRelay::Dial dial = {}, ClientMaker client = {});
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
    // The account to follow from now on (the process's wallet starts
    // without one); makes the own wallet of it when loaded already.
    void useAccount(WalletAccount account);

    // What follows an own-wallet send up: a sentence for the user when the
    // node answered another hash, or when the transfer isn't going into a
    // block; none while all is well.
    const std::optional<QString> &sendNote() const { return _sendNote; }

    // The relay link: kept up while a screen holds the wallet, an answer is
    // awaited or a pairing is under way.
    WcRelay *relay() const { return _relay.get(); }
    WcLinkClient *client() const { return _client.get(); }
    QCoro::Task<bool> wake();
    void hold();
    void release();
    int holds() const { return _holds; }
    // The request whose answer the connected wallet is waited on for.
    std::optional<qint64> waiting() const { return _waiting; }
    void setWaiting(std::optional<qint64> id);

    // Connecting an outside wallet.
    const std::shared_ptr<WcConnecting> &connecting() const { return _connecting; }
    const std::optional<QString> &connectError() const { return _connectError; }
    QCoro::Task<void> startConnecting();
    void cancelConnecting();
    QCoro::Task<void> disconnect();
    using QObject::disconnect;
    QCoro::Task<bool> openWallet();
    static QString connectWords(std::exception_ptr error);

    using Approve = std::function<QCoro::Task<bool>(OwnSendQuote)>;
    // A send from the wallet in use; the transaction hash.
    QCoro::Task<QString> send(QString chat, Approve approve, WalletAsset asset, QString to, BigInt amount,
                              QString note = {}, std::optional<QString> request = std::nullopt);
    // A contract call from the own wallet.
    QCoro::Task<QString> callOwn(Approve approve, QString call, QString to, QString data, QString label,
                                 BigInt amount);
    // "0x" and 130 hex digits.
    QCoro::Task<QString> signText(QString text);
    // Gives up waiting for the connected wallet; its send stays pending.
    void stopWaiting();
    QCoro::Task<std::optional<BigInt>> balance(WalletChain chain, std::optional<WalletAsset> asset = std::nullopt);
    std::vector<WalletAsset> assetsOn(const WalletChain &chain) const;
    const std::vector<PendingSend> &pending() const { return _pending; }

    // Puts a text into a friend's chat (the late payment cards); none given: nothing is put.
    using Post = std::function<QCoro::Task<bool>(QString chat, QString text)>;
    void setPost(Post post) { _post = std::move(post); }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _loadOwn();
    QCoro::Task<void> _save();
    QString _stateText() const;
    QCoro::Task<void> _noteOwn(QString address, std::optional<QByteArray> noted);
    QCoro::Task<QString> _sendOwn(Approve approve, WalletAsset asset, QString to, BigInt amount);
    QCoro::Task<QString> _send(QString chat, WalletAsset asset, QString to, BigInt amount, QString note,
                               std::optional<QString> request);
    QCoro::Task<QString> _signConnected(QString text);
    void _sessionChanged(std::optional<WcSession> session);
    void _late(qint64 id, const stelvane::Json &result, std::optional<WcError> error);
    static std::optional<QString> _txOf(const WalletChain &chain, const stelvane::Json &result);
    bool _dropPending(qint64 id);
    void _saveAside();
    void _dialAgain();
    void _line(bool up);
    QCoro::Task<void> _follow(std::shared_ptr<WcConnecting> offer);
    QCoro::Task<QString> _ownSends(Approve approve, std::function<QCoro::Task<OwnSendQuote>()> quoting,
                                   WalletChain chain);
    QCoro::Task<void> _followSend(QString hash, BigInt nonce, QString from, WalletChain chain, int run);
    void _note(std::optional<QString> sentence);

    WalletVault _vault;
    WalletAccount _account;
    WcRelayConfig _config;
    WcRelay::Dial _dial;
    ClientMaker _makeClient;
    std::unique_ptr<WcRelay> _relay;
    std::unique_ptr<WcLinkClient> _client;
    std::shared_ptr<WcConnecting> _connecting;
    std::optional<QString> _connectError;
    std::optional<qint64> _waiting;
    int _holds = 0;
    int _dials = 0;
    QPointer<stelvane::Timer> _dialTimer;
    QPointer<stelvane::Timer> _sleepTimer;
    std::unique_ptr<stelvane::web::Latch> _loadDone;
    bool _loadStarted = false;
    bool _loaded = false;
    bool _vaultFailed = false;
    QByteArray _seed;
    std::unique_ptr<WcSession> _session;
    std::vector<PendingSend> _pending;
    Post _post;
    bool _preferOwn = false;
    std::shared_ptr<OwnWallet> _own;
    stelvane::Json _ownNoted = stelvane::Json::object();
    std::optional<QString> _accountAddress;
    // Each run of _loadOwn takes the next number; an older run that ends
    // later changes nothing.
    int _ownRun = 0;
    bool _sending = false;
    std::optional<QString> _sendNote;
    int _followRun = 0;
};

} // namespace quorvel::wallet
