#include "quorvel_messaging/friends/link_relay.h"

#include <QRegularExpression>

namespace quorvel {

bool LinkRelay::goodHost(const QString &host) {
    static const QRegularExpression pattern(QStringLiteral(
        "^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?)*(:[0-9]{1,5})?$"));
    return !host.isEmpty() && host.size() <= 120 && pattern.match(host).hasMatch();
}

QString LinkRelay::mark(const QString &link, const QString &host) {
    const QString h = host.toLower();
    return goodHost(h) ? link + QLatin1Char('@') + h : link;
}

std::pair<QString, std::optional<QString>> LinkRelay::split(const QString &text) {
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return {text, std::nullopt};
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    if (hash >= 0 && at < hash)
        return {text, std::nullopt};
    const QString host = text.mid(at + 1).toLower();
    if (!goodHost(host))
        return {text, std::nullopt};
    return {text.left(at), host};
}

} // namespace quorvel
