#pragma once

#include "stelvane_voice/rtc/levels.h"
#include "stelvane_voice/rtc/levels_value.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QPointer>

#include <optional>

namespace QCoro {
template <typename T> class Task;
}

namespace stelvane {
class Timer;
}

namespace stelvane::voice {

class LevelSources;
class NativeVoiceLevels;

// The level machinery of a call's media: reads everybody's level every
// 150 ms while the call is seen, smooths and publishes it, rates links by
// their round-trip time, keeps the loopback meter only while the user is
// alone, and keeps the native voice taps in line with the wanted tracks.
class LevelReader : public QObject {
    Q_OBJECT
public:
    LevelReader(LevelSources &sources, NativeVoiceLevels &native, QObject *parent = nullptr);
    ~LevelReader() override;

    const LevelMap &levels() const { return _levels.value(); }
    // The published levels, for those who follow them.
    LevelsValue &levelsValue() { return _levels; }
    bool micHeard() const { return _micHeard; }
    bool following() const { return _following; }
    bool reading() const { return _reading; }
    const VoiceTracks &tapsInForce() const { return _tapsInForce; }

    // Wired to the call (micHeard starts over) or unwired (levels emptied).
    void setFollowing(bool on);
    void setSeen(bool seen); // runs the visibility step when it changes
    bool seen() const { return _seen; }
    void setNativeLevel(bool on) { _nativeLevel = on; }
    void setHearSelf(bool on) { _hearSelf = on; }
    bool hearSelf() const { return _hearSelf; }
    void setVoiceTracks(const VoiceTracks &tracks) { _voiceTracks = tracks; }
    MicEnergy &micEnergy() { return _energy; }
    // The meter could not be opened: it is tried again after a pause that
    // doubles with each failure in a row (1 s up to 30 s), said once in the
    // log. A new microphone lets it be tried at the next reading.
    void meterFailed(const QString &why);
    void meterSourceChanged();

    // One reading, unless one is running; the failure, if any, goes on.
    QCoro::Task<void> read();
    QCoro::Task<void> readOnce();
    // Brings the native taps in line with the wanted voice tracks.
    QCoro::Task<void> syncTaps();
    // Follows the call's visibility (timer, empty levels, meter, taps).
    QCoro::Task<void> seenChanged();

Q_SIGNALS:
    void micHeardChanged();

private:
    // Adds each peer's level to raw, and gives it back.
    QCoro::Task<LevelMap> readPeers(bool rttDue, QSet<QString> tapped, LevelMap raw);
    void upkeepMeter();  // opens or closes the meter as the call needs it
    bool rttCheckDue();  // true once per round-trip check period
    // Rates a shown link by the round trip last read of it, if any.
    void rate(const QString &person, std::optional<double> roundTrip);
    void publish(const LevelMap &raw);

    LevelSources &_sources;
    NativeVoiceLevels &_native;
    Timer *_timer = nullptr;
    LevelsValue _levels;
    bool _micHeard = false;
    bool _following = false;
    bool _seen = true;
    bool _reading = false;
    bool _nativeLevel = false;
    bool _hearSelf = false;
    bool _syncingTaps = false;
    std::optional<qint64> _lastRttCheck;
    QHash<QString, double> _roundTrips; // by person, from the last check
    MicEnergy _energy;
    VoiceTracks _voiceTracks;
    VoiceTracks _tapsInForce;
    VoiceTracks _tapsRefused;
    int _meterFailures = 0;         // in a row, since it last opened
    qint64 _meterRetryAt = 0;       // steady ms; meaningful while failures > 0
};

} // namespace stelvane::voice
