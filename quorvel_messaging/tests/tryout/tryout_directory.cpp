/*
 * Answers directory requests for the try-out network. said() picks a handler by the request's
 * "dir", passes kinds it doesn't know to `base`, and saves unless the kind is read-only. Phone
 * sign-in takes two requests in order: "acct-text" makes the account if the name has none and
 * stores a code under the number, then "acct-get" spends that code and returns the sealed blob.
 * The handlers share the accounts in `base`, keyed by address, and tables for numbers, sign-in
 * names, kept lists and watched keys. state() and load() mirror each other, so a new table needs
 * both to outlive a restart.
 */
#include "tryout_directory.h"

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/account/password_key.h"
#include "quorvel_messaging/me/handles.h"
#include "stelvane_crypto/account_crypto.h"
#include "stelvane_crypto/net_crypto.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::AccountBackup;
using stelvane::crypto::AccountCrypto;
using stelvane::crypto::NetCrypto;

namespace quorvel::testing {

namespace {

QString textOf(const Json &m, const char *k) {
    // A missing key and a value that isn't a string both come back as an empty text, so callers
    // need just one isEmpty() check.
    auto it = m.find(k);
    return it != m.end() && it->is_string() ? toQString(it->get<std::string>()) : QString();
}

Json refusal(const QString &about, const QString &sentence, const Json &request) {
    Json e{{"dir", "err"}, {"about", toStd(about)}, {"err", toStd(sentence)}};
    // A "p" sent with the request goes back unchanged; without one the refusal has none either.
    if (request.contains("p"))
        e["p"] = request["p"];
    return e;
}

Json mapOf(const QHash<QString, QString> &h) {
    Json m = Json::object();
    for (auto it = h.begin(); it != h.end(); ++it)
        m[toStd(it.key())] = toStd(it.value());
    return m;
}

QHash<QString, QString> hashOf(const Json &m) {
    // Anything but an object gives an empty hash, and entries whose value isn't a string are
    // dropped.
    QHash<QString, QString> h;
    if (m.is_object())
        for (auto it = m.begin(); it != m.end(); ++it)
            if (it->is_string())
                h.insert(toQString(it.key()), toQString(it->get<std::string>()));
    return h;
}

// The kinds that change nothing kept: no save after them.
bool readOnly(const QString &kind) {
    // A kind missing from this set costs one dump and comparison in save(), not a needless write.
    // A kind listed here that does change state would stay unsaved until a later request saves.
    static const QSet<QString> kinds = {"acct-hello", "acct-seed", "acct-find", "name", "whois", "kept", "curl-kept",
                                        "hello", "souls?", "badges"};
    return kinds.contains(kind);
}

} // namespace

TryoutDirectory::TryoutDirectory(QString file) : _file(std::move(file)) {
    // Set before the early returns below, so there is a code maker with or without a state file.
    newCode = [] {
        const QByteArray r = NetCrypto::randomBytes(4);
        // The bytes join into one number, high byte first. The quint8 casts stop a byte above 127
        // from being sign-extended over the others where char is signed.
        const quint32 n = (quint32(quint8(r[0])) << 24) | (quint32(quint8(r[1])) << 16) |
                          (quint32(quint8(r[2])) << 8) | quint32(quint8(r[3]));
        // The last six decimal digits, padded with zeros: bytes 00 0F 42 47 make 1000007, which
        // leaves 7 and gives "000007".
        return QStringLiteral("%1").arg(n % 1000000, 6, 10, QLatin1Char('0'));
    };
    if (_file.isEmpty())
        return;
    QFile f(_file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const auto parsed = stelvane::parseJson(f.readAll());
    if (parsed && parsed->is_object())
        load(*parsed);
    // Taken from the loaded state, not from the file's own bytes, so a difference in layout alone
    // doesn't count as a change in save(). When no file could be opened `_saved` stays empty and
    // the first save() writes.
    _saved = state().dump();
}

QString TryoutDirectory::ownerOfIdentity(const QString &identity) const {
    // Accounts are keyed by address, so finding one by identity means a scan. No match gives an
    // empty text.
    for (auto it = base.accounts.begin(); it != base.accounts.end(); ++it)
        if (it->id == identity)
            return it.key();
    return {};
}

QString TryoutDirectory::ownerOfName(const QString &name) const {
    const QString tidy = me::tidyHandle(name);
    if (tidy.isEmpty())
        return {};
    // A claimed username is tried first, then the sign-in name. After ana claims ana_k, "ana_k"
    // resolves here through her identity, and "ana" can still resolve through `_logins`. A
    // username whose identity has no account falls through to the sign-in names too.
    if (base.names.contains(tidy)) {
        const QString owner = ownerOfIdentity(base.names.value(tidy));
        if (!owner.isEmpty())
            return owner;
    }
    const QString login = _logins.value(tidy);
    // The address must still be in `base.accounts`, so a non-empty result can be used as a key
    // there without creating an entry.
    return base.accounts.contains(login) ? login : QString();
}

bool TryoutDirectory::knows(const QString &name) const { return !ownerOfName(name).isEmpty(); }

// An account as a device makes one, sealed with the words and with an empty
// password (a phone sign-in sends none), and no device on it yet.
QString TryoutDirectory::makePhoneAccount(const QString &name, const QString &number) {
    // `name` is tidied: the username as the directory keeps it.
    const QStringList words = AccountCrypto::newWords();
    const AccountKeyset keys = Account::keysOf(words);
    const stelvane::crypto::NetKeys identity = AccountCrypto::identityOf(keys.seed);
    const AccountBackup backup(NetCrypto::hex(identity.scalar()), words, QStringLiteral("seed"), name);
    PasswordKey key;
    // Salt, memory, passes and `p` all go into passwordKey(), so they must be set before key.k is
    // derived.
    key.s = NetCrypto::randomBytes(PasswordKey::leastSalt);
    key.m = PasswordKey::leastMemoryKiB;
    key.t = PasswordKey::leastPasses;
    key.p = 1;
    key.k = AccountCrypto::passwordKey(QString(), key.s, key.p, key.m, key.t);
    const QString address = keys.address.toLower();
    // This creates the entry. The reference holds only while nothing else is inserted into
    // `base.accounts`; the inserts below go to other tables.
    FakeDirectory::Account &a = base.accounts[address];
    a.seed = AccountCrypto::sealWithSeed(backup, keys.seed, keys.address);
    a.pw = AccountCrypto::sealWithPasswordKey(backup, key, keys.address);
    // get() compares this with the hex SHA-256 of the "auth" a sign-in sends.
    a.pwv = key.verifier();
    a.id = identity.id();
    a.key = QString::fromLatin1(identity.publicKey().toBase64());
    base.keys.insert(a.id, a.key);
    // Being in `_phones` is what makes this a phone account: find() then reports "phone" and get()
    // asks for a code.
    _phones.insert(address, number);
    // The name typed is the new account's username too: the console opens
    // only on an account with one.
    _logins.insert(name, address);
    // The name may already be listed for an identity that has no account here. That entry is left
    // alone, and ownerOfName() reaches the new account through `_logins`.
    if (!base.names.contains(name))
        base.names.insert(name, a.id);
    return address;
}

std::optional<Json> TryoutDirectory::text(const Json &request) {
    const QString name = me::tidyHandle(textOf(request, "name"));
    const QString number = me::tidyNumber(textOf(request, "number"));
    if (name.isEmpty() || number.isEmpty())
        return refusal(QStringLiteral("acct-text"), QStringLiteral("Give a username and a phone number."), request);
    QString owner = ownerOfName(name);
    // Only a name without an account is held to the username rules; one that already opens an
    // account isn't checked again.
    if (owner.isEmpty() && !me::goodUsername(name))
        return refusal(QStringLiteral("acct-text"), QStringLiteral("That username can't be used."), request);
    if (owner.isEmpty()) {
        // The table runs from address to number, so the number is looked for among the values. A
        // number in use is refused because codes are stored by number alone, and two accounts
        // sharing one would share their codes.
        for (auto it = _phones.begin(); it != _phones.end(); ++it)
            if (it.value() == number)
                return refusal(QStringLiteral("acct-text"),
                               QStringLiteral("That number signs in under another username."), request);
        // The account exists from here on, before any code has been entered, so knows() is already
        // true for the name.
        owner = makePhoneAccount(name, number);
    } else if (_phones.value(owner) != number) {
        // An account without a phone is refused here as well: its number reads as empty, and
        // `number` was checked above not to be.
        return refusal(QStringLiteral("acct-text"), QStringLiteral("That username is someone else's."), request);
    }
    const QString code = newCode();
    // Replaces an earlier code for the number, so only the latest one works. Codes aren't part of
    // state(), so a restart drops them.
    _codes.insert(number, code);
    // Calling an empty std::function throws, and nothing here sets this one.
    if (printCode)
        printCode(number, name, code);
    return Json{{"dir", "acct-text"}};
}

std::optional<Json> TryoutDirectory::find(const Json &request) {
    const QString owner = ownerOfName(textOf(request, "name"));
    if (owner.isEmpty())
        return Json{{"dir", "acct-find"}, {"none", true}};
    Json answer{{"dir", "acct-find"}};
    if (_phones.contains(owner))
        answer["phone"] = true;
    // The key derivation header is read out of the sealed blob itself. All but its "c" entry is
    // sent, and a blob that doesn't parse as an object just leaves "kdf" out.
    const auto kdf = stelvane::parseJson(base.accounts[owner].pw.toUtf8());
    if (kdf && kdf->is_object()) {
        Json header = *kdf;
        header.erase("c");
        answer["kdf"] = header;
    }
    return answer;
}

std::optional<Json> TryoutDirectory::get(const Json &request) {
    const QString owner = ownerOfName(textOf(request, "name"));
    if (owner.isEmpty())
        return refusal(QStringLiteral("acct-get"), QStringLiteral("No account has that username."), request);
    if (_phones.contains(owner)) {
        const QString number = _phones.value(owner);
        const QString code = textOf(request, "code");
        // The isEmpty() check matters: with no code stored, value() gives an empty text, which a
        // request without a code would match.
        if (me::tidyNumber(textOf(request, "number")) != number || code.isEmpty() || _codes.value(number) != code)
            return Json{{"dir", "acct-get"}, {"phone", true}};
        // Spent before the password check, so a right code sent with a wrong "auth" needs a new
        // code too.
        _codes.remove(number);
    }
    const FakeDirectory::Account &a = base.accounts[owner];
    // The account keeps just the hash, so the "auth" sent is decoded from hex, hashed and written
    // as hex again to compare.
    if (NetCrypto::hex(NetCrypto::sha256(NetCrypto::unhex(textOf(request, "auth")))) != a.pwv)
        return refusal(QStringLiteral("acct-get"), QStringLiteral("That password isn't right."), request);
    return Json{{"dir", "acct-get"}, {"blob", toStd(a.pw)}, {"a", toStd(owner)}};
}

std::optional<Json> TryoutDirectory::claim(const QString &identity, const Json &request) {
    // A sign-in name is its account's too: no one else claims it.
    const QString name = me::tidyHandle(textOf(request, "name"));
    const QString login = _logins.value(name);
    // When ana signs in as "ana", ben's claim of it is answered "taken", while ana's own claim
    // goes on to `base`.
    if (!login.isEmpty() && base.accounts.value(login).id != identity) {
        Json answer{{"dir", "claim"}, {"ok", false}, {"err", "taken"}};
        if (request.contains("p"))
            answer["p"] = request["p"];
        return answer;
    }
    return base.said(identity, request);
}

std::optional<Json> TryoutDirectory::kept(const QString &identity, const Json &request, const QString &kind) {
    const bool reading = kind == u"kept" || kind == u"curl-kept";
    // Each writing kind maps to the reading kind that returns its list: "keep" fills "kept", and
    // "curl-keep" fills "curl-kept".
    const QString list = reading ? kind : (kind == u"keep" ? QStringLiteral("kept") : QStringLiteral("curl-kept"));
    Json answer{{"dir", toStd(kind)}};
    if (request.contains("p"))
        answer["p"] = request["p"];
    if (reading) {
        // Nothing kept yet gives an answer with no "blob", which differs from a kept but empty
        // one.
        if (_kept.value(identity).contains(list))
            answer["blob"] = toStd(_kept.value(identity).value(list));
    } else {
        _kept[identity].insert(list, textOf(request, "blob"));
    }
    return answer;
}

// Watched handles: the phone numbers that hold an account here are said
// to have joined.
std::optional<Json> TryoutDirectory::watch(const QString &identity, const Json &request) {
    QSet<QString> &mine = _watching[identity];
    // Additions run before removals, so a key listed in both ends up unwatched.
    for (const char *key : {"add", "remove"})
        if (auto it = request.find(key); it != request.end() && it->is_array())
            for (const Json &k : *it)
                if (k.is_string()) {
                    if (std::string(key) == "add")
                        mine.insert(toQString(k.get<std::string>()));
                    else
                        mine.remove(toQString(k.get<std::string>()));
                }
    Json joined = Json::array();
    // Numbers are turned into handle keys to match the form watchers send. The reply lists every
    // watched number with an account, including ones reported before.
    for (const QString &number : std::as_const(_phones)) {
        const QString k = me::handleKey(QStringLiteral("phone"), number);
        if (mine.contains(k))
            joined.push_back(toStd(k));
    }
    // No match means no reply at all, not an empty list.
    if (joined.empty())
        return std::nullopt;
    return Json{{"dir", "joined"}, {"list", joined}};
}

std::optional<Json> TryoutDirectory::said(const QString &identity, const Json &request) {
    const QString kind = textOf(request, "dir");
    std::optional<Json> answer;
    if (kind == u"acct-text") {
        answer = text(request);
    } else if (kind == u"acct-find") {
        answer = find(request);
    } else if (kind == u"acct-get") {
        answer = get(request);
    } else if (kind == u"claim") {
        answer = claim(identity, request);
    } else if (kind == u"kept" || kind == u"curl-kept" || kind == u"keep" || kind == u"curl-keep") {
        answer = kept(identity, request, kind);
    } else if (kind == u"watch") {
        answer = watch(identity, request);
    } else if (kind == u"souls?" || kind == u"showcase") {
        // Both kinds get the same "souls" reply with a count of zero.
        answer = Json{{"dir", "souls"}, {"souls", 0}};
    } else if (kind == u"souls-seen") {
        answer = std::nullopt;
    } else if (kind == u"badges") {
        answer = Json{{"dir", "badges"}, {"ids", Json::object()}, {"names", Json::object()}};
        if (request.contains("p"))
            (*answer)["p"] = request["p"];
    } else if (kind == u"admin-login") {
        // Refused under the reply's own name, which is what the asker waits on.
        answer = refusal(QStringLiteral("admin"), QStringLiteral("The try-out network has no administrators."), request);
    } else if (kind == u"referral?" || kind == u"referral-claim" || kind == u"shop-buy") {
        // Both referral kinds are refused under "referral", while "shop-buy" is refused under its
        // own name.
        answer = refusal(kind == u"shop-buy" ? kind : QStringLiteral("referral"),
                         QStringLiteral("The try-out network has no gift points, shop or referrals."), request);
    } else if (kind == u"proof" || kind == u"check" || kind == u"code" || kind == u"text" || kind == u"follows") {
        answer = refusal(kind, QStringLiteral("The try-out network links no outside accounts."), request);
    } else {
        answer = base.said(identity, request);
    }
    // Runs after the handler, so the file includes this request's changes. A failed write is only
    // logged: the answer still goes out, and the next kind that isn't read-only tries again.
    if (!readOnly(kind) && !save())
        std::fprintf(stderr, "tryout directory: the state file %s could not be written\n", qPrintable(_file));
    return answer;
}

Json TryoutDirectory::state() const {
    Json accounts = Json::object();
    for (auto it = base.accounts.begin(); it != base.accounts.end(); ++it)
        accounts[toStd(it.key())] = Json{{"seed", toStd(it->seed)}, {"pw", toStd(it->pw)},   {"pwv", toStd(it->pwv)},
                                         {"id", toStd(it->id)},     {"key", toStd(it->key)}, {"devices", it->devices}};
    Json kept = Json::object();
    for (auto it = _kept.begin(); it != _kept.end(); ++it)
        kept[toStd(it.key())] = mapOf(it.value());
    Json watching = Json::object();
    for (auto it = _watching.begin(); it != _watching.end(); ++it) {
        // A QSet has no fixed order. Sorting gives equal sets the same text, so save() doesn't
        // take a reshuffle for a change.
        QStringList keys(it->begin(), it->end());
        keys.sort();
        Json list = Json::array();
        for (const QString &k : keys)
            list.push_back(toStd(k));
        watching[toStd(it.key())] = list;
    }
    // load() reads these same names, so renaming one here alone would lose that table at the next
    // start.
    return Json{{"accounts", accounts}, {"names", mapOf(base.names)}, {"keys", mapOf(base.keys)},
                {"phones", mapOf(_phones)}, {"logins", mapOf(_logins)},  {"kept", kept},
                {"watching", watching}};
}

void TryoutDirectory::load(const Json &s) {
    if (auto it = s.find("accounts"); it != s.end() && it->is_object())
        for (auto a = it->begin(); a != it->end(); ++a) {
            // `kept` is the account being filled in, not the `_kept` table.
            FakeDirectory::Account &kept = base.accounts[toQString(a.key())];
            kept.seed = textOf(*a, "seed");
            kept.pw = textOf(*a, "pw");
            kept.pwv = textOf(*a, "pwv");
            kept.id = textOf(*a, "id");
            kept.key = textOf(*a, "key");
            if (a->contains("devices") && (*a)["devices"].is_array())
                kept.devices = (*a)["devices"];
        }
    // A table missing from the file loads as empty, so a file without it can still be read.
    base.names = hashOf(s.value("names", Json::object()));
    base.keys = hashOf(s.value("keys", Json::object()));
    _phones = hashOf(s.value("phones", Json::object()));
    _logins = hashOf(s.value("logins", Json::object()));
    if (auto it = s.find("kept"); it != s.end() && it->is_object())
        for (auto k = it->begin(); k != it->end(); ++k)
            _kept.insert(toQString(k.key()), hashOf(*k));
    if (auto it = s.find("watching"); it != s.end() && it->is_object())
        for (auto w = it->begin(); w != it->end(); ++w)
            if (w->is_array())
                for (const Json &k : *w)
                    if (k.is_string())
                        _watching[toQString(w.key())].insert(toQString(k.get<std::string>()));
}

bool TryoutDirectory::save() {
    if (_file.isEmpty())
        return true;
    const std::string now = state().dump();
    // Most requests that reach here may change nothing kept, such as a sign-in that only spends a
    // code; these leave the file untouched.
    if (now == _saved)
        return true;
    // QSaveFile writes to a temporary file and replaces the real one on commit(), so an
    // interrupted save leaves the previous state whole. commit() also reports an earlier failed
    // write, which is why write() isn't checked.
    QSaveFile f(_file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QByteArray::fromStdString(now));
    if (!f.commit())
        return false;
    // Updated only after a successful commit; otherwise the next save() would find no difference
    // and skip the retry.
    _saved = now;
    return true;
}

} // namespace quorvel::testing
