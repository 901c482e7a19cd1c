/*
 * Reads and writes relay addresses: a relay id with an optional node id "n" and hub address "via".
 * Parsing splits the text by hand, checks each part and returns nothing at the first bad one.
 * Writing percent-encodes the hub address so that it survives being parsed again.
 */
#include "quorvel_messaging/net/relay_address.h"

#include "quorvel_messaging/net/home_record.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace quorvel {

std::optional<QuorvelRelayAddress> QuorvelRelayAddress::parse(const QString &input) {
    const QString text = input.trimmed();
    // The limit counts characters after trimming, and the scheme matches in any letter case; its
    // 16 characters are cut off next.
    if (text.size() > 400 || !text.toLower().startsWith(u"quorvel-relay://"))
        return std::nullopt;
    // Read by hand: a URL parser would take an all-digit relay id for an
    // IPv4 address.
    QString rest = text.mid(16);
    const qsizetype q0 = rest.indexOf(u'?');
    const QString query = q0 < 0 ? QString() : rest.mid(q0 + 1);
    QString hostPath = q0 < 0 ? rest : rest.left(q0);
    if (hostPath.contains(u'#'))
        return std::nullopt;
    const qsizetype slash = hostPath.indexOf(u'/');
    const QString path = slash < 0 ? QString() : hostPath.mid(slash);
    const QString host = slash < 0 ? hostPath : hostPath.left(slash);
    // A lone trailing slash is accepted, but any longer path is refused.
    if (!(path.isEmpty() || path == u"/"))
        return std::nullopt;
    QuorvelRelayAddress a;
    // Lower-cased first because isRelayId takes only lower-case hex, so an id typed in capitals
    // still parses.
    a.relay = host.toLower();
    if (!isRelayId(a.relay))
        return std::nullopt;
    const QUrlQuery q(query);
    // A missing item leaves the field unset, while one that is present but empty or malformed
    // refuses the whole address.
    if (q.hasQueryItem(QStringLiteral("n"))) {
        const QString n = q.queryItemValue(QStringLiteral("n"), QUrl::FullyDecoded).toLower();
        static const QRegularExpression node(QStringLiteral("^[0-9a-f]{64}\\z"));
        if (!node.match(n).hasMatch())
            return std::nullopt;
        a.n = n;
    }
    if (q.hasQueryItem(QStringLiteral("via"))) {
        auto via = home_record::canonicalHub(q.queryItemValue(QStringLiteral("via"), QUrl::FullyDecoded));
        if (!via || !via->endsWith(u"/hub"))
            return std::nullopt;
        a.via = *via;
    }
    return a;
}

QString QuorvelRelayAddress::text() const {
    QString out = QStringLiteral("quorvel-relay://") + relay;
    QStringList parts;
    if (n)
        parts << QStringLiteral("n=") + *n;
    // A slash becomes %2F, so "/hub" is written as "%2Fhub", and an "&" inside the value cannot
    // start a new item.
    if (via)
        parts << QStringLiteral("via=") + QString::fromLatin1(QUrl::toPercentEncoding(*via));
    if (!parts.isEmpty())
        out += u'?' + parts.join(u'&');
    return out;
}

bool QuorvelRelayAddress::isRelayId(const QString &text) {
    // The \z matches only at the very end, where "$" would also accept a final line feed.
    static const QRegularExpression p(QStringLiteral("^[0-9a-f]{32}\\z"));
    return p.match(text).hasMatch();
}

} // namespace quorvel
