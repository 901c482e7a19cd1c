#pragma once

// The public share: how much disk the hosted relay lends to everyone on the
// network, and how the choice is written into its limits.

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace quorvel::relay_host {

struct PublicShareView {
    QString state = QStringLiteral("off"); // "off", "public", "waiting" or "full"
    std::optional<qint64> waitMs;
    qint64 chunks = 0;
    qint64 copies = 0;
    qint64 bytes = 0;
    bool operator==(const PublicShareView &) const = default;
};

size_t qHash(const PublicShareView &view, size_t seed = 0);

namespace public_share {
// The public store's byte budget from a limits map.
qint64 publicDiskOf(const nlohmann::ordered_json &limits);
// A new limits map with "public" set; an empty map starts from the default limits.
nlohmann::ordered_json limitsWithPublic(const nlohmann::ordered_json &limits, bool on);
} // namespace public_share

} // namespace quorvel::relay_host
