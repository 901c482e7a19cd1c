#pragma once
// The ports of a voice service with no relay, no groups and no wiring: Ann's
// spaces live on this device only.

#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_messaging/spaces/spaces.h"

namespace quorvel::spaces_testing {

inline VoicePorts loneVoicePorts(SpaceHistory *history) {
    VoicePorts p;
    p.carrier = [] { return static_cast<HubCarrier *>(nullptr); };
    p.groups = [] { return std::vector<SpaceGroup>{}; };
    p.myName = [] { return QStringLiteral("Ann"); };
    p.username = [] { return std::optional<QString>(); };
    p.want = [](const QString &, bool) {};
    p.wire = [](HangoutRoom &) {};
    p.history = history;
    return p;
}

} // namespace quorvel::spaces_testing
