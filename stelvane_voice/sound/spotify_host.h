#pragma once

// The desktop side of the method channel "quorvel/spotify": the desktop
// music app driven and captured for the shared call music.
//
// "able" → {"system", "installed", "running"}; "now" → one map for every
// media source ("app", "state", "id", "name", "artist", "art", "length",
// "position" in ms); "play" {"id": track id}; "pause"; "resume";
// "begin" {"echo", "noise", "gain"} → the capture's track id; "end";
// "level" → 0..1; "rate" → samples a second; "pack" {"on"}.
// It calls back "quit" {} when the app leaves and, while packing,
// "chunk" {"bytes": one lossless chunk of 16-bit stereo at 48 kHz}.
// Refusals are PlatformFailure whose sentence is a trouble code.
//
// On Linux the app is its player on the session bus and its sound is
// taken from the sound server. On Windows (10, version 2004 or later) the
// system's media sessions and the app's process loopback do the same.

#include "stelvane_voice/gst/media_track.h"
#include "stelvane_voice/platform_channel.h"

#include <QObject>
#include <QString>

#include <memory>

namespace stelvane::voice {

struct SpotifySetup {
    // The sound server's address and the bus's; "" for the user's own.
    QString server = {};
    QString bus = {};
    // The app's name on the bus and in its sound streams.
    QString app = QStringLiteral("spotify");
};

class SpotifyHost : public PlatformChannel {
public:
    static inline const QString channel = QStringLiteral("quorvel/spotify");

    explicit SpotifyHost(SpotifySetup setup = {});
    ~SpotifyHost() override;

    // Makes a host and installs it on the channel.
    static std::shared_ptr<SpotifyHost> install(SpotifySetup setup = {});

    QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) override;

    // The capture's track under the id "begin" answered; none for any other.
    gst::TrackRef track(const QString &id) const;

    struct Native;

private:
    void _pack(bool on);

    std::unique_ptr<Native> _native;
    // Chunks made on the capture's thread are handed over on this one.
    std::unique_ptr<QObject> _context = std::make_unique<QObject>();
};

} // namespace stelvane::voice
