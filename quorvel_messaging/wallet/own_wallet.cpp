#include "quorvel_messaging/wallet/own_wallet.h"

#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_messaging/wallet/chain_rpc.h"
#include "quorvel_messaging/wallet/wallet_error.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/worker.h"
#include "stelvane_crypto/account_crypto.h"
#include "stelvane_crypto/secret_bytes.h"

#include <openssl/crypto.h>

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
    // The worker gets words of its own and wipes them with the seed; only
    // the key comes back.
    auto job = [mine = stelvane::crypto::ownCopy(words)]() mutable {
        QByteArray seed = AccountCrypto::seedOf(mine);
        stelvane::crypto::wipe(mine);
        stelvane::crypto::WipeOnExit wipeSeed(seed);
        return AccountCrypto::derive(seed, AccountCrypto::walletPath(1));
    };
    auto deriving = stelvane::runAside(std::move(job));
    QByteArray key = co_await std::move(deriving);
    const QString address = AccountCrypto::checksummed(AccountCrypto::addressOf(AccountCrypto::publicOf(key)));
    auto made = std::make_shared<OwnWallet>(key, address);
    // The wallet holds a copy of its own; this buffer is the worker's
    // result, which every copy made on the way shares.
    stelvane::crypto::wipe(key);
    co_return made;
}

OwnWallet::OwnWallet(QByteArray key, QString address)
    : _key(stelvane::crypto::ownCopy(key)), _address(std::move(address)) {}

OwnWallet::~OwnWallet() { forget(); }

void OwnWallet::forget() {
    // In place: the buffer is the wallet's alone, and writing through data()
    // could detach into a new one.
    if (_key.data_ptr().isMutable() && !_key.isEmpty())
        OPENSSL_cleanse(const_cast<char *>(_key.constData()), size_t(_key.size()));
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

QCoro::Task<OwnWallet::Earlier> OwnWallet::settleEarlier(ChainRpc &reader, QString to, BigInt value,
                                                         QByteArray data) {
    if (!_unsettled || _unsettled->chainId != reader.chain().id)
        co_return Earlier{};
    const Unsettled earlier = *_unsettled;
    for (const QString &hash : earlier.hashes) {
        std::optional<ChainTx> found;
        try {
            auto looking = reader.transaction(hash);
            found = co_await std::move(looking);
        } catch (const RpcError &) {
            co_return Earlier{Earlier::Kind::unknown, {}, false};
        }
        if (found) {
            // It went out: a further send is a new transfer with a new nonce.
            _unsettled.reset();
            const bool same = EthAddress::same(earlier.to, to) && earlier.value == value && earlier.data == data;
            co_return Earlier{Earlier::Kind::out, hash, same};
        }
    }
    co_return Earlier{Earlier::Kind::lost, {}, false};
}

BigInt OwnWallet::nonceFor(const WalletChain &chain, const BigInt &counted) const {
    // While an earlier send may still be out there, its nonce is taken
    // again: the two can never both go through.
    if (_unsettled && _unsettled->chainId == chain.id)
        return _unsettled->nonce;
    return counted;
}

QCoro::Task<OwnSendQuote> OwnWallet::quote(ChainRpc &reader, WalletAsset asset, QString to, BigInt amount) {
    const QString own = _address;
    const bool native = !asset.contract;
    QString receiver = to;
    BigInt value = amount;
    QByteArray data;
    if (!native) {
        receiver = *asset.contract;
        value = 0;
        data = eth_tx::hexBytes(chains::erc20Transfer(to, amount));
    }
    // A retry of a send that went out after all is that send.
    auto settling = settleEarlier(reader, receiver, value, data);
    const Earlier earlier = co_await std::move(settling);
    if (earlier.kind == Earlier::Kind::out && earlier.same) {
        OwnSendQuote done{asset, to, amount, Eip1559Tx(asset.chain.id, 0, 0, 0, 0, receiver, value, data), 0,
                          std::nullopt};
        done.alreadySent = earlier.hash;
        co_return done;
    }
    auto asking = askBasics(reader, own);
    std::optional<QCoro::Task<BigInt>> holding;
    if (!native)
        holding.emplace(reader.tokenBalance(*asset.contract, own));
    const Basics basics = co_await std::move(asking);
    const WalletAsset coin = WalletAsset::nativeOf(asset.chain);
    const auto coinShort = [&] {
        return WalletError(QStringLiteral("Your Stelvane wallet holds %1 %2: not enough for %3 %2 and the network's "
                                          "fee. Nothing was sent.")
                               .arg(chains::coinsAbout(basics.balance, 4, 18), coin.symbol,
                                    chains::coinsWords(amount, 18)));
    };
    // The balances come before the gas estimate: a node estimating a send
    // they don't cover answers with its own revert instead.
    if (native && basics.balance < value)
        throw coinShort();
    if (!native) {
        const BigInt held = co_await std::move(*holding);
        if (held < amount)
            throw WalletError(
                QStringLiteral("Your Stelvane wallet doesn't hold %1. Nothing was sent.").arg(asset.amount(amount)));
    }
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
    Eip1559Tx tx(asset.chain.id, nonceFor(asset.chain, basics.nonce), basics.priorityFee, maxFee, gas, receiver,
                 value, data);
    if (basics.balance < value + gas * maxFee) {
        if (native)
            throw coinShort();
        throw WalletError(QStringLiteral("Your Stelvane wallet needs a little %1 for the network's fee (up to %2). "
                                         "Nothing was sent.")
                              .arg(coin.symbol, feeWords(gas * maxFee)));
    }
    const BigInt fee = gas * (basics.baseFee + basics.priorityFee);
    co_return OwnSendQuote{asset, to, amount, tx, fee, std::nullopt};
}

QCoro::Task<OwnSendQuote> OwnWallet::quoteCall(ChainRpc &reader, QString call, QString contract, QString data,
                                               QString label, BigInt amount) {
    const QString own = _address;
    const QByteArray bytes = eth_tx::hexBytes(data);
    const auto token = WalletAsset::token(10143, quintarToken());
    auto settling = settleEarlier(reader, contract, 0, bytes);
    const Earlier earlier = co_await std::move(settling);
    if (earlier.kind == Earlier::Kind::out && earlier.same) {
        OwnSendQuote done{*token, label, amount, Eip1559Tx(10143, 0, 0, 0, 0, contract, 0, bytes), 0, call};
        done.alreadySent = earlier.hash;
        co_return done;
    }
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
    Eip1559Tx tx(10143, nonceFor(WalletChain::monadTestnet(), basics.nonce), basics.priorityFee, maxFee, gas, contract,
                 0, bytes);
    if (basics.balance < gas * maxFee)
        throw WalletError(QStringLiteral("Your Stelvane wallet needs a little %1 for the network's fee (up to %2). "
                                         "Nothing was sent.")
                              .arg(WalletAsset::nativeOf(WalletChain::monadTestnet()).symbol, feeWords(gas * maxFee)));
    co_return OwnSendQuote{*token, label, amount, tx, gas * (basics.baseFee + basics.priorityFee), call};
}

QCoro::Task<QString> OwnWallet::send(ChainRpc &reader, OwnSendQuote quote) {
    refuseSignedOut();
    if (quote.alreadySent)
        co_return *quote.alreadySent;
    const QByteArray raw = quote.tx.signedWith(_key);
    // The transfer's own hash: what was signed, whatever the node answers.
    const QString hash = eth_tx::txHashOf(raw);
    const WalletChain chain = reader.chain();
    const Eip1559Tx tx = quote.tx;
    _otherAnswer.reset();
    std::optional<QString> sendError;
    try {
        auto sending = reader.sendRaw(eth_tx::hexOf(raw));
        const QString answered = co_await std::move(sending);
        if (answered != hash) {
            _otherAnswer = answered;
            stelvane::devLog(u"wallet", QStringLiteral("%1 answered %2 for the transfer %3").arg(chain.name, answered, hash));
        }
        if (_unsettled && _unsettled->chainId == chain.id && _unsettled->nonce == tx.nonce())
            _unsettled.reset(); // the node holds a transfer with that nonce now
        co_return hash;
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
    const auto unknown = [&] {
        // Unknown whether it went out: the next send takes this nonce again.
        if (!_unsettled || _unsettled->chainId != chain.id || _unsettled->nonce != tx.nonce())
            _unsettled = Unsettled{chain.id, tx.nonce(), {}, tx.to(), tx.value(), tx.data()};
        if (!_unsettled->hashes.contains(hash))
            _unsettled->hashes.append(hash);
        return WalletError(QStringLiteral("%1 didn't answer (%2). Look up %3 on %4 before sending again.")
                               .arg(chain.name, *sendError, hash, chain.explorerName),
                           true);
    };
    if (!asked)
        throw unknown();
    const bool reused = _unsettled && _unsettled->chainId == chain.id && _unsettled->nonce == tx.nonce();
    if (found) {
        if (reused)
            _unsettled.reset();
        co_return hash;
    }
    if (reused) {
        // Refused while it took an earlier send's nonce: that one may hold it.
        auto settling = settleEarlier(reader, tx.to(), tx.value(), tx.data());
        const Earlier earlier = co_await std::move(settling);
        if (earlier.kind == Earlier::Kind::unknown)
            throw unknown();
        if (earlier.kind == Earlier::Kind::out && earlier.same)
            co_return earlier.hash;
        if (earlier.kind == Earlier::Kind::out)
            throw WalletError(QStringLiteral("%1 didn't take the transfer (%2): the earlier one went out in its "
                                             "place (%3). Nothing more was sent.")
                                  .arg(chain.name, *sendError, earlier.hash));
        _unsettled.reset(); // neither is known: the earlier one is lost too
    }
    throw WalletError(QStringLiteral("%1 didn't take the transfer (%2). Nothing was sent.").arg(chain.name, *sendError));
}

} // namespace quorvel::wallet
