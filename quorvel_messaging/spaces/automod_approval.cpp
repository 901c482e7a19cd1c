/*
 * Turns a decider's consent into JSON and back, signs it, and checks it against a room and a
 * message version. fromJson looks at form only: signedIn then ties the approval to its signer and
 * room, and covers ties it to an edit time and a text. Both sign and signedIn go through
 * signedBytes, so signer and checker agree only while that text stays the same.
 */
#include "quorvel_messaging/spaces/automod_approval.h"

#include "stelvane_base/bytes.h"
#include "stelvane_crypto/net_crypto.h"

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::NetCrypto;

std::optional<AutomodApproval> AutomodApproval::fromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    const auto m = stelvane::jsonText(value, "m");
    const auto by = stelvane::jsonText(value, "by");
    const auto k = stelvane::jsonText(value, "k");
    const auto h = stelvane::jsonText(value, "h");
    const auto s = stelvane::jsonText(value, "s");
    auto e = value.find("e");
    // The length is counted in code points, so a character that takes two UTF-16 units counts
    // once.
    if (e == value.end() || !m || m->isEmpty() || m->toUcs4().size() > 64 || !by || !k || !h || !s)
        return std::nullopt;
    // A value that isn't an integer becomes -1 and fails the range check below together with the
    // negative ones.
    const qint64 edited = stelvane::jsonInteger(*e).value_or(-1);
    if (edited < 0 || edited > 9007199254740991LL)
        return std::nullopt;
    if (!stelvane::isLowerHex(*k, 66) || !stelvane::isLowerHex(*h, 64) || !stelvane::isLowerHex(*s, 128))
        return std::nullopt;
    return AutomodApproval{*m, edited, *by, *k, *h, *s};
}

Json AutomodApproval::toJson() const {
    return Json{{"m", stelvane::toStd(message)}, {"e", edited}, {"by", stelvane::toStd(by)},
                {"k", stelvane::toStd(key)},     {"h", stelvane::toStd(hash)}, {"s", stelvane::toStd(sig)}};
}

// The room is part of the signed text though toJson leaves it out, so an approval carried into
// another room no longer verifies there.
QByteArray AutomodApproval::signedBytes(const QString &room) const {
    const Json j{{"c", stelvane::toStd(room)}, {"m", stelvane::toStd(message)}, {"e", edited},
                 {"by", stelvane::toStd(by)},  {"k", stelvane::toStd(key)},     {"h", stelvane::toStd(hash)}};
    return QByteArrayLiteral("quorvel-hangout automod ok|") + stelvane::dumpJson(j);
}

bool AutomodApproval::signedIn(const QString &room) const {
    return automod_signed::_signedBy(key, by, signedBytes(room), sig);
}

// An approval with edit time 200 covers the same words edited at 150 or 200, but not at 201.
bool AutomodApproval::covers(qint64 editedAt, const QString &text) const {
    return edited >= editedAt && hash == automodWords(text);
}

QCoro::Task<AutomodApproval> AutomodApproval::sign(QString room, QString message, qint64 edited, QString hash,
                                                   QString by, QByteArray publicKey,
                                                   std::function<QCoro::Task<QByteArray>(QByteArray)> signer) {
    // The signature starts empty and is filled in last: it can't be part of the bytes it signs.
    AutomodApproval a{message, edited, by, NetCrypto::hex(publicKey), hash, {}};
    auto signing = signer(a.signedBytes(room));
    const QByteArray signature = co_await std::move(signing);
    a.sig = NetCrypto::hex(signature);
    co_return a;
}

} // namespace quorvel
