/*
 * Holds the calculations behind the level readings, apart from timers and connections: smoothing,
 * link rating, the decision about the loopback meter and the microphone's level from statistics.
 * The functions in levels depend only on their arguments. MeterSilencer and MicEnergy remember
 * their previous call, so their results depend on the order of calls. A reading is smoothed
 * against the published map first, and moved then tells whether the result is worth publishing.
 */
#include "stelvane_voice/rtc/levels.h"

#include <algorithm>
#include <cmath>

namespace stelvane::voice {

LevelMap::LevelMap(std::initializer_list<std::pair<QString, double>> entries)
{
    for (const auto &[person, level] : entries)
        set(person, level);
}

std::optional<double> LevelMap::get(const QString &person) const
{
    for (const auto &[p, level] : _entries)
        if (p == person)
            return level;
    return std::nullopt;
}

void LevelMap::set(const QString &person, double level)
{
    for (auto &entry : _entries)
        if (entry.first == person) {
            entry.second = level;
            return;
        }
    _entries.emplace_back(person, level);
}

namespace levels {

LevelMap smoothed(const LevelMap &published, const LevelMap &raw)
{
    LevelMap next;
    const auto step = [&](const QString &person) {
        // Somebody missing from either map counts as 0. From 0.2 with a raw 1.0 the step gives
        // 0.68; if the next reading lacks that person, it gives 0.51.
        const double previous = published.get(person).value_or(0.0);
        const double target = raw.get(person).value_or(0.0);
        const double rate = target > previous ? 0.6 : 0.25;
        next.set(person, previous + (target - previous) * rate);
    };
    for (const auto &entry : published.entries())
        step(entry.first);
    for (const auto &entry : raw.entries())
        if (!published.contains(entry.first))
            step(entry.first);
    return next;
}

bool moved(const LevelMap &published, const LevelMap &next)
{
    if (next.size() != published.size())
        return true;
    // With equal sizes a swapped person still shows: the missing level counts as -1, so even a new
    // 0 differs by 1.
    for (const auto &[person, level] : next.entries())
        if (std::abs(level - published.get(person).value_or(-1.0)) > 0.01)
            return true;
    return false;
}

namespace {

std::optional<double> number(const QVariantMap &values, const char *key)
{
    const QVariant v = values.value(QLatin1String(key));
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return v.toDouble();
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<double> roundTrip(const StatsReports &reports)
{
    std::optional<double> found;
    for (const StatsReport &r : reports) {
        if (r.type != QLatin1String("candidate-pair"))
            continue;
        const bool inUse = r.values.value(QStringLiteral("nominated")).toBool()
            || r.values.value(QStringLiteral("state")).toString() == QLatin1String("succeeded");
        const auto rtt = number(r.values, "currentRoundTripTime");
        // With pairs at 0.05 s and 0.3 s the answer is 0.3.
        if (inUse && rtt)
            found = std::max(found.value_or(0.0), *rtt);
    }
    return found;
}

PeerLink rated(PeerLink current, double roundTripSeconds)
{
    if (current != PeerLink::connected && current != PeerLink::poor)
        return current;
    return roundTripSeconds > 0.4 ? PeerLink::poor : PeerLink::connected;
}

QString meterApart(const QString &sdp, const QString &streamId, const QString &trackId)
{
    QString out = sdp;
    // Empty ids are skipped because replacing an empty string would insert the prefix all through
    // the text.
    if (!trackId.isEmpty())
        out.replace(trackId, kMeterPrefix + trackId);
    if (!streamId.isEmpty())
        out.replace(streamId, kMeterPrefix + streamId);
    return out;
}

bool meterOfferUsable(const QString &offerSdp, const QString &micTrackId)
{
    return !micTrackId.isEmpty() && offerSdp.contains(micTrackId);
}

bool loopbackAudible(bool hearSelf, bool hasPeer)
{
    return hearSelf && !hasPeer;
}

MeterStep meterUpkeep(const MeterState &s)
{
    // A native level makes the meter needless unless the user wants to hear themselves. The
    // opening flag prevents a second start while one is under way.
    if (!s.hasPeer && !s.meterOut && !s.opening && (!s.nativeLevel || s.hearSelf) && s.seen)
        return MeterStep::open;
    // Being unseen alone gives keep here; LevelReader closes the meter itself when the call is
    // hidden.
    if (s.hasPeer && s.meterOut)
        return MeterStep::close;
    return MeterStep::keep;
}

} // namespace levels

SilenceStep MeterSilencer::step(const QString &trackId, bool enabled, bool audible)
{
    SilenceStep out;
    if (enabled != audible)
        out.enable = audible;
    const auto it = _silenced.constFind(trackId);
    // The stored value is "silenced", the opposite of audible. A new track that is enabled but not
    // to be heard gets enable false and volume 0; the next call, with it disabled, asks for
    // nothing.
    if (it == _silenced.constEnd() || *it != !audible) {
        _silenced.insert(trackId, !audible);
        out.volume = audible ? 1.0 : 0.0;
    }
    return out;
}

std::optional<double> MicEnergy::level(const QVariantMap &values)
{
    if (const auto direct = levels::number(values, "audioLevel"))
        return direct;
    const auto energy = levels::number(values, "totalAudioEnergy");
    const auto duration = levels::number(values, "totalSamplesDuration");
    if (!energy || !duration)
        return std::nullopt;
    const auto earlierEnergy = _lastEnergy;
    const auto earlierDuration = _lastDuration;
    // Stored before the check below, so that after a counter restart the next report is compared
    // with the new values.
    _lastEnergy = energy;
    _lastDuration = duration;
    // A duration that hasn't grown means no new samples or a restarted counter; leaving here also
    // avoids dividing by zero.
    if (!earlierEnergy || !earlierDuration || *duration <= *earlierDuration)
        return std::nullopt;
    // Energy going from 0.10 to 0.14 over one more second gives 0.04, whose root is a level of
    // 0.2. A negative difference is raised to 0 before the root.
    const double perSecond = (*energy - *earlierEnergy) / (*duration - *earlierDuration);
    return std::clamp(std::sqrt(std::max(perSecond, 0.0)), 0.0, 1.0);
}

void MicEnergy::clear()
{
    _lastEnergy.reset();
    _lastDuration.reset();
}

} // namespace stelvane::voice
