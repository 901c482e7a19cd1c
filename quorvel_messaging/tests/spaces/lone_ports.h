#pragma once

// The ports of a spaces service on one bare client of the loopback relay:
// its carrier and history, its own name, and no friends, groups or wiring.

#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_messaging/spaces/spaces.h"

namespace quorvel::spaces_testing {

inline VoicePorts lonePorts(RoomClient &net, SpaceHistory &history) {
    VoicePorts p;
    p.carrier = [&net] { return net.carrier; };
    p.groups = [] { return std::vector<SpaceGroup>{}; };
    p.myName = [&net] { return net.name; };
    p.username = [] { return std::optional<QString>(); };
    p.want = [](const QString &, bool) {};
    p.wire = [](HangoutRoom &) {};
    p.history = &history;
    p.friendOf = [](const QString &) { return std::optional<SpaceFriend>(); };
    return p;
}

} // namespace quorvel::spaces_testing
