/*
 * Makes, checks and orders signed home records, and holds the relay address rules they rest on.
 * HomeRecord::make() and check() both go through signedBytes(), so a record verifies only when its
 * fields rebuild the bytes that were signed. Received JSON comes in through check() and leaves
 * through toJson(); order() settles which of two records wins. canonicalHub() gives a relay URL
 * one spelling, so that addresses can be compared as text. The functions after it turn bare hosts
 * into such URLs and back.
 */
#include "quorvel_messaging/net/home_record.h"
#include "stelvane_base/bytes.h"

#include "stelvane_base/clock.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QtEndian>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::NetCrypto;

// Printable ASCII without the space, 1 to 200 characters. signedBytes() relies on both limits:
// Latin-1 loses nothing, and each length fits in one byte.
bool HomeRecord::plain(const QString &address)
{
    if (address.isEmpty() || address.size() > 200)
        return false;
    return std::all_of(address.begin(), address.end(), [](QChar c) { return c.unicode() >= 33 && c.unicode() <= 126; });
}

// Lays the fields out in a fixed binary form: a 16-byte tag, 16 id bytes, n in 4 and t in 8
// big-endian bytes, the address count, then the addresses. One address of 19 characters gives
// 16+16+4+8+1+1+19 = 65 bytes. Any change here makes existing signatures fail.
QByteArray HomeRecord::signedBytes(const QString &a, const QStringList &h, quint32 n, qint64 t)
{
    QByteArray out = QByteArrayLiteral("quorvel-home v1\n");
    out.append(QByteArray::fromHex(a.toLatin1()));
    char be[8];
    qToBigEndian<quint32>(n, be);
    out.append(be, 4);
    qToBigEndian<quint64>(quint64(t), be);
    out.append(be, 8);
    out.append(char(quint8(h.size())));
    for (const auto &address : h) {
        const QByteArray ascii = address.toLatin1();
        // The length in front keeps the list unambiguous: "ab","c" and "a","bc" sign different
        // bytes.
        out.append(char(quint8(ascii.size())));
        out.append(ascii);
    }
    return out;
}

QCoro::Task<HomeRecord> HomeRecord::make(std::shared_ptr<stelvane::crypto::NetSigner> signer, QStringList addresses,
                                         qint64 n, qint64 nowMs)
{
    if (addresses.isEmpty() || addresses.size() > 3 || !std::all_of(addresses.begin(), addresses.end(), &plain))
        throw HomeRecordError(QStringLiteral("not addresses a home record can hold"));
    // The upper limit is the largest quint32, so the cast below can't wrap.
    if (n < 1 || n > 4294967295LL)
        throw HomeRecordError(QStringLiteral("not a count a home record can hold"));
    HomeRecord r;
    r.a = signer->id();
    r.k = signer->publicKey();
    r.h = addresses;
    r.n = quint32(n);
    r.t = nowMs;
    auto signing = signer->sign(signedBytes(r.a, r.h, r.n, r.t));
    r.s = co_await std::move(signing);
    co_return r;
}

// Tests shape and length first and the signature last, so malformed input costs little. The JSON
// getters may throw on a wrong type; the catch turns that into none as well.
std::optional<HomeRecord> HomeRecord::check(const Json &value, const std::optional<QString> &forId,
                                            const std::optional<QString> &forKey, std::optional<qint64> nowMs)
{
    try {
        if (!value.is_object() || !value.contains("v") || !value["v"].is_number_integer() || value["v"].get<qint64>() != 1)
            return std::nullopt;
        for (const char *key : {"a", "k", "s"})
            if (!value.contains(key) || !value[key].is_string())
                return std::nullopt;
        if (!value.contains("h") || !value["h"].is_array())
            return std::nullopt;
        const std::string kText = value["k"].get<std::string>();
        const std::string sText = value["s"].get<std::string>();
        // Bounds the text before decoding. A 33-byte key takes 44 base64 characters and a 64-byte
        // signature 88, so sound values fit.
        if (kText.size() > 64 || sText.size() > 128)
            return std::nullopt;
        const QString a = stelvane::toQString(value["a"].get<std::string>());
        if (forId && a != *forId)
            return std::nullopt;
        const auto k = stelvane::base64Strict(kText);
        const auto s = stelvane::base64Strict(sText);
        if (!k || !s)
            return std::nullopt;
        if (!stelvane::isLowerHex(a, 32) || k->size() != 33 || s->size() != 64)
            return std::nullopt;
        // The id is derived from the key, so a record can't pair one account's id with another's
        // key.
        if (NetCrypto::idOf(*k) != a)
            return std::nullopt;
        if (forKey && QString::fromLatin1(k->toBase64()) != *forKey)
            return std::nullopt;
        const Json &hList = value["h"];
        if (hList.empty() || hList.size() > 3)
            return std::nullopt;
        QStringList h;
        for (const auto &entry : hList) {
            if (!entry.is_string())
                return std::nullopt;
            const QString address = stelvane::toQString(entry.get<std::string>());
            if (!plain(address))
                return std::nullopt;
            h.append(address);
        }
        if (!value.contains("n") || !value["n"].is_number_integer() || !value.contains("t") ||
            !value["t"].is_number_integer())
            return std::nullopt;
        const Json &nJ = value["n"];
        const Json &tJ = value["t"];
        // A JSON integer may be held signed or unsigned, so the range is tested in the held type
        // before narrowing. 4294967295 passes; 4294967296 and negatives don't.
        if (nJ.is_number_unsigned() ? nJ.get<quint64>() >= 4294967296ULL : (nJ.get<qint64>() <= 0 || nJ.get<qint64>() >= 4294967296LL))
            return std::nullopt;
        const quint64 nValue = nJ.is_number_unsigned() ? nJ.get<quint64>() : quint64(nJ.get<qint64>());
        if (nValue == 0)
            return std::nullopt;
        // Below 2^53 a double holds every integer exactly, and adding lifeMs further down can't
        // overflow.
        if (tJ.is_number_unsigned() ? tJ.get<quint64>() >= (1ULL << 53) : (tJ.get<qint64>() < 0 || tJ.get<qint64>() >= (1LL << 53)))
            return std::nullopt;
        const qint64 t = tJ.is_number_unsigned() ? qint64(tJ.get<quint64>()) : tJ.get<qint64>();
        const qint64 now = nowMs.value_or(stelvane::Clock::instance().nowMs());
        // A signing time may be up to 5 minutes ahead, and the record ends at exactly 30 days: t =
        // now + 300000 passes, t = now - 2592000000 doesn't.
        if (t > now + aheadMs || !(now < t + lifeMs))
            return std::nullopt;
        // Verified over bytes rebuilt from the parsed fields, not over the JSON. Other keys in the
        // JSON aren't covered, and the returned record doesn't carry them.
        if (!NetCrypto::verify(*k, signedBytes(a, h, quint32(nValue), t), *s))
            return std::nullopt;
        HomeRecord r;
        r.a = a;
        r.k = *k;
        r.h = h;
        r.n = quint32(nValue);
        r.t = t;
        r.s = *s;
        return r;
    } catch (...) {
        return std::nullopt;
    }
}

Json HomeRecord::toJson() const
{
    Json hList = Json::array();
    for (const auto &address : h)
        hList.push_back(stelvane::toStd(address));
    Json j = Json::object();
    j["v"] = 1;
    j["a"] = stelvane::toStd(a);
    j["k"] = k.toBase64().toStdString();
    j["h"] = hList;
    j["n"] = n;
    j["t"] = t;
    j["s"] = s.toBase64().toStdString();
    return j;
}

// The higher n wins, then the later t: n 5 signed at 100 beats n 4 signed at 900. The signature
// bytes break a full tie, so two devices holding the same two records pick the same one.
int HomeRecord::order(const HomeRecord &other) const
{
    if (n != other.n)
        return n < other.n ? -1 : 1;
    if (t != other.t)
        return t < other.t ? -1 : 1;
    const qsizetype common = std::min(s.size(), other.s.size());
    for (qsizetype i = 0; i < common; ++i) {
        // Compared unsigned, as char may be signed and would then sort 0x80 below 0x7f.
        const quint8 x = quint8(s[i]), y = quint8(other.s[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (s.size() == other.s.size())
        return 0;
    return s.size() < other.s.size() ? -1 : 1;
}

// The argument must already be canonical, since only the entries are converted. A quorvel-relay
// address has no canonical hub and matches by exact text.
bool HomeRecord::names(const QString &address) const
{
    for (const auto &entry : h) {
        if (entry == address)
            return true;
        if (auto canonical = home_record::canonicalHub(entry); canonical && *canonical == address)
            return true;
    }
    return false;
}

namespace home_record {

std::optional<QString> canonicalHub(const QString &text)
{
    if (text.size() > 200)
        return std::nullopt;
    const QUrl u(text, QUrl::StrictMode);
    if (!u.isValid())
        return std::nullopt;
    const QString scheme = u.scheme().toLower();
    if (scheme != u"wss" && scheme != u"ws")
        return std::nullopt;
    QString host = u.host().toLower();
    if (host.isEmpty() || !u.userInfo().isEmpty() || u.hasQuery() || u.hasFragment())
        return std::nullopt;
    // QUrl gives an IPv6 host without its brackets; without them the port couldn't be told apart.
    if (host.contains(u':'))
        host = u'[' + host + u']';
    QString out = scheme + QStringLiteral("://") + host;
    const int port = u.port();
    const int standard = scheme == u"wss" ? 443 : 80;
    if (port >= 0 && port != standard)
        out += u':' + QString::number(port);
    QString path = u.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    return out + path;
}

} // namespace home_record

bool goodRelayHost(const QString &host)
{
    // The whole text: "$" alone would let a final line feed through.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        "[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?)+(:[0-9]{1,5})?")));
    return host.size() <= 120 && pattern.match(host).hasMatch();
}

bool publicIPv4(const QByteArray &b)
{
    if (b.size() != 4)
        return false;
    const quint32 v = qFromBigEndian<quint32>(b.constData());
    auto in = [v](quint32 base, int bits) { return (v >> (32 - bits)) == (base >> (32 - bits)); };
    if (in(0x00000000, 8) || in(0x0a000000, 8) || in(0x7f000000, 8) || v >= 0xe0000000u || in(0x64400000, 10) ||
        in(0xa9fe0000, 16) || in(0xac100000, 12) || in(0xc0a80000, 16) || in(0xc0000000, 24) || in(0xc0000200, 24) ||
        in(0xc0586300, 24) || in(0xc6120000, 15) || in(0xc6336400, 24) || in(0xcb007100, 24))
        return false;
    return true;
}

bool dialableRelayHost(const QString &host)
{
    if (!goodRelayHost(host))
        return false;
    QString name = host;
    const int colon = host.lastIndexOf(u':');
    if (colon >= 0) {
        if (host.mid(colon + 1) != u"443")
            return false;
        name = host.left(colon);
    }
    static const QStringList inside = {"localhost", "local", "internal", "intranet", "lan", "home", "corp", "localdomain",
                                       "arpa", "private"};
    if (name == u"localhost" || inside.contains(name.section(u'.', -1)))
        return false;
    static const QRegularExpression numeric(QRegularExpression::anchoredPattern(QStringLiteral("[0-9.]+")));
    if (numeric.match(name).hasMatch()) {
        const QStringList parts = name.split(u'.');
        if (parts.size() != 4)
            return false;
        QByteArray bytes;
        for (const auto &p : parts) {
            bool ok = false;
            const int v = p.toInt(&ok);
            if (!ok || p.isEmpty() || p.size() > 3 || v > 255)
                return false;
            bytes.append(char(v));
        }
        return publicIPv4(bytes);
    }
    return true;
}

std::optional<QString> hubOfHost(const QString &host)
{
    if (!goodRelayHost(host))
        return std::nullopt;
    return home_record::canonicalHub(QStringLiteral("wss://") + host + QStringLiteral("/hub"));
}

// The host to show or compare, with its port when not standard, or "" when there is none. A hosted
// address yields the host of its via relay.
QString hostOfHome(const QString &address)
{
    const QUrl u(address, QUrl::StrictMode);
    if (!u.isValid())
        return {};
    if (u.scheme().toLower() == u"quorvel-relay") {
        const QString via = QUrlQuery(u.query()).queryItemValue(QStringLiteral("via"), QUrl::FullyDecoded);
        if (via.isEmpty())
            return {};
        return hostOfHome(via);
    }
    if (!home_record::canonicalHub(address))
        return {};
    QString host = u.host().toLower();
    if (host.contains(u':'))
        host = u'[' + host + u']';
    const int port = u.port();
    const int standard = u.scheme().toLower() == u"wss" ? 443 : 80;
    if (port >= 0 && port != standard)
        host += u':' + QString::number(port);
    return host;
}

std::pair<QString, std::optional<QString>> splitUsername(const QString &typed)
{
    QString text = typed.trimmed().toLower();
    while (text.startsWith(u'@'))
        text.remove(0, 1);
    const int at = text.indexOf(u'@');
    if (at < 0)
        return {text, std::nullopt};
    return {text.left(at), text.mid(at + 1)};
}

} // namespace quorvel
