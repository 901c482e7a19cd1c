#pragma once

#include "stelvane_voice/record/recording_meter.h"
#include "stelvane_voice/record/recording_mix.h"

#include <QString>

#include <vector>

namespace stelvane::voice::record {

// One person's track on a desk: "me" for the user, else the person's id.
struct DeskTrack {
    QString key;
    bool live = false; // the person is present (always for "me")
    QString name;
    bool operator==(const DeskTrack &) const = default;
};

// What the recording screens see of a live take or a reopened recording.
// The implementer is a change notifier.
class RecordingDesk {
public:
    virtual ~RecordingDesk() = default;
    virtual std::vector<DeskTrack> tracks() const = 0;
    virtual std::vector<double> markers() const = 0;
    virtual RecordingMix &mix() = 0;
    virtual RecordingMeter &meter() = 0;
    // Each at the desk's present position; mute and solo over every track.
    virtual void setFader(const QString &key, double gain) = 0;
    virtual void setMuted(const QString &key, bool on) = 0;
    virtual void setSolo(const QString &key, bool on) = 0;
};

} // namespace stelvane::voice::record
