#pragma once

// One place in a live space call as the call screens read it.

#include "stelvane_voice/gst/media_track.h"

#include <QHash>
#include <QString>

#include <optional>

namespace quorvel {
class Roster;
}

namespace quorvel {

struct SpacePerson {
    QString id; // "me" for the user
    QString name;
    bool isMe = false;
    // Not heard: self-muted, not allowed to speak, muted for everyone, or
    // muted by the user on this device.
    bool muted = false;
    bool mutedForAll = false;
    bool mutedHere = false;
    bool guest = false;
    bool video = false; // camera or screen on
    stelvane::voice::gst::StreamRef stream;
    std::optional<double> shape; // width / height of the video
    bool screen = false;
    std::optional<QString> role;
    bool owner = false;
    std::optional<QString> username;
    std::optional<QString> tag;     // a short badge such as "Music"
    std::optional<QString> cover;   // the music entry's cover address
    std::optional<QString> playing; // set only on the music entry: its status line
    bool noMirror = false;          // show the user's camera unmirrored; never set here

    bool isMusic() const { return playing.has_value(); }
    // "Owner", else the role's name unless it is the newcomer role.
    std::optional<QString> roleLabel(const Roster *roster) const;
};

// Talking levels by person id, 0 to 1 ("me" the user); missing reads as 0.
using CallLevelMap = QHash<QString, double>;

} // namespace quorvel
