/*
 * Reads, writes, signs and compares the automod rules of a space. next() makes a signed successor;
 * a receiver parses it with fromJson(), checks it with trustedFor() against the room and its
 * roster, and chooses between two with newerThan(). Versions count up within an epoch, and a
 * higher epoch, which needs an extra signature by the owner key, beats any version of a lower one.
 */
#include "quorvel_messaging/spaces/space_automod.h"

#include "stelvane_base/bytes.h"
#include "stelvane_crypto/net_crypto.h"

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::NetCrypto;

namespace {
std::optional<qint64> inRange(const Json &map, const char *key) {
    auto it = map.find(key);
    if (it == map.end())
        return std::nullopt;
    const auto v = stelvane::jsonInteger(*it);
    if (!v || *v < 1 || *v > SpaceAutomod::most)
        return std::nullopt;
    return v;
}
} // namespace

std::optional<SpaceAutomod> SpaceAutomod::fromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    auto r = value.find("r");
    const auto v = inRange(value, "v");
    const auto by = stelvane::jsonText(value, "by");
    const auto k = stelvane::jsonText(value, "k");
    const auto s = stelvane::jsonText(value, "s");
    // Allowing lower-case hex only keeps letter case from deciding newerThan(), which compares
    // signatures as text.
    if (r == value.end() || !r->is_object() || !v || !by || !k || !s || !stelvane::isLowerHex(*k, 66) ||
        !stelvane::isLowerHex(*s, 128))
        return std::nullopt;
    SpaceAutomod a;
    a.rules = AutomodRules::fromJson(*r);
    a.version = *v;
    a.by = *by;
    a.key = *k;
    a.sig = *s;
    // "e" and "es" belong together: one without the other refuses the whole value.
    if (value.contains("e") || value.contains("es")) {
        const auto e = inRange(value, "e");
        const auto es = stelvane::jsonText(value, "es");
        if (!e || !es || !stelvane::isLowerHex(*es, 128))
            return std::nullopt;
        a.epoch = *e;
        a.epochSig = *es;
    }
    return a;
}

Json SpaceAutomod::toJson() const {
    Json j{{"r", rules.toJson()}, {"v", version}, {"by", stelvane::toStd(by)}, {"k", stelvane::toStd(key)},
           {"s", stelvane::toStd(sig)}};
    if (epoch > 0) {
        j["e"] = epoch;
        j["es"] = stelvane::toStd(epochSig.value_or(QString()));
    }
    return j;
}

// The room is signed but not written by toJson(), so the receiver has to supply it, and rules
// signed for one room fail in another. The other fields must match those of toJson().
QByteArray SpaceAutomod::signedBytes(const QString &room) const {
    Json j{{"c", stelvane::toStd(room)}, {"r", rules.toJson()}, {"v", version}, {"by", stelvane::toStd(by)},
           {"k", stelvane::toStd(key)}};
    if (epoch > 0) {
        j["e"] = epoch;
        j["es"] = stelvane::toStd(epochSig.value_or(QString()));
    }
    return QByteArrayLiteral("quorvel-hangout automod|") + stelvane::dumpJson(j);
}

QByteArray SpaceAutomod::epochMessage(const QString &ownerKey, const QString &room, qint64 epoch) {
    return (QStringLiteral("quorvel-hangout automod epoch|") + ownerKey + QLatin1Char('|') + room + QLatin1Char('|') +
            QString::number(epoch))
        .toUtf8();
}

bool SpaceAutomod::signedIn(const QString &room, const Roster &roster) const {
    if (roster.ownerKey.isEmpty())
        return false;
    try {
        const QByteArray k = NetCrypto::unhex(key);
        if (NetCrypto::idOf(k) != by || !NetCrypto::verify(k, signedBytes(room), NetCrypto::unhex(sig)))
            return false;
        if (epoch > 0)
            return epochSig && NetCrypto::verifyOnce(NetCrypto::unhex(roster.ownerKey),
                                                     epochMessage(roster.ownerKey, room, epoch),
                                                     NetCrypto::unhex(*epochSig));
        return !epochSig;
    } catch (const std::exception &) {
        return false; // not hex: does not verify
    }
}

bool SpaceAutomod::trustedFor(const QString &room, const Roster &roster) const {
    // signedIn() shows that the signer holds the key behind the id, canManage() that this roster
    // lets them manage. Rules stop passing once their signer is no longer admin there.
    return roster.canManage(by) && signedIn(room, roster);
}

bool SpaceAutomod::newerThan(const std::optional<SpaceAutomod> &other) const {
    if (!other)
        return true;
    if (epoch != other->epoch)
        return epoch > other->epoch;
    if (version != other->version)
        return version > other->version;
    // At equal epoch and version the greater signature text wins, so two devices holding the same
    // pair choose alike, whichever came first.
    return sig > other->sig;
}

QCoro::Task<std::optional<SpaceAutomod>> SpaceAutomod::next(QString room, AutomodRules rules,
                                                            std::optional<SpaceAutomod> current, QString signerId,
                                                            qint64 now, bool newEpoch, QByteArray key, Sign sign) {
    SpaceAutomod a;
    const QString keyHex = NetCrypto::hex(key);
    if (newEpoch) {
        // At least one above the current epoch: 5 with now 1000 gives 1000, while 1000 with now
        // 900 gives 1001.
        a.epoch = std::max((current ? current->epoch : 0) + 1, now);
        a.version = 1;
        // The signer's own key stands as the owner key here, while signedIn() uses the roster's,
        // so a new epoch verifies only when the owner signs it.
        auto signing = sign(epochMessage(keyHex, room, a.epoch));
        const QByteArray es = co_await std::move(signing);
        a.epochSig = NetCrypto::hex(es);
    } else {
        // A higher version would be refused by inRange(), so only a new epoch leads on from here.
        if (current && current->version >= most)
            co_return std::nullopt;
        a.version = (current ? current->version : 0) + 1;
        if (current) {
            // The epoch signature covers neither version nor rules, so an admin can carry the
            // owner's epoch on unchanged.
            a.epoch = current->epoch;
            a.epochSig = current->epochSig;
        }
    }
    a.rules = AutomodRules::fromJson(rules.toJson());
    a.by = signerId;
    a.key = keyHex;
    auto signing = sign(a.signedBytes(room));
    const QByteArray s = co_await std::move(signing);
    a.sig = NetCrypto::hex(s);
    co_return a;
}

} // namespace quorvel
