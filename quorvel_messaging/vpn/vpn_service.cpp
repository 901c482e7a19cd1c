/*
 * Turns the node service's JSON replies into checked records, builds the exact texts used for
 * signing, and words errors and the tunnel's configuration. The of() parsers take a reply whole or
 * give nullopt, so a record they return has passed the checks here. A lease also makes a round
 * trip: toJson() packs the signed reply with its key, and fromJson() feeds both back through
 * VpnHeld::of(). Nothing here does network or disk work, and the only state kept between calls is
 * constant tables.
 */
#include "quorvel_messaging/vpn/vpn_service.h"

#include "stelvane_base/bytes.h"
#include "stelvane_base/words.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace quorvel {

using stelvane::Json;

bool isWireGuardKey(const QString &text) {
    // 32 bytes fill ten groups of three with two left over, so their base64 is 11 x 4 = 44
    // characters ending in one "=". A text ending in "==" gets past this line too, but decodes to
    // 31 bytes and fails the size check below.
    if (text.size() != 44 || !text.endsWith(u'='))
        return false;
    const auto bytes = stelvane::base64Strict(text.toLatin1());
    return bytes && bytes->size() == 32;
}

std::optional<VpnNodeInfo> VpnNodeInfo::of(const Json &json) {
    if (!json.is_object())
        return std::nullopt;
    // \z matches only at the very end, where $ would also accept a newline after the code. "ab-1"
    // passes; "AB" and a code of 25 characters don't.
    static const QRegularExpression codePattern(QStringLiteral("^[a-z0-9-]{1,24}\\z"));
    const auto code = stelvane::jsonText(json, "code"), city = stelvane::jsonText(json, "city"),
               endpoint = stelvane::jsonText(json, "endpoint"), server = stelvane::jsonText(json, "server"),
               api = stelvane::jsonText(json, "api");
    // One failed check drops the whole node, so a caller never gets a record with a required field
    // left out.
    if (!code || !codePattern.match(*code).hasMatch() || !city || !endpoint || !endpoint->contains(u':') || !server ||
        !isWireGuardKey(*server) || !api || !api->startsWith(QStringLiteral("https://")))
        return std::nullopt;
    return VpnNodeInfo{*code, *city, *endpoint, *server, *api, stelvane::jsonBool(json, "full")};
}

std::optional<VpnHeld> VpnHeld::of(const Json &json, const QString &key) {
    if (!json.is_object() || !stelvane::jsonText(json, "sig"))
        return std::nullopt;
    auto lease = json.find("lease");
    if (lease == json.end() || !lease->is_object())
        return std::nullopt;
    const auto id = stelvane::jsonText(*lease, "id"), node = stelvane::jsonText(*lease, "node"),
               wallet = stelvane::jsonText(*lease, "wallet");
    auto until = lease->find("until");
    if (!id || !node || !wallet || until == lease->end() || !until->is_number_integer())
        return std::nullopt;
    // The whole reply is kept, not just the lease inside it, because toJson() writes it out again
    // and this parser needs both "sig" and "lease" when it is read back. The wallet must be
    // present but gets no field of its own; it stays in signedLease.
    return VpnHeld{json, *id, *node, key, until->get<qint64>()};
}

// A stored lease passes the same checks as a fresh one, so a damaged or incomplete entry reads as
// no lease at all. Expiry isn't looked at here; goodAt() answers that.
std::optional<VpnHeld> VpnHeld::fromJson(const Json &json) {
    const auto key = stelvane::jsonText(json, "key");
    if (!key)
        return std::nullopt;
    auto s = json.find("signed");
    if (s == json.end())
        return std::nullopt;
    return of(*s, *key);
}

Json VpnHeld::toJson() const {
    Json out = Json::object();
    out["signed"] = signedLease;
    out["key"] = stelvane::toStd(key);
    return out;
}

std::optional<VpnUsage> VpnUsage::of(const Json &json) {
    if (!json.is_object())
        return std::nullopt;
    // Only JSON integers count: 5000 is taken, while 5000.0, "5000" and null are treated like a
    // missing field.
    auto integer = [&](const char *k) -> std::optional<qint64> {
        auto it = json.find(k);
        if (it == json.end() || !it->is_number_integer())
            return std::nullopt;
        return it->get<qint64>();
    };
    const auto used = integer("used"), free = integer("free"), limit = integer("limit"), resets = integer("resetsAt");
    // This tests presence, not value, so a used or free of 0 is accepted.
    if (!used || !free || !limit || !resets)
        return std::nullopt;
    VpnUsage u;
    u.used = *used;
    u.free = *free;
    u.limit = *limit;
    // The service sends milliseconds since the epoch: 86400000 becomes midnight UTC one day after
    // it.
    u.resetsAt = QDateTime::fromMSecsSinceEpoch(*resets, Qt::UTC);
    // The remaining fields are optional: without them extra is 0, mbit is 20, and a reply still
    // parses.
    u.extra = integer("extra").value_or(0);
    u.mbit = integer("mbit").value_or(20);
    u.wallet = stelvane::jsonText(json, "wallet");
    u.lease = stelvane::jsonText(json, "lease");
    return u;
}

// Five lines with no newline after the last: the version, POST, the path, the time in decimal, and
// the body's hash. Any change in a byte, even a trailing newline, makes a different text to sign.
QByteArray vpnAppWords(const QString &path, qint64 time, const QByteArray &bodyHashHex) {
    return (QStringLiteral("quorvel-vpn v1\nPOST\n") + path + u'\n' + QString::number(time) + u'\n').toUtf8() +
           bodyHashHex;
}

// All five parameters are plain strings, so a swapped pair still compiles; note that wallet comes
// last here but first among the labelled lines.
QString vpnWalletWords(const QString &device, const QString &id, const QString &node, const QString &nonce,
                       const QString &wallet) {
    // The empty strings become the blank lines around the sentence. Only that sentence goes
    // through arg(), so a "%1" inside another value is left as it is.
    return QStringList{QStringLiteral("Stelvane VPN"), QString(),
                       QStringLiteral("Connect this device to the %1 relay.").arg(node), QString(),
                       QStringLiteral("Wallet: ") + wallet, QStringLiteral("Device: ") + device,
                       QStringLiteral("Stelvane id: ") + id, QStringLiteral("Nonce: ") + nonce}
        .join(u'\n');
}

// A code in the table wins even when the error carries its own message. A code outside it, such as
// "wallet", shows the message, and without one the general sentence at the end. The table holds
// untranslated sentences, and the translation is looked up on each call.
QString vpnProblemWords(const VpnError &error) {
    static const QHash<QString, QString> words{
        {"too_new", "The VPN opens to accounts a week old. Try again in a few days."},
        {"wallet_taken", "That wallet is already used for the VPN by another Stelvane account."},
        {"wallet_other", "This account uses a different wallet for the VPN. Connect that one."},
        {"out_of_data", "You've used this month's VPN data."},
        {"node_full", "That relay's VPN is full just now. Pick another."},
        {"no_node", "That relay has no VPN."},
        {"no_account", "Make a Stelvane account with recovery words first, then turn on the VPN."},
        {"bad_wallet_signature", "The wallet's signature didn't check out. Try again."},
        {"challenge", "That took too long. Try again."},
        {"rate_limited", "Too many tries at once. Try again in a while."},
        {"bad_signature", "Stelvane's signature didn't check out. Make sure your clock is right, then try again."},
        {"no_lease", "The VPN connection ended. Turn it on again to connect."},
        {"ended_elsewhere", "The VPN connected on another device with this wallet, so it was turned off here."},
        {"permission", "Allow Stelvane to add a VPN to turn it on."},
        {"no_wallet", "Connect a wallet to turn on the VPN."},
        {"no_evm", "Connect a wallet with an account on Monad to turn on the VPN."},
        {"no_identity", "Sign in first, then turn on the VPN."},
        {"not_here", "The VPN isn't available yet. Try again later."},
        {"not_offered", "The VPN is coming soon on this device."},
        {"buy_no_wallet", "Connect the VPN once with your wallet, then buy more data."},
        {"pack", "Pick one of the sizes on offer."},
        {"not_enough", "You don't have enough quintar."},
        {"buy_cap", "That's more VPN data than a wallet can buy in 30 days."},
        {"billing_off", "More data can't be bought yet."},
        {"tunnel", "The tunnel couldn't be started on this device."},
        {"unreachable", "Couldn't reach the VPN. Check your connection and try again."},
    };
    // The app's sentences in the interface language; a message of the service's own as it came.
    auto it = words.constFind(error.code());
    if (it != words.cend())
        return stelvane::words::t(*it);
    if (error.message())
        return *error.message();
    return stelvane::words::t(QStringLiteral("The VPN couldn't be turned on. Try again."));
}

QString wgQuickConfig(const QString &address, const QString &allowed, const QString &dns, const QString &endpoint,
                      const QString &privateKey, const QString &serverKey) {
    QStringList lines{QStringLiteral("[Interface]"), QStringLiteral("PrivateKey = ") + privateKey,
                      QStringLiteral("Address = ") + address};
    // An empty dns leaves the line out, rather than writing a DNS key with no value.
    if (!dns.isEmpty())
        lines << QStringLiteral("DNS = ") + dns;
    // The empty string puts a blank line between the two sections. The keepalive is in seconds and
    // keeps a NAT mapping open while the tunnel is idle.
    lines << QString() << QStringLiteral("[Peer]") << QStringLiteral("PublicKey = ") + serverKey
          << QStringLiteral("AllowedIPs = ") + allowed << QStringLiteral("Endpoint = ") + endpoint
          << QStringLiteral("PersistentKeepalive = 25");
    return lines.join(u'\n') + u'\n';
}

} // namespace quorvel
