/*
 * Grows each track's list of tenths, overwrites its present level, and latches a clip mark that
 * later quiet levels do not put out.
 */
#include "stelvane_voice/record/recording_meter.h"

namespace stelvane::voice::record {

void RecordingMeter::add(const QString &key, const std::vector<double> &tenths, Now now)
{
    std::vector<double> &kept = _levels[key];
    kept.insert(kept.end(), tenths.begin(), tenths.end());
    _now.insert(key, now);
    // The present peak counts too, so a clip can show before its tenth is finished.
    bool clips = now.peak >= kClipsAt;
    for (double t : tenths)
        clips = clips || t >= kClipsAt;
    if (clips)
        _clipped.insert(key);
}

void RecordingMeter::clear()
{
    _levels.clear();
    _now.clear();
    _clipped.clear();
    Q_EMIT changed();
}

void RecordingMeter::clearClip(const QString &key)
{
    if (_clipped.remove(key))
        Q_EMIT changed();
}

} // namespace stelvane::voice::record
