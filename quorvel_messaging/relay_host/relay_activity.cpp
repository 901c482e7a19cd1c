/*
 * Writes the relay's activity entries as JSON and reads them back. Each entry is an object with
 * the time in milliseconds ("at"), the event's name ("e") and, where there is one, the circle's
 * name ("c"). Reading drops an entry it can't understand and keeps the others.
 */
#include "quorvel_messaging/relay_host/relay_activity.h"

#include "stelvane_base/json.h"

#include <array>

namespace quorvel::relay_host {

using stelvane::Json;

namespace {

// Kept in the order of RelayEvent, whose values are the indexes. These names are what gets saved,
// so renaming one makes entries already saved under it unreadable.
constexpr std::array<const char *, 11> kNames = {
    "started",       "paused",    "capReached", "monthStarted", "diskLow",       "diskOk",
    "limitsChanged", "circleOn",  "circleOff",  "offNetwork",   "backOnNetwork",
};

} // namespace

QString relayEventName(RelayEvent event)
{
    return QString::fromLatin1(kNames.at(size_t(event)));
}

std::optional<RelayEvent> relayEventNamed(const QString &name)
{
    for (size_t i = 0; i < kNames.size(); ++i)
        if (name == QLatin1String(kNames[i]))
            return RelayEvent(i);
    return std::nullopt;
}

Json RelayActivity::toJson() const
{
    Json o{{"at", at.toMSecsSinceEpoch()}, {"e", stelvane::toStd(relayEventName(event))}};
    // Left out when there is no circle, rather than written as null.
    if (circle)
        o["c"] = stelvane::toStd(*circle);
    return o;
}

std::optional<RelayActivity> RelayActivity::fromJson(const Json &v)
{
    if (!v.is_object())
        return std::nullopt;
    auto at = v.find("at");
    if (at == v.end() || !at->is_number_integer())
        return std::nullopt;
    const auto ms = stelvane::jsonInteger(*at);
    const auto name = stelvane::jsonText(v, "e");
    if (!ms || !name)
        return std::nullopt;
    const auto event = relayEventNamed(*name);
    // An event name not in the table drops the entry instead of turning it into another event.
    if (!event)
        return std::nullopt;
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(*ms);
    if (!when.isValid())
        return std::nullopt;
    return RelayActivity{when, *event, stelvane::jsonText(v, "c")};
}

QString RelayActivity::writeAll(const std::vector<RelayActivity> &log)
{
    Json list = Json::array();
    // The log runs newest first, so the cap cuts off the oldest: of 60 entries, 0 to 49 are
    // written.
    for (size_t i = 0; i < log.size() && i < size_t(kMost); ++i)
        list.push_back(log[i].toJson());
    return QString::fromUtf8(stelvane::dumpJson(list));
}

std::vector<RelayActivity> RelayActivity::readAll(const Json &list)
{
    std::vector<RelayActivity> out;
    if (!list.is_array())
        return out;
    // The cap is applied in writing only; a longer list is read whole.
    for (const Json &e : list)
        if (auto a = fromJson(e))
            out.push_back(std::move(*a));
    return out;
}

std::vector<RelayActivity> RelayActivity::readAll(const QString &text)
{
    // Text that does not parse gives an empty log, not an error.
    const auto parsed = stelvane::parseJson(text.toUtf8());
    return parsed ? readAll(*parsed) : std::vector<RelayActivity>{};
}

} // namespace quorvel::relay_host
