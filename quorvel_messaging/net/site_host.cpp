/*
 * Keeps the network's fixed hosts and addresses, and tests a host by exact match against the list.
 */
#include "quorvel_messaging/net/site_host.h"

namespace quorvel {

const QStringList &siteHosts() {
    static const QStringList hosts{
        QStringLiteral("quorvel.net"),
        QStringLiteral("quorvelrelay.net"),
        QStringLiteral("sea.quorvelrelay.net"),
        QStringLiteral("qvl.link"),
        QStringLiteral("quorveltext.net"),
    };
    return hosts;
}

QString siteOrigin() { return QStringLiteral("https://quorvel.net"); }

QString defaultRelayAddress() { return QStringLiteral("wss://quorvelrelay.net/hub"); }

bool isSiteHost(const QString &host) {
    QString h = host.trimmed().toLower();
    if (h.startsWith(u"www."))
        h = h.mid(4);
    return siteHosts().contains(h);
}

} // namespace quorvel
