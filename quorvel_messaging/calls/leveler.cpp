/*
 * Evens out how loud people sound by turning their level readings into smoothed gains for the
 * call's media. LevelerCore does the arithmetic and keeps an estimate and a gain per person.
 * AutoLeveler feeds it at each change of the followed levels and hands on only gains that have
 * moved far enough, noting them in _applied. The media is a plain pointer, so it is used only
 * while the tracked levels object still exists.
 */
#include "quorvel_messaging/calls/leveler.h"

#include "stelvane_voice/gst/leveler_media.h"
#include "stelvane_voice/rtc/levels_value.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

using stelvane::voice::LevelMap;

namespace {

// About -30.5 dB. Quieter readings leave the estimate alone, so pauses in speech do not push the
// gain up.
constexpr double kHeardAbove = 0.03;
// The share of the remaining gap closed at each reading.
constexpr double kEstimateRate = 0.06;
constexpr double kGainRate = 0.12;
constexpr double kHandOnStep = 0.03;
constexpr double kLeastGain = 0.25;
constexpr double kMostGain = 3.5;

} // namespace

LevelerCore::LevelerCore(double targetDb, double maxBoostDb, double maxCutDb)
    : _targetDb(targetDb)
    , _maxBoostDb(maxBoostDb)
    , _maxCutDb(maxCutDb)
{
}

const QHash<QString, double> &LevelerCore::feed(const LevelMap &levels)
{
    const QString me = QStringLiteral("me");
    for (const auto &[person, level] : levels.entries()) {
        if (person == me)
            continue;
        if (level > kHeardAbove) {
            const double loudness = 20.0 * std::log10(level);
            const auto it = _estimates.find(person);
            // The first audible reading is taken whole; later ones only pull the estimate towards
            // them.
            if (it == _estimates.end())
                _estimates.insert(person, loudness);
            else
                *it += (loudness - *it) * kEstimateRate;
        }
        const auto estimate = _estimates.constFind(person);
        if (estimate == _estimates.constEnd())
            continue;
        // With the default limits an estimate of -10 dB asks for -12, is held at -9 and gives a
        // factor of about 0.355. From 1.0 the first step then reaches about 0.923.
        const double correction = std::clamp(_targetDb - *estimate, -_maxCutDb, _maxBoostDb);
        const double wanted = std::pow(10.0, correction / 20.0);
        const double old = _gains.value(person, 1.0);
        _gains.insert(person, old + (wanted - old) * kGainRate);
    }
    // Somebody who leaves the levels is forgotten, and starts again from a gain of 1.0 on return.
    for (auto it = _estimates.begin(); it != _estimates.end();)
        it = levels.contains(it.key()) ? std::next(it) : _estimates.erase(it);
    for (auto it = _gains.begin(); it != _gains.end();)
        it = levels.contains(it.key()) ? std::next(it) : _gains.erase(it);
    return _gains;
}

void LevelerCore::reset()
{
    _estimates.clear();
    _gains.clear();
}

AutoLeveler::AutoLeveler()
    : _check([] { return false; }) // off until start-up hands in the plug-in check
{
}

double AutoLeveler::dbOf(const QString &person) const
{
    const double gain = _core.gains().value(person, 0.0);
    return gain > 0 ? 20.0 * std::log10(gain) : 0.0;
}

bool AutoLeveler::active() const
{
    return _levels && _check && _check();
}

void AutoLeveler::follow(stelvane::voice::LevelsValue *levels, stelvane::voice::LevelerMedia *media)
{
    // A notifier that went away with its call counts as another one.
    if (levels == _levels.data() && (levels || !_attached))
        return;
    QObject::disconnect(_listening);
    clear(); // still with the old media, so its gains lose this leveller's people
    _levels = levels;
    _media = levels ? media : nullptr;
    _attached = levels != nullptr;
    if (levels)
        _listening = connect(levels, &stelvane::voice::LevelsValue::changed, this, &AutoLeveler::heard);
}

void AutoLeveler::heard()
{
    if (!_levels)
        return;
    if (!_check || !_check()) {
        // Gains are taken back once when the check stops holding; after that the empty table skips
        // the work.
        if (!_core.gains().isEmpty())
            clear();
        return;
    }
    const QHash<QString, double> gains = _core.feed(_levels->value());
    for (auto it = _applied.begin(); it != _applied.end();)
        it = gains.contains(it.key()) ? std::next(it) : _applied.erase(it);
    bool handed = false;
    for (auto it = gains.cbegin(); it != gains.cend(); ++it) {
        const QString &person = it.key();
        const double gain = it.value();
        const auto was = _applied.constFind(person);
        // Compared with the gain last handed on, not the last reading, so small steps add up until
        // they reach 0.03.
        if (was != _applied.constEnd() && std::abs(*was - gain) < kHandOnStep)
            continue;
        _applied.insert(person, gain);
        handed = true;
        if (!_media) // a call whose media takes no gains
            continue;
        // A gain of exactly 1.0 changes nothing, so the entry is removed instead of set.
        if (gain != 1.0) {
            _media->setLevelerGain(person, std::clamp(gain, kLeastGain, kMostGain));
            _media->applyPlayback(person);
        } else if (_media->hasLevelerGain(person)) {
            _media->removeLevelerGain(person);
            _media->applyPlayback(person);
        }
    }
    if (handed)
        Q_EMIT changed();
}

void AutoLeveler::clear()
{
    // The media owns its levels: without them it is gone too.
    if (_media && _levels) {
        // People are looked up in the core's gains, so this has to come before the reset.
        for (auto it = _core.gains().cbegin(); it != _core.gains().cend(); ++it)
            if (_media->hasLevelerGain(it.key())) {
                _media->removeLevelerGain(it.key());
                _media->applyPlayback(it.key());
            }
    }
    _core.reset();
    _applied.clear();
    Q_EMIT changed();
}

} // namespace quorvel
