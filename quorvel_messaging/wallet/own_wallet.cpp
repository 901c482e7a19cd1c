/*
 * Makes a wallet from recovery words, prices transactions, signs and sends them, and keeps track
 * of sends whose outcome is unclear. quote or quoteCall builds an OwnSendQuote without using the
 * key; send signs it, records it under its chain, has the record written and only then hands it to
 * the node. That record links the calls: settleEarlier looks it up before a new quote, and
 * nonceFor reuses its nonce while it stands. After a restart, restoreNoted must run before the
 * first quote, or an open send would be overlooked.
 */
#include "quorvel_messaging/wallet/own_wallet.h"

#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_messaging/wallet/chain_rpc.h"
#include "quorvel_messaging/wallet/wallet_error.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_base/worker.h"
#include "stelvane_crypto/account_crypto.h"
#include "stelvane_crypto/secret_bytes.h"

#include <openssl/crypto.h>

#include <QRegularExpression>

namespace quorvel::wallet {

using stelvane::Json;
using stelvane::toQString;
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

// Gives nullopt for words that fail validation. The seed and key are derived on a worker, so the
// calling thread isn't held up by it.
QCoro::Task<std::optional<std::shared_ptr<OwnWallet>>> OwnWallet::fromWords(QStringList words) {
    if (!AccountCrypto::validWords(words))
        co_return std::nullopt;
    // The worker gets words of its own and wipes them with the seed; only
    // the key comes back.
    auto job = [mine = stelvane::crypto::ownCopy(words)]() mutable {
        QByteArray seed = AccountCrypto::seedOf(mine);
        // The words go as soon as the seed exists; the seed itself is wiped when the job's scope
        // ends, also if derive throws.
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

// The deep copy gives the wallet a buffer nobody else holds. forget() writes into it directly,
// which would otherwise zero the bytes under other holders as well.
OwnWallet::OwnWallet(QByteArray key, QString address)
    : _key(stelvane::crypto::ownCopy(key)), _address(std::move(address)) {}

// Running forget() again after an explicit call does no harm: it zeroes the same bytes once more.
OwnWallet::~OwnWallet() { forget(); }

// The array keeps its length afterwards, so _signedOut, not an empty key, is what tells the
// signing methods to refuse.
void OwnWallet::forget() {
    // In place: the buffer is the wallet's alone, and writing through data()
    // could detach into a new one.
    if (_key.data_ptr().isMutable() && !_key.isEmpty())
        OPENSSL_cleanse(const_cast<char *>(_key.constData()), size_t(_key.size()));
    _signedOut = true;
}

// Must come before each use of _key: after forget() the key is all zeroes and no longer this
// wallet's.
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

// Writes one JSON object per chain in the form restoreNoted reads, so the two must change
// together. Nonce and value are decimal strings because a 256-bit number doesn't fit a JSON number
// in most readers.
QByteArray OwnWallet::noted() const {
    Json list = Json::array();
    for (const auto &[chain, u] : _unsettled) {
        Json hashes = Json::array();
        for (const QString &h : u.hashes)
            hashes.push_back(toStd(h));
        list.push_back(Json{{"c", chain},
                            {"n", u.nonce.str()},
                            {"h", hashes},
                            {"to", toStd(u.to)},
                            {"v", u.value.str()},
                            {"d", toStd(eth_tx::hexOf(u.data))}});
    }
    return QByteArray::fromStdString(list.dump());
}

// Text that isn't a JSON array is ignored as a whole, while a bad entry is skipped without losing
// the others. An entry replaces what is held for its chain, so of two for the same chain the later
// wins.
void OwnWallet::restoreNoted(const QByteArray &noted) {
    // At most 78 digits, the length of the largest 256-bit number, and no leading zeros.
    static const QRegularExpression digits(QStringLiteral("^(?:0|[1-9][0-9]{0,77})\\z"));
    static const QRegularExpression hashForm(QStringLiteral("^0x[0-9a-fA-F]{64}\\z"));
    // Whole pairs only, so hexBytes below can't throw on an odd length. No pairs at all is valid:
    // a native coin transfer has no data.
    static const QRegularExpression hexForm(QStringLiteral("^0x(?:[0-9a-fA-F]{2})*\\z"));
    const auto parsed = stelvane::parseJson(noted);
    if (!parsed || !parsed->is_array())
        return;
    for (const Json &e : *parsed) {
        if (!e.is_object())
            continue;
        const auto chain = e.contains("c") ? stelvane::jsonInteger(e["c"]) : std::nullopt;
        const auto nonce = stelvane::jsonText(e, "n");
        const auto to = stelvane::jsonText(e, "to");
        const auto value = stelvane::jsonText(e, "v");
        const auto data = stelvane::jsonText(e, "d");
        if (!chain || !nonce || !to || !value || !data || !digits.match(*nonce).hasMatch() ||
            !digits.match(*value).hasMatch() || !hexForm.match(*data).hasMatch() || !EthAddress::tidy(*to))
            continue;
        const int64_t id = *chain;
        Unsettled u{id, BigInt(toStd(*nonce)), {}, *EthAddress::tidy(*to), BigInt(toStd(*value)),
                    eth_tx::hexBytes(*data)};
        if (auto h = e.find("h"); h != e.end() && h->is_array())
            for (const Json &one : *h)
                if (one.is_string() && hashForm.match(toQString(one.get<std::string>())).hasMatch())
                    u.hashes.append(toQString(one.get<std::string>()).toLower());
        // Without a hash there is nothing to look up, and the entry would hold its nonce with no
        // way to learn what became of it.
        if (!u.hashes.isEmpty())
            _unsettled[id] = std::move(u);
    }
}

// Hands the keeper the whole current record, or nullopt once nothing is unsettled. Does nothing
// when no keeper is set.
QCoro::Task<void> OwnWallet::note(bool mustWrite) {
    if (!_keep)
        co_return;
    // A copy, so that a keepWith() during the wait can't destroy the function while its task is
    // still running.
    const Keep keep = _keep;
    std::optional<QByteArray> what;
    if (!_unsettled.empty())
        what = noted();
    // Here a failure reaches the caller: send must not let a transfer leave that isn't written
    // down.
    if (mustWrite) {
        auto writing = keep(what);
        co_await std::move(writing);
        co_return;
    }
    try {
        auto writing = keep(what);
        co_await std::move(writing);
    } catch (const std::exception &e) {
        stelvane::devLog(u"wallet", QStringLiteral("the settled send could not be noted: %1")
                                        .arg(stelvane::errorText(e)));
    }
}

// Asks the node about each hash recorded for the reader's chain. The result is none without a
// record, out when one hash is found, unknown when a lookup fails, and lost when the node knows
// none of them. Only out removes the record; after unknown or lost it stays, so nonceFor hands out
// the same nonce.
QCoro::Task<OwnWallet::Earlier> OwnWallet::settleEarlier(ChainRpc &reader, QString to, BigInt value,
                                                         QByteArray data) {
    const int64_t chainId = reader.chain().id;
    const auto it = _unsettled.find(chainId);
    if (it == _unsettled.end())
        co_return Earlier{};
    // Copied because the map may change during the waits below, which would leave the iterator
    // dangling.
    const Unsettled earlier = it->second;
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
            _unsettled.erase(chainId);
            auto noting = note(false);
            co_await std::move(noting);
            // Compares receiver, value and data, which together tell a retry from a different
            // transfer; the fees may differ between the two.
            const bool same = EthAddress::same(earlier.to, to) && earlier.value == value && earlier.data == data;
            co_return Earlier{Earlier::Kind::out, hash, same};
        }
    }
    co_return Earlier{Earlier::Kind::lost, {}, false};
}

// For example, with an unsettled send on nonce 7 and a node that already counts 8, this still
// returns 7.
BigInt OwnWallet::nonceFor(const WalletChain &chain, const BigInt &counted) const {
    // While an earlier send may still be out there, its nonce is taken
    // again: the two can never both go through.
    if (const auto it = _unsettled.find(chain.id); it != _unsettled.end())
        return it->second.nonce;
    return counted;
}

// Prices a transfer in a fixed order: settle an earlier send, read fees and balances, estimate
// gas, then check that the balance covers the worst case. Shortages are thrown as WalletError;
// nothing is signed or recorded.
QCoro::Task<OwnSendQuote> OwnWallet::quote(ChainRpc &reader, WalletAsset asset, QString to, BigInt amount) {
    const QString own = _address;
    const bool native = !asset.contract;
    QString receiver = to;
    BigInt value = amount;
    QByteArray data;
    // A token transfer is addressed to the token's contract with no coins attached; the real
    // receiver and the amount travel in the call data.
    if (!native) {
        receiver = *asset.contract;
        value = 0;
        data = eth_tx::hexBytes(chains::erc20Transfer(to, amount));
    }
    // A retry of a send that went out after all is that send.
    auto settling = settleEarlier(reader, receiver, value, data);
    const Earlier earlier = co_await std::move(settling);
    if (earlier.kind == Earlier::Kind::out && earlier.same) {
        // The zero nonce and fees are never signed, because send returns the earlier hash before
        // it gets to signing.
        OwnSendQuote done{asset, to, amount, Eip1559Tx(asset.chain.id, 0, 0, 0, 0, receiver, value, data), 0,
                          std::nullopt};
        done.alreadySent = earlier.hash;
        co_return done;
    }
    auto asking = askBasics(reader, own);
    // Started before the basics are awaited, so the token balance is fetched alongside them. It is
    // optional since a native coin has no such question.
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
    const auto tokenShort = [&] {
        return WalletError(
            QStringLiteral("Your Stelvane wallet doesn't hold %1. Nothing was sent.").arg(asset.amount(amount)));
    };
    BigInt held = 0;
    if (!native)
        held = co_await std::move(*holding);
    // Not thrown yet: a missing network fee is reported ahead of a missing token amount.
    const bool tokenLow = !native && held < amount;
    // The fixed cost of a plain coin transfer to an address without code.
    BigInt gas = 21000;
    bool estimate = !native;
    // A receiver with code runs it when coins arrive, which can cost more than 21000, so the node
    // has to estimate.
    if (native) {
        auto coding = reader.hasCode(receiver);
        estimate = co_await std::move(coding);
    }
    if (estimate) {
        // A token short of the amount is priced on a transfer of what it
        // holds, which the node can estimate: the fee is told first.
        const QByteArray priced = tokenLow ? eth_tx::hexBytes(chains::erc20Transfer(to, held)) : data;
        const Json callObject{{"from", toStd(own)},
                              {"to", toStd(receiver)},
                              {"value", toStd(chains::hexQuantity(value))},
                              {"data", toStd(eth_tx::hexOf(priced))}};
        std::optional<BigInt> estimated;
        std::optional<RpcError> refused;
        try {
            auto estimating = reader.estimateGas(callObject);
            estimated = co_await std::move(estimating);
        } catch (const RpcError &e) {
            refused = e;
        }
        // When the balance is too small anyway, the shortage explains more than the node's error.
        if (!estimated && tokenLow)
            throw tokenShort();
        // refused is set here, because an RpcError is the only way to get this far without an
        // estimate.
        if (!estimated)
            throw *refused;
        // A tenth on top, since the state may change before the transaction runs: 50000 becomes
        // 55000.
        gas = *estimated + *estimated / 10;
    }
    // Twice the base fee leaves room for it to rise before the transaction is included. With a
    // base fee of 50 and a priority fee of 2, the limit is 102.
    const BigInt maxFee = 2 * basics.baseFee + basics.priorityFee;
    Eip1559Tx tx(asset.chain.id, nonceFor(asset.chain, basics.nonce), basics.priorityFee, maxFee, gas, receiver,
                 value, data);
    // Checks the most it can cost, not the expected fee: 21000 gas at 102 needs 2142000 units on
    // top of the value. For a token the value is 0, so this concerns the fee alone.
    if (basics.balance < value + gas * maxFee) {
        if (native)
            throw coinShort();
        throw WalletError(QStringLiteral("Your Stelvane wallet needs a little %1 for the network's fee (up to %2). "
                                         "Nothing was sent.")
                              .arg(coin.symbol, feeWords(gas * maxFee)));
    }
    if (tokenLow)
        throw tokenShort();
    // The expected fee at the present base fee: 21000 gas at 50 + 2 gives 1092000, against a limit
    // of 2142000.
    const BigInt fee = gas * (basics.baseFee + basics.priorityFee);
    OwnSendQuote priced{asset, to, amount, tx, fee, std::nullopt};
    // Only a different transfer gets here; the same one has already returned above.
    if (earlier.kind == Earlier::Kind::out)
        priced.earlierOut = earlier.hash;
    co_return priced;
}

// Prices a contract call that carries no coins. The transaction is fixed to chain 10143, so the
// reader must be on that chain as well, because settleEarlier goes by the reader's. label and
// amount only fill the quote and don't enter the transaction.
QCoro::Task<OwnSendQuote> OwnWallet::quoteCall(ChainRpc &reader, QString call, QString contract, QString data,
                                               QString label, BigInt amount) {
    const QString own = _address;
    const QByteArray bytes = eth_tx::hexBytes(data);
    // Found every time, as WalletAsset::known() adds this token itself.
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
    // The same tenth of margin as in quote.
    gas += gas / 10;
    const BigInt maxFee = 2 * basics.baseFee + basics.priorityFee;
    Eip1559Tx tx(10143, nonceFor(WalletChain::monadTestnet(), basics.nonce), basics.priorityFee, maxFee, gas, contract,
                 0, bytes);
    if (basics.balance < gas * maxFee)
        throw WalletError(QStringLiteral("Your Stelvane wallet needs a little %1 for the network's fee (up to %2). "
                                         "Nothing was sent.")
                              .arg(WalletAsset::nativeOf(WalletChain::monadTestnet()).symbol, feeWords(gas * maxFee)));
    OwnSendQuote priced{*token, label, amount, tx, gas * (basics.baseFee + basics.priorityFee), call};
    if (earlier.kind == Earlier::Kind::out)
        priced.earlierOut = earlier.hash;
    co_return priced;
}

// Returns the hash once the transfer is known to be out, and throws WalletError otherwise. When
// the node reports an error, the transfer is looked up by hash before anything is concluded. The
// record is cleared when the outcome is known and kept when it isn't.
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
    // Taking an earlier send's nonce: that one may hold it.
    const auto held = _unsettled.find(chain.id);
    // Both transfers share a nonce, so at most one can go through. Their hashes are gathered in
    // one record, and finding any of them settles it.
    const bool reused = held != _unsettled.end() && held->second.nonce == tx.nonce();
    if (!reused)
        _unsettled[chain.id] = Unsettled{chain.id, tx.nonce(), {}, tx.to(), tx.value(), tx.data()};
    Unsettled &mine = _unsettled[chain.id];
    // Signing is deterministic, so sending an unchanged transaction again gives the same hash,
    // which must not be listed twice.
    const bool added = !mine.hashes.contains(hash);
    if (added)
        mine.hashes.append(hash);
    // Noted before it leaves: after a restart the next send finds it and
    // takes its nonce again until it is known.
    std::optional<QString> notNoted;
    try {
        auto noting = note(true);
        co_await std::move(noting);
    } catch (const std::exception &e) {
        notNoted = stelvane::errorText(e);
    }
    // Undoes only what this call added. An earlier send's record and hashes stay, since that one
    // may still be out there.
    if (notNoted) {
        if (!reused)
            _unsettled.erase(chain.id);
        else if (added)
            _unsettled[chain.id].hashes.removeAll(hash);
        throw WalletError(QStringLiteral("Your Stelvane wallet couldn't note the transfer before sending it (%1). "
                                         "Nothing was sent.")
                              .arg(*notNoted));
    }
    // A coroutine lambda reads its captures from the closure, not from a copy, so it must stay a
    // named local that outlives each await on it.
    const auto settled = [this, id = chain.id]() -> QCoro::Task<void> {
        _unsettled.erase(id);
        auto noting = note(false);
        co_await std::move(noting);
    };
    std::optional<QString> sendError;
    try {
        auto sending = reader.sendRaw(eth_tx::hexOf(raw));
        const QString answered = co_await std::move(sending);
        // A differing answer is kept and logged, but doesn't change the result: the hash of the
        // signed bytes identifies the transfer.
        if (answered != hash) {
            _otherAnswer = answered;
            stelvane::devLog(u"wallet", QStringLiteral("%1 answered %2 for the transfer %3").arg(chain.name, answered, hash));
        }
    } catch (const RpcError &e) {
        sendError = e.message();
    }
    if (!sendError) {
        // The node holds a transfer with that nonce now.
        auto settling = settled();
        co_await std::move(settling);
        co_return hash;
    }
    // An error doesn't prove the transfer was refused: the node may have taken it and the answer
    // been lost on the way.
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
        return WalletError(QStringLiteral("%1 didn't answer (%2). Look up %3 on %4 before sending again.")
                               .arg(chain.name, *sendError, hash, chain.explorerName),
                           true);
    };
    // The record is left in place on this path, in memory and as written, so the next quote looks
    // the hash up again.
    if (!asked)
        throw unknown();
    if (found) {
        auto settling = settled();
        co_await std::move(settling);
        co_return hash;
    }
    // This hash is unknown to the node, but an earlier one with the same nonce may have gone
    // through and caused the refusal.
    if (reused) {
        auto earlierOne = settleEarlier(reader, tx.to(), tx.value(), tx.data());
        const Earlier earlier = co_await std::move(earlierOne);
        if (earlier.kind == Earlier::Kind::unknown)
            throw unknown();
        // The earlier transfer did what was asked for, so its hash counts as the result.
        // settleEarlier has already removed the record.
        if (earlier.kind == Earlier::Kind::out && earlier.same)
            co_return earlier.hash;
        if (earlier.kind == Earlier::Kind::out)
            throw WalletError(QStringLiteral("%1 didn't take the transfer (%2): the earlier one went out in its "
                                             "place (%3). Nothing more was sent.")
                                  .arg(chain.name, *sendError, earlier.hash));
    }
    // Neither is known: the earlier one is lost too.
    auto settling = settled();
    // With the record gone, the next quote takes the nonce the node counts.
    co_await std::move(settling);
    throw WalletError(QStringLiteral("%1 didn't take the transfer (%2). Nothing was sent.").arg(chain.name, *sendError));
}

} // namespace quorvel::wallet
