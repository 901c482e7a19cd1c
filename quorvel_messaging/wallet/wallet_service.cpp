/*
 * Keeps the wallet's stored state and decides which of two wallets answers: the device's own or a
 * connected one. load() runs _load() once, which restores the seed, session and pending sends,
 * builds the relay and client, and makes the own wallet from the account's recovery words. After
 * that usingOwn() steers the name, chains, addresses, sends and signing. An own send passes
 * through quote, approval and sending in _ownSends, and _followSend then watches the chain for it.
 * A Wallet may be destroyed while a coroutine waits, so the longer ones check a QPointer before
 * they touch members again.
 */
#include "quorvel_messaging/wallet/wallet_service.h"

#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_messaging/wallet/chain_rpc.h"
#include "quorvel_messaging/wallet/own_wallet.h"
#include "stelvane_base/user_error.h"
#include "quorvel_messaging/wallet/wallet_error.h"
#include "quorvel_messaging/wallet/wc/wc_client.h"
#include "quorvel_messaging/wallet/wc/wc_crypto.h"
#include "quorvel_messaging/wallet/wc/wc_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_crypto/secret_bytes.h"

#include <QRegularExpression>

namespace quorvel::wallet {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace {

const QString kSecretName = QStringLiteral("wallet");
constexpr qint64 kPendingKeptMs = 900000;

QCoro::Task<VaultRead> readVault(QPointer<Sms> phone) {
    // Throws instead of answering empty: _load() must tell a failed read from an empty store,
    // because only the empty one may be written over.
    if (!phone)
        throw stelvane::UserError(QStringLiteral("The phone link is gone."));
    auto reading = phone->secretRead(kSecretName);
    const std::optional<QString> text = co_await std::move(reading);
    if (!text || text->isEmpty())
        co_return VaultRead{VaultRead::Kind::empty, {}};
    co_return VaultRead{VaultRead::Kind::found, *text};
}

QCoro::Task<void> keepVault(QPointer<Sms> phone, QString text) {
    if (!phone)
        throw stelvane::UserError(QStringLiteral("The phone link is gone."));
    auto keeping = phone->secretKeep(kSecretName, text);
    co_await std::move(keeping);
}

QString nameOf(const std::exception &e) { return stelvane::errorText(e); }

} // namespace

WcRelayConfig Wallet::defaultConfig() {
    return {QString(), QString::fromLatin1(kWalletConnectRelay), QStringLiteral("wc-2/stelvane-cpp-1.0.0/windows/windows"),
            {}};
}

// The vault's functions may be called after the phone link is destroyed; through the QPointer they
// then throw a UserError.
WalletVault Wallet::phoneVault(Sms &phone) {
    QPointer<Sms> link(&phone);
    return {[link] { return readVault(link); }, [link](QString text) { return keepVault(link, std::move(text)); }};
}

// Reads nothing yet; that is left to load(). The first _post only answers false, so it can be
// called before a real one is set.
Wallet::Wallet(WalletVault vault, WalletAccount account, WcRelayConfig config, WcRelay::Dial dial,
               ClientMaker client)
    : _vault(std::move(vault)), _account(std::move(account)), _config(std::move(config)), _dial(std::move(dial)),
      _makeClient(std::move(client)), _loadDone(std::make_unique<stelvane::web::Latch>()),
      _post([](QString, QString) -> QCoro::Task<bool> { co_return false; }) {}

Wallet::~Wallet() {
    // The callback holds a bare pointer to this wallet, and the relay must not call it while the
    // members are being destroyed.
    if (_relay)
        _relay->onLine = nullptr;
    // A running send may still share the own wallet, so it is told to forget here and not left to
    // its last owner.
    if (_own)
        _own->forget();
}

// The first caller does the loading and later ones wait for it on _loadDone. The flag is set
// before the first suspension, so two callers can't both load. A load that failed is logged,
// releases the waiting callers too and is not tried again.
QCoro::Task<void> Wallet::load() {
    if (!_loadStarted) {
        _loadStarted = true;
        try {
            auto loading = _load();
            co_await std::move(loading);
        } catch (const std::exception &e) {
            stelvane::devLog(QStringLiteral("wallet"), QStringLiteral("load failed: ") + nameOf(e));
        }
        _loadDone->wake();
        co_return;
    }
    auto waiting = _loadDone->wait();
    co_await std::move(waiting);
}

// The order counts: the session comes before the pending sends, which are kept only with one, the
// seed before the relay that is built from it, and the noted own sends before the own wallet that
// gets them back.
QCoro::Task<void> Wallet::_load() {
    QPointer<Wallet> self(this);
    VaultRead read;
    try {
        auto reading = _vault.read();
        read = co_await std::move(reading);
    } catch (const std::exception &e) {
        stelvane::devLog(QStringLiteral("wallet"), QStringLiteral("the stored wallet could not be read: ") + nameOf(e));
        read = VaultRead{VaultRead::Kind::failed, {}};
    }
    if (!self)
        co_return;
    // A failed read is not an empty store: work from a seed of this run
    // only and never write over what may still be stored.
    _vaultFailed = read.kind == VaultRead::Kind::failed;
    Json stored = Json::object();
    if (read.kind == VaultRead::Kind::found) {
        const Json parsed = stelvane::parseJson(read.text.toUtf8()).value_or(Json());
        if (parsed.is_object())
            stored = parsed;
    }
    bool fresh = false;
    std::optional<QByteArray> seed;
    if (stored.contains("seed") && stored["seed"].is_string()) {
        const QString text = toQString(stored["seed"].get<std::string>());
        // 64 hex digits are the 32 bytes of a seed. Another length, or text that isn't hex, is
        // treated like no seed and a new one is made.
        if (text.size() == 64) {
            try {
                seed = WcCrypto::unhex(text);
            } catch (const stelvane::crypto::CryptoFormatError &) {
                seed.reset();
            }
        }
    }
    if (!seed) {
        seed = WcCrypto::randomBytes(32);
        fresh = true;
    }
    // The connected wallet's session (an expired one is dropped) and the
    // sends handed to it; the pending sends are kept as stored.
    if (stored.contains("session"))
        if (auto s = WcSession::fromJson(stored["session"]); s && !s->expiredAt(stelvane::Clock::instance().now()))
            _session = std::make_unique<WcSession>(*s);
    int storedPending = 0;
    if (stored.contains("pending") && stored["pending"].is_array()) {
        // Counted before filtering, to see below whether anything was dropped: three stored and
        // one of them too old gives 3 against 2, and the store is rewritten.
        storedPending = int(stored["pending"].size());
        const qint64 now = stelvane::Clock::instance().nowMs();
        for (const Json &p : stored["pending"])
            if (const auto send = PendingSend::fromJson(p); send && _session && now - send->at < kPendingKeptMs)
                _pending.push_back(*send);
    }
    _seed = *seed;
    _relay = std::make_unique<WcRelay>(_config, _seed, _dial);
    _relay->onLine = [this](bool up) { _line(up); };
    if (_makeClient)
        _client = _makeClient(*_relay);
    else
        _client = std::make_unique<WcClient>(*_relay);
    if (_client) {
        // Restored before the callbacks are set, so nothing reported during it can reach
        // _sessionChanged, which would save and announce a half-loaded wallet.
        if (_session)
            _client->restore(*_session);
        _client->onSession = [this](std::optional<WcSession> s) { _sessionChanged(std::move(s)); };
        _client->onLate = [this](qint64 id, Json result, std::optional<WcError> error) {
            _late(id, result, std::move(error));
        };
    }
    _preferOwn = stored.contains("own") && stored["own"].is_boolean() && stored["own"].get<bool>();
    // Own sends not yet known to have gone out or failed, by wallet address.
    if (stored.contains("sending") && stored["sending"].is_object())
        _ownNoted = stored["sending"];
    // Needs _ownNoted from just above: the own wallet gets its noted sends back as it is made.
    auto owning = _loadOwn();
    co_await std::move(owning);
    if (!self)
        co_return;
    _loaded = true;
    // Writes only when the store is out of date: a new seed has to be kept, and dropped sends
    // should not come back at the next start.
    if (fresh || int(_pending.size()) != storedPending) {
        auto saving = _save();
        co_await std::move(saving);
        if (!self)
            co_return;
    }
    Q_EMIT changed();
    // Answers given while the app was closed.
    if (!_pending.empty()) {
        auto waking = wake();
        Q_UNUSED(waking);
    }
}

// The whole state goes into one JSON text, so each write replaces everything. Parts that are empty
// or off are left out, and _load() takes a missing key as just that. The keys must match those
// read there.
QString Wallet::_stateText() const {
    Json out{{"seed", toStd(WcCrypto::hex(_seed))}};
    if (_session)
        out["session"] = _session->toJson();
    if (!_pending.empty()) {
        Json list = Json::array();
        for (const PendingSend &p : _pending)
            list.push_back(p.toJson());
        out["pending"] = list;
    }
    if (_preferOwn)
        out["own"] = true;
    if (!_ownNoted.empty())
        out["sending"] = _ownNoted;
    return toQString(out.dump());
}

// Failures are logged and not thrown, so callers go on with what is in memory. After a failed read
// nothing is written at all.
QCoro::Task<void> Wallet::_save() {
    if (_vaultFailed)
        co_return;
    try {
        auto writing = _vault.write(_stateText());
        co_await std::move(writing);
    } catch (const std::exception &e) {
        stelvane::devLog(QStringLiteral("wallet"), QStringLiteral("the wallet could not be saved: ") + nameOf(e));
    }
}

// Called by the own wallet through keepWith() whenever its noted sends change; no value means
// there is nothing left to keep for that address.
QCoro::Task<void> Wallet::_noteOwn(QString address, std::optional<QByteArray> noted) {
    if (noted) {
        const auto parsed = stelvane::parseJson(*noted);
        _ownNoted[toStd(address)] = parsed.value_or(Json::array());
    } else {
        _ownNoted.erase(toStd(address));
    }
    // Saving is off while the stored state could not be read: the send
    // goes out as before this was kept.
    if (_vaultFailed) {
        stelvane::devLog(QStringLiteral("wallet"), QStringLiteral("an own send is not kept: the vault is unread"));
        co_return;
    }
    // Unlike _save() this lets a write error through, so the own wallet learns that its note was
    // not stored.
    auto writing = _vault.write(_stateText());
    co_await std::move(writing);
}

// Makes the own wallet anew from the account's words, at loading and after each account change.
// Missing or unreadable words end with no own wallet, and a former one is dropped.
QCoro::Task<void> Wallet::_loadOwn() {
    QPointer<Wallet> self(this);
    // Only the newest run may set _own. If the account changes while run 1 reads the words, run 2
    // starts; run 1 then finds 1 against 2, forgets what it made and stops.
    const int run = ++_ownRun;
    // The address first: a change while the words are read starts a run of its own.
    try {
        _accountAddress = _account.address();
    } catch (const std::exception &) {
        _accountAddress.reset();
    }
    QStringList words;
    try {
        auto asking = _account.words();
        words = co_await std::move(asking);
    } catch (const std::exception &e) {
        stelvane::devLog(QStringLiteral("wallet"), QStringLiteral("no recovery words: ") + nameOf(e));
        words.clear();
    }
    if (!self)
        co_return;
    std::shared_ptr<OwnWallet> made;
    if (!words.isEmpty()) {
        auto making = OwnWallet::fromWords(words);
        const auto result = co_await std::move(making);
        if (result)
            made = *result;
    }
    // The words were read for this alone.
    stelvane::crypto::wipeOwned(words);
    if (!self || run != _ownRun) {
        if (made)
            made->forget();
        co_return;
    }
    // The same address means the same wallet, so the present object stays, along with whatever
    // sends are using it, and the new one is dropped.
    if (made && _own && made->address() == _own->address()) {
        made->forget();
        co_return;
    }
    if (_own)
        _own->forget();
    _own = made;
    if (made) {
        const std::string at = toStd(made->address());
        // Handed back before keepWith() is set, so that restoring the notes can't cause them to be
        // written again.
        if (const auto kept = _ownNoted.find(at); kept != _ownNoted.end())
            made->restoreNoted(QByteArray::fromStdString(kept->dump()));
        QPointer<Wallet> held(this);
        // The own wallet is shared and may outlive this one, hence the QPointer. Only the address
        // is captured: holding "made" itself would make the wallet own itself and never be freed.
        made->keepWith([held, address = made->address()](std::optional<QByteArray> noted) -> QCoro::Task<void> {
            if (!held)
                throw stelvane::UserError(QStringLiteral("the wallet is closed"));
            auto noting = held->_noteOwn(address, std::move(noted));
            co_await std::move(noting);
        });
    }
    Q_EMIT changed();
}

// Compares with the address the last _loadOwn() saw, so repeated signals for the same account
// don't read the recovery words again. An address that can't be read counts as none.
void Wallet::accountChanged() {
    std::optional<QString> now;
    try {
        now = _account.address();
    } catch (const std::exception &) {
        now.reset();
    }
    if (now == _accountAddress)
        return;
    // Before loading, the load itself makes the own wallet.
    if (!_loadStarted)
        return;
    auto task = _loadOwn();
    Q_UNUSED(task);
}

// Unlike accountChanged() this reloads without comparing addresses, since the whole source of the
// words has been replaced.
void Wallet::useAccount(WalletAccount account) {
    _account = std::move(account);
    if (!_loadStarted)
        return;
    auto task = _loadOwn();
    Q_UNUSED(task);
}

// With only one wallet present that one is used, and _preferOwn decides only when both are there.
// Calls that use _own after a true answer rely on it being set.
bool Wallet::usingOwn() const {
    if (!_own)
        return false;
    if (!_session)
        return true;
    return _preferOwn;
}

bool Wallet::ready() const { return _session != nullptr || _own != nullptr; }

QString Wallet::walletName() const {
    if (usingOwn())
        return QStringLiteral("Stelvane wallet");
    if (!_session || _session->peer().name.isEmpty())
        return QStringLiteral("your wallet");
    return _session->peer().name;
}

// For a connected wallet only those chains are listed on which it shares an address, so
// addressOn() has a value for each chain returned here.
std::vector<WalletChain> Wallet::chains() const {
    if (usingOwn())
        return {WalletChain::monadTestnet()};
    std::vector<WalletChain> out;
    for (const WalletChain &c : WalletChain::connectable())
        if (addressOn(c))
            out.push_back(c);
    return out;
}

std::optional<QString> Wallet::addressOn(const WalletChain &chain) const {
    if (usingOwn()) {
        if (chain == WalletChain::monadTestnet())
            return _own->address();
        return std::nullopt;
    }
    if (!_session)
        return std::nullopt;
    const auto address = _session->addressOn(chain.id);
    if (!address)
        return std::nullopt;
    return EthAddress::tidy(*address);
}

// Shares one address, the first chain's, with the chains where it is the same. With A on chains 1
// and 10 and B on 137, in that order, the result is A with 1 and 10.
std::optional<WalletAddress> Wallet::shareable() const {
    const auto on = chains();
    if (on.empty())
        return std::nullopt;
    const QString first = *addressOn(on.front());
    WalletAddress out{first, {}};
    for (const WalletChain &c : on) {
        const auto a = addressOn(c);
        if (a && EthAddress::same(*a, first))
            out.chains.push_back(c.id);
    }
    return out;
}

QCoro::Task<void> Wallet::useOwn(bool flag) {
    // Setting the present choice again neither writes to the store nor announces a change.
    if (flag == _preferOwn)
        co_return;
    QPointer<Wallet> self(this);
    _preferOwn = flag;
    auto saving = _save();
    co_await std::move(saving);
    if (self)
        Q_EMIT changed();
}

// The stored state must be there before usingOwn() is asked, or the wrong wallet could be picked.
// The chat, note and request go only to the connected wallet, where a late answer needs them for
// its card.
QCoro::Task<QString> Wallet::send(QString chat, Approve approve, WalletAsset asset, QString to, BigInt amount,
                                  QString note, std::optional<QString> request) {
    auto loading = load();
    co_await std::move(loading);
    if (usingOwn()) {
        auto sending = _sendOwn(std::move(approve), std::move(asset), std::move(to), std::move(amount));
        co_return co_await std::move(sending);
    }
    auto sending = _send(std::move(chat), std::move(asset), std::move(to), std::move(amount), std::move(note),
                         std::move(request));
    co_return co_await std::move(sending);
}

// Called only when usingOwn() is true, so _own is set. The checks run before the chain is asked
// for a quote, and the asset must equal one of the built-in ones.
QCoro::Task<QString> Wallet::_sendOwn(Approve approve, WalletAsset asset, QString to, BigInt amount) {
    const auto own = WalletAsset::builtIn();
    if (std::find(own.begin(), own.end(), asset) == own.end())
        throw WalletError(QStringLiteral("Your Stelvane wallet sends only MON and Quintar, on Monad testnet."));
    const auto receiver = EthAddress::tidy(to);
    if (!receiver || !WalletChain::spendable(*receiver))
        throw WalletError(QStringLiteral("That isn't an address coins can be sent to."));
    if (EthAddress::same(*receiver, _own->address()))
        throw WalletError(QStringLiteral("That is your own address."));
    if (asset.contract && EthAddress::same(*receiver, *asset.contract))
        throw WalletError(QStringLiteral("That is the %1 contract itself, not a person's address.").arg(asset.label()));
    if (amount <= 0)
        throw WalletError(QStringLiteral("Say how much to send."));
    // The shared pointer is captured by the quoting function, so the wallet object stays alive
    // even if an account change replaces _own meanwhile.
    std::shared_ptr<OwnWallet> wallet = _own;
    const WalletChain chain = asset.chain;
    auto sending = _ownSends(
        std::move(approve),
        [wallet, asset, r = *receiver, amount]() { return wallet->quote(ChainRpc::of(asset.chain), asset, r, amount); },
        chain);
    co_return co_await std::move(sending);
}

// Asks for an own wallet but not for usingOwn(), so it works with a wallet connected as well. The
// call runs on Monad testnet only.
QCoro::Task<QString> Wallet::callOwn(Approve approve, QString call, QString to, QString data, QString label,
                                     BigInt amount) {
    auto loading = load();
    co_await std::move(loading);
    if (!_own)
        throw WalletError(QStringLiteral("There is no Stelvane wallet on this device."));
    std::shared_ptr<OwnWallet> wallet = _own;
    auto sending = _ownSends(
        std::move(approve),
        [wallet, call, to, data, label, amount]() {
            return wallet->quoteCall(ChainRpc::of(WalletChain::monadTestnet()), call, to, data, label, amount);
        },
        WalletChain::monadTestnet());
    co_return co_await std::move(sending);
}

// One own-wallet send at a time: quote, approval, send.
QCoro::Task<QString> Wallet::_ownSends(Approve approve, std::function<QCoro::Task<OwnSendQuote>()> quoting,
                                       WalletChain chain) {
    // A second send is refused, not queued. Nothing suspends between this check and setting the
    // flag, so two callers can't both get through.
    if (_sending)
        throw WalletError(
            QStringLiteral("Your Stelvane wallet is already sending something. Wait for it, then try again."));
    QPointer<Wallet> self(this);
    std::shared_ptr<OwnWallet> wallet = _own;
    _sending = true;
    Q_EMIT changed();
    std::exception_ptr failure;
    QString hash;
    try {
        std::optional<OwnSendQuote> quote;
        try {
            auto q = quoting();
            // Only an RpcError from quoting gets "Nothing was sent" added. One from the sending
            // below is passed on as it is, because by then the transfer may be out.
            quote.emplace(co_await std::move(q));
        } catch (const RpcError &e) {
            throw WalletError(e.message() + QStringLiteral(" Nothing was sent."));
        }
        if (quote->alreadySent) {
            // The retry of a send that went out after all: nothing to approve again.
            hash = *quote->alreadySent;
        } else {
            auto asking = approve(*quote);
            const bool yes = co_await std::move(asking);
            // A no leaves through the same path as an error, so the flag is cleared below and
            // nothing reaches the chain.
            if (!yes)
                throw WalletError(QStringLiteral("You said no. Nothing was sent."));
            auto sending = wallet->send(ChainRpc::of(chain), *quote);
            hash = co_await std::move(sending);
            if (self) {
                std::optional<QString> note;
                if (const auto other = wallet->otherAnswer())
                    note = QStringLiteral("%1 answered with another hash (%2) than the transfer's own. Look up %3 on "
                                          "%4 to see whether it went through.")
                               .arg(chain.name, *other, hash, chain.explorerName);
                // Also clears the last send's note when there is nothing to say about this one.
                _note(note);
                // Raising _followRun ends the following of the send before, since each follower
                // stops once its number is no longer the newest. The hash is returned without
                // waiting for a block.
                auto following = _followSend(hash, quote->tx.nonce(), wallet->address(), chain, ++_followRun);
                Q_UNUSED(following);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        // Reached after success, refusal and failure alike; were it skipped, all later own sends
        // would be refused.
        _sending = false;
        Q_EMIT changed();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return hash;
}

void Wallet::_note(std::optional<QString> sentence) {
    if (sentence == _sendNote)
        return;
    _sendNote = std::move(sentence);
    Q_EMIT changed();
}

// Follows an own-wallet send until it is in a block, for ten minutes at
// most, checking every five seconds. A transfer whose nonce is above what
// the chain has taken from the wallet waits for transfers that may never
// come: after half a minute the user is told.
QCoro::Task<void> Wallet::_followSend(QString hash, BigInt nonce, QString from, WalletChain chain, int run) {
    QPointer<Wallet> self(this);
    constexpr qint64 kEveryMs = 5000;
    constexpr qint64 kTellAfterMs = 30000;
    constexpr qint64 kFollowMs = 600000;
    const qint64 start = stelvane::nowMs();
    // Built once in advance so it can be compared with the shown note later: a receipt takes away
    // this warning but not the one about another hash.
    const QString stuck = QStringLiteral("%1 hasn't put %2 into a block: it waits behind earlier transfers from your "
                                         "Stelvane wallet that %1 doesn't have, and may never go through. Look it up "
                                         "on %3 before sending again.")
                              .arg(chain.name, hash, chain.explorerName);
    ChainRpc &reader = ChainRpc::of(chain);
    while (stelvane::nowMs() - start < kFollowMs) {
        // Waits before the first look, so that comes five seconds after the send. After each wait
        // both the wallet and the run number are checked again.
        auto sleeping = stelvane::sleepFor(kEveryMs);
        co_await std::move(sleeping);
        if (!self || run != _followRun)
            co_return;
        try {
            auto looking = reader.receipt(hash);
            const std::optional<ChainReceipt> receipt = co_await std::move(looking);
            if (!self || run != _followRun)
                co_return;
            if (receipt) {
                if (_sendNote == stuck)
                    _note(std::nullopt);
                if (!receipt->ok)
                    _note(QStringLiteral("%1 took %2 into a block, but it failed there: nothing moved apart from "
                                         "the network's fee.")
                              .arg(chain.name, hash));
                co_return;
            }
            auto counting = reader.minedCount(from);
            const BigInt mined = co_await std::move(counting);
            if (!self || run != _followRun)
                co_return;
            // With nonce 7, a count of 8 or more means that place is taken, 7 means this transfer
            // is next, and 6 means an earlier one is still missing, which brings the warning after
            // 30 seconds.
            if (mined > nonce) {
                // That nonce is taken: by this transfer since the look above, or by another.
                auto again = reader.receipt(hash);
                const std::optional<ChainReceipt> late = co_await std::move(again);
                if (!self || run != _followRun)
                    co_return;
                // The block came between the two looks; the next round reads the receipt and tells
                // success from failure.
                if (late)
                    continue;
                _note(QStringLiteral("%1 never took %2: another transfer from your Stelvane wallet went through in "
                                     "its place.")
                          .arg(chain.name, hash));
                co_return;
            }
            if (mined < nonce && stelvane::nowMs() - start >= kTellAfterMs)
                _note(stuck);
        } catch (const RpcError &e) {
            // A failed question to the chain doesn't end the following: the next round asks again
            // until the ten minutes are over.
            stelvane::devLog(QStringLiteral("wallet"), QStringLiteral("following %1 up: %2").arg(hash, e.message()));
        }
    }
    // A note that already stands, such as the warning about earlier transfers, says more than this
    // one and is kept.
    if (self && run == _followRun && !_sendNote)
        _note(QStringLiteral("%1 hasn't put %2 into a block after ten minutes. Look it up on %3 before sending again.")
                  .arg(chain.name, hash, chain.explorerName));
}

// The own wallet signs here directly, while a connected one gets a request that can be refused or
// stay unanswered.
QCoro::Task<QString> Wallet::signText(QString text) {
    auto loading = load();
    co_await std::move(loading);
    if (usingOwn())
        co_return _own->signText(text);
    auto signing = _signConnected(std::move(text));
    co_return co_await std::move(signing);
}

} // namespace quorvel::wallet
