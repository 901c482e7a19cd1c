/*
 * Checks a device's proof that it knows the relay's pass phrase, slows down wrong guesses and
 * remembers which accounts passed. check first asks wait whether the place must hold off, then
 * compares the proof with one made from the derived key; a wrong one goes to wasWrong, which feeds
 * the counts that wait reads. A right one is recorded only when the caller reports it through
 * wasRight, which also schedules a save. Records carry a tag made from the phrase and salt, so
 * load takes back only those made under the current pair.
 */
#include "quorvel_relay/accounts/pass_phrase.h"

#include "quorvel_relay/accounts/account_id.h"

#include "quorvel_relay/sha256.h"
#include "stelvane_base/clock.h"

#include <QDir>

namespace quorvel::relay {

using stelvane::Json;

namespace handles {

QByteArray hmacSha256(const QByteArray &key, const QByteArray &message)
{
    constexpr int kBlock = 64;
    QByteArray k = key.size() > kBlock ? sha256::sha256(key) : key;
    k.append(QByteArray(kBlock - k.size(), '\0'));
    QByteArray inner(kBlock, '\0'), outer(kBlock, '\0');
    for (int i = 0; i < kBlock; ++i) {
        inner[i] = char(k[i] ^ 0x36);
        outer[i] = char(k[i] ^ 0x5c);
    }
    return sha256::sha256(outer + sha256::sha256(inner + message));
}

} // namespace handles

namespace {

using stelvane::nowMs;


// The text the pass tag is made from; the same on every relay and start.
const QByteArray kTagText = QByteArrayLiteral("quorvel-hub pass tag");

} // namespace

PassPhrase::PassPhrase(QString phrase, QString salt, std::optional<QString> folder, QObject *parent)
    : QObject(parent), _phrase(std::move(phrase)), _salt(std::move(salt))
{
    if (asks() && folder)
        _log = std::make_unique<KeptLog>(QDir(*folder).filePath(QStringLiteral("hub-pass.json")));
}

PassPhrase::~PassPhrase() = default;

void PassPhrase::addToHello(Json &hello) const
{
    if (!asks())
        return;
    hello["pass"] = true;
    hello["salt"] = stelvane::toStd(_salt);
}

// Each round feeds the last HMAC back in and XORs it into the result, so the cost grows with
// iterations. The block index needs its length of 4 spelled out, because its zero bytes would
// otherwise end the string at once.
QByteArray PassPhrase::pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations)
{
    // One output block: 32 bytes, block index 1.
    QByteArray u = handles::hmacSha256(password, salt + QByteArray("\x00\x00\x00\x01", 4));
    QByteArray out = u;
    for (int i = 1; i < iterations; ++i) {
        u = handles::hmacSha256(password, u);
        for (int j = 0; j < out.size(); ++j)
            out[j] = char(out[j] ^ u[j]);
    }
    return out;
}

QByteArray PassPhrase::passKeyOf(const QString &phrase, const QString &salt)
{
    return pbkdf2Sha256(phrase.toUtf8(), QByteArrayLiteral("quorvel-hub pass v2 ") + salt.toUtf8());
}

QByteArray PassPhrase::passProof(const QByteArray &passKey, const QByteArray &challenge, const QString &account)
{
    return handles::hmacSha256(passKey, QByteArrayLiteral("quorvel-hub pass v2 ") + challenge
                                            + QByteArray::fromHex(account.toLatin1()));
}

// Derivation takes 20000 rounds, so the key is made on first use and kept; phrase and salt stay
// fixed after construction.
const QByteArray &PassPhrase::passKey()
{
    if (_key.isEmpty())
        _key = passKeyOf(_phrase, _salt);
    return _key;
}

const QString &PassPhrase::passTag()
{
    if (_tag.isEmpty())
        _tag = QString::fromLatin1(handles::hmacSha256(passKey(), kTagText).left(8).toHex());
    return _tag;
}

PassPhrase::Check PassPhrase::check(const QString &place, const QString &account, const Json *pass,
                                    const QByteArray &challenge, const Signed &isSigned)
{
    if (!pass)
        return {Verdict::needed, std::nullopt};
    // A try during a wait is turned away before any proof is computed and isn't counted, so it
    // doesn't lengthen the wait.
    if (auto w = wait(place, account, isSigned))
        return {Verdict::busy, w};
    // fromHex skips characters that aren't hex, so the text must first be exactly 64 lowercase hex
    // digits. Malformed text counts as a wrong try.
    bool wellFormed = pass->is_string() && pass->get_ref<const std::string &>().size() == 64;
    if (wellFormed)
        for (char c : pass->get_ref<const std::string &>())
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                wellFormed = false;
    if (!wellFormed) {
        wasWrong(place);
        return {Verdict::wrong, std::nullopt};
    }
    const QByteArray given = QByteArray::fromHex(QByteArray::fromStdString(pass->get<std::string>()));
    const QByteArray expected = passProof(passKey(), challenge, account);
    // Differences are gathered over all bytes instead of stopping at the first, so the time taken
    // doesn't tell how many leading bytes matched.
    unsigned char diff = given.size() == expected.size() ? 0 : 1;
    for (int i = 0; i < std::min(given.size(), expected.size()); ++i)
        diff |= (unsigned char)(given[i] ^ expected[i]);
    if (diff) {
        wasWrong(place);
        return {Verdict::wrong, std::nullopt};
    }
    return {Verdict::right, std::nullopt};
}

Json PassPhrase::refusal(const Check &check)
{
    const char *reason = "needed";
    const char *err = "This relay asks for a pass phrase.";
    if (check.verdict == Verdict::wrong) {
        reason = "wrong";
        err = "That pass phrase isn't this relay's.";
    } else if (check.verdict == Verdict::busy) {
        reason = "busy";
        err = "Too many wrong pass phrases lately. Try again in a while.";
    }
    Json out = {{"ok", false}, {"err", err}, {"pass", reason}};
    if (check.waitMs)
        out["wait"] = (*check.waitMs + 999) / 1000;
    return out;
}

qint64 PassPhrase::waitAfter(int n)
{
    if (n < 5)
        return 0;
    // The fifth wrong try costs 1 minute and each further one doubles it: 32 minutes at n = 10,
    // then the one-hour cap from n = 11. Limiting the shift keeps large counts from overflowing.
    return std::min<qint64>(60000LL << std::min(n - 5, 20), kHourMs);
}

std::optional<qint64> PassPhrase::wait(const QString &place, const QString &account, const Signed &isSigned)
{
    const qint64 t = nowMs();
    if (t - _windowFrom >= kHourMs) {
        _windowFrom = t;
        _windowN = 0;
    }
    // The count outlives its wait by an hour, so another wrong try in that time brings a longer
    // wait; after that the place starts afresh.
    if (Wrong *w = _wrongByPlace.find(place)) {
        const qint64 due = w->last + waitAfter(w->n);
        if (t >= due + kHourMs)
            _wrongByPlace.remove(place);
        else if (t < due)
            return due - t;
    }
    // After 200 wrong tries in the window, over all places together, only accounts recorded as
    // passed get through, and only if isSigned confirms them.
    if (_windowN < kWindowTries)
        return std::nullopt;
    if (_passed.contains(account) && isSigned && isSigned())
        return std::nullopt;
    return std::max<qint64>(1, _windowFrom + kHourMs - t);
}

void PassPhrase::wasWrong(const QString &place)
{
    if (_windowFrom == 0)
        _windowFrom = nowMs();
    _windowN += 1;
    const auto old = _wrongByPlace.take(place);
    _wrongByPlace.putNewest(place, Wrong{nowMs(), old ? old->n + 1 : 1});
    while (_wrongByPlace.size() > size_t(kMostPlaces))
        _wrongByPlace.remove(_wrongByPlace.oldest().first);
}

void PassPhrase::wasRight(const QString &account)
{
    // Taking the account out and putting it back makes it the newest, so trimming drops the one
    // whose last right phrase is longest ago.
    const bool before = _passed.remove(account);
    _passed.putNewest(account, true);
    while (_passed.size() > size_t(kMostPassed)) {
        const QString gone = _passed.oldest().first;
        _passed.remove(gone);
        if (_log)
            _log->remove(gone);
    }
    if (before)
        return;
    if (_log) {
        _log->set(account, stelvane::toStd(passTag()));
        // A running timer isn't restarted: accounts recorded within its 2 seconds share one save,
        // and a steady stream can't put it off.
        if (!_saveTimer) {
            _saveTimer = stelvane::Clock::instance().createTimer(this);
            _saveTimer->setSingleShot(true);
            connect(_saveTimer, &stelvane::Timer::timeout, this, [this] { save(); });
            _saveTimer->start(kSaveDelayMs);
        }
    }
}

// Reads _tag directly, being const, so save and flushNow call passTag() first to fill it.
KeptMap PassPhrase::all() const
{
    KeptMap map;
    const Json tag = stelvane::toStd(_tag);
    for (const auto &entry : _passed)
        map.set(entry.first, tag);
    return map;
}

void PassPhrase::save()
{
    if (_saveTimer) {
        _saveTimer->stop();
        // deleteLater, since save may be running from this timer's own timeout signal.
        _saveTimer->deleteLater();
        _saveTimer = nullptr;
    }
    if (!_log)
        return;
    passTag();
    _log->flush(int(_passed.size()), [this] { return all(); });
}

void PassPhrase::flushNow()
{
    if (_saveTimer) {
        _saveTimer->stop();
        _saveTimer->deleteLater();
        _saveTimer = nullptr;
    }
    if (!_log)
        return;
    passTag();
    _log->flushNow([this] { return all(); }, int(_passed.size()));
}

void PassPhrase::load()
{
    if (!_log)
        return;
    // A record with another tag was made under a different phrase or salt and is left out of
    // _passed.
    const QString tag = passTag();
    const KeptMap map = _log->load();
    for (const auto &[key, value] : map)
        if (isAccountId(key) && value.is_string() && stelvane::toQString(value.get<std::string>()) == tag)
            _passed.putNewest(key, true);
    while (_passed.size() > size_t(kMostPassed))
        _passed.remove(_passed.oldest().first);
}

} // namespace quorvel::relay
