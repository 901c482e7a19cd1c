/*
 * Turns a relay snapshot into JSON and back, and adds up its per-room figures. Reading goes
 * through small helpers that give a missing or wrongly typed field a default, so one bad field
 * leaves the others readable; a time past the date limit is the exception and throws HostingError.
 * Series and room maps are read only up to a fixed number of entries. Optional values that hold
 * nothing are left out when writing, and an absent one reads back as empty.
 */
#include "quorvel_messaging/relay_host/relay_stats.h"

#include "quorvel_messaging/relay_host/hosting_error.h"
#include "stelvane_base/json.h"

#include <cmath>
#include <limits>

namespace quorvel::relay_host {

using stelvane::Json;

namespace {

constexpr int kMostSeriesLooked = 1000;
constexpr int kMostRoomsLooked = 5000;
// In milliseconds this is 100 million days after the start of 1970.
constexpr double kMostDateMs = 8.64e15;

// A whole number from any JSON number, truncated toward zero; none for
// anything else or a number that is not finite.
std::optional<qint64> truncated(const Json &v)
{
    if (v.is_number_integer())
        return stelvane::jsonInteger(v);
    if (!v.is_number_float())
        return std::nullopt;
    const double d = v.get<double>();
    if (!std::isfinite(d))
        return std::nullopt;
    // Casting a double outside qint64's range is undefined, so large values are clamped first. The
    // bound sits a little under the real limit of about 9.223e18: 9.21e18 already gives the
    // maximum.
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(d));
}

// The result refers into o, or to a static null that outlives the call, so o must stay alive while
// it is used.
const Json &field(const Json &o, const char *key)
{
    static const Json none;
    auto it = o.find(key);
    return it == o.end() ? none : *it;
}

// Missing, non-numeric and negative values all become 0: 7.9 gives 7, -3 gives 0.
qint64 count(const Json &o, const char *key)
{
    const auto n = truncated(field(o, key));
    return n && *n >= 0 ? *n : 0;
}

std::optional<QDateTime> timeOf(const Json &o, const char *key)
{
    // The type is checked before count() is used, since count() would turn a missing time into 0,
    // the start of 1970. A negative number does end up there.
    const Json &v = field(o, key);
    if (!v.is_number())
        return std::nullopt;
    const qint64 ms = count(o, key);
    // truncated() has already clamped huge numbers, so 1e300 arrives here as the largest qint64
    // and is refused like any other time past the limit.
    if (double(ms) > kMostDateMs)
        throw HostingError(QStringLiteral("It can't be reached just now."));
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// Keeps "not reported" apart from a reported zero, which count() alone can't do.
std::optional<qint64> maybeCount(const Json &o, const char *key)
{
    if (!field(o, key).is_number())
        return std::nullopt;
    return count(o, key);
}

// A malformed entry is skipped and the rest keep their order: [[3, 4.7], [1], [5, 6]] gives (3, 4)
// and (5, 6). Negative numbers pass through here, unlike in count().
std::vector<RelayStats::Pair> seriesOf(const Json &v)
{
    std::vector<RelayStats::Pair> out;
    if (!v.is_array())
        return out;
    int looked = 0;
    for (const Json &e : v) {
        // Skipped entries count too, so a long list of bad ones can't stretch the loop.
        if (looked++ >= kMostSeriesLooked)
            break;
        if (!e.is_array() || e.size() != 2 || !e[0].is_number() || !e[1].is_number())
            continue;
        const auto a = truncated(e[0]), b = truncated(e[1]);
        if (a && b)
            out.emplace_back(*a, *b);
    }
    return out;
}

QMap<QString, qint64> roomsOf(const Json &v)
{
    QMap<QString, qint64> out;
    if (!v.is_object())
        return out;
    int looked = 0;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (looked++ >= kMostRoomsLooked)
            break;
        if (const auto n = truncated(it.value()))
            out.insert(stelvane::toQString(it.key()), *n);
    }
    return out;
}

Json seriesJson(const std::vector<RelayStats::Pair> &series)
{
    Json out = Json::array();
    for (const auto &[a, b] : series)
        out.push_back(Json::array({a, b}));
    return out;
}

Json roomsJson(const QMap<QString, qint64> &rooms)
{
    Json out = Json::object();
    // QMap iterates in key order, so equal maps give the same sequence of keys.
    for (auto it = rooms.begin(); it != rooms.end(); ++it)
        out[stelvane::toStd(it.key())] = it.value();
    return out;
}

} // namespace

Json RelayStats::toJson() const
{
    Json o = Json::object();
    o["up"] = up;
    o["down"] = down;
    o["minute"] = seriesJson(minute);
    o["hour"] = seriesJson(hour);
    o["day"] = seriesJson(day);
    o["month"] = stelvane::toStd(month);
    o["monthUp"] = monthUp;
    o["monthDown"] = monthDown;
    o["monthCap"] = monthCap;
    if (resets)
        o["resets"] = resets->toMSecsSinceEpoch();
    o["messages"] = messages;
    o["files"] = files;
    o["hops"] = hops;
    o["history"] = history;
    o["given"] = given;
    o["historyBytes"] = historyBytes;
    o["filesBytes"] = filesBytes;
    o["heldBytes"] = heldBytes;
    if (oldestKept)
        o["oldestKept"] = oldestKept->toMSecsSinceEpoch();
    o["diskByRoom"] = roomsJson(diskByRoom);
    o["trafficByRoom"] = roomsJson(trafficByRoom);
    o["hopsNow"] = hopsNow;
    o["hopsAll"] = hopsAll;
    if (driveFree)
        o["driveFree"] = *driveFree;
    if (driveTotal)
        o["driveTotal"] = *driveTotal;
    o["diskLow"] = diskLow;
    o["capped"] = capped;
    o["connections"] = connections;
    return o;
}

RelayStats RelayStats::fromJson(const Json &v)
{
    RelayStats s;
    if (!v.is_object())
        return s;
    s.up = count(v, "up");
    s.down = count(v, "down");
    s.minute = seriesOf(field(v, "minute"));
    s.hour = seriesOf(field(v, "hour"));
    s.day = seriesOf(field(v, "day"));
    s.month = stelvane::jsonText(v, "month").value_or(QString());
    s.monthUp = count(v, "monthUp");
    s.monthDown = count(v, "monthDown");
    s.monthCap = count(v, "monthCap");
    s.resets = timeOf(v, "resets");
    s.messages = count(v, "messages");
    s.files = count(v, "files");
    s.hops = count(v, "hops");
    s.history = count(v, "history");
    s.given = count(v, "given");
    s.historyBytes = count(v, "historyBytes");
    s.filesBytes = count(v, "filesBytes");
    s.heldBytes = count(v, "heldBytes");
    s.oldestKept = timeOf(v, "oldestKept");
    s.diskByRoom = roomsOf(field(v, "diskByRoom"));
    s.trafficByRoom = roomsOf(field(v, "trafficByRoom"));
    s.hopsNow = count(v, "hopsNow");
    s.hopsAll = count(v, "hopsAll");
    s.driveFree = maybeCount(v, "driveFree");
    s.driveTotal = maybeCount(v, "driveTotal");
    // Only a real JSON boolean counts; 1 or "true" reads as false.
    s.diskLow = field(v, "diskLow").is_boolean() && field(v, "diskLow").get<bool>();
    s.capped = field(v, "capped").is_boolean() && field(v, "capped").get<bool>();
    s.connections = count(v, "connections");
    return s;
}

// An unknown room adds 0 and a room named twice is added twice: with a at 100 and b at 50, the
// list a, b, c gives 150 and a, a gives 200.
qint64 RelayStats::diskOf(const QStringList &rooms) const
{
    qint64 sum = 0;
    for (const QString &r : rooms)
        sum += diskByRoom.value(r, 0);
    return sum;
}

qint64 RelayStats::trafficOf(const QStringList &rooms) const
{
    qint64 sum = 0;
    for (const QString &r : rooms)
        sum += trafficByRoom.value(r, 0);
    return sum;
}

} // namespace quorvel::relay_host
