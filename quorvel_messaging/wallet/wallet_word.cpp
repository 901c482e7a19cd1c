/*
 * Parses, signs over and checks a friend's wallet statement, and builds the add-me link. fromJson
 * checks form alone; signedBytes fixes the exact text a signature covers, and checks ties that
 * signature to a key and the key to an id. Buddies::walletOf runs both on the stored JSON at each
 * call, so an address comes out only after its signature verified.
 */
#include "quorvel_messaging/wallet/wallet_word.h"

#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/net/home_record.h"
#include "quorvel_messaging/net/site_host.h"
#include "quorvel_messaging/wallet/known_chains.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/net_crypto.h"


namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::NetCrypto;

std::optional<WalletWord> WalletWord::fromJson(const Json &v) {
    if (!v.is_object())
        return std::nullopt;
    if (!v.contains("c") || !v["c"].is_number_integer())
        return std::nullopt;
    const auto a = stelvane::jsonText(v, "a");
    if (!a || !v.contains("t") || !v["t"].is_number_integer())
        return std::nullopt;
    const auto t = stelvane::jsonInteger(v["t"]);
    const auto s = stelvane::jsonText(v, "s");
    // 64 signature bytes take 88 base64 characters, so the limit of 100 lets them through and
    // stops long text before it is decoded.
    if (!t || *t <= 0 || !s || s->size() > 100)
        return std::nullopt;
    const auto tidy = wallet::EthAddress::tidy(*a);
    if (!tidy)
        return std::nullopt;
    const auto sig = stelvane::base64Strict(s->toLatin1());
    if (!sig || sig->size() != 64)
        return std::nullopt;
    WalletWord w;
    w.chain = v["c"].get<qint64>();
    w.address = *tidy;
    w.at = *t;
    w.signature = *sig;
    return w;
}

Json WalletWord::toJson() const {
    Json m = Json::object();
    m["c"] = chain;
    m["a"] = toStd(address);
    m["t"] = at;
    m["s"] = signature.toBase64().toStdString();
    return m;
}

// Signer and checker must build the same bytes, so the address is lower-cased: checksummed and
// plain spellings give one text. Changing a field, its order or a newline invalidates existing
// signatures.
QByteArray WalletWord::signedBytes(const QString &address, const QString &id, qint64 chain, qint64 time) {
    return (QStringLiteral("quorvel-wallet v1\n") + id + QLatin1Char('\n') + QString::number(chain) +
            QLatin1Char('\n') + address.toLower() + QLatin1Char('\n') + QString::number(time))
        .toUtf8();
}

bool WalletWord::checks(const QString &id, const QString &key) const {
    try {
        const auto k = stelvane::base64Strict(key.toLatin1());
        // The id must be derived from this key; otherwise a valid signature by some other key
        // would pass for this friend.
        if (!k || k->isEmpty() || NetCrypto::idOf(*k) != id)
            return false;
        return NetCrypto::verifyOnce(*k, signedBytes(address, id, chain, at), signature);
    } catch (const std::exception &e) {
        stelvane::devLog(u"friends", QStringLiteral("a wallet word did not check: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

std::optional<QString> Buddies::walletOf(const QString &id, qint64 chain) const {
    const auto b = byId(id);
    if (!b || !b->wallet)
        return std::nullopt;
    const auto w = WalletWord::fromJson(*b->wallet);
    // A word for another chain counts as none, even if its signature is good.
    if (!w || w->chain != chain || !w->checks(b->id, b->key))
        return std::nullopt;
    return w->address;
}

QString add_link::addMeLink(const QString &handle, const std::optional<QString> &id,
                            const std::optional<QString> &relay) {
    QString link = siteOrigin() + QStringLiteral("/add/") + handle;
    // The relay is written only behind an id, so a missing or malformed id gives the plain handle
    // link.
    if (!id || !stelvane::isLowerHex(*id, 32))
        return link;
    link += QLatin1Char('#') + *id;
    if (relay) {
        const QString r = relay->trimmed().toLower();
        if (goodRelayHost(r))
            link += QLatin1Char('@') + r;
    }
    return link;
}

} // namespace quorvel
