// The account's kept lists and web sign-ins on the relay, and the keys
// made from the recovery words.

#include "quorvel_messaging/me/me.h"

#include "quorvel_messaging/me/reply_waiter.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"
#include "stelvane_crypto/account_crypto.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/secret_bytes.h"

#include <QDateTime>
#include <QTimeZone>

#include <stdexcept>

using stelvane::Json;
using stelvane::crypto::AccountCrypto;
using stelvane::crypto::NetCrypto;

namespace quorvel {

namespace {

void log(const QString &line) { stelvane::devLog(u"me", line); }

// The secretRead hook takes precedence over the phone link. Me is used only before the wait, so it
// may go away during it.
QCoro::Task<std::optional<QString>> readSecret(const Me &me, QString name) {
    if (me.secretRead) {
        auto t = me.secretRead(std::move(name));
        auto v = co_await std::move(t);
        co_return v;
    }
    if (!me.phone)
        co_return std::nullopt;
    auto t = me.phone->secretRead(std::move(name));
    auto v = co_await std::move(t);
    co_return v;
}

QCoro::Task<void> keepSecret(const Me &me, QString name, QString value) {
    if (me.secretKeep) {
        auto t = me.secretKeep(std::move(name), std::move(value));
        co_await std::move(t);
        co_return;
    }
    // Throws where readSecret would return none: a secret that was not stored must not pass for a
    // stored one.
    if (!me.phone)
        throw std::runtime_error("the profile has no phone link");
    auto t = me.phone->secretKeep(std::move(name), std::move(value));
    co_await std::move(t);
}

// None for missing, blank or invalid words, so callers need just one test.
std::optional<QStringList> validWordsOf(const std::optional<QString> &text) {
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const QStringList words = AccountCrypto::tidyWords(*text);
    if (!AccountCrypto::validWords(words))
        return std::nullopt;
    return words;
}

// The blob opened with the key; none when anything fails.
std::optional<Json> openBlob(const QByteArray &key, const QString &blob) {
    // Without the abort option Qt skips bad characters, and damaged text would go on to be
    // decrypted.
    const auto raw = QByteArray::fromBase64Encoding(blob.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!raw)
        return std::nullopt;
    const auto opened = NetCrypto::open(key, *raw);
    if (!opened)
        return std::nullopt;
    const auto j = stelvane::parseJson(*opened);
    if (!j || !j->is_object())
        return std::nullopt;
    return *j;
}

} // namespace

// From this moment curlKept refuses an object without a counter if this device has already seen
// one. Until then such objects still pass.
const qint64 Me::curlCounterNeededFromMs =
    QDateTime(QDate(2027, 2, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();

// Shares its seed with mineKeyOf. The label alone keeps the two keys apart, and changing it would
// give another key for the same words.
QByteArray Me::curlKeyOf(const QStringList &words) {
    return AccountCrypto::hkdf(AccountCrypto::seedOf(words), QStringLiteral("quorvel curl v1"));
}

QByteArray Me::mineKeyOf(const QStringList &words) {
    return AccountCrypto::hkdf(AccountCrypto::seedOf(words), QStringLiteral("quorvel mine v1"));
}

// The setting's name comes from a value derived from the key, cut to 16 hex digits, so the key
// itself is not written there. Another key has another name and so its own counter.
QString Me::curlSeenName(const QByteArray &curlKey) {
    return QStringLiteral("curl_n_") + NetCrypto::hex(NetCrypto::derive(curlKey, QStringLiteral("curl counter"))).left(16);
}

std::optional<qint64> Me::curlCounterOf(const Json &object) {
    auto it = object.find("n");
    // Zero and negative counters count as missing, which leaves 0 free to mean "nothing seen yet"
    // in _curlSeen.
    if (it == object.end() || !it->is_number_integer() || it->get<qint64>() <= 0)
        return std::nullopt;
    return it->get<qint64>();
}

// Callers at once share one lookup: two lookups that each found no key
// would each make one, and the second would replace the first.
QCoro::Task<std::optional<QByteArray>> Me::_keptKey() {
    using Slot = stelvane::Pending<std::optional<QByteArray>>;
    std::shared_ptr<Slot> pending = _keptKeying;
    if (!pending) {
        pending = std::make_shared<Slot>();
        _keptKeying = pending;
        // A coroutine lambda's captures die with the lambda, so the pointers are passed as
        // parameters and live in the coroutine's own frame.
        auto settle = [](QPointer<Me> me, std::shared_ptr<Slot> slot) -> QCoro::Task<void> {
            try {
                auto looking = me->_keptKeyOnce();
                const std::optional<QByteArray> key = co_await std::move(looking);
                // The slot is cleared before it is completed, so a caller that resumes and asks
                // again starts a fresh lookup. The comparison keeps a newer slot from being
                // dropped.
                if (me && me->_keptKeying == slot)
                    me->_keptKeying.reset();
                slot->complete(key);
            } catch (...) {
                if (me && me->_keptKeying == slot)
                    me->_keptKeying.reset();
                slot->fail(std::current_exception());
            }
        };
        // The task starts at once and runs on after its handle is dropped. Its result reaches the
        // callers through the slot.
        auto settling = settle(QPointer<Me>(this), pending);
        Q_UNUSED(settling);
    }
    auto waiting = stelvane::outcome<std::optional<QByteArray>>(pending);
    std::optional<QByteArray> key = co_await std::move(waiting);
    co_return key;
}

// Reads the sealed secret, else adopts the plain one, else makes 32 random bytes. It must run
// through _keptKey, which keeps two runs from overlapping.
QCoro::Task<std::optional<QByteArray>> Me::_keptKeyOnce() {
    QPointer<Me> self(this);
    if (!_store || !_hub)
        co_return std::nullopt;
    // The key is a secret: it lives in the sealed store. A key left in the
    // plain settings by an earlier version moves there once.
    auto reading = readSecret(*this, QStringLiteral("kept_key"));
    std::optional<QString> hex = co_await std::move(reading);
    // The store is tested again after each wait, since it may have gone in the meantime.
    if (!self || !_store)
        co_return std::nullopt;
    // 32 bytes are 64 hex digits. A stored value of any other length is treated as missing and
    // replaced.
    if (!hex || hex->size() != 64) {
        const QString plain = _store->choice(QStringLiteral("kept_key"), QString());
        hex = plain.size() == 64 ? plain : NetCrypto::hex(NetCrypto::randomBytes(32));
        auto keeping = keepSecret(*this, QStringLiteral("kept_key"), *hex);
        // The key is stored before anyone gets it. If storing throws, the lookup fails, and
        // nothing is sealed under a key that would be lost.
        co_await std::move(keeping);
        if (!self || !_store)
            co_return std::nullopt;
    }
    // The plain copy is emptied only once the sealed store holds a key, so a failed move loses
    // nothing.
    if (!_store->choice(QStringLiteral("kept_key"), QString()).isEmpty())
        _store->set(QStringLiteral("kept_key"), QString());
    co_return NetCrypto::derive(NetCrypto::unhex(*hex), QStringLiteral("kept lists"));
}

// Gives none when there is no key, no blob, or a blob this key does not open. Text that is not
// base64, or opened content that is not a JSON object, throws instead.
QCoro::Task<std::optional<Json>> Me::kept() {
    QPointer<Me> self(this);
    auto keying = _keptKey();
    const auto key = co_await std::move(keying);
    if (!self || !key)
        co_return std::nullopt;
    auto asking = _ask(Json{{"dir", "kept"}}, QStringLiteral("kept"));
    const Json reply = co_await std::move(asking);
    auto blob = reply.find("blob");
    if (blob == reply.end() || !blob->is_string() || blob->get<std::string>().empty())
        co_return std::nullopt;
    const auto raw = QByteArray::fromBase64Encoding(QByteArray::fromStdString(blob->get<std::string>()),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!raw)
        throw MeError(QStringLiteral("What the account keeps couldn't be read."));
    const auto opened = NetCrypto::open(*key, *raw);
    if (!opened)
        co_return std::nullopt;
    const auto j = stelvane::parseJson(*opened);
    if (!j || !j->is_object())
        throw MeError(QStringLiteral("What the account keeps couldn't be read."));
    co_return *j;
}

QCoro::Task<std::optional<QByteArray>> Me::_curlKey() {
    QPointer<Me> self(this);
    if (!_hub)
        co_return std::nullopt;
    // Once made, the key is answered from memory and the words are not read again.
    if (_curlKeyCache) {
        std::optional<QByteArray> cached = _curlKeyCache; // g++ 12 would move a member out
        co_return cached;
    }
    auto reading = readSecret(*this, QStringLiteral("account_words"));
    auto text = co_await std::move(reading);
    auto words = validWordsOf(text);
    // The text is wiped as soon as it has been split into words, and the words on leaving the
    // function, whichever return is taken.
    stelvane::crypto::wipe(text);
    const stelvane::crypto::WipeOnExit forgetWords(words);
    if (!self || !words)
        co_return std::nullopt;
    _curlKeyCache = curlKeyOf(*words);
    std::optional<QByteArray> made = _curlKeyCache;
    co_return made;
}

qint64 Me::_curlSeen(const QByteArray &key) const {
    if (!_store)
        return 0;
    bool ok = false;
    const qint64 n = _store->choice(curlSeenName(key), QString()).toLongLong(&ok);
    // A missing or unreadable counter counts as 0, below every valid one.
    return ok ? n : 0;
}

void Me::_curlSaw(const QByteArray &key, qint64 n) {
    // The stored counter only rises. An equal one is not written again.
    if (_curlSeen(key) >= n || !_store)
        return;
    _store->set(curlSeenName(key), QString::number(n));
}

// Fetches and opens the account's web sign-in object, with callers at once sharing one request.
// When strict, a missing key, a blob that won't open or an outdated object throws; otherwise each
// gives none. A reply without a blob gives none either way, and a failed request throws either
// way.
QCoro::Task<std::optional<Json>> Me::curlKept(bool strict) {
    QPointer<Me> self(this);
    auto keying = _curlKey();
    const auto key = co_await std::move(keying);
    if (!self)
        co_return std::nullopt;
    if (!key) {
        if (strict)
            throw MeError(QStringLiteral("No Stelvane account on this device."));
        co_return std::nullopt;
    }
    std::shared_ptr<ReplyWaiter> shared = _curlAsk;
    if (!shared) {
        shared = std::make_shared<ReplyWaiter>();
        _curlAsk = shared;
        auto run = [](QPointer<Me> me, std::shared_ptr<ReplyWaiter> w) -> QCoro::Task<void> {
            // The shared request is forgotten before its callers resume, so
            // a call made from one of them asks again.
            try {
                auto asking = me->_ask(Json{{"dir", "curl-kept"}}, QStringLiteral("curl-kept"));
                const Json reply = co_await std::move(asking);
                if (me && me->_curlAsk == w)
                    me->_curlAsk.reset();
                w->complete(reply);
            } catch (...) {
                if (me && me->_curlAsk == w)
                    me->_curlAsk.reset();
                w->fail(std::current_exception());
            }
        };
        auto running = run(self, shared);
        Q_UNUSED(running);
    }
    auto waiting = outcomeOf(shared);
    const Json reply = co_await std::move(waiting);
    if (!self)
        co_return std::nullopt;
    auto blob = reply.find("blob");
    if (blob == reply.end() || !blob->is_string() || blob->get<std::string>().empty())
        co_return std::nullopt;
    const auto object = openBlob(*key, QString::fromStdString(blob->get<std::string>()));
    if (!object) {
        if (strict)
            throw MeError(QStringLiteral("What the account keeps couldn't be opened."));
        co_return std::nullopt;
    }
    const qint64 seen = _curlSeen(*key);
    const auto n = curlCounterOf(*object);
    // With 7 seen, an object with 6 is refused, while 7 and 8 pass. One without a counter passes
    // as long as nothing has been seen or the cutoff lies ahead.
    const bool older = (n && *n < seen) ||
                       (!n && seen > 0 && stelvane::Clock::instance().nowMs() >= curlCounterNeededFromMs);
    if (older) {
        if (strict)
            throw MeError(QStringLiteral("What the account keeps is older than what this device has seen."));
        co_return std::nullopt;
    }
    // Recorded only after the object has opened and passed the age test, so a refused one cannot
    // raise the counter.
    if (n)
        _curlSaw(*key, *n);
    co_return object;
}

// Makes the key from the recovery words, or takes the ready-made one under "account_mine" when
// there are no words. Errors are logged and end as none, so callers need not catch them.
QCoro::Task<std::optional<QByteArray>> Me::mineKey() {
    try {
        auto reading = readSecret(*this, QStringLiteral("account_words"));
        auto text = co_await std::move(reading);
        if (text && !text->trimmed().isEmpty()) {
            auto words = validWordsOf(text);
            stelvane::crypto::wipe(text);
            const stelvane::crypto::WipeOnExit forgetWords(words);
            // Words that are present but invalid end the search here, without a fall back to
            // "account_mine".
            if (!words)
                co_return std::nullopt;
            co_return mineKeyOf(*words);
        }
        auto readingMine = readSecret(*this, QStringLiteral("account_mine"));
        const auto mine = co_await std::move(readingMine);
        if (mine && mine->size() == 64)
            co_return NetCrypto::unhex(*mine);
    } catch (const std::exception &e) {
        log(QStringLiteral("the mine key could not be made: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

} // namespace quorvel
