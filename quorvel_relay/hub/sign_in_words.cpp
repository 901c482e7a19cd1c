/*
 * Turns account keys, challenges and host names into the exact texts that sign-in compares or
 * signs; the functions keep no state.
 */
#include "quorvel_relay/hub/sign_in_words.h"

#include "quorvel_relay/sha256.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/json.h"

#include <algorithm>

namespace quorvel::relay {

QString SignInWords::nameOf(const QByteArray &key)
{
    return sha256::hexOf(sha256::sha256(key).left(16));
}

QByteArray SignInWords::signedV1(const QByteArray &challenge)
{
    return QByteArrayLiteral("quorvel-hub v1 ") + challenge;
}

QByteArray SignInWords::signedV2(const QString &host, const QByteArray &challenge)
{
    const QByteArray h = host.toUtf8();
    const int n = int(std::min<qsizetype>(h.size(), 255));
    QByteArray out = QByteArrayLiteral("quorvel-hub v2 ");
    // One length byte marks where the host ends and the challenge begins: "hub" gives 3. The cut
    // to 255 UTF-8 bytes keeps the length within that byte.
    out.append(char(n));
    out.append(h.left(n));
    out.append(challenge);
    return out;
}

QSet<QString> SignInWords::hubNames(const QStringList &list)
{
    QSet<QString> out;
    for (const QString &raw : list) {
        QString t = raw.trimmed().toLower();
        if (t.isEmpty() || t.size() > 200 || t.contains(QLatin1Char('/')) || t.contains(QLatin1Char(' ')))
            continue;
        // The colon is part of the match, so "hub:443" becomes "hub" while "hub:8443" keeps its
        // port.
        if (t.endsWith(QLatin1String(":443")) || t.endsWith(QLatin1String(":80")))
            t = t.left(t.lastIndexOf(QLatin1Char(':')));
        out.insert(t);
    }
    return out;
}

bool SignInWords::_hex(const stelvane::Json &value, int length)
{
    // The type test must come first, as get_ref throws on a value that is not a string.
    return value.is_string() && stelvane::isLowerHex(std::string_view(value.get_ref<const std::string &>()), length);
}

} // namespace quorvel::relay
