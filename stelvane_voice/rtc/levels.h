#pragma once

#include "stelvane_voice/rtc/stats_report.h"

#include <QHash>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace stelvane::voice {

// Sound levels (0..1) by person id, in publishing order; "me" is the user.
class LevelMap {
public:
    LevelMap() = default;
    LevelMap(std::initializer_list<std::pair<QString, double>> entries);

    std::optional<double> get(const QString &person) const;
    bool contains(const QString &person) const { return get(person).has_value(); }
    void set(const QString &person, double level); // keeps the person's place
    int size() const { return int(_entries.size()); }
    bool empty() const { return _entries.empty(); }
    const std::vector<std::pair<QString, double>> &entries() const { return _entries; }
    bool operator==(const LevelMap &) const = default;

private:
    std::vector<std::pair<QString, double>> _entries;
};

namespace levels {

// How often the levels are read while the call is seen.
inline constexpr int kTickMs = 150;
// Round-trip times are checked at most this often on tapped peers.
inline constexpr int kRttCheckMs = 3000;
// The loopback copy of the microphone carries this before its ids.
inline const QString kMeterPrefix = QStringLiteral("quorvel-meter-");

// One smoothing step: rises take 0.6 of the way, falls 0.25; a person no longer
// measured decays towards 0 and stays. Published persons first, then new ones.
LevelMap smoothed(const LevelMap &published, const LevelMap &raw);

// Whether next is worth waking listeners for: a person came or went, or some
// level moved by more than 0.01 (a new person counts as -1 before).
bool moved(const LevelMap &published, const LevelMap &next);

// The largest round-trip time of the nominated or succeeded candidate pairs,
// or nothing when no report has one.
std::optional<double> roundTrip(const StatsReports &reports);

// A link re-rated by its round-trip time: poor above 0.4 s, else connected;
// links that are not up (connecting, reconnecting, failed) are not rated.
PeerLink rated(PeerLink current, double roundTripSeconds);

// The offer rewritten for the loopback's receiving side, so that its copy of
// the microphone cannot be taken for the microphone itself.
QString meterApart(const QString &sdp, const QString &streamId, const QString &trackId);

// Whether the loopback may be heard: only in the audio test with the
// hear-yourself switch on and nobody else connected.
bool loopbackAudible(bool hearSelf, bool hasPeer);

// Whether a loopback offer can carry the microphone: its track id is known
// and occurs in the offer; otherwise the meter is given up.
bool meterOfferUsable(const QString &offerSdp, const QString &micTrackId);

enum class MeterStep { keep, open, close };
struct MeterState {
    bool hasPeer = false;
    bool meterOut = false;
    bool opening = false;
    bool nativeLevel = false;
    bool hearSelf = false;
    bool seen = false;
};
// The meter exists only while the user is alone and the call is seen.
MeterStep meterUpkeep(const MeterState &s);

} // namespace levels

// The user's own level from a loopback's sending-side statistics: the
// reported audio level, else the root of the energy per second of the
// samples added since the previous report (the first report only remembers).
class MicEnergy {
public:
    std::optional<double> level(const QVariantMap &values);
    void clear();

private:
    std::optional<double> _lastEnergy;
    std::optional<double> _lastDuration;
};

// What silencing does to one received loopback track: whether to switch it,
// and the playback volume to set (once per change of audibility).
struct SilenceStep {
    std::optional<bool> enable;
    std::optional<double> volume;
};

// Remembers, per loopback track, whether it was last silenced, so that the
// volume is only set when that changes.
class MeterSilencer {
public:
    SilenceStep step(const QString &trackId, bool enabled, bool audible);
    void clear() { _silenced.clear(); }

private:
    QHash<QString, bool> _silenced;
};

// Which remote track of a person is tapped: the peer object and the track id.
struct VoiceTrack {
    qint64 link = 0;
    QString track;
    bool operator==(const VoiceTrack &) const = default;
};
using VoiceTracks = QHash<QString, VoiceTrack>;

} // namespace stelvane::voice
