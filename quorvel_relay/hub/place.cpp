/*
 * Turns a connection's address into the text and number that stand for its network place.
 * clientOf() picks the client's address, placeOf() shortens an IPv6 one to its /48 prefix, and
 * _placeKnown() and _placeNo() work on the resulting text.
 */
#include "quorvel_relay/hub/hub.h"

namespace quorvel::relay {

QString Hub::clientOf(const std::optional<QHostAddress> &peer, const std::optional<QString> &forwarded)
{
    if (!peer || peer->isNull())
        return {};
    if (!peer->isLoopback() && !_privateAddress(*peer))
        return peer->toString();
    // Reached only with a loopback or private peer; from others the forwarded text is ignored. The
    // last list entry counts.
    if (forwarded) {
        const QString last = forwarded->split(QLatin1Char(',')).last().trimmed();
        QHostAddress parsed;
        if (parsed.setAddress(last))
            return parsed.toString();
    }
    return peer->toString();
}

bool Hub::_privateAddress(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4 && address.protocol() == QAbstractSocket::IPv4Protocol) {
        const int a = int(v4 >> 24), b = int((v4 >> 16) & 0xff);
        return a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        // The mask drops the lowest bit, so first bytes fc and fd both match.
        return (v6[0] & 0xfe) == 0xfc;
    }
    return false;
}

QString Hub::placeOf(const QString &text)
{
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() == QAbstractSocket::IPv4Protocol)
        return text;
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    // An IPv4 address carried in IPv6 form becomes plain dotted text, so both forms give one
    // place.
    bool mapped = v6[10] == 0xff && v6[11] == 0xff;
    for (int i = 0; i < 10 && mapped; ++i)
        mapped = v6[i] == 0;
    if (mapped)
        return QStringLiteral("%1.%2.%3.%4").arg(v6[12]).arg(v6[13]).arg(v6[14]).arg(v6[15]);
    auto group = [&](int i) { return QString::number((int(v6[i]) << 8) | v6[i + 1], 16); };
    return group(0) + QLatin1Char(':') + group(2) + QLatin1Char(':') + group(4) + QLatin1String("::/48");
}

bool Hub::_placeKnown(const QString &place)
{
    return !place.isEmpty() && !place.endsWith(QLatin1Char('|')) && place != QLatin1String("127.0.0.1")
        && place != QLatin1String("0:0:0::/48");
}

quint64 Hub::_placeNo(const QString &place)
{
    if (place.isEmpty() || place.endsWith(QLatin1Char('|')))
        return 0;
    quint64 h = 0xCBF29CE484222325ULL;
    for (QChar c : place)
        h = ((h ^ c.unicode()) * 0x100000001B3ULL) & 0x3FFFFFFFFFFFFFFFULL;
    // Setting the lowest bit keeps the result from being 0, which means no place.
    return h | 1;
}

} // namespace quorvel::relay
