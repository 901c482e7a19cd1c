#pragma once

// The call's add-ons of one client, as its screens find them in the view
// kit's scope; any may be none.

#include <QPointer>

namespace quorvel {

class Soundboard;
class WatchTogether;
class VoiceChanger;
class LiveChanger;
class SpotifyMusic;

struct CallAddons {
    QPointer<Soundboard> soundboard;
    QPointer<WatchTogether> watch;
    QPointer<VoiceChanger> voiceChanger;
    QPointer<LiveChanger> liveChanger;
    QPointer<SpotifyMusic> music = {};

    bool operator==(const CallAddons &) const = default;
};

} // namespace quorvel
