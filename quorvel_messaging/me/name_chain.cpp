/*
 * Reads from a contract on chain who holds a name, finds the transaction that claimed it, and
 * compares the chain's holder with one learned elsewhere. The contract's answer carries the holder
 * and the claim time; that time leads to a block, and the search for the claim's event starts
 * there. proof joins these steps and leaves its result for provenNow, while compare needs only the
 * holder. The contract address, the results and the running lookups are process-wide and unlocked,
 * so callers must stay on one thread. With no address set, proof and compare ask nothing.
 */
#include "quorvel_messaging/me/name_chain.h"

#include "quorvel_messaging/net/account_moves.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"
#include "stelvane_crypto/net_crypto.h"

#include <QHash>
#include <QTimer>

#include <stdexcept>

using stelvane::Json;
using stelvane::toStd;
using stelvane::crypto::NetCrypto;

namespace quorvel {

namespace {

// Block numbers go to the chain as hex text without leading zeros, so 255 becomes "0xff".
std::string toStdHex(qint64 n) { return stelvane::toStd(QStringLiteral("0x") + QString::number(n, 16)); }

// An empty address means the names contract is off; each reader below checks for that before it
// asks the chain.
QString &contractSetting() {
    static QString c;
    return c;
}

// Fills from the last byte backwards and leaves the rest zero: 258 in 4 bytes gives 00 00 01 02.
// Bytes of v that do not fit into size are dropped from the high end.
QByteArray bigEndian(quint64 v, int size) {
    QByteArray out(size, '\0');
    for (int i = size - 1; i >= 0 && v; --i, v >>= 8)
        out[i] = char(v & 0xff);
    return out;
}

// Reads the low bytes of one 32-byte word, so word 2 with the default tail is bytes 88 to 95. It
// does not check the length; callers must have done so.
quint64 wordTail(const QByteArray &bytes, int word, int tail = 8) {
    quint64 v = 0;
    for (int i = 32 - tail; i < 32; ++i)
        v = (v << 8) | quint8(bytes[word * 32 + i]);
    return v;
}

QByteArray answerBytes(const QString &answer) {
    QString hex = answer;
    if (hex.startsWith(QLatin1String("0x")))
        hex = hex.mid(2);
    return NetCrypto::unhex(hex);
}

} // namespace

QString NameChain::contract() { return contractSetting(); }
void NameChain::setContract(const QString &address) { contractSetting() = address; }

// The byte layout is part of what gets signed: changing the order, a width or the leading text
// makes a signature over the old layout stop matching. Numbers have fixed widths, 32 bytes for the
// chain id and 8 each for nonce and deadline.
QByteArray NameChain::signedBytes(qint64 chainId, qint64 deadline, const QByteArray &publicKey,
                                  const QByteArray &nameKey, quint64 nonce, int op) {
    QByteArray out("quorvel-name-chain v1\n");
    out += bigEndian(quint64(chainId), 32);
    QString c = contract();
    if (c.startsWith(QLatin1String("0x")))
        c = c.mid(2);
    out += NetCrypto::unhex(c.toLower());
    out += char(op);
    out += nameKey;
    out += publicKey;
    out += bigEndian(nonce, 8);
    out += bigEndian(quint64(deadline), 8);
    return out;
}

// The key is appended as it stands, so it must be the 64 hex digits of one word, without "0x".
QString NameChain::holderOfCall(const QString &nameKey) { return QStringLiteral("0xfe6a9a8c") + nameKey; }

std::optional<std::pair<QString, QString>> NameChain::holderFrom(const QString &answer) {
    const QByteArray b = answerBytes(answer);
    // Four words is the least a well-formed answer holds: the key's offset, the id, the claim time
    // and the key's length.
    if (b.size() < 128)
        throw std::runtime_error("a short answer");
    // The offset comes from the answer, so it is compared with the size first; only then can
    // adding 32 to it not wrap around. With the usual offset of 96, the length sits in bytes 96 to
    // 127 and the key starts at 128.
    const quint64 offset = wordTail(b, 0);
    if (offset > quint64(b.size()) || quint64(b.size()) < offset + 32)
        throw std::runtime_error("an offset past the end");
    quint64 length = 0;
    for (quint64 i = offset + 24; i < offset + 32; ++i)
        length = (length << 8) | quint8(b[qsizetype(i)]);
    const QByteArray id = b.mid(32, 16);
    // No key together with a blank id is the answer for a name without a holder. One without the
    // other is malformed and throws below.
    if (length == 0 && id == QByteArray(16, '\0'))
        return std::nullopt;
    if (length != 33 || quint64(b.size()) < offset + 65)
        throw std::runtime_error("a key that isn't one");
    const QByteArray key = b.mid(qsizetype(offset + 32), 33);
    // The id must be the first 16 bytes of the key's SHA-256, so an answer whose two parts
    // disagree is refused instead of being shown as a holder.
    if (NetCrypto::sha256(key).left(16) != id)
        throw std::runtime_error("a key that doesn't make its id");
    return std::make_pair(NetCrypto::hex(id), QString::fromLatin1(key.toBase64()));
}

// The claim time is the third word. A short answer, or a number that needs more than the word's
// low 8 bytes, gives none instead of a cut-off time.
std::optional<qint64> NameChain::sinceFrom(const QString &answer) {
    const QByteArray b = answerBytes(answer);
    if (b.size() <= 95)
        return std::nullopt;
    for (int i = 0; i < 24; ++i)
        if (b[64 + i] != 0)
            return std::nullopt;
    return qint64(wordTail(b, 2));
}

std::optional<QString> NameChain::explorerPage(const NameChainReads &chain) {
    if (contract().isEmpty())
        return std::nullopt;
    return chain.addressPage(contract());
}

namespace {

const char kClaimEvent[] = "0xb1947c4d0ce8f7bb93560a42135d90d296d74a39e8f24a83ee77ec1cf5f995f1";

// Accepts only hex text with "0x", so "0x10" gives 16. A plain JSON number, bare "0x" or a value
// beyond 63 bits gives none.
std::optional<qint64> quantity(const Json &m, const char *key) {
    auto it = m.find(key);
    if (it == m.end() || !it->is_string())
        return std::nullopt;
    const QString t = stelvane::toQString(it->get<std::string>());
    if (!t.startsWith(QLatin1String("0x")))
        return std::nullopt;
    bool ok = false;
    const qint64 v = t.mid(2).toLongLong(&ok, 16);
    if (!ok)
        return std::nullopt;
    return v;
}

QHash<QString, std::optional<NameProof>> &proofs() {
    static QHash<QString, std::optional<NameProof>> p;
    return p;
}

} // namespace

// Answers from memory without asking the chain. None can mean either that the name was never
// looked up or that it had no holder then.
std::optional<NameProof> NameChain::provenNow(const QString &nameKey) { return proofs().value(nameKey); }

// Finds the lowest block whose time is at or after t, by stepping back from the newest block and
// then narrowing the range. It relies on block times never falling as numbers rise. None means
// that t is later than the newest block, a reading failed, or the budget ran out.
QCoro::Task<std::optional<qint64>> NameChain::firstBlockAt(qint64 t, NameChainReads *rpc) {
    // Caps the block readings after the first, so odd block times cannot keep the search asking
    // without end.
    int budget = 48;
    auto timeOf = [rpc, &budget](qint64 n) -> QCoro::Task<std::optional<qint64>> {
        if (budget-- <= 0)
            co_return std::nullopt;
        auto reading = rpc->call(QStringLiteral("eth_getBlockByNumber"), Json::array({toStdHex(n), false}));
        const Json block = co_await std::move(reading);
        if (!block.is_object())
            co_return std::nullopt;
        co_return quantity(block, "timestamp");
    };
    auto latestCall = rpc->call(QStringLiteral("eth_getBlockByNumber"), Json::array({"latest", false}));
    const Json latest = co_await std::move(latestCall);
    if (!latest.is_object())
        co_return std::nullopt;
    const auto number = quantity(latest, "number");
    const auto stamp = quantity(latest, "timestamp");
    if (!number || !stamp || *stamp < t)
        co_return std::nullopt;
    qint64 hi = *number, tHi = *stamp;
    // The first step back is two and a half blocks per second of distance: 100 seconds gives 250
    // blocks. It is at least 1, so the search moves even when the newest block's time equals t,
    // and it does not pass block 0.
    qint64 step = std::clamp<qint64>((tHi - t) * 5 / 2, 1, std::max<qint64>(1, hi));
    qint64 lo = 0, tLo = 0;
    while (true) {
        lo = std::max<qint64>(0, hi - step);
        if (lo == hi) {
            // hi is 0: nothing lower to look at.
            co_return hi;
        }
        auto reading = timeOf(lo);
        const auto tl = co_await std::move(reading);
        if (!tl)
            co_return std::nullopt;
        tLo = *tl;
        // Still not before t, so this block becomes the new upper end and the step doubles.
        // Reaching block 0 here means that no earlier block exists, and 0 is the answer.
        if (tLo >= t) {
            hi = lo;
            tHi = tLo;
            step *= 2;
            if (hi == 0)
                co_return 0;
            continue;
        }
        break;
    }
    bool interpolate = true;
    // From here on lo is before t and hi is at or after it; when they are neighbours, hi is the
    // answer.
    while (hi - lo > 1) {
        // Guesses by time, then halves, in turn: with blocks 100 and 200 at times 1000 and 1200, t
        // = 1050 probes block 125. Halving every second time keeps uneven block times from slowing
        // the search to tiny steps.
        qint64 probe = interpolate && tLo < tHi ? lo + (hi - lo) * (t - tLo) / (tHi - tLo) : lo + (hi - lo) / 2;
        // Keeps the probe strictly between the ends, so each round shrinks the range and the loop
        // ends.
        probe = std::clamp(probe, lo + 1, hi - 1);
        interpolate = !interpolate;
        auto reading = timeOf(probe);
        const auto tp = co_await std::move(reading);
        if (!tp)
            co_return std::nullopt;
        if (*tp < t) {
            lo = probe;
            tLo = *tp;
        } else {
            hi = probe;
            tHi = *tp;
        }
    }
    co_return hi;
}

// Looks through the blocks stamped exactly since for a successful call to the contract whose event
// names this key and holder. since must be the claim time the contract itself gave, as one second
// off finds nothing.
QCoro::Task<std::optional<QString>> NameChain::claimTx(QString nameKey, QString holderId, qint64 since, NameChainReads *rpc) {
    if (contract().isEmpty())
        co_return std::nullopt;
    auto finding = firstBlockAt(since, rpc);
    const auto start = co_await std::move(finding);
    if (!start)
        co_return std::nullopt;
    const QString to = contract().toLower();
    const QString key = nameKey.toLower();
    // Several blocks can share one second, so the search goes on while the time matches, for 16
    // blocks at most.
    for (qint64 n = *start; n < *start + 16; ++n) {
        auto reading = rpc->call(QStringLiteral("eth_getBlockByNumber"), Json::array({toStdHex(n), true}));
        const Json block = co_await std::move(reading);
        if (!block.is_object() || quantity(block, "timestamp") != since)
            co_return std::nullopt;
        auto txs = block.find("transactions");
        if (txs == block.end() || !txs->is_array())
            continue;
        for (const Json &tx : *txs) {
            if (!tx.is_object() || !tx.contains("hash") || !tx["hash"].is_string() || !tx.contains("to") ||
                !tx["to"].is_string() || !tx.contains("input") || !tx["input"].is_string())
                continue;
            // The input is "0x", 8 digits that pick the function, then the first argument, so the
            // key is at 10 to 73 and the text needs at least 74 characters. This spares a receipt
            // request for unrelated transactions.
            const QString input = stelvane::toQString(tx["input"].get<std::string>());
            if (stelvane::toQString(tx["to"].get<std::string>()).toLower() != to || input.size() < 74 ||
                input.mid(10, 64).toLower() != key)
                continue;
            const QString hash = stelvane::toQString(tx["hash"].get<std::string>());
            auto receiptCall = rpc->call(QStringLiteral("eth_getTransactionReceipt"), Json::array({toStd(hash)}));
            const Json receipt = co_await std::move(receiptCall);
            // A reverted transaction is in the block too, but its status is not 1 and it claimed
            // nothing.
            if (!receipt.is_object() || quantity(receipt, "status") != 1 || !quantity(receipt, "blockNumber"))
                continue;
            auto logs = receipt.find("logs");
            if (logs == receipt.end() || !logs->is_array())
                continue;
            for (const Json &l : *logs) {
                if (!l.is_object() || !l.contains("address") || !l["address"].is_string() || !l.contains("topics") ||
                    !l["topics"].is_array() || l["topics"].size() < 3)
                    continue;
                const Json &topics = l["topics"];
                auto topic = [&topics](size_t i) {
                    return topics[i].is_string() ? stelvane::toQString(topics[i].get<std::string>()).toLower() : QString();
                };
                // The event must come from the contract itself, since another contract can emit
                // the same topics. The holder's id is 16 bytes at the front of a 32-byte topic,
                // hence the comparison by prefix.
                if (stelvane::toQString(l["address"].get<std::string>()).toLower() == to &&
                    topic(0) == QLatin1String(kClaimEvent) && topic(1) == QStringLiteral("0x") + key &&
                    topic(2).startsWith(QStringLiteral("0x") + holderId.toLower()))
                    co_return hash;
            }
        }
    }
    co_return std::nullopt;
}

namespace {

using ProofSlot = stelvane::Pending<std::optional<NameProof>>;

// Running proof lookups, one per name key.
QHash<QString, std::shared_ptr<ProofSlot>> &proving() {
    static QHash<QString, std::shared_ptr<ProofSlot>> p;
    return p;
}

// A call that owns its client, so a call left behind by a time-out still has one.
QCoro::Task<Json> heldCall(NameChain::Reads rpc, QString method, Json params) {
    if (!rpc)
        throw std::runtime_error("no chain to ask");
    auto calling = rpc->call(method, params);
    Json answer = co_await std::move(calling);
    co_return answer;
}

// The search takes a bare pointer, which stays valid because this coroutine holds rpc until the
// search ends, even after its caller stopped waiting.
QCoro::Task<std::optional<QString>> heldSearch(NameChain::Reads rpc, QString nameKey,
                                               QString holderId, qint64 since) {
    if (!rpc)
        co_return std::nullopt;
    auto searching = NameChain::claimTx(nameKey, holderId, since, rpc.get());
    auto tx = co_await std::move(searching);
    co_return tx;
}

Json holderOfParams(const QString &contract, const QString &nameKey) {
    return Json::array({Json{{"to", toStd(contract)}, {"data", toStd(NameChain::holderOfCall(nameKey))}}, "latest"});
}

} // namespace

QCoro::Task<std::optional<NameProof>> NameChain::proof(QString nameKey, Reads chain) {
    // Callers of one key share the running lookup.
    if (auto running = proving().value(nameKey)) {
        auto waiting = stelvane::outcome<std::optional<NameProof>>(running);
        auto shared = co_await std::move(waiting);
        co_return shared;
    }
    auto slot = std::make_shared<ProofSlot>();
    // Entered before the first wait, so a second call for the same key finds it and does not start
    // its own lookup.
    proving().insert(nameKey, slot);
    try {
        auto looking = lookUpProof(nameKey, std::move(chain));
        std::optional<NameProof> found = co_await std::move(looking);
        slot->complete(found);
    } catch (...) {
        // The failure goes into the slot, so callers who share this lookup get the same error as
        // the one who started it.
        slot->fail(std::current_exception());
    }
    // Dropped in a later turn, so callers of this turn still share it.
    QTimer::singleShot(0, [nameKey, slot] {
        // Removes only its own slot; a newer lookup of the same key may have taken the place.
        if (proving().value(nameKey) == slot)
            proving().remove(nameKey);
    });
    auto result = stelvane::outcome<std::optional<NameProof>>(slot);
    auto out = co_await std::move(result);
    co_return out;
}

QCoro::Task<std::optional<NameProof>> NameChain::lookUpProof(QString nameKey, Reads rpc) {
    if (contract().isEmpty())
        co_return std::nullopt;
    auto calling = stelvane::within(kHolderWaitMs, heldCall(rpc, QStringLiteral("eth_call"),
                                                             holderOfParams(contract(), nameKey)));
    const std::optional<Json> answer = co_await std::move(calling);
    // Failures up to here throw before the results are touched, so an earlier proof of this name
    // stays available.
    if (!answer)
        throw std::runtime_error("the chain did not answer in time");
    if (!answer->is_string())
        throw std::runtime_error("no answer");
    const QString text = stelvane::toQString(answer->get<std::string>());
    const auto h = holderFrom(text);
    const auto since = sinceFrom(text);
    if (!h || !since) {
        proofs().insert(nameKey, std::nullopt);
        co_return std::nullopt;
    }
    // A claim with the same holder and time needs no second search, provided the earlier one ran
    // to its end. One cut short is tried again.
    if (const auto known = proofs().value(nameKey); known && known->since == *since && known->holder == h->first &&
                                                     known->searched)
        co_return known;
    NameProof p{h->first, *since, std::nullopt, false};
    try {
        auto searching = stelvane::within(kClaimSearchMs, heldSearch(rpc, nameKey, h->first, *since));
        const auto found = co_await std::move(searching);
        // The outer value tells whether the search finished in time, the inner one whether it
        // found a transaction. The holder and time are kept in either case, just without a
        // transaction.
        if (found) {
            p.tx = *found;
            p.searched = true;
        } else {
            stelvane::devLog(u"me", QStringLiteral("the claim search on chain ran out of time"));
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"me", QStringLiteral("the claim could not be found on chain: ") + QString::fromUtf8(e.what()));
    }
    proofs().insert(nameKey, p);
    co_return p;
}

// Throws when the chain gives no usable answer and returns none only for a name without a holder,
// so the two are not confused.
QCoro::Task<std::optional<std::pair<QString, QString>>> NameChain::holder(QString nameKey, Reads rpc) {
    if (contract().isEmpty())
        throw std::runtime_error("no names contract");
    auto calling = heldCall(rpc, QStringLiteral("eth_call"), holderOfParams(contract(), nameKey));
    const Json answer = co_await std::move(calling);
    if (!answer.is_string())
        throw std::runtime_error("no answer");
    co_return holderFrom(stelvane::toQString(answer.get<std::string>()));
}

// Turns every failure to read the holder into the verdict unknown, so a chain that is down does
// not look like a name that is missing there.
QCoro::Task<NameOnChain> NameChain::compare(QString nameKey, Json move, QString id, QString key, Reads chain) {
    if (contract().isEmpty())
        co_return NameOnChain{NameChainVerdict::off, {}, {}};
    std::optional<std::pair<QString, QString>> h;
    try {
        auto asking = stelvane::within(kHolderWaitMs, holder(nameKey, std::move(chain)));
        const auto answered = co_await std::move(asking);
        if (!answered)
            co_return NameOnChain{NameChainVerdict::unknown, {}, {}};
        h = *answered;
    } catch (const std::exception &e) {
        stelvane::devLog(u"me", QStringLiteral("comparing with the chain failed: ") + QString::fromUtf8(e.what()));
        co_return NameOnChain{NameChainVerdict::unknown, {}, {}};
    }
    if (!h)
        co_return NameOnChain{NameChainVerdict::notOnChain, {}, {}};
    if (h->first == id && h->second == key)
        co_return NameOnChain{NameChainVerdict::same, h->first, h->second};
    // The chain may still name the account from before a move. The statement must lead from
    // exactly the chain's id and key to the id and key given here; any mismatch falls through to
    // differs.
    if (const auto s = MoveStatement::check(move, std::nullopt, h->first)) {
        if (QString::fromLatin1(s->oldKey.toBase64()) == h->second && s->newId == id &&
            QString::fromLatin1(s->newKey.toBase64()) == key)
            co_return NameOnChain{NameChainVerdict::moving, h->first, h->second};
    }
    co_return NameOnChain{NameChainVerdict::differs, h->first, h->second};
}

} // namespace quorvel
