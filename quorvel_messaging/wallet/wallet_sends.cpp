// Sends and signatures handed to the connected wallet, the late answers
// that still put a payment card into the chat, and balances.

#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_messaging/wallet/chain_rpc.h"
#include "quorvel_messaging/wallet/wallet_error.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_messaging/wallet/wc/wc_client.h"
#include "quorvel_messaging/wallet/wc/wc_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"

#include <QRegularExpression>

namespace quorvel::wallet {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace {

const QString kTopic = QStringLiteral("wallet");
// Fifteen minutes. A send older than this is dropped from the list, and a later answer to it posts
// no card.
constexpr qint64 kPendingKeptMs = 900000;
constexpr qint64 kCodeAskMs = 5000;

// Used for sends and signatures alike; connectWords lists the same codes for connecting, so a
// change here belongs there too.
bool saidNo(int code) { return code == 4001 || (code >= 5000 && code <= 5003); }

QString reconnectWords(const QString &name) {
    return name + QStringLiteral(" was connected before Stelvane asked wallets to sign. Disconnect it and connect it "
                                 "again.");
}

// Nobody awaits this, so the chat and text are taken by value to live on in the coroutine, and a
// failure can only be logged.
QCoro::Task<void> postAside(Wallet::Post post, QString chat, QString text) {
    try {
        auto posting = post(chat, text);
        co_await std::move(posting);
    } catch (const std::exception &e) {
        stelvane::devLog(kTopic, QStringLiteral("a late payment card was not posted: ") + stelvane::errorText(e));
    }
}

// What the wallet's refusal says to the user: nothing was sent.
WalletError refusalOf(const WcError &e, const QString &name) {
    if (saidNo(e.code()))
        return WalletError(QStringLiteral("You said no in your wallet. Nothing was sent."));
    if (e.code() == -3 || e.code() == -2)
        return WalletError(QStringLiteral("The wallet isn't connected any more. Nothing was sent."));
    // Both texts go in with one arg() call, so a "%2" inside the wallet's name is not taken for a
    // place marker.
    return WalletError(QStringLiteral("%1 couldn't send it: %2").arg(name, e.sentence()));
}

} // namespace

// For places that can't wait. The state is turned into text before the first suspension, so what
// gets stored is the state at this call; later changes need a save of their own.
void Wallet::_saveAside() {
    auto saving = _save();
    Q_UNUSED(saving);
}

// An id that is already gone is no error: _sessionChanged may have emptied the list while the
// request was open.
bool Wallet::_dropPending(qint64 id) {
    const auto it = std::find_if(_pending.begin(), _pending.end(), [id](const PendingSend &p) { return p.id == id; });
    if (it == _pending.end())
        return false;
    _pending.erase(it);
    return true;
}

// Checks the transfer, notes it in _pending, asks the connected wallet and returns the transaction
// hash. The note is handed to the store before the wallet is asked, so that an answer after a
// restart can still find its chat and amount. Errors thrown as WalletError carry maybeSent where
// the transfer may be out.
QCoro::Task<QString> Wallet::_send(QString chat, WalletAsset asset, QString to, BigInt amount, QString note,
                                   std::optional<QString> request) {
    QPointer<Wallet> self(this);
    const WalletChain chain = asset.chain;
    if (!_client || !_session)
        throw WalletError(QStringLiteral("Connect a wallet first."));
    const QString name = walletName();
    const auto sender = addressOn(chain);
    if (!sender)
        throw WalletError(QStringLiteral("%1 shared no account on %2. Connect it again with %2 switched on.")
                              .arg(name, chain.name));
    // The tidied form replaces the typed text from here on, so the checks, the transaction and the
    // card all name the same address.
    const auto receiver = EthAddress::tidy(to);
    if (!receiver || !WalletChain::spendable(*receiver))
        throw WalletError(QStringLiteral("That isn't an address coins can be sent to."));
    if (EthAddress::same(*receiver, *sender))
        throw WalletError(QStringLiteral("That is your own address."));
    if (asset.contract && EthAddress::same(*receiver, *asset.contract))
        throw WalletError(QStringLiteral("That is the %1 contract itself, not a person's address.").arg(asset.label()));
    if (amount <= 0)
        throw WalletError(QStringLiteral("Say how much to send."));

    Json tx = Json::object();
    tx["from"] = toStd(*sender);
    // A token moves by a call to its contract: the transaction goes there with no coins, and the
    // receiver and amount sit in the call data. A plain coin transfer names the receiver itself
    // and carries the amount as value.
    if (asset.contract) {
        tx["to"] = toStd(*asset.contract);
        tx["value"] = "0x0";
        tx["data"] = toStd(chains::erc20Transfer(*receiver, amount));
    } else {
        tx["to"] = toStd(*receiver);
        tx["value"] = toStd(chains::hexQuantity(amount));
        tx["data"] = "0x";
        // A plain account takes the fixed transfer gas; for a contract, or
        // when the chain does not say in time, the wallet estimates it.
        try {
            auto asking = stelvane::within<bool>(kCodeAskMs, ChainRpc::of(chain).hasCode(*receiver));
            const std::optional<bool> code = co_await std::move(asking);
            // No answer within five seconds leaves code empty, which is not the same as "no code".
            // Only a clear no sets the gas, 21000 or 0x5208; a contract may need more to run its
            // code and would fail with that.
            if (code && !*code)
                tx["gas"] = toStd(chains::hexQuantity(21000));
        } catch (const std::exception &e) {
            stelvane::devLog(kTopic, QStringLiteral("asking for the receiver's code: ") + stelvane::errorText(e));
        }
        // The session may have ended during the question above. The token branch has not waited
        // for anything, so it needs no second look.
        if (!self || !_client || !_session)
            throw WalletError(QStringLiteral("The wallet isn't connected any more. Nothing was sent."));
    }

    const qint64 now = stelvane::Clock::instance().nowMs();
    // Old entries go whenever a new send is noted: one handed over 900001 ms ago is dropped, one
    // of exactly 900000 stays.
    std::erase_if(_pending, [now](const PendingSend &p) { return now - p.at > kPendingKeptMs; });
    // This one id ties together the pending entry, the request and _waiting; _late finds the send
    // by it.
    const qint64 id = _client->nextId();
    _pending.push_back(PendingSend{request, id, chain, asset, *receiver, amount, chat, pay_card::tidyNote(note), now});
    auto saving = _save();
    co_await std::move(saving);
    if (!self || !_client)
        throw WalletError(QStringLiteral("The wallet isn't connected any more. Nothing was sent."));
    // From here on the screens can show the wait, and the sleep timer in release() leaves the link
    // up.
    setWaiting(id);

    std::exception_ptr failure;
    QString hash;
    try {
        auto asking = _client->request(chain.caip(), id, QStringLiteral("eth_sendTransaction"), Json::array({tx}));
        const Json result = co_await std::move(asking);
        // Any answer settles the request, so the entry goes before the result is looked at; an
        // answer that isn't a hash can't be followed by a late card.
        if (self)
            _dropPending(id);
        const auto got = _txOf(chain, result);
        if (!got)
            throw WalletError(
                QStringLiteral("Your wallet answered, but not with a transfer. Look in your wallet before sending again."),
                true);
        hash = *got;
    } catch (const WcRelayError &e) {
        // A relay error counts as the request not having reached the wallet, so no late answer is
        // expected.
        if (self)
            _dropPending(id);
        failure = std::make_exception_ptr(WalletError(e.sentence() + QStringLiteral(" Nothing was sent.")));
    } catch (const WcError &e) {
        // No answer, or the user stopped waiting: the entry stays in _pending on purpose, so that
        // _late can still post the card if the wallet approves later.
        if (e.code() == -1 || e.code() == -5) {
            failure = std::make_exception_ptr(
                WalletError(QStringLiteral("Your wallet hasn't answered. If you approve it there, the card is still put "
                                           "in the chat. Look in your wallet before sending again."),
                            true));
        } else {
            if (self)
                _dropPending(id);
            failure = std::make_exception_ptr(refusalOf(e, name));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        // Another request may have taken over _waiting in the meantime, and its wait must not be
        // ended here.
        if (_waiting == id)
            _waiting.reset();
        _saveAside();
        Q_EMIT changed();
    }
    // Thrown only now, so that success and failure alike have cleared the wait and saved the list
    // first.
    if (failure)
        std::rethrow_exception(failure);
    co_return hash;
}

// Unlike _send this notes nothing in _pending, so a signature that comes after the wait has ended
// finds no entry in _late and is lost; the user has to ask again.
QCoro::Task<QString> Wallet::_signConnected(QString text) {
    QPointer<Wallet> self(this);
    if (!_client || !_session)
        throw WalletError(QStringLiteral("Connect a wallet first."));
    const QString name = walletName();
    // The first shared chain supplies both the signing address and the chain the request is sent
    // to.
    const auto on = chains();
    const auto address = on.empty() ? std::nullopt : addressOn(on.front());
    if (!address)
        throw WalletError(
            QStringLiteral("%1 shared no account on Monad. Connect it again with Monad switched on.").arg(name));
    // Checked before an id is taken, so a session without this permission leads straight to the
    // reconnect hint and never to a wait.
    if (!_session->allows(QStringLiteral("personal_sign")))
        throw WalletError(reconnectWords(name), false, true);
    const qint64 id = _client->nextId();
    setWaiting(id);

    std::exception_ptr failure;
    QString signature;
    try {
        // The message goes first, as hex of its UTF-8 bytes, then the address: "Hi" becomes
        // "0x4869".
        const Json params = Json::array(
            {toStd(QStringLiteral("0x") + QString::fromLatin1(text.toUtf8().toHex())), toStd(*address)});
        auto asking = _client->request(on.front().caip(), id, QStringLiteral("personal_sign"), params);
        const Json result = co_await std::move(asking);
        // 130 hex digits are the 65 bytes of a signature. With "$" in place of "\z" a trailing
        // newline would pass as well.
        static const QRegularExpression shape(QStringLiteral("^0x[0-9a-fA-F]{130}\\z"));
        if (!result.is_string() || !shape.match(toQString(result.get<std::string>())).hasMatch())
            throw WalletError(QStringLiteral("Your wallet answered, but not with a signature. Try again."));
        signature = toQString(result.get<std::string>()).toLower();
    } catch (const WcRelayError &e) {
        failure = std::make_exception_ptr(WalletError(e.sentence()));
    } catch (const WcError &e) {
        // Besides the plain refusal, 5101, 10001 and JSON-RPC's "method not found", -32601, set
        // the reconnect flag, since the same request would fail again on this session.
        const int code = e.code();
        if (saidNo(code))
            failure = std::make_exception_ptr(WalletError(QStringLiteral("You said no in your wallet.")));
        else if (code == 5101 || code == 10001 || code == -32601)
            failure = std::make_exception_ptr(WalletError(reconnectWords(name), false, true));
        else if (code == -1 || code == -5)
            failure = std::make_exception_ptr(WalletError(QStringLiteral("Your wallet didn't answer. Try again.")));
        else if (code == -3 || code == -2)
            failure = std::make_exception_ptr(WalletError(QStringLiteral("The wallet isn't connected any more.")));
        else
            failure =
                std::make_exception_ptr(WalletError(QStringLiteral("%1 couldn't sign it: %2").arg(name, e.sentence())));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        if (_waiting == id)
            _waiting.reset();
        Q_EMIT changed();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return signature;
}

void Wallet::stopWaiting() {
    // Only the client is told. _waiting is cleared by the _send or _signConnected that set it,
    // once its request ends.
    if (_waiting && _client)
        _client->stopWaiting(*_waiting);
}

// The client's onSession callback. When a session ends, its pending sends are forgotten with it; a
// new session also becomes the wallet in use, because _preferOwn is switched off.
void Wallet::_sessionChanged(std::optional<WcSession> session) {
    if (!session) {
        _session.reset();
        _pending.clear();
        _waiting.reset();
    } else {
        _session = std::make_unique<WcSession>(*session);
        _preferOwn = false;
    }
    _saveAside();
    Q_EMIT changed();
}

std::optional<QString> Wallet::_txOf(const WalletChain &chain, const Json &result) {
    Q_UNUSED(chain);
    if (!result.is_string())
        return std::nullopt;
    return EthAddress::hash(toQString(result.get<std::string>()));
}

// The client's onLate callback, for answers nobody awaits any more. An id without an entry, such
// as that of a signature, is ignored.
void Wallet::_late(qint64 id, const Json &result, std::optional<WcError> error) {
    const auto it = std::find_if(_pending.begin(), _pending.end(), [id](const PendingSend &p) { return p.id == id; });
    if (it == _pending.end())
        return;
    // Copied because erasing ends the iterator. With the entry gone before the card is posted, a
    // second answer to the same id posts nothing.
    const PendingSend send = *it;
    _pending.erase(it);
    _saveAside();
    // A late refusal still uses up the entry but gives no hash and so no card; a send without a
    // chat gets none either.
    const auto hash = error ? std::nullopt : _txOf(send.chain, result);
    if (hash && !send.chat.isEmpty() && _post) {
        const WalletPayment card{send.chain, send.asset, send.request, send.value, send.to, *hash, send.note};
        auto posting = postAside(_post, send.chat, card.words());
        Q_UNUSED(posting);
    }
    Q_EMIT changed();
}

// Empty both when the wallet has no address on the chain and when the chain could not be read, so
// callers must not show it as zero. An asset without a contract is the chain's own coin.
QCoro::Task<std::optional<BigInt>> Wallet::balance(WalletChain chain, std::optional<WalletAsset> asset) {
    const auto address = addressOn(chain);
    if (!address)
        co_return std::nullopt;
    try {
        if (!asset || !asset->contract) {
            auto asking = ChainRpc::of(chain).balance(*address);
            const BigInt got = co_await std::move(asking);
            co_return std::optional<BigInt>(got);
        }
        auto asking = ChainRpc::of(chain).tokenBalance(*asset->contract, *address);
        const BigInt got = co_await std::move(asking);
        co_return std::optional<BigInt>(got);
    } catch (const std::exception &e) {
        stelvane::devLog(kTopic, QStringLiteral("a balance: ") + stelvane::errorText(e));
    }
    co_return std::nullopt;
}

// The own wallet is limited to the built-in assets, the same list _sendOwn checks against, so
// nothing is offered that it would refuse.
std::vector<WalletAsset> Wallet::assetsOn(const WalletChain &chain) const {
    if (!usingOwn())
        return WalletAsset::on(chain);
    std::vector<WalletAsset> out;
    for (const WalletAsset &a : WalletAsset::builtIn())
        if (a.chain == chain)
            out.push_back(a);
    return out;
}

} // namespace quorvel::wallet
