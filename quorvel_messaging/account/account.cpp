/*
 * Signs a device in to an account kept on a relay, keeps the sealed backup there in step with the
 * device's lists, and acts when the relay no longer knows the device. The recovery words are the
 * root: seed, signing key and address are derived from them, and the backup is sealed once under
 * the seed and once under a password key. Plain state sits in _store under acct_ names, while the
 * words and the password key go through port's secret storage. start() must come first, since it
 * sets the store the other calls read. Many methods are coroutines that may outlive the object, so
 * they hold a QPointer to it and test that after waiting.
 */
#include "quorvel_messaging/account/account.h"

#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/net/lookup_budget.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/switchboard.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/secret_bytes.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_crypto/forward_secrecy.h"

#include <QDateTime>
#include <QTimeZone>

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::AccountBackup;
using stelvane::crypto::AccountCrypto;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

namespace quorvel {

namespace {

const QString kCantRead = QStringLiteral("This device's copy of the account can't be read. Sign in again.");
const QString kNotSignedIn = QStringLiteral("This device is not signed in.");
const QString kWrongPassword = QStringLiteral("That password isn't right.");
const QString kNotThisAccount = QStringLiteral("That backup is not this account's.");

std::optional<QString> textOf(const Json &m, const char *key) { return stelvane::jsonText(m, key); }
bool isTrue(const Json &m, const char *key) { return stelvane::jsonBool(m, key); }

void log(const QString &line) { stelvane::devLog(u"account", line); }

QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }

using stelvane::nowMs;

// Rebuilds an identity from the hex scalar a backup carries, the reverse of
// NetCrypto::hex(identity.scalar()) used when one is filled.
NetKeys keysOfHex(const QString &hex) { return NetKeys::fromScalar(NetCrypto::unhex(hex)); }

} // namespace

// ---- the service ---------------------------------------------------------------

Account::Account(Me &me, Net *net, QObject *parent) : QObject(parent), _me(me), _net(net) {}

// The callbacks read _net when they are called, not now, so a Net that start() hands over later is
// used without wiring them again.
void Account::relayOnNet() {
    relay.carrierOf = [this] { return _net ? qobject_cast<HubCarrier *>(_net->hub()) : nullptr; };
    relay.want = [this] {
        if (!_net)
            return;
        // Nobody waits for this task: a QCoro task starts at once and runs on after its handle is
        // dropped.
        auto t = _net->want(QStringLiteral("account"), true);
        Q_UNUSED(t);
    };
    relay.ownId = [this] { return _net ? _net->me().value_or(QString()) : QString(); };
}

Account::~Account() = default;

Net *Account::net() const { return _net; }

// A null net keeps the one given to the constructor. A signed-in device has its standing checked
// with the relay; any other tries to pick up an account whose words it still holds.
void Account::start(MeStore *store, Net *net) {
    if (net)
        _net = net;
    // Set before changed() goes out, because address(), mode() and the calls below read their
    // values from it.
    _store = store;
    Q_EMIT changed();
    if (signedIn()) {
        auto t = check();
        Q_UNUSED(t);
    } else {
        auto t = resume();
        Q_UNUSED(t);
    }
}

// A missing choice and an empty one read the same: no account here.
std::optional<QString> Account::address() const {
    const QString a = _store->choice(QStringLiteral("acct_address"), QString());
    if (a.isEmpty())
        return std::nullopt;
    return a;
}

// The id is 16 random bytes written as 32 hex digits. Any other length, the empty default
// included, is replaced, so a first call writes to the store.
QString Account::device() {
    const QString d = _store->choice(QStringLiteral("acct_device"), QString());
    if (d.size() == 32)
        return d;
    _newDevice();
    return _store->choice(QStringLiteral("acct_device"), QString());
}

// create() and finish() call this just before adding the device, so each sign-in is listed under a
// new id. resume() keeps the old id, because that is the one it asks the relay about.
void Account::_newDevice() { _store->set(QStringLiteral("acct_device"), NetCrypto::hex(NetCrypto::randomBytes(16))); }

// "seed" goes with an identity derived from the words, "bound" with one the device had before the
// account; create() picks between them.
QString Account::mode() const { return _store->choice(QStringLiteral("acct_mode"), QStringLiteral("seed")); }

// Gives 0 when the time is missing or is not a number.
qint64 Account::joinedAt() const {
    bool ok = false;
    const qint64 v = _store->choice(QStringLiteral("acct_joined"), QString()).toLongLong(&ok);
    return ok ? v : 0;
}

// The day in UTC, used as a once-a-day mark, so a change of time zone does not move it. For
// example, 23:30 in a zone two hours behind UTC already counts as the next day.
QString Account::today() {
    return QDateTime::fromMSecsSinceEpoch(nowMs(), QTimeZone::utc()).date().toString(Qt::ISODate);
}

// The same words give the same address each time, so callers compare it with the stored one to
// tell whether words belong to this account. Nothing is validated here: words must already have
// passed validWords() or come out of an opened backup.
AccountKeyset Account::keysOf(const QStringList &words) {
    AccountKeyset k;
    k.seed = AccountCrypto::seedOf(words);
    k.key = AccountCrypto::derive(k.seed, AccountCrypto::walletPath(0));
    k.address = AccountCrypto::addressOf(AccountCrypto::publicOf(k.key));
    return k;
}

QCoro::Task<AccountKeyset> Account::_keys() {
    auto reading = _keptWords();
    auto words = co_await std::move(reading);
    // Wipes the words however the coroutine ends, by return or by throw.
    const stelvane::crypto::WipeOnExit forgetWords(words);
    // signedIn() is asked after the read, since the account may have been dropped from this device
    // while the secret was being fetched.
    if (!words || !signedIn())
        throw AccountError(kCantRead);
    co_return keysOf(*words);
}

// Records a sign-in and starts the joining time now. Callers store the words before this, so an
// address is not set while its words are still unsaved. changed() goes out last, when all the
// values are in place.
void Account::_keepHere(const QString &address, const QString &mode, const QString &sealed) {
    _store->set(QStringLiteral("acct_address"), address);
    _store->set(QStringLiteral("acct_mode"), mode);
    _store->set(QStringLiteral("acct_sealed"), sealed);
    _store->set(QStringLiteral("acct_joined"), QString::number(nowMs()));
    _notOnRelay = false;
    if (!_store->choice(QStringLiteral("acct_note"), QString()).isEmpty())
        _store->set(QStringLiteral("acct_note"), QString());
    Q_EMIT changed();
}

// Builds a request whose body names the operation, the account, the relay it is meant for and the
// time.
Json Account::signedRequest(const QString &kind, const QString &op, const AccountKeyset &keys, const QString &by,
                            qint64 at, const Json &fields) {
    Json body{{"op", toStd(op)}, {"a", toStd(keys.address)}, {"by", toStd(by)}, {"at", at}};
    // Fields are copied in after the four fixed ones, so a field named op, a, by or at would
    // replace that value.
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it)
            body[it.key()] = it.value();
    // The body is turned to bytes once, and those same bytes are signed and sent as text.
    // Serialising it again after signing could change the bytes and break the signature.
    const QByteArray text = stelvane::dumpJson(body);
    const QByteArray sig = AccountCrypto::sign(keys.key, text);
    return Json{{"dir", toStd(kind)}, {"body", text.toStdString()}, {"sig", toStd(NetCrypto::hex(sig))}};
}

// The time is taken on each call, so a repeated request carries a new time and a new signature.
QCoro::Task<Json> Account::_signed(QString kind, QString op, AccountKeyset keys, Json fields) {
    const Json request = signedRequest(kind, op, keys, relay.hubId(), nowMs(), fields);
    auto asking = relay.ask(request);
    Json answer = co_await std::move(asking);
    co_return answer;
}

// The identity this device uses now, which can differ from the one inside a backup; finish() and
// resume() compare the two.
QCoro::Task<NetKeys> Account::_identity() {
    auto exporting = port.identityExport();
    const QByteArray scalar = co_await std::move(exporting);
    co_return NetKeys::fromScalar(scalar);
}

// ---- kept words and keys -------------------------------------------------------

QCoro::Task<std::optional<QStringList>> Account::_keptWords() {
    // A read that fails is passed on: it never counts as nothing kept.
    auto reading = port.secretRead(QStringLiteral("account_words"));
    auto text = co_await std::move(reading);
    const stelvane::crypto::WipeOnExit forgetText(text);
    // No secret, an empty one and words that fail validation all come back as nothing kept.
    if (!text || text->isEmpty())
        co_return std::nullopt;
    // The words are the caller's to wipe once used.
    QStringList words = text->split(u' ');
    if (!AccountCrypto::validWords(words)) {
        // Rejected words are wiped here because no caller will receive them.
        stelvane::crypto::wipe(words);
        co_return std::nullopt;
    }
    co_return words;
}

// The words are saved as one text joined by spaces, which _keptWords() splits again. Without a
// password key, account_pwkey is left as it is; refresh() needs one there to reseal, and
// revealWords(), changePassword() and setPassword() also store it.
QCoro::Task<void> Account::_keepKeys(QStringList words, std::optional<PasswordKey> passwordKey) {
    QString text = words.join(u' ');
    const stelvane::crypto::WipeOnExit forgetText(text);
    auto keeping = port.secretKeep(QStringLiteral("account_words"), text);
    co_await std::move(keeping);
    if (passwordKey) {
        auto keepingKey = port.secretKeep(QStringLiteral("account_pwkey"), passwordKey->toJson());
        co_await std::move(keepingKey);
    }
}

// ---- putting and resealing -----------------------------------------------------

QCoro::Task<QString> Account::_put(AccountKeyset keys, NetKeys identity, AccountBackup backup,
                                   PasswordKey passwordKey) {
    // Seals the same backup twice, so that either the password or the words can open it, and sends
    // both copies in one request with proof that the identity belongs to this address. The
    // password copy is returned, because callers store it as acct_sealed for _openBackup() to use
    // later.
    const QString pw = AccountCrypto::sealWithPasswordKey(backup, passwordKey, keys.address);
    const QString seed = AccountCrypto::sealWithSeed(backup, keys.seed, keys.address);
    const Json fields{{"id", toStd(identity.id())},
                      {"key", identity.publicKey().toBase64().toStdString()},
                      {"bind", AccountCrypto::bindProof(identity, keys.address).toBase64().toStdString()},
                      {"pw", toStd(pw)},
                      {"pwv", toStd(passwordKey.verifier())},
                      {"seed", toStd(seed)}};
    // Two tries at most: an unanswered first put is sent again with the same sealed fields, and an
    // unanswered second one is thrown to the caller. Other errors leave the loop at once.
    for (int attempt = 1;; ++attempt) {
        try {
            auto putting = _signed(QStringLiteral("acct-put"), QStringLiteral("put"), keys, fields);
            co_await std::move(putting);
            break;
        } catch (const AccountUnanswered &) {
            if (attempt >= 2)
                throw;
            log(QStringLiteral("a put was not answered; asking once more"));
        }
    }
    co_return pw;
}

// Keeps list whole and in order, then appends entries of other whose key text is not there yet.
// With s values a, b in list and b, c, c in other, the result is a, b, c. On a clash the entry in
// list wins, and entries of other without that text are left out.
Json Account::unionOf(const Json &list, const Json &other, const char *key) {
    Json out = list.is_array() ? list : Json::array();
    QSet<QString> seen;
    for (const Json &m : out)
        if (const auto v = textOf(m, key))
            seen.insert(*v);
    if (other.is_array())
        for (const Json &m : other)
            if (const auto v = textOf(m, key); v && !seen.contains(*v)) {
                out.push_back(m);
                seen.insert(*v);
            }
    return out;
}

namespace {
// Goes from a backup's vector to a JSON array for unionOf(); listOf() goes back.
Json listJson(const std::vector<Json> &items) {
    Json out = Json::array();
    for (const Json &j : items)
        out.push_back(j);
    return out;
}
// Anything but an array gives an empty vector.
std::vector<Json> listOf(const Json &items) {
    std::vector<Json> out;
    if (items.is_array())
        for (const Json &j : items)
            out.push_back(j);
    return out;
}
} // namespace

// Fetches the relay's copy, merges it into this device's own and puts the result back, so that
// entries another device sealed are not lost. Gives false without putting anything when the words
// lead to another address or the relay's copy does not open.
QCoro::Task<bool> Account::_reseal(QStringList words, PasswordKey passwordKey, QString address, QString day) {
    QPointer<Account> self(this);
    const AccountKeyset keys = keysOf(words);
    if (keys.address != address)
        co_return false;
    auto identifying = _identity();
    const NetKeys identity = co_await std::move(identifying);
    auto filling = profiles.fill(AccountBackup(NetCrypto::hex(identity.scalar()), words, mode()));
    const AccountBackup local = co_await std::move(filling);
    auto asking = _signed(QStringLiteral("acct-seed"), QStringLiteral("seed"), keys, Json::object());
    const Json answer = co_await std::move(asking);
    if (!self)
        co_return false;
    // Stays empty when the answer holds no blob; then there is nothing to merge and the local
    // backup goes up alone.
    std::optional<AccountBackup> theirs;
    if (const auto blob = textOf(answer, "blob")) {
        theirs = AccountCrypto::openWithSeed(*blob, keys.seed, keys.address);
        if (!theirs)
            co_return false; // a copy that can't be read is never overwritten
    }
    AccountBackup merged = local;
    if (theirs) {
        // Circles recorded as gone here are taken out of the relay's copy first, or the union
        // would bring them back. With a here, a and b on the relay and b gone, the result is a
        // alone.
        const QSet<QString> gone = profiles.lists.goneCircles ? profiles.lists.goneCircles() : QSet<QString>();
        Json their = Json::array();
        for (const Json &c : theirs->circles()) {
            const auto s = textOf(c, "s");
            if (c.is_object() && s && gone.contains(*s))
                continue;
            their.push_back(c);
        }
        // The local backup comes first in both unions, so its entry is the one kept when both
        // sides have the same s or i.
        merged = local.copyWith(listOf(unionOf(listJson(local.circles()), their, "s")),
                                listOf(unionOf(listJson(local.friends()), listJson(theirs->friends()), "i")));
    }
    QString sealed;
    try {
        auto putting = _put(keys, identity, merged, passwordKey);
        sealed = co_await std::move(putting);
    } catch (const AccountError &e) {
        // The fallback is chosen by the words "too big" in the error's sentence, so rewording that
        // sentence would switch it off. It applies only if a merge took place; without one the
        // local backup itself was refused and the error goes on.
        if (!theirs || !e.sentence().contains(QLatin1String("too big")))
            throw;
        log(QStringLiteral("the merged backup is too big; putting this device's own"));
        sealed.clear();
    }
    // An empty text means the merged put was refused for its size. If this smaller put fails too,
    // the error reaches the caller.
    if (sealed.isEmpty()) {
        auto putting = _put(keys, identity, local, passwordKey);
        sealed = co_await std::move(putting);
    }
    if (!self)
        co_return false;
    // Written only after the relay took the put. A failed one leaves the day unmarked, so
    // refresh() can try again on the same day.
    _store->set(QStringLiteral("acct_sealed"), sealed);
    _store->set(QStringLiteral("acct_refreshed"), day);
    co_return true;
}

// Fetches the relay's copy and hands it to the profiles, leaving out any call that comes too soon
// after the last one that worked.
QCoro::Task<bool> Account::takeIn() {
    QPointer<Account> self(this);
    const auto addr = address();
    bool ok = false;
    const qint64 taken = _store->choice(QStringLiteral("acct_taken"), QString()).toLongLong(&ok);
    // Ten minutes must have passed. If the last copy was taken at 1,000,000 ms, a call at
    // 1,599,999 is turned away and one at 1,600,000 goes on. A missing or unreadable time counts
    // as 0 and lets the call through.
    if (!addr || nowMs() - (ok ? taken : 0) <= 599999)
        co_return false;
    auto reading = _keptWords();
    auto words = co_await std::move(reading);
    const stelvane::crypto::WipeOnExit forgetWords(words);
    if (!words)
        co_return false;
    const AccountKeyset keys = keysOf(*words);
    // Guards against kept words that belong to another account than the one signed in.
    if (keys.address != *addr)
        co_return false;
    auto asking = _signed(QStringLiteral("acct-seed"), QStringLiteral("seed"), keys, Json::object());
    const Json answer = co_await std::move(asking);
    if (!self)
        co_return false;
    const auto blob = textOf(answer, "blob");
    if (!blob)
        co_return false;
    const auto backup = AccountCrypto::openWithSeed(*blob, keys.seed, keys.address);
    if (!backup)
        co_return false;
    // Reached only with a copy that opened. The earlier exits leave the time alone, so the next
    // call may ask the relay again.
    _store->set(QStringLiteral("acct_taken"), QString::number(nowMs()));
    profiles.takeIn(*backup);
    co_return true;
}

// ---- signing in ----------------------------------------------------------------

QCoro::Task<AccountRestore> Account::signInWithPassword(QString username, QString password,
                                                        std::optional<QString> code, std::optional<QString> number) {
    // Wipes this coroutine's own copy of the password when it ends, also by a throw.
    const stelvane::crypto::WipeOnExit forgetPassword(password);
    const QString name = me::tidyHandle(username);
    // Sign-in takes two requests: this one fetches the stretching parameters for the name, and
    // acct-get then trades a value derived from the password for the sealed backup. The password
    // itself goes into neither.
    auto finding = relay.ask(Json{{"dir", "acct-find"}, {"name", toStd(name)}});
    const Json found = co_await std::move(finding);
    if (isTrue(found, "none"))
        throw AccountNotFound(QStringLiteral("No account has that username."));
    const QString needsCode = QStringLiteral("A code texted to the account's number is needed.");
    // Thrown before any stretching is done. The caller can have textCode() request a code and then
    // call again with it.
    if (isTrue(found, "phone") && !code)
        throw AccountNeedsCode(needsCode);
    const QString unreadable = QStringLiteral("That account could not be read.");
    auto kdf = found.find("kdf");
    // Both parameters must be whole numbers, with m at least 65536 and t at least 3. An answer
    // with 65535 or 2 is refused, so a relay cannot ask for cheaper stretching than this.
    if (kdf == found.end() || !kdf->is_object() || !kdf->contains("m") || !kdf->contains("t") ||
        !(*kdf)["m"].is_number_integer() || !(*kdf)["t"].is_number_integer() || (*kdf)["m"].get<qint64>() <= 65535 ||
        (*kdf)["t"].get<qint64>() <= 2)
        throw AccountError(unreadable);
    auto stretching = PasswordKey::forKdf(*kdf, password);
    const auto key = co_await std::move(stretching);
    if (!key)
        throw AccountError(unreadable);
    Json get{{"dir", "acct-get"}, {"name", toStd(name)}};
    if (number)
        get["number"] = toStd(*number);
    if (code)
        get["code"] = toStd(*code);
    // Only auth() is sent; the key itself stays here and opens the blob below.
    get["auth"] = toStd(NetCrypto::hex(key->auth()));
    auto getting = relay.ask(get);
    const Json got = co_await std::move(getting);
    const auto blob = textOf(got, "blob");
    // The relay may still ask for a code at this step, which is reported in the same way as above,
    // so the caller has one case to handle.
    if (!blob) {
        if (isTrue(got, "phone"))
            throw AccountNeedsCode(needsCode);
        throw AccountError(unreadable);
    }
    // The address is part of opening the blob and is compared as text below, so it is first
    // brought to its checksummed form. A missing one becomes an empty text.
    const QString addr = AccountCrypto::checksummed(textOf(got, "a").value_or(QString()));
    const auto backup = AccountCrypto::openWithPasswordKey(*blob, *key, addr);
    if (!backup)
        throw AccountError(kWrongPassword);
    // The backup opened, but its words must also lead to the address the relay named; otherwise
    // the device would sign in to a different account.
    if (keysOf(backup->words()).address != addr)
        throw AccountError(kNotThisAccount);
    // The backup is marked as kept and comes with its blob and key, so finish() stores those and
    // makes no new put.
    co_return AccountRestore{addr, *backup, *blob, true, *key};
}

// The name is tidied as in signInWithPassword(), so that both requests name the same account.
QCoro::Task<void> Account::textCode(QString username, QString number) {
    auto asking = relay.ask(Json{{"dir", "acct-text"}, {"name", toStd(me::tidyHandle(username))}, {"number", toStd(number)}});
    co_await std::move(asking);
}

// No password is needed: the request is signed with the key derived from the words, and the seed
// opens the answer.
QCoro::Task<AccountRestore> Account::signInWithWords(QStringList words) {
    // Checked first, because keysOf() would turn a mistyped phrase into some other address, and
    // the relay could then answer that it holds nothing.
    if (!AccountCrypto::validWords(words))
        throw AccountError(QStringLiteral("Those words don't add up. Check each one, and their order."));
    const AccountKeyset keys = keysOf(words);
    auto asking = _signed(QStringLiteral("acct-seed"), QStringLiteral("seed"), keys, Json::object());
    const Json answer = co_await std::move(asking);
    // Nothing is kept for these words. The identity is derived from the seed, as create() does for
    // a fresh profile, so it comes out the same again. As kept is false, finish() will require a
    // password and put a first backup.
    if (isTrue(answer, "none")) {
        const NetKeys identity = AccountCrypto::identityOf(keys.seed);
        co_return AccountRestore{keys.address, AccountBackup(NetCrypto::hex(identity.scalar()), words), std::nullopt,
                                 false, std::nullopt};
    }
    const auto blob = textOf(answer, "blob");
    if (!blob)
        throw AccountError(QStringLiteral("The backup kept for these words could not be opened."));
    const auto backup = AccountCrypto::openWithSeed(*blob, keys.seed, keys.address);
    if (!backup)
        throw AccountError(QStringLiteral("The backup kept for these words could not be opened."));
    // The password copy is passed along if the relay sent one; without it finish() asks for a new
    // password. There is no password key in either case, since no password was typed.
    co_return AccountRestore{keys.address, *backup, textOf(answer, "pw"), true, std::nullopt};
}

// Opens the copy stored on this device, so no relay is needed. The password key is returned with
// the backup, which saves callers from stretching the password again.
QCoro::Task<std::pair<AccountBackup, PasswordKey>> Account::_openBackup(QString password) {
    const stelvane::crypto::WipeOnExit forgetPassword(password);
    const auto addr = address();
    if (!addr)
        throw AccountError(kNotSignedIn);
    const QString sealed = _store->choice(QStringLiteral("acct_sealed"), QString());
    auto stretching = PasswordKey::forBlob(sealed, password);
    const auto key = co_await std::move(stretching);
    std::optional<AccountBackup> backup;
    if (key)
        backup = AccountCrypto::openWithPasswordKey(sealed, *key, *addr);
    // A blob that yields no key and one that does not open both end here.
    if (!backup)
        throw AccountError(kWrongPassword);
    std::pair<AccountBackup, PasswordKey> opened{*backup, *key};
    co_return opened;
}

// Also stores the password key. A device that signed in with words may not have one yet, and from
// here on refresh() can reseal without asking for the password.
QCoro::Task<QStringList> Account::revealWords(QString password) {
    auto opening = _openBackup(std::move(password));
    const auto [backup, key] = co_await std::move(opening);
    auto keeping = port.secretKeep(QStringLiteral("account_pwkey"), key.toJson());
    co_await std::move(keeping);
    QStringList words = backup.words();
    co_return words;
}

// Nothing is stored on the device until the relay has taken the backup sealed under the new
// password, so a failed put leaves the old password working here.
QCoro::Task<void> Account::changePassword(QString oldPassword, QString newPassword) {
    const stelvane::crypto::WipeOnExit forgetOld(oldPassword);
    const stelvane::crypto::WipeOnExit forgetNew(newPassword);
    QPointer<Account> self(this);
    const auto addr = address();
    if (!addr)
        throw AccountError(kNotSignedIn);
    auto opening = AccountCrypto::openWithPassword(_store->choice(QStringLiteral("acct_sealed"), QString()),
                                                   oldPassword, *addr, PasswordKey::source());
    const auto backup = co_await std::move(opening);
    if (!backup)
        throw AccountError(kWrongPassword);
    const AccountKeyset keys = keysOf(backup->words());
    // The identity comes from the opened backup, not from the device as in setPassword().
    const NetKeys identity = keysOfHex(backup->identity());
    auto making = PasswordKey::make(newPassword);
    const PasswordKey key = co_await std::move(making);
    // Fills in the device's current lists, as the stored copy may be older than they are.
    auto filling = profiles.fill(*backup);
    const AccountBackup filled = co_await std::move(filling);
    auto putting = _put(keys, identity, filled, key);
    const QString sealed = co_await std::move(putting);
    if (!self)
        co_return;
    // The blob and the key have to change together: refresh() reseals with account_pwkey, and a
    // leftover old key would bring the old password back on the next seal.
    _store->set(QStringLiteral("acct_sealed"), sealed);
    auto keeping = port.secretKeep(QStringLiteral("account_pwkey"), key.toJson());
    co_await std::move(keeping);
    if (self)
        Q_EMIT changed();
}

// The mark is the text "yes", which setPassword() clears once a password has been chosen.
bool Account::noPasswordYet() const {
    return signedIn() && _store->choice(QStringLiteral("acct_pw_auto"), QString()) == u"yes";
}

// Hands out the words only while no password is set; after that revealWords() is the way, and it
// asks for one. The caller has to wipe the result.
QCoro::Task<std::optional<QStringList>> Account::wordsWithoutPassword() {
    if (!noPasswordYet())
        co_return std::nullopt;
    auto reading = _keptWords();
    auto words = co_await std::move(reading);
    co_return words;
}

// Gives a first password to an account that has none. With no old password to open acct_sealed,
// the backup is built anew from the kept words and the identity in use.
QCoro::Task<void> Account::setPassword(QString password) {
    const stelvane::crypto::WipeOnExit forgetPassword(password);
    QPointer<Account> self(this);
    const auto addr = address();
    if (!addr)
        throw AccountError(kNotSignedIn);
    auto reading = _keptWords();
    auto words = co_await std::move(reading);
    const stelvane::crypto::WipeOnExit forgetWords(words);
    // The mark is tested after the read, so a call that finds a password already set by another
    // one is refused.
    if (!words || !noPasswordYet())
        throw AccountError(QStringLiteral("Change your password from its own page, after the one now."));
    const AccountKeyset keys = keysOf(*words);
    if (keys.address != *addr)
        throw AccountError(kNotThisAccount);
    auto identifying = _identity();
    const NetKeys identity = co_await std::move(identifying);
    // Read from the store and not through mode(), whose default is "seed". The identity here is
    // the device's own, so an unset mode is taken as "bound".
    QString m = _store->choice(QStringLiteral("acct_mode"), QString());
    if (m.isEmpty())
        m = QStringLiteral("bound");
    auto filling = profiles.fill(AccountBackup(NetCrypto::hex(identity.scalar()), *words, m));
    const AccountBackup backup = co_await std::move(filling);
    auto making = PasswordKey::make(password);
    const PasswordKey key = co_await std::move(making);
    auto putting = _put(keys, identity, backup, key);
    const QString sealed = co_await std::move(putting);
    if (!self)
        co_return;
    // Reached only after a successful put. Clearing the mark any earlier would demand a password
    // that no backup had been sealed with.
    _store->set(QStringLiteral("acct_sealed"), sealed);
    _store->set(QStringLiteral("acct_pw_auto"), QString());
    auto keeping = port.secretKeep(QStringLiteral("account_pwkey"), key.toJson());
    co_await std::move(keeping);
    if (self)
        Q_EMIT changed();
}

// ---- creating, finishing, resuming, checking -------------------------------------

AccountDraft Account::draft() {
    // Nothing is stored or sent here: an account exists only once create() has put it.
    const QStringList words = AccountCrypto::newWords();
    return {words, keysOf(words).address};
}

// Puts the backup on the relay, then adds this device, then saves the words, and only then records
// the sign-in. A failure on the way leaves the device without a new address.
QCoro::Task<bool> Account::create(AccountDraft draft, QString password) {
    const stelvane::crypto::WipeOnExit forgetPassword(password);
    QPointer<Account> self(this);
    const AccountKeyset keys = keysOf(draft.words);
    // Read once, before any waiting, so that the identity, the mode and the import at the end rest
    // on the same answer.
    const bool fresh = profiles.fresh();
    std::optional<NetKeys> identity;
    if (fresh) {
        // A fresh profile takes the identity derived from the words. One already in use keeps the
        // identity it has.
        identity = AccountCrypto::identityOf(keys.seed);
    } else {
        auto identifying = _identity();
        identity = co_await std::move(identifying);
    }
    auto filling = profiles.fill(AccountBackup(NetCrypto::hex(identity->scalar()), draft.words,
                                               fresh ? QStringLiteral("seed") : QStringLiteral("bound")));
    const AccountBackup backup = co_await std::move(filling);
    auto making = PasswordKey::make(password);
    const PasswordKey key = co_await std::move(making);
    auto putting = _put(keys, *identity, backup, key);
    const QString sealed = co_await std::move(putting);
    if (!self)
        co_return false;
    _newDevice();
    bool added = false;
    // Two tries, with a pause of addAgainAfterMs after the first failure. Each failure is only
    // logged, and added decides the outcome after the loop.
    for (int attempt = 1; attempt <= 2 && !added; ++attempt) {
        try {
            auto adding = _addDevice(keys.key, keys.address);
            co_await std::move(adding);
            added = true;
        } catch (const std::exception &e) {
            log(QStringLiteral("adding this device to the new account failed: ") + what(e));
        }
        if (!added && attempt == 1) {
            auto pause = stelvane::sleepFor(addAgainAfterMs);
            co_await std::move(pause);
        }
        // The pause gives the object time to go away, so this is tested before the next round.
        if (!self)
            co_return false;
    }
    // The account is already on the relay by now, so the message sends the user to sign in and not
    // to create another one.
    if (!added)
        throw AccountError(QStringLiteral("Your account was made, but this device couldn't be added to it just now. "
                                          "Sign in to it with your username and password in Settings › Me."));
    auto keeping = _keepKeys(draft.words, key);
    co_await std::move(keeping);
    if (!self)
        co_return false;
    _keepHere(keys.address, backup.mode(), sealed);
    // Only a derived identity is new to the device; otherwise it was exported from here and needs
    // no import.
    if (fresh) {
        auto importing = port.identityImport(identity->scalar(), identity->publicKey());
        co_await std::move(importing);
    }
    Analytics::report(usage, QStringLiteral("account_created"),
                      Json{{"password", _store->choice(QStringLiteral("acct_pw_auto"), QString()) != u"yes"}});
    // Tells the caller whether the device's identity was replaced.
    co_return fresh;
}

QCoro::Task<bool> Account::finish(AccountRestore restore, std::optional<QString> password) {
    const stelvane::crypto::WipeOnExit forgetPassword(password);
    QPointer<Account> self(this);
    const AccountBackup backup = restore.backup;
    const AccountKeyset keys = keysOf(backup.words());
    const NetKeys identity = keysOfHex(backup.identity());
    std::optional<PasswordKey> key;
    QString sealed;
    // A new put is needed when the relay holds no backup or sent no password copy, and that takes
    // a password to seal with. Otherwise the restore's blob is stored unchanged, and its key too
    // if there is one.
    if (!restore.kept || !restore.sealed) {
        if (!password)
            throw AccountError(QStringLiteral("Choose a password to keep a backup."));
        auto making = PasswordKey::make(*password);
        key = co_await std::move(making);
        auto putting = _put(keys, identity, backup, *key);
        sealed = co_await std::move(putting);
    } else {
        key = restore.passwordKey;
        sealed = *restore.sealed;
    }
    if (!self)
        co_return false;
    // Unlike create(), a failure to add the device is not retried. It reaches the caller before
    // the words or the address are stored.
    _newDevice();
    {
        auto adding = _addDevice(keys.key, keys.address);
        co_await std::move(adding);
    }
    auto keeping = _keepKeys(backup.words(), key);
    co_await std::move(keeping);
    // Keeps the identity about to be replaced, so it has to run before the import below. It is
    // kept only if the device does not follow a phone, has no buddies and its id differs from the
    // backup's. A failure here is logged and does not stop the sign-in.
    try {
        auto identifying = _identity();
        const NetKeys before = co_await std::move(identifying);
        // With no callback set, the device counts as having no buddies.
        const bool noBuddies = profiles.lists.noBuddies ? profiles.lists.noBuddies() : true;
        if (!port.followsPhone() && noBuddies && before.id() != identity.id()) {
            auto keepingWas = port.secretKeep(QStringLiteral("was_key"), NetCrypto::hex(before.scalar()));
            co_await std::move(keepingWas);
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("keeping the identity this device had failed: ") + what(e));
    }
    {
        auto importing = port.identityImport(identity.scalar(), identity.publicKey());
        co_await std::move(importing);
    }
    {
        auto applying = profiles.apply(backup);
        co_await std::move(applying);
    }
    if (!self)
        co_return false;
    // Comes after the identity and the profile are in place, so an error in those steps does not
    // leave the device marked as signed in.
    _keepHere(restore.address, backup.mode(), sealed);
    Analytics::report(usage, QStringLiteral("signed_in"));
    auto restarting = restart();
    const bool ok = co_await std::move(restarting);
    co_return ok;
}

// A comparison that cannot be made answers true, so an unchanged identity is never promised
// without proof.
QCoro::Task<bool> Account::wouldChangeIdentity(AccountRestore restore) {
    try {
        auto identifying = _identity();
        const NetKeys mine = co_await std::move(identifying);
        co_return mine.id() != keysOfHex(restore.backup.identity()).id();
    } catch (const std::exception &e) {
        log(QStringLiteral("comparing identities failed: ") + what(e));
        co_return true;
    }
}

// Signs the device back in without asking, when the words are still kept but the address is gone.
// It needs the relay to know the device, the backup to open and the identity to match; anything
// less gives false, and errors are only logged.
QCoro::Task<bool> Account::resume() {
    QPointer<Account> self(this);
    try {
        auto reading = _keptWords();
        auto words = co_await std::move(reading);
        const stelvane::crypto::WipeOnExit forgetWords(words);
        // signedIn() is tested again after each longer wait in this method, because the user may
        // sign in by hand meanwhile and _keepHere() would overwrite that.
        if (!self || !words || signedIn())
            co_return false;
        const QString day = today();
        if (_store->choice(QStringLiteral("acct_resumed"), QString()) == day)
            co_return false;
        // Marked before the relay is asked, so a try that fails is not repeated until the next UTC
        // day.
        _store->set(QStringLiteral("acct_resumed"), day);
        auto making = relay.hubMade();
        const bool made = co_await std::move(making);
        if (!self || !made)
            co_return false;
        const AccountKeyset keys = keysOf(*words);
        auto hello = relay.ask(Json{{"dir", "acct-hello"}, {"a", toStd(keys.address)}, {"d", toStd(device())}});
        const Json answer = co_await std::move(hello);
        // Holding the words is not enough: a device the relay no longer lists stays signed out.
        if (!self || !isTrue(answer, "known") || signedIn())
            co_return false;
        auto asking = _signed(QStringLiteral("acct-seed"), QStringLiteral("seed"), keys, Json::object());
        const Json seed = co_await std::move(asking);
        if (!self || isTrue(seed, "none"))
            co_return false;
        const auto blob = textOf(seed, "blob");
        if (!blob)
            co_return false;
        const auto backup = AccountCrypto::openWithSeed(*blob, keys.seed, keys.address);
        if (!backup)
            co_return false;
        auto identifying = _identity();
        const NetKeys mine = co_await std::move(identifying);
        // Nothing is imported here, so the identity in use must already be the one in the backup.
        if (!self || mine.id() != keysOfHex(backup->identity()).id() || signedIn())
            co_return false;
        // A missing password copy is stored as an empty text.
        _keepHere(keys.address, backup->mode(), textOf(seed, "pw").value_or(QString()));
        co_return true;
    } catch (const std::exception &e) {
        log(QStringLiteral("resuming failed: ") + what(e));
        co_return false;
    }
}

// The relay does not know this device's account: signed out on another
// device, removed, or not on this relay.
QCoro::Task<void> Account::_unknownHere(Json answer, QString addr) {
    // Three answers are told apart: account true, account false and no account field. A device
    // that is not standalone forgets the account on true or on no field, and on false is only
    // marked as not on the relay. A standalone one forgets on true alone; false and no field both
    // lead to the mark, unless a removal is proven.
    const bool acct = isTrue(answer, "account");
    const bool has = answer.contains("account");
    // Emits changed() only when the mark flips, so repeated checks with the same answer stay
    // quiet.
    auto markNotOnRelay = [this] {
        if (!_notOnRelay) {
            _notOnRelay = true;
            Q_EMIT changed();
        }
    };
    if (!port.standalone()) {
        if (acct || !has) {
            _signedOutElsewhere = true;
            auto forgetting = _forgetHere();
            co_await std::move(forgetting);
        } else {
            markNotOnRelay();
        }
    } else if (removalProven(answer.contains("removed") ? answer["removed"] : Json(), addr, device(),
                             joinedAt())) {
        // The wipe needs a removed record that removalProven() accepts for this address, device id
        // and joining time. A plain answer that the device is unknown does not lead here.
        _signedOutElsewhere = true;
        auto wiping = _wipe(QStringLiteral("removed"));
        co_await std::move(wiping);
    } else if (acct) {
        _signedOutElsewhere = true;
        auto forgetting = _forgetHere();
        co_await std::move(forgetting);
    } else {
        markNotOnRelay();
    }
}

// Asks the relay whether it still lists this device, then settles the answer: follow a move, list
// the device again, drop the account, or bring the lists in step.
QCoro::Task<void> Account::check() {
    QPointer<Account> self(this);
    if (!signedIn() || _checking)
        co_return;
    // Keeps checks from overlapping, since each one waits several times. A way out that left this
    // set would block every later check, so it is cleared at the end and before the early return
    // below.
    _checking = true;
    try {
        auto making = relay.hubMade();
        const bool made = co_await std::move(making);
        if (!self)
            co_return;
        if (made && signedIn()) {
            // Fills in a missing joining time, which joinedAt() would otherwise report as 0 to
            // removalProven().
            if (_store->choice(QStringLiteral("acct_joined"), QString()).isEmpty())
                _store->set(QStringLiteral("acct_joined"), QString::number(nowMs()));
            // Safe to unwrap only because signedIn() was tested just above with no waiting in
            // between.
            const QString addr = *address();
            Json hello{{"dir", "acct-hello"}, {"a", toStd(addr)}, {"d", toStd(device())}};
            if (const QString h = _net ? _net->deviceId() : QString(); !h.isEmpty())
                hello["h"] = toStd(h);
            Json answer;
            try {
                auto asking = relay.ask(hello);
                answer = co_await std::move(asking);
            } catch (const std::exception &e) {
                // Unanswered, most often a link slower than the wait: the
                // check runs again once the relay link is up.
                if (!self || !HubAccountRelay::unanswered(e))
                    throw;
                log(QStringLiteral("the account check found no answer: ") + what(e));
                // Cleared before the retry is arranged, because that retry calls check(), which
                // returns at once while this is set.
                _checking = false;
                _checkWhenUp();
                co_return;
            }
            if (!self)
                co_return;
            // A moved account is handled before known is looked at, so such an answer never makes
            // the device forget its account.
            if (auto moved = answer.find("moved"); moved != answer.end() && moved->is_object()) {
                if (moved->contains("move") && moves)
                    moves->take((*moved)["move"]);
            } else {
                // A known field that is missing or not a boolean leaves both flags false. The
                // device is then treated as still listed, and only an explicit false leads to
                // _unknownHere().
                const bool known = answer.contains("known") && answer["known"].is_boolean() && answer["known"].get<bool>();
                const bool unknown = answer.contains("known") && answer["known"].is_boolean() && !known;
                // The device is known but hm is not true, so it is added again with keys from the
                // kept words. If that fails the check still goes on.
                if (known && !isTrue(answer, "hm")) {
                    try {
                        auto keying = _keys();
                        const AccountKeyset keys = co_await std::move(keying);
                        auto adding = _addDevice(keys.key, keys.address);
                        co_await std::move(adding);
                    } catch (const std::exception &e) {
                        log(QStringLiteral("listing this device again failed: ") + what(e));
                    }
                    if (!self)
                        co_return;
                }
                if (unknown) {
                    auto settling = _unknownHere(answer, addr);
                    co_await std::move(settling);
                } else {
                    if (_notOnRelay) {
                        _notOnRelay = false;
                        Q_EMIT changed();
                    }
                    // Others' changes are taken in before refresh(), so the backup it seals is
                    // filled from up-to-date lists.
                    auto taking = takeIn();
                    co_await std::move(taking);
                    if (self) {
                        auto refreshing = refresh();
                        co_await std::move(refreshing);
                    }
                    if (self)
                        _keepInStep();
                }
            }
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("the account check ended: ") + what(e));
    }
    if (self)
        _checking = false;
}

// Leaves at most one retry waiting: while a connection is held, further calls do nothing. Without
// a carrier there is no link to wait for, so no retry is set.
void Account::_checkWhenUp() {
    HubCarrier *carrier = relay.carrierOf ? relay.carrierOf() : nullptr;
    if (!carrier || _checkOnUp)
        return;
    _checkOnUp = connect(carrier, &Carrier::stateChanged, this, [this](CarrierState s) {
        if (s != CarrierState::up)
            return;
        // Disconnected and cleared before check() runs. A check that goes unanswered again comes
        // back to _checkWhenUp(), which would refuse if the old connection were still held.
        disconnect(_checkOnUp);
        _checkOnUp = {};
        auto t = check();
        Q_UNUSED(t);
    });
}

// Started once and then left running; inStep() returns at once while signed out, so the timer need
// not be stopped.
void Account::_keepInStep() {
    if (_inStepTimer)
        return;
    _inStepTimer = stelvane::Clock::instance().createTimer(this);
    connect(_inStepTimer.data(), &stelvane::Timer::timeout, this, [this] {
        auto t = inStep();
        Q_UNUSED(t);
    });
    _inStepTimer->start(inStepEveryMs);
}

// One single-shot timer serves all changes, so a run of them within sealChangeAfterMs ends in one
// inStep().
void Account::listsChanged() {
    if (!_sealSoonTimer) {
        _sealSoonTimer = stelvane::Clock::instance().createTimer(this);
        _sealSoonTimer->setSingleShot(true);
        connect(_sealSoonTimer.data(), &stelvane::Timer::timeout, this, [this] {
            auto t = inStep();
            Q_UNUSED(t);
        });
    }
    // Stays set until a seal succeeds, so if the relay is out of reach now, a later run of
    // inStep() still forces the change through.
    _unsealedChange = true;
    _sealSoonTimer->start(sealChangeAfterMs);
}

// Compares a short mark of the lists with the mark of the last seal and reseals when they differ,
// so an unchanged list costs no put.
QCoro::Task<void> Account::inStep() {
    QPointer<Account> self(this);
    if (!signedIn())
        co_return;
    try {
        auto taking = takeIn();
        co_await std::move(taking);
        if (!self)
            co_return;
        // An empty backup serves as a container for the current lists. Only friends and circles
        // are read from it, so it needs no identity or words.
        auto filling = profiles.fill(AccountBackup(QString(), QStringList()));
        const AccountBackup backup = co_await std::move(filling);
        QStringList friends, circles;
        // An i that is not text is written out as JSON, so the number 7 gives "7"; a missing one
        // gives an empty entry.
        for (const Json &f : backup.friends())
            if (f.is_object())
                friends << textOf(f, "i").value_or(f.contains("i") ? QString::fromUtf8(stelvane::dumpJson(f["i"])) : QString());
        for (const Json &c : backup.circles())
            if (c.is_object())
                circles << textOf(c, "s").value_or(QString());
        // Friends a and b with circle x give "a,b|x". The order counts, so a reordered list is
        // sealed again.
        const QString mark = friends.join(u',') + u'|' + circles.join(u',');
        // A change made here is sealed whatever the day, and until it is,
        // the mark is never taken as sealed.
        if (mark != _inStepMark) {
            // Forced when a local change waits or when an earlier mark shows the lists have moved
            // since. On a first run with neither, the once-a-day limit applies.
            auto refreshing = refresh(_unsealedChange || !_inStepMark.isEmpty());
            const bool done = co_await std::move(refreshing);
            if (!self)
                co_return;
            if (done) {
                _inStepMark = mark;
                _unsealedChange = false;
            }
        } else if (_unsealedChange) {
            _unsealedChange = false; // nothing the last seal did not carry
        }
        // Takes the first mark as the baseline even if the daily limit held the seal back. If that
        // was "a|x", a later "a,b|x" differs from it and is forced. While a local change waits the
        // mark stays empty, so the next run tries again.
        if (_inStepMark.isEmpty() && !_unsealedChange)
            _inStepMark = mark;
    } catch (const std::exception &e) {
        log(QStringLiteral("keeping in step failed: ") + what(e));
    }
}

// Reseals with the kept words and password key, so the user is not asked for anything. Without
// force it does so once per UTC day, and _reseal() marks the day only on success.
QCoro::Task<bool> Account::refresh(bool force) {
    const QString day = today();
    const auto addr = address();
    if (!addr)
        co_return false;
    if (!force && _store->choice(QStringLiteral("acct_refreshed"), QString()) == day)
        co_return false;
    auto reading = _keptWords();
    auto words = co_await std::move(reading);
    const stelvane::crypto::WipeOnExit forgetWords(words);
    auto readingKey = port.secretRead(QStringLiteral("account_pwkey"));
    // Without a stored password key the password copy cannot be sealed, so nothing is put.
    const auto key = PasswordKey::fromJson(co_await std::move(readingKey));
    if (!words || !key)
        co_return false;
    auto resealing = _reseal(*words, *key, *addr, day);
    const bool ok = co_await std::move(resealing);
    co_return ok;
}

// Asks whether the relay ties this device and hub device to the account. No value means no vouch,
// while an empty text is still a yes, from a relay that sent no n.
QCoro::Task<std::optional<QString>> Account::vouchesFor(QString account, QString deviceId, QString hubDevice) {
    if (account.isEmpty() || hubDevice.isEmpty())
        co_return std::nullopt;
    try {
        auto asking = relay.ask(
            Json{{"dir", "acct-hello"}, {"a", toStd(account)}, {"d", toStd(deviceId)}, {"h", toStd(hubDevice)}});
        // Shared, because the helper below may still be waiting for the relay after this coroutine
        // has given up and returned.
        auto answer = std::make_shared<std::optional<Json>>();
        auto latch = std::make_shared<stelvane::web::Latch>();
        auto wait = [](QCoro::Task<Json> t, std::shared_ptr<std::optional<Json>> out,
                       std::shared_ptr<stelvane::web::Latch> l) -> QCoro::Task<void> {
            // Errors are caught here so that wake() is reached; otherwise a failed request would
            // hold the caller for the full ten seconds.
            try {
                *out = co_await std::move(t);
            } catch (const std::exception &e) {
                log(QStringLiteral("a vouch was not answered: ") + what(e));
            }
            l->wake();
        };
        auto waiting = wait(std::move(asking), answer, latch);
        // Ends the wait after ten seconds. The weak pointer makes a late timer do nothing once the
        // latch is gone.
        stelvane::Clock::instance().singleShot(10000, nullptr, [weak = std::weak_ptr(latch)] {
            if (auto l = weak.lock())
                l->wake();
        });
        auto woken = latch->wait();
        co_await std::move(woken);
        // Woken by the timer, answer is still empty. That, an unknown device and a missing hm all
        // count as no vouch.
        if (!*answer || !isTrue(**answer, "known") || !isTrue(**answer, "hm"))
            co_return std::nullopt;
        co_return textOf(**answer, "n").value_or(QString());
    } catch (const std::exception &e) {
        log(QStringLiteral("a vouch failed: ") + what(e));
        co_return std::nullopt;
    }
}

// Opens the local backup with the password and returns the derived keys, the words and the
// password key together.
QCoro::Task<AccountKeys> Account::keysWith(QString password) {
    auto opening = _openBackup(std::move(password));
    const auto [backup, key] = co_await std::move(opening);
    const AccountKeyset keys = keysOf(backup.words());
    // Compared with an optional, so an account dropped during the wait fails here as well.
    if (keys.address != address())
        throw AccountError(kNotThisAccount);
    co_return AccountKeys{keys, backup.words(), key};
}

} // namespace quorvel
