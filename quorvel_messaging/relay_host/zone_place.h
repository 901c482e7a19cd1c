#pragma once

// This device's place from its time zone: a city and coordinates the hosted
// relay may tell the network, found without any location service.

#include <QString>

#include <optional>
#include <utility>

namespace quorvel::relay_host {

struct ZonePlace {
    QString name;
    double lat = 0;
    double lon = 0;
};

namespace zone_place {
// The place of TZ, else of the local-time link, else of /etc/timezone, looked
// up in the system's zone tables; none when any of it is missing. Never fails.
std::optional<ZonePlace> thisDeviceZonePlace();
// The same over given sources, for tests.
std::optional<ZonePlace> zonePlaceFrom(const std::optional<QString> &tz, const QString &localtimeLink,
                                       const QString &timezoneFile, const QString &zoneinfoFolder);
std::optional<ZonePlace> zonePlaceIn(const QString &table, const QString &zone);
// (latitude, longitude) of "+4043-07400" and its form with seconds.
std::optional<std::pair<double, double>> zoneCoordinates(const QString &text);
// The zone named by a local-time link's target ("…/zoneinfo/Europe/Paris").
std::optional<QString> zoneOfLink(const QString &target);
} // namespace zone_place

} // namespace quorvel::relay_host
