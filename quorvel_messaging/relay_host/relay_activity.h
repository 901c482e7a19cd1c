#pragma once

// The hosted relay's short activity log: notable events, newest first, at
// most 50, kept as JSON text in the settings.

#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

namespace quorvel::relay_host {

enum class RelayEvent {
    started,
    paused,
    capReached,
    monthStarted,
    diskLow,
    diskOk,
    limitsChanged,
    circleOn,
    circleOff,
    offNetwork,
    backOnNetwork,
};

QString relayEventName(RelayEvent event);
std::optional<RelayEvent> relayEventNamed(const QString &name);

struct RelayActivity {
    static constexpr int kMost = 50;

    QDateTime at;
    RelayEvent event = RelayEvent::started;
    std::optional<QString> circle; // the circle's name, for circleOn and circleOff

    bool operator==(const RelayActivity &) const = default;

    nlohmann::ordered_json toJson() const;
    static std::optional<RelayActivity> fromJson(const nlohmann::ordered_json &value);
    // JSON text of the first 50 entries.
    static QString writeAll(const std::vector<RelayActivity> &log);
    // The entries that read, in order; empty when the text is not a JSON list.
    static std::vector<RelayActivity> readAll(const QString &text);
    static std::vector<RelayActivity> readAll(const nlohmann::ordered_json &list);
};

} // namespace quorvel::relay_host
