/*
 * Lays the shared music's levels over the call's and passes on the changes of both. Connections
 * and the music's level reading exist only while the listener count is above zero, so each
 * listen(true) needs its listen(false).
 */
#include "quorvel_messaging/call_addons/merged_levels.h"

#include "quorvel_messaging/call_addons/spotify_music.h"
#include "stelvane_voice/rtc/levels_value.h"

namespace quorvel {

MergedLevels::MergedLevels(stelvane::voice::LevelsValue *calls, SpotifyMusic *music, QObject *parent)
    : QObject(parent), _calls(calls), _music(music)
{
}

MergedLevels::~MergedLevels()
{
    // Listeners that never signed off would otherwise leave the music's levels being read.
    if (_listeners > 0 && _music)
        _music->watchLevels(false);
}

stelvane::voice::LevelMap MergedLevels::value() const
{
    stelvane::voice::LevelMap merged = _calls ? _calls->value() : stelvane::voice::LevelMap{};
    // Music entries are set last, so they win where both maps have the same key.
    if (_music) {
        const QMap<QString, double> &music = _music->levels();
        for (auto it = music.cbegin(); it != music.cend(); ++it)
            merged.set(it.key(), it.value());
    }
    return merged;
}

void MergedLevels::listen(bool on)
{
    // A surplus sign-off is ignored, which keeps the count from going below zero.
    if (!on && _listeners == 0)
        return;
    _listeners += on ? 1 : -1;
    if (on && _listeners == 1) {
        if (_calls)
            _callsSaid = connect(_calls, &stelvane::voice::LevelsValue::changed, this, &MergedLevels::changed);
        if (_music) {
            _musicSaid = connect(_music, &SpotifyMusic::levelsChanged, this, &MergedLevels::changed);
            _music->watchLevels(true);
        }
    } else if (!on && _listeners == 0) {
        disconnect(_callsSaid);
        disconnect(_musicSaid);
        if (_music)
            _music->watchLevels(false);
    }
}

} // namespace quorvel
