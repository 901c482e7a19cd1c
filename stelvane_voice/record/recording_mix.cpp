/*
 * Turns fader, mute and solo edits into per-track gain curves. Each setter hands its edit to
 * change(), which compares gain() before and after it and records a point only for tracks whose
 * gain moved. gainAt() reads a curve by binary search, so its points must stay in rising sample
 * order.
 */
#include "stelvane_voice/record/recording_mix.h"

#include <algorithm>

namespace stelvane::voice::record {

double gainAt(const GainCurve &curve, qint64 sample)
{
    // The first point past the sample; the one before it holds.
    const auto after = std::upper_bound(curve.begin(), curve.end(), sample, [](qint64 s, const CurvePoint &p) { return s < p.sample; });
    return after == curve.begin() ? 1.0 : std::prev(after)->gain;
}

double RecordingMix::gain(const QString &key) const
{
    // Tested before solo, so a track both muted and soloed stays silent.
    if (_mutes.contains(key))
        return 0;
    if (!_solos.isEmpty() && !_solos.contains(key))
        return 0;
    return fader(key);
}

void RecordingMix::setFader(const QString &key, qint64 sample, double gain)
{
    gain = std::clamp(gain, 0.0, 2.0);
    if (gain == fader(key))
        return;
    // A fader at 1.0 is removed, as fader() gives 1.0 for a missing key; the map holds only moved
    // faders.
    change(sample, {key}, [&] {
        if (gain == 1.0)
            _faders.remove(key);
        else
            _faders.insert(key, gain);
    });
}

void RecordingMix::setMuted(const QString &key, bool on, qint64 sample, const QStringList &others)
{
    if (on == muted(key))
        return;
    change(sample, QStringList{key} + others, [&] {
        if (on)
            _mutes.insert(key);
        else
            _mutes.remove(key);
    });
}

void RecordingMix::setSolo(const QString &key, bool on, qint64 sample, const QStringList &others)
{
    if (on == soloed(key))
        return;
    change(sample, QStringList{key} + others, [&] {
        if (on)
            _solos.insert(key);
        else
            _solos.remove(key);
    });
}

void RecordingMix::clear()
{
    _faders.clear();
    _mutes.clear();
    _solos.clear();
    _curves.clear();
    ++_changes;
    Q_EMIT changed();
}

void RecordingMix::change(qint64 sample, const QStringList &keys, const std::function<void()> &action)
{
    QStringList once;
    for (const QString &k : keys)
        if (!once.contains(k))
            once << k;
    std::vector<double> before;
    for (const QString &k : once)
        before.push_back(gain(k));
    action();
    const qint64 at = std::max<qint64>(sample, 0);
    for (qsizetype i = 0; i < once.size(); ++i) {
        const double now = gain(once[i]);
        if (now == before[size_t(i)])
            continue;
        GainCurve &curve = _curves[once[i]];
        // Keeps samples strictly rising. With the last point at 4800, a change at 4000 rewrites
        // that point's gain and leaves it at 4800.
        if (curve.empty() || curve.back().sample < at)
            curve.push_back({now, at});
        else
            curve.back().gain = now;
    }
    // Counted even when no curve changed, as when a muted track's fader moves.
    ++_changes;
    Q_EMIT changed();
}

} // namespace stelvane::voice::record
