/*
 * Builds, checks, parses and writes the signed texts of a space, with one template serving both
 * kinds through their traits. Signing and checking both go through signedBytes, so the two must
 * agree on every field. The room is part of the signed bytes but not of the JSON, so whoever
 * checks a document has to supply it. Parsing tests only the shape and limits; trust is a separate
 * call that needs a roster.
 */
#include "quorvel_messaging/spaces/space_documents.h"

#include "stelvane_crypto/net_crypto.h"

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::NetCrypto;

template <typename Traits>
QByteArray SignedSpaceText<Traits>::signedBytes(const QString &room, const QString &text, qint64 version,
                                                const QString &by, const QString &key) {
    Json j{{"c", stelvane::toStd(room)}};
    j[Traits::key] = stelvane::toStd(text);
    j["v"] = version;
    j["by"] = stelvane::toStd(by);
    j["k"] = stelvane::toStd(key);
    // The label in front keeps a pin's signature from passing for a description's. Changing the
    // label, a field name or a value's form changes these bytes, and signatures already made would
    // no longer verify.
    return QByteArray(Traits::label) + stelvane::dumpJson(j);
}

template <typename Traits>
QCoro::Task<SignedSpaceText<Traits>>
SignedSpaceText<Traits>::sign(QString room, QString text, qint64 version, QString by, QByteArray publicKey,
                              std::function<QCoro::Task<QByteArray>(QByteArray)> signer) {
    SignedSpaceText d;
    d.text = text;
    d.version = version;
    d.by = by;
    // The key is signed in its hex form, so it has to be set before signedBytes is called below.
    d.key = NetCrypto::hex(publicKey);
    auto signing = signer(signedBytes(room, text, version, by, d.key));
    const QByteArray signature = co_await std::move(signing);
    d.sig = NetCrypto::hex(signature);
    co_return d;
}

template <typename Traits>
bool SignedSpaceText<Traits>::trustedFor(const QString &room, const Roster &roster) const {
    if (roster.ownerKey.isEmpty())
        return false;
    try {
        const QByteArray k = NetCrypto::unhex(key);
        // Ties the named signer to the key; without this, a valid signature by one key could stand
        // under another person's id.
        if (NetCrypto::idOf(k) != by)
            return false;
        if (!NetCrypto::verify(k, signedBytes(room, text, version, by, key), NetCrypto::unhex(sig)))
            return false;
    } catch (const std::exception &) {
        return false; // not hex: untrusted
    }
    // Judged by the roster passed in, so the answer for the same document can change when the
    // roles do.
    return roster.canManage(by);
}

template <typename Traits>
std::optional<SignedSpaceText<Traits>> SignedSpaceText<Traits>::fromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    const auto t = stelvane::jsonText(value, Traits::key);
    const auto by = stelvane::jsonText(value, "by");
    const auto k = stelvane::jsonText(value, "k");
    const auto s = stelvane::jsonText(value, "s");
    auto v = value.find("v");
    if (!t || !by || !k || !s || v == value.end() || !stelvane::jsonInteger(*v))
        return std::nullopt;
    const qint64 version = *stelvane::jsonInteger(*v);
    // The limit is inclusive: a pin text of 64 passes and one of 65 is refused. Versions start at
    // 1, so the default 0 marks a document that was not parsed.
    if (t->size() > Traits::most || version <= 0)
        return std::nullopt;
    SignedSpaceText d;
    d.text = *t;
    d.version = version;
    d.by = *by;
    d.key = *k;
    d.sig = *s;
    return d;
}

template <typename Traits>
Json SignedSpaceText<Traits>::toJson() const {
    Json j = Json::object();
    j[Traits::key] = stelvane::toStd(text);
    j["v"] = version;
    j["by"] = stelvane::toStd(by);
    j["k"] = stelvane::toStd(key);
    j["s"] = stelvane::toStd(sig);
    return j;
}

// The header declares these two as extern templates, so other sources link to the code made here.
// A further traits type needs its own line here, or its members defined in this file stay
// undefined at link time.
template class SignedSpaceText<PinTraits>;
template class SignedSpaceText<AboutTraits>;

} // namespace quorvel
