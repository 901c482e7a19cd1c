#pragma once

// One snapshot of what a relay is doing: rates, traffic series, the month's
// totals and cap, traffic by kind, disk use, connections and per-room use.
// A relay managed from another device sends the same record as JSON.

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace quorvel::relay_host {

struct RelayStats {
    using Pair = std::pair<qint64, qint64>; // up, down

    qint64 up = 0;
    qint64 down = 0;
    std::vector<Pair> minute; // each second of the last minute, oldest first
    std::vector<Pair> hour;   // each minute of the last hour
    std::vector<Pair> day;    // each quarter hour of the last day
    QString month;
    qint64 monthUp = 0;
    qint64 monthDown = 0;
    qint64 monthCap = 0;
    std::optional<QDateTime> resets;
    qint64 messages = 0;
    qint64 files = 0;
    qint64 hops = 0;
    qint64 history = 0;
    qint64 given = 0;
    qint64 historyBytes = 0;
    qint64 filesBytes = 0;
    qint64 heldBytes = 0;
    std::optional<QDateTime> oldestKept;
    QMap<QString, qint64> diskByRoom;
    QMap<QString, qint64> trafficByRoom;
    qint64 hopsNow = 0;
    qint64 hopsAll = 0;
    std::optional<qint64> driveFree;
    std::optional<qint64> driveTotal;
    bool diskLow = false;
    bool capped = false;
    qint64 connections = 0;

    bool operator==(const RelayStats &) const = default;

    nlohmann::ordered_json toJson() const;
    // Tolerant of a relay of another version: anything but an object gives
    // the empty snapshot. Throws HostingError for a time beyond the range of
    // dates.
    static RelayStats fromJson(const nlohmann::ordered_json &value);

    qint64 diskOf(const QStringList &rooms) const;
    qint64 trafficOf(const QStringList &rooms) const;
};

} // namespace quorvel::relay_host
