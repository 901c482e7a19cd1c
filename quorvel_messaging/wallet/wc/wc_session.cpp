/*
 * Turns what an outside wallet sends, and the saved JSON of a session, into checked WcPeer and
 * WcSession values. Metadata and namespaces go through ofMetadata, accountsOf and methodsOf, which
 * clean or drop what doesn't fit; toJson and fromJson carry a settled session to JSON and back.
 * fromJson checks the saved form again and gives no session when the key, topic or accounts fail.
 * A WcSession has no setters, so a change means a new one through copyWith.
 */
#include "quorvel_messaging/wallet/wc/wc_session.h"

#include "quorvel_messaging/wallet/wc/wc_crypto.h"

#include <QRegularExpression>
#include <QUrl>

namespace quorvel::wallet {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace {

// Group 1 is the chain id, up to nine digits with no leading zero, so toLongLong can't overflow on
// it; group 2 is the address. Unlike $, \z also refuses a trailing newline.
const QRegularExpression &accountShape() {
    static const QRegularExpression a(QStringLiteral("^eip155:([1-9][0-9]{0,8}):(0x[0-9a-fA-F]{40})\\z"));
    return a;
}

// Merges the lists under key from all namespaces, without repeats. The cap in first counts per
// namespace, not overall, and longest applies only when accounts is false.
QStringList collect(const Json &namespaces, const char *key, int first, int longest, bool accounts) {
    QStringList out;
    if (!namespaces.is_object())
        return out;
    for (const Json &ns : namespaces) {
        if (!ns.is_object() || !ns.contains(key) || !ns[key].is_array())
            continue;
        int seen = 0;
        for (const Json &e : ns[key]) {
            // Entries count before their type or shape is looked at, so bad ones use up the cap
            // too and a huge list can't keep the loop busy.
            if (++seen > first)
                break;
            if (!e.is_string())
                continue;
            const QString t = toQString(e.get<std::string>());
            if (accounts ? !accountShape().match(t).hasMatch() : t.size() > longest)
                continue;
            if (!out.contains(t))
                out << t;
        }
    }
    return out;
}

} // namespace

namespace wc_peer {

QString words(const Json &value, int limit, const QString &fallback) {
    if (!value.is_string())
        return fallback;
    static const QRegularExpression unseen(QStringLiteral(
        "[\\x{0000}-\\x{001F}\\x{007F}-\\x{009F}\\x{200B}-\\x{200F}\\x{202A}-\\x{202E}\\x{2060}-\\x{2069}\\x{FEFF}]"));
    // Any white space, not only ASCII: a no-break or ideographic space too.
    static const QRegularExpression runs(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString t = toQString(value.get<std::string>());
    // Hidden characters become spaces before runs are merged, so A, a zero-width space and B come
    // out as "A B", and text made only of them ends empty and takes the fallback.
    t.replace(unseen, QStringLiteral(" "));
    t = t.replace(runs, QStringLiteral(" ")).trimmed();
    if (t.isEmpty())
        return fallback;
    // The cut can land just after a space, hence the second trim: "My Wallet" at limit 3 gives
    // "My".
    if (t.size() > limit)
        t = t.left(limit).trimmed();
    return t;
}

QString https(const Json &value) {
    if (!value.is_string())
        return {};
    const QString raw = toQString(value.get<std::string>());
    // Measured before trimming, so padding counts towards the 300.
    if (raw.size() > 300)
        return {};
    const QString t = raw.trimmed();
    const QUrl url(t, QUrl::StrictMode);
    // The dot rule refuses bare names such as localhost. A user name is refused because it stands
    // before the host and can be mistaken for it.
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || !url.host().contains(QLatin1Char('.')) ||
        !url.userInfo().isEmpty())
        return {};
    return t;
}

} // namespace wc_peer

Json WcPeer::toJson() const {
    return Json{{"n", toStd(name)}, {"u", toStd(url)}, {"d", toStd(description)}, {"i", toStd(icon)}, {"l", toStd(link)}};
}

// An absent key reads as null, so each field falls back on its own: name to "Wallet", the others
// to empty.
WcPeer WcPeer::fromJson(const Json &v) {
    if (!v.is_object())
        return {};
    const auto at = [&](const char *k) { return v.contains(k) ? v[k] : Json(); };
    return {wc_peer::words(at("n"), 60, QStringLiteral("Wallet")), wc_peer::words(at("u"), 200),
            wc_peer::words(at("d"), 200), wc_peer::words(at("i"), 300), wc_peer::https(at("l"))};
}

// Only the first icon is tried; if it fails the https check the icon stays empty, even when a
// later one would pass.
WcPeer WcPeer::ofMetadata(const Json &m) {
    if (!m.is_object())
        return {};
    const auto at = [&](const char *k) { return m.contains(k) ? m[k] : Json(); };
    const Json icons = at("icons");
    const Json redirect = at("redirect");
    return {wc_peer::words(at("name"), 60, QStringLiteral("Wallet")), wc_peer::https(at("url")),
            wc_peer::words(at("description"), 200),
            icons.is_array() && !icons.empty() ? wc_peer::https(icons[0]) : QString(),
            redirect.is_object() && redirect.contains("universal") ? wc_peer::https(redirect["universal"]) : QString()};
}

// Building _symKey from pointer and size copies the bytes into a buffer of the session's own
// instead of sharing the caller's.
WcSession::WcSession(QStringList accounts, int64_t expiry, QStringList methods, WcPeer peer, QByteArray symKey,
                     QString topic, QString active)
    : _topic(std::move(topic)), _symKey(symKey.constData(), symKey.size()), _peer(std::move(peer)),
      _accounts(std::move(accounts)), _expiry(expiry), _active(std::move(active)), _methods(std::move(methods)) {}

// "k" is the session key itself in hex, so the result needs the same care as the key. "c" and "m"
// are left out when empty, and fromJson reads their absence as empty.
Json WcSession::toJson() const {
    Json accounts = Json::array();
    for (const QString &a : _accounts)
        accounts.push_back(toStd(a));
    Json out{{"t", toStd(_topic)}, {"k", toStd(WcCrypto::hex(_symKey))}, {"p", _peer.toJson()}, {"a", accounts},
             {"e", _expiry}};
    if (!_active.isEmpty())
        out["c"] = toStd(_active);
    if (!_methods.isEmpty()) {
        Json methods = Json::array();
        for (const QString &m : _methods)
            methods.push_back(toStd(m));
        out["m"] = methods;
    }
    return out;
}

// "t", "k", "a" and "e" must be there with the right type; "p", "c" and "m" may be missing or
// malformed. A past expiry still loads, as expiredAt is the separate test for it.
std::optional<WcSession> WcSession::fromJson(const Json &v) {
    if (!v.is_object() || !v.contains("t") || !v["t"].is_string() || !v.contains("k") || !v["k"].is_string() ||
        !v.contains("a") || !v["a"].is_array() || !v.contains("e") || !v["e"].is_number_integer())
        return std::nullopt;
    QByteArray key;
    try {
        key = WcCrypto::unhex(toQString(v["k"].get<std::string>()));
    } catch (const stelvane::crypto::CryptoFormatError &) {
        return std::nullopt;
    }
    const QString topic = toQString(v["t"].get<std::string>());
    // The topic follows from the key, so a saved pair that disagrees is damaged and can't be used.
    if (key.size() != 32 || WcCrypto::topicOf(key) != topic)
        return std::nullopt;
    QStringList accounts;
    // Malformed accounts are dropped one by one; the load fails only when none is left.
    for (const Json &a : v["a"])
        if (a.is_string() && accountShape().match(toQString(a.get<std::string>())).hasMatch())
            accounts << toQString(a.get<std::string>());
    if (accounts.isEmpty())
        return std::nullopt;
    QStringList methods;
    if (v.contains("m") && v["m"].is_array())
        for (const Json &m : v["m"])
            if (m.is_string())
                methods << toQString(m.get<std::string>());
    const QString active = v.contains("c") && v["c"].is_string() ? toQString(v["c"].get<std::string>()) : QString();
    return WcSession(accounts, v["e"].get<int64_t>(), methods, WcPeer::fromJson(v.contains("p") ? v["p"] : Json()),
                     key, topic, active);
}

// nullopt keeps a field while an empty value replaces it, so an empty active clears the choice.
// Topic, key and peer carry over unchanged.
WcSession WcSession::copyWith(std::optional<QStringList> accounts, std::optional<QString> active,
                              std::optional<int64_t> expiry, std::optional<QStringList> methods) const {
    return WcSession(accounts.value_or(_accounts), expiry.value_or(_expiry), methods.value_or(_methods), _peer,
                     _symKey, _topic, active.value_or(_active));
}

std::optional<QString> WcSession::addressOn(int64_t chainId) const {
    std::optional<QString> first;
    for (const QString &a : _accounts) {
        const auto m = accountShape().match(a);
        if (!m.hasMatch() || m.captured(1).toLongLong() != chainId)
            continue;
        // _active is compared as a bare address, without the eip155 prefix, and letter case is
        // ignored because it carries only a checksum. The account's own spelling is returned.
        if (!_active.isEmpty() && m.captured(2).compare(_active, Qt::CaseInsensitive) == 0)
            return m.captured(2);
        if (!first)
            first = m.captured(2);
    }
    return first;
}

// The 0 has no effect, since accounts are judged by shape and not by length.
QStringList WcSession::accountsOf(const Json &namespaces) { return collect(namespaces, "accounts", 200, 0, true); }

// Names over 80 characters are dropped, not cut, as a shortened name would be a different method.
QStringList WcSession::methodsOf(const Json &namespaces) { return collect(namespaces, "methods", 100, 80, false); }

} // namespace quorvel::wallet
