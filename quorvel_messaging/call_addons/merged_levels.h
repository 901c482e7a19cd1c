#pragma once

// The call's speaking levels with the shared music's level over them: the
// music shows as one more voice, "music". Listening here listens on both
// sources, and keeps the music's level read.

#include "stelvane_voice/rtc/levels_value.h"

#include <QObject>
#include <QPointer>

namespace quorvel {

class SpotifyMusic;

class MergedLevels : public QObject {
    Q_OBJECT
public:
    MergedLevels(stelvane::voice::LevelsValue *calls, SpotifyMusic *music, QObject *parent = nullptr);
    ~MergedLevels() override;

    // A copy of the call's map with the music's entries set over it.
    stelvane::voice::LevelMap value() const;
    // Listeners come and go in pairs of calls; the first one starts the
    // music's reading, the last one stops it.
    void listen(bool on);
    int listeners() const { return _listeners; }
    bool sameSources(const MergedLevels &other) const { return _calls == other._calls && _music == other._music; }

Q_SIGNALS:
    void changed();

private:
    QPointer<stelvane::voice::LevelsValue> _calls;
    QPointer<SpotifyMusic> _music;
    int _listeners = 0;
    QMetaObject::Connection _callsSaid, _musicSaid;
};

} // namespace quorvel
