#pragma once

// Watching one file of a files space together in a live call. The shared
// state (which file, where, the position and whether it plays) travels as
// "wt" call messages; the member who started the file repeats the position
// every five seconds while it plays. The video page attaches its player
// engine, which is kept within 1.5 s of the shared position, and reports the
// user's play, pause, skip and seek. One per client, handed down from start-up.

#include "quorvel_messaging/files/space_file.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_base/clock.h"
#include "stelvane_voice/video/video_now.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace stelvane {
class Timer;
}
namespace stelvane::voice::video {
class VideoEngine;
}

namespace quorvel {

class Circles;
class Voice;
class VoiceSession;

struct Watching {
    SpaceFile file;
    QString space; // the files space's seed
    QString by;    // "me", or the starter's call id
    stelvane::voice::video::Micros position{0};
    bool playing = false;
    qint64 atMs = 0; // steady time on this device when the record was made

    // The position now: moving on with the clock while it plays.
    stelvane::voice::video::Micros now() const;
    Watching moved(bool playing, stelvane::voice::video::Micros position) const;
    // {"f", "s", "p", "g"}.
    QVariantMap toWire() const;
    // None when "f" is no space file, "s" no text, or "p" present and no number.
    static std::optional<Watching> fromWire(const QString &from, const QVariantMap &message);
};

// The files space of a seed: a circle's space (circles and their spaces in
// order), else one of the spaces service's channels; none otherwise.
std::optional<VoiceChannel> filesSpaceOf(const QString &seed, const Circles *circles, const Voice *voice);

struct WatchSetup {
    std::function<VoiceSession *()> liveCall;
};

class WatchTogether : public QObject {
    Q_OBJECT
public:
    explicit WatchTogether(WatchSetup setup, QObject *parent = nullptr);
    ~WatchTogether() override;

    void follow();
    void followSession(VoiceSession *call);
    VoiceSession *session() const;

    const std::optional<Watching> &watching() const { return _watching; }
    stelvane::voice::video::VideoEngine *engine() const;
    bool beating() const { return _heartbeat != nullptr; }

    void start(const SpaceFile &file, const VoiceChannel &space);
    void stop();
    void attach(stelvane::voice::video::VideoEngine *engine);
    void detach(stelvane::voice::video::VideoEngine *engine);
    void user(bool playing, stelvane::voice::video::Micros position);

    // A received "wt": taken only from a member of the followed call, at
    // most 12 from each in any ten seconds.
    void _heard(const QString &from, const QVariantMap &message);

    static constexpr qint64 heartbeatMs = 5000;
    static constexpr qint64 mostDriftUs = 1500000;
    static constexpr int rateMessages = 12;
    static constexpr qint64 rateWindowMs = 10000;

Q_SIGNALS:
    void changed();

private:
    void _beat();
    void _stopBeat();
    void _apply();
    bool _allowed(const QString &from);

    WatchSetup _setup;
    QPointer<VoiceSession> _call;
    std::optional<Watching> _watching;
    QPointer<stelvane::voice::video::VideoEngine> _engine;
    QPointer<stelvane::Timer> _heartbeat;
    std::map<QString, std::deque<qint64>> _rate;
};

} // namespace quorvel
