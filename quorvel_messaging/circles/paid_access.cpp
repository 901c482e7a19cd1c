/*
 * Reads a circle's pass contract from the chain and keeps the answers in a cache. until, account
 * and terms wait for a value through ask, which takes a fresh entry, joins a read already in
 * flight or starts run. reads, heldAccount and heldTerms answer at once from the cache and start a
 * background read when the entry is stale; changed() tells when a new value has come. The part of
 * the key ("u:", "a:" or "terms") also settles which type the Value holds, so a key must always go
 * with the same decoder.
 */
#include "quorvel_messaging/circles/paid_access.h"

#include "quorvel_messaging/wallet/chain_rpc.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

#include <QPointer>

#include <limits>


namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using wallet::ChainRpc;
using wallet::RpcError;
using wallet::WalletChain;

PaidAccess::PaidAccess(QObject *parent) : QObject(parent) {
    clock = [] { return stelvane::Clock::instance().nowMs(); };
    reader = [](qint64 chain, QString contract, QString data) { return rpcCall(chain, std::move(contract), std::move(data)); };
}

PaidAccess::~PaidAccess() {
    // Waiters are woken with an error instead of staying suspended for good. The map is moved out
    // first, so nothing they do on waking can disturb the loop; after its wait, ask uses only its
    // own locals.
    auto flights = std::move(_inFlight);
    for (auto &[key, pending] : flights) {
        pending->error = std::make_exception_ptr(RpcError(QStringLiteral("The chain read was cut short.")));
        pending->end();
    }
}

void PaidAccess::Pending::end() {
    // Marked done and emptied before anyone is resumed, since a resumed coroutine may run on at
    // once and come back to this object.
    done = true;
    auto resume = std::move(waiters);
    waiters.clear();
    for (std::coroutine_handle<> h : resume)
        h.resume();
}

QCoro::Task<QByteArray> PaidAccess::rpcCall(qint64 chain, QString contract, QString data) {
    if (chain != kPassChain)
        throw RpcError(QStringLiteral("No chain %1 here.").arg(chain));
    const WalletChain &c = WalletChain::monadTestnet();
    Json call = Json::object();
    call["to"] = toStd(contract);
    call["data"] = toStd(data);
    auto t = ChainRpc::of(c).call(QStringLiteral("eth_call"), Json::array({call, "latest"}));
    const Json result = co_await std::move(t);
    if (result.is_string()) {
        QString hex = toQString(result.get<std::string>());
        if (hex.startsWith(u"0x")) {
            hex = hex.mid(2);
            // fromHex works on pairs, so an odd count gets a leading zero: "0x1" is read as "01",
            // one byte.
            if (hex.size() % 2)
                hex.prepend(u'0');
            const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
            // fromHex skips characters that are not hex, and comparing back catches it: "12zz"
            // decodes to 12, which differs from "12zz", and ends in the error below. A bare "0x"
            // passes as empty bytes, which the decoders have to handle.
            if (bytes.toHex() == hex.toLower().toLatin1())
                co_return bytes;
        }
    }
    throw RpcError(QStringLiteral("%1 didn't answer.").arg(c.name));
}

// Terms that agree in these four fields share their cache entries, even if they differ elsewhere.
QString PaidAccess::keyOf(const CirclePay &terms, const QString &part) {
    return QString::number(terms.c) + u':' + terms.a + u':' + terms.o + u':' + terms.t + u':' + part;
}

QCoro::Task<void> PaidAccess::run(QString key, qint64 chain, QString contract, QString data, Decode decode,
                                  std::shared_ptr<Pending> pending) {
    QPointer<PaidAccess> self(this);
    try {
        auto t = reader(chain, contract, data);
        const QByteArray bytes = co_await std::move(t);
        // The destructor has already ended this pending read, so there is nobody left to wake.
        if (!self)
            co_return;
        // A decoder that throws counts as a failed read: the cache keeps its old entry.
        const Value value = decode(bytes);
        pending->value = value;
        auto it = _cache.find(key);
        // An unchanged value still renews the entry's time but does not emit changed(), which
        // spares listeners a refresh at every read.
        const bool same = it != _cache.end() && it->second.value == value;
        _cache[key] = Entry{now(), value};
        // Taken out before changed() and end(), so that a listener or waiter who asks again finds
        // the new cache entry and not a finished read.
        _inFlight.erase(key);
        if (!same)
            Q_EMIT changed();
        pending->end();
        co_return;
    } catch (...) {
        pending->error = std::current_exception();
    }
    if (self)
        _inFlight.erase(key);
    // Runs even when the object is gone; by then the destructor has taken the waiters and this
    // finds none.
    pending->end();
}

// fresh skips only the cache check. Such a call still joins a read already in flight, and still
// falls back on the cached value if that read fails.
QCoro::Task<PaidAccess::Value> PaidAccess::ask(QString key, CirclePay terms, QString data, Decode decode, bool fresh) {
    // Copied before the wait, as the entry may be replaced or the whole object destroyed
    // meanwhile.
    std::optional<Entry> cached;
    if (auto it = _cache.find(key); it != _cache.end())
        cached = it->second;
    if (!fresh && cached && now() - cached->at < freshForMs) {
        const Value held = cached->value;
        co_return held;
    }
    std::shared_ptr<Pending> pending;
    if (auto it = _inFlight.find(key); it != _inFlight.end()) {
        pending = it->second;
    } else {
        pending = std::make_shared<Pending>();
        // Entered in the map before run starts, because run may finish without suspending and
        // erases the key itself; the other way round, a finished read would stay listed.
        _inFlight[key] = pending;
        auto t = run(key, terms.c, terms.a, data, std::move(decode), pending);
        Q_UNUSED(t);
    }
    // A named awaiter: g++ 12 destroys awaiter temporaries twice.
    Joined joined{pending};
    co_await joined;
    // Copies: every joiner of the read takes the same value.
    if (pending->value) {
        const Value got = *pending->value;
        co_return got;
    }
    // After a failed read an older value is preferred, whatever its age. The error surfaces only
    // when nothing was cached.
    if (cached) {
        const Value held = cached->value;
        co_return held;
    }
    if (pending->error)
        std::rethrow_exception(pending->error);
    throw RpcError(QStringLiteral("The chain read was cut short."));
}

QCoro::Task<qint64> PaidAccess::until(CirclePay terms, QString accountId, bool fresh) {
    const QString data = PassCalls::accessUntilCall(terms, accountId);
    auto t = ask(keyOf(terms, QStringLiteral("u:") + accountId), terms, data, [](const QByteArray &b) -> Value {
        // An answer too short for one word reads as 0, a time long past.
        if (b.size() < 32)
            return qint64(0);
        const BigInt w = word256(b, 0);
        // -1 stands for access that does not end. This test comes before the clamp, which would
        // otherwise turn such a word into an ordinary, very late time.
        if (w >= BigInt(lasting))
            return qint64(-1);
        if (w > BigInt(std::numeric_limits<qint64>::max()))
            return std::numeric_limits<qint64>::max();
        return qint64(static_cast<quint64>(w));
    }, fresh);
    const Value v = co_await std::move(t);
    co_return std::get<qint64>(v);
}

QCoro::Task<PassAccount> PaidAccess::account(CirclePay terms, QString accountId, QString wallet, bool fresh) {
    const QString data = PassCalls::accountOfCall(terms, accountId, wallet);
    // The wallet is lowercased in the key only, so two spellings of one address share an entry. An
    // answer that cannot be parsed is cached as PassAccount::none().
    auto t = ask(keyOf(terms, QStringLiteral("a:") + accountId + u':' + wallet.toLower()), terms, data,
                 [](const QByteArray &b) -> Value { return PassAccount::fromWords(b).value_or(PassAccount::none()); },
                 fresh);
    const Value v = co_await std::move(t);
    co_return std::get<PassAccount>(v);
}

QCoro::Task<PassTerms> PaidAccess::terms(CirclePay terms) {
    const QString data = PassCalls::termsOfCall(terms);
    auto t = ask(keyOf(terms, QStringLiteral("terms")), terms, data, [](const QByteArray &b) -> Value {
        auto x = PassTerms::fromWords(b);
        // Throwing keeps an unreadable answer out of the cache, unlike in account, where it
        // becomes a value.
        if (!x)
            throw RpcError(QStringLiteral("No terms."));
        return *x;
    }, false);
    const Value v = co_await std::move(t);
    co_return std::get<PassTerms>(v);
}

void PaidAccess::refresh(const QString &key, const std::function<QCoro::Task<void>()> &start) {
    auto it = _cache.find(key);
    if (it != _cache.end() && now() - it->second.at < freshForMs)
        return;
    // A failed read leaves the entry's time as it was, so the next call after it starts another.
    if (_inFlight.count(key))
        return;
    auto t = start();
    Q_UNUSED(t);
}

namespace {

// A background read: its value lands in the cache, its failure is noted.
template <class Fn>
QCoro::Task<void> quietly(Fn fn) {
    // fn lives in this coroutine's frame, which keeps the captures of the lambda coroutine alive
    // while it is suspended. Nobody awaits the result, so errors end here.
    try {
        auto t = fn();
        co_await std::move(t);
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("pass contract not read: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace

std::optional<qint64> PaidAccess::heldUntil(const CirclePay &terms, const QString &accountId) const {
    auto it = _cache.find(keyOf(terms, QStringLiteral("u:") + accountId));
    if (it == _cache.end())
        return std::nullopt;
    return std::get<qint64>(it->second.value);
}

std::optional<bool> PaidAccess::reads(const CirclePay &terms, const QString &accountId) {
    // With no price to pay, the answer is yes without touching the chain.
    if (terms.p <= 0)
        return true;
    QPointer<PaidAccess> self(this);
    refresh(keyOf(terms, QStringLiteral("u:") + accountId), [self, terms, accountId]() {
        return quietly([self, terms, accountId]() -> QCoro::Task<void> {
            if (!self)
                co_return;
            auto t = self->until(terms, accountId);
            co_await std::move(t);
        });
    });
    // Looked up after refresh, as a read that finishes without suspending is already in the cache.
    // A stale value is used until the new one comes; nullopt means none has been read yet.
    const auto held = heldUntil(terms, accountId);
    if (!held)
        return std::nullopt;
    // Tested before the time comparison, where -1 would count as long expired.
    if (*held == -1)
        return true;
    return *held * 1000 > now();
}

std::optional<PassAccount> PaidAccess::heldAccount(const CirclePay &terms, const QString &accountId,
                                                   const QString &wallet) {
    // Must be built exactly as in account(), or the background read would fill an entry this
    // lookup never finds.
    const QString key = keyOf(terms, QStringLiteral("a:") + accountId + u':' + wallet.toLower());
    QPointer<PaidAccess> self(this);
    refresh(key, [self, terms, accountId, wallet]() {
        return quietly([self, terms, accountId, wallet]() -> QCoro::Task<void> {
            if (!self)
                co_return;
            auto t = self->account(terms, accountId, wallet);
            co_await std::move(t);
        });
    });
    auto it = _cache.find(key);
    if (it == _cache.end())
        return std::nullopt;
    return std::get<PassAccount>(it->second.value);
}

std::optional<PassTerms> PaidAccess::heldTerms(const CirclePay &terms) {
    const QString key = keyOf(terms, QStringLiteral("terms"));
    QPointer<PaidAccess> self(this);
    refresh(key, [self, terms]() {
        return quietly([self, terms]() -> QCoro::Task<void> {
            if (!self)
                co_return;
            auto t = self->terms(terms);
            co_await std::move(t);
        });
    });
    // Stays empty until a first read succeeds, since terms() caches nothing on failure.
    auto it = _cache.find(key);
    if (it == _cache.end())
        return std::nullopt;
    return std::get<PassTerms>(it->second.value);
}

} // namespace quorvel
