/*
 * Holds the fixed table of official relays and decides whether an address belongs to one of them.
 * An address is reduced to its lower-case host and compared with each relay in table order, using
 * either the hosts given to setHosts() or names built from the default host. The first row is the
 * shared relay, and the room helpers map any official address to its hub. The host list is
 * process-wide state with no lock, and it takes effect for every relay at once, so it belongs
 * before the first lookup.
 */
#include "quorvel_messaging/net/official_relays.h"

#include "quorvel_messaging/net/site_host.h"

#include <QUrl>

namespace quorvel {

namespace {

QStringList &hostsSetting()
{
    static QStringList hosts;
    return hosts;
}

// Relays are matched by code, so a copy such as the one officialRelayAt() returns still finds its
// row.
int indexOf(const OfficialRelay &relay)
{
    const auto &table = official_relays::all();
    for (int i = 0; i < int(table.size()); ++i)
        if (table[i].code == relay.code)
            return i;
    return -1;
}

// The set host of a relay, when the hosts are set.
std::optional<QString> setHostOf(const OfficialRelay &relay)
{
    const QStringList &hosts = hostsSetting();
    const int i = indexOf(relay);
    // Set hosts are matched to relays by position, so a list of any other length than the table is
    // ignored as a whole; with 19 entries every relay falls back to its built name.
    if (hosts.size() != int(official_relays::all().size()) || i < 0)
        return std::nullopt;
    return hosts[i];
}

int defaultPort(const QString &scheme)
{
    return scheme == u"ws" || scheme == u"http" ? 80 : 443;
}

QString hostOf(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    if (!url.isValid())
        return {};
    return url.host().toLower();
}

} // namespace

// The shared relay is whichever stands first in the table, so moving the rows changes which one it
// is.
bool OfficialRelay::shared() const
{
    return code == official_relays::all().front().code;
}

QString OfficialRelay::host() const
{
    if (const auto set = setHostOf(*this))
        return *set;
    const QString base = official_relays::defaultRelayHost();
    // Without set hosts the shared relay uses the default host itself and the others put their
    // code in front, so "mex" gives "mex." followed by that host.
    return shared() ? base : code + u'.' + base;
}

QString OfficialRelay::hub() const
{
    return QStringLiteral("wss://") + host() + QStringLiteral("/hub");
}

bool OfficialRelay::isAt(const QString &address) const
{
    const QString h = hostOf(address);
    if (h.isEmpty())
        return false;
    if (const auto set = setHostOf(*this)) {
        const QUrl mine(QStringLiteral("https://") + *set);
        const QUrl there(address.trimmed(), QUrl::TolerantMode);
        if (h != mine.host().toLower())
            return false;
        return mine.port() == -1 || there.port(defaultPort(there.scheme().toLower())) == mine.port();
    }
    if (!shared())
        return h == host();
    // Besides its name with the code in front, the shared relay is recognised under the hosts that
    // isSiteHost() accepts.
    return h == code + u'.' + official_relays::defaultRelayHost() || isSiteHost(h);
}

namespace official_relays {

QString defaultRelayHost()
{
    // Worked out on first use and then kept for the life of the process.
    static const QString host = QUrl(defaultRelayAddress()).host().toLower();
    return host;
}

void setHosts(const QStringList &hosts)
{
    hostsSetting() = hosts;
}

// Each row gives code, city, longitude, latitude and country, longitude first. The order carries
// meaning: the first row is the shared relay, and setHosts() lists its hosts in the same order, so
// a new row changes the length that list must have.
const std::array<OfficialRelay, 20> &all()
{
    static const std::array<OfficialRelay, 20> table{{
        {QStringLiteral("sea"), QStringLiteral("Seattle"), -122.3, 47.6, QStringLiteral("US")},
        {QStringLiteral("mex"), QStringLiteral("Mexico City"), -99.1, 19.4, QStringLiteral("MX")},
        {QStringLiteral("yto"), QStringLiteral("Toronto"), -79.4, 43.7, QStringLiteral("CA")},
        {QStringLiteral("ewr"), QStringLiteral("New Jersey"), -74.2, 40.7, QStringLiteral("US")},
        {QStringLiteral("scl"), QStringLiteral("Santiago"), -70.7, -33.4, QStringLiteral("CL")},
        {QStringLiteral("sao"), QString::fromUtf8("São Paulo"), -46.6, -23.5, QStringLiteral("BR")},
        {QStringLiteral("mad"), QStringLiteral("Madrid"), -3.7, 40.4, QStringLiteral("ES")},
        {QStringLiteral("lhr"), QStringLiteral("London"), -0.1, 51.5, QStringLiteral("GB")},
        {QStringLiteral("cdg"), QStringLiteral("Paris"), 2.4, 48.9, QStringLiteral("FR")},
        {QStringLiteral("ams"), QStringLiteral("Amsterdam"), 4.9, 52.4, QStringLiteral("NL")},
        {QStringLiteral("fra"), QStringLiteral("Frankfurt"), 8.7, 50.1, QStringLiteral("DE")},
        {QStringLiteral("sto"), QStringLiteral("Stockholm"), 18.1, 59.3, QStringLiteral("SE")},
        {QStringLiteral("waw"), QStringLiteral("Warsaw"), 21.0, 52.2, QStringLiteral("PL")},
        {QStringLiteral("jnb"), QStringLiteral("Johannesburg"), 28.0, -26.2, QStringLiteral("ZA")},
        {QStringLiteral("tlv"), QStringLiteral("Tel Aviv"), 34.8, 32.1, QStringLiteral("IL")},
        {QStringLiteral("bom"), QStringLiteral("Mumbai"), 72.9, 19.1, QStringLiteral("IN")},
        {QStringLiteral("sgp"), QStringLiteral("Singapore"), 103.8, 1.4, QStringLiteral("SG")},
        {QStringLiteral("icn"), QStringLiteral("Seoul"), 126.9, 37.6, QStringLiteral("KR")},
        {QStringLiteral("nrt"), QStringLiteral("Tokyo"), 139.7, 35.7, QStringLiteral("JP")},
        {QStringLiteral("syd"), QStringLiteral("Sydney"), 151.2, -33.9, QStringLiteral("AU")},
    }};
    return table;
}

std::optional<OfficialRelay> officialRelayAt(const QString &address)
{
    for (const OfficialRelay &relay : all()) {
        if (relay.isAt(address))
            return relay;
    }
    return std::nullopt;
}

// An address at "mex" gives the hub of the first row, while an address that is not official comes
// back unchanged.
QString sharedHubFor(const QString &address)
{
    return officialRelayAt(address) ? all().front().hub() : address;
}

QString roomsKeptAt(const QString &address, const std::optional<QString> &keeper)
{
    // A named keeper wins outright, even when its text is empty; the address is looked at only
    // when there is none.
    if (keeper)
        return *keeper;
    return sharedHubFor(address);
}

// True only for an official relay other than the shared one. An address that is not official gives
// false, as does the shared relay.
bool soulsKeptElsewhere(const QString &address)
{
    const auto relay = officialRelayAt(address);
    return relay && !relay->shared();
}

} // namespace official_relays
} // namespace quorvel
