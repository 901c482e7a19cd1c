#pragma once

// What a call being joined or run still waits for, as one line above its
// people: a stage and a detail, or nothing when the call is fully up.

#include "stelvane_voice/rtc/stats_report.h"

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace quorvel {

class VoiceSession;

struct CallWait {
    static constexpr qint64 micWaitMs = 8000; // "Starting the microphone" at most this long after the join

    QString stage;
    QString detail;

    QString line() const { return stage + u' ' + detail; }
    bool operator==(const CallWait &) const = default;

    // joining: the service is joining this very call's space.
    static std::optional<CallWait> of(const VoiceSession &call, bool joining,
                                      const QMap<QString, stelvane::voice::PeerLink> &links, bool micReady,
                                      const std::function<QString(const QString &person)> &nameOf);
};

} // namespace quorvel
