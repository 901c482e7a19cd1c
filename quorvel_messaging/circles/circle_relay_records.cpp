/*
 * Signs and verifies relay records and reads offers, grants and withdrawals out of them.
 * RelayCanon::sign and checks both work on the bytes from canonical, which is what makes a
 * signature verifiable. rosterOf packs a circle's admin grants into text that rosterNames can
 * later prove by itself, without the manifest. The three of() readers look only at fields, not at
 * signatures, and keep the whole record in wire.
 */
#include "quorvel_messaging/circles/circle_relay_records.h"

#include "quorvel_messaging/circles/circle.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::NetCrypto;

namespace {

std::optional<qint64> intAt(const Json &m, const char *key) {
    auto it = m.find(key);
    return it == m.end() ? std::nullopt : jsonInteger(*it);
}

// Missing and negative amounts both become 0, so -5 reads as 0.
qint64 amount(const Json &m, const char *key) { return std::max<qint64>(0, intAt(m, key).value_or(0)); }

} // namespace

QByteArray RelayCanon::canonical(const Json &record) {
    // The record's own keys in code-unit order; each value as it is held,
    // nested objects included, so a key a peer added is checked over the
    // bytes that peer signed.
    if (!record.is_object())
        return stelvane::dumpJson(record);
    std::vector<std::pair<QString, std::string>> keys;
    // The signature cannot cover itself: leaving it out gives the same bytes before signing and
    // when checking.
    for (auto it = record.begin(); it != record.end(); ++it)
        if (it.key() != "sig")
            keys.emplace_back(toQString(it.key()), it.key());
    // Compares UTF-16 units, which differs from UTF-8 byte order beyond the basic plane: U+1F600
    // starts with unit D83D and so sorts before U+FF01, though its bytes sort after.
    std::sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    Json out = Json::object();
    for (const auto &[_, key] : keys)
        out[key] = record.at(key);
    return stelvane::dumpJson(out);
}

QCoro::Task<Json> RelayCanon::sign(Json record, std::shared_ptr<stelvane::crypto::NetSigner> signer) {
    // Both fields must be set before canonical runs, so that the signature covers them.
    record["by"] = toStd(signer->id());
    record["key"] = toStd(NetCrypto::hex(signer->publicKey()));
    auto t = signer->sign(canonical(record));
    const QByteArray sig = co_await std::move(t);
    record["sig"] = sig.toBase64().toStdString();
    co_return record;
}

bool RelayCanon::checks(const Json &record) {
    auto by = stelvane::jsonText(record, "by");
    auto key = stelvane::jsonText(record, "key");
    auto sig = stelvane::jsonText(record, "sig");
    // A compressed public key in lowercase hex: 02 or 03 and 64 digits, 33 bytes in all. The \z
    // refuses a trailing newline, which $ would let through.
    static const QRegularExpression keyP(QStringLiteral("^0[23][0-9a-f]{64}\\z"));
    if (!by || !key || !sig || !keyP.match(*key).hasMatch())
        return false;
    const QByteArray k = QByteArray::fromHex(key->toLatin1());
    // Ties the claimed id to the key; a valid signature alone would only show that the holder of
    // some key signed.
    if (NetCrypto::idOf(k) != *by)
        return false;
    // Strict decoding makes a stray character an error instead of skipping it.
    auto s = QByteArray::fromBase64Encoding(sig->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!s)
        return false;
    return NetCrypto::verifyOnce(k, canonical(record), s.decoded);
}

bool RelayCanon::isName(const QString &text) { return QuorvelRelayAddress::isRelayId(text); }

bool RelayCanon::isNode(const QString &text) {
    static const QRegularExpression p(QStringLiteral("^[0-9a-f]{64}\\z"));
    return p.match(text).hasMatch();
}

bool RelayCanon::isAddr(const QString &address, const QString &relay) {
    // Looks at the raw text as well, so the address is refused whatever parse makes of that part.
    if (address.contains(u"n="))
        return false;
    auto a = QuorvelRelayAddress::parse(address);
    return a && a->relay == relay && !a->n && a->via;
}

QString RelayCanon::rosterOf(const CircleManifest &m) {
    Json g = Json::object();
    for (const auto &[id, sig] : m.adminGrants)
        g[toStd(id)] = toStd(sig);
    Json r = Json::object();
    r["g"] = g;
    // Written even when the manifest has no list signature; rosterNames reads it only when gv is
    // above 0.
    r["gs"] = toStd(m.grantsSig.value_or(QString()));
    r["gv"] = m.grantsVersion;
    r["o"] = toStd(m.owner);
    return QString::fromLatin1(stelvane::dumpJson(r).toBase64());
}

// Proves three things in turn: the roster's key belongs to the owner id, the owner signed the list
// where it has a version, and the owner granted this very id.
bool RelayCanon::rosterNames(const QString &roster, const QString &by, const QString &owner) {
    auto raw = QByteArray::fromBase64Encoding(roster.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!raw)
        return false;
    // Malformed UTF-8 ends the check here instead of reaching the parser as replacement
    // characters.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(raw.decoded);
    if (utf8.hasError())
        return false;
    auto j = stelvane::parseJson(text.toUtf8());
    if (!j || !j->is_object())
        return false;
    auto o = stelvane::jsonText(*j, "o");
    auto gv = intAt(*j, "gv");
    auto g = j->find("g");
    if (!o || !gv || g == j->end() || !g->is_object())
        return false;
    auto key = hexBytes(*o);
    if (!key || key->size() != 33 || NetCrypto::idOf(*key) != owner)
        return false;
    std::map<QString, QString> grants;
    // A value that is not text is kept as its JSON text, 7 as "7", so its entry still counts in
    // the grants message.
    for (auto it = g->begin(); it != g->end(); ++it)
        grants[toQString(it.key())] = it.value().is_string() ? toQString(it.value().get<std::string>())
                                                             : toQString(it.value().dump());
    // Above version 0 the owner's signature must cover the whole list, so adding or dropping a
    // grant breaks it. At 0 only the single grant below is verified.
    if (*gv > 0) {
        auto gs = stelvane::jsonText(*j, "gs");
        auto gsBytes = gs ? hexBytes(*gs) : std::nullopt;
        if (!gsBytes || !NetCrypto::verifyOnce(*key, CircleManifest::grantsMessage(*o, *gv, grants), *gsBytes))
            return false;
    }
    auto it = grants.find(by);
    if (it == grants.end())
        return false;
    // The message joins the owner's key with this id, so a grant made for another id does not
    // verify.
    auto sig = hexBytes(it->second);
    return sig && NetCrypto::verifyOnce(*key, CircleManifest::grantMessage(*o, by), *sig);
}

// Only the time is required. Missing texts become empty and missing amounts 0, while direct stays
// unset so that absence can be told apart.
std::optional<CircleRelayOffer> CircleRelayOffer::of(const Json &m) {
    auto at = intAt(m, "at");
    if (!at)
        return std::nullopt;
    CircleRelayOffer o;
    o.relay = stelvane::jsonText(m, "relay").value_or(QString());
    o.addr = stelvane::jsonText(m, "addr").value_or(QString());
    o.direct = stelvane::jsonText(m, "direct");
    o.disk = amount(m, "disk");
    o.up = amount(m, "up");
    o.down = amount(m, "down");
    o.by = stelvane::jsonText(m, "by").value_or(QString());
    o.at = *at;
    o.wire = m;
    return o;
}

// Without an end time or an owner there is no grant; the other fields fall back as in an offer.
std::optional<CircleRelayGrant> CircleRelayGrant::of(const Json &m) {
    auto until = intAt(m, "until");
    auto owner = stelvane::jsonText(m, "owner");
    if (!until || !owner)
        return std::nullopt;
    CircleRelayGrant g;
    g.relay = stelvane::jsonText(m, "relay").value_or(QString());
    g.addr = stelvane::jsonText(m, "addr").value_or(QString());
    g.owner = *owner;
    g.direct = stelvane::jsonText(m, "direct");
    g.disk = amount(m, "disk");
    g.up = amount(m, "up");
    g.down = amount(m, "down");
    g.until = *until;
    g.by = stelvane::jsonText(m, "by").value_or(QString());
    g.roster = stelvane::jsonText(m, "roster").value_or(QString());
    g.wire = m;
    return g;
}

// Needs a time too, but a missing signer id is accepted as empty text.
std::optional<CircleRelayWithdraw> CircleRelayWithdraw::of(const Json &m) {
    auto at = intAt(m, "at");
    if (!at)
        return std::nullopt;
    return CircleRelayWithdraw{stelvane::jsonText(m, "by").value_or(QString()), *at, m};
}

} // namespace quorvel
