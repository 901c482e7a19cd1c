#pragma once

// The platform's side of the music app's host, one per platform: the
// Linux one beside the host, the Windows one in spotify_host_windows.cpp.

#include "stelvane_voice/sound/spotify_host.h"

#include <QByteArray>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace stelvane::voice {

struct SpotifyHost::Native {
    using ChunkSink = std::function<void(QByteArray chunk)>;

    explicit Native(SpotifySetup setup);
    ~Native();

    QCoro::Task<QVariantMap> able();
    QCoro::Task<QVariantList> now();
    // Refusals throw PlatformFailure with a trouble code.
    QCoro::Task<void> play(QString track);
    QCoro::Task<void> pause();
    QCoro::Task<void> resume();
    // The capture of the app's sound; the flags are the call's echo
    // cancelling, noise suppression and automatic gain. Throws "sound".
    gst::TrackRef begin(bool echo, bool noise, bool gain);
    void end();
    const gst::TrackRef &track() const;
    double level() const;
    int rate() const;
    // Lossless chunks on the capture's thread while a sink is set.
    void pack(ChunkSink sink);

    // Called on this thread when the app quit.
    std::function<void()> onQuit;

    struct Parts;
    std::unique_ptr<Parts> parts;
};

} // namespace stelvane::voice
