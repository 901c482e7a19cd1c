/*
 * Stretches a password into an account key with Argon2id and turns that key into the forms the
 * account needs. make picks fresh parameters for a new key; forBlob parses a sealed text and hands
 * its header to forKdf, which repeats the stretching with the parameters found there. toJson and
 * fromJson keep a finished key so that the password needn't be stretched again. auth is derived
 * from the key, and verifier from auth.
 */
#include "quorvel_messaging/account/password_key.h"

#include "stelvane_crypto/net_crypto.h"

using stelvane::Json;
using stelvane::crypto::AccountCrypto;
using stelvane::crypto::NetCrypto;

namespace quorvel {

namespace {

// Accepts a whole number even when the JSON holds it as a float: 65536.0 gives 65536, while 3.5,
// the string "3" and a missing member give nothing.
std::optional<qint64> whole(const Json &m, const char *key) {
    auto it = m.find(key);
    if (it == m.end() || !it->is_number())
        return std::nullopt;
    if (it->is_number_float()) {
        const double d = it->get<double>();
        if (d != double(qint64(d)))
            return std::nullopt;
        return qint64(d);
    }
    return it->get<qint64>();
}

} // namespace

QCoro::Task<PasswordKey> PasswordKey::make(QString password) {
    PasswordKey key;
    key.s = NetCrypto::randomBytes(leastSalt);
    key.m = leastMemoryKiB;
    key.t = leastPasses;
    key.p = 1;
    auto stretching = AccountCrypto::passwordKeyAway(password, key.s, key.m, key.t, key.p);
    key.k = co_await std::move(stretching);
    co_return key;
}

QCoro::Task<std::optional<PasswordKey>> PasswordKey::forKdf(Json header, QString password) {
    if (!header.is_object())
        co_return std::nullopt;
    const auto v = whole(header, "v");
    auto k = header.find("k");
    const auto m = whole(header, "m");
    const auto t = whole(header, "t");
    const auto p = whole(header, "p");
    auto s = header.find("s");
    if (!v || *v != 1 || k == header.end() || !k->is_string() || k->get<std::string>() != "argon2id" || !m || !t ||
        !p || s == header.end() || !s->is_string())
        co_return std::nullopt;
    // Checked as 64-bit values before the casts to int below: a "t" of 4294967299 would otherwise
    // shrink to 3 and pass. The upper bounds keep a header from asking for any amount of memory or
    // time.
    if (*m < leastMemoryKiB || *m > mostMemoryKiB || *t < leastPasses || *t > mostPasses || *p < 1 || *p > mostLanes)
        co_return std::nullopt;
    const QByteArray salt = QByteArray::fromBase64(QByteArray::fromStdString(s->get<std::string>()));
    // Counts decoded bytes, not characters: 24 base64 characters ending in "==" give exactly the
    // 16 needed.
    if (salt.size() < leastSalt)
        co_return std::nullopt;
    PasswordKey key;
    key.s = salt;
    key.m = int(*m);
    key.t = int(*t);
    key.p = int(*p);
    auto stretching = AccountCrypto::passwordKeyAway(password, salt, key.m, key.t, key.p);
    key.k = co_await std::move(stretching);
    co_return key;
}

QCoro::Task<std::optional<PasswordKey>> PasswordKey::forBlob(QString sealed, QString password) {
    const auto parsed = stelvane::parseJson(sealed.toUtf8());
    if (!parsed || !parsed->is_object())
        co_return std::nullopt;
    auto stretching = forKdf(*parsed, password);
    auto key = co_await std::move(stretching);
    co_return key;
}

stelvane::crypto::PasswordKeySource PasswordKey::source() {
    // The lambda captures nothing, so the coroutine it starts doesn't depend on the closure
    // staying alive.
    return [](QString sealed, QString password) -> QCoro::Task<std::optional<stelvane::crypto::PasswordKey>> {
        auto stretching = forBlob(std::move(sealed), std::move(password));
        auto key = co_await std::move(stretching);
        if (!key)
            co_return std::nullopt;
        // Copies just the base part, the type the source has to return; the derived struct adds no
        // fields, so nothing is lost.
        stelvane::crypto::PasswordKey plain = *key;
        co_return plain;
    };
}

std::optional<PasswordKey> PasswordKey::fromJson(const std::optional<QString> &kept) {
    if (!kept || kept->isEmpty())
        return std::nullopt;
    const auto j = stelvane::parseJson(kept->toUtf8());
    if (!j || !j->is_object())
        return std::nullopt;
    auto k = j->find("k");
    auto s = j->find("s");
    const auto m = whole(*j, "m");
    const auto t = whole(*j, "t");
    const auto p = whole(*j, "p");
    if (k == j->end() || !k->is_string() || s == j->end() || !s->is_string() || !m || !t || !p)
        return std::nullopt;
    PasswordKey key;
    key.k = QByteArray::fromBase64(QByteArray::fromStdString(k->get<std::string>()));
    key.s = QByteArray::fromBase64(QByteArray::fromStdString(s->get<std::string>()));
    key.m = int(*m);
    key.t = int(*t);
    key.p = int(*p);
    if (key.k.size() != 32)
        return std::nullopt;
    return key;
}

// Here "k" is the key itself, whereas in a KDF header it names the algorithm. There is no "v"
// either, so forKdf refuses this text; only fromJson reads it.
QString PasswordKey::toJson() const {
    const Json j{{"k", k.toBase64().toStdString()}, {"s", s.toBase64().toStdString()}, {"m", m}, {"t", t}, {"p", p}};
    return QString::fromUtf8(stelvane::dumpJson(j));
}

QByteArray PasswordKey::auth() const { return AccountCrypto::hkdf(k, QStringLiteral("password auth v1")); }

// Hashing auth once more lets a holder of the verifier check an auth without being given it. The
// result is 64 hex characters.
QString PasswordKey::verifier() const { return NetCrypto::hex(NetCrypto::sha256(auth())); }

} // namespace quorvel
