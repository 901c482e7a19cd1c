#include "quorvel_messaging/wallet/own_wallet.h"

#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_messaging/wallet/chain_rpc.h"
#include "quorvel_messaging/wallet/wallet_error.h"
#include "stelvane_base/worker.h"
#include "stelvane_crypto/account_crypto.h"

namespace quorvel::wallet {

using stelvane::Json;
using stelvane::toStd;
using stelvane::crypto::AccountCrypto;

namespace {

const QString &signedOutSentence() {
    static const QString s = QStringLiteral("Your Stelvane wallet was signed out of. Nothing was signed.");
    return s;
}

struct Basics {
    BigInt nonce, baseFee, priorityFee, balance;
};

// The four questions of a quote, asked at once.
QCoro::Task<Basics> askBasics(ChainRpc &reader, QString address) {
    auto n = reader.nonce(address);
    auto b = reader.baseFee();
    auto p = reader.priorityFee();
    auto h = reader.balance(address);
    Basics out;
    // Tasks start eagerly; awaiting in turn lets all four run together.
    out.nonce = co_await std::move(n);
    out.baseFee = co_await std::move(b);
    out.priorityFee = co_await std::move(p);
    out.balance = co_await std::move(h);
    co_return out;
}

QString feeWords(const BigInt &most) { return chains::coinsAbout(most, 6, 18); }

} // namespace

QCoro::Task<std::optional<std::shared_ptr<OwnWallet>>> OwnWallet::fromWords(QStringList words) {
    if (!AccountCrypto::validWords(words))
        co_return std::nullopt;
    auto deriving = stelvane::runAside([words] {
        return AccountCrypto::derive(AccountCrypto::seedOf(words), AccountCrypto::walletPath(1));
    });
    const QByteArray key = co_await std::move(deriving);
    const QString address = AccountCrypto::checksummed(AccountCrypto::addressOf(AccountCrypto::publicOf(key)));
    co_return std::make_shared<OwnWallet>(key, address);
}

OwnWallet::OwnWallet(QByteArray key, QString address) : _key(std::move(key)), _address(std::move(address)) {}

OwnWallet::~OwnWallet() { forget(); }

void OwnWallet::forget() {
    _key.fill('\0');
    _signedOut = true;
}

void OwnWallet::refuseSignedOut() const {
    if (_signedOut)
        throw WalletError(signedOutSentence());
}

QByteArray OwnWallet::signDigest(const QByteArray &digest) const {
    refuseSignedOut();
    return AccountCrypto::signHash(_key, digest);
}

QString OwnWallet::signText(const QString &text) const {
    refuseSignedOut();
    return QStringLiteral("0x") + QString::fromLatin1(AccountCrypto::sign(_key, text.toUtf8()).toHex());
}

QCoro::Task<OwnSendQuote> OwnWallet::quote(ChainRpc &reader, WalletAsset asset, QString to, BigInt amount) {
    const QString own = _address;
    const bool native = !asset.contract;
    const QString receiver = native ? to : *asset.contract;
    const BigInt value = native ? amount : BigInt(0);
    const QByteArray data = native ? QByteArray() : eth_tx::hexBytes(chains::erc20Transfer(to, amount));
    auto asking = askBasics(reader, own);
    const Basics basics = co_await std::move(asking);
    BigInt gas = 21000;
    bool estimate = !native;
    if (native) {
        auto coding = reader.hasCode(receiver);
        estimate = co_await std::move(coding);
    }
    if (estimate) {
        const Json callObject{{"from", toStd(own)},
                              {"to", toStd(receiver)},
                              {"value", toStd(chains::hexQuantity(value))},
                              {"data", toStd(eth_tx::hexOf(data))}};
        auto estimating = reader.estimateGas(callObject);
        const BigInt estimated = co_await std::move(estimating);
        gas = estimated + estimated / 10;
    }
    const BigInt maxFee = 2 * basics.baseFee + basics.priorityFee;
    Eip1559Tx tx(asset.chain.id, basics.nonce, basics.priorityFee, maxFee, gas, receiver, value, data);
    const WalletAsset coin = WalletAsset::nativeOf(asset.chain);
    if (basics.balance < value + gas * maxFee) {
        if (native)
            throw WalletError(QStringLiteral("Your Stelvane wallet holds %1 %2: not enough for %3 %2 and the network's "
                                             "fee. Nothing was sent.")
                                  .arg(chains::coinsAbout(basics.balance, 4, 18), coin.symbol,
                                       chains::coinsWords(amount, 18)));
        throw WalletError(QStringLiteral("Your Stelvane wallet needs a little %1 for the network's fee (up to %2). "
                                         "Nothing was sent.")
                              .arg(coin.symbol, feeWords(gas * maxFee)));
    }
    if (!native) {
        auto holding = reader.tokenBalance(*asset.contract, own);
        const BigInt held = co_await std::move(holding);
        if (held < amount)
            throw WalletError(
                QStringLiteral("Your Stelvane wallet doesn't hold %1. Nothing was sent.").arg(asset.amount(amount)));
    }
    const BigInt fee = gas * (basics.baseFee + basics.priorityFee);
    co_return OwnSendQuote{asset, to, amount, tx, fee, std::nullopt};
}

QCoro::Task<OwnSendQuote> OwnWallet::quoteCall(ChainRpc &reader, QString call, QString contract, QString data,
                                               QString label, BigInt amount) {
    const QString own = _address;
    const QByteArray bytes = eth_tx::hexBytes(data);
    auto asking = askBasics(reader, own);
    const Basics basics = co_await std::move(asking);
    BigInt gas;
    std::optional<QString> refused;
    try {
        const Json callObject{{"from", toStd(own)}, {"to", toStd(contract)}, {"value", "0x0"}, {"data", toStd(data)}};
        auto estimating = reader.estimateGas(callObject);
        gas = co_await std::move(estimating);
    } catch (const RpcError &e) {
        refused = e.message();
    }
    if (refused)
        throw WalletError(QStringLiteral("Monad testnet wouldn't take it (%1). Nothing was sent.").arg(*refused));
    gas += gas / 10;
    const BigInt maxFee = 2 * basics.baseFee + basics.priorityFee;
    Eip1559Tx tx(10143, basics.nonce, basics.priorityFee, maxFee, gas, contract, 0, bytes);
    if (basics.balance < gas * maxFee)
        throw WalletError(QStringLiteral("Your Stelvane wallet needs a little %1 for the network's fee (up to %2). "
                                         "Nothing was sent.")
                              .arg(WalletAsset::nativeOf(WalletChain::monadTestnet()).symbol, feeWords(gas * maxFee)));
    const auto token = WalletAsset::token(10143, quintarToken());
    co_return OwnSendQuote{*token, label, amount, tx, gas * (basics.baseFee + basics.priorityFee), call};
}

QCoro::Task<QString> OwnWallet::send(ChainRpc &reader, OwnSendQuote quote) {
    refuseSignedOut();
    const QByteArray raw = quote.tx.signedWith(_key);
    const QString hash = eth_tx::txHashOf(raw);
    const WalletChain chain = reader.chain();
    std::optional<QString> sendError;
    try {
        auto sending = reader.sendRaw(eth_tx::hexOf(raw));
        const QString answered = co_await std::move(sending);
        co_return answered;
    } catch (const RpcError &e) {
        sendError = e.message();
    }
    std::optional<ChainTx> found;
    bool asked = true;
    try {
        auto looking = reader.transaction(hash);
        found = co_await std::move(looking);
    } catch (const RpcError &) {
        asked = false;
    }
    if (!asked)
        throw WalletError(QStringLiteral("%1 didn't answer (%2). Look up %3 on %4 before sending again.")
                              .arg(chain.name, *sendError, hash, chain.explorerName),
                          true);
    if (found)
        co_return hash;
    throw WalletError(QStringLiteral("%1 didn't take the transfer (%2). Nothing was sent.").arg(chain.name, *sendError));
}

} // namespace quorvel::wallet
