#pragma once

#include <QString>
#include <QVariantMap>

#include <vector>

namespace stelvane::voice {

// One statistics report of a peer connection, shaped as the browser API
// gives them: its type ("inbound-rtp", "media-source", "candidate-pair", ...)
// and its values by name.
struct StatsReport {
    QString type;
    QVariantMap values;
};
using StatsReports = std::vector<StatsReport>;

// The state of the link with one person.
enum class PeerLink { connecting, connected, poor, reconnecting, failed };

} // namespace stelvane::voice
