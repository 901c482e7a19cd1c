#pragma once

// The desktop music app's sound, taken from the sound server: while it
// runs, the app's streams play into a sink of our own, whose sound goes on
// to where they played before (so the user still hears it) and is captured
// as a sound track. Only the app's sound is taken, never the rest of what
// the computer plays. Ending puts the streams back where they were.

#include "stelvane_voice/gst/media_track.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace stelvane::voice {

class AppCapture {
public:
    // server: the sound server's address, "" for the user's own; app: the
    // app's name as its streams give it (their application name, id or
    // program), compared without letter case.
    AppCapture(QString server, QString app);
    ~AppCapture();
    AppCapture(const AppCapture &) = delete;
    AppCapture &operator=(const AppCapture &) = delete;

    static constexpr int rateHz = 48000;

    // The sound server answers.
    QCoro::Task<bool> reachable();
    // The capture's track, made when there is none; throws PlatformFailure
    // "sound" when the sound can't be taken.
    gst::TrackRef begin();
    void end();
    const gst::TrackRef &track() const { return _track; }
    // The capture's sample rate; 0 while there is none.
    int rate() const { return _track ? rateHz : 0; }
    double level() const { return _track ? _track->audioLevel() : 0.0; }

    // While a sink is set, the capture is cut into lossless chunks
    // (ChunkCutter), handed over on the capture's streaming thread.
    using ChunkSink = std::function<void(QByteArray chunk)>;
    void pack(ChunkSink sink);

    struct Pulse;

private:
    std::shared_ptr<Pulse> _pulse;
    gst::TrackRef _track;
};

} // namespace stelvane::voice
