/*
 * Turns the system's time zone into a city name and coordinates. thisDeviceZonePlace supplies the
 * environment and the system paths, and zonePlaceFrom settles on one zone name, the first source
 * that yields one winning. That name is then searched in the zone tables through zonePlaceIn,
 * which hands the matching row's position to zoneCoordinates. Failure at any step comes back as an
 * empty optional.
 */
#include "quorvel_messaging/relay_host/zone_place.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace quorvel::relay_host::zone_place {

std::optional<std::pair<double, double>> zoneCoordinates(const QString &text)
{
    // Latitude has two degree digits and longitude three, so the signs and widths alone split the
    // text: "+4043-07400" gives 40 and 43, then 074 and 00, with both seconds groups empty.
    static const QRegularExpression form(
        QStringLiteral("^([+-])(\\d{2})(\\d{2})(\\d{2})?([+-])(\\d{3})(\\d{2})(\\d{2})?\\z"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // The sign is applied to the whole sum, so "-0030" becomes -0.5; a sign put on the degrees
    // alone would be lost at zero.
    auto part = [&](int sign, int deg, int min, int sec) {
        const double v = m.captured(deg).toDouble() + m.captured(min).toDouble() / 60.0 +
                         (m.captured(sec).isEmpty() ? 0.0 : m.captured(sec).toDouble() / 3600.0);
        return m.captured(sign) == u"-" ? -v : v;
    };
    return std::make_pair(part(1, 2, 3, 4), part(5, 6, 7, 8));
}

std::optional<ZonePlace> zonePlaceIn(const QString &table, const QString &zone)
{
    for (const QString &line : table.split(u'\n')) {
        if (line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u'\t');
        // Trimming lets the last column match even when the line ends in a carriage return.
        if (fields.size() < 3 || fields[2].trimmed() != zone)
            continue;
        const auto at = zoneCoordinates(fields[1].trimmed());
        if (!at)
            return std::nullopt;
        // The last part names the city: "America/New_York" becomes "New York".
        QString name = zone.section(u'/', -1);
        name.replace(u'_', u' ');
        return ZonePlace{name, at->first, at->second};
    }
    return std::nullopt;
}

std::optional<QString> zoneOfLink(const QString &target)
{
    const int at = target.indexOf(QLatin1String("zoneinfo/"));
    if (at < 0)
        return std::nullopt;
    // 9 is the length of "zoneinfo/".
    const QString zone = target.mid(at + 9);
    if (zone.isEmpty())
        return std::nullopt;
    return zone;
}

std::optional<ZonePlace> zonePlaceFrom(const std::optional<QString> &tz, const QString &localtimeLink,
                                       const QString &timezoneFile, const QString &zoneinfoFolder)
{
    std::optional<QString> zone;
    if (tz) {
        QString t = *tz;
        if (t.startsWith(u':'))
            t.remove(0, 1);
        // A value without a slash, such as "UTC", names no city, so the search goes on to the
        // link.
        if (t.contains(u'/'))
            zone = t;
    }
    if (!zone) {
        const QFileInfo link(localtimeLink);
        // exists() is false for a link whose target is missing, yet its target text still names
        // the zone. A plain file has no target and falls through to the next source.
        if (link.exists() || link.isSymLink())
            zone = zoneOfLink(link.symLinkTarget());
    }
    if (!zone && QFileInfo::exists(timezoneFile)) {
        QFile f(timezoneFile);
        if (f.open(QIODevice::ReadOnly))
            zone = QString::fromUtf8(f.readAll()).trimmed();
    }
    if (!zone || zone->isEmpty())
        return std::nullopt;
    for (const char *name : {"zone1970.tab", "zone.tab"}) {
        QFile f(zoneinfoFolder + u'/' + QLatin1String(name));
        if (!f.exists() || !f.open(QIODevice::ReadOnly))
            continue;
        // The second table is tried when the first lacks the zone or holds unreadable coordinates
        // for it.
        if (auto place = zonePlaceIn(QString::fromUtf8(f.readAll()), *zone))
            return place;
    }
    return std::nullopt;
}

std::optional<ZonePlace> thisDeviceZonePlace()
{
    const QByteArray tz = qgetenv("TZ");
    return zonePlaceFrom(qEnvironmentVariableIsSet("TZ") ? std::optional<QString>(QString::fromUtf8(tz))
                                                         : std::nullopt,
                         QStringLiteral("/etc/localtime"), QStringLiteral("/etc/timezone"),
                         QStringLiteral("/usr/share/zoneinfo"));
}

} // namespace quorvel::relay_host::zone_place
