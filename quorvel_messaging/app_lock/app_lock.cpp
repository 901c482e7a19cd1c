/*
 * Locks the app behind a PIN, with the salted hash, the options and the count of wrong tries in
 * one JSON record in the secret store. No record means no lock. load() reads the record and starts
 * locked; check() tests a PIN and counts failures, and a successful unlock ends in _open(). away()
 * starts the lock-after delay, and the timer or back() has checkAway() judge it. Each change of
 * the record raises _generation, so that a check suspended while hashing can tell that its record
 * is out of date.
 */
#include "quorvel_messaging/app_lock/app_lock.h"

#include "quorvel_messaging/me/me_store.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_crypto/account_crypto.h"
#include "stelvane_crypto/net_crypto.h"

#include <QRegularExpression>

#include <stdexcept>

using stelvane::Json;
using stelvane::crypto::NetCrypto;

namespace quorvel {

namespace {

void lockLog(const QString &line) { stelvane::devLog(u"lock", line); }
using stelvane::nowMs;

// A missing key, a text and a fraction such as 2.0 all count as no integer.
std::optional<qint64> integer(const Json &j, const char *key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

// Wants whole pairs of lowercase hex digits, at least one. The \z refuses a trailing newline,
// which $ would let through.
bool hexText(const Json &j, const char *key) {
    static const QRegularExpression shape(QStringLiteral("^([0-9a-f]{2})+\\z"));
    auto it = j.find(key);
    return it != j.end() && it->is_string() && shape.match(stelvane::toQString(it->get<std::string>())).hasMatch();
}

// The lock-after delays that can be chosen, in seconds.
bool allowedAfter(qint64 s) { return s == 0 || s == 60 || s == 300 || s == 3600; }

} // namespace

// ---- PIN hashing and the record -------------------------------------------------

bool PinHash::valid(const QString &pin) {
    static const QRegularExpression shape(QStringLiteral("^[0-9]{4,8}\\z"));
    return shape.match(pin).hasMatch();
}

bool PinHash::same(const QByteArray &a, const QByteArray &b) {
    // Two empty hashes count as different, so a missing hash can never match another missing one.
    if (a.size() != b.size() || a.isEmpty())
        return false;
    // Differences are gathered over the full length without stopping early, so the time taken does
    // not tell how many leading bytes were right.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QCoro::Task<QByteArray> PinHash::of(QString pin, QByteArray salt, int m, int t) {
    auto hashing = stelvane::crypto::AccountCrypto::passwordKeyAway(pin, salt, m, t, 1);
    QByteArray out = co_await std::move(hashing);
    co_return out;
}

// Anything wrong with the hash, its salt or its costs rejects the whole record, and load() then
// sees no lock. The other fields fall back to defaults instead.
std::optional<LockRecord> LockRecord::tryParse(const std::optional<QString> &text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    const auto j = stelvane::parseJson(text->toUtf8());
    if (!j || !j->is_object())
        return std::nullopt;
    auto kdf = j->find("kdf");
    if (kdf == j->end() || !kdf->is_string() || kdf->get<std::string>() != "argon2id")
        return std::nullopt;
    if (!hexText(*j, "salt") || !hexText(*j, "hash"))
        return std::nullopt;
    const auto m = integer(*j, "m");
    const auto t = integer(*j, "t");
    // Argon2 itself needs at least 8 KiB of memory and one pass, so lower costs could not be
    // hashed with.
    if (!m || *m < 8 || !t || *t < 1)
        return std::nullopt;
    LockRecord r;
    r.salt = stelvane::toQString((*j)["salt"].get<std::string>());
    r.hash = stelvane::toQString((*j)["hash"].get<std::string>());
    r.m = int(*m);
    r.t = int(*t);
    const auto after = integer(*j, "after");
    // An unlisted delay costs only the setting, not the lock: 120 becomes 60.
    r.after = after && allowedAfter(*after) ? int(*after) : 60;
    auto bio = j->find("bio");
    r.bio = bio != j->end() && bio->is_boolean() && bio->get<bool>();
    r.fails = int(std::max<qint64>(0, integer(*j, "fails").value_or(0)));
    r.until = std::max<qint64>(0, integer(*j, "until").value_or(0));
    return r;
}

// The keys and the kdf name must stay in step with tryParse(), or a stored lock is no longer
// recognised.
QString LockRecord::toJson() const {
    const Json j{{"v", 1},        {"kdf", "argon2id"}, {"salt", stelvane::toStd(salt)}, {"hash", stelvane::toStd(hash)},
                 {"m", m},        {"t", t},            {"after", after},                {"bio", bio},
                 {"fails", fails}, {"until", until}};
    return QString::fromUtf8(stelvane::dumpJson(j));
}

namespace {

QCoro::Task<std::optional<QString>> readLockSecret(QPointer<Sms> phone) {
    if (!phone)
        co_return std::nullopt;
    auto t = phone->secretRead(QStringLiteral("app_lock"));
    auto text = co_await std::move(t);
    co_return text;
}

// Unlike reading, writing without a phone link throws, so setPin() and remove() stop before they
// touch the record in memory.
QCoro::Task<void> keepLockSecret(QPointer<Sms> phone, QString text) {
    if (!phone)
        throw std::runtime_error("the phone link is gone");
    auto t = phone->secretKeep(QStringLiteral("app_lock"), std::move(text));
    co_await std::move(t);
}

} // namespace

// The functions hold a QPointer, not the reference, so the store may outlive the phone link.
SecretLockStore SecretLockStore::phoneLink(Sms &phone) {
    SecretLockStore s;
    QPointer<Sms> link(&phone);
    s.read = [link] { return readLockSecret(link); };
    s.write = [link](QString text) { return keepLockSecret(link, std::move(text)); };
    return s;
}

// ---- the lock --------------------------------------------------------------------

AppLock::AppLock(SecretLockStore store, AppLockPlatform platform, QObject *parent)
    : QObject(parent), _store(std::move(store)), _platform(std::move(platform)) {}

AppLock::~AppLock() = default;

// The stored record has to be loaded first, since only a lock that exists is removed. remove()
// also overwrites the stored text, so the next start does not bring the lock back.
QCoro::Task<void> AppLock::start(MeStore *settings, bool standalone) {
    QPointer<AppLock> self(this);
    auto loading = load();
    co_await std::move(loading);
    if (!self)
        co_return;
    // A device wiped by a sign-out or a removal keeps no lock.
    if (_record && standalone && settings &&
        !settings->choice(QStringLiteral("acct_note"), QString()).isEmpty()) {
        auto removing = remove();
        co_await std::move(removing);
    }
}

// A failed read is logged and treated like an empty store: no lock. The QPointer is tested after
// waiting because the lock may be destroyed meanwhile.
QCoro::Task<void> AppLock::load() {
    QPointer<AppLock> self(this);
    std::optional<QString> text;
    try {
        auto reading = _store.read();
        text = co_await std::move(reading);
    } catch (const std::exception &e) {
        lockLog(QStringLiteral("the app lock could not be read; no lock: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    _record = LockRecord::tryParse(text);
    ++_generation;
    // A stored lock starts closed. This is set before the waits below, so isLocked() is already
    // right while the platform is being asked.
    _locked = _record.has_value();
    if (_record) {
        auto asking = askCanBiometric();
        co_await std::move(asking);
        if (!self)
            co_return;
        if (_platform.tellLockSet) {
            auto telling = _platform.tellLockSet(true);
            co_await std::move(telling);
        }
    }
    if (!self)
        co_return;
    _say();
    Q_EMIT changed();
}

// The store is written first; if that throws, the lock stays as it was, in memory too.
QCoro::Task<void> AppLock::remove() {
    QPointer<AppLock> self(this);
    auto writing = _store.write(QString());
    co_await std::move(writing);
    if (!self)
        co_return;
    _record.reset();
    ++_generation;
    _locked = false;
    _awayAt.reset();
    stopTimer();
    if (_platform.tellLockSet) {
        auto telling = _platform.tellLockSet(false);
        co_await std::move(telling);
    }
    if (!self)
        co_return;
    _say();
    Q_EMIT changed();
}

// Sets or replaces the PIN; an invalid one throws to whoever awaits the task. The delay and the
// biometric choice carry over from an old record, while the failure count and the wait start again
// at zero. Whether the app is locked does not change.
QCoro::Task<void> AppLock::setPin(QString pin) {
    QPointer<AppLock> self(this);
    if (!PinHash::valid(pin))
        throw std::invalid_argument("A PIN is 4 to 8 digits.");
    const QByteArray salt = NetCrypto::randomBytes(16);
    auto hashing = PinHash::of(pin, salt, newPinMemory, newPinPasses);
    const QByteArray hash = co_await std::move(hashing);
    if (!self)
        co_return;
    LockRecord r;
    r.salt = NetCrypto::hex(salt);
    r.hash = NetCrypto::hex(hash);
    r.m = newPinMemory;
    r.t = newPinPasses;
    // Read after the hashing, so a delay or biometric choice changed during it is kept.
    r.after = _record ? _record->after : 60;
    r.bio = _record ? _record->bio : false;
    auto writing = _store.write(r.toJson());
    co_await std::move(writing);
    if (!self)
        co_return;
    _record = r;
    // A check() still hashing against the old PIN now ends as false.
    ++_generation;
    if (_platform.tellLockSet) {
        auto telling = _platform.tellLockSet(true);
        co_await std::move(telling);
    }
    if (!self)
        co_return;
    _say();
    Q_EMIT changed();
}

// The wait in milliseconds after that many wrong tries in a row: none up to the fourth, 30 seconds
// after the fifth, an hour from the ninth on.
qint64 AppLock::waitFor(int fails) {
    if (fails < 5)
        return 0;
    switch (fails) {
    case 5:
        return 30000;
    case 6:
        return 60000;
    case 7:
        return 300000;
    case 8:
        return 900000;
    default:
        return 3600000;
    }
}

qint64 AppLock::wait() const {
    if (!_record || _record->until == 0)
        return 0;
    const qint64 left = _record->until - nowMs();
    if (left <= 0)
        return 0;
    // The cap matters when the clock has gone back. With 5 fails and the clock an hour behind,
    // 3,630,000 ms would seem to be left; the answer is 30,000.
    return std::min(left, waitFor(_record->fails));
}

// For example, 90,000 ms gives 2 minutes, 59,999 ms gives 59 seconds and 400 ms gives 1 second.
AppLock::WaitSpan AppLock::waitSpan(qint64 ms) {
    const qint64 s = ms / 1000;
    if (s >= 60)
        return {(s + 59) / 60, true};
    return {std::max<qint64>(1, s), false};
}

QString AppLock::waitWords(qint64 ms) {
    const WaitSpan w = waitSpan(ms);
    if (w.minutes)
        return QString::number(w.count) + (w.count == 1 ? QStringLiteral(" minute") : QStringLiteral(" minutes"));
    return QString::number(w.count) + (w.count >= 2 ? QStringLiteral(" seconds") : QStringLiteral(" second"));
}

// Tests a PIN without unlocking. With no record any PIN passes. During a wait the answer is false
// and the try is not counted. A malformed PIN skips the hashing but counts as wrong, and so does a
// failure of the hashing.
QCoro::Task<bool> AppLock::check(QString pin) {
    QPointer<AppLock> self(this);
    if (!_record)
        co_return true;
    if (wait() > 0)
        co_return false;
    // Hashing suspends this function, so the record is copied and its generation remembered to
    // notice a change meanwhile.
    const quint64 generation = _generation;
    const LockRecord record = *_record;
    bool right = false;
    if (PinHash::valid(pin)) {
        try {
            auto hashing = PinHash::of(pin, NetCrypto::unhex(record.salt), record.m, record.t);
            const QByteArray hash = co_await std::move(hashing);
            right = PinHash::same(hash, NetCrypto::unhex(record.hash));
        } catch (const std::exception &e) {
            lockLog(QStringLiteral("a PIN could not be checked: ") + QString::fromUtf8(e.what()));
            right = false;
        }
    }
    // The record was replaced, changed or removed during the hashing, so this result belongs to an
    // old one. It is neither accepted nor counted.
    if (!self || generation != _generation || !_record)
        co_return false;
    LockRecord next = *_record;
    if (!right) {
        next.fails += 1;
        const qint64 w = waitFor(next.fails);
        // The third wrong try leaves until at 0; the sixth sets it to 60,000 ms from now.
        next.until = w > 0 ? nowMs() + w : 0;
        // Stored as well as held in memory, so restarting the app does not reset the count.
        _keep(next);
    } else if (next.fails != 0 || next.until != 0) {
        next.fails = 0;
        next.until = 0;
        _keep(next);
    }
    Q_EMIT changed();
    co_return right;
}

QCoro::Task<bool> AppLock::unlockWith(QString pin) {
    QPointer<AppLock> self(this);
    auto checking = check(pin);
    const bool ok = co_await std::move(checking);
    if (!self || !ok)
        co_return false;
    _open();
    co_return true;
}

// Gives false at once unless the app is locked, the record allows biometrics, the device offers
// them and no prompt is open.
QCoro::Task<bool> AppLock::unlockWithBiometric() {
    QPointer<AppLock> self(this);
    if (!_locked || !_record || !_record->bio || !_canBio || _bioAsking)
        co_return false;
    auto asking = askBiometric();
    const bool ok = co_await std::move(asking);
    // The lock may have been removed while the prompt was open.
    if (!self || !ok || !_record)
        co_return false;
    _open();
    co_return true;
}

// A missing platform function or a failed question counts as no biometrics.
QCoro::Task<bool> AppLock::askCanBiometric() {
    bool can = false;
    if (_platform.canBiometric) {
        try {
            auto asking = _platform.canBiometric();
            can = co_await std::move(asking);
        } catch (const std::exception &e) {
            lockLog(QStringLiteral("asking about biometrics failed: ") + QString::fromUtf8(e.what()));
        }
    }
    _canBio = can;
    co_return can;
}

QCoro::Task<bool> AppLock::askBiometric() {
    QPointer<AppLock> self(this);
    if (_bioAsking)
        co_return false;
    // Refuses a second prompt, and makes away() do nothing while this one is open, so that losing
    // the front to the prompt does not start the delay.
    _bioAsking = true;
    bool ok = false;
    if (_platform.askBiometric) {
        try {
            auto asking = _platform.askBiometric();
            ok = co_await std::move(asking);
        } catch (const std::exception &e) {
            lockLog(QStringLiteral("the biometric prompt failed: ") + QString::fromUtf8(e.what()));
        }
    }
    if (self)
        _bioAsking = false;
    co_return ok;
}

QCoro::Task<void> AppLock::setBiometric(bool on) {
    if (_record && _record->bio != on) {
        LockRecord next = *_record;
        next.bio = on;
        _keep(next);
        Q_EMIT changed();
    }
    co_return;
}

// Other delays than the listed ones are ignored; tryParse() would turn them into 60 at the next
// load.
QCoro::Task<void> AppLock::setAfter(int seconds) {
    if (_record && _record->after != seconds && allowedAfter(seconds)) {
        LockRecord next = *_record;
        next.after = seconds;
        _keep(next);
        Q_EMIT changed();
    }
    co_return;
}

// The record in memory changes at once and the write runs on unawaited; its failure is only
// logged. Callers can therefore go on without suspending.
void AppLock::_keep(const LockRecord &record) {
    _record = record;
    ++_generation;
    // Store and text are passed by value and so live in the coroutine itself, which may still be
    // running when this object is gone.
    auto writing = [](SecretLockStore store, QString text) -> QCoro::Task<void> {
        try {
            auto t = store.write(std::move(text));
            co_await std::move(t);
        } catch (const std::exception &e) {
            lockLog(QStringLiteral("the app lock could not be kept: ") + QString::fromUtf8(e.what()));
        }
    };
    auto t = writing(_store, record.toJson());
    Q_UNUSED(t);
}

void AppLock::lockNow() {
    if (!_record || _locked)
        return;
    _locked = true;
    _awayAt.reset();
    stopTimer();
    _say();
    Q_EMIT changed();
}

void AppLock::_open() {
    _locked = false;
    _awayAt.reset();
    stopTimer();
    _say();
    Q_EMIT changed();
}

// Deletion is deferred because the call can come from the timer's own timeout, through checkAway()
// and lockNow().
void AppLock::stopTimer() {
    if (_timer) {
        _timer->stop();
        _timer->deleteLater();
    }
    _timer.clear();
}

// The delay in milliseconds. While the app has only been behind, it is at least 10 seconds: a
// delay of 0 gives 10,000, one of 60 still gives 60,000.
qint64 AppLock::_limit() const {
    qint64 ms = (_record ? _record->after : 60) * 1000LL;
    if (_behindOnly && ms < 10000)
        ms = 10000;
    return ms;
}

void AppLock::away(bool behind) {
    if (!_record || _locked || _bioAsking)
        return;
    // Repeated calls keep the first moment of leaving. They can only turn behind into fully away,
    // which drops the 10-second minimum.
    if (_awayAt) {
        if (_behindOnly && !behind)
            _behindOnly = false;
    } else {
        _awayAt = nowMs();
        _behindOnly = behind;
    }
    stopTimer();
    // With a delay of 0, away(true) starts a 10-second timer. If away(false) follows 3 seconds
    // later, the limit is 0, 3,000 ms have passed and the app locks at once.
    const qint64 left = _limit() - (nowMs() - *_awayAt);
    if (left > 0) {
        _timer = stelvane::Clock::instance().createTimer(this);
        _timer->setSingleShot(true);
        connect(_timer.data(), &stelvane::Timer::timeout, this, [this] { checkAway(); });
        _timer->start(left);
        _say();
    } else {
        lockNow();
    }
}

void AppLock::checkAway() {
    if (!_record || _locked || !_awayAt)
        return;
    const qint64 since = nowMs() - *_awayAt;
    // A negative span means the clock was set back. The real absence is then unknown, so the app
    // locks.
    if (since < 0 || since >= _limit())
        lockNow();
}

void AppLock::back() {
    if (!_record)
        return;
    stopTimer();
    // Has to come before _awayAt is cleared, as it measures from there. It locks even when the
    // delay ran out without the timer having fired.
    checkAway();
    _awayAt.reset();
    _say();
}

// Sums up the state as text: "on" when locked, "open" when in use, else the time at which the
// delay ends. Away since 1,000,000 with a delay of 60 gives "1060000".
void AppLock::_say() {
    QString state;
    if (!_record)
        state = QString();
    else if (_locked)
        state = QStringLiteral("on");
    else if (!_awayAt)
        state = QStringLiteral("open");
    else
        state = QString::number(*_awayAt + _limit());
    if (state != _said)
        _said = state;
}

} // namespace quorvel
