/*
 * Checks payment cards on their chain and keeps the addresses people share. Payments::check()
 * awaits the chain's reader, settles on a state and hands it to setState(), which emits changed();
 * stateOf() answers from what is known without asking the chain. Only confirmed claims are stored,
 * while the other states live in memory. WalletBook keeps the newest card per person and the own
 * shared addresses. Both classes load their stored JSON on first use after attach() and write it
 * back through AppState.
 */
#include "quorvel_messaging/wallet/payments.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_messaging/wallet/chain_rpc.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"

namespace quorvel::wallet {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace {

// Names under which the lists are stored; renaming one leaves what was saved under the old name
// unread.
const QString kPaidKey = QStringLiteral("wallet_paid");
const QString kBookKey = QStringLiteral("wallet_book");
const QString kMineKey = QStringLiteral("wallet_mine");
const char *const kTransferTopic = "0xddf252ad1be2c89b69c2b068fc378daa952ba7f163c4a11628f55a4df523b3ef";
// Ten minutes, counted from the first check of a claim and not from the time the card was sent.
constexpr qint64 kMissingAfterMs = 600000;

qint64 nowMs() { return stelvane::Clock::instance().nowMs(); }

// Unreadable JSON or anything but an array gives an empty list, and entries that are not strings
// are skipped.
QStringList textsOf(const QString &stored) {
    QStringList out;
    const Json j = stelvane::parseJson(stored.toUtf8()).value_or(Json());
    if (j.is_array())
        for (const Json &e : j)
            if (e.is_string())
                out << toQString(e.get<std::string>());
    return out;
}

QString textOfList(const QStringList &list) {
    Json j = Json::array();
    for (const QString &s : list)
        j.push_back(toStd(s));
    return toQString(j.dump());
}

// The hash part of a claim: chain id, contract, hash, receiver, value.
QString hashOfClaim(const QString &claim) {
    // Keeps the chain id with the hash, as a hash only identifies a transaction on its own chain:
    // "1::0xab:0xcd:5" gives "1:0xab". A text without five parts gives an empty string, which
    // equals no real claim's result.
    const QStringList parts = claim.split(QLatin1Char(':'));
    return parts.size() == 5 ? parts[0] + QLatin1Char(':') + parts[2] : QString();
}

// Only for token payments, since the contract is dereferenced unchecked. An ERC-20 transfer log
// has three topics, the event, the payer and the receiver, and carries the value as data. A single
// log must match in full; two transfers of half the value do not add up.
bool matchingLog(const ChainReceipt &receipt, const WalletPayment &p) {
    const QString contract = p.asset.contract->toLower();
    const QString receiver = chains::addressWord(p.to);
    for (const ChainLog &log : receipt.logs)
        if (log.address == contract && log.topics.size() == 3 && log.topics[0] == QLatin1String(kTransferTopic) &&
            log.topics[2] == receiver && chains::quantityOf(log.data) == p.value)
            return true;
    return false;
}

} // namespace

// readerOf can be replaced. The reader it returns must live until the check ends, because check()
// holds the reference across its awaits.
Payments::Payments() : readerOf([](const WalletChain &c) -> ChainRpc & { return ChainRpc::of(c); }) {}

void Payments::attach(AppState *store) {
    if (store == _store)
        return;
    _store = store;
    // Makes confirmedList() load from the new store on its next call.
    _confirmed.reset();
}

// Loads once and then hands out the cached list itself, which setState() edits in place. Without a
// store the list starts empty and lives in memory only.
QStringList &Payments::confirmedList() const {
    if (!_confirmed)
        _confirmed = _store ? textsOf(_store->choice(kPaidKey, QStringLiteral("[]"))) : QStringList();
    return *_confirmed;
}

PaymentState Payments::stateOf(const WalletPayment &payment) const {
    const QString claim = payment.claim();
    if (confirmedList().contains(claim))
        return PaymentState::confirmed;
    return _states.value(claim, PaymentState::unknown);
}

// States that check() does not ask about again. Missing is not among them, as the transaction may
// still turn up.
bool Payments::settled(const WalletPayment &payment) const {
    const PaymentState s = stateOf(payment);
    return s == PaymentState::confirmed || s == PaymentState::failed || s == PaymentState::unmatched ||
           s == PaymentState::otherPayer || s == PaymentState::reused;
}

// Waiting time between two checks, growing with the time since the first: 4 seconds within the
// first minute, 30 seconds up to ten minutes, then 5 minutes. A claim never checked gives 0.
qint64 Payments::againAfter(const WalletPayment &payment) const {
    const auto it = _first.find(payment.claim());
    if (it == _first.end())
        return 0;
    const qint64 since = nowMs() - *it;
    if (since < 60000)
        return 4000;
    if (since < 600000)
        return 30000;
    return 300000;
}

std::optional<QString> Payments::paidFrom(const WalletPayment &payment) const {
    const auto it = _paidFrom.find(payment.claim());
    if (it == _paidFrom.end())
        return std::nullopt;
    return *it;
}

// One transaction may back one card only. A card with the same hash but another value, receiver or
// contract is a different claim, so the first to be confirmed keeps the hash.
bool Payments::hashBacksAnother(const WalletPayment &payment) const {
    const QString claim = payment.claim();
    const QString hash = hashOfClaim(claim);
    for (const QString &c : confirmedList())
        if (c != claim && hashOfClaim(c) == hash)
            return true;
    return false;
}

void Payments::setState(const QString &claim, PaymentState state) {
    if (state == PaymentState::confirmed) {
        QStringList &list = confirmedList();
        if (!list.contains(claim)) {
            list.append(claim);
            // The oldest claims go first; a dropped one reads as unknown until it is checked
            // again.
            while (list.size() > 400)
                list.removeFirst();
            if (_store)
                _store->keep(kPaidKey, textOfList(list));
        }
        // A confirmed claim lives in the list alone, where stateOf() looks first.
        _states.remove(claim);
        Q_EMIT changed();
        return;
    }
    // value() gives unknown for an absent claim too, so contains() is needed to tell a stored
    // state from none.
    if (_states.value(claim, PaymentState::unknown) == state && _states.contains(claim))
        return;
    _states.insert(claim, state);
    Q_EMIT changed();
}

// The arguments are taken by value because the coroutine goes on after the caller's own objects
// may be gone. A settled, running or recently checked claim returns its present state without
// asking the chain.
QCoro::Task<PaymentState> Payments::check(WalletPayment payment, std::optional<QString> payer) {
    const QString claim = payment.claim();
    if (settled(payment) || _running.contains(claim))
        co_return stateOf(payment);
    if (_last.contains(claim) && nowMs() - _last.value(claim) < againAfter(payment))
        co_return stateOf(payment);
    // The object may be destroyed during any await, so self is tested after each one before a
    // member is touched.
    QPointer<Payments> self(this);
    // Marked before the first await, so that a second call for the same claim turns back above.
    _running.insert(claim);
    if (!_first.contains(claim))
        _first.insert(claim, nowMs());
    _last.insert(claim, nowMs());
    // Stays empty when the chain gave no answer, and the state is then left as it was.
    std::optional<PaymentState> next;
    try {
        ChainRpc &reader = readerOf(payment.chain);
        auto looking = reader.transaction(payment.tx);
        const std::optional<ChainTx> tx = co_await std::move(looking);
        if (!self)
            co_return PaymentState::unknown;
        if (!tx) {
            // A transaction the node does not know may still be on its way: at 590 seconds after
            // the first check it is pending, at 610 missing.
            next = nowMs() - _first.value(claim) < kMissingAfterMs ? PaymentState::pending : PaymentState::missing;
        } else if (payer && tx->from && !EthAddress::same(*tx->from, *payer)) {
            // Stored before setState() emits changed(), so a listener can already read paidFrom().
            _paidFrom.insert(claim, *tx->from);
            next = PaymentState::otherPayer;
        } else if (hashBacksAnother(payment)) {
            next = PaymentState::reused;
        } else {
            // A plain coin transfer to the receiver with the exact value. It counts for native
            // coins only, as a token transfer normally calls the contract.
            const bool direct = tx->to && EthAddress::same(*tx->to, payment.to) && tx->value == payment.value;
            auto receiving = reader.receipt(payment.tx);
            const std::optional<ChainReceipt> receipt = co_await std::move(receiving);
            if (!self)
                co_return PaymentState::unknown;
            bool matches = true;
            if (!receipt) {
                next = PaymentState::pending;
            } else if (!receipt->ok) {
                next = PaymentState::failed;
            } else if (!payment.asset.contract) {
                // Coins may also reach the receiver through a contract, which shows only in the
                // transaction's inner moves.
                if (!direct) {
                    std::vector<InnerMove> moves;
                    try {
                        auto tracing = reader.innerMoves(payment.tx);
                        moves = co_await std::move(tracing);
                    } catch (const RpcError &) {
                        moves.clear(); // a node that cannot trace shows no move
                    }
                    if (!self)
                        co_return PaymentState::unknown;
                    matches = std::any_of(moves.begin(), moves.end(), [&](const InnerMove &m) {
                        return EthAddress::same(m.to, payment.to) && m.value == payment.value;
                    });
                }
            } else {
                matches = matchingLog(*receipt, payment);
            }
            if (receipt && receipt->ok) {
                if (!matches) {
                    next = PaymentState::unmatched;
                } else {
                    auto heading = reader.head();
                    const int64_t height = co_await std::move(heading);
                    if (!self)
                        co_return PaymentState::unknown;
                    // Confirmed once the head is three blocks past the payment's: for block 100, a
                    // head of 102 is still pending and 103 confirms.
                    next = height < receipt->block + 3 ? PaymentState::pending : PaymentState::confirmed;
                    // Another card may have confirmed the same hash meanwhile.
                    if (*next == PaymentState::confirmed && hashBacksAnother(payment))
                        next = PaymentState::reused;
                }
            }
        }
    } catch (const std::exception &) {
        next.reset(); // the chain could not be asked: the state stays
    }
    if (!self)
        co_return PaymentState::unknown;
    // Released before setState() emits, so a listener that calls check() is not turned away as
    // running.
    _running.remove(claim);
    if (next)
        setState(claim, *next);
    co_return stateOf(payment);
}

void WalletBook::attach(AppState *store) {
    if (store == _store)
        return;
    _store = store;
    _read = false;
    _book.clear();
    _mine.clear();
}

void WalletBook::read() const {
    if (_read)
        return;
    // Set even without a store, or the next read() would clear what was learned in memory.
    _read = true;
    _book.clear();
    _mine.clear();
    if (!_store)
        return;
    const Json j = stelvane::parseJson(_store->choice(kBookKey, QStringLiteral("{}")).toUtf8()).value_or(Json());
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            const Json &v = it.value();
            if (!v.is_object() || !v.contains("a") || !v["a"].is_string() || !v.contains("c") || !v["c"].is_array() ||
                !v.contains("at") || !v["at"].is_number_integer())
                continue;
            WalletAddress card{toQString(v["a"].get<std::string>()), {}};
            for (const Json &c : v["c"])
                if (c.is_number_integer())
                    card.chains.push_back(c.get<int64_t>());
            // Stored entries pass through the same rules as a card from a chat, so one with a bad
            // address or no known chain is left out.
            const auto back = WalletAddress::of(card.words());
            if (back)
                _book.emplace_back(toQString(it.key()), Entry{v["at"].get<qint64>(), *back});
        }
    }
    _mine = textsOf(_store->choice(kMineKey, QStringLiteral("[]")));
}

// Writes the keys a, c and at, which read() requires in each entry.
void WalletBook::writeBook() {
    if (!_store)
        return;
    Json j = Json::object();
    for (const auto &[person, e] : _book) {
        Json ids = Json::array();
        for (const int64_t c : e.card.chains)
            ids.push_back(c);
        j[toStd(person)] = Json{{"a", toStd(e.card.address)}, {"c", ids}, {"at", e.at}};
    }
    _store->keep(kBookKey, toQString(j.dump()));
}

void WalletBook::learn(const QString &person, const WalletAddress &card, qint64 at) {
    if (person.isEmpty())
        return;
    read();
    const auto it = std::find_if(_book.begin(), _book.end(), [&](const auto &e) { return e.first == person; });
    if (it != _book.end()) {
        // With a card stored at time 100, one from 90 is ignored, and so is the same card at 100.
        // A different card at 100 or any card from 120 replaces it.
        if (it->second.at > at || (it->second.at == at && it->second.card == card))
            return;
        _book.erase(it);
    }
    _book.emplace_back(person, Entry{at, card});
    // Entries leave from the front, so the one just added at the end stays.
    while (_book.size() > 500)
        _book.erase(_book.begin());
    writeBook();
    Q_EMIT changed();
}

void WalletBook::shared(const QString &address) {
    read();
    // An address already in the list is neither added again nor moved, and changed() is not
    // emitted.
    for (const QString &a : _mine)
        if (EthAddress::same(a, address))
            return;
    _mine.append(address);
    while (_mine.size() > 40)
        _mine.removeFirst();
    if (_store)
        _store->keep(kMineKey, textOfList(_mine));
    Q_EMIT changed();
}

std::optional<WalletBook::Entry> WalletBook::of(const QString &person) const {
    read();
    for (const auto &[p, e] : _book)
        if (p == person)
            return e;
    return std::nullopt;
}

QStringList WalletBook::mine() const {
    read();
    return _mine;
}

} // namespace quorvel::wallet
