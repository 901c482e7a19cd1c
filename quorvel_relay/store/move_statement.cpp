/*
 * Reads a statement that moves one id and key to another, checks it, and keeps a normalised copy.
 * Cheap checks of shape and size come first, then the tie between ids and keys, and last the two
 * signatures, whose input signedBytes and countersignedBytes build. Any failed check gives none,
 * without saying which.
 */
#include "quorvel_relay/store/move_statement.h"

#include "quorvel_relay/store/json_read.h"
#include "quorvel_relay/store/store_digest.h"

namespace quorvel::relay {

using stelvane::Json;
using namespace quorvel::relay::store;

std::optional<MoveStatement> MoveStatement::read(const Json &value, qint64 now, bool verify) {
    if (!value.is_object())
        return std::nullopt;
    auto v = value.find("v");
    if (v == value.end() || !v->is_number_integer() || v->get<std::int64_t>() != 1)
        return std::nullopt;
    const auto o = textOf(value, "o");
    const auto ok = textOf(value, "ok");
    const auto n = textOf(value, "n");
    const auto nk = textOf(value, "nk");
    const auto d = textOf(value, "d");
    const auto so = textOf(value, "so");
    const auto sn = textOf(value, "sn");
    if (!o || !ok || !n || !nk || !d || !so || !sn)
        return std::nullopt;
    // Caps the text before decoding; 33 bytes take 44 base64 characters and 64 bytes take 88, so
    // valid values fit.
    if (ok->size() > 64 || nk->size() > 64 || so->size() > 128 || sn->size() > 128)
        return std::nullopt;
    if (!isLowerHex32(*o) || !isLowerHex32(*n) || *o == *n || (!d->isEmpty() && !isLowerHex32(*d)))
        return std::nullopt;
    // The upper bound, 9007199254740991, is the largest range of integers a double holds exactly.
    const auto t = integerOf(value, "t", 0, (qint64(1) << 53) - 1);
    if (!t)
        return std::nullopt;
    const auto oldKey = base64Of(*ok);
    const auto newKey = base64Of(*nk);
    const auto oldSig = base64Of(*so);
    const auto newSig = base64Of(*sn);
    if (!oldKey || !newKey || !oldSig || !newSig || oldKey->size() != 33 || newKey->size() != 33 ||
        oldSig->size() != 64 || newSig->size() != 64)
        return std::nullopt;
    // Each id must be the one derived from its key, even when verify is false.
    if (idOfKey(*oldKey) != *o || idOfKey(*newKey) != *n)
        return std::nullopt;
    if (verify) {
        // Limits how far t may lie ahead of now; an old t passes.
        if (*t > now + kAheadMs)
            return std::nullopt;
        const QByteArray signedPart = signedBytes(*o, *oldKey, *n, *newKey, *t, *d);
        if (!verifyP256(*oldKey, signedPart, *oldSig))
            return std::nullopt;
        // The new key signs the old signature as well, so neither signature can be swapped alone.
        if (!verifyP256(*newKey, countersignedBytes(signedPart, *oldSig), *newSig))
            return std::nullopt;
    }
    MoveStatement s;
    s._o = *o;
    s._n = *n;
    // Rebuilt from the checked members, so unknown ones are dropped.
    s._json = Json::object();
    s._json["v"] = 1;
    s._json["o"] = utf8Of(*o);
    s._json["ok"] = utf8Of(*ok);
    s._json["n"] = utf8Of(*n);
    s._json["nk"] = utf8Of(*nk);
    s._json["t"] = *t;
    s._json["d"] = utf8Of(*d);
    s._json["so"] = utf8Of(*so);
    s._json["sn"] = utf8Of(*sn);
    return s;
}

QByteArray MoveStatement::signedBytes(const QString &o, const QByteArray &ok, const QString &n, const QByteArray &nk,
                                      qint64 t, const QString &d) {
    QByteArray out("quorvel-move v1\n");
    out += unhex(o);
    out += ok;
    out += unhex(n);
    out += nk;
    // Big-endian, eight bytes: 258 becomes six zero bytes, then 1 and 2.
    for (int i = 7; i >= 0; --i)
        out.append(char((quint64(t) >> (8 * i)) & 0xFF));
    const QByteArray device = d.toLatin1();
    // A length byte goes before d, 0 when it is empty.
    out.append(char(device.size()));
    out += device;
    return out;
}

QByteArray MoveStatement::countersignedBytes(const QByteArray &signedPart, const QByteArray &oldSignature) {
    return signedPart + oldSignature;
}

bool MoveStatement::sameAs(const Json &value) const {
    if (!value.is_object() || !_json.is_object())
        return false;
    // Extra members in value are ignored; those kept here must all match.
    for (auto it = _json.begin(); it != _json.end(); ++it) {
        auto other = value.find(it.key());
        if (other == value.end() || *other != it.value())
            return false;
    }
    return true;
}

} // namespace quorvel::relay
