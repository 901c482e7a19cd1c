#pragma once

#include "stelvane_voice/rtc/levels.h"

#include <QCoro/QCoroTask>

#include <QStringList>

namespace stelvane::voice {

// What the level reading needs of the call's peer connections and of the
// loopback meter. The media engine fills it; every read may throw, and the
// reading then goes on without it.
class LevelSources {
public:
    virtual ~LevelSources() = default;

    // Persons with a peer, and whether that peer has a connection yet.
    virtual QStringList peers() const = 0;
    virtual bool hasConnection(const QString &person) const = 0;
    virtual QCoro::Task<StatsReports> peerStats(QString person) = 0;
    // Only the levels of peerStats() (its "media-source" and "inbound-rtp"
    // sound reports), from the tracks' own readings: the connection is not
    // asked, so they cost next to nothing at every reading.
    virtual StatsReports peerLevels(const QString &person) const = 0;

    // The link state shown for a person (none when not shown) and its update.
    virtual std::optional<PeerLink> link(const QString &person) const = 0;
    virtual void setLink(const QString &person, PeerLink link) = 0;

    // The loopback meter: its sending and receiving connections.
    virtual bool meterOut() const = 0;
    virtual bool meterIn() const = 0;
    virtual bool meterOpening() const = 0;
    virtual QCoro::Task<StatsReports> meterOutStats() = 0;
    virtual QCoro::Task<StatsReports> meterInStats() = 0;
    // Started, not waited for; each clears the meter's energy memory itself.
    virtual void openMeter() = 0;
    virtual void closeMeter() = 0;
    // Applies the loopback's silencing to its received tracks.
    virtual QCoro::Task<void> silenceSink() = 0;

    // A microphone stream exists and none of its audio tracks is enabled.
    virtual bool micMuted() const = 0;
};

// What the level reading needs of the native voice-effects side.
class NativeVoiceLevels {
public:
    virtual ~NativeVoiceLevels() = default;

    virtual bool offersLevels() const = 0; // per-person taps and levels
    // Levels by person clamped to 0..1, or nothing.
    virtual QCoro::Task<std::optional<LevelMap>> levels() = 0;
    // The user's own microphone level, 0 when it fails.
    virtual QCoro::Task<double> ownLevel() = 0;
    virtual QCoro::Task<bool> hear(QString person, QString trackId) = 0;
    virtual QCoro::Task<void> unhear(QString person) = 0;
};

} // namespace stelvane::voice
