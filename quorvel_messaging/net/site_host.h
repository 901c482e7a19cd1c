#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

// The network's own hosts: public site, relay domain (the default relay
// host), the first official relay under it, short links and the
// phone-text service.
const QStringList &siteHosts();
// The public site's origin, the start of every shared link.
QString siteOrigin();
// The network's default relay address (a secure WebSocket address on /hub).
QString defaultRelayAddress();

// Whether the host (trimmed, lower-cased, one "www." dropped) is one of the
// network's own hosts. A port, path or scheme never matches.
bool isSiteHost(const QString &host);

} // namespace quorvel
