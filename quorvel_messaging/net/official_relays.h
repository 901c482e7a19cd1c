#pragma once

// The network's twenty official relays, known from a fixed table. The first
// (Seattle) is the default relay itself and keeps the records that every
// official relay shares.

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace quorvel {

struct OfficialRelay {
    QString code; // three lower-case letters
    QString city;
    double longitude = 0; // degrees east
    double latitude = 0;  // degrees north
    QString country;      // two-letter country code

    bool shared() const;
    // The relay's host: the default relay host for the first, else its code
    // and a dot before it; where the hosts are set, the one set (which may
    // carry a ":port").
    QString host() const;
    QString hub() const;
    // Whether an address names this relay (scheme, port and path aside;
    // the port counts where a set host carries one).
    bool isAt(const QString &address) const;
};

namespace official_relays {

// The default relay host, a setting of the build.
QString defaultRelayHost();
const std::array<OfficialRelay, 20> &all();

// Where the twenty relays are reached, in table order ("host" or
// "host:port"); any other list (empty): the network's own hosts. A setting
// of the build that tests point at relays on loopback.
void setHosts(const QStringList &hosts);

std::optional<OfficialRelay> officialRelayAt(const QString &address);
// The default hub for an official relay's address; other addresses unchanged.
QString sharedHubFor(const QString &address);
// Where rooms are kept for a device on the address: the keeper the relay
// named, else the shared hub.
QString roomsKeptAt(const QString &address, const std::optional<QString> &keeper);
bool soulsKeptElsewhere(const QString &address);

} // namespace official_relays
} // namespace quorvel
