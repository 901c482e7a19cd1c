/*
 * Ties a link to its relay by an "@host" tail and tells when that relay is not the one in use.
 * What mark appends, split takes off again; elsewhere decides on the host split finds, and
 * elsewhereWords puts the answer into words.
 */
#include "quorvel_messaging/friends/link_relay.h"

#include "quorvel_messaging/net/home_record.h"
#include "stelvane_base/words.h"

namespace quorvel {

bool LinkRelay::goodHost(const QString &host) { return goodRelayHost(host); }

QString LinkRelay::mark(const QString &link, const QString &host) {
    const QString h = host.toLower();
    return goodHost(h) ? link + QLatin1Char('@') + h : link;
}

std::pair<QString, std::optional<QString>> LinkRelay::split(const QString &text) {
    // The last "@" counts, since the link may hold earlier ones: "a@b#c@host" gives "a@b#c" and
    // "host" if goodHost accepts it.
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return {text, std::nullopt};
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    // An "@" before the first "#" is part of the link, so "x@y#z" comes back whole.
    if (hash >= 0 && at < hash)
        return {text, std::nullopt};
    const QString host = text.mid(at + 1).toLower();
    if (!goodHost(host))
        return {text, std::nullopt};
    return {text.left(at), host};
}

std::optional<QString> LinkRelay::elsewhere(const QString &link, const std::function<bool(const QString &)> &counts,
                                            const QString &hostInUse) {
    const auto host = split(link).second;
    // The split host is in lower case, so hostInUse must be too; an empty counts is passed over.
    if (!host || *host == hostInUse || (counts && counts(*host)))
        return std::nullopt;
    return host;
}

QString LinkRelay::elsewhereWords(const QString &host, const QString &inUseWords, bool space) {
    // Looked up whole in the language in use; the host goes in first, the
    // relay's words (which may hold anything) last.
    const QString english =
        space ? QStringLiteral("This space is on the relay {host}, and you use {relay}. A circle and its spaces are on "
                               "the relay they were made on: to join, use that relay first (Settings › Routes › Relay "
                               "server).")
              : QStringLiteral("This circle is on the relay {host}, and you use {relay}. A circle and its spaces are on "
                               "the relay they were made on: to join, use that relay first (Settings › Routes › Relay "
                               "server).");
    // The lookup needs the placeholders still in place, so they are filled afterwards.
    return stelvane::words::t(english)
        .replace(QStringLiteral("{host}"), host)
        .replace(QStringLiteral("{relay}"), inUseWords);
}

} // namespace quorvel
