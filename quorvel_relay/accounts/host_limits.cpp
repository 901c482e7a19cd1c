/*
 * Turns the host's limits from JSON into a checked struct and back, and splits the disk among
 * circles by weight. fromJson reads its numbers through countOf, which yields -1 for anything
 * unusable, so one range test can reject the whole object. The encoded JSON text doubles as
 * identity: operator== compares it and qHash hashes it, so a field left out of toJson would take
 * no part in either.
 */
#include "quorvel_relay/accounts/host_limits.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel::relay {

using stelvane::Json;

namespace {

constexpr qint64 kMost = std::numeric_limits<qint64>::max();
constexpr qint64 kMostWeight = 9007199254740992LL;

// A finite number >= 0 truncated toward zero (clamped to 64 bits); else -1.
qint64 countOf(const Json &value)
{
    // The unsigned test has to come first: is_number_integer is true for unsigned numbers too, and
    // reading one above 2^63 - 1 as signed would make it negative.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        return v > std::uint64_t(kMost) ? kMost : qint64(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        return v < 0 ? -1 : v;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d) || d < 0)
            return -1;
        const double t = std::trunc(d);
        // The bound is 2^63, the first double past the range of qint64; casting it would be
        // undefined, so such values become kMost.
        return t >= 9.2233720368547758e18 ? kMost : qint64(t);
    }
    return -1;
}

qint64 member(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    return it == obj.end() ? -1 : countOf(*it);
}

} // namespace

std::optional<HostLimits> HostLimits::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    auto v = value.find("v");
    if (v == value.end() || !v->is_number() || v->get<double>() != 1.0)
        return std::nullopt;
    HostLimits l;
    l.disk = member(value, "disk");
    l.up = member(value, "up");
    l.down = member(value, "down");
    l.month = member(value, "month");
    const qint64 reset = member(value, "resetDay");
    // A missing or unusable member arrives as -1 and fails here. Fractions were already cut, so a
    // resetDay of 28.9 passes as 28.
    if (l.disk < kLeastDisk || l.up < 0 || l.down < 0 || l.month < 0 || reset < 1 || reset > 28)
        return std::nullopt;
    l.resetDay = int(reset);
    auto drive = value.find("drive");
    l.drive = drive != value.end() && drive->is_string() ? stelvane::toQString(drive->get<std::string>()) : QString();
    l.wifiOnly = stelvane::jsonBool(value, "wifiOnly");
    l.directWhenDown = stelvane::jsonBool(value, "directWhenDown");
    l.isPublic = stelvane::jsonBool(value, "public");
    auto shares = value.find("shares");
    if (shares != value.end())
        l.shares = sharesOf(*shares);
    return l;
}

// Entries that are negative or not numeric are left out and so weigh 1 in weightOf, while a kept 0
// gives its key no bytes.
QMap<QString, qint64> HostLimits::sharesOf(const Json &value)
{
    QMap<QString, qint64> out;
    if (!value.is_object())
        return out;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it.value().is_number())
            continue;
        const qint64 w = countOf(it.value());
        // Beyond 2^53 a JSON number is no exact integer; the bound also keeps
        // the share products within 128 bits.
        if (w >= 0)
            out.insert(stelvane::toQString(it.key()), std::min<qint64>(w, kMostWeight));
    }
    return out;
}

Json HostLimits::toJson() const
{
    Json shareObj = Json::object();
    for (auto it = shares.begin(); it != shares.end(); ++it) // QMap: code-unit order
        shareObj[stelvane::toStd(it.key())] = it.value();
    return Json{{"v", 1},          {"disk", disk},          {"up", up},
                {"down", down},    {"month", month},        {"resetDay", resetDay},
                {"wifiOnly", wifiOnly}, {"drive", stelvane::toStd(drive)},
                {"directWhenDown", directWhenDown}, {"public", isPublic}, {"shares", shareObj}};
}

QByteArray HostLimits::encode() const
{
    return QByteArray::fromStdString(toJson().dump());
}

qint64 HostLimits::weightOf(const QString &key) const
{
    return shares.value(key, 1);
}

std::vector<std::pair<QString, qint64>> HostLimits::shareBytes(const QStringList &keys) const
{
    std::vector<std::pair<QString, qint64>> out;
    if (keys.isEmpty())
        return out;
    // Weights and products can pass 64 bits: all share arithmetic is 128-bit.
    __int128 total = 0;
    for (const QString &k : keys)
        total += weightOf(k);
    // With all weights zero there is nothing to divide by, so each key gets 0 bytes.
    if (total == 0) {
        for (const QString &k : keys)
            out.emplace_back(k, 0);
        return out;
    }
    const __int128 d = disk;
    const __int128 quot = d / total;
    const __int128 rem = d % total;
    __int128 sum = 0;
    for (const QString &k : keys) {
        const __int128 w = weightOf(k);
        // Equals disk * w / total rounded down. Disk 1000000000 over three keys of weight 1: quot
        // 333333333, rem 1, each part 333333333, sum 999999999, left 1.
        const __int128 part = quot * w + (rem * w) / total;
        sum += part;
        out.emplace_back(k, qint64(part));
    }
    const __int128 left = d - sum;
    if (left != 0) {
        // The first key with a weight above 0 takes the bytes lost to rounding, 333333334 in the
        // example; zero-weight keys stay at 0.
        for (auto &[k, part] : out) {
            if (weightOf(k) > 0) {
                part = qint64(__int128(part) + left);
                break;
            }
        }
    }
    return out;
}

size_t qHash(const HostLimits &limits, size_t seed)
{
    return ::qHash(limits.encode(), seed);
}

} // namespace quorvel::relay
